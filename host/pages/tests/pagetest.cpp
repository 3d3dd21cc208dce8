#include "pagetest.h"

#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;

namespace pagetest {

ORV_BEGIN_MESSAGE_MAP(Part, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &Part::OnCreate)
ORV_ON_MESSAGE(WM_ORV_REFRESH_PINS, &Part::OnRefreshPins)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &Part::OnEditSettings)
ORV_ON_MESSAGE(WM_ORV_INITIALIZER_REFRESH, &Part::OnInitializerRefresh)
ORV_END_MESSAGE_MAP()

std::vector<Part::Heard> Part::heardOf(orv::win::UINT message) const {
    std::vector<Heard> out;
    for (const Heard& h : heard)
        if (h.message == message) out.push_back(h);
    return out;
}

std::vector<std::pair<std::int32_t, std::int32_t>>& Part::connectionLog() {
    static std::vector<std::pair<std::int32_t, std::int32_t>> log;
    return log;
}

std::int32_t Part::connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                  std::int32_t peerPinId) {
    connections.push_back({ownWindow, ownPinId, peerWindow, peerPinId});
    connectionLog().emplace_back(ownWindow, peerWindow);
    return COrvBasicOle::connectionInfo(ownWindow, ownPinId, peerWindow, peerPinId);
}

orv::com::HRESULT Part::invoke(orv::com::DispId id, std::uint16_t kind, std::span<const Variant> args, Variant* result,
                               unsigned* argError) {
    if (id == 1 && args.size() >= 2) {
        neighbours.emplace_back(args[0].to<std::int32_t>().value_or(0), args[1].to<std::string>().value_or(""));
        if (result) *result = Variant(std::int32_t(0));
        return orv::com::S_OK;
    }
    if (id == 2 && result) {
        *result = Variant(receiver);
        return orv::com::S_OK;
    }
    return COrvBasicOle::invoke(id, kind, args, result, argError);
}

orv::win::LRESULT Part::OnRemoveLink(WPARAM peerWindow, LPARAM ownPinId) {
    heard.push_back({WM_ORV_REMOVE_LINK, peerWindow, ownPinId});
    return COrvBasicOle::OnRemoveLink(peerWindow, ownPinId);
}

orv::win::LRESULT Part::OnWatchChanged(WPARAM wParam, LPARAM lParam) {
    heard.push_back({WM_ORV_WATCH, wParam, lParam});
    return COrvBasicOle::OnWatchChanged(wParam, lParam);
}

orv::win::LRESULT Part::OnEditSettings(WPARAM wParam, LPARAM lParam) {
    heard.push_back({WM_ORV_EDIT_SETTINGS, wParam, lParam});
    return 0;
}

orv::win::LRESULT Part::OnInitializerRefresh(WPARAM wParam, LPARAM lParam) {
    heard.push_back({WM_ORV_INITIALIZER_REFRESH, wParam, lParam});
    return 0;
}

orv::win::LRESULT Part::OnCreate(WPARAM, LPARAM lParam) {
    if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), progId_) == -1) return -1;
    SetDefaultCaption(progId_);
    SetStandardSize(100, 60, 100, 60, true);
    return 0;
}

orv::win::LRESULT Part::OnRefreshPins(WPARAM, LPARAM) {
    ++refreshPins;
    return 0;
}

orv::com::Guid addPart(hosttest::TestClasses& classes, const std::string& progId) {
    return classes.add(progId, [progId] { return orv::com::Ref<COleControl>(new Part(progId)); });
}

PageFixture::PageFixture() {
    model.SetComponentClasses(&classes);
    partClsid = addPart(classes, "CV.Part.1");
    context.confirm = [this](const std::string&) {
        ++questions;
        return answer;
    };
}

PageFixture::~PageFixture() {
    orv::pages::DeleteAllPages(context);
    model.RemoveAllRecords();
    orv::win::processPostedMessages();
}

orv::pages::CChildFrame* PageFixture::addPage(const std::string& name) {
    const int page = orv::pages::AddPageFrame(context, name);
    auto* frame = orv::pages::PageFrame(model, page);
    if (frame) frame->OnSetFocus();
    return frame;
}

int PageFixture::place(orv::pages::CBasic* view, ModelRect rect, const std::string& progId) {
    const auto clsid = progId == "CV.Part.1" ? partClsid : addPart(classes, progId);
    const int index =
        model.CreateComponentFromFile(view, !view->isDesignView(), progId, orv::com::Guid::create(), clsid);
    ComponentRecord* r = model.Record(index);
    if (!r || !r->control) return -1;
    r->rect = rect;
    r->startRect = rect;
    const ModelRect w = view->OffsetRectByScroll(rect, true);
    r->control->moveWindow({w.left, w.top, w.right, w.bottom});
    r->control->showWindow(true);
    model.SetUniqueIdent(index, std::int32_t(r->control->handle()));
    r->control->putProperty(DISPID_uniqueIdent, Variant(std::int32_t(r->control->handle())));
    return index;
}

Part* part(const ComponentRecord& r) { return dynamic_cast<Part*>(r.control.get()); }
Part* PageFixture::part(int index) {
    ComponentRecord* r = model.Record(index);
    return r ? dynamic_cast<Part*>(r->control.get()) : nullptr;
}

}  // namespace pagetest
