#include "components/network/archive_client/wsaerror.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace orv::archive {

namespace {

struct CodeRow {
    int code;
    const char* name;
    int error;  // the errno of the same meaning, 0 when the system has none
};

// Every code with a constant name, and the errno the system's text is taken from.
constexpr CodeRow kCodes[] = {
    {6, "WSA_INVALID_HANDLE", EBADF},
    {8, "WSA_NOT_ENOUGH_MEMORY", ENOMEM},
    {87, "WSA_INVALID_PARAMETER", EINVAL},
    {995, "WSA_OPERATION_ABORTED", ECANCELED},
    {996, "WSA_IO_INCOMPLETE", EINPROGRESS},
    {997, "WSA_IO_PENDING", EINPROGRESS},
    {10004, "WSAEINTR", EINTR},
    {10009, "WSAEBADF", EBADF},
    {10013, "WSAEACCES", EACCES},
    {10014, "WSAEFAULT", EFAULT},
    {10022, "WSAEINVAL", EINVAL},
    {10024, "WSAEMFILE", EMFILE},
    {10035, "WSAEWOULDBLOCK", EWOULDBLOCK},
    {10036, "WSAEINPROGRESS", EINPROGRESS},
    {10037, "WSAEALREADY", EALREADY},
    {10038, "WSAENOTSOCK", ENOTSOCK},
    {10039, "WSAEDESTADDRREQ", EDESTADDRREQ},
    {10040, "WSAEMSGSIZE", EMSGSIZE},
    {10041, "WSAEPROTOTYPE", EPROTOTYPE},
    {10042, "WSAENOPROTOOPT", ENOPROTOOPT},
    {10043, "WSAEPROTONOSUPPORT", EPROTONOSUPPORT},
    {10044, "WSAESOCKTNOSUPPORT", ESOCKTNOSUPPORT},
    {10045, "WSAEOPNOTSUPP", EOPNOTSUPP},
    {10046, "WSAEPFNOSUPPORT", EPFNOSUPPORT},
    {10047, "WSAEAFNOSUPPORT", EAFNOSUPPORT},
    {10048, "WSAEADDRINUSE", EADDRINUSE},
    {10049, "WSAEADDRNOTAVAIL", EADDRNOTAVAIL},
    {10050, "WSAENETDOWN", ENETDOWN},
    {10051, "WSAENETUNREACH", ENETUNREACH},
    {10052, "WSAENETRESET", ENETRESET},
    {10053, "WSAECONNABORTED", ECONNABORTED},
    {10054, "WSAECONNRESET", ECONNRESET},
    {10055, "WSAENOBUFS", ENOBUFS},
    {10056, "WSAEISCONN", EISCONN},
    {10057, "WSAENOTCONN", ENOTCONN},
    {10058, "WSAESHUTDOWN", ESHUTDOWN},
    {10059, "WSAETOOMANYREFS", ETOOMANYREFS},
    {10060, "WSAETIMEDOUT", ETIMEDOUT},
    {10061, "WSAECONNREFUSED", ECONNREFUSED},
    {10062, "WSAELOOP", ELOOP},
    {10063, "WSAENAMETOOLONG", ENAMETOOLONG},
    {10064, "WSAEHOSTDOWN", EHOSTDOWN},
    {10065, "WSAEHOSTUNREACH", EHOSTUNREACH},
    {10066, "WSAENOTEMPTY", ENOTEMPTY},
    {10067, "WSAEPROCLIM", 0},
    {10068, "WSAEUSERS", EUSERS},
    {10069, "WSAEDQUOT", EDQUOT},
    {10070, "WSAESTALE", ESTALE},
    {10071, "WSAEREMOTE", EREMOTE},
    {10091, "WSASYSNOTREADY", 0},
    {10092, "WSAVERNOTSUPPORTED", 0},
    {10093, "WSANOTINITIALISED", 0},
    {10101, "WSAEDISCON", 0},
    {10102, "WSAENOMORE", 0},
    {10103, "WSAECANCELLED", ECANCELED},
    {10104, "WSAEINVALIDPROCTABLE", 0},
    {10105, "WSAEINVALIDPROVIDER", 0},
    {10106, "WSAEPROVIDERFAILEDINIT", 0},
    {10107, "WSASYSCALLFAILURE", 0},
    {10108, "WSASERVICE_NOT_FOUND", 0},
    {10109, "WSATYPE_NOT_FOUND", 0},
    {10110, "WSA_E_NO_MORE", 0},
    {10111, "WSA_E_CANCELLED", ECANCELED},
    {10112, "WSAEREFUSED", 0},
    {11001, "WSAHOST_NOT_FOUND", 0},
    {11002, "WSATRY_AGAIN", 0},
    {11003, "WSANO_RECOVERY", 0},
    {11004, "WSANO_DATA", 0},
};

// The wait's time-out has no constant name; the system's text is that of a time-out.
constexpr CodeRow kTimeout{1460, nullptr, ETIMEDOUT};

const CodeRow* FindCode(int code) {
    for (const CodeRow& row : kCodes)
        if (row.code == code) return &row;
    if (code == kTimeout.code) return &kTimeout;
    return nullptr;
}

// strerror_r in either of its two forms.
[[maybe_unused]] const char* MessageOf(int rc, const char* buffer) { return rc == 0 ? buffer : nullptr; }
[[maybe_unused]] const char* MessageOf(const char* message, const char*) { return message; }

// The system's text for an errno, trailing blanks and line ends removed; empty when it has none.
std::string SystemText(int error) {
    if (error <= 0) return {};
    char buffer[256] = {};
    const char* message = MessageOf(strerror_r(error, buffer, sizeof buffer), buffer);
    if (!message) return {};
    std::string text(message);
    if (text.rfind("Unknown error", 0) == 0) return {};
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

}  // namespace

int WsaFromErrno(int error) {
    switch (error) {
    case 0: return 0;
    case EAGAIN: return WSAEWOULDBLOCK;
    case ECANCELED: return 995;
    case ENOMEM: return WSAENOBUFS;
    // A send on a connection the peer has closed.
    case EPIPE: return WSAECONNRESET;
    // errno values that would read as one of the small codes above.
    case ENXIO:
    case ENOEXEC: return 10107;
    default: break;
    }
    for (const CodeRow& row : kCodes)
        if (row.error == error && row.code >= 10000) return row.code;
    return error;
}

std::string WsaErrorText(int code) {
    const CodeRow* row = FindCode(code);
    std::string name;
    if (row && row->name) {
        name = row->name;
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "Code %u", static_cast<unsigned>(code));
        name = text;
    }
    // A code of no name below the Windows Sockets range is the system's own number.
    const int error = row ? row->error : (code > 0 && code < 10000 ? code : 0);
    std::string text = SystemText(error);
    if (text.empty()) text = "Windows has no explanation for this error";
    return name + ": " + text;
}

}  // namespace orv::archive
