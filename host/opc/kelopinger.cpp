/*
 * Adapts the library's asynchronous ping to the dialog's interface, repacking the outcome as a
 * PingResult on the ping's thread.
 */
#include "host/opc/kelopinger.h"

#include "host/opc/kelo/utils.h"

namespace orv::opc {

void KeloRpcPinger::PingAsync(const std::string& computer, int timeoutMs, orv::dialogs::PingCompletion done) {
    kelo::utils::rpc_ping_async(transport_, computer, timeoutMs,
                                [done = std::move(done)](kelo::utils::obtained_return<bool> outcome) {
                                    if (!done) return;
                                    // The cast keeps the code's bit pattern, so 0x800706BA arrives
                                    // as that number and not as a negative one.
                                    done(orv::dialogs::PingResult{outcome.value, std::uint32_t(outcome.code),
                                                                  std::move(outcome.message)});
                                });
}

}  // namespace orv::opc
