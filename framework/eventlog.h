#pragma once
// The system's event log: where failures that are never shown to the user are
// written (a component that cannot create or connect its Server control).
//
// An event carries a source, a type, a category, an event id and insertion
// strings. By default each event goes to syslog and is appended as one line to
// the event-log file; tests put a sink of their own in place.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orv::eventlog {

// Event types.
inline constexpr std::uint16_t EVENTLOG_ERROR_TYPE = 0x0001;
inline constexpr std::uint16_t EVENTLOG_WARNING_TYPE = 0x0002;
inline constexpr std::uint16_t EVENTLOG_INFORMATION_TYPE = 0x0004;

// The source and the event id of the components' entries.
inline constexpr const char* kSourceOrv = "ORV";
inline constexpr std::uint32_t kEventIdOrv = 0xC0020008;

struct Event {
    std::string source;
    std::uint16_t type = EVENTLOG_ERROR_TYPE;
    std::uint16_t category = 0;
    std::uint32_t eventId = 0;
    std::vector<std::string> strings;  // the insertion strings
};

class Sink {
public:
    virtual ~Sink() = default;
    // Called from any thread; one call per event.
    virtual void write(const Event& event) = 0;
};

// Puts a sink in place of the default one (null brings the default back) and
// returns the one that was in place (null for the default). The caller keeps
// the sink alive while it is in place.
Sink* setSink(Sink* sink);

// Writes one event through the sink in place.
void reportEvent(const Event& event);

// The file the default sink appends to: $CORVANE_EVENT_LOG when set; beside
// the settings store when $CORVANE_SETTINGS is set (its name with the ending
// ".events.log"); otherwise $XDG_STATE_HOME/corvane/events.log (~/.local/state
// when unset).
std::filesystem::path logFile();

// One event as the default sink writes it to the file, without the time and
// the line end: type, source, event id, category and the insertion strings,
// separated by tabs. Control characters, tabs and backslashes in the strings
// are escaped, so an entry always stays one line.
std::string formatEvent(const Event& event);

}  // namespace orv::eventlog
