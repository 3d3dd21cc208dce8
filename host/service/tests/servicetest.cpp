/*
 * Builds what the service tests share: a model whose placed components record the service-mode
 * messages they handle, and real Unit controls whose call logs show what they were asked.
 */
#include "servicetest.h"

#include <gtest/gtest.h>

#include "platform/win/window.h"

using namespace orv::proto;

namespace servicetest {

namespace {
// One parent window serves the fixtures of the process and is made again if it has no handle.
orv::win::Window& unitParent() {
    static orv::win::Window parent;
    if (!parent.handle()) parent.create(0, {0, 0, 300, 200}, 0);
    return parent;
}
}  // namespace

ORV_BEGIN_MESSAGE_MAP(ServiceCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &ServiceCtrl::OnCreate)
ORV_ON_MESSAGE(WM_ORV_SERVICE_MODE, &ServiceCtrl::OnServiceMode)
ORV_END_MESSAGE_MAP()

orv::win::LRESULT ServiceCtrl::OnCreate(WPARAM, LPARAM lParam) {
    if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), name) == -1) return -1;
    SetDefaultCaption(name);
    SetStandardSize(100, 60, 100, 60, true);
    return 0;
}

orv::win::LRESULT ServiceCtrl::OnServiceMode(WPARAM wParam, LPARAM lParam) {
    // The mode travels in both parameters.
    EXPECT_EQ(wParam, WPARAM(lParam));
    serviceModes.push_back(int(wParam));
    return 0;
}

Fixture::Fixture() {
    model.SetComponentClasses(&classes);
    model.SetPromptService(&prompts);
}

Fixture::~Fixture() {
    // Removing the records ends the components while the class table, prompts and units still
    // exist. Each wrapper lets go before its control closes, and the model's pointers are cleared
    // because classes and prompts, declared after model, are destroyed before it.
    model.RemoveAllRecords();
    for (std::size_t i = 0; i < units.size(); ++i) {
        model.units[i].detach();
        units[i]->Close();
    }
    units.clear();
    model.SetComponentClasses(nullptr);
    model.SetPromptService(nullptr);
}

int Fixture::place(const std::string& name, bool designCopy) {
    model.currentClsid =
        classes.add("ORV.Test" + name + ".1", [name] { return orv::com::Ref<COleControl>(new ServiceCtrl(name)); });
    model.paletteInOperate = !designCopy;
    model.paletteInDesign = designCopy;
    return designCopy ? model.AddComponent(&design, 100, 100, true, 0, 0)
                      : model.AddComponent(&oper, 100, 100, false, 0, 0);
}

ServiceCtrl* Fixture::part(int index) {
    ComponentRecord* r = model.Record(index);
    return r ? dynamic_cast<ServiceCtrl*>(r->control.get()) : nullptr;
}

void Fixture::attachUnits() {
    for (std::size_t i = 0; i < model.units.size(); ++i) {
        // Call this once per fixture: units[i] must stay the control of model.units[i].
        units.emplace_back(new orv::unit::UnitControl());
        EXPECT_TRUE(units[i]->CreateControlWindow(unitParent().handle(), {0, 0, 0, 0}, model.units[i].controlId()));
        model.units[i].attach(units[i], units[i]->handle());
    }
}

std::vector<std::string> Fixture::unitRunModes(int unit) const {
    std::vector<std::string> out;
    // Keeps the lines that begin with "12 ", so "12 1" counts and "120 1" does not.
    for (const std::string& line : units[std::size_t(unit)]->callLog())
        if (line.rfind("12 ", 0) == 0) out.push_back(line);
    return out;
}

}  // namespace servicetest
