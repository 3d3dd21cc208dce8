#pragma once
// Shared pieces of the file components' tests: a temporary folder the
// components may write in, the bytes of a file, a chooser that answers in
// place of the file dialog, and the event log's lines caught.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "components/io/common/dialogs/choosers.h"
#include "framework/eventlog.h"
#include "framework/testing/eventlogcapture.h"
#include "framework/testing/harness.h"
#include "platform/fileio/writecheck.h"
#include "platform/registry/store.h"
#include "platform/win/window.h"

namespace filetest {

#if CORVANE_COMPONENTS_BUILT
inline constexpr bool kBuilt = true;
#else
inline constexpr bool kBuilt = false;
#endif

namespace fs = std::filesystem;

// A folder of the test's own, which the settings let components write in;
// the current folder while it lives (relative names land in it).
class Folder {
public:
    Folder() {
        static int serial = 0;
        path_ = fs::temp_directory_path() / ("io-files-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
        fs::create_directories(path_);
        path_ = fs::canonical(path_);
        before_ = fs::current_path();
        fs::current_path(path_);
        orv::registry::Profile().writeString(orv::fileio::kWriteFoldersSection, orv::fileio::kWriteFoldersEntry,
                                             path_.string());
    }
    ~Folder() {
        orv::registry::Profile().writeString(orv::fileio::kWriteFoldersSection, orv::fileio::kWriteFoldersEntry, "");
        std::error_code ec;
        fs::current_path(before_, ec);
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path_, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    fs::path before_;
};

inline std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void Put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Waits until the file exists (a recording is replaced in one step, so
// there it is whole); false after 30 s.
inline bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 3000; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// While it lives, the file choosers answer through fn; it records what was asked.
class Chooser {
public:
    explicit Chooser(std::function<std::string(const orv::io::FileRequest&)> answer) {
        previous_ = orv::io::SetFileChooser([this, answer = std::move(answer)](const orv::io::FileRequest& r) {
            asked.push_back(r);
            return answer(r);
        });
    }
    ~Chooser() { orv::io::SetFileChooser(previous_); }
    std::vector<orv::io::FileRequest> asked;

private:
    orv::io::FileChooser previous_;
};

using CaughtLog = orv::testing::EventLogCapture;

inline const std::string kMark = "\xEF\xBB\xBF";

}  // namespace filetest

namespace filetest {

// The widget in the component's child window (id 1), once the messages
// posted at its creation were handled; null when there is none.
template <class W>
W* Shown(COleControl& control) {
    orv::win::processPostedMessages();
    orv::win::Window* child = orv::win::FromHandle(orv::win::GetDlgItem(control.handle(), 1));
    return child ? qobject_cast<W*>(child->widget()) : nullptr;
}

}  // namespace filetest
