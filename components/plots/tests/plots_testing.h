#pragma once
// What the plots' component tests share: the pure colours the pictures are
// looked at for, a component's saved properties, the same library created
// again from a bag, a bag's version changed, the chart-like child (id 1001) of
// a component and what a test reads of it, and arrays handed to a pin with
// their text and value type as a linked peer hands them.

#include <QApplication>
#include <QColor>
#include <QDialog>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/eventlog.h"
#include "framework/testing/harness.h"
#include "framework/testing/testcontainer.h"
#include "platform/fileio/writecheck.h"
#include "platform/ole/propexchange.h"
#include "platform/registry/store.h"
#include "platform/win/window.h"

namespace plotstest {

#if CORVANE_COMPONENTS_BUILT
inline constexpr bool kBuilt = true;
#else
inline constexpr bool kBuilt = false;
#endif

// While it lives, components may write files in the folder (a test's own
// temporary folder): the settings list it among the folders they may write in.
struct WritableFolder {
    explicit WritableFolder(const std::string& folder) {
        orv::registry::Profile().writeString(orv::fileio::kWriteFoldersSection, orv::fileio::kWriteFoldersEntry, folder);
    }
    ~WritableFolder() {
        orv::registry::Profile().writeString(orv::fileio::kWriteFoldersSection, orv::fileio::kWriteFoldersEntry, "");
    }
    WritableFolder(const WritableFolder&) = delete;
    WritableFolder& operator=(const WritableFolder&) = delete;
};

// An unattended run's surroundings, while it lives: the suite's results
// folder ("DirResult") is a temporary folder of the test's own, the event
// log's entries are kept, and any modal dialog that shows is noted and
// rejected at once (so a component that asks fails the test, not hangs it).
class UnattendedResults : public orv::eventlog::Sink {
public:
    explicit UnattendedResults(const std::string& name)
        : folder_(std::filesystem::temp_directory_path() / ("results_" + name + "_" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(folder_);
        orv::registry::Store::instance().setString(orv::registry::kSuiteKey, "DirResult", folder_.string());
        previous_ = orv::eventlog::setSink(this);
        QObject::connect(&watch_, &QTimer::timeout, [this] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                dialogs_ = true;
                dialog->reject();
            }
        });
        watch_.start(5);
    }
    ~UnattendedResults() override {
        orv::eventlog::setSink(previous_);
        orv::registry::Store::instance().deleteValue(orv::registry::kSuiteKey, "DirResult");
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    UnattendedResults(const UnattendedResults&) = delete;
    UnattendedResults& operator=(const UnattendedResults&) = delete;

    void write(const orv::eventlog::Event& event) override {
        std::lock_guard lock(mutex_);
        for (const auto& s : event.strings) logged_.push_back(s);
    }
    std::filesystem::path folder() const { return folder_; }
    bool dialogShown() const { return dialogs_; }
    // Whether an entry of the event log holds the text.
    bool logged(const std::string& text) const {
        std::lock_guard lock(mutex_);
        for (const auto& s : logged_)
            if (s.find(text) != std::string::npos) return true;
        return false;
    }

private:
    std::filesystem::path folder_;
    orv::eventlog::Sink* previous_ = nullptr;
    QTimer watch_;
    bool dialogs_ = false;
    mutable std::mutex mutex_;
    std::vector<std::string> logged_;
};

// A FIFO where a file is expected. A reader that opens it waits for a
// writer; should a component wait so, the guard lets it go after a while (so
// the test fails rather than hangs) and says so.
class FifoGuard {
public:
    explicit FifoGuard(std::string path) : path_(std::move(path)) {
        ::unlink(path_.c_str());
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        watcher_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; })) return;
            // Ends a writer's wait with a reader that stays, and a reader's
            // wait with a writer that comes and goes; either one that was
            // there is a component that waited.
            // A writer opens only while a reader has the FIFO open: a reader waits.
            if (const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK); fd >= 0) {
                waited_ = true;
                ::close(fd);
            }
            if (reader_ < 0) reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
            for (int i = 0; i < 100 && !done_; ++i) {
                const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
                char byte;
                if (reader_ >= 0 && ::read(reader_, &byte, 1) > 0) waited_ = true;
                lock.unlock();
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                lock.lock();
            }
        });
    }
    ~FifoGuard() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        watcher_.join();
        if (reader_ >= 0) ::close(reader_);
        ::unlink(path_.c_str());
    }
    bool made() const { return made_; }
    // Whether someone waited on the FIFO until the guard let it go.
    bool waited() {
        std::lock_guard lock(mutex_);
        return waited_;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    bool made_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false, waited_ = false;
    int reader_ = -1;
    std::thread watcher_;
};

// The pure colours the pictures are looked at for.
inline const QColor kWhite(255, 255, 255), kRed(255, 0, 0), kGreen(0, 255, 0);

inline CPropertyBag Saved(orv::testing::ComponentBench& b) {
    CPropertyBag bag;
    b.control()->Save(bag);
    return bag;
}

// The library's component created on an operator page of its own from a bag.
struct Reloaded {
    std::unique_ptr<orv::testing::TestContainer> page;
    int index = -1;
    std::string error;
    Reloaded(const std::string& deliverable, CPropertyBag bag)
        : page(std::make_unique<orv::testing::TestContainer>(true)) {
        const std::string clsid = orv::testing::registerComponentLibrary(deliverable, {}, &error);
        if (clsid.empty()) return;
        auto control = ::createControl(clsid, &error);
        if (control) index = page->add(control, bag);
    }
    COleControl* control() const { return page->control(index); }
    orv::com::Variant get(const std::string& name) const {
        orv::com::Variant v;
        control()->getProperty(control()->idOfName(name), v);
        return v;
    }
};

// The bag with its version changed and, when given, one name renamed.
inline CPropertyBag Rewritten(const CPropertyBag& bag, std::uint32_t version, const std::string& from = {},
                              const std::string& to = {}) {
    CPropertyBag out;
    for (const auto& e : bag.entries()) {
        if (e.name == kVersionProperty) out.add(e.name, orv::com::Variant(static_cast<std::int32_t>(version)));
        else out.add(!from.empty() && e.name == from ? to : e.name, e.value);
    }
    return out;
}

// The child control with that id (1001 unless told) of a control.
inline COleControl* Child(COleControl* control, int id = 1001) {
    for (auto h : control->children())
        if (auto* w = orv::win::FromHandle(h); w && w->controlId() == id) return dynamic_cast<COleControl*>(w);
    return nullptr;
}

// A member of a control by dispatch id (empty where it has none).
inline orv::com::Variant Read(COleControl* control, orv::com::DispId id) {
    orv::com::Variant v;
    control->getProperty(id, v);
    return v;
}

// The values a chart holds for a graph: the graph made current through the
// member currentGraph, its values read through the member values (none where
// they are not an array of floats).
inline std::vector<float> GraphValues(COleControl* chart, orv::com::DispId currentGraph, orv::com::DispId values,
                                      int graph) {
    chart->putProperty(currentGraph, orv::com::Variant(std::int32_t(graph)));
    const orv::com::Variant v = Read(chart, values);
    return v.type() == (orv::com::VT_ARRAY | orv::com::VT_R4) ? v.floatArray() : std::vector<float>{};
}

// An array handed to a pin as a linked peer hands it.
inline void Array(orv::testing::ComponentBench& b, int pin, const std::string& text, const std::vector<float>& values,
                  int valueType = orv::proto::VALUE_FLOAT_ARRAY) {
    b.component()->RefreshData2(0, pin, text, orv::com::toIntPtr(values.data()), std::int32_t(values.size()),
                                valueType);
}

}  // namespace plotstest
