/*
 * Keeps curves in a fixed table of named slots and turns their names, colours and precisions into
 * text and back. Store looks a name up first and takes a free slot only when that fails, so a name
 * that ExchangeSlots restored before any data arrived keeps its slot and colour for that curve.
 * Store also records a slot's extremes, which Range merges without going through the values again.
 * Colours are matched by slot position, not by curve name.
 */
#include "components/plots/common/curves/curveslots.h"

#include <algorithm>
#include <cstdio>

#include "platform/ole/propexchange.h"

namespace orv::plots {

CurveSlots::Stored CurveSlots::Store(const std::string& name, const float* data, std::int32_t count) {
    if (!data || count < 1 || name.empty()) return Stored::Ignored;
    int slot = Find(name);
    Stored stored = Stored::Replaced;
    if (slot < 0) {
        slot = FindFree();
        if (slot < 0) return Stored::Full;
        stored = Stored::Added;
    }
    CurveSlot& s = slots_[std::size_t(slot)];
    s.name = name;
    s.data.assign(data, data + count);
    // The copy has at least one value here, since a count below 1 returned above, so both
    // iterators can be dereferenced.
    const auto [low, high] = std::minmax_element(s.data.begin(), s.data.end());
    s.minimum = *low;
    s.maximum = *high;
    return stored;
}

int CurveSlots::Find(const std::string& name) const {
    for (int i = 0; i < kCurveSlots; ++i)
        if (slots_[std::size_t(i)].named() && slots_[std::size_t(i)].name == name) return i;
    return -1;
}

int CurveSlots::FindFree() const {
    for (int i = 0; i < kCurveSlots; ++i)
        if (!slots_[std::size_t(i)].named()) return i;
    return -1;
}

int CurveSlots::Named() const {
    return int(std::count_if(slots_.begin(), slots_.end(), [](const CurveSlot& s) { return s.named(); }));
}

void CurveSlots::Clear() {
    for (CurveSlot& s : slots_) {
        s.name.clear();
        s.data.clear();
        // clear() alone would keep the capacity; this asks for the memory back.
        s.data.shrink_to_fit();
        s.minimum = s.maximum = 0;
    }
}

void CurveSlots::Preset() {
    for (std::size_t i = 0; i < kPresetColours.size(); ++i) slots_[i].colour = kPresetColours[i];
}

void CurveSlots::Range(float& low, float& high) const {
    for (const CurveSlot& s : slots_) {
        // After ExchangeSlots a slot can have a name but no data. Its extremes of 0 would widen
        // the range: 5 to 9 would become 0 to 9.
        if (!s.named() || s.data.empty()) continue;
        low = std::min(low, s.minimum);
        high = std::max(high, s.maximum);
    }
}

std::string PrecisionText(std::int32_t index) {
    static const char* const texts[] = {"1", "0.1", "0.01", "0.001", "0.0001", "0.00001"};
    return index >= 0 && index < 6 ? texts[index] : "0.000001";
}

std::int32_t PrecisionIndex(const std::string& text) {
    // The match is exact, so "0.10" is not taken for "0.1" and gives 6.
    for (std::int32_t i = 0; i < 6; ++i)
        if (text == PrecisionText(i)) return i;
    return 6;
}

std::string Literal(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

std::string CurveLabel(const std::string& name, std::int32_t precision, const std::string& units) {
    // Name "P%", precision 2 and units "bar" give "P%% = %.2f bar", leaving one active
    // placeholder.
    return Literal(name) + " = %." + std::to_string(precision) + "f " + Literal(units);
}

std::string ColoursText(const CurveSlots& slots) {
    std::string text;
    for (const CurveSlot& s : slots.all()) text += std::to_string(std::int32_t(s.colour)) + ";";
    return text;
}

void ReadColoursText(const std::string& text, CurveSlots& slots) {
    std::size_t at = 0;
    int slot = 0;
    for (std::size_t end; slot < kCurveSlots && (end = text.find(';', at)) != std::string::npos; at = end + 1) {
        int c = 0;
        // An unreadable piece still uses up its slot, so later colours stay in place: "255;x;128;"
        // sets slots 0 and 2 and leaves slot 1 as it was.
        if (std::sscanf(text.substr(at, end - at).c_str(), "%d", &c) == 1) slots[slot].colour = std::uint32_t(c);
        ++slot;
    }
}

void ExchangeSlots(CPropExchange* px, CurveSlots& slots, const std::int32_t* colourDefault) {
    for (CurveSlot& s : slots.all()) {
        px->Exchange("Идентификатор графика", s.name, std::string());
        auto colour = std::int32_t(s.colour);
        if (colourDefault) px->Exchange("Цвет графика", colour, *colourDefault);
        else px->Exchange("Цвет графика", colour);
        s.colour = std::uint32_t(colour);
    }
}

void ExchangeGridColour(CPropExchange* px, std::int32_t& grid, std::int32_t def, std::uint32_t since) {
    px->Exchange(px->GetVersion() >= since ? "Цвет сетки" : "Цвет фона", grid, def);
}

}  // namespace orv::plots
