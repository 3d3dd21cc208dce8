#pragma once
// What the program's tests share: the outside controls registered, a
// simulated stand, the program's folders in a temporary folder of the test's
// own, project files and program files written there.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "host/compile/payload.h"
#include "host/model/common.h"
#include "host/model/services.h"
#include "host/shell/mainframe.h"
#include "platform/com/unknown.h"
#include "platform/dataserver/process_stand.h"
#include "platform/dataserver/stand.h"
#include "platform/win/window.h"

namespace orv::app::testing {

inline void registerLibrary(const char* file) {
    void* library = dlopen(file, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto reg = reinterpret_cast<orv::com::HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), orv::com::S_OK);
}

inline void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

inline std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A project of one empty page.
inline std::string project(const std::string& guid, const std::string& page, bool saveConfig = false,
                           bool asDialog = true) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<Project ProjectXMLVersion=\"1.1\" ComponentCount=\"0\" ConnLinkCount=\"0\">\n"
           "  <CompileParams AsDialog=\"" + std::string(asDialog ? "True" : "False") +
           "\" CX=\"640\" CY=\"480\" SaveConfigOnClose=\"" + std::string(saveConfig ? "True" : "False") +
           "\" ProjectGUID=\"" + guid +
           "\"/>\n"
           "  <Page name=\"" + page + "\" StartVisibility=\"True\"/>\n"
           "</Project>\n";
}

// Answers every message box with OK and keeps its text.
class RecordingPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned) override {
        texts.push_back(text);
        return kIdOk;
    }
    std::vector<std::string> texts;
};

class ProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"})
            setenv(var, (root() / var).c_str(), 1);
        registerLibrary(SRV_LIBRARY);
        registerLibrary(UNIT_LIBRARY);
        registerLibrary(PATH_LIBRARY);
        registerLibrary(LOG_LIBRARY);
        stand = orv::dataserver::Stand::create();
        ASSERT_TRUE(stand);
        orv::dataserver::setProcessStand(stand);
        orv::shell::HostFolders::process() = {};
    }
    void TearDown() override {
        orv::win::processPostedMessages();
        orv::dataserver::setProcessStand(nullptr);
    }
    std::filesystem::path root() const { return home.path().toStdString(); }
    std::filesystem::path configFolder() const { return root() / "XDG_CONFIG_HOME" / "corvane"; }
    // A program file carrying payload behind an image.
    std::filesystem::path program(const std::string& name, const std::string& payload) {
        const auto path = root() / name;
        writeBytes(path, std::string(128, 'P') + payload + orv::compile::MakeTrailer(payload.size()));
        return path;
    }
    // The designer: a program file with the designer's mark.
    std::filesystem::path designer() { return program("Corvane", std::string(orv::compile::kDesignerMarker)); }

    QTemporaryDir home;
    std::shared_ptr<orv::dataserver::Stand> stand;
    CCommon model;
};

}  // namespace orv::app::testing
