#pragma once
// The archive client's settings in the host's profile, section "Archive":
//   "Port"         the TCP port of archive servers and relays, 1 to 65535
//                  (ARCHIVE_PORT, 1802, when it is absent or out of range);
//   "ConnectWait"  ms a connection and a list reply are waited for (5000);
//   "ReplyWait"    ms a download may go without a byte from the server before
//                  it ends with an error (5000);
//   "TurnLimit"    ms a result waits for the results of earlier requests
//                  (10000);
//   "MaxValues"    the most values one download collects (50,000,000).
// A wait of 0 or past an hour, or a bound of 0, reads as its default.

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/registry/store.h"

namespace orv::archive {

inline constexpr std::string_view kSettingsSection = "Archive";
inline constexpr std::string_view kPortEntry = "Port";

std::uint16_t ArchivePortSetting(const orv::registry::Profile& profile = orv::registry::Profile());

inline constexpr std::string_view kConnectWaitEntry = "ConnectWait";
inline constexpr std::string_view kReplyWaitEntry = "ReplyWait";
inline constexpr std::string_view kTurnLimitEntry = "TurnLimit";
inline constexpr std::string_view kMaxValuesEntry = "MaxValues";

struct ArchiveClientSettings {
    std::uint16_t port = 1802;
    std::chrono::milliseconds connectWait{5000};
    std::chrono::milliseconds replyWait{5000};
    std::chrono::milliseconds turnLimit{10000};
    std::uint32_t maxValues = 50000000;
};

ArchiveClientSettings ArchiveClientSettingsOf(const orv::registry::Profile& profile = orv::registry::Profile());

}  // namespace orv::archive
