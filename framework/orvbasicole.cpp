#include "framework/orvbasicole.h"

#include <unordered_map>

#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/com/guid.h"

using namespace orv::proto;
using orv::com::Dispatch;
using orv::com::IntPtr;
using orv::com::Variant;
using orv::com::VarType;
using orv::win::HWND;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

// ---- maps -----------------------------------------------------------------------

ORV_BEGIN_MESSAGE_MAP(COrvBasicOle, COleControl)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvBasicOle::OnCreateMessage)
ORV_ON_MESSAGE(WM_ORV_TRANSPORT, &COrvBasicOle::OnTransport)
ORV_ON_MESSAGE(WM_ORV_REFRESH_PINS, &COrvBasicOle::OnRefreshPins)
ORV_ON_MESSAGE(WM_ORV_REMOVE_LINK, &COrvBasicOle::OnRemoveLink)
ORV_ON_MESSAGE(WM_ORV_RUN_MODE, &COrvBasicOle::OnRunModeChanged)
ORV_ON_MESSAGE(WM_ORV_WATCH, &COrvBasicOle::OnWatchChanged)
ORV_ON_MESSAGE(WM_ORV_SET_BACKCOLOR, &COrvBasicOle::OnSetBackColor)
ORV_ON_MESSAGE(WM_ORV_TOGGLE_WIDTH, &COrvBasicOle::OnToggleWidth)
ORV_ON_MESSAGE(orv::win::WM_SIZE, &COrvBasicOle::OnSizeMessage)
ORV_ON_MESSAGE(orv::win::WM_SHOWWINDOW, &COrvBasicOle::OnShowWindowMessage)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvBasicOle::OnTimer)
ORV_ON_MESSAGE(orv::win::WM_WINDOWPOSCHANGING, &COrvBasicOle::OnWindowPosChanging)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvBasicOle, COleControl)
ORV_DISP_PROPERTY_EX(DISPID_CompWidth, "CompWidth", GetCompWidth, SetCompWidth)
ORV_DISP_PROPERTY_EX(DISPID_CompHeight, "CompHeight", GetCompHeight, SetCompHeight)
ORV_DISP_PROPERTY_EX(DISPID_LeftX, "LeftX", GetLeftX, SetLeftX)
ORV_DISP_PROPERTY_EX(DISPID_LeftY, "LeftY", GetLeftY, SetLeftY)
ORV_DISP_PROPERTY_EX(DISPID_Caption, "Caption", GetCaption, SetCaption)
ORV_DISP_PROPERTY_EX(DISPID_uniqueIdent, "uniqueIdent", GetuniqueIdent, SetuniqueIdent)
ORV_DISP_PROPERTY_EX(DISPID_SecondIdent, "SecondIdent", GetSecondIdent, SetSecondIdent)
ORV_DISP_PROPERTY_EX(DISPID_hasLeftOffset, "hasLeftOffset", GethasLeftOffset, SethasLeftOffset)
ORV_DISP_PROPERTY_EX(DISPID_savedHwnd, "savedHwnd", GetsavedHwnd, SetsavedHwnd)
ORV_DISP_PROPERTY_EX(DISPID_LabelHWND, "LabelHWND", GetLabelHWND, SetLabelHWND)
ORV_DISP_PROPERTY_EX(DISPID_hasRightOffset, "hasRightOffset", GethasRightOffset, SethasRightOffset)
ORV_DISP_PROPERTY_EX(DISPID_IdentModify, "IdentModify", GetIdentModify, SetIdentModify)
ORV_DISP_METHOD(DISPID_GetMethodsDisp, "GetMethodsDisp", GetMethodsDisp)
ORV_DISP_PROPERTY_EX(DISPID_IsSource, "IsSource", GetIsSource, SetIsSource)
ORV_DISP_METHOD(DISPID_RefreshData, "RefreshData", ReceiveValue)
ORV_DISP_METHOD(DISPID_connectionInfo, "connectionInfo", connectionInfo)
ORV_DISP_METHOD(DISPID_ContactCaption, "ContactCaption", ContactCaption)
ORV_DISP_PROPERTY_EX(DISPID_IsVisibleAtRunTime, "IsVisibleAtRunTime", GetIsVisibleAtRunTime, SetIsVisibleAtRunTime)
ORV_DISP_PROPERTY_EX(DISPID_sHelpString, "sHelpString", GetsHelpString, SetsHelpString)
ORV_DISP_PROPERTY_EX(DISPID_queue, "queue", Getqueue, Setqueue)
ORV_DISP_PROPERTY_EX(DISPID_meDispatch, "meDispatch", GetmeDispatch, SetmeDispatch)
ORV_DISP_METHOD(DISPID_RefreshDataArray1, "RefreshDataArray1", RefreshDataArray1)
ORV_DISP_PROPERTY_EX(DISPID_Width, "Width", GetWidth, SetWidth)
ORV_DISP_PROPERTY_EX(DISPID_Height, "Height", GetHeight, SetHeight)
ORV_DISP_PROPERTY_EX(DISPID_Left, "Left", GetLeft, SetLeft)
ORV_DISP_PROPERTY_EX(DISPID_Top, "Top", GetTop, SetTop)
ORV_DISP_METHOD(DISPID_fillChannels, "fillChannels", fillChannels)
ORV_DISP_METHOD(DISPID_removeAllChannels, "removeAllChannels", removeAllChannels)
ORV_DISP_METHOD(DISPID_applyChannels, "applyChannels", applyChannels)
ORV_DISP_METHOD(DISPID_RefreshData2, "RefreshData2", RefreshData2)
ORV_DISP_METHOD(DISPID_fillDevices, "fillDevices", fillDevices)
ORV_DISP_METHOD(DISPID_OnChangeGenParam, "OnChangeGenParam", OnChangeGenParam)
ORV_DISP_METHOD(DISPID_RefreshData3, "RefreshData3", RefreshData3)
ORV_DISP_PROPERTY_EX(DISPID_Configuration, "Configuration", GetConfiguration, SetConfiguration)
ORV_DISP_METHOD(DISPID_PostRunFromScada, "PostRunFromScada", PostRunFromScada)
ORV_DISP_METHOD(DISPID_GetUncertainData, "GetUncertainData", GetUncertainData)
ORV_DISP_PROPERTY_EX(DISPID_QueOnRun, "QueOnRun", GetQueOnRun, SetQueOnRun)
ORV_DISP_METHOD(DISPID_RefreshData5, "RefreshData5", RefreshData5)
ORV_DISP_METHOD(DISPID_ResetMemoryLeak, "ResetMemoryLeak", ResetMemoryLeak)
ORV_DISP_METHOD(DISPID_GetMemoryLeak, "GetMemoryLeak", GetMemoryLeak)
ORV_END_DISPATCH_MAP()

ORV_BEGIN_EVENT_MAP(COrvBasicOle, COleControl)
ORV_EVENT(EV_defineView, "defineView", orv::com::VT_BYREF | orv::com::VT_I4)
ORV_EVENT(EV_CreateConnector, "CreateConnector", orv::com::VT_I4, orv::com::VT_I4, orv::com::VT_I4, orv::com::VT_I4,
          orv::com::VT_I4, orv::com::VT_I4)
ORV_EVENT(EV_MouseNearContact, "MouseNearContact", orv::com::VT_I4, orv::com::VT_I4, orv::com::VT_I4)
ORV_EVENT(EV_PlaceConnector, "PlaceConnector", orv::com::VT_I4, orv::com::VT_I4, orv::com::VT_I4, orv::com::VT_I4,
          orv::com::VT_I4, orv::com::VT_I4)
ORV_EVENT(EV_requestType, "requestType", orv::com::VT_BYREF | orv::com::VT_I4)
ORV_EVENT(EV_MessageFromComponent, "MessageFromComponent", orv::com::VT_BSTR, orv::com::VT_I4)
ORV_EVENT(EV_requestChannels, "requestChannels", orv::com::VT_I4)
ORV_EVENT(EV_connectToServer, "connectToServer", orv::com::VT_I4, orv::com::VT_I4)
ORV_EVENT(EV_getMaxQuanDac, "getMaxQuanDac", orv::com::VT_BYREF | orv::com::VT_I4)
ORV_EVENT(EV_serverCurrentTime, "serverCurrentTime", orv::com::VT_I4, orv::com::VT_BYREF | orv::com::VT_R4)
ORV_EVENT(EV_serverGetData, "serverGetData", orv::com::VT_I4, orv::com::VT_I4, orv::com::VT_R8, orv::com::VT_I4,
          orv::com::VT_BYREF | orv::com::VT_R4)
ORV_EVENT(EV_serverNumFileUsed, "serverNumFileUsed", orv::com::VT_I4)
ORV_EVENT(EV_Registration, "Registration", orv::com::VT_BSTR, orv::com::VT_I4, orv::com::VT_BYREF | orv::com::VT_I4)
ORV_EVENT(EV_ContactPinInformation, "ContactPinInformation", orv::com::VT_I4, orv::com::VT_I4, orv::com::VT_BSTR,
          orv::com::VT_BSTR, orv::com::VT_R4, orv::com::VT_R4, orv::com::VT_I4, orv::com::VT_I4, orv::com::VT_I4,
          orv::com::VT_BOOL, orv::com::VT_BOOL)
ORV_EVENT(EV_refreshStandardSize, "refreshStandardSize", orv::com::VT_I4, orv::com::VT_I4, orv::com::VT_I4,
          orv::com::VT_I4, orv::com::VT_I4, orv::com::VT_I4, orv::com::VT_I4)
ORV_EVENT(EV_getProjectName, "getProjectName", orv::com::VT_BYREF | orv::com::VT_BSTR)
ORV_EVENT(EV_GetGuid, "GetGuid", orv::com::VT_I4, orv::com::VT_BYREF | orv::com::VT_BSTR)
ORV_EVENT(EV_ShowScadaConsole, "ShowScadaConsole")
ORV_EVENT(EV_HideScadaConsole, "HideScadaConsole")
ORV_EVENT(EV_PrintScadaConsole, "PrintScadaConsole", orv::com::VT_BSTR)
ORV_END_EVENT_MAP()

// ---- construction, creation, closing ---------------------------------------------

COrvBasicOle::COrvBasicOle() = default;

COrvBasicOle::COrvBasicOle(const orv::kit::Shape& shape) : m_shape(&shape) {}

COrvBasicOle::~COrvBasicOle() {
    if (handle()) destroy();
    ReleaseDeferred();
}

ModuleState& frameworkModuleState() {
    static ModuleState state;
    return state;
}

ModuleState& COrvBasicOle::moduleState() const {
    auto* state = moduleStatePointer();
    return state ? *state : frameworkModuleState();
}

namespace {

// The registry entry of each registered window (handles are never reused), so
// that a closing control clears its own entry without looking through every
// instance of its library: closing a project stays linear in its size.
std::unordered_map<HWND, int>& instanceEntries() {
    static auto* entries = new std::unordered_map<HWND, int>;  // UI thread only; kept for the process
    return *entries;
}

}  // namespace

int RegisterInstance(COrvBasicOle& control, HWND window, int number) {
    const int entry = control.moduleState().RegisterInstance(window, number);
    instanceEntries().try_emplace(window, entry);
    return entry;
}

int COrvBasicOle::OnCreateBase(const orv::win::CreateParams*, const std::string&) {
    // The window exists by now: its creation is what runs this handler.
    m_viewMode = VIEW_DESIGN;
    FireDefineView(&m_viewMode);
    auto& module = moduleState();
    if (m_viewMode == VIEW_DESIGN)
        RegisterInstance(*this, handle(), static_cast<int>(module.instances.size()));
    else
        module.drawingToken = 1;  // operator views draw; nothing to start on this platform
    m_parentWindow = parent();
    m_ownWindow = handle();
    if (m_serverConnection) fire(EV_connectToServer, std::int32_t(1), std::int32_t(m_ownWindow));
    m_meDispatch = this;
    return 0;
}

// A component that declares its shape is made here, in the framework's order;
// one without a shape maps WM_CREATE itself (its map is searched first).
LRESULT COrvBasicOle::OnCreateMessage(WPARAM, LPARAM lParam) {
    if (!m_shape) return 0;
    const orv::kit::Shape& s = *m_shape;
    const std::string name(s.displayName);
    if (s.serverClient) EnableServerConnection();
    if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), name) == -1) return -1;
    SetDefaultCaption(name);
    SetOffsets(s.sides.left, s.sides.right, s.sides.top, s.sides.bottom);
    if (s.layout.empty()) {
        SetStandardSize(s.width, s.height, 0, 0, true);
        if (s.queOnRun != 0) SetQueOnRun(s.queOnRun);
        AddPins(s.pins);
        if (s.managerPin) AddPropertyManagerPin();
    } else {
        // The groups' counts are known by now (the properties are loaded
        // before the window is made): the height follows them at once.
        m_groups.clear();
        bool shapeHeight = true;
        for (const auto* h : s.layout) {
            if (!h->group()) continue;
            m_groups.push_back({h, 0, PinCount(*h)});
            shapeHeight = shapeHeight && m_groups.back().count == h->groupSpec().shapeCount;
        }
        const int height = shapeHeight ? 0 : GroupHeight();
        SetStandardSize(s.width, height > 0 ? height : s.height, 0, 0, true);
        // A count other than the one the shape is drawn for sizes the block as a change of it would.
        if (height > 0 && !shapeHeight && m_viewMode == VIEW_DESIGN) {
            bool drawnFor = false;
            for (const auto* h : s.layout) drawnFor = drawnFor || (h->group() && h->groupSpec().shapeCount >= 0);
            if (drawnFor) SetComponentSize(m_width, height);
        }
        if (s.queOnRun != 0) SetQueOnRun(s.queOnRun);
        m_declaringAtCreation = true;
        DeclareLayout();
        OnPinsBuilt();
        m_declaringAtCreation = false;
    }
    return OnCreateBlock() == -1 ? -1 : 0;
}

void COrvBasicOle::DoPropExchange(CPropExchange* px) {
    if (!m_shape) return;
    TakeRowDefaults();
    ExchangeBaseProperties(px, static_cast<std::int32_t>(m_shape->version));
    ExchangeRows(px);
    ExchangeOwn(px);
    if (m_shape->exchangeBookkeeping) {
        m_basePersist = false;
        SetModifiedFlag();
    }
    if (px->IsLoading()) ApplySettings();
}

// The rows of the classes from the base up, each class's in its order.
void COrvBasicOle::ExchangeRows(CPropExchange* px) {
    constexpr int kDeepest = 16;
    const orv::kit::MemberTable* chain[kDeepest];
    int depth = 0;
    for (const auto* t = memberTable(); t && depth < kDeepest; t = t->base ? t->base() : nullptr) chain[depth++] = t;
    while (depth-- > 0)
        for (std::size_t i = 0; i < chain[depth]->rowCount; ++i) {
            const orv::kit::PropertyRow& row = chain[depth]->rows[i];
            row.exchange(*this, *px, row);
        }
}

void COrvBasicOle::OnClose(std::uint32_t saveOption) {
    if (const auto found = instanceEntries().find(m_ownWindow); found != instanceEntries().end()) {
        auto& instances = moduleState().instances;
        const auto entry = static_cast<std::size_t>(found->second);
        if (entry < instances.size() && instances[entry].window == m_ownWindow) instances[entry].window = 0;
        instanceEntries().erase(found);
    }
    for (const auto& link : m_links)
        orv::win::PostMessage(link.peerWindow, WM_ORV_PEER_CLOSED, m_ownWindow, 0);
    if (m_serverConnection) fire(EV_connectToServer, std::int32_t(0), uniqueIdent);
    COleControl::OnClose(saveOption);
}

void COrvBasicOle::ShowFloatValue(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    QMessageBox::information(nullptr, QString(), QString::fromUtf8(text), QMessageBox::Ok);
}

// ---- events ------------------------------------------------------------------------

void COrvBasicOle::FireCreateConnector(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                                       std::int32_t e, std::int32_t f, std::int32_t g) {
    fire(EV_CreateConnector, a, b, c, d, e, f, g);
}
void COrvBasicOle::FireBeginLinkFromPin(std::int32_t x, std::int32_t y, std::int32_t window, std::int32_t ident,
                                        std::int32_t pinType, std::int32_t direction, std::int32_t pinId) {
    fire(EV_BeginLinkFromPin, x, y, window, ident, pinType, direction, pinId);
}
void COrvBasicOle::FirePlaceConnector(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d,
                                      std::int32_t e, std::int32_t f, std::int32_t g) {
    fire(EV_PlaceConnector, a, b, c, d, e, f, g);
}
void COrvBasicOle::FirePositionChanged(std::int32_t ident, std::int32_t left, std::int32_t top, std::int32_t width,
                                       std::int32_t height) {
    fire(EV_PositionChanged, ident, left, top, width, height);
}
void COrvBasicOle::FireGetOrvIDispatch(std::int32_t peerWindow, Dispatch** dispatch, std::string* caption) {
    fire(EV_GetOrvIDispatch, peerWindow, dispatch, caption);
}
void COrvBasicOle::FireDefineView(std::int32_t* viewMode) { fire(EV_defineView, viewMode); }
void COrvBasicOle::FireRequestType(std::int32_t* pinType) { fire(EV_requestType, pinType); }
void COrvBasicOle::FireMessageFromComponent(const std::string& text, std::int32_t value) {
    fire(EV_MessageFromComponent, text, value);
}
