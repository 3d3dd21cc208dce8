/*
 * Maps pin type codes to names and colours through one constant table, and decides which codes may
 * be linked. The lookups go through rowOf, which gives null outside 1 to 26, and each then
 * supplies its own fallback. The link test uses a separate pair list.
 */
#include "host/model/pintypes.h"

#include <utility>

namespace {

struct TypeRow {
    const char* outName;
    const char* inName;
    // The style colours a declared pin, while linkColor and typeColor serve links and the watch
    // pane; they can differ, as in codes 19 and 20.
    PinTypeStyle style;
    COLORREF linkColor;
    COLORREF typeColor;
};

// One row per pair of codes (2k - 1 output, 2k input), k = 1 .. 13.
constexpr TypeRow kRows[13] = {
    {"OUT_SIGNAL", "IN_SIGNAL", {true, 0x008000, 0xA6FFA6, "F"}, 0x008000, 0xA6FFA6},
    {"OUT_BOOL", "IN_BOOL", {true, 0x000080, 0xA6A6FF, "B"}, 0x000080, 0xA6A6FF},
    {"OUT_POLYSIGNAL", "IN_POLYSIGNAL", {true, 0xFF9623, 0xFFDCB4, ""}, 0xFF9623, 0xFFDCB4},
    {"OUT_CONTROLS", "IN_CONTROLS", {true, 0x48B4AF, 0x9ED8D5, ""}, 0x00B0B0, 0x9ED8D5},
    {"OUT_POWER", "IN_POWER", {true, 0x959500, 0xC8C800, ""}, 0x959500, 0x959500},
    {"OUT_ALL", "IN_ALL", {true, 0x00DC00, 0xE8FFE8, "..."}, 0x00DC00, 0xE8FFE8},
    {"OUT_STRING", "IN_STRING", {true, 0x000000, 0xC0C0C0, "T"}, 0x000000, 0xC0C0C0},
    {nullptr, nullptr, {}, kDefaultLinkColor, 0xFFFFFF},  // 15, 16
    {"OUT_PARRAY", "IN_PARRAY", {true, 0xFF6A6A, 0xFFDFDF, "A"}, 0xFF6A6A, 0xFFE9E9},
    {"OUT_MANAGE", "IN_MANAGE", {true, 0x30C4F4, 0xCDFAFF, "i"}, 0x098AFF, 0xCDFAFF},
    {"OUT_PARRAY_STRING", "IN_PARRAY_STRING", {true, 0x777639, 0xBABB5E, "A"}, 0x777639, 0xBABB5E},
    {"OUT_EXCEL_INTERFACE", "IN_EXCEL_INTERFACE", {true, 0x1DE6B5, 0xA0E6B5, "E"}, 0x1DE6B5, 0xA0E6B5},
    {"OUT_DOUBLE", "IN_DOUBLE", {}, 0x00A600, 0xC0FFC0},  // declared colours stay as they were
};

// Codes 3 and 4 both give row 1. The range test must come first: for 0 the division truncates to
// row 0, a wrong match.
const TypeRow* rowOf(int pinType) {
    if (pinType < 1 || pinType > 26) return nullptr;
    return &kRows[(pinType - 1) / 2];
}

// The pairs (output, input) besides the two wildcards: an IN_ALL input takes
// anything, an OUT_ALL output feeds anything.
constexpr std::pair<int, int> kPairs[] = {
    {2, 1},   {4, 7},   {4, 3},   {6, 5},   {7, 2},   {8, 1},   {8, 3},   {14, 13}, {16, 15},
    {18, 17}, {19, 20}, {20, 19}, {21, 22}, {22, 21}, {23, 24}, {24, 23}, {26, 25},
};

}  // namespace

std::string GetPinTypeName(int pinType) {
    const TypeRow* row = rowOf(pinType);
    // Codes 15 and 16 have a row but null names, and building a string from null is undefined.
    if (!row || !row->outName) return "FORBIDDEN";
    return pinType % 2 ? row->outName : row->inName;
}

PinTypeStyle GetPinTypeStyle(int pinType) {
    const TypeRow* row = rowOf(pinType);
    return row ? row->style : PinTypeStyle{};
}

COLORREF GetLinkTypeColor(int pinType) {
    const TypeRow* row = rowOf(pinType);
    return row ? row->linkColor : kDefaultLinkColor;
}

COLORREF GetPinTypeColor(int pinType) {
    const TypeRow* row = rowOf(pinType);
    return row ? row->typeColor : 0xFFFFFF;
}

// Order matters: (2, 1) is listed but (1, 2) is not, so PinTypesLinkable asks both ways. The
// wildcards are tested before the list and without a range check. Codes 9 and 10 are in no pair,
// so they link only through 11 or 12.
bool CanLinkPinTypes(int a, int b) {
    if (a == 12 || b == 11) return true;
    for (const auto& [x, y] : kPairs)
        if (x == a && y == b) return true;
    return false;
}
