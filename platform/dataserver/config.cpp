#include "platform/dataserver/config.h"

#include <charconv>
#include <cmath>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>
#include <utility>

#include <pugixml.hpp>

#include "platform/dataserver/session.h"

namespace orv::dataserver {

namespace {

constexpr int kMaxBufferSize = 1 << 22;
constexpr int kMinBufferSize = 16;
constexpr double kMaxFrequency = 1e6;
constexpr int kMaxSumDepth = 8;

struct ParseError {
    std::string text;
};

std::string where(const pugi::xml_node& node) {
    std::string path;
    for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
        std::string part = "<" + std::string(n.name());
        if (const auto name = n.attribute("name"))
            part += " name=\"" + std::string(name.value()) + "\"";
        part += ">";
        path = path.empty() ? part : part + " " + path;
    }
    return path;
}

[[noreturn]] void fail(const pugi::xml_node& node, const std::string& what) {
    throw ParseError{where(node) + ": " + what};
}

double readDouble(const pugi::xml_node& node, const char* attr, double fallback) {
    const pugi::xml_attribute a = node.attribute(attr);
    if (!a)
        return fallback;
    std::string_view text = a.value();
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
        fail(node, std::string("attribute ") + attr + "=\"" + a.value() + "\" is not a number");
    return v;
}

// Decimal, or hexadecimal with a 0x prefix.
std::int64_t readInt(const pugi::xml_node& node, const char* attr, std::int64_t fallback) {
    const pugi::xml_attribute a = node.attribute(attr);
    if (!a)
        return fallback;
    std::string_view text = a.value();
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && text.front() == '-') {
        negative = true;
        text.remove_prefix(1);
    }
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        fail(node, std::string("attribute ") + attr + "=\"" + a.value() + "\" is not a whole number");
    return negative ? -v : v;
}

int readIntIn(const pugi::xml_node& node, const char* attr, std::int64_t fallback, std::int64_t lo, std::int64_t hi) {
    const std::int64_t v = readInt(node, attr, fallback);
    if (v < lo || v > hi)
        fail(node, std::string("attribute ") + attr + " must lie in " + std::to_string(lo) + ".." + std::to_string(hi));
    return static_cast<int>(v);
}

bool readBool(const pugi::xml_node& node, const char* attr, bool fallback) {
    const pugi::xml_attribute a = node.attribute(attr);
    if (!a)
        return fallback;
    const std::string v = a.value();
    if (v == "true" || v == "1" || v == "yes")
        return true;
    if (v == "false" || v == "0" || v == "no")
        return false;
    fail(node, std::string("attribute ") + attr + "=\"" + v + "\" is not true or false");
}

Signal readSignal(const pugi::xml_node& node, int depth) {
    const std::string type = node.name();
    const double amplitude = readDouble(node, "amplitude", 1.0);
    const double offset = readDouble(node, "offset", 0.0);
    const double phase = readDouble(node, "phase", 0.0) * std::numbers::pi / 180.0;
    Signal s;
    if (type == "constant") {
        s = Signal::constant(readDouble(node, "value", 0.0));
    } else if (type == "sine") {
        s = Signal::sine(readDouble(node, "frequency", 0.0), amplitude, phase, offset);
    } else if (type == "square") {
        const double duty = readDouble(node, "duty", 0.5);
        if (duty < 0 || duty > 1)
            fail(node, "attribute duty must lie in 0..1");
        s = Signal::square(readDouble(node, "frequency", 0.0), amplitude, duty, phase, offset);
    } else if (type == "noise") {
        const std::string dist = node.attribute("distribution").as_string("uniform");
        if (dist != "uniform" && dist != "normal")
            fail(node, "attribute distribution must be uniform or normal");
        const std::int64_t seed = readInt(node, "seed", 0);
        s = Signal::noise(static_cast<std::uint64_t>(seed), amplitude, dist == "normal", offset);
    } else if (type == "chirp") {
        const double period = readDouble(node, "period", 1.0);
        if (period <= 0)
            fail(node, "attribute period must be above 0");
        s = Signal::chirp(readDouble(node, "from", 0.0), readDouble(node, "to", 0.0), period, amplitude, phase, offset);
    } else if (type == "sum") {
        if (depth >= kMaxSumDepth)
            fail(node, "sums are nested too deeply");
        std::vector<Signal> parts;
        for (const pugi::xml_node child : node.children())
            if (child.type() == pugi::node_element)
                parts.push_back(readSignal(child, depth + 1));
        s = Signal::sum(std::move(parts));
    } else {
        fail(node, "unknown signal");
    }
    return s;
}

int readKind(const pugi::xml_node& node) {
    const std::string kind = node.attribute("kind").as_string("adc");
    if (kind == "adc")
        return kKindAdc;
    if (kind == "dac")
        return kKindDac;
    if (kind == "virtual")
        return kKindVirtual;
    if (kind == "sensor-module")
        return kKindSensorModule;
    if (kind == "event-sensor")
        return kKindEventSensor;
    fail(node, "unknown kind \"" + kind + "\"");
}

ChannelConfig readChannel(const pugi::xml_node& node) {
    ChannelConfig c;
    c.name = node.attribute("name").as_string();
    if (c.name.empty())
        fail(node, "a channel needs a name");
    c.unit = node.attribute("unit").as_string();
    c.frequency = readDouble(node, "frequency", 0.0);
    c.kind = readKind(node);
    c.maxLevel = readDouble(node, "max-level", c.maxLevel);
    c.minLevel = readDouble(node, "min-level", c.minLevel);
    c.reference = readDouble(node, "reference", c.reference);
    c.dcOffset = readDouble(node, "dc-offset", c.dcOffset);
    c.sensitivity = readDouble(node, "sensitivity", c.sensitivity);
    c.file = node.attribute("file").as_string();
    if (c.kind == kKindEventSensor) {
        c.eventPeriod = readDouble(node, "event-period", 1.0);
        c.eventWindow = readIntIn(node, "event-window", 1000, 1, kMaxBufferSize);
    }
    int signals = 0;
    for (const pugi::xml_node child : node.children()) {
        if (child.type() != pugi::node_element)
            continue;
        if (++signals > 1)
            fail(node, "a channel carries one signal (use <sum> to add several)");
        c.signal = readSignal(child, 0);
    }
    return c;
}

StandConfig readStand(const pugi::xml_document& doc) {
    const pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "stand")
        throw ParseError{"the root element must be <stand>"};
    StandConfig config;
    config.configurationNumber = readIntIn(root, "configuration", 1, INT32_MIN, INT32_MAX);
    config.bufferSize = readIntIn(root, "buffer-size", config.bufferSize, kMinBufferSize, kMaxBufferSize);
    for (const pugi::xml_node node : root.children()) {
        if (node.type() != pugi::node_element)
            continue;
        if (std::string(node.name()) != "device")
            fail(node, "only <device> elements belong in a stand");
        DeviceConfig d;
        d.type = readIntIn(node, "type", 0, 0, 255);
        d.number = readIntIn(node, "number", 0, 0, INT32_MAX);
        d.name = node.attribute("name").as_string();
        d.serial = static_cast<std::uint32_t>(readIntIn(node, "serial", 0, 0, 0xFFFF));
        d.digitalLines = readIntIn(node, "digital-lines", 0, 0, 32);
        d.digitalInput = static_cast<std::uint32_t>(readInt(node, "digital-input", 0));
        d.icp = readBool(node, "icp", false);
        for (const pugi::xml_node ch : node.children()) {
            if (ch.type() != pugi::node_element)
                continue;
            if (std::string(ch.name()) != "channel")
                fail(ch, "only <channel> elements belong in a device");
            d.channels.push_back(readChannel(ch));
        }
        config.devices.push_back(std::move(d));
    }
    return config;
}

std::string validateSignal(const Signal& s, int depth) {
    if (depth > kMaxSumDepth)
        return "sums are nested too deeply";
    const double values[] = {s.value, s.amplitude, s.offset, s.frequency, s.frequency1, s.period, s.phase, s.duty};
    for (double v : values)
        if (!std::isfinite(v))
            return "a signal parameter is not a finite number";
    if (s.type == Signal::Type::Chirp && s.period <= 0)
        return "a chirp needs a period above 0";
    for (const Signal& p : s.parts)
        if (std::string e = validateSignal(p, depth + 1); !e.empty())
            return e;
    return {};
}

}  // namespace

int channelIdentifier(const DeviceConfig& device, int position) {
    const std::uint32_t id = ((device.serial & 0xFFFFu) << 16) | ((static_cast<std::uint32_t>(device.type) & 0xFFu) << 8) |
                             (static_cast<std::uint32_t>(position + 1) & 0xFFu);
    return static_cast<int>(id);
}

std::string validateStandConfig(const StandConfig& config) {
    if (config.bufferSize < kMinBufferSize || config.bufferSize > kMaxBufferSize)
        return "buffer-size must lie in " + std::to_string(kMinBufferSize) + ".." + std::to_string(kMaxBufferSize);
    std::set<std::pair<int, int>> devices;
    std::set<int> ids;
    for (const DeviceConfig& d : config.devices) {
        const std::string dev = "device " + std::to_string(d.type) + "/" + std::to_string(d.number);
        if (d.type < 0 || d.type > 255 || d.number < 0 || d.serial > 0xFFFF || d.digitalLines < 0 || d.digitalLines > 32)
            return dev + ": type, number, serial or digital-lines out of range";
        if (!devices.insert({d.type, d.number}).second)
            return dev + ": two devices with the same type and number";
        if (d.channels.size() > 255)
            return dev + ": more than 255 channels";
        for (std::size_t i = 0; i < d.channels.size(); ++i) {
            const ChannelConfig& c = d.channels[i];
            const std::string ch = dev + ", channel \"" + c.name + "\"";
            if (c.name.empty())
                return dev + ": a channel without a name";
            if (!(c.frequency > 0) || c.frequency > kMaxFrequency)
                return ch + ": frequency must lie above 0 and up to 1000000 Hz";
            if (c.kind == kKindEventSensor) {
                if (!(c.eventPeriod > 0) || !std::isfinite(c.eventPeriod))
                    return ch + ": event-period must be above 0";
                if (c.eventWindow < 1 || c.eventWindow > config.bufferSize)
                    return ch + ": event-window must lie in 1..buffer-size";
            }
            if (std::string e = validateSignal(c.signal, 0); !e.empty())
                return ch + ": " + e;
            if (!ids.insert(channelIdentifier(d, static_cast<int>(i))).second)
                return ch + ": its identifier repeats another channel's (serial and type of two devices clash)";
        }
    }
    return {};
}

std::optional<StandConfig> parseStandConfig(std::string_view xml, std::string* error) {
    pugi::xml_document doc;
    const pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) {
        if (error)
            *error = std::string("not well-formed XML at byte ") + std::to_string(r.offset) + ": " + r.description();
        return std::nullopt;
    }
    try {
        StandConfig config = readStand(doc);
        if (std::string e = validateStandConfig(config); !e.empty()) {
            if (error)
                *error = e;
            return std::nullopt;
        }
        return config;
    } catch (const ParseError& e) {
        if (error)
            *error = e.text;
        return std::nullopt;
    }
}

std::optional<StandConfig> loadStandConfig(const std::filesystem::path& file, std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error)
            *error = "cannot open " + file.string();
        return std::nullopt;
    }
    std::stringstream ss;
    ss << in.rdbuf();
    std::string inner;
    auto config = parseStandConfig(ss.str(), &inner);
    if (!config && error)
        *error = file.string() + ": " + inner;
    return config;
}

StandConfig StandConfig::builtIn() {
    std::string error;
    auto config = parseStandConfig(builtInXml(), &error);
    // The shipped stand is checked by the tests; an empty stand is the safe fallback.
    return config ? std::move(*config) : StandConfig{};
}

}  // namespace orv::dataserver
