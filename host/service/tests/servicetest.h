#pragma once
// A project model with components on a design and an operator page (test
// containers), components that count the service-mode messages they get,
// and the host's five Unit controls as real Unit controls.

#include <memory>
#include <string>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/testing/testcontainer.h"
#include "host/model/common.h"
#include "host/model/tests/testclasses.h"
#include "host/model/tests/testview.h"
#include "platform/unit/unit_control.h"

namespace servicetest {

// A component that keeps the service-mode messages it handled (wParam each).
class ServiceCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
public:
    explicit ServiceCtrl(std::string name) : name(std::move(name)) {}
    std::vector<int> serviceModes;
    std::string name;

private:
    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnServiceMode(WPARAM, LPARAM);
};

class QuietPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string&, const std::string&, unsigned) override { return kIdOk; }
};

using View = hosttest::ContainerView;

class Fixture {
public:
    Fixture();
    ~Fixture();

    // One copy of a new component class on the operator page (or the design
    // page); its record's index.
    int place(const std::string& name, bool design = false);
    ServiceCtrl* part(int index);
    // Gives the model's five Unit wrappers real Unit controls (no program runs;
    // their call logs keep what they were asked).
    void attachUnits();
    // The SetRunMode calls each Unit control got ("12 1", ...).
    std::vector<std::string> unitRunModes(int unit) const;

    CCommon model;
    hosttest::TestClasses classes;
    QuietPrompts prompts;
    View design{true};
    View oper{false};
    std::vector<orv::com::Ref<orv::unit::UnitControl>> units;
};

}  // namespace servicetest
