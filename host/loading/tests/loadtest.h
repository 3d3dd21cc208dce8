#pragma once
// Headless stand-ins for the loader's tests: page views over the framework's
// test container (the design view sinks pin declarations and channel requests
// into the model as the host's design view does), a main frame that makes
// pages of them and records what it is told, and the test component
// libraries registered into the test's settings store.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/testing/testcontainer.h"
#include "host/loading/libraryinfo.h"
#include "host/loading/projectloader.h"
#include "host/model/common.h"

namespace loadtest {

inline constexpr const char* kPartProgId = "CVLOAD.Part.1";
inline constexpr const char* kPartClsid = "{B4B595DB-4CB1-4CC8-A697-9C0BE478B5CF}";
inline constexpr const char* kListenerProgId = "CVLOAD.Listener.1";
inline constexpr const char* kListenerClsid = "{B631D453-14E9-4ADB-833C-11D13C798B40}";
inline constexpr const char* kInitClsid = "{0FDE0071-32D0-48CC-BAA6-2DBE78A134E3}";

// Registers the three test libraries once per process; false when one is missing.
bool registerTestComponents(std::string* error = nullptr);

class TestView : public PageView {
public:
    TestView(CCommon& model, bool designView, std::vector<std::string>& journal);
    orv::win::HWND window() const override { return container.pageWindow(); }
    orv::com::Dispatch* eventSink() override { return &container; }
    bool isDesignView() const override { return design_; }
    COLORREF backColor() const override { return back; }
    void addControlWindow(orv::win::HWND w) override { controls.push_back(w); }
    void removeControlWindow(orv::win::HWND w) override { std::erase(controls, w); }

    orv::testing::TestContainer container;
    std::vector<orv::win::HWND> controls;
    COLORREF back = 0xC0C0C0;

private:
    CCommon& model_;
    bool design_;
};

// The main frame as the loader sees it.
class TestHost : public LoaderHost, public LibraryHost {
public:
    explicit TestHost(CCommon& model) : model_(model) {}
    struct Line {
        int level;
        std::uint32_t eventId;
        std::string text;
    };
    std::vector<Line> log;
    std::vector<std::string> messages;
    // What the components said to their page (start calls, links, watching), in order.
    std::vector<std::string> journal;
    LoaderSettings frameSettings;
    bool compiled = false;
    bool refusePages = false;
    bool busy = false;
    bool watchShown = false;
    int closed = 0;
    int treeFilled = 0;
    std::vector<std::pair<int, int>> watched;
    std::vector<std::unique_ptr<TestView>> views;

    void LogMessage(int level, std::uint32_t eventId, const std::string& text) override {
        log.push_back({level, eventId, text});
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }
    void SetBusy(bool b) override { busy = b; }
    int AddPage(const std::string& name) override;
    LoaderSettings& settings() override { return frameSettings; }
    bool compiledProject() const override { return compiled; }
    void AddToWatch(int index, int twinIndex) override { watched.emplace_back(index, twinIndex); }
    void ShowWatchPane() override { watchShown = true; }
    void CloseProject() override;
    void FillTree() override { ++treeFilled; }

    // Log lines that contain the text.
    int logged(const std::string& part) const;
    std::vector<std::string> journalOf(const std::string& prefix) const;

private:
    CCommon& model_;
    std::vector<std::unique_ptr<orv::win::Window>> frames_;
};

// The model, the host and the loader of one test.
struct Stage {
    Stage();
    ~Stage();
    CCommon model;
    TestHost host;
    ProjectLoader loader;
    bool load(const std::string& text, const std::string& path = "/stand/test.cvp") {
        return loader.OpenProjectText(text, path);
    }
};

// A folder of the test's own, removed at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    std::string folder() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};
void writeFile(const std::string& path, const std::string& content);

// Pieces of project text.
std::string component(const std::string& guid, const std::string& progId, const std::string& clsid, bool operatorView,
                      const std::string& extra = {});
std::string project(const std::string& body, const std::string& rootAttributes = "ProjectXMLVersion=\"1.1\"");
// A project of the given number of parts, placed on both pages in pairs, each
// pair linked to the next: the benches' open and close measure it.
std::string chainProject(int components);

}  // namespace loadtest
