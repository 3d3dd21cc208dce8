/*
 * Turns a blocking probe of a host into a call with a bounded wait. rpc_ping starts the probe on a
 * detached thread and waits on a shared PingState for the answer or the deadline; rpc_ping_async
 * runs that whole wait on one more thread and passes the outcome to a callback.
 */
#include "host/opc/kelo/utils.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/opc/hresult.h"

namespace kelo::utils {

namespace {

// What one ping's worker owns: the caller holds it only while it waits.
struct PingState {
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    HRESULT code = orv::opc::HR_RPC_SERVER_UNAVAILABLE;
};

}  // namespace

std::string message_text(HRESULT code) { return std::string(orv::opc::HresultText(code)); }

obtained_return<bool> rpc_ping(const std::shared_ptr<OpcTransport>& transport, const std::string& host,
                               const int& timeoutMs) {
    const int timeout = std::max(timeoutMs, 0);
    // Left unchanged when the transport is null or the deadline passes, so both are reported as an
    // unavailable server.
    HRESULT code = orv::opc::HR_RPC_SERVER_UNAVAILABLE;
    if (transport) {
        auto state = std::make_shared<PingState>();
        std::thread([state, transport, host, timeout] {
            const HRESULT answer = transport->Probe(host, timeout);
            std::lock_guard lock(state->mutex);
            state->code = answer;
            state->done = true;
            state->answered.notify_all();
        }).detach();
        std::unique_lock lock(state->mutex);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
        // The predicate covers spurious wake-ups and an answer that came before the wait began.
        // The lock is held again on return, so reading state->code cannot race with the worker.
        if (state->answered.wait_until(lock, deadline, [&] { return state->done; })) code = state->code;
    }
    // A host that says it does not know the class has answered.
    if (code == orv::opc::REGDB_E_CLASSNOTREG) code = orv::opc::S_OK;
    return {code == orv::opc::S_OK, code, message_text(code)};
}

void rpc_ping_async(const std::shared_ptr<OpcTransport>& transport, const std::string& host, const int& timeoutMs,
                    const std::function<void(obtained_return<bool>)>& done) {
    std::thread([transport, host, timeout = timeoutMs, done] {
        obtained_return<bool> outcome = rpc_ping(transport, host, timeout);
        if (done) done(std::move(outcome));
    }).detach();
}

}  // namespace kelo::utils
