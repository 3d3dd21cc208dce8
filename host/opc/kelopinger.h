#pragma once
// The host ping dialog's pinger on the OPC client library: the RPC ping of
// the OPC transport the program uses, on a thread of its own. The dialog
// hears the outcome through its window, so a dialog closed during a ping
// neither waits for it nor is reached by its late answer.

#include <memory>

#include "host/dialogs/rpcping.h"
#include "platform/opc/transport.h"

namespace orv::opc {

class KeloRpcPinger : public orv::dialogs::RpcPinger {
public:
    explicit KeloRpcPinger(std::shared_ptr<OpcTransport> transport) : transport_(std::move(transport)) {}

    void PingAsync(const std::string& computer, int timeoutMs, orv::dialogs::PingCompletion done) override;

private:
    std::shared_ptr<OpcTransport> transport_;
};

}  // namespace orv::opc
