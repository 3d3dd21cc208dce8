/*
 * Answers the events that the controls of a page view fire, acting on the project model, the view
 * and the rest of the host. invoke takes the arguments with the firing control's id first, checks
 * them against kRoutes and passes the rest to handle, which a view may also call directly. The
 * switch in handle does the short events itself and hands the longer ones to private methods.
 * Results go back through by-reference parameters, and a path that gives up early leaves those
 * slots as the component set them. Meter rows, pin values and channel subscribers live in the
 * shared model, while the lent buffers are the sink's own.
 */
#include "host/sink/eventsink.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "framework/protocol.h"
#include "host/model/pintypes.h"
#include "host/sink/propertylist.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::DispId;
using orv::com::HRESULT;
using orv::com::Variant;
using orv::win::HWND;

namespace orv::sink {

namespace {

// Which views sink an event and how many parameters (after the control id)
// its handler reads.
struct Route {
    DispId id;
    bool design;
    bool operate;
    // A minimum: further parameters are accepted and ignored. It must exceed the highest index the
    // handler reads, because the readers below do not check the index. EV_PlaceConnector reads
    // p[6], so its row says 7.
    std::uint8_t params;
};

// The gate for delivery: a case in handle's switch is reached only if its id has a row here for
// the view's kind. Adding an event therefore takes both a row and a case.
constexpr Route kRoutes[] = {
    {EV_defineView, false, true, 1},
    {EV_PlaceConnector, true, false, 7},
    {EV_BeginLinkFromPin, true, false, 7},
    {EV_PositionChanged, true, true, 5},
    {EV_GetOrvIDispatch, true, true, 3},
    {EV_requestType, true, false, 1},
    {EV_SetViewOption, true, true, 1},
    {EV_SetViewOptionValue, true, true, 1},
    {EV_SetPageBackColor, true, true, 1},
    {EV_SetPageName, true, true, 1},
    {EV_requestChannels, true, true, 1},
    {EV_connectToServer, true, true, 2},
    {EV_getMaxQuanDac, true, true, 1},
    {EV_serverCurrentTime, true, true, 2},
    {EV_serverGetData, true, true, 5},
    {EV_serverNumFileUsed, true, true, 1},
    {EV_setCompPropertyBOOL, true, true, 3},
    {EV_setCompPropertyLONG, true, true, 3},
    {EV_setCompPropertyFLOAT, true, true, 3},
    {EV_setCompPropertyBSTR, true, true, 3},
    {EV_InputDataChanged, true, false, 5},
    {EV_Registration, true, true, 3},
    {EV_AllocSharedFloatBuffer, true, false, 5},
    {EV_getCompPropertyBOOL, true, true, 3},
    {EV_getCompPropertyLONG, true, true, 3},
    {EV_getCompPropertyFLOAT, true, true, 3},
    {EV_getCompPropertyBSTR, true, true, 3},
    {EV_getProjectName, true, true, 1},
    {EV_GetGuid, true, false, 2},
    {EV_GetComponentInfo, true, true, 3},
    {EV_AllocSharedStringArray, true, false, 5},
    {EV_ContactPinInformation, true, false, 11},
    {EV_ChangeGenParam, true, true, 4},
    {EV_ShowScadaConsole, true, false, 0},
    {EV_HideScadaConsole, true, false, 0},
    {EV_PrintScadaConsole, true, false, 0},
    {EV_FilterParamChanged, true, true, 4},
    {156, true, false, 0},
    {EV_GoToPage, true, true, 1},
    {EV_AllocSharedDoubleArray, true, false, 5},
    {EV_GetViewScrollPosition, true, true, 2},
    {EV_FormulaChannelParamChanged, true, true, 4},
    {EV_EchoFloatValue, true, true, 3},
    {EV_EchoIntValue, true, true, 3},
    {EV_EchoTextValue, true, true, 3},
    {EV_EchoArrayValue, true, true, 4},
    {EV_NewVoltmeter, true, true, 2},
    {EV_VoltmeterDCAverageTime, true, true, 3},
    {EV_VoltmeterDCSRVChanNum, true, true, 3},
    {EV_NewVibrometer, true, true, 2},
    {EV_VibrometerAverageTime, true, true, 3},
    {EV_VibrometerSRVChanNum, true, true, 3},
    {EV_VibormeterAverageType, true, true, 3},
    {EV_VibormeterFilter, true, true, 3},
    {EV_NewVoltmeterAC, true, true, 2},
    {EV_VoltmeterACAverageTime, true, true, 3},
    {EV_VoltmeterACSRVChanNum, true, true, 3},
    {EV_VoltmeterACMeasureType, true, true, 3},
    {EV_VoltmeterACScale, true, true, 3},
    {EV_GetViewOrigin, true, false, 2},
};

// Null for an id without a row, so callers must ask EventSunk first before they use the result
// unchecked.
const Route* routeOf(DispId id) {
    for (const Route& r : kRoutes)
        if (r.id == id) return &r;
    return nullptr;
}

// These readers turn a parameter that does not convert into zero, false or an empty text, so a
// handler cannot tell a bad value from a real zero. The index must already be covered by the
// route's params.
std::int32_t I(std::span<const Variant> p, std::size_t i) { return p[i].to<std::int32_t>().value_or(0); }
float F(std::span<const Variant> p, std::size_t i) { return p[i].to<float>().value_or(0.0f); }
double D(std::span<const Variant> p, std::size_t i) { return p[i].to<double>().value_or(0.0); }
bool B(std::span<const Variant> p, std::size_t i) { return p[i].to<bool>().value_or(false); }
std::string S(std::span<const Variant> p, std::size_t i) { return p[i].to<std::string>().value_or(std::string()); }

// Writes an out-parameter; false when the slot is not one or does not take the value.
bool Out(const Variant& slot, const Variant& value) { return slot.isByRef() && slot.setReferenced(value) >= 0; }

// Null unless the number names an existing window whose framework object is a COleControl. Events
// that name a peer by window do nothing on null.
COleControl* ControlOfWindow(std::int32_t window) {
    const auto w = static_cast<HWND>(window);
    if (!w || !orv::win::IsWindow(w)) return nullptr;
    return dynamic_cast<COleControl*>(orv::win::FromHandle(w));
}

// ";"-separated items; an empty text has none.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    if (text.empty()) return items;
    std::size_t start = 0;
    for (;;) {
        // Empty items are kept, so that positions still match between parallel lists: "a;;b" gives
        // "a", "" and "b", and "a;" gives "a" and "".
        const std::size_t at = text.find(';', start);
        items.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return items;
}

// The meter lists: which list of the model, its row width, the Unit control
// of the kind; the field events: the row column and the field code.
struct MeterKind {
    // Index into model_.meterLists.
    std::size_t list;
    // The last two columns of a row hold the meter's number and its window: columns 3 and 4 at
    // width 5, columns 5 and 6 at width 7. The field columns in kMeterFields must stay below them.
    std::size_t width;
    int unitControlId;
};
constexpr MeterKind kDcVoltmeters{1, 5, 33995};
constexpr MeterKind kVibrometers{2, 7, 33994};
constexpr MeterKind kAcVoltmeters{0, 7, 33993};

struct MeterField {
    DispId id;
    const MeterKind* kind;
    // Where the value is kept in the model's row. It is independent of code, which is the
    // parameter index the Unit control is given for the same value.
    std::size_t column;
    int code;
};
constexpr MeterField kMeterFields[] = {
    {EV_VoltmeterDCAverageTime, &kDcVoltmeters, 2, 1},  {EV_VoltmeterDCSRVChanNum, &kDcVoltmeters, 0, 0},
    {EV_VibrometerAverageTime, &kVibrometers, 4, 1},    {EV_VibrometerSRVChanNum, &kVibrometers, 0, 0},
    {EV_VibormeterAverageType, &kVibrometers, 3, 2},    {EV_VibormeterFilter, &kVibrometers, 2, 7},
    {EV_VoltmeterACAverageTime, &kAcVoltmeters, 2, 1},  {EV_VoltmeterACSRVChanNum, &kAcVoltmeters, 0, 0},
    {EV_VoltmeterACMeasureType, &kAcVoltmeters, 3, 2},  {EV_VoltmeterACScale, &kAcVoltmeters, 4, 3},
};

}  // namespace

// Both invoke and handle ask this before they dereference routeOf(id); a true answer guarantees
// that the row exists.
bool EventSunk(DispId id, ViewKind kind) {
    const Route* r = routeOf(id);
    return r && (kind == ViewKind::Design ? r->design : r->operate);
}

// The model and the view are held by reference and must outlive the sink. A null host is replaced
// by the sink's own defaultHost_, so host_ can be used without a check.
ComponentEventSink::ComponentEventSink(CCommon& model, ViewKind kind, SinkView& view, SinkHost* host)
    : model_(model), kind_(kind), view_(view), host_(host ? host : &defaultHost_) {
    addRef();  // owned by its view, never deleted through release
}

ComponentEventSink::~ComponentEventSink() = default;

// Null goes back to the default host, which keeps host_ non-null.
void ComponentEventSink::setHost(SinkHost* host) { host_ = host ? host : &defaultHost_; }

// The result tells only whether the event was deliverable: once the checks pass it is S_OK, even
// if the handler found nothing to act on. The out result and the argument error are not filled in.
HRESULT ComponentEventSink::invoke(DispId id, std::uint16_t, std::span<const Variant> args, Variant*, unsigned*) {
    if (args.empty()) return orv::com::DISP_E_BADPARAMCOUNT;
    if (!EventSunk(id, kind_)) return orv::com::DISP_E_MEMBERNOTFOUND;
    // The control id is not counted in params, so EV_PlaceConnector with its 7 needs 8 arguments.
    // The subtraction cannot wrap, since empty args were refused above.
    if (args.size() - 1 < routeOf(id)->params) return orv::com::DISP_E_BADPARAMCOUNT;
    const int controlId = args[0].to<std::int32_t>().value_or(0);
    handle(controlId, id, args.subspan(1));
    return orv::com::S_OK;
}

// Finds the page by either of its two views, so a design and an operator sink of one page reach
// the same record. The pointer goes into model_.pages and should not be kept. Null when the view
// belongs to no page.
PageRecord* ComponentEventSink::page() {
    PageView* v = view_.pageView();
    if (!v) return nullptr;
    for (PageRecord& p : model_.pages)
        if (p.designView == v || p.operatorView == v) return &p;
    return nullptr;
}

bool ComponentEventSink::handle(int controlId, DispId id, std::span<const Variant> p) {
    if (!EventSunk(id, kind_)) return false;
    // Too few parameters still count as sunk: the answer is true, but nothing is done. This check
    // repeats the one in invoke because a view may call handle directly.
    if (p.size() < routeOf(id)->params) return true;
    switch (id) {
    case EV_defineView: Out(p[0], Variant(std::int32_t(VIEW_OPERATOR))); break;
    case EV_BeginLinkFromPin: {
        // The component is named by its window in p[3] and the pin by p[6]. The model begins the
        // link first, because the view then shows the link the model holds.
        const int index = model_.FindComponentByIdent(I(p, 3));
        if (!model_.Record(index)) break;
        model_.BeginLink(index, I(p, 6));
        view_.LinkStarted(index, I(p, 6));
        break;
    }
    case EV_PlaceConnector: {
        // A component asks for the link being drawn to end on its pin, as a press on the pin would end it.
        const int index = model_.FindComponentByIdent(I(p, 3));
        const ComponentRecord* link = model_.Record(model_.currentLink);
        const ComponentRecord* end = model_.Record(index);
        // Ends the link only if one is being drawn: the model must be linking, and its current
        // record must be a link that is still pending. The component asked for must have a record
        // too.
        if (!end || !model_.linking || !link || !link->isLink || !link->link.pending) break;
        const ComponentRecord* start = model_.Record(link->link.firstIndex);
        const PinRecord* first = start ? start->pin(link->firstPin) : nullptr;
        const PinRecord* pin = end->pin(I(p, 6));
        // Both pins must exist and their types must fit; otherwise the link stays pending and can
        // still be ended on another pin.
        if (!first || !pin || !PinTypesLinkable(first->pinType, pin->pinType)) break;
        model_.secondEndPinType = pin->pinType;
        model_.CreateLink(link->link.firstIndex, index, I(p, 6));
        view_.LinkStarted(index, I(p, 6));
        break;
    }
    // The operator view gets the whole new rectangle. The design view reads only the component's
    // ident, to drop the cached drawing, and ignores an ident of 0 or less.
    case EV_PositionChanged:
        if (kind_ == ViewKind::Operator) {
            view_.PositionChanged(I(p, 0), I(p, 1), I(p, 2), I(p, 3), I(p, 4));
        } else if (I(p, 0) > 0) {
            const int index = model_.FindComponentByIdent(I(p, 0));
            if (model_.Record(index)) view_.ReleaseDrawing(index);
        }
        break;
    case EV_GetOrvIDispatch:
        if (COleControl* peer = ControlOfWindow(I(p, 0))) {
            // Both properties are read from the peer before either slot is written. If the window
            // is not a control, the slots keep what the caller put there.
            Variant dispatch, caption;
            peer->getProperty(DISPID_meDispatch, dispatch);
            peer->getProperty(DISPID_Caption, caption);
            Out(p[1], dispatch);
            Out(p[2], caption);
        }
        break;
    // Type 0 is the answer while no link is being drawn.
    case EV_requestType: Out(p[0], Variant(std::int32_t(model_.linking ? model_.firstEndPinType : 0))); break;
    case EV_SetViewOption:
        model_.SetModified(true);
        view_.SetGridVisible(B(p, 0));
        break;
    case EV_SetViewOptionValue:
        model_.SetModified(true);
        view_.SetGridColor(COLORREF(I(p, 0)));
        break;
    case EV_SetPageBackColor: setPageBackColor(COLORREF(I(p, 0))); break;
    case EV_SetPageName: setPageName(S(p, 0)); break;
    case EV_requestChannels:
        if (COleControl* c = ControlOfWindow(I(p, 0))) model_.FillChannels(c);
        break;
    case EV_connectToServer: {
        const auto key = static_cast<HWND>(I(p, 1));
        // Connecting twice adds two entries for the window, and a single disconnect removes both.
        // Values other than 0 and 1 change nothing.
        if (I(p, 0) == 1)
            model_.channelSubscribers.emplace_back(key, 0);
        else if (I(p, 0) == 0)
            std::erase_if(model_.channelSubscribers, [&](const auto& e) { return e.first == key; });
        break;
    }
    case EV_getMaxQuanDac: {
        Variant r;
        // The slot is written only if the server call succeeds and its result converts to a
        // number.
        if (model_.server.call(kServerMaxQuanDac, &r) >= 0)
            if (auto n = r.to<std::int32_t>()) Out(p[0], Variant(*n));
        break;
    }
    case EV_serverCurrentTime: {
        Variant r;
        if (model_.server.call(kServerCurrentTime, &r, I(p, 0)) >= 0)
            if (auto t = r.to<double>()) Out(p[1], Variant(float(*t)));
        break;
    }
    case EV_serverGetData: {
        Variant now, r;
        // The server's current time is needed for the comparison below, so no data is requested if
        // this call fails.
        if (model_.server.call(kServerCurrentTime, &now, I(p, 0)) < 0) break;
        const auto current = now.to<double>();
        // Data of a time the server has not reached yet is not asked for.
        if (!current || !(D(p, 2) <= *current)) break;
        model_.server.call(kServerGetData, &r, I(p, 0), I(p, 1), D(p, 2), I(p, 3), Variant(p[4]));
        break;
    }
    case EV_serverNumFileUsed: {
        Variant r;
        model_.server.call(kServerNumFileUsed, &r, I(p, 0));
        break;
    }
    case EV_setCompPropertyBOOL: SetComponentProperty(model_, I(p, 0), I(p, 1), Variant(B(p, 2))); break;
    case EV_setCompPropertyLONG: SetComponentProperty(model_, I(p, 0), I(p, 1), Variant(I(p, 2))); break;
    case EV_setCompPropertyFLOAT: SetComponentProperty(model_, I(p, 0), I(p, 1), Variant(F(p, 2))); break;
    case EV_setCompPropertyBSTR: SetComponentProperty(model_, I(p, 0), I(p, 1), Variant(S(p, 2))); break;
    case EV_getCompPropertyBOOL:
    case EV_getCompPropertyLONG:
    case EV_getCompPropertyFLOAT:
    case EV_getCompPropertyBSTR: {
        // The four get events differ only in the type asked for. The slot stays untouched when
        // GetComponentProperty has no value to give.
        const orv::com::VarType type = id == EV_getCompPropertyBOOL    ? orv::com::VT_BOOL
                                       : id == EV_getCompPropertyLONG  ? orv::com::VT_I4
                                       : id == EV_getCompPropertyFLOAT ? orv::com::VT_R4
                                                                       : orv::com::VT_BSTR;
        if (auto v = GetComponentProperty(model_, I(p, 0), I(p, 1), type)) Out(p[2], *v);
        break;
    }
    case EV_InputDataChanged: opcWrite(p); break;
    case EV_Registration: registration(S(p, 0), p[2]); break;
    case EV_AllocSharedFloatBuffer: sharedBuffer(SharedBuffers::Kind::Float, controlId, p); break;
    case EV_AllocSharedStringArray: sharedBuffer(SharedBuffers::Kind::String, controlId, p); break;
    case EV_AllocSharedDoubleArray: sharedBuffer(SharedBuffers::Kind::Double, controlId, p); break;
    case EV_getProjectName:
        if (model_.mainFrame && orv::win::IsWindow(model_.mainFrame)) Out(p[0], Variant(model_.projectPath));
        break;
    case EV_GetGuid: {
        // The GUID of the component that asks.
        const ComponentRecord* r = model_.Record(controlId - kFirstComponentControlId);
        if (r && !r->isLink) Out(p[1], Variant(r->guid.toString()));
        break;
    }
    case EV_GetComponentInfo: {
        // The component asked about is the one that owns this window, which need not be the one
        // that fired.
        const std::int32_t window = I(p, 0);
        if (!window || !orv::win::IsWindow(static_cast<HWND>(window))) break;
        const ComponentRecord* r = model_.Record(model_.FindComponentByIdent(window));
        if (!r) break;
        Out(p[1], Variant(r->caption));
        Out(p[2], Variant(r->progId));
        break;
    }
    case EV_ContactPinInformation: {
        ComponentRecord* r = model_.Record(model_.FindComponentByIdent(I(p, 0)));
        // The pin is changed only while the record has a control with a window.
        if (!r || !r->control || !r->control->handle()) break;
        r->SetPin(I(p, 1), S(p, 2), S(p, 3), F(p, 4), F(p, 5), I(p, 6), I(p, 7), I(p, 8), B(p, 9), B(p, 10));
        break;
    }
    case EV_ChangeGenParam:
        if (COleControl* c = ControlOfWindow(I(p, 0))) {
            Variant r;
            c->callMethod(DISPID_OnChangeGenParam, &r, I(p, 1), D(p, 2), S(p, 3));
        }
        break;
    case EV_FilterParamChanged: host_->FilterParamChanged(I(p, 0), I(p, 1), F(p, 2), S(p, 3)); break;
    case EV_FormulaChannelParamChanged: host_->FormulaParamChanged(I(p, 0), I(p, 1), F(p, 2), S(p, 3)); break;
    case EV_GoToPage: {
        const std::string name = S(p, 0);
        // The loop does not stop at the first match: every page of that name with an existing
        // frame window is raised, and with several the last in the list is raised last.
        for (const PageRecord& page : model_.pages)
            if (page.name == name && page.frameWindow && orv::win::IsWindow(page.frameWindow))
                host_->BringFrameToTop(page.childFrame);
        break;
    }
    case EV_GetViewScrollPosition: {
        PageView* v = view_.pageView();
        int x = v ? v->scrollX() : 0, y = v ? v->scrollY() : 0;
        // The view may change x and y, which start as its plain scroll position, or as 0 without a
        // page view. The vertical value then goes to the first slot and the horizontal one to the
        // second.
        view_.MenuScrollPosition(controlId - kFirstComponentControlId, x, y);
        Out(p[0], Variant(std::int32_t(y)));
        Out(p[1], Variant(std::int32_t(x)));
        break;
    }
    case EV_EchoFloatValue:
    case EV_EchoIntValue:
    case EV_EchoTextValue:
    case EV_EchoArrayValue: echo(controlId, id, p); break;
    case EV_GetViewOrigin: {
        int x = 0, y = 0;
        view_.LastRightClick(x, y);
        // Horizontal first here, the reverse of EV_GetViewScrollPosition.
        Out(p[0], Variant(std::int32_t(x)));
        Out(p[1], Variant(std::int32_t(y)));
        break;
    }
    default:
        // Relies on the meter event ids lying in one numeric range. An id inside it that
        // meterEvent does not know falls through there without effect.
        if (id >= EV_NewVoltmeter && id <= EV_VoltmeterACScale) meterEvent(id, p);
        // The script console events and 156 are taken and do nothing.
        break;
    }
    return true;
}

// ---- page-wide events ------------------------------------------------------------------------

void ComponentEventSink::setPageBackColor(COLORREF colour) {
    view_.SetPageBackColor(colour);
    // Without a page record, only the components whose view is this very view are told. With one,
    // those of both its views are, so a change made on the design view also reaches the operator
    // controls.
    const PageRecord* pg = page();
    PageView* own = view_.pageView();
    for (int i = 0; i < model_.RecordCount(); ++i) {
        const ComponentRecord* r = model_.Record(i);
        if (!r || r->isLink || !r->control || !r->control->handle()) continue;
        // The test for a null r->view matters: a page with no operator view would otherwise match
        // records that have no view, as null equals null.
        const bool onPage = pg ? (r->view && (r->view == pg->designView || r->view == pg->operatorView))
                               : (r->view && r->view == own);
        // Posted, not sent, so the loop does not wait for the controls to handle it.
        if (onPage) orv::win::PostMessage(r->control->handle(), WM_ORV_SET_BACKCOLOR, orv::win::WPARAM(colour), 0);
    }
}

void ComponentEventSink::setPageName(const std::string& name) {
    model_.SetModified(true);
    if (PageRecord* pg = page()) pg->name = name;
    // The view is told even if no page record was found to rename.
    if (PageView* v = view_.pageView(); v && v->window())
        orv::win::PostMessage(v->window(), kPageNameChanged, 0, 0);
}

// ---- shared buffers ----------------------------------------------------------------------------

bool ComponentEventSink::sharedBuffer(SharedBuffers::Kind kind, int controlId, std::span<const Variant> p) {
    // The buffer lives as long as the component that fired: its own window
    // (the window it names, when its own is not known yet).
    HWND owner = 0;
    if (const ComponentRecord* r = model_.Record(controlId - kFirstComponentControlId); r && r->control)
        owner = r->control->handle();
    // p[0] is used only when the firing component has no existing window of its own. With neither,
    // nothing is allocated and the slots stay as they were.
    if (!owner || !orv::win::IsWindow(owner)) owner = static_cast<HWND>(I(p, 0));
    if (!owner || !orv::win::IsWindow(owner)) return false;
    const SharedBuffers::Lent lent = buffers_.Allocate(kind, owner, I(p, 2));
    // Nothing has been written to the caller yet, so a failed allocation needs no undoing.
    if (!lent.address) return false;
    // An address never travels cut to fewer bits: a slot that cannot hold it
    // gets nothing, and the buffer goes back.
    if (!Out(p[4], Variant(orv::com::toIntPtr(lent.address)))) {
        buffers_.Discard(kind, lent.number);
        return false;
    }
    // Written last, once the address slot has taken its value, so the component does not receive
    // the number of a buffer that was given back.
    Out(p[3], Variant(lent.number));
    return true;
}

// ---- watch echoes --------------------------------------------------------------------------------

void ComponentEventSink::echo(int controlId, DispId id, std::span<const Variant> p) {
    const int index = controlId - kFirstComponentControlId;
    ComponentRecord* r = model_.Record(index);
    // Links and records without a control have no pins to show, so their echoes are dropped before
    // the host hears of them.
    if (!r || !r->control || r->isLink) return;
    const int pinId = I(p, 1);
    std::string text;
    const float* data = nullptr;
    std::int32_t count = 0;
    if (id == EV_EchoTextValue) text = S(p, 2);
    if (id == EV_EchoArrayValue) {
        // The count comes from the sender and is limited here: -5 becomes 0, and anything above
        // kMaxArrayCount becomes kMaxArrayCount.
        count = std::clamp(I(p, 2), std::int32_t(0), kMaxArrayCount);
        // A parameter that does not convert to an address gives null, which the host call at the
        // end handles.
        data = orv::com::fromIntPtr<const float>(p[3].to<orv::com::IntPtr>().value_or(orv::com::IntPtr{}));
    }
    // Shared by the record and its design twin, so that both take the value by the same rules.
    auto store = [&](ComponentRecord& rec) {
        // Pin ids start at 1. An id out of range stores nothing, but the host is still told of the
        // echo.
        PinRecord* pin = pinId >= 1 && pinId <= kMaxPins ? rec.pin(pinId) : nullptr;
        if (!pin) return;
        switch (id) {
        // A number is kept in both forms, so the pane shows what came whatever
        // the pin's type (an integer output feeds a float input, and the
        // other way round).
        case EV_EchoFloatValue: {
            const float v = F(p, 2);
            pin->floatValue = v;
            // The integer form follows only whole numbers that fit: 3.0 sets intValue to 3, while
            // 2.5 leaves the earlier integer in place. The finite and range tests come before the
            // cast because converting a NaN or an oversized float to int32 is undefined.
            if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 2147483648.0f)
                pin->intValue = static_cast<std::int32_t>(v);
            break;
        }
        case EV_EchoIntValue:
            pin->intValue = I(p, 2);
            // A float holds whole numbers exactly only up to 2^24: 16777217 is stored as 16777216
            // here, while intValue stays exact.
            pin->floatValue = static_cast<float>(pin->intValue);
            break;
        case EV_EchoTextValue: pin->textValue = text; break;
        default:
            // The array itself is the sender's and valid only now: the pin
            // keeps its count; the watch pane copies the elements.
            pin->floatValue = float(count);
            break;
        }
    };
    // An operator-page component's design twin shows the same value.
    if (r->operatorView) {
        const int twin = model_.FindTwinIndex(index);
        // A record that is itself on an operator page is not taken as the twin; a missing twin
        // gives a null record and is skipped.
        if (ComponentRecord* t = model_.Record(twin); t && !t->operatorView) store(*t);
    }
    store(*r);
    // The host is called after both stores, so a watch pane that reads the pin back finds the new
    // value.
    switch (id) {
    case EV_EchoFloatValue: host_->OnFloatEcho(index, pinId, F(p, 2)); break;
    case EV_EchoIntValue: host_->OnIntEcho(index, pinId, I(p, 2)); break;
    case EV_EchoTextValue: host_->OnTextEcho(index, pinId, text); break;
    // With null data the count is passed as 0, so a host that loops over count does not read
    // through null.
    default: host_->OnArrayEcho(index, pinId, data, data ? count : 0); break;
    }
}

// ---- the backdrop ------------------------------------------------------------------------------------

void ComponentEventSink::registration(const std::string& text, const Variant& result) {
    const bool registering = text.find(kRegistrationText) != std::string::npos;
    // Registration wins when the text contains both words. A text with neither brings up no
    // backdrop and leaves the result slot alone.
    const bool exiting = !registering && text.find(kExitText) != std::string::npos;
    if (!registering && !exiting) return;
    // The main window is hidden for as long as the modal question runs. Each way out below must
    // either show it again or close the frame.
    host_->HideMainWindow();
    // OK confirms, Cancel (or a backdrop closed otherwise) does not.
    const bool confirmed = host_->ConfirmOnBackdrop(kRegistrationMode, text);
    // Answered before the main frame may be closed.
    Out(result, Variant(std::int32_t(confirmed ? 1 : 0)));
    // Only a confirmed exit closes the frame. A confirmed registration, like any refusal, brings
    // the main window back.
    if (exiting && confirmed)
        host_->CloseMainFrame();
    else
        host_->ShowMainWindow();
}

// ---- OPC ---------------------------------------------------------------------------------------------------

void ComponentEventSink::opcWrite(std::span<const Variant> p) {
    if (!host_->HasMainFrame()) return;
    const Variant value = p[0].value();
    // A quality that does not convert to a byte is written as 0.
    const auto quality = p[1].to<std::uint8_t>().value_or(0);
    // The names stay Unicode text: ";" never occurs inside a UTF-8 sequence.
    const auto servers = SplitList(S(p, 2)), tags = SplitList(S(p, 3)), hosts = SplitList(S(p, 4));
    // The three lists are paired by position and the shortest sets the number of writes: 3 servers
    // with 2 tags and 2 hosts give 2 writes, and an empty list gives none.
    const std::size_t n = std::min({servers.size(), tags.size(), hosts.size()});
    // The event lists server, tag, host, but the host method takes host, server, tag. All items
    // get the same value and quality.
    for (std::size_t i = 0; i < n; ++i) host_->WriteOpcItem(value, quality, hosts[i], servers[i], tags[i]);
}

// ---- meters ------------------------------------------------------------------------------------------------

void ComponentEventSink::meterEvent(DispId id, std::span<const Variant> p) {
    auto& lists = model_.meterLists;
    // The three New events append a row; the remaining meter events change one column of an
    // existing row.
    const MeterKind* newKind = id == EV_NewVoltmeter ? &kDcVoltmeters
                               : id == EV_NewVibrometer ? &kVibrometers
                               : id == EV_NewVoltmeterAC ? &kAcVoltmeters
                                                          : nullptr;
    if (newKind) {
        std::vector<std::int32_t> row(newKind->width, 0);
        // Column 0, which the SRVChanNum events fill, starts at -1 so that it differs from a real
        // 0.
        row[0] = -1;
        row[newKind->width - 2] = I(p, 1);  // number
        row[newKind->width - 1] = I(p, 0);  // window
        // Appended at the end, so the row's index is the position that later field events must
        // name in p[1].
        lists[newKind->list].push_back(std::move(row));
        return;
    }
    const MeterField* field = nullptr;
    // Each id stands once in kMeterFields, so running on after the match cannot change the result.
    for (const MeterField& f : kMeterFields)
        if (f.id == id) field = &f;
    if (!field) return;
    auto& list = lists[field->kind->list];
    const std::int32_t position = I(p, 1), value = I(p, 2);
    // A position without a row is dropped; field events do not create rows.
    if (position < 0 || std::size_t(position) >= list.size()) return;
    auto& row = list[std::size_t(position)];
    // Widens a shorter row before the write, since field->column could otherwise lie beyond its
    // end. The added columns are 0.
    if (row.size() < field->kind->width) row.resize(field->kind->width, 0);
    row[field->column] = value;
    // The model keeps the value in any case; the Unit controls are told only while the project
    // runs.
    if (!model_.running) return;
    for (UnitControl& unit : model_.units) {
        if (unit.controlId() != field->kind->unitControlId) continue;
        Variant r;
        // Two calls in fixed order: the first selects the row, and the second names no row of its
        // own. EV_VibrometerAverageTime with position 3 and value 10 sets column 4 of row 3 in
        // list 2, then sends (-2, 3.0) and (1, 10.0) to the units with control id 33994.
        unit.call(kUnitSetParameter, &r, std::int32_t(kMeterRowSelect), double(position));
        unit.call(kUnitSetParameter, &r, std::int32_t(field->code), double(value));
    }
}

}  // namespace orv::sink
