#pragma once
// The component protocol's numbers: window messages, dispatch ids, event ids,
// value types, pin types and pin directions. Host and components both speak
// them; the numbers are fixed and never change.

#include <cstdint>

#include "platform/com/dispatch.h"
#include "platform/win/types.h"

namespace orv::proto {

using orv::win::UINT;

// ---- window messages -------------------------------------------------------
inline constexpr UINT WM_ORV_SERIAL_DATA = 0x464;  // bytes a serial port received, to its owner
inline constexpr UINT WM_ORV_LINK_MOVED = 0x4C9;
inline constexpr UINT WM_ORV_PEER_CLOSED = 0x4CD;
inline constexpr UINT WM_ORV_LINK_OWNER_CLOSED = 0x4CE;
inline constexpr UINT WM_ORV_REFRESH_PINS = 0x4D3;
inline constexpr UINT WM_ORV_DESTROY_COMPONENT = 0x4D5;
inline constexpr UINT WM_ORV_RUN_MODE = 0x4D7;
inline constexpr UINT WM_ORV_WATCH = 0x4D9;
inline constexpr UINT WM_ORV_EDIT_SETTINGS = 0x4E2;
inline constexpr UINT WM_ORV_REMOVE_LINK = 0x4E3;
inline constexpr UINT WM_ORV_CAPTION_CHANGED = 0x4E4;
inline constexpr UINT WM_ORV_CHANNELS_ADDED = 0x4F2;
inline constexpr UINT WM_ORV_CHANNELS_REMOVED = 0x4F3;
inline constexpr UINT WM_ORV_SOFT_TIMER = 0x4F8;
inline constexpr UINT WM_ORV_SET_BACKCOLOR = 0x4FC;
inline constexpr UINT WM_ORV_TOGGLE_WIDTH = 0x503;
inline constexpr UINT WM_ORV_DEVICES_ADDED = 0x506;
inline constexpr UINT WM_ORV_DEVICES_REMOVED = 0x507;
inline constexpr UINT WM_ORV_INITIALIZER_REFRESH = 0x509;
inline constexpr UINT WM_ORV_CONFIG_CHANGED = 0x50C;
inline constexpr UINT WM_ORV_SERVICE_MODE = 0x50D;
inline constexpr UINT WM_ORV_TICK = 0x7E8;
inline constexpr UINT WM_ORV_THREAD_TICK = 0x7E9;
// The framework's own, from a component to itself: deliver the transport hops
// that were queued because the transport nested too deep (see transport.cpp).
inline constexpr UINT WM_ORV_TRANSPORT = 0x7EA;
// The framework's own, from a component to its page view (wParam: its window):
// its program stopped on an error; the design page marks its box until the
// next run starts.
inline constexpr UINT WM_ORV_PROGRAM_ERROR = 0x7EB;

// ---- dispatch ids every component answers ------------------------------------
enum DispIdBase : orv::com::DispId {
    DISPID_CompWidth = 206,
    DISPID_CompHeight = 207,
    DISPID_LeftX = 208,
    DISPID_LeftY = 209,
    DISPID_Caption = 210,
    DISPID_uniqueIdent = 211,
    DISPID_SecondIdent = 212,
    DISPID_hasLeftOffset = 213,
    DISPID_savedHwnd = 219,
    DISPID_LabelHWND = 221,
    DISPID_hasRightOffset = 222,
    DISPID_IdentModify = 223,
    DISPID_CaptionVisible = 224,  // declared by type libraries, answered by nobody
    DISPID_GetMethodsDisp = 225,
    DISPID_IsSource = 226,
    DISPID_RefreshData = 227,
    DISPID_connectionInfo = 228,
    DISPID_ContactCaption = 229,
    DISPID_IsVisibleAtRunTime = 230,
    DISPID_sHelpString = 231,
    DISPID_queue = 232,
    DISPID_meDispatch = 233,
    DISPID_RefreshDataArray1 = 235,
    DISPID_Width = 236,
    DISPID_Height = 237,
    DISPID_Left = 238,
    DISPID_Top = 239,
    DISPID_fillChannels = 240,
    DISPID_removeAllChannels = 241,
    DISPID_applyChannels = 242,
    DISPID_RefreshData2 = 244,
    DISPID_fillDevices = 245,
    DISPID_OnChangeGenParam = 246,
    DISPID_RefreshData3 = 247,
    DISPID_Configuration = 248,
    DISPID_RefreshData4 = 249,  // answered only by components that take objects
    DISPID_PostRunFromScada = 250,
    DISPID_GetUncertainData = 251,
    DISPID_QueOnRun = 252,
    DISPID_RefreshData5 = 253,
    DISPID_ResetMemoryLeak = 254,
    DISPID_GetMemoryLeak = 255,
};

// ---- events components fire to their page view -------------------------------
enum EventId : orv::com::DispId {
    EV_CreateConnector = 101,
    EV_PlaceConnector = 102,
    EV_defineView = 103,
    EV_MouseNearContact = 105,
    EV_BeginLinkFromPin = 107,
    EV_PositionChanged = 108,
    EV_GetOrvIDispatch = 109,
    EV_ShowComponentNote = 110,
    EV_requestType = 111,
    EV_MessageFromComponent = 112,
    EV_SetViewOption = 114,
    EV_SetViewOptionValue = 115,
    EV_SetPageBackColor = 116,
    EV_SetPageName = 117,
    EV_requestChannels = 118,
    EV_connectToServer = 119,
    EV_getMaxQuanDac = 120,
    EV_serverCurrentTime = 121,
    EV_serverGetData = 122,
    EV_serverNumFileUsed = 123,
    EV_setCompPropertyBOOL = 125,
    EV_setCompPropertyLONG = 126,
    EV_setCompPropertyFLOAT = 127,
    EV_setCompPropertyBSTR = 128,
    EV_InputDataChanged = 130,
    EV_Registration = 139,
    EV_AllocSharedFloatBuffer = 140,
    EV_getCompPropertyBOOL = 141,
    EV_getCompPropertyLONG = 142,
    EV_getCompPropertyFLOAT = 143,
    EV_getCompPropertyBSTR = 144,
    EV_getProjectName = 145,
    EV_GetGuid = 146,
    EV_GetComponentInfo = 147,
    EV_AllocSharedStringArray = 148,
    EV_ContactPinInformation = 149,
    EV_refreshStandardSize = 150,
    EV_ChangeGenParam = 151,
    EV_ShowScadaConsole = 152,
    EV_HideScadaConsole = 153,
    EV_PrintScadaConsole = 154,
    EV_FilterParamChanged = 155,
    EV_GoToPage = 157,
    EV_AllocSharedDoubleArray = 158,
    EV_GetViewScrollPosition = 159,
    EV_FormulaChannelParamChanged = 160,
    EV_EchoFloatValue = 161,
    EV_EchoIntValue = 162,
    EV_EchoTextValue = 163,
    EV_EchoArrayValue = 164,
    EV_NewVoltmeter = 165,
    EV_VoltmeterDCAverageTime = 166,
    EV_VoltmeterDCSRVChanNum = 167,
    EV_NewVibrometer = 168,
    EV_VibrometerAverageTime = 169,
    EV_VibrometerSRVChanNum = 170,
    EV_VibormeterAverageType = 171,
    EV_VibormeterFilter = 172,
    EV_NewVoltmeterAC = 173,
    EV_VoltmeterACAverageTime = 174,
    EV_VoltmeterACSRVChanNum = 175,
    EV_VoltmeterACMeasureType = 176,
    EV_VoltmeterACScale = 177,
    EV_GetViewOrigin = 178,
};

// ---- value types: how a value travels along a link ---------------------------
enum ValueType : std::int32_t {
    VALUE_INT = 0,
    VALUE_FLOAT = 1,
    VALUE_MANAGER = 3,   // the property-manager link
    VALUE_TEXT = 4,
    VALUE_TEXT2 = 5,
    VALUE_FLOAT_BAD = 7,
    VALUE_FLOAT_UNCERTAIN = 8,
    VALUE_OBJECT = 13,
    VALUE_FLOAT_ARRAY = 101,
    VALUE_TEXT_ARRAY = 104,  // an array of texts (std::string), by address and count
};

inline bool isFloatValueType(std::int32_t t) {
    return t == VALUE_FLOAT || t == VALUE_FLOAT_BAD || t == VALUE_FLOAT_UNCERTAIN;
}
inline bool isTextValueType(std::int32_t t) { return t == VALUE_TEXT || t == VALUE_TEXT2; }

// ---- pin types: odd for outputs, even for inputs -----------------------------
enum PinType : std::int32_t {
    OUT_SIGNAL = 1,
    IN_SIGNAL = 2,
    OUT_BOOL = 3,
    IN_BOOL = 4,
    OUT_POLYSIGNAL = 5,
    IN_POLYSIGNAL = 6,
    OUT_CONTROLS = 7,
    IN_CONTROLS = 8,
    OUT_POWER = 9,
    IN_POWER = 10,
    OUT_ALL = 11,
    IN_ALL = 12,
    OUT_STRING = 13,
    IN_STRING = 14,
    OUT_PARRAY = 17,
    IN_PARRAY = 18,
    OUT_MANAGE = 19,
    IN_MANAGE = 20,
    OUT_PARRAY_STRING = 21,
    IN_PARRAY_STRING = 22,
    OUT_EXCEL_INTERFACE = 23,
    IN_EXCEL_INTERFACE = 24,
    OUT_DOUBLE = 25,
    IN_DOUBLE = 26,
};

// ---- pin directions ---------------------------------------------------------
enum PinDirection : std::int32_t {
    PIN_INPUT = 1,           // left edge
    PIN_OUTPUT = 2,          // right edge
    PIN_MANAGER_OUTPUT = 5,  // top edge
    PIN_MANAGER_INPUT = 6,   // bottom edge
};

// ---- view modes a container answers to defineView ------------------------------
inline constexpr std::int32_t VIEW_DESIGN = 0;
inline constexpr std::int32_t VIEW_OPERATOR = 1;

// The first control id of the components of a page view; a component's id is
// this plus its index in the project's component table.
inline constexpr int kFirstComponentControlId = 34000;
inline constexpr int kLastComponentControlId = 99535;

// Arrays cross links by pointer and count; the count never exceeds this.
inline constexpr std::int32_t kMaxArrayCount = 500000;

}  // namespace orv::proto
