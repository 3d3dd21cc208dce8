#pragma once
// The OPC transport the program uses, by the setting "Transport" of the
// section "OPC" of the host's profile:
//   "sim"  the simulated demo host ("localhost" with "Corvane.Sim.1"), one
//          for the whole process while anyone holds it, so that what the
//          exchange writes the browser reads; also without the setting;
//   "ua"   OPC UA: a host is an endpoint, "opc.tcp://host:4840" or
//          "host:port", its servers those the endpoint lists (see
//          platform/opc/ua/backend.h);
//   anything else: "sim", and the standard error says so once for that value.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/opc/transport.h"
#include "platform/registry/store.h"

namespace orv::opc {

inline constexpr std::string_view kSettingsSection = "OPC";
inline constexpr std::string_view kTransportEntry = "Transport";
inline constexpr std::string_view kSimTransport = "sim";
inline constexpr std::string_view kUaTransport = "ua";

// Where the choice says that a setting names no transport (the standard error without one).
using TransportLog = std::function<void(const std::string& line)>;

// The back-end the setting chooses: kSimTransport or kUaTransport. A value
// that names neither is said once in the process.
std::string_view TransportChoice(const orv::registry::Profile& profile, const TransportLog& log = {});
// The transport the setting chooses; log takes what it has to say of itself
// (the choice, a lost connection, dropped notifications).
std::shared_ptr<OpcTransport> TransportFromSettings(const orv::registry::Profile& profile, const TransportLog& log = {});

}  // namespace orv::opc
