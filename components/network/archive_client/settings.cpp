/*
 * Reads the client's numbers from the host's profile and falls back to a default when a read
 * throws or a value is out of range, so a bad entry does not stop the client from starting.
 */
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
    // Tested before the cast, which would otherwise wrap: 65537 would become port 1.
    if (port == 0 || port > 65535) return ARCHIVE_PORT;
    return std::uint16_t(port);
}

namespace {

std::uint32_t ReadInt(const orv::registry::Profile& profile, std::string_view entry, std::uint32_t def) {
    try {
        return profile.getInt(kSettingsSection, entry, def);
    } catch (const std::exception&) {
        return def;
    }
}

std::chrono::milliseconds ReadWait(const orv::registry::Profile& profile, std::string_view entry,
                                   std::chrono::milliseconds def) {
    const std::uint32_t ms = ReadInt(profile, entry, std::uint32_t(def.count()));
    // 3600000 ms is still taken; 0 and 3600001 both give the default.
    if (ms == 0 || ms > 3600000) return def;
    return std::chrono::milliseconds(ms);
}

}  // namespace

ArchiveClientSettings ArchiveClientSettingsOf(const orv::registry::Profile& profile) {
    // The defaults stand in the struct's initialisers, and each one is passed on as the fallback
    // of its own entry.
    ArchiveClientSettings s;
    s.port = ArchivePortSetting(profile);
    s.connectWait = ReadWait(profile, kConnectWaitEntry, s.connectWait);
    s.replyWait = ReadWait(profile, kReplyWaitEntry, s.replyWait);
    s.turnLimit = ReadWait(profile, kTurnLimitEntry, s.turnLimit);
    const std::uint32_t bound = ReadInt(profile, kMaxValuesEntry, s.maxValues);
    if (bound != 0) s.maxValues = bound;
    return s;
}

}  // namespace orv::archive
