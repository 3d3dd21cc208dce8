#pragma once
// The OPC transport the program uses, by the setting "Transport" of the
// section "OPC" of the host's profile:
//   "sim"  the simulated demo host ("localhost" with "Corvane.Sim.1"), one
//          for the whole process while anyone holds it, so that what the
//          exchange writes the browser reads;
//   "ua"   OPC UA: a host is an endpoint, "opc.tcp://host:4840" or
//          "host:port", with one server (see platform/opc/ua/backend.h);
//   anything else, or nothing: no transport on this machine, every host
//          unreachable (HR_RPC_SERVER_UNAVAILABLE).

#include <memory>
#include <string_view>

#include "platform/opc/transport.h"
#include "platform/registry/store.h"

namespace orv::opc {

inline constexpr std::string_view kSettingsSection = "OPC";
inline constexpr std::string_view kTransportEntry = "Transport";
inline constexpr std::string_view kSimTransport = "sim";
inline constexpr std::string_view kUaTransport = "ua";

std::shared_ptr<OpcTransport> TransportFromSettings(const orv::registry::Profile& profile);

}  // namespace orv::opc
