#pragma once
// The synchronous generator's whole state: how many generators are in use,
// their common frequency, and for each of the twenty slots its DAC output,
// its kind and a record of every kind. The settings dialog edits a copy of
// it; the text form is the GenList property.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace synchro {

inline constexpr int kSlots = 20;

// The kinds, by code (the settings dialog's tab positions).
enum Kind : std::int32_t { kSine = 0, kPulse = 1, kFile = 2, kSweep = 3, kRadioPulse = 4 };
inline constexpr const char* kKindNames[] = {"Синус", "Импульс", "Файл", "ЛогЧМ", "Радиоимпульс"};
// A kind's name; empty for a code outside 0..4.
std::string_view KindName(std::int32_t kind);

// Levels are RMS values (the peak is √2 times them) but the pulse amplitude,
// which is the peak; shifts in volts, phases in degrees.
struct Sine {
    float level = 1.0f, shift = 0.0f, phase = 0.0f;
};
struct Pulse {
    float amplitude = 1.0f, shift = 0.0f, porosity = 0.5f, phase = 0.0f;  // porosity: the pulse's share of the period
};
struct Sweep {
    float level = 1.0f, start = 1.0f, end = 10.0f, duration = 10.0f, speed = 19.93f;  // Hz, s, octaves a minute
    bool inversion = false;
};
struct File {
    std::string path;
    float gain = 1.0f;
    bool cycle = false;
    float delay = 0.0f, compression = 0.0f, startTime = 0.0f;  // s, %, s
};
struct RadioPulse {
    float level = 1.0f, fill = 100.0f, follow = 10.0f, shift = 0.0f;  // Hz, Hz, V
    std::int32_t periods = 1;
    float addLevel = 0.0f, addPhase = 0.0f;
};

struct Slot {
    std::int32_t channel = 0;  // the DAC output, counted from 0
    std::int32_t kind = kSine;
    Sine sine;
    Pulse pulse;
    Sweep sweep;
    File file;
    RadioPulse radio;
};

struct GeneratorSet {
    std::int32_t count = 1;
    float frequency = 1.0f;
    std::array<Slot, kSlots> generators{};
};

// A slot number clamped to 0..19.
inline std::size_t SlotIndex(std::int32_t n) { return static_cast<std::size_t>(n < 0 ? 0 : n >= kSlots ? kSlots - 1 : n); }

// A path the text form can hold: no tab and no line feed in it.
inline bool PathFitsText(std::string_view path) { return path.find_first_of("\t\n") == std::string_view::npos; }

// The twenty rows of the text form, each ended by a line feed, fields
// separated by tabs, numbers with six decimals and a decimal point.
std::string WriteText(const GeneratorSet& set);
// Reads the text form row by row into the slots: a slot without a whole row
// (ended by a line feed) keeps its values, so does a field that does not
// read as a number (a decimal comma reads as a point). Count and frequency
// are not in the text.
void ReadText(GeneratorSet& set, std::string_view text);

}  // namespace synchro
