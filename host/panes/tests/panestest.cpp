#include "panestest.h"

#include <stdexcept>

namespace panestest {

ORV_BEGIN_MESSAGE_MAP(Part, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &Part::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(Part, COrvBasicOle)
ORV_DISP_PROPERTY_EX(1, "Gain", GetGain, SetGain)
ORV_DISP_PROPERTY_EX(2, "Mode", GetMode, SetMode)
ORV_DISP_PROPERTY_EX(3, "Count", GetCount, SetCount)
ORV_DISP_PROPERTY(4, "LineColor", lineColor)
ORV_DISP_PROPERTY(5, "MarkColor", markColor)
ORV_DISP_PROPERTY(6, "Enabled", enabled)
ORV_DISP_PROPERTY(7, "IconFile", iconFile)
ORV_DISP_PROPERTY(8, "ScriptText", scriptText)
ORV_DISP_PROPERTY(9, "scripttext", lowerScript)
ORV_DISP_PROPERTY_EX(10, "Units", GetUnits, SetUnits)
ORV_DISP_PROPERTY(11, "FreqRange", freqRange)
ORV_DISP_PROPERTY(12, "InputPort", inputPort)
ORV_DISP_PROPERTY(13, "OutputPort", outputPort)
ORV_DISP_PROPERTY(14, "PageNameToGo", pageToGo)
ORV_DISP_PROPERTY(15, "Ticks", ticks)
ORV_DISP_PROPERTY_EX(16, "Refused", GetRefused, SetRefused)
ORV_DISP_PROPERTY_EX(17, "Flag", GetFlag, SetFlag)
ORV_DISP_SECRET_PROPERTY_EX(18, "Password", GetPassword, SetPassword)
ORV_DISP_PROPERTY(120, "Margin", margin)
ORV_END_DISPATCH_MAP()

void Part::SetRefused(std::int32_t) { throw std::runtime_error("read only in this build"); }
void Part::SetFlag(orv::com::VariantBool) { throw std::runtime_error("read only in this build"); }

orv::win::LRESULT Part::OnCreate(WPARAM, LPARAM lParam) {
    if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), kPartProgId) == -1) return -1;
    SetDefaultCaption("Деталь");
    return 0;
}

Project::Project() {
    model.SetComponentClasses(&classes);
    model.SetPromptService(&prompts);
    PageRecord& page = model.pages.emplace_back();
    page.name = "Главная";
    page.designView = &designView;
    page.operatorView = &operatorView;
    watch = std::make_unique<orv::panes::CWatchView>(model);
    if (!watch->Create(0)) throw std::runtime_error("no watch pane");
    properties = std::make_unique<orv::panes::CPropertiesWnd>(model, prompts, host);
    if (!properties->Create(0)) throw std::runtime_error("no properties pane");
    properties->SetWatchView(watch.get());
    model.selection.clear();
}

Project::~Project() {
    properties.reset();
    watch.reset();
    model.RemoveAllRecords();
    model.SetComponentClasses(nullptr);
    model.SetPromptService(nullptr);
}

int Project::place(const std::string& progId, bool operatorPage, const ModelRect& rect, int twinOf) {
    auto it = clsids_.find(progId);
    if (it == clsids_.end()) {
        auto make = [] { return orv::com::Ref<COleControl>(new Part()); };
        it = clsids_.emplace(progId, classes.add(progId, make)).first;
    }
    const orv::com::Guid guid = twinOf >= 0 ? model.components[std::size_t(twinOf)].guid : orv::com::Guid::create();
    const int index = model.CreateComponentFromFile(operatorPage ? static_cast<PageView*>(&operatorView) : &designView,
                                                    operatorPage, progId, guid, it->second);
    ComponentRecord& r = model.components[std::size_t(index)];
    r.rect = rect;
    r.startRect = rect;
    r.caption = "Деталь " + std::to_string(index);
    return index;
}

Part* Project::part(int index) const {
    return dynamic_cast<Part*>(model.components[std::size_t(index)].control.get());
}

void Project::select(std::vector<int> indices) {
    for (std::int32_t i : model.selection)
        if (ComponentRecord* r = model.Record(i)) r->selected = false;
    model.selection.assign(indices.begin(), indices.end());
    for (int i : indices)
        if (ComponentRecord* r = model.Record(i)) r->selected = true;
}

}  // namespace panestest
