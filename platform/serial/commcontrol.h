#pragma once
// The serial-port control ("MSCOMMLib.MSComm.1"): a port "COM n" (portmap.h)
// driven by property puts and gets, as components host it by class id and
// reach it by dispatch id. It lives in its own library (libOrvCommCtrl.so).
//
// Properties by dispatch id:
//   4  CommPort      I2    the port number n; refused while the port is open
//   23 Settings      BSTR  "rate,parity,data bits,stop bits" ("9600, N, 8, 1": blanks
//                          around the parts are allowed; parity N, E or O; data bits 5
//                          to 8; stop bits 1, 1.5 or 2); refused when it does not read,
//                          taken by an open port at once
//   20 PortOpen      BOOL  get: open; put true: opens the device of COM n (only a
//                          terminal), sets the line and starts reading; put false: closes
//   25 Output        BSTR  put: the text's bytes, as they are, are written; open ports only
//   26 Input         BSTR  get: the bytes received and not taken yet (at most InputLen of
//                          them, all when it is 0), as a text of bytes (zeros kept)
//   27 CommEvent     I2    get: the code of the last event (kEventReceive, kEventPortGone)
//   14 InputLen      I2    see Input; 21 RThreshold I2: 0 fires no receive events
//   9, 10, 11, 16, 17, 22, 24, 28, 29   taken and kept as they are given (the line's
//                          handshake, buffer sizes and modes); a get answers the value
// A put that is refused fails with DISP_E_EXCEPTION and changes nothing; lastError
// (member 902) then says why.
//
// Event 1 (OnComm, no arguments of its own) fires on the window thread: after bytes
// arrived (CommEvent 2, while RThreshold is above 0), and once when the port's device
// went away (CommEvent kEventPortGone; the port is closed then). Bytes wait in the
// control until Input takes them; while more than kMaxWaiting wait, the port is not
// read, so a flood costs bounded memory and loses nothing.
//
// Members beyond the published ones, for tests:
//   900 (get) the calls so far, one a line: "put <id> <variant type> <value>", "get <id>"
//   901 (method) forgets them
//   902 (get) why the last refused call was refused
//   903 (get) how many received bytes wait for Input

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/ole/olecontrol.h"
#include "platform/serial/port.h"

namespace orv::serial {

inline constexpr const char* kCommProgId = "MSCOMMLib.MSComm.1";
inline constexpr const char* kCommClsidText = "{648A5600-2C6E-101B-82B6-000000000014}";
inline constexpr com::Guid kCommClsid{0x648A5600, 0x2C6E, 0x101B, {0x82, 0xB6, 0x00, 0x00, 0x00, 0x00, 0x00, 0x14}};

inline constexpr com::DispId DISPID_CommPort = 4;
inline constexpr com::DispId DISPID_InputLen = 14;
inline constexpr com::DispId DISPID_PortOpen = 20;
inline constexpr com::DispId DISPID_RThreshold = 21;
inline constexpr com::DispId DISPID_Settings = 23;
inline constexpr com::DispId DISPID_Output = 25;
inline constexpr com::DispId DISPID_Input = 26;
inline constexpr com::DispId DISPID_CommEvent = 27;
inline constexpr com::DispId DISPID_OnComm = 1;
inline constexpr com::DispId DISPID_CallLog = 900;
inline constexpr com::DispId DISPID_ClearCallLog = 901;
inline constexpr com::DispId DISPID_LastError = 902;
inline constexpr com::DispId DISPID_Waiting = 903;

// Event codes: bytes arrived; the port's device went away (an error code, as
// the control's codes from 1001 on are).
inline constexpr std::int16_t kEventReceive = 2;
inline constexpr std::int16_t kEventPortGone = 1011;

// Bytes the control holds for Input before it stops reading the port.
inline constexpr std::size_t kMaxWaiting = 64 * 1024;

// "9600, N, 8, 1" as the port takes it; false when it does not read.
bool ParseCommSettings(const std::string& text, Settings& out);

class CommControl : public COleControl {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_EVENT_MAP()

public:
    CommControl();
    ~CommControl() override;

    com::HRESULT invoke(com::DispId id, std::uint16_t kind, std::span<const com::Variant> args,
                        com::Variant* result = nullptr, unsigned* argError = nullptr) override;

private:
    com::HRESULT Put(com::DispId id, const com::Variant& value);
    com::HRESULT Get(com::DispId id, com::Variant& out);
    // Fails the call with why as the last error, said on stderr unless say is false.
    com::HRESULT Refuse(const std::string& why, bool say = true);
    com::HRESULT Open();
    void ClosePort();
    void Log(std::string line);

    // The port's thread: bytes arrived, the device went.
    void OnBytes(const std::uint8_t* data, std::size_t size);
    void OnGone();
    // The window thread: what the port's thread posted.
    win::LRESULT onReceived(win::WPARAM, win::LPARAM);
    win::LRESULT onGone(win::WPARAM, win::LPARAM);
    win::LRESULT onDestroy(win::WPARAM, win::LPARAM);

    std::int16_t commPort_ = 1;
    std::string settingsText_ = "9600,N,8,1";
    Settings settings_;
    std::int16_t inputLen_ = 0;
    std::int16_t rThreshold_ = 0;
    std::int16_t commEvent_ = 0;
    std::map<com::DispId, com::Variant> kept_;
    std::vector<std::string> calls_;
    std::string lastError_;

    // Shared with the port's thread.
    std::mutex mutex_;
    std::string waiting_;
    bool receivedPosted_ = false;
    win::HWND window_ = 0;
    // Counts the openings: what an earlier one posted is dropped.
    win::WPARAM generation_ = 0;

    // Last, so that it goes first: no handler of the port runs after it.
    Port port_;
};

}  // namespace orv::serial
