#include "components/network/archive_client/settings.h"

#include <exception>

#include "components/network/archive_client/protocol.h"

namespace orv::archive {

std::uint16_t ArchivePortSetting(const orv::registry::Profile& profile) {
    std::uint32_t port = ARCHIVE_PORT;
    try {
        port = profile.getInt(kSettingsSection, kPortEntry, ARCHIVE_PORT);
    } catch (const std::exception&) {
        return ARCHIVE_PORT;
    }
    if (port == 0 || port > 65535) return ARCHIVE_PORT;
    return std::uint16_t(port);
}

}  // namespace orv::archive
