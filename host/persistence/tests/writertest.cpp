#include "writertest.h"

#include <stdexcept>

using orv::com::Variant;

namespace writertest {

ORV_BEGIN_MESSAGE_MAP(TypedPart, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &TypedPart::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(TypedPart, COrvBasicOle)
ORV_DISP_PROPERTY(1, "Enabled", enabled)
ORV_DISP_PROPERTY(2, "BackColor", backColor)
ORV_DISP_PROPERTY_EX(3, "Title", GetTitle, SetTitle)
ORV_DISP_PROPERTY(4, "Mode", mode)
ORV_DISP_PROPERTY_EX(5, "Gain", GetGain, SetGain)
ORV_DISP_PROPERTY(6, "Offset", offset)
ORV_DISP_PROPERTY(7, "Mask", mask)
ORV_DISP_PROPERTY(8, "Ticks", ticks)
ORV_DISP_PROPERTY(9, "Serial", serial)
ORV_DISP_PROPERTY(10, "Count", count)
ORV_DISP_PROPERTY_PUT(11, "WriteOnly", SetWriteOnly)
ORV_DISP_SECRET_PROPERTY(12, "Password", password)
ORV_DISP_PROPERTY(205, "FrameworkExtra", frameworkExtra)
ORV_END_DISPATCH_MAP()

bool TypedPart::fails(const char* name) const {
    for (const std::string& f : failing)
        if (f == name) return true;
    return false;
}

std::string TypedPart::GetTitle() {
    if (fails("Title")) throw std::runtime_error("not in this build");
    return title;
}

float TypedPart::GetGain() {
    if (fails("Gain")) throw std::runtime_error("not in this build");
    return gain;
}

orv::com::VariantBool TypedPart::GetIsVisibleAtRunTime() {
    if (fails("IsVisibleAtRunTime")) throw std::runtime_error("not in this build");
    return COrvBasicOle::GetIsVisibleAtRunTime();
}

void TypedPart::DoPropExchange(CPropExchange* px) {
    ExchangeBaseProperties(px, 0x10000);
    px->Exchange("Title", title);
    px->Exchange("Gain", gain, 0.1f);
    // Kept under a name of its own, as components keep theirs: the secret is
    // known by its dispatch id, not by matching names.
    px->ExchangeSecret("Пароль насоса", password);
}

orv::win::LRESULT TypedPart::OnCreate(WPARAM, LPARAM lParam) {
    if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), kTypedProgId) == -1) return -1;
    SetDefaultCaption("Типовой");
    return 0;
}

void RecordingShell::SetBusy(bool on) {
    busy = on;
    calls.push_back(on ? "busy" : "not busy");
}
void RecordingShell::SetWaitCursor(bool on) { calls.push_back(on ? "wait cursor" : "arrow cursor"); }
void RecordingShell::ShowProgress(bool on) { calls.push_back(on ? "show progress" : "hide progress"); }
void RecordingShell::SetStatusText(const std::string& text) {
    status = text;
    calls.push_back("status " + text);
}
void RecordingShell::SyncTwinsOfAllPages() { calls.push_back("sync twins"); }
void RecordingShell::LogMessage(int level, std::uint32_t eventId, const std::string& text) {
    log.push_back({level, eventId, text});
    calls.push_back("log " + text);
}
std::optional<orv::com::Guid> RecordingShell::ClassIdOf(const std::string& progId) {
    if (classes_)
        if (auto clsid = classes_->clsidOf(progId)) return clsid;
    return ProjectWriterShell::ClassIdOf(progId);
}

Project::Project() {
    model.SetComponentClasses(&classes);
    typedClsid = classes.add(kTypedProgId, [] { return orv::com::Ref<COleControl>(new TypedPart()); });
}

Project::~Project() { model.RemoveAllRecords(); }

PageRecord& Project::addPage(const std::string& name) {
    views.push_back(std::make_unique<View>(true));
    View* design = views.back().get();
    views.push_back(std::make_unique<View>(false));
    View* oper = views.back().get();
    PageRecord& page = model.pages.emplace_back();
    page.name = name;
    page.designView = design;
    page.operatorView = oper;
    return page;
}

int Project::place(int page, bool operatorView, const orv::com::Guid& clsid, const orv::com::Guid& guid,
                   const ModelRect& rect, const std::string& caption) {
    PageRecord& p = model.pages.at(std::size_t(page));
    PageView* view = operatorView ? p.operatorView : p.designView;
    const std::string progId = classes.progIdFromClsid(clsid).value_or("");
    const int index = model.CreateComponentFromFile(view, operatorView, progId, guid, clsid);
    ComponentRecord& r = model.components[std::size_t(index)];
    r.rect = rect;
    r.caption = caption;
    r.sortIndex = index;
    return index;
}

TypedPart* Project::typed(int index) const {
    return dynamic_cast<TypedPart*>(model.components[std::size_t(index)].control.get());
}

}  // namespace writertest
