#pragma once
// A main frame over the real Server, Unit and path controls, on a stand of
// the test's own and the manual window clock, with the prompts and the log
// lines recorded.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host/model/common.h"
#include "host/shell/mainframe.h"
#include "platform/dataserver/stand.h"
#include "platform/win/clock.h"

struct Prompt {
    std::string text;
    std::string caption;
};

class RecordingPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string& caption, unsigned) override {
        shown.push_back({text, caption});
        return answer;
    }
    std::vector<Prompt> shown;
    int answer = kIdOk;  // the button every box is answered with
};

struct LogLine {
    int level;
    std::uint32_t eventId;
    std::string text;
};

// The log control as the host calls it: AddMessage (1) records the line.
class FakeLogControl : public COleControl {
public:
    explicit FakeLogControl(std::vector<LogLine>* lines) : lines_(lines) {}
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t kind, std::span<const orv::com::Variant> args,
                             orv::com::Variant* result, unsigned* argError) override;

private:
    std::vector<LogLine>* lines_;
};

// A control that records every member called on it (id and float arguments).
class RecordingControl : public COleControl {
public:
    struct Call {
        orv::com::DispId id;
        std::vector<float> floats;
    };
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t kind, std::span<const orv::com::Variant> args,
                             orv::com::Variant* result, unsigned* argError) override;
    std::vector<Call> calls;
};

// A frame that counts its start timer.
class TestFrame : public orv::shell::CMainFrame {
public:
    using CMainFrame::CMainFrame;
    int startTimers = 0;

protected:
    void OnStartTimer() override { ++startTimers; }
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The factory the frame is given: the registered controls, the fake log
    // control, and a refusal for the class ids or control ids in `refuse`.
    orv::shell::ControlFactory factory();
    std::unique_ptr<TestFrame> makeFrame(orv::shell::StartupOptions options = {});

    QTemporaryDir home;
    std::shared_ptr<orv::dataserver::Stand> stand;
    std::unique_ptr<orv::win::ManualClock> clock;
    CCommon model;
    RecordingPrompts prompts;
    std::vector<LogLine> log;
    bool withLogControl = true;
    bool realLogControl = false;  // the registered log control in place of the recording one
    std::set<std::string> refusedClasses;
    std::set<int> refusedIds;
    std::vector<std::pair<std::string, int>> made;  // class id and control id of every control asked for
    // Controls put in place of a registered one, by control id.
    std::map<int, orv::com::Ref<orv::com::Dispatch>> replacements;
};
