#pragma once
// The archive client's settings in the host's profile: section "Archive",
// entry "Port" (the TCP port of archive servers and relays, 1 to 65535;
// ARCHIVE_PORT, 1802, when it is absent or out of range).

#include <cstdint>
#include <string_view>

#include "platform/registry/store.h"

namespace orv::archive {

inline constexpr std::string_view kSettingsSection = "Archive";
inline constexpr std::string_view kPortEntry = "Port";

std::uint16_t ArchivePortSetting(const orv::registry::Profile& profile = orv::registry::Profile());

}  // namespace orv::archive
