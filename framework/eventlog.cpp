/*
 * Turns each reported event into one tab-separated line and hands it to syslog and a log file, or
 * passes the event to a sink set in their place. The sink is chosen per event, and the file's path
 * is worked out anew for each write from environment variables.
 */
#include "framework/eventlog.h"

#include <syslog.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <system_error>

namespace orv::eventlog {

namespace {

const char* typeName(std::uint16_t type) {
    switch (type) {
    case EVENTLOG_ERROR_TYPE: return "Error";
    case EVENTLOG_WARNING_TYPE: return "Warning";
    case EVENTLOG_INFORMATION_TYPE: return "Information";
    default: return "Event";
    }
}

int syslogPriority(std::uint16_t type) {
    switch (type) {
    case EVENTLOG_ERROR_TYPE: return LOG_ERR;
    case EVENTLOG_WARNING_TYPE: return LOG_WARNING;
    default: return LOG_INFO;
    }
}

// Keeps an event on one line and leaves raw tabs to separate fields. Byte 0x1B becomes \x1B, and
// doubling the backslash keeps that distinct from the same text typed literally. The unsigned type
// matters: as negative chars, UTF-8 bytes from 0x80 up would pass the test for control characters
// and be escaped.
void appendEscaped(std::string& out, const std::string& text) {
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
}

std::string utcNow() {
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

// Syslog and the event-log file.
class DefaultSink final : public Sink {
public:
    void write(const Event& event) override {
        const std::string line = formatEvent(event);
        // The entry is data, never a format.
        ::syslog(LOG_USER | syslogPriority(event.type), "%s", line.c_str());
        // Taken after the syslog call, so it orders only the file writes between threads.
        std::lock_guard lock(mutex_);
        const std::filesystem::path file = logFile();
        std::error_code ec;
        // A failure here is not reported; the open below then fails too, and the entry stays in
        // syslog alone.
        if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
        std::ofstream out(file, std::ios::app | std::ios::binary);
        if (out) out << utcNow() << '\t' << line << '\n';
    }

private:
    std::mutex mutex_;
};

DefaultSink& defaultSink() {
    // Never destroyed: events may be written while the process ends.
    static auto* sink = new DefaultSink;
    return *sink;
}

std::atomic<Sink*> g_sink{nullptr};

}  // namespace

// Returns the previous sink so a caller can put it back; null selects the default. Ownership is
// not taken, and a sink must outlive any reportEvent call that has already loaded it.
Sink* setSink(Sink* sink) { return g_sink.exchange(sink); }

void reportEvent(const Event& event) {
    Sink* sink = g_sink.load();
    (sink ? *sink : static_cast<Sink&>(defaultSink())).write(event);
}

// The first variable that is set and not empty decides.
std::filesystem::path logFile() {
    if (const char* env = std::getenv("CORVANE_EVENT_LOG"); env && *env) return env;
    if (const char* settings = std::getenv("CORVANE_SETTINGS"); settings && *settings) {
        std::filesystem::path p(settings);
        // A settings path /a/orv.ini gives /a/orv.events.log.
        return p.parent_path() / (p.stem().string() + ".events.log");
    }
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state)
        return std::filesystem::path(state) / "corvane" / "events.log";
    const char* home = std::getenv("HOME");
    // Without a home folder the path is relative to the working directory.
    return std::filesystem::path(home && *home ? home : ".") / ".local" / "state" / "corvane" / "events.log";
}

std::string formatEvent(const Event& event) {
    std::string out = typeName(event.type);
    out += '\t';
    appendEscaped(out, event.source);
    char id[16];
    // Eight digits with leading zeros, as in 0xC0020008; with the terminator that takes 11 of the
    // 16 bytes.
    std::snprintf(id, sizeof id, "0x%08X", static_cast<unsigned>(event.eventId));
    out += '\t';
    out += id;
    out += '\t';
    out += std::to_string(event.category);
    for (const auto& s : event.strings) {
        out += '\t';
        appendEscaped(out, s);
    }
    return out;
}

}  // namespace orv::eventlog
