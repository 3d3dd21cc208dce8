/*
 * Routes the control's window messages and dispatch calls to their handlers and keeps the channel,
 * device and link lists these share. Calls of fillChannels append to an incoming list. When the
 * channel timer fires, the incoming lists are set against the current ones, the differences go
 * into the added and removed lists, and posted messages send the component's window to read them.
 * Link records match the base's links by index, so an append or erase has to be made in both. The
 * host's float buffers come through events, and they must be requested before the index ramp is
 * written.
 */
#include "framework/earlier/orvbasicole_earlier.h"

#include <algorithm>

#include "framework/baseprops.h"
#include "framework/scriptname.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;

// The whole map, not chained to the current base's: no WM_ORV_WATCH here.
ORV_BEGIN_MESSAGE_MAP(COrvBasicOleEarlier, COleControl)
ORV_ON_MESSAGE(WM_ORV_INNER_NOTICE, &COrvBasicOleEarlier::OnInnerNotice)
ORV_ON_MESSAGE(WM_ORV_CONNECTOR_ACTION, &COrvBasicOleEarlier::OnConnectorAction)
ORV_ON_MESSAGE(WM_ORV_LINK_ACTION, &COrvBasicOleEarlier::OnLinkAction)
ORV_ON_MESSAGE(WM_ORV_PEER_CLOSED, &COrvBasicOleEarlier::OnPeerClosed)
ORV_ON_MESSAGE(WM_LBUTTONDOWN, &COrvBasicOleEarlier::OnLButtonDown)
ORV_ON_MESSAGE(WM_ORV_REFRESH_PINS, &COrvBasicOleEarlier::OnRefreshPins)
ORV_ON_MESSAGE(WM_ORV_REMOVE_LINK, &COrvBasicOleEarlier::OnRemoveLink)
ORV_ON_MESSAGE(WM_ORV_RUN_MODE, &COrvBasicOleEarlier::OnRunModeChanged)
ORV_ON_MESSAGE(WM_ORV_SET_BACKCOLOR, &COrvBasicOleEarlier::OnSetBackColor)
ORV_ON_MESSAGE(WM_ORV_TOGGLE_WIDTH, &COrvBasicOleEarlier::OnToggleWidth)
ORV_ON_MESSAGE(orv::win::WM_SIZE, &COrvBasicOleEarlier::OnSizeMessage)
ORV_ON_MESSAGE(orv::win::WM_SHOWWINDOW, &COrvBasicOleEarlier::OnShowWindowMessage)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvBasicOleEarlier::OnChannelTimer)
ORV_ON_MESSAGE(orv::win::WM_WINDOWPOSCHANGING, &COrvBasicOleEarlier::OnWindowPosChanging)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvBasicOleEarlier, COleControl)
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
ORV_DISP_METHOD(DISPID_RefreshData, "RefrashData", RefrashData)
ORV_DISP_METHOD(DISPID_connectionInfo, "connectionInfo", connectionInfo)
ORV_DISP_METHOD(DISPID_ContactCaption, "ContactCaption", ContactCaption)
ORV_DISP_PROPERTY_EX(DISPID_IsVisibleAtRunTime, "IsVisibleAtRunTime", GetIsVisibleAtRunTimeValue,
                     SetIsVisibleAtRunTimeValue)
ORV_DISP_PROPERTY_EX(DISPID_sHelpString, "sHelpString", GetsHelpString, SetsHelpString)
ORV_DISP_PROPERTY_EX(DISPID_queue, "queue", Getqueue, Setqueue)
ORV_DISP_PROPERTY_EX(DISPID_meDispatch, "meDispatch", GetmeDispatch, SetmeDispatch)
ORV_DISP_METHOD(DISPID_RefreshDataArray1, "RefrashDataArray1", RefrashDataArray1)
ORV_DISP_PROPERTY_EX(DISPID_Width, "Width", GetWidth, SetWidth)
ORV_DISP_PROPERTY_EX(DISPID_Height, "Height", GetHeight, SetHeight)
ORV_DISP_PROPERTY_EX(DISPID_Left, "Left", GetLeft, SetLeft)
ORV_DISP_PROPERTY_EX(DISPID_Top, "Top", GetTop, SetTop)
ORV_DISP_METHOD(DISPID_fillChannels, "fillChannels", fillChannels)
ORV_DISP_METHOD(DISPID_removeAllChannels, "removeAllChannels", removeAllChannels)
ORV_DISP_METHOD(DISPID_applyChannels, "applyChannels", applyChannels)
ORV_DISP_METHOD(DISPID_RefreshData2, "RefrashData2", RefrashData2)
ORV_DISP_METHOD(DISPID_fillDevices, "fillDevices", fillDevices)
ORV_DISP_METHOD(DISPID_OnChangeGenParam, "OnChangeGenParam", OnChangeGenParam)
ORV_END_DISPATCH_MAP()

// ---- creation, size, run mode ----------------------------------------------------------

int COrvBasicOleEarlier::OnCreateBase(const orv::win::CreateParams*, const std::string&) {
    // The view mode is asked for by SetStandardSize; every instance is registered.
    auto& module = moduleState();
    // The count is taken before the call is entered, so an instance created while three are
    // registered passes 3.
    RegisterInstance(*this, handle(), static_cast<int>(module.instances.size()));
    m_parentWindow = parent();
    // RequestHostBuffers sends this stored handle with its events, so creation has to get this far
    // before buffers are asked for.
    m_ownWindow = handle();
    if (m_serverConnection) fire(EV_connectToServer, std::int32_t(1), std::int32_t(m_ownWindow));
    m_meDispatch = this;
    return 0;
}

void COrvBasicOleEarlier::SetStandardSize(int width, int height, int pageWidth, int pageHeight, bool remember) {
    // The host gets the address of m_viewMode on each call, before the base does its sizing, so
    // the answer is in place when that runs.
    FireDefineView(&m_viewMode);
    COrvBasicOle::SetStandardSize(width, height, pageWidth, pageHeight, remember);
}

LRESULT COrvBasicOleEarlier::OnRunModeChanged(WPARAM wParam, LPARAM) {
    // Runs before m_run changes, so code reached from here still sees the previous mode in that
    // field and must rely on the argument.
    HideComponent(wParam != 0);
    m_run = wParam != 0;
    return 0;
}

void COrvBasicOleEarlier::SetIsVisibleAtRunTimeValue(std::int32_t v) {
    IsVisibleAtRunTime = v;
    SetModifiedFlag();
}

// ---- properties -------------------------------------------------------------------------

void COrvBasicOleEarlier::ExchangeBaseProperties(CPropExchange* px, std::int32_t version) {
    m_exchangeVersion = version;
    m_loadedVersion = ExchangeVersion(px, static_cast<std::uint32_t>(version));
    // Skipped when base persistence is off, and when loading into a control that already has an
    // identity. With uniqueIdent 7 a load leaves name, place and the values below alone, while a
    // save still writes them. The test has to come before the exchange, which may change the
    // fields it reads.
    if (m_basePersist && !(px->IsLoading() && uniqueIdent != 0)) {
        COleControl::DoPropExchange(px);
        ExchangeNameAndPlace(px, *this);
        // The texts name the values in the exchange, so a changed text would no longer match a
        // value saved under the old one.
        px->Exchange("Симметричность", isSimetric, 1);
        px->Exchange("Порядковый номер загрузки", queue);
        px->Exchange("Виден ли Лэйбл", labelVisible, 1);
        px->Exchange("Виден в режиме RUN", IsVisibleAtRunTime, 1);
        px->Exchange("Имя канала", m_channelName, std::string("№ канала"));
        px->Exchange("уникальный ID канала", m_channelUniqueId);
        // Runs the setter with the field's own value, so that whatever it does besides storing
        // also happens here; this applies to saves as well as loads.
        SetCaption(Caption);
    }
    // Outside the condition, so the help text is exchanged even when the block above is skipped.
    px->Exchange("Подсказка", sHelpString, std::string());
}

// ---- channels ------------------------------------------------------------------------------

std::int32_t COrvBasicOleEarlier::fillChannels(std::int32_t channelId, const std::string& name,
                                               const std::string& text, float value1, float value2,
                                               std::int32_t kind) {
    // Kind 42 gives class 0, 150 gives 1 and -5 gives 2. Others, such as 200 or -1, keep the
    // unknown code, and the channel is still stored.
    int code = kUnknownChannelClass;
    if (kind >= 0 && kind <= 99)
        code = 0;
    else if (kind >= 100 && kind <= 199)
        code = 1;
    else if (kind == -5)
        code = 2;
    // The values follow the member order of the record, not the parameter order: value1 comes
    // before text. Nothing checks for an id that is already listed, so a repeated call adds a
    // second entry.
    m_inChannels.push_back({name, channelId, value1, text, value2, code});
    return 0;
}

namespace {

// Collects the elements of the first list that match none in the second, keeping their order and
// repeats: {1, 2, 3} without {2} gives {1, 3}. The output is cleared first, so it must not be one
// of the two inputs. Each element is searched for linearly, so the cost grows with the product of
// the sizes.
template <class T, class Same>
void listDifference(const std::vector<T>& from, const std::vector<T>& without, std::vector<T>& out, Same same) {
    out.clear();
    for (const auto& x : from)
        if (std::none_of(without.begin(), without.end(), [&](const T& y) { return same(x, y); })) out.push_back(x);
}

}  // namespace

// The channel lists are compared by their counts: the comparison ends in
// messages to the component's own window, not in calls of its hooks.
LRESULT COrvBasicOleEarlier::OnChannelTimer(WPARAM id, LPARAM lParam) {
    if (id != kChannelTimerId) return OnTimer(id, lParam);
    // Makes the timer one-shot: a further comparison needs the timer to be started again.
    orv::win::KillTimer(handle(), kChannelTimerId);

    // Only the id identifies a channel; a new name or value under the same id is not a difference.
    const auto sameChannel = [](const chanInfoS& a, const chanInfoS& b) { return a.channelId == b.channelId; };
    // Equal counts, both zero included, still post the added message, so the window gets an answer
    // to this timer as well.
    if (m_inChannels.size() == m_curChannels.size()) {
        orv::win::PostMessage(handle(), WM_ORV_CHANNELS_ADDED, 0, 0);
    } else {
        if (m_inChannels.size() < m_curChannels.size()) {
            // With current ids 1, 2, 3 and incoming ids 1, 3 the removed list becomes {2}.
            listDifference(m_curChannels, m_inChannels, m_removedChannels, sameChannel);
            orv::win::PostMessage(handle(), WM_ORV_CHANNELS_REMOVED, 0, 0);
        } else {
            listDifference(m_inChannels, m_curChannels, m_addedChannels, sameChannel);
            orv::win::PostMessage(handle(), WM_ORV_CHANNELS_ADDED, 0, 0);
        }
        // Has to follow the comparison, which needs the old list. The messages are only posted, so
        // their handlers run later and find the new list here.
        m_curChannels = m_inChannels;
    }

    // Devices have no separate key: one that differs under its own == counts as removed in its old
    // form and added in its new one.
    const auto sameDevice = [](const deviceInfoS& a, const deviceInfoS& b) { return a == b; };
    listDifference(m_curDevices, m_inDevices, m_removedDevices, sameDevice);
    listDifference(m_inDevices, m_curDevices, m_addedDevices, sameDevice);
    // Copied only after both differences are taken; done earlier, both would come out empty.
    m_curDevices = m_inDevices;
    if (!m_removedDevices.empty()) orv::win::PostMessage(handle(), WM_ORV_DEVICES_REMOVED, 0, 0);
    // Also posted when nothing changed at all, and left out only when devices were removed and
    // none added. If both happened, the removal message is queued first.
    if (!m_addedDevices.empty() || m_removedDevices.empty())
        orv::win::PostMessage(handle(), WM_ORV_DEVICES_ADDED, 0, 0);
    // Goes straight to the control's default handling, so OnTimer does not see the channel timer.
    return COleControl::defaultHandler(orv::win::WM_TIMER, id, lParam);
}

// ---- links -----------------------------------------------------------------------------------

void COrvBasicOleEarlier::AppendLinkRecord(const linkInfoS& link, const std::string& peerName) {
    // Added at the end, which keeps the indexes in step as long as the base appends its link there
    // too. The dispatch pointer is stored without taking a reference.
    m_linkRecords.push_back({link.peerWindow, link.peerDispatch, link.ownPinId, link.peerPinId, peerName});
}

// An index past the end is ignored. Later records move down by one, so after erasing 1 the former
// record 2 is found at 1.
void COrvBasicOleEarlier::EraseLinkRecord(std::size_t index) {
    if (index < m_linkRecords.size()) m_linkRecords.erase(m_linkRecords.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string COrvBasicOleEarlier::TransliterateName(const std::string& name) const {
    // Callers, LinkName among them, receive this text as the name rather than an empty string.
    if (!b_isScript) return "b_isScript not Supported";
    // This generation turns every space into '_' and leaves out what it cannot spell.
    return orv::TransliterateScriptName(name, {.leadingSpace = true, .keepOthers = false});
}

// ---- the array processor's host buffers ----------------------------------------------------

void CHostFloatBuffers::RequestHostBuffers(COrvBasicOle& component) {
    orv::com::IntPtr address{};
    component.fire(EV_AllocSharedFloatBuffer, static_cast<std::int32_t>(component.m_ownWindow), std::int32_t(1),
                   kMaxArrayCount, &outputNumber, &address);
    output = orv::com::fromIntPtr<float>(address);
    // Cleared so that an unanswered second event leaves the axis null instead of pointing it at
    // the output buffer.
    address = {};
    component.fire(EV_AllocSharedFloatBuffer, static_cast<std::int32_t>(component.m_ownWindow), std::int32_t(1),
                   kMaxArrayCount, &axisNumber, &address);
    axis = orv::com::fromIntPtr<float>(address);
}

// Needs RequestHostBuffers first and a buffer with room for kMaxArrayCount floats, as no size is
// known here. The largest index, 499999, is below 2^24, so each value is exact as a float.
void CHostFloatBuffers::FillIndexRamp() {
    if (!axis) return;
    for (std::int32_t i = 0; i < kMaxArrayCount; ++i) axis[i] = static_cast<float>(i);
}
