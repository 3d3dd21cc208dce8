/*
 * Turns the slots of a generator set into tab-separated text and back. Both directions walk a slot
 * with EachField, so one list fixes the order of the fields, and the overloads of Append and Read
 * choose the conversion by the member's type. Floats go through to_chars and from_chars, which
 * ignore the locale. Reading changes the set in place: whatever the text does not supply keeps its
 * former value.
 */
#include "components/generators/ORVSynchroGenerator/generatorset.h"

#include <charconv>
#include <cstdlib>
#include <optional>
#include <vector>

namespace synchro {

namespace {

// Six decimals fit the buffer for any finite value: the largest float has 39 digits, which with a
// sign, the point and the decimals makes 47 characters.
void Append(std::string& out, float v) {
    char buffer[64];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(v), std::chars_format::fixed, 6);
    out.append(buffer, r.ptr);
}
void Append(std::string& out, std::int32_t v) { out += std::to_string(v); }
void Append(std::string& out, bool v) { out += v ? '1' : '0'; }
void Append(std::string& out, const std::string& v) { out += v; }

// The leading number of a field, as scanf reads it: blanks skipped, a sign
// allowed; a comma counts as the decimal point.
std::optional<double> Leading(std::string field, bool integer) {
    for (char& c : field)
        if (c == ',') c = '.';
    std::size_t at = field.find_first_not_of(" \t\r\f\v");
    if (at == std::string::npos) return std::nullopt;
    // from_chars takes a minus but not a plus, so the plus is stepped over.
    if (field[at] == '+') ++at;
    const char* first = field.data() + at;
    const char* last = field.data() + field.size();
    if (integer) {
        long long v = 0;
        // Reading stops at the first character that is not a digit: "12.7" gives 12.
        const auto r = std::from_chars(first, last, v);
        if (r.ec != std::errc()) return std::nullopt;
        return static_cast<double>(v);
    }
    double v = 0;
    const auto r = std::from_chars(first, last, v);
    if (r.ec != std::errc()) return std::nullopt;
    return v;
}

void Read(const std::string& field, float& member) {
    if (auto v = Leading(field, false)) member = static_cast<float>(*v);
}
void Read(const std::string& field, std::int32_t& member) {
    if (auto v = Leading(field, true); v && *v >= INT32_MIN && *v <= INT32_MAX) member = static_cast<std::int32_t>(*v);
}
void Read(const std::string& field, bool& member) {
    std::int32_t v = 0;
    if (Leading(field, true)) {
        Read(field, v);
        member = v != 0;
    }
}
void Read(const std::string& field, std::string& member) { member = field; }

// Calls f with each member of a slot in the order of the text's fields.
template <class S, class F>
void EachField(S& s, F&& f) {
    // This order is the text format: moving, adding or dropping a line shifts the fields of text
    // already written. S deduces as const Slot for writing and as Slot for reading.
    f(s.channel);
    f(s.kind);
    f(s.sine.level);
    f(s.sine.shift);
    f(s.sine.phase);
    f(s.pulse.amplitude);
    f(s.pulse.shift);
    f(s.pulse.porosity);
    f(s.pulse.phase);
    f(s.file.gain);
    f(s.file.delay);
    f(s.file.compression);
    f(s.file.startTime);
    f(s.file.path);
    f(s.file.cycle);
    f(s.sweep.start);
    f(s.sweep.end);
    f(s.sweep.level);
    f(s.sweep.speed);
    f(s.sweep.duration);
    f(s.sweep.inversion);
    f(s.radio.level);
    f(s.radio.shift);
    f(s.radio.fill);
    f(s.radio.follow);
    f(s.radio.periods);
    f(s.radio.addLevel);
    f(s.radio.addPhase);
}

}  // namespace

std::string_view KindName(std::int32_t kind) { return kind >= 0 && kind <= kRadioPulse ? kKindNames[kind] : ""; }

std::string WriteText(const GeneratorSet& set) {
    std::string out;
    for (const Slot& s : set.generators) {
        bool first = true;
        EachField(s, [&](const auto& member) {
            if (!first) out += '\t';
            first = false;
            Append(out, member);
        });
        out += '\n';
    }
    return out;
}

void ReadText(GeneratorSet& set, std::string_view text) {
    for (Slot& s : set.generators) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) return;
        std::string row(text.substr(0, end));
        // The loop below cuts a field at each tab, so the last one needs a tab too: 28 fields come
        // with 27.
        row += '\t';
        text.remove_prefix(end + 1);
        std::vector<std::string> fields;
        for (std::size_t from = 0, tab; (tab = row.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(row.substr(from, tab - from));
        std::size_t k = 0;
        EachField(s, [&](auto& member) {
            // In a short row the members past its end keep their values; surplus fields are
            // ignored.
            if (k < fields.size()) Read(fields[k], member);
            ++k;
        });
    }
}

}  // namespace synchro
