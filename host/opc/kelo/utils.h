#pragma once
// The library's small helpers: the outcome of a probe, the text of a result
// code, and the RPC ping, which tells whether a computer answers activation
// requests at all (what any OPC server there needs).
//
// The ping runs on a worker thread of its own; the caller waits for it until
// its time-out and then leaves it. An abandoned worker owns everything it
// touches (its copy of the host name, the transport, its result), so it may
// finish whenever it likes: its late answer is thrown away, never seen by the
// caller or by a later ping.

#include <functional>
#include <memory>
#include <string>

#include "platform/opc/transport.h"

namespace kelo {

using orv::opc::HRESULT;
using orv::opc::OpcTransport;

namespace utils {

// An outcome with the code of the attempt and the system's text for it.
template <class T>
struct obtained_return {
    T value{};
    HRESULT code = 0;
    std::string message;
};

// The text of a result code (empty for a code without one, and for every
// code of facility 14).
std::string message_text(HRESULT code);

// Whether the host answers activation requests, within about timeoutMs:
// {true, 0, its text} for a host that answers (one that only says it does
// not know the class answers too); {false, 0x800706BA, ...} for one that
// stays silent, even when its answer comes later; {false, code, ...} for any
// other refusal.
obtained_return<bool> rpc_ping(const std::shared_ptr<OpcTransport>& transport, const std::string& host,
                               const int& timeoutMs);

// The same on a thread of its own: returns at once; done is called on that
// thread with the outcome. Everything is copied: nothing the caller owns
// needs to outlive the call.
void rpc_ping_async(const std::shared_ptr<OpcTransport>& transport, const std::string& host, const int& timeoutMs,
                    const std::function<void(obtained_return<bool>)>& done);

}  // namespace utils
}  // namespace kelo
