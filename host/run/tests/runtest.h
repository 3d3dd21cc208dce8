#pragma once
// Headless stand-ins for the run command's tests: components that write what
// they are told into one journal, the classes that make them, page views over
// the framework's test container, and a shell, page frames and OPC exchange
// that journal the calls they get.

#include <functional>
#include <string>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/testing/testcontainer.h"
#include "host/model/common.h"
#include "host/model/tests/testclasses.h"
#include "host/run/opcexchange.h"
#include "host/run/runcommand.h"
#include "host/run/virtualchannels.h"
#include "host/model/tests/testview.h"

namespace runtest {

// One line per thing that happened, in order; off while journal().enabled is false.
struct Journal {
    std::vector<std::string> lines;
    bool enabled = true;
    void add(std::string line) {
        if (enabled) lines.push_back(std::move(line));
    }
    // The lines that start with prefix.
    std::vector<std::string> with(const std::string& prefix) const;
};
Journal& journal();

// What a test component class is.
struct PartClass {
    std::string progId;
    std::string name;
    std::int32_t queue = 20;
    std::int32_t queOnRun = 3;
};

// A component that writes "run <name>", "edit <name>" and "post <name>" to the
// journal. onPost runs inside its PostRunFromScada.
class JournalCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
public:
    explicit JournalCtrl(const PartClass* cls);
    ~JournalCtrl() override;
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;
    void PostRunFromScada(std::int32_t pass) override;
    // Fires the event with (own window, field, value, text), as the filter
    // and formula-channel components do.
    void fireParam(orv::com::DispId event, int field, float value, const std::string& text);

    // Method 1 of the scenario component: writes "neighbour <name>: <caption>".
    void FillNeighbourList(std::int32_t window, const std::string& caption, orv::com::Dispatch* neighbour);

    std::function<void()> onPost;
    std::function<void(bool run)> onRunMode;
    std::string name;
    int switches = 0;  // run-mode messages received
    int posts = 0;     // PostRunFromScada calls
    static int live;   // objects alive

private:
    LRESULT OnCreate(WPARAM, LPARAM);
    const PartClass* cls_;
};

// Adds the class to the table under a fresh class id; its controls are JournalCtrls.
orv::com::Guid addPart(hosttest::TestClasses& classes, PartClass cls);

class QuietPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string&, const std::string&, unsigned) override { return kIdOk; }
};

// A page view; its events go to the virtual channels when it is given them.
class RunView : public hosttest::ContainerView {
public:
    explicit RunView(bool designView, CVirtualChannels* channels = nullptr);
};

class JournalShell : public RunShell {
public:
    void LogMessage(int level, std::uint32_t, const std::string& text) override {
        log.push_back(std::to_string(level) + " " + text);
    }
    bool compileOption() const override { return compile; }
    bool compiledProject() const override { return compiled; }
    bool closing() const override { return isClosing; }
    void SetBusy(bool b) override { busy = b, journal().add(b ? "shell busy" : "shell not busy"); }
    void SaveProject(bool hasFile) override { journal().add(hasFile ? "shell save" : "shell save as"); }
    void BuildCompiledProgram() override { journal().add("shell build"); }
    void ResetSelectionPanes() override { journal().add("shell panes reset"); }
    void RecordShellLayout() override { journal().add("shell layout recorded"); }
    void SetRunLayout(bool running) override { journal().add(running ? "shell run layout" : "shell design layout"); }
    void RestoreFrame() override { journal().add("shell frame restored"); }
    void RestartStatusTimer() override { journal().add("shell timer 26"); }

    bool compile = false, compiled = false, isClosing = false, busy = false;
    std::vector<std::string> log;
};

class JournalPages : public RunPages {
public:
    bool HasFrame(int page) override { return page < frames; }
    void RefreshPage(int page) override { journal().add("page " + std::to_string(page) + " refreshed"); }
    void ShowOperatorView(int page) override { journal().add("page " + std::to_string(page) + " operator"); }
    void ShowDesignView(int page) override { journal().add("page " + std::to_string(page) + " design"); }
    void ShowFrame(int page) override { journal().add("page " + std::to_string(page) + " shown"); }
    void ShowStartPage(int page) override { journal().add("page " + std::to_string(page) + " start page"); }
    void SendComponentObjects(int index) override { journal().add("page objects " + std::to_string(index)); }
    void BringFrameToTop(void*) override { journal().add("page focused frame to top"); }

    int frames = 0;  // pages 0 .. frames - 1 have a frame
};

class JournalOpc : public OpcStandIn {
public:
    void StopOpcThreads() override {
        if (orv::win::isUiThread()) journal().add("opc stop threads");
        OpcStandIn::StopOpcThreads();
    }
    void StartRunThread(std::int32_t argument) override {
        journal().add("opc start " + std::to_string(argument));
        OpcStandIn::StartRunThread(argument);
    }
    void EndRunThread() override {
        if (HasRunThread()) journal().add("opc end");
        OpcStandIn::EndRunThread();
    }
};

// A project model with its pages, shell and run command.
class RunFixture {
public:
    RunFixture();
    ~RunFixture();

    // Places one copy (the operator copy unless design) of a new class; its record's index.
    int place(PartClass cls, bool design = false);
    // Places both copies of a new class (operator first), as a drop on a page does.
    CCommon::Drop placeBoth(PartClass cls);
    JournalCtrl* part(int index);
    // The journal's component lines ("run", "edit", "post").
    std::vector<std::string> componentLines() const;

    CCommon model;
    // Class ids the test does not make go to the class registry, where a test
    // registers real component libraries.
    RegisteredComponentClasses registered;
    hosttest::TestClasses classes{&registered};
    QuietPrompts prompts;
    CVirtualChannels channels{model};
    RunView design{true, &channels};
    RunView oper{false, &channels};
    StartGate gate{true};
    JournalShell shell;
    JournalPages pages;
    JournalOpc opc;
    CRunCommand command{model, gate, shell, pages, opc};
};

}  // namespace runtest
