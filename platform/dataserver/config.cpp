/*
 * Turns the XML description of a stand into a StandConfig, or into one error text. pugixml parses
 * the document, then Reader walks its elements, fills in defaults, checks attributes and throws a
 * ParseError at the first fault. validateStandConfig then checks what one element cannot show
 * alone: totals, memory, unique nodes and identifiers, and references between elements.
 * parseStandConfig runs these steps in that order and catches the exception, so callers see an
 * empty optional. loadStandConfig puts a size-limited file read in front and adds the file's name
 * to the error.
 */
#include "platform/dataserver/config.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <set>
#include <utility>

#include <pugixml.hpp>

#include "platform/dataserver/session.h"
#include "platform/fileio/readfile.h"

namespace orv::dataserver {

namespace {

// Bounds the recursion of readSignal and validateSignal. A channel's outermost signal has depth 0,
// so the reader accepts eight sums inside one another, at depths 0 to 7, and refuses a ninth.
constexpr int kMaxSumDepth = 8;

// Carries the finished message out of nested reads. parseStandConfig catches it and hands the text
// to its caller.
struct ParseError {
    std::string text;
};

// Reads the elements of one document; knows the line of every element.
class Reader {
public:
    // Stores the offset at which the second and each later line begins; the first needs no entry.
    // The text "a\nb\nc" gives 2 and 4.
    explicit Reader(std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') lineStarts_.push_back(i + 1);
    }

    int lineOf(const pugi::xml_node& node) const {
        const std::ptrdiff_t offset = node.offset_debug();
        if (offset < 0) return 0;
        const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), std::size_t(offset));
        return static_cast<int>(it - lineStarts_.begin()) + 1;
    }

    // Climbs from the element to the root and puts each parent in front, so the path reads from
    // the outside in, with names where given. Being noreturn, it lets readKind and the other
    // readers end on a failure without a return value.
    [[noreturn]] void fail(const pugi::xml_node& node, const std::string& what) const {
        std::string path;
        for (pugi::xml_node n = node; n && n.type() == pugi::node_element; n = n.parent()) {
            std::string part = "<" + std::string(n.name());
            if (const auto name = n.attribute("name"))
                part += " name=\"" + std::string(name.value()) + "\"";
            part += ">";
            path = path.empty() ? part : part + " " + path;
        }
        const int line = lineOf(node);
        throw ParseError{(line > 0 ? "line " + std::to_string(line) + ": " : std::string()) + path + ": " + what};
    }

    // An absent attribute gives the fallback, but one that is present and empty is an error.
    double readDouble(const pugi::xml_node& node, const char* attr, double fallback) const {
        const pugi::xml_attribute a = node.attribute(attr);
        if (!a)
            return fallback;
        const std::string_view text = trimmed(a.value());
        double v = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
        // The whole text must be used up, so "5 Hz" fails. from_chars also accepts "inf" and
        // "nan", which the finite test turns away.
        if (text.empty() || ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
            fail(node, std::string("attribute ") + attr + "=\"" + a.value() + "\" is not a number");
        return v;
    }

    double readDoubleIn(const pugi::xml_node& node, const char* attr, double fallback, double lo, double hi) const {
        const double v = readDouble(node, attr, fallback);
        // The fallback passes through this test too, so a caller must choose one within lo..hi.
        // readIntIn differs: it returns its fallback untested.
        if (!(v >= lo && v <= hi))
            fail(node, std::string("attribute ") + attr + " must lie in " + number(lo) + ".." + number(hi));
        return v;
    }

    // A whole number within lo..hi: decimal, or hexadecimal with a 0x prefix,
    // with one optional minus sign.
    std::int64_t readIntIn(const pugi::xml_node& node, const char* attr, std::int64_t fallback, std::int64_t lo,
                           std::int64_t hi) const {
        const pugi::xml_attribute a = node.attribute(attr);
        if (!a)
            return fallback;
        std::string_view text = trimmed(a.value());
        // The sign comes off first, then the prefix: "-0x10" leaves "10" in base 16, magnitude 16,
        // result -16.
        const bool negative = !text.empty() && text.front() == '-';
        if (negative)
            text.remove_prefix(1);
        int base = 10;
        // A bare "0x" is too short to count as a prefix. It is read as decimal, stops at the x and
        // is refused.
        if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
            base = 16;
            text.remove_prefix(2);
        }
        // The magnitude as an unsigned number: no second sign, no overflow.
        std::uint64_t magnitude = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
        // With one minus already removed, a sign still in front is a second one, or one after the
        // prefix as in "0x-5".
        const bool digits = !text.empty() && text.front() != '-' && text.front() != '+';
        // For a number too large for 64 bits, from_chars still moves past all its digits. Letting
        // that case through here gives it the message about the range instead of "not a whole
        // number".
        if (!digits || end != text.data() + text.size() ||
            (ec != std::errc() && ec != std::errc::result_out_of_range))
            fail(node, std::string("attribute ") + attr + "=\"" + a.value() + "\" is not a whole number");
        bool inRange = ec == std::errc();
        if (inRange && negative) {
            // -magnitude within lo..hi; lo may be INT64_MIN, whose magnitude is 2^63.
            const std::uint64_t most = lo < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(lo) : 0;
            // With a negative hi the magnitude has a lower bound as well: for -10..-2 it must lie
            // in 2..10, so "-1" fails. Subtracting from an unsigned 0 gives the magnitude even of
            // INT64_MIN, where a signed negation would overflow.
            const std::uint64_t least = hi < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(hi) : 0;
            inRange = magnitude <= most && magnitude >= least;
        } else if (inRange) {
            // The magnitude is compared with hi before it is cast, so a value above INT64_MAX
            // cannot turn negative and slip past the test against lo.
            inRange = hi >= 0 && magnitude <= static_cast<std::uint64_t>(hi) &&
                      static_cast<std::int64_t>(magnitude) >= lo;
        }
        if (!inRange)
            fail(node, std::string("attribute ") + attr + " must lie in " + std::to_string(lo) + ".." + std::to_string(hi));
        // Negating as unsigned lets a magnitude of 2^63 become INT64_MIN without signed overflow.
        return negative ? static_cast<std::int64_t>(std::uint64_t(0) - magnitude) : static_cast<std::int64_t>(magnitude);
    }

    // Matches the exact spelling, without trimming or ignoring case, so "True" is an error.
    bool readBool(const pugi::xml_node& node, const char* attr, bool fallback) const {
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

    // A list of numbers separated by spaces, each finite and above 0.
    std::vector<double> readList(const pugi::xml_node& node, const char* attr) const {
        // An absent or blank attribute gives an empty list, not an error.
        std::vector<double> out;
        const pugi::xml_attribute a = node.attribute(attr);
        if (!a)
            return out;
        // Splitting at spaces is enough, because pugixml's default parsing turns tabs and line
        // breaks inside an attribute into spaces. A list may therefore run over several lines of
        // the document.
        std::string_view text = a.value();
        while (!text.empty()) {
            const std::size_t start = text.find_first_not_of(' ');
            if (start == std::string_view::npos)
                break;
            text.remove_prefix(start);
            // For the last number find returns npos, and min turns that into the end of the text.
            const std::size_t end = std::min(text.find(' '), text.size());
            double v = 0;
            const auto [stop, ec] = std::from_chars(text.data(), text.data() + end, v);
            if (ec != std::errc() || stop != text.data() + end || !std::isfinite(v) || !(v > 0))
                fail(node, std::string("attribute ") + attr + " must list numbers above 0");
            if (static_cast<int>(out.size()) >= kMaxDriverListEntries)
                fail(node, std::string("attribute ") + attr + " lists more than " +
                               std::to_string(kMaxDriverListEntries) + " numbers");
            out.push_back(v);
            text.remove_prefix(end);
        }
        return out;
    }

    // Must run before a device's child elements are read, since readModem looks at the uart flag
    // set here.
    void readDriver(const pugi::xml_node& node, DriverConfig& d) const {
        d.adcRates = readList(node, "adc-rates");
        d.dacRates = readList(node, "dac-rates");
        d.gains = readList(node, "gains");
        d.adcRate = readDoubleIn(node, "adc-rate", 0.0, 0.0, kMaxChannelFrequency);
        d.dacRate = readDoubleIn(node, "dac-rate", 0.0, 0.0, kMaxChannelFrequency);
        d.adcBits = static_cast<int>(readIntIn(node, "adc-bits", d.adcBits, 1, 32));
        d.dacBits = static_cast<int>(readIntIn(node, "dac-bits", d.dacBits, 1, 32));
        d.attenuation = readDoubleIn(node, "attenuation", 0.0, 0.0, 1e6);
        d.uart = readBool(node, "uart", false);
        d.revision = static_cast<int>(readIntIn(node, "revision", d.revision, 0, INT32_MAX));
        if (const pugi::xml_attribute a = node.attribute("meter-settings")) {
            const std::string_view hex = trimmed(a.value());
            // Two digits a byte, with nothing between them.
            if (hex.size() != 2 * d.meterSettings.size())
                fail(node, "attribute meter-settings must hold " + std::to_string(2 * d.meterSettings.size()) +
                               " hexadecimal digits");
            for (std::size_t i = 0; i < d.meterSettings.size(); ++i) {
                // Each pair must be used up whole, high digit first: "1F" gives 31, while "1 "
                // stops early and fails. The array is filled in place, but its flag is set after
                // the last pair.
                const auto [stop, ec] = std::from_chars(hex.data() + 2 * i, hex.data() + 2 * i + 2, d.meterSettings[i], 16);
                if (ec != std::errc() || stop != hex.data() + 2 * i + 2)
                    fail(node, "attribute meter-settings must hold hexadecimal digits");
            }
            d.hasMeterSettings = true;
        }
        // The flag tells a measured value of 0 that was given from an attribute that was left out.
        if (node.attribute("measured-value")) {
            d.measuredValue = static_cast<float>(readDoubleIn(node, "measured-value", 0.0, -1e30, 1e30));
            d.hasMeasuredValue = true;
        }
        d.recorder = readBool(node, "recorder", false);
        if (node.attribute("housekeeping")) {
            const std::vector<double> values = readNumbers(node, "housekeeping");
            // The count must match before the loop, which indexes the array by the position of
            // each value.
            if (values.size() != d.housekeeping.size())
                fail(node, "attribute housekeeping must hold four voltages and a temperature");
            for (std::size_t i = 0; i < values.size(); ++i) {
                if (std::fabs(values[i]) > 1e6)
                    fail(node, "attribute housekeeping must hold values within -1e6..1e6");
                d.housekeeping[i] = static_cast<float>(values[i]);
            }
            d.hasHousekeeping = true;
        }
        d.gpsSynchronised = readBool(node, "gps-synchronised", false);
        if (node.attribute("gps")) {
            const std::vector<double> v = readNumbers(node, "gps");
            // Guards the loop below, whose two limit arrays hold 11 entries each.
            if (v.size() != 11)
                fail(node, "attribute gps must hold the date, the time, latitude, longitude, speed, satellites "
                           "and shift");
            GpsFix& g = d.gps;
            // Lower and upper limits in the order of the attribute's numbers: year, month, day,
            // hour, minute, second, latitude, longitude, speed, satellites, shift.
            const double lo[] = {1980, 1, 1, 0, 0, 0, -90, -180, 0, 0, -1e6};
            const double hi[] = {2107, 12, 31, 23, 59, 59, 90, 180, 1e6, 99, 1e6};
            for (std::size_t i = 0; i < v.size(); ++i)
                if (v[i] < lo[i] || v[i] > hi[i]) fail(node, "attribute gps holds a value out of range");
            // The conversion to int drops a fraction after the range test: a month of 6.5 becomes
            // 6, while a second of 59.5 has already failed against 59.
            g.year = int(v[0]), g.month = int(v[1]), g.day = int(v[2]);
            g.hour = int(v[3]), g.minute = int(v[4]), g.second = int(v[5]);
            g.latitude = v[6], g.longitude = v[7], g.speed = v[8];
            g.satellites = int(v[9]);
            g.shift = v[10];
            g.present = true;
        }
    }

    void readNet(const pugi::xml_node& node, DriverConfig& d) const {
        // Tested before the net is added, so the list stops at exactly kMaxCableNets.
        if (static_cast<int>(d.nets.size()) >= kMaxCableNets)
            fail(node, "a device has at most " + std::to_string(kMaxCableNets) + " nets");
        CableNet n;
        n.a = node.attribute("a").as_string();
        n.b = node.attribute("b").as_string();
        if (n.a.empty() || n.b.empty())
            fail(node, "a net names its two points in a and b");
        n.resistance = readDoubleIn(node, "resistance", 0.0, 0.0, 1e12);
        n.insulation = readDoubleIn(node, "insulation", 0.0, 0.0, 1e12);
        d.nets.push_back(std::move(n));
    }

    // "YYYY-MM-DD hh:mm" with ":ss" after it where seconds are wanted.
    ModemTime readModemTime(const pugi::xml_node& node, const char* attr, bool seconds) const {
        // An absent attribute reads as an empty text and fails below, so callers with an optional
        // time test for the attribute first.
        const std::string_view text = trimmed(node.attribute(attr).value());
        ModemTime t;
        // Field i is followed by separator i. With five fields the last one read is the minute,
        // and second keeps its default.
        int* fields[] = {&t.year, &t.month, &t.day, &t.hour, &t.minute, &t.second};
        const char separators[] = {'-', '-', ' ', ':', ':'};
        const int count = seconds ? 6 : 5;
        std::size_t at = 0;
        bool ok = true;
        for (int i = 0; i < count && ok; ++i) {
            // Trace for "2024-05-01 12:30": the year ends at 4, where '-' is expected, so the
            // month starts at 5, and so on until the minute ends at 16, the length of the text.
            // Digits are not counted, so "2024-5-1 12:30" reads the same.
            const auto [end, ec] = std::from_chars(text.data() + at, text.data() + text.size(), *fields[i]);
            ok = ec == std::errc() && end != text.data() + at;
            at = static_cast<std::size_t>(end - text.data());
            // The index moves past the separator within the comparison. The last field has none,
            // so at is left at the end of its digits.
            if (ok && i + 1 < count) ok = at < text.size() && text[at++] == separators[i];
        }
        // Text left over fails here too, such as seconds where none are wanted. ValidModemTime
        // judges the values, which the loop has checked for form alone.
        if (!ok || at != text.size() || !ValidModemTime(t))
            fail(node, std::string("attribute ") + attr + "=\"" + std::string(text) + "\" is no time " +
                           (seconds ? "YYYY-MM-DD hh:mm:ss" : "YYYY-MM-DD hh:mm") + " of the years " +
                           std::to_string(kModemFirstYear) + ".." + std::to_string(kModemLastYear));
        return t;
    }

    void readModem(const pugi::xml_node& node, DriverConfig& d) const {
        // present doubles as the mark of an earlier modem element, so a second one in the same
        // device is refused.
        if (d.modem.present) fail(node, "a device has at most one modem");
        if (!d.uart) fail(node, "a modem hangs on a UART: its device needs uart=\"true\"");
        ModemConfig& m = d.modem;
        m.present = true;
        if (node.attribute("clock")) {
            // clockGiven keeps a stated clock apart from the default one; validateStandConfig
            // checks the clock just when it is set.
            m.clock = readModemTime(node, "clock", true);
            m.clockGiven = true;
        }
        if (node.attribute("surfacing")) m.surfacing = readModemTime(node, "surfacing", false);
        const std::string fault = node.attribute("fault").as_string("none");
        if (fault == "none") m.fault = ModemConfig::Fault::None;
        else if (fault == "no-echo") m.fault = ModemConfig::Fault::NoEcho;
        else if (fault == "lost-byte") m.fault = ModemConfig::Fault::LostByte;
        else if (fault == "wrong-reply") m.fault = ModemConfig::Fault::WrongReply;
        else if (fault == "noise") m.fault = ModemConfig::Fault::Noise;
        else fail(node, "attribute fault=\"" + fault + "\" is none of none, no-echo, lost-byte, wrong-reply, noise");
        // Counted from 1 up to the bytes of an exchange, and read whichever fault is chosen, so a
        // bad value fails even with fault "none".
        m.lost = static_cast<int>(readIntIn(node, "lost", m.lost, 1, kModemExchangeBytes));
        m.seed = static_cast<std::uint32_t>(readIntIn(node, "seed", m.seed, 0, 0xFFFFFFFF));
    }

    // Absent attributes keep the defaults of ChannelDriverConfig, because its present values are
    // passed as fallbacks.
    void readChannelDriver(const pugi::xml_node& node, ChannelDriverConfig& c) const {
        c.gain = readDoubleIn(node, "gain", c.gain, 0.0, 1e9);
        c.enabled = readBool(node, "enabled", c.enabled);
        if (node.attribute("calibration")) {
            // The coefficient comes first, then the offset; one number or three are refused.
            const std::vector<double> pair = readNumbers(node, "calibration");
            if (pair.size() != 2)
                fail(node, "attribute calibration must hold a coefficient and an offset");
            c.calibrationCoefficient = pair[0];
            c.calibrationOffset = pair[1];
        }
    }

    // Finite numbers of either sign separated by spaces.
    std::vector<double> readNumbers(const pugi::xml_node& node, const char* attr) const {
        std::vector<double> out;
        std::string_view text = node.attribute(attr).value();
        // Stops after 16 numbers without an error. Callers compare the count with the exact one
        // they need, such as 2 or 11, so an overlong list is still refused there.
        while (!text.empty() && out.size() < 16) {
            const std::size_t start = text.find_first_not_of(' ');
            if (start == std::string_view::npos)
                break;
            text.remove_prefix(start);
            const std::size_t end = std::min(text.find(' '), text.size());
            double v = 0;
            const auto [stop, ec] = std::from_chars(text.data(), text.data() + end, v);
            if (ec != std::errc() || stop != text.data() + end || !std::isfinite(v))
                fail(node, std::string("attribute ") + attr + " must list numbers");
            out.push_back(v);
            text.remove_prefix(end);
        }
        return out;
    }

    // Negative frequencies are allowed, with the same limit on either side of 0.
    double readFrequency(const pugi::xml_node& node) const {
        return readDoubleIn(node, "frequency", 0.0, -kMaxSignalFrequency, kMaxSignalFrequency);
    }

    // Recurses for sums. The counter terms is shared by reference over the whole channel and
    // counts the sum elements too: a sum of three sines uses four terms.
    Signal readSignal(const pugi::xml_node& node, int depth, int& terms) const {
        if (++terms > kMaxSignalTerms)
            fail(node, "a channel's signal has more than " + std::to_string(kMaxSignalTerms) + " terms");
        const std::string type = node.name();
        const double amplitude = readDouble(node, "amplitude", 1.0);
        const double offset = readDouble(node, "offset", 0.0);
        // The document gives degrees and Signal takes radians: 90 becomes about 1.571.
        const double phase = readDouble(node, "phase", 0.0) * std::numbers::pi / 180.0;
        Signal s;
        if (type == "constant") {
            s = Signal::constant(readDouble(node, "value", 0.0));
        } else if (type == "sine") {
            s = Signal::sine(readFrequency(node), amplitude, phase, offset);
        } else if (type == "square") {
            const double duty = readDouble(node, "duty", 0.5);
            if (duty < 0 || duty > 1)
                fail(node, "attribute duty must lie in 0..1");
            s = Signal::square(readFrequency(node), amplitude, duty, phase, offset);
        } else if (type == "noise") {
            const std::string dist = node.attribute("distribution").as_string("uniform");
            if (dist != "uniform" && dist != "normal")
                fail(node, "attribute distribution must be uniform or normal");
            // Read as signed so that the full 64-bit range, negatives included, is accepted; the
            // cast keeps the bits, so -1 becomes 2^64 - 1.
            const std::int64_t seed = readIntIn(node, "seed", 0, INT64_MIN, INT64_MAX);
            s = Signal::noise(static_cast<std::uint64_t>(seed), amplitude, dist == "normal", offset);
        } else if (type == "chirp") {
            const double period = readDouble(node, "period", 1.0);
            // A period of 0 is excluded, which readDoubleIn with its inclusive limits could not
            // express.
            if (!(period > 0) || period > kMaxSignalPeriod)
                fail(node, "attribute period must be above 0 and at most " + number(kMaxSignalPeriod));
            const double from = readDoubleIn(node, "from", 0.0, -kMaxSignalFrequency, kMaxSignalFrequency);
            const double to = readDoubleIn(node, "to", 0.0, -kMaxSignalFrequency, kMaxSignalFrequency);
            s = Signal::chirp(from, to, period, amplitude, phase, offset);
        } else if (type == "sum") {
            // Tested before descending, so a deeply nested document cannot exhaust the stack.
            // Other signal types do not look at depth.
            if (depth >= kMaxSumDepth)
                fail(node, "sums are nested too deeply");
            std::vector<Signal> parts;
            // Skips text and comments between the parts. A sum without parts is passed on as an
            // empty list.
            for (const pugi::xml_node child : node.children())
                if (child.type() == pugi::node_element)
                    parts.push_back(readSignal(child, depth + 1, terms));
            s = Signal::sum(std::move(parts));
        } else {
            fail(node, "unknown signal");
        }
        return s;
    }

    // A missing kind means "adc", while an unknown word is an error.
    int readKind(const pugi::xml_node& node) const {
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

    ChannelConfig readChannel(const pugi::xml_node& node) const {
        ChannelConfig c;
        // The line is kept in the config so that validateStandConfig can still name the place
        // after the XML is gone.
        c.line = lineOf(node);
        c.name = node.attribute("name").as_string();
        if (c.name.empty())
            fail(node, "a channel needs a name");
        c.unit = node.attribute("unit").as_string();
        // Read without a range here; validateStandConfig applies the limits.
        c.frequency = readDouble(node, "frequency", 0.0);
        c.kind = readKind(node);
        c.maxLevel = readDouble(node, "max-level", c.maxLevel);
        c.minLevel = readDouble(node, "min-level", c.minLevel);
        c.reference = readDouble(node, "reference", c.reference);
        c.dcOffset = readDouble(node, "dc-offset", c.dcOffset);
        c.sensitivity = readDouble(node, "sensitivity", c.sensitivity);
        c.file = node.attribute("file").as_string();
        readChannelDriver(node, c.driver);
        // The event attributes are read for this kind alone and ignored on others. Period and
        // window depend on the frequency and the stand's buffer size, so their final check is left
        // to validateStandConfig.
        if (c.kind == kKindEventSensor) {
            c.eventPeriod = readDouble(node, "event-period", 1.0);
            c.eventWindow = static_cast<int>(readIntIn(node, "event-window", 1000, 1, kMaxBufferSize));
        }
        int signals = 0;
        int terms = 0;
        for (const pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element)
                continue;
            // A channel without a signal element is accepted and keeps the default Signal.
            if (++signals > 1)
                fail(node, "a channel carries one signal (use <sum> to add several)");
            c.signal = readSignal(child, 0, terms);
        }
        return c;
    }

    // A sensor module of a converter: its descriptor values and its channels,
    // which join the device's as "‹name› (‹node›)" of kind sensor-module.
    template <class AddChannel>
    SensorModuleConfig readModule(const pugi::xml_node& node, DeviceConfig& d, AddChannel&& addChannel) const {
        SensorModuleConfig m;
        m.line = lineOf(node);
        m.model = node.attribute("model").as_string();
        // A code of 0 means the model is unknown. A known model's code serves as the default for
        // type-code, which the document may override.
        const int modelCode = SensorModelTypeCode(m.model);
        if (modelCode == 0)
            fail(node, "unknown module model \"" + m.model + "\"");
        m.typeCode = static_cast<int>(readIntIn(node, "type-code", modelCode, 0, INT32_MAX));
        m.serial = static_cast<std::uint64_t>(readIntIn(node, "serial", 0, 0, INT64_MAX));
        m.node = static_cast<int>(readIntIn(node, "node", 1, 1, kMaxSensorNode));
        // Every attribute beyond the four named becomes a numeric value under its own name. A
        // misspelt "serail" is therefore stored as a value and not reported, as long as it holds a
        // number.
        for (const pugi::xml_attribute a : node.attributes()) {
            const std::string name = a.name();
            if (name == "model" || name == "type-code" || name == "serial" || name == "node")
                continue;
            m.values[name] = readDoubleIn(node, a.name(), 0.0, -1e30, 1e30);
        }
        for (const pugi::xml_node ch : node.children()) {
            if (ch.type() != pugi::node_element)
                continue;
            if (std::string(ch.name()) != "channel")
                fail(ch, "only <channel> elements belong in a module");
            // addChannel appends to d.channels, so the new channel is the last one. The reference
            // taken next holds until another channel is added, which is why it is fetched anew on
            // each pass.
            addChannel(ch);
            ChannelConfig& c = d.channels.back();
            // readChannel gives "adc" when no kind is stated; inside a module the default is
            // changed to a sensor module's, and a stated kind is kept.
            if (!ch.attribute("kind"))
                c.kind = kKindSensorModule;
            // The plain name must be saved before the line below adds the node to it.
            m.channelNames.push_back(c.name);
            c.name = SensorChannelName(c.name, m.node);
            // Stores the channel's index, because d.channels may move its elements as it grows.
            m.channels.push_back(static_cast<int>(d.channels.size()) - 1);
        }
        if (!m.channelNames.empty())
            m.channelName = m.channelNames.front();
        return m;
    }

    // An event sensor: its converter's serial, its node, the values of its events and their rate.
    EventSensorConfig readEventSensor(const pugi::xml_node& node) const {
        EventSensorConfig e;
        e.line = lineOf(node);
        // readIntIn returns the fallback of an absent attribute untested, so without this check a
        // missing converter would be stored as 0.
        if (!node.attribute("converter"))
            fail(node, "an event sensor needs the serial number of its converter");
        e.converter = static_cast<std::uint32_t>(readIntIn(node, "converter", 0, 1, 0xFFFF));
        e.node = static_cast<int>(readIntIn(node, "node", 1, 1, kMaxSensorNode));
        e.valueCount = static_cast<int>(readIntIn(node, "m", 0, 0, kMaxEventSensorValues));
        e.rate = readDouble(node, "rate", 1.0);
        // A rate of 0 is excluded, while the maximum itself is allowed.
        if (!(e.rate > 0) || e.rate > kMaxEventRate)
            fail(node, "attribute rate must be above 0 and at most " + number(kMaxEventRate));
        for (const pugi::xml_node child : node.children())
            if (child.type() == pugi::node_element)
                fail(child, "an event sensor holds no elements");
        return e;
    }

    // Reads in document order. Channels of a device and of its modules go into one list, and a
    // channel's position there enters its identifier, so moving elements in the XML changes
    // identifiers.
    StandConfig readStand(const pugi::xml_document& doc) const {
        const pugi::xml_node root = doc.document_element();
        if (std::string(root.name()) != "stand")
            throw ParseError{"line " + std::to_string(lineOf(root)) + ": the root element must be <stand>"};
        StandConfig config;
        config.configurationNumber = static_cast<int>(readIntIn(root, "configuration", 1, INT32_MIN, INT32_MAX));
        config.bufferSize =
            static_cast<int>(readIntIn(root, "buffer-size", config.bufferSize, kMinBufferSize, kMaxBufferSize));
        // Counts over all devices, while the limit per device uses the size of that device's own
        // list.
        int channels = 0;
        for (const pugi::xml_node node : root.children()) {
            if (node.type() != pugi::node_element)
                continue;
            if (std::string(node.name()) == "eventsensor") {
                if (static_cast<int>(config.eventSensors.size()) >= kMaxEventSensors)
                    fail(node, "a stand has at most " + std::to_string(kMaxEventSensors) + " event sensors");
                config.eventSensors.push_back(readEventSensor(node));
                continue;
            }
            if (std::string(node.name()) != "device")
                fail(node, "only <device> and <eventsensor> elements belong in a stand");
            if (static_cast<int>(config.devices.size()) >= kMaxDevices)
                fail(node, "a stand has at most " + std::to_string(kMaxDevices) + " devices");
            DeviceConfig d;
            d.line = lineOf(node);
            d.type = static_cast<int>(readIntIn(node, "type", 0, 0, 255));
            d.number = static_cast<int>(readIntIn(node, "number", 0, 0, INT32_MAX));
            d.name = node.attribute("name").as_string();
            d.serial = static_cast<std::uint32_t>(readIntIn(node, "serial", 0, 0, 0xFFFF));
            d.digitalLines = static_cast<int>(readIntIn(node, "digital-lines", 0, 0, 32));
            d.digitalInput = static_cast<std::uint32_t>(readIntIn(node, "digital-input", 0, 0, 0xFFFFFFFF));
            d.icp = readBool(node, "icp", false);
            readDriver(node, d.driver);
            // Used for channels directly in a device and, through readModule, for those in
            // modules, so both kinds count towards both limits. The limits are tested before the
            // channel is read.
            auto addChannel = [&](const pugi::xml_node& ch) {
                if (static_cast<int>(d.channels.size()) >= kMaxChannelsPerDevice)
                    fail(ch, "a device has at most " + std::to_string(kMaxChannelsPerDevice) + " channels");
                if (++channels > kMaxChannels)
                    fail(ch, "a stand has at most " + std::to_string(kMaxChannels) + " channels");
                d.channels.push_back(readChannel(ch));
            };
            for (const pugi::xml_node ch : node.children()) {
                if (ch.type() != pugi::node_element)
                    continue;
                if (std::string(ch.name()) == "net") {
                    readNet(ch, d.driver);
                    continue;
                }
                if (std::string(ch.name()) == "modem") {
                    readModem(ch, d.driver);
                    continue;
                }
                if (std::string(ch.name()) == "module") {
                    // By the time the module is stored, readModule has already put its channels
                    // into d.
                    d.modules.push_back(readModule(ch, d, addChannel));
                    continue;
                }
                if (std::string(ch.name()) != "channel")
                    fail(ch, "only <channel>, <net>, <module> and <modem> elements belong in a device");
                addChannel(ch);
            }
            config.devices.push_back(std::move(d));
        }
        return config;
    }

    // The %g format keeps limits short in messages, such as 1e+06 where std::to_string would print
    // 1000000.000000. It is static and public because the validation functions outside the class
    // use it too.
    static std::string number(double v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%g", v);
        return buffer;
    }

private:
    // Returns a view into the attribute's own text, so the result must not outlive the document.
    static std::string_view trimmed(std::string_view text) {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        return text;
    }

    std::vector<std::size_t> lineStarts_;
};

// Returns the first problem found, or an empty string. It repeats limits of readSignal so that a
// StandConfig filled in by code is held to them as well.
std::string validateSignal(const Signal& s, int depth, int& terms) {
    if (depth > kMaxSumDepth)
        return "sums are nested too deeply";
    if (++terms > kMaxSignalTerms)
        return "the signal has more than " + std::to_string(kMaxSignalTerms) + " terms";
    const double values[] = {s.value, s.amplitude, s.offset, s.frequency, s.frequency1, s.period, s.phase, s.duty};
    // Has to come before the range tests: a NaN compares false with any limit and would pass them.
    for (double v : values)
        if (!std::isfinite(v))
            return "a signal parameter is not a finite number";
    if (std::abs(s.frequency) > kMaxSignalFrequency || std::abs(s.frequency1) > kMaxSignalFrequency)
        return "a signal frequency lies beyond " + Reader::number(kMaxSignalFrequency) + " Hz";
    // The period is tested for chirps alone; on other types any finite value is let through.
    if (s.type == Signal::Type::Chirp && (s.period <= 0 || s.period > kMaxSignalPeriod))
        return "a chirp needs a period above 0 and at most " + Reader::number(kMaxSignalPeriod) + " s";
    for (const Signal& p : s.parts)
        if (std::string e = validateSignal(p, depth + 1, terms); !e.empty())
            return e;
    return {};
}

std::string atLine(int line) { return line > 0 ? "line " + std::to_string(line) + ": " : std::string(); }

}  // namespace

// Packs serial, type and position into one number: serial 1, type 16 and the first channel give
// 0x00011001, or 69633. The position counts from 1 in the low byte. The device number is not part
// of it, so two devices of equal type and serial produce the same identifiers.
int channelIdentifier(const DeviceConfig& device, int position) {
    const std::uint32_t id = ((device.serial & 0xFFFFu) << 16) | ((static_cast<std::uint32_t>(device.type) & 0xFFu) << 8) |
                             (static_cast<std::uint32_t>(position + 1) & 0xFFu);
    return static_cast<int>(id);
}

// Returns the first problem as a message, or an empty string for a valid stand. The cheap totals
// come first, so an oversized stand is refused before the checks that look at each channel.
std::string validateStandConfig(const StandConfig& config) {
    if (config.bufferSize < kMinBufferSize || config.bufferSize > kMaxBufferSize)
        return "buffer-size must lie in " + std::to_string(kMinBufferSize) + ".." + std::to_string(kMaxBufferSize);
    if (config.devices.size() > std::size_t(kMaxDevices))
        return "a stand has at most " + std::to_string(kMaxDevices) + " devices";
    std::uint64_t channels = 0;
    for (const DeviceConfig& d : config.devices)
        channels += d.channels.size();
    if (channels > std::uint64_t(kMaxChannels))
        return "a stand has at most " + std::to_string(kMaxChannels) + " channels";
    // Computed in 64 bits so the product cannot wrap. 100 channels of 262144 samples take
    // 104857600 bytes, which the message shows as 100 MB.
    const std::uint64_t bytes = channels * std::uint64_t(config.bufferSize) * sizeof(float);
    if (bytes > kStandMemoryBudget)
        return std::to_string(channels) + " channels of " + std::to_string(config.bufferSize) + " samples need " +
               std::to_string(bytes >> 20) + " MB of buffers, more than the " +
               std::to_string(kStandMemoryBudget >> 20) + " MB a stand may take";
    // Counts devices that carry modules; converters known through event sensors alone are added
    // further down.
    int converters = 0;
    std::size_t modules = 0;
    for (const DeviceConfig& d : config.devices) {
        if (d.modules.empty())
            continue;
        ++converters;
        modules += d.modules.size();
        if (d.serial == 0)
            return atLine(d.line) + "a converter with sensor modules needs a serial number above 0";
        std::set<int> nodes;
        for (const SensorModuleConfig& m : d.modules) {
            // insert reports false for a node already in the set, which catches duplicates in the
            // same step as recording the node.
            if (m.node < 1 || m.node > kMaxSensorNode || !nodes.insert(m.node).second)
                return atLine(m.line) + "module nodes must lie in 1.." + std::to_string(kMaxSensorNode) +
                       " and differ on one converter";
            for (int c : m.channels)
                if (c < 0 || c >= static_cast<int>(d.channels.size()))
                    return atLine(m.line) + "a module names a channel its device does not have";
        }
    }
    std::set<std::uint32_t> eventConverters;
    std::set<std::pair<std::uint32_t, int>> eventNodes;
    if (config.eventSensors.size() > std::size_t(kMaxEventSensors))
        return "a stand has at most " + std::to_string(kMaxEventSensors) + " event sensors";
    for (const EventSensorConfig& e : config.eventSensors) {
        // Finds the converter by serial number. Serial 0 is excluded, since devices without a
        // stated serial have it and would match.
        const auto device = std::find_if(config.devices.begin(), config.devices.end(),
                                         [&](const DeviceConfig& d) { return e.converter != 0 && d.serial == e.converter; });
        if (device == config.devices.end())
            return atLine(e.line) + "an event sensor names a converter serial that no device has";
        // A node must be free among the converter's event sensors and its modules alike, while
        // different converters may use the same node numbers.
        if (e.node < 1 || e.node > kMaxSensorNode || !eventNodes.insert({e.converter, e.node}).second ||
            std::any_of(device->modules.begin(), device->modules.end(),
                        [&](const SensorModuleConfig& m) { return m.node == e.node; }))
            return atLine(e.line) + "event sensor nodes must lie in 1.." + std::to_string(kMaxSensorNode) +
                   " and differ from the other nodes of their converter";
        if (e.valueCount < 0 || e.valueCount > kMaxEventSensorValues)
            return atLine(e.line) + "an event carries 0.." + std::to_string(kMaxEventSensorValues) + " values (m)";
        if (!(e.rate > 0) || e.rate > kMaxEventRate)
            return atLine(e.line) + "an event sensor's rate must be above 0 and at most " +
                   Reader::number(kMaxEventRate) + " events a second";
        // A converter with modules was counted above, so it is left out here, and the set counts
        // several sensors on one converter once. One device with modules and two sensors plus a
        // bare device with two sensors make 2 converters, not 5.
        if (device->modules.empty()) eventConverters.insert(e.converter);
    }
    converters += static_cast<int>(eventConverters.size());
    if (converters > kMaxSensorConverters || modules > std::size_t(kMaxSensorModules))
        return "a stand has at most " + std::to_string(kMaxSensorConverters) + " converters with modules and " +
               std::to_string(kMaxSensorModules) + " modules";
    std::set<std::pair<int, int>> devices;
    // Shared by all devices, because identifiers must be unique across the whole stand.
    std::set<int> ids;
    for (const DeviceConfig& d : config.devices) {
        const std::string dev = atLine(d.line) + "device " + std::to_string(d.type) + "/" + std::to_string(d.number);
        // Also keeps type and serial within the bits that channelIdentifier reserves for them.
        if (d.type < 0 || d.type > 255 || d.number < 0 || d.serial > 0xFFFF || d.digitalLines < 0 || d.digitalLines > 32)
            return dev + ": type, number, serial or digital-lines out of range";
        if (!devices.insert({d.type, d.number}).second)
            return dev + ": two devices with the same type and number";
        if (d.channels.size() > std::size_t(kMaxChannelsPerDevice))
            return dev + ": more than " + std::to_string(kMaxChannelsPerDevice) + " channels";
        // Parsed documents have met these rules already; the checks matter for a config put
        // together in code.
        if (const ModemConfig& m = d.driver.modem; m.present) {
            if (!d.driver.uart) return dev + ": a modem without a UART";
            if ((m.clockGiven && !ValidModemTime(m.clock)) || !ValidModemTime(m.surfacing))
                return dev + ": the modem's times must be real days of the years " + std::to_string(kModemFirstYear) +
                       ".." + std::to_string(kModemLastYear);
            if (m.lost < 1 || m.lost > kModemExchangeBytes)
                return dev + ": the modem's lost byte must lie in 1.." + std::to_string(kModemExchangeBytes);
        }
        for (std::size_t i = 0; i < d.channels.size(); ++i) {
            const ChannelConfig& c = d.channels[i];
            const std::string ch = atLine(c.line) + "device " + std::to_string(d.type) + "/" + std::to_string(d.number) +
                                   ", channel \"" + c.name + "\"";
            if (c.name.empty())
                return dev + ": a channel without a name";
            // Written as a negated "within limits", so a NaN frequency is refused too.
            if (!(c.frequency >= kMinChannelFrequency && c.frequency <= kMaxChannelFrequency))
                return ch + ": frequency must lie in " + Reader::number(kMinChannelFrequency) + ".." +
                       Reader::number(kMaxChannelFrequency) + " Hz";
            // Period times frequency is the distance between events in samples: 0.01 s at 50 Hz is
            // half a sample and refused, at 200 Hz it is two and accepted. A window longer than
            // the buffer could not be held in it, hence the second check.
            if (c.kind == kKindEventSensor) {
                // Events at least one sample apart, and their starts within reach of a 64-bit sample index.
                if (!(c.eventPeriod <= kMaxEventPeriod && c.eventPeriod * c.frequency >= 1.0))
                    return ch + ": event-period must lie in 1/frequency.." + Reader::number(kMaxEventPeriod) + " s";
                if (c.eventWindow < 1 || c.eventWindow > config.bufferSize)
                    return ch + ": event-window must lie in 1..buffer-size";
            }
            // Starts at 0 for each channel, so the limit on terms applies per channel and not to
            // the stand.
            int terms = 0;
            if (std::string e = validateSignal(c.signal, 0, terms); !e.empty())
                return ch + ": " + e;
            if (!ids.insert(channelIdentifier(d, static_cast<int>(i))).second)
                return ch + ": its identifier repeats another channel's (serial and type of two devices clash)";
        }
    }
    return {};
}

// The error pointer may be null, and the text behind it is written only on failure. Exceptions
// other than ParseError are not caught here.
std::optional<StandConfig> parseStandConfig(std::string_view xml, std::string* error) {
    pugi::xml_document doc;
    // The encoding is fixed to UTF-8 instead of being guessed from the first bytes. load_buffer
    // works on its own copy, so the caller's text stays unchanged.
    const pugi::xml_parse_result r = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) {
        if (error)
            *error = std::string("not well-formed XML at byte ") + std::to_string(r.offset) + ": " + r.description();
        return std::nullopt;
    }
    try {
        // Reader gets the same text that was parsed, because its line table must match the offsets
        // pugixml reports.
        StandConfig config = Reader(xml).readStand(doc);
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
    std::string text;
    // The size limit is handed to the read, so an oversized file is refused there and does not
    // reach the parser.
    const fileio::ReadStatus status = fileio::ReadWholeFile(file, kMaxStandFileBytes, text);
    if (status != fileio::ReadStatus::Ok) {
        if (error) {
            switch (status) {
            case fileio::ReadStatus::Missing: *error = "cannot open " + file.string() + ": no such file"; break;
            case fileio::ReadStatus::NotAFile: *error = file.string() + " is not a regular file"; break;
            case fileio::ReadStatus::TooLarge:
                *error = file.string() + " is larger than " + std::to_string(kMaxStandFileBytes >> 20) + " MB";
                break;
            default: *error = "cannot open " + file.string(); break;
            }
        }
        return std::nullopt;
    }
    // Collected separately so that the file's name can be put in front, and so that parsing has
    // somewhere to write when the caller passes no error.
    std::string inner;
    auto config = parseStandConfig(text, &inner);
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
