#include "platform/opc/factory.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/opc/sim.h"
#include "platform/opc/ua/backend.h"

namespace orv::opc {

namespace {

// No back-end: nothing answers.
class OfflineTransport final : public OpcTransport {
public:
    void SetCallTimeoutMs(int ms) override { timeoutMs_ = std::max(ms, 0); }
    int CallTimeoutMs() const override { return timeoutMs_; }

protected:
    HRESULT DoProbe(const std::string&, int) override { return HR_RPC_SERVER_UNAVAILABLE; }
    HRESULT DoListServers(const std::string&, std::vector<ServerInfo>&) override { return HR_RPC_SERVER_UNAVAILABLE; }
    HRESULT DoClsidFromProgId(const std::string&, const std::string&, Clsid&) override {
        return HR_RPC_SERVER_UNAVAILABLE;
    }
    HRESULT DoConnectServer(const std::string&, const Clsid&, std::shared_ptr<OpcServer>&) override {
        return HR_RPC_SERVER_UNAVAILABLE;
    }

private:
    std::atomic<int> timeoutMs_{kDefaultCallTimeoutMs};
};

std::shared_ptr<OpcTransport> SharedDemo() {
    static std::mutex mutex;
    static std::weak_ptr<SimOpcHost> demo;
    std::lock_guard lock(mutex);
    std::shared_ptr<SimOpcHost> host = demo.lock();
    if (!host) {
        host = std::make_shared<SimOpcHost>(SimOpcHost::DemoNetwork());
        demo = host;
    }
    return host;
}

}  // namespace

std::shared_ptr<OpcTransport> TransportFromSettings(const orv::registry::Profile& profile) {
    const std::string choice = profile.getString(kSettingsSection, kTransportEntry);
    if (choice == kSimTransport) return SharedDemo();
    if (choice == kUaTransport) return std::make_shared<ua::UaTransport>();
    return std::make_shared<OfflineTransport>();
}

}  // namespace orv::opc
