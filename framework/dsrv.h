#pragma once
// CDSRV: a client's wrapper of its own Server control, the control through
// which the host and the components reach the data server.
//
// A wrapper starts empty (no window). Create makes the Server control by its
// class id as a child window of the given parent; from then on every method is
// a call of the control's member by dispatch id. Without a window every method
// answers kNoWindow (-101) or an empty text and calls nothing; a call the
// control rejects (a member it does not have, arguments it cannot take) gives
// the same answers, so callers never read an unanswered call as a value.
//
// A component makes and connects its control once, from its window-creation
// handler, with CreateServerControl; failures go to the event log, never to
// the user. All calls are made on the thread of the component's window.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/com/dispatch.h"
#include "platform/ole/olecontrol.h"
#include "platform/win/window.h"

class CDSRV {
public:
    using HWND = orv::win::HWND;

    // Window styles Create takes.
    static constexpr std::uint32_t WS_CHILD = 0x40000000;
    static constexpr std::uint32_t WS_VISIBLE = 0x10000000;

    // The answer of every method when the wrapper has no window.
    static constexpr int kNoWindow = -101;

    // Connect results.
    static constexpr int kConnected = 0;

    CDSRV() = default;
    // Destroys the control's window when it still exists.
    ~CDSRV();
    CDSRV(const CDSRV&) = delete;
    CDSRV& operator=(const CDSRV&) = delete;

    // Creates the Server control ("SRV.SRVCtrl.1") by its class id as a child
    // window of parent. False when the class cannot be made or its window not
    // created; the wrapper then stays without a window.
    bool Create(const std::string& windowName, std::uint32_t style, const orv::win::Rect& rect,
                orv::win::Window* parent, int controlId);
    // The same for any control class; Create is this with the Server control's class id.
    bool CreateControl(std::string_view clsidOrProgId, const std::string& windowName, std::uint32_t style,
                       const orv::win::Rect& rect, orv::win::Window* parent, int controlId);
    // Closes the control and destroys its window; the wrapper is empty again.
    bool DestroyWindow();

    // The control's window, or 0.
    HWND GetSafeHwnd() const;
    // The control, while it has a window.
    COleControl* GetControl() const { return GetSafeHwnd() ? control_.get() : nullptr; }
    // The window the control is a child of: its parent while it has a window,
    // otherwise the parent the last Create was given, when that still exists.
    HWND GetParentWindow() const;

    // ---- the Server control's members ----------------------------------------------------
    int Connect();                                       // 2
    int Disconnect();                                    // 3
    float Frequency(int channel);                        // 4
    int BufferSize();                                    // 5
    int QuanChannel();                                   // 7
    std::string ChannelName(int channel);                // 9
    std::string ChannelUnits(int channel);               // 10
    float MaxLevel(int channel);                         // 11
    float MinLevel(int channel);                         // 12
    float Reference(int channel);                        // 13
    float ChannelLevel(int channel);                     // 14
    int DeviceType(int channel);                         // 24
    int DeviceNumber(int channel);                       // 25
    int NumFileUsed(int channel = 0);                    // 27: -1 when the server has gone
    double CurrentTime(int channel);                     // 32
    // 33: copies count samples ending at time into buffer; 0 on success.
    int GetData(int channel, int decimation, double time, int count, float* buffer);
    // 36: writes count samples into this client's virtual channel.
    int PutData(int reserved, double time, int count, const float* data);
    int DeleteVirtualChannel();                          // 37
    int CreateVirtualChannel(int count = 1);             // 39: non-zero = failure
    float DCOffset(int channel);                         // 40
    std::string ChannelFile(int channel);                // 41
    // 42: name and units by reference.
    int SetVirtualChannelInfo(int reserved, std::string* name, std::string* units, float frequency, float maxLevel,
                              float minLevel, float reference);
    int SetDigOutEnable(int device, int mask);           // 44
    int GetDigOutEnable(int device);                     // 45
    int GetDigInput(int device);                         // 46
    int GetDigOutput(int device);                        // 47
    int SetDigOutput(int device, int bits);              // 48
    int MaxQuanDac();                                    // 51
    int ConfigurationNumber();                           // 55
    int DacId(int index, std::int32_t* id);              // 62
    int ChannelId(int index, std::int32_t* id);          // 63
    int VirtualChannelId(int reserved, std::int32_t* id); // 64
    float Sensitivity(int channel);                      // 70
    double StartTime();                                  // 78
    double TotalTime();                                  // 82
    std::string DeviceName(int channel);                 // 83
    int QuanDigLines(int device);                        // 91
    int ChannelKind(int channel);                        // 95
    // 99: the ICP supply of a 0-based ADC channel of the device at that
    // position of the server's device list; mode 0 off, 2 on.
    int SetModeHCP(int device, int channel, int mode);
    int GetEventInfo(int channel, double* time, std::int32_t* count, std::int32_t* number);        // 107
    int GetEventData(int channel, int number, double* time, std::int32_t* count, float* buffer);   // 109

    // ---- reports ---------------------------------------------------------------------------
    // For the connect codes -1, -2, -3, -4, -7 and -8: the component window's
    // text followed by the code's phrase, to the event log. Nothing otherwise.
    void ReportServerConnectError(int code, orv::win::Window* component);
    // One error entry in the event log: source "ORV", event id 0xC0020008, one
    // insertion string "<library file>: <text>", the library being the one
    // that owns the control's parent window.
    void ReportToEventLog(const std::string& text);

    // The phrase a connect code appends to the report, or null when the code is not reported.
    static const char* ConnectErrorPhrase(int code);

private:
    template <class R, class... A>
    R call(orv::com::DispId id, R none, A&&... args);

    orv::com::Ref<COleControl> control_;
    HWND parentHint_ = 0;
};

// Creates the component's Server control as a hidden child of the component's
// window and connects it. False only when the control could not be created or
// found (reported to the event log); a failed connect is reported and the
// control kept, and the result is true.
bool CreateServerControl(CDSRV& server, orv::win::Window* component);

// The file name (without folders) of the library that owns the window's
// object; empty for a handle that is not a live window.
std::string WindowModuleFileName(orv::win::HWND window);

// Texts of the reports.
inline constexpr const char* kServerCannotBeCreated = "Невозможно создать Компонент Server";
inline constexpr const char* kServerNotFound = "Компонент Server не может быть найден";
