#pragma once
// The sixty named curve slots of the chart and the polar chart. A curve is
// named by the text that arrives with its array: an array whose text equals
// a slot's name exactly (letter case counts) replaces that slot's data, a new
// text takes the first free slot, and a sixty-first name is dropped. Each
// slot keeps a copy of the values, so the sender may reuse its buffer at once.
//
// Also what both charts share of their texts: the precisions "1" … "0.000001",
// a curve's label format and the colour list of GraphColors.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CPropExchange;

namespace orv::plots {

inline constexpr int kCurveSlots = 60;
inline constexpr std::uint32_t kFreeSlotColour = 255;
// The colours slots 0 to 23 start with.
inline constexpr std::array<std::uint32_t, 24> kPresetColours = {
    0x000080, 0x008000, 0x800000, 0x0000FF, 0x00FF00, 0xFF0000, 0x008080, 0x808000,
    0x800080, 0x00FFFF, 0xFFFF00, 0xFF00FF, 0xFF0080, 0x00FF80, 0xFF8000, 0x80FF00,
    0x8000FF, 0x0080FF, 0x80FF80, 0xFF8080, 0x8080FF, 0x80FFFF, 0xFFFF80, 0xFF80FF};

struct CurveSlot {
    std::string name;  // empty: the slot is free
    std::uint32_t colour = kFreeSlotColour;
    std::vector<float> data;
    float minimum = 0, maximum = 0;
    std::int32_t count() const { return std::int32_t(data.size()); }
    bool named() const { return !name.empty(); }
};

class CurveSlots {
public:
    enum class Stored { Ignored, Replaced, Added, Full };

    // Takes a copy of count values under the name. Nothing (Ignored) without
    // data, with a count below 1 or with an empty name; Full when the name is
    // new and every slot is named.
    Stored Store(const std::string& name, const float* data, std::int32_t count);
    // The slot named exactly so, or -1.
    int Find(const std::string& name) const;
    // The first slot without a name, or -1.
    int FindFree() const;
    // How many slots are named.
    int Named() const;
    // Every slot loses its name and data; the colours stay.
    void Clear();
    // Slots 0 to 23 take the preset colours.
    void Preset();

    // The smallest minimum and largest maximum over the named slots, from
    // the given start values.
    void Range(float& low, float& high) const;

    std::array<CurveSlot, kCurveSlots>& all() { return slots_; }
    const std::array<CurveSlot, kCurveSlots>& all() const { return slots_; }
    CurveSlot& operator[](int i) { return slots_[std::size_t(i)]; }
    const CurveSlot& operator[](int i) const { return slots_[std::size_t(i)]; }

private:
    std::array<CurveSlot, kCurveSlots> slots_;
};

// The precision texts: "1", "0.1" … "0.00001" for 0 to 5, "0.000001" for any
// other index; and back, where any other text gives 6.
std::string PrecisionText(std::int32_t index);
std::int32_t PrecisionIndex(const std::string& text);

// The text with every "%" doubled, so that a label format shows it as it stands.
std::string Literal(const std::string& text);
// A curve's label format: "name = %.<precision>f units", name and units literal.
std::string CurveLabel(const std::string& name, std::int32_t precision, const std::string& units);

// The sixty colours as decimal numbers, each followed by ";"; and the pieces
// of such a text before each ";" read with "%d" into the next slot, at most
// sixty (a last piece without ";" is not taken).
std::string ColoursText(const CurveSlots& slots);
void ReadColoursText(const std::string& text, CurveSlots& slots);

// The slots' names and colours, the pair sixty times in slot order under
// "Идентификатор графика" and "Цвет графика". A colour missing from the store
// keeps the slot's colour unless a default is given.
void ExchangeSlots(CPropExchange* px, CurveSlots& slots, const std::int32_t* colourDefault = nullptr);

// The grid colour after the background colour: stored as "Цвет сетки" from
// version `since` on; older data hold it as a second "Цвет фона".
void ExchangeGridColour(CPropExchange* px, std::int32_t& grid, std::int32_t def, std::uint32_t since);

}  // namespace orv::plots
