#include "framework/extended/orvbasicole_extended.h"

#include "framework/baseprops.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

// The whole map, not chained to the current base's: 254 and 255 are not members here.
// What every component's window answers is here too: the kit's creation of a
// declared shape, and the hops the transport queued for a later pass (posted
// when a value was sent off the window's thread).
ORV_BEGIN_MESSAGE_MAP(COrvBasicOleExtended, COleControl)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvBasicOleExtended::OnCreateMessage)
ORV_ON_MESSAGE(WM_ORV_TRANSPORT, &COrvBasicOleExtended::OnTransport)
ORV_ON_MESSAGE(WM_ORV_INNER_NOTICE, &COrvBasicOleExtended::OnInnerNotice)
ORV_ON_MESSAGE(WM_ORV_CONNECTOR_ACTION, &COrvBasicOleExtended::OnConnectorAction)
ORV_ON_MESSAGE(WM_ORV_LINK_ACTION, &COrvBasicOleExtended::OnLinkAction)
ORV_ON_MESSAGE(WM_ORV_PEER_CLOSED, &COrvBasicOleExtended::OnPeerClosed)
ORV_ON_MESSAGE(WM_LBUTTONDOWN, &COrvBasicOleExtended::OnLButtonDown)
ORV_ON_MESSAGE(WM_ORV_REFRESH_PINS, &COrvBasicOleExtended::OnRefreshPins)
ORV_ON_MESSAGE(WM_ORV_REMOVE_LINK, &COrvBasicOleExtended::OnRemoveLink)
ORV_ON_MESSAGE(WM_ORV_RUN_MODE, &COrvBasicOleExtended::OnRunModeChanged)
ORV_ON_MESSAGE(WM_ORV_WATCH, &COrvBasicOleExtended::OnWatchChanged)
ORV_ON_MESSAGE(WM_ORV_SET_BACKCOLOR, &COrvBasicOleExtended::OnSetBackColor)
ORV_ON_MESSAGE(WM_ORV_TOGGLE_WIDTH, &COrvBasicOleExtended::OnToggleWidth)
ORV_ON_MESSAGE(orv::win::WM_SIZE, &COrvBasicOleExtended::OnSizeMessage)
ORV_ON_MESSAGE(orv::win::WM_SHOWWINDOW, &COrvBasicOleExtended::OnShowWindowMessage)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvBasicOleExtended::OnTimer)
ORV_ON_MESSAGE(orv::win::WM_WINDOWPOSCHANGING, &COrvBasicOleExtended::OnWindowPosChanging)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvBasicOleExtended, COleControl)
ORV_DISP_METHOD(DISPID_SaveConnectionLinkHandle, "SaveConnectionLinkHandle", SaveConnectionLinkHandle)
ORV_DISP_METHOD(DISPID_ChangeLocation, "ChangeLocation", ChangeLocation)
ORV_DISP_METHOD(DISPID_ContInfo, "ContInfo", ContInfo)
ORV_DISP_PROPERTY_EX(DISPID_CompWidth, "CompWidth", GetCompWidth, SetCompWidth)
ORV_DISP_PROPERTY_EX(DISPID_CompHeight, "CompHeight", GetCompHeight, SetCompHeight)
ORV_DISP_PROPERTY_EX(DISPID_LeftX, "LeftX", GetLeftX, SetLeftX)
ORV_DISP_PROPERTY_EX(DISPID_LeftY, "LeftY", GetLeftY, SetLeftY)
ORV_DISP_PROPERTY_EX(DISPID_Caption, "Caption", GetCaption, SetCaption)
ORV_DISP_PROPERTY_EX(DISPID_uniqueIdent, "uniqueIdent", GetuniqueIdent, SetuniqueIdent)
ORV_DISP_PROPERTY_EX(DISPID_SecondIdent, "SecondIdent", GetSecondIdent, SetSecondIdent)
ORV_DISP_PROPERTY_EX(DISPID_hasLeftOffset, "hasLeftOffset", GethasLeftOffset, SethasLeftOffset)
ORV_DISP_PROPERTY_EX(DISPID_isSimetric, "isSimetric", GetisSimetric, SetisSimetric)
ORV_DISP_PROPERTY_EX(DISPID_InsideCWnd, "InsideCWnd", GetInsideCWnd, SetInsideCWnd)
ORV_DISP_PROPERTY_EX(DISPID_savedHwnd, "savedHwnd", GetsavedHwnd, SetsavedHwnd)
ORV_DISP_METHOD(DISPID_readConnLinkHandles, "readConnLinkHandles", readConnLinkHandles)
ORV_DISP_PROPERTY_EX(DISPID_LabelHWND, "LabelHWND", GetLabelHWND, SetLabelHWND)
ORV_DISP_PROPERTY_EX(DISPID_hasRightOffset, "hasRightOffset", GethasRightOffset, SethasRightOffset)
ORV_DISP_PROPERTY_EX(DISPID_IdentModify, "IdentModify", GetIdentModify, SetIdentModify)
ORV_DISP_PROPERTY_EX(DISPID_labelVisible, "labelVisible", GetlabelVisible, SetlabelVisible)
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
ORV_END_DISPATCH_MAP()

int COrvBasicOleExtended::OnCreateBase(const orv::win::CreateParams*, const std::string& displayName) {
    m_viewMode = VIEW_DESIGN;
    FireDefineView(&m_viewMode);
    FireShowComponentNote(static_cast<std::int32_t>(handle()), static_cast<float>(m_left), static_cast<float>(m_top),
                          Caption + ": " + displayName + kDebugNoteSuffix, 0);
    auto& module = moduleState();
    if (m_viewMode == VIEW_DESIGN) RegisterInstance(*this, handle(), static_cast<int>(module.instances.size()));
    m_parentWindow = parent();
    m_ownWindow = handle();
    if (m_serverConnection) fire(EV_connectToServer, std::int32_t(1), std::int32_t(m_ownWindow));
    m_meDispatch = this;
    return 0;
}

void COrvBasicOleExtended::ExchangeBaseProperties(CPropExchange* px, std::int32_t version) {
    m_exchangeVersion = version;
    m_loadedVersion = ExchangeVersion(px, static_cast<std::uint32_t>(version));
    if (!m_basePersist) return;
    if (px->IsLoading() && uniqueIdent != 0) return;
    COleControl::DoPropExchange(px);
    ExchangeNameAndPlace(px, *this);
    px->Exchange("Симметричность", isSimetric, 1);
    px->Exchange("Порядковый номер загрузки", queue);
    px->Exchange("Виден ли Лэйбл", labelVisible, 1);
    px->Exchange("Имя канала", m_channelName, std::string("№ канала"));
    px->Exchange("уникальный ID канала", m_channelUniqueId);
    px->Exchange("Подсказка", sHelpString, std::string());
    SetCaption(Caption);
}

void COrvBasicOleExtended::applyChannels() {
    COrvBasicOle::applyChannels();
    orv::win::PostMessage(handle(), WM_ORV_CHANNELS_ADDED, 0, 0);
}

void COrvBasicOleExtended::AppendLinkRecord(const linkInfoS& link, const std::string& peerName) {
    linkPropInfoS record;
    record.peerWindow = link.peerWindow;
    record.peerDispatch = link.peerDispatch;
    record.ownPinId = link.ownPinId;
    record.peerPinId = link.peerPinId;
    record.peerName = peerName;
    m_linkProps.push_back(std::move(record));
}

void COrvBasicOleExtended::EraseLinkRecord(std::size_t index) {
    if (index < m_linkProps.size()) m_linkProps.erase(m_linkProps.begin() + static_cast<std::ptrdiff_t>(index));
}
