/*
 * Turns the profile's transport setting into a transport object: any value but the UA one falls
 * back to the simulated host, which callers share, while each UA request builds its own.
 */
#include "platform/opc/factory.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "platform/opc/sim.h"
#include "platform/opc/ua/backend.h"

namespace orv::opc {

namespace {

std::shared_ptr<OpcTransport> SharedDemo() {
    static std::mutex mutex;
    // Held weakly, so the demo goes with its last holder and the next call builds a fresh one.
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

std::string_view TransportChoice(const orv::registry::Profile& profile, const TransportLog& log) {
    const std::string choice = profile.getString(kSettingsSection, kTransportEntry);
    if (choice == kUaTransport) return kUaTransport;
    if (choice.empty() || choice == kSimTransport) return kSimTransport;
    static std::mutex mutex;
    static std::set<std::string> said;
    {
        std::lock_guard lock(mutex);
        // insert reports false for a value already said, whichever log heard it.
        if (!said.insert(choice).second) return kSimTransport;
    }
    // The lock is released by here, so a log that calls back into TransportChoice does not
    // deadlock.
    const std::string line = "the setting OPC/Transport = \"" + choice +
                             "\" names no transport (\"sim\" or \"ua\"); \"sim\" is used";
    if (log) log(line);
    else std::fprintf(stderr, "opc: %s\n", line.c_str());
    return kSimTransport;
}

std::shared_ptr<OpcTransport> TransportFromSettings(const orv::registry::Profile& profile, const TransportLog& log) {
    if (TransportChoice(profile, log) == kUaTransport) return std::make_shared<ua::UaTransport>(log);
    return SharedDemo();
}

}  // namespace orv::opc
