#pragma once
// Scenario engines in controls of their own, and targets that record the
// calls they get: what the engine tests drive.

#include <string>
#include <vector>

#include "components/scripting/common/catalogue.h"
#include "components/scripting/common/scenario/engine.h"
#include "platform/ole/olecontrol.h"
#include "platform/win/window.h"

namespace scenariotest {

using namespace orv::scripting;

// A target: methods and properties of several types, each call recorded.
class Target : public COleControl {
    ORV_DECLARE_DISPATCH_MAP()
public:
    std::vector<std::string> calls;
    void Ping() { calls.push_back("Ping"); }
    void Take(std::int32_t a, const std::string& b) { calls.push_back("Take " + std::to_string(a) + " " + b); }
    void Wait() { calls.push_back("Wait"); }
    void Break() { calls.push_back("Break"); }
    std::int32_t RefreshData(std::int32_t, std::int32_t, const std::string&, std::int32_t, std::int32_t) {
        calls.push_back("RefreshData");
        return 0;
    }
    std::int32_t FillNeighbourList(std::int32_t, const std::string&) {
        calls.push_back("FillNeighbourList");
        return 0;
    }
    void levelChanged() { calls.push_back("Level " + std::to_string(level)); }
    void captionChanged() { calls.push_back("Caption " + caption); }
    float level = 0;
    std::int32_t mode = 0;
    std::string caption;
};

// A scenario component's skeleton: a window with the scenario's class id
// whose Execute and Break reach its engine.
class Scenario : public COleControl, public ScenarioHost {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
public:
    Scenario() { SetClassId(kScenarioClassId); }
    ScenarioEngine engine{*this};
    ScenarioSettings settings;
    std::vector<naibInfoS> neighbours;
    std::vector<std::string> info;
    std::vector<int> states;
    std::string help;

    void Execute() { engine.Execute(); }
    void Break() { engine.Break(); }

    orv::win::HWND scenarioWindow() const override { return handle(); }
    const std::vector<naibInfoS>& scenarioNeighbours() const override { return neighbours; }
    void PushInfo(const std::string& text) override { info.push_back(text); }
    void PushState(std::int32_t s) override { states.push_back(s); }
    std::string helpString() const override { return help; }
    const ScenarioSettings& scenarioSettings() const override { return settings; }

private:
    orv::win::LRESULT onMessage(orv::win::WPARAM w, orv::win::LPARAM l);
    orv::win::LRESULT onPeer(orv::win::WPARAM w, orv::win::LPARAM l);
};

}  // namespace scenariotest
