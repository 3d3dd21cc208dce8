#pragma once
// The error codes of the archive client's socket layer and their texts.
//
// The socket layer speaks in the Windows Sockets codes its callers branch on
// (10061 refused, 10054 reset, 10057 not connected, ...), whatever the system
// underneath reports: an errno value from a socket call becomes the code of
// the same meaning. WsaErrorText gives a code's name and the system's text
// for the same condition.

#include <string>

namespace orv::archive {

// Codes the socket set returns itself, besides those of the calls.
inline constexpr int WSA_INVALID_PARAMETER = 87;  // a handle that names no socket
inline constexpr int WSA_IO_PENDING = 997;         // earlier data still pending
inline constexpr int WAIT_TIMED_OUT = 1460;        // the wait ended without an event
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;  // a socket is already open
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;

// The code of an errno value from a socket call (0 for 0); an errno without
// a counterpart is returned as it is.
int WsaFromErrno(int error);

// "<name>: <system text>", the name being the code's constant name or
// "Code <n>", the text "Windows has no explanation for this error" when the
// system has none for it.
std::string WsaErrorText(int code);

}  // namespace orv::archive
