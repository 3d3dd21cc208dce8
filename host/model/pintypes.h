#pragma once
// Pin types as the host knows them: names, the colours a declared pin takes,
// the link and watch colours, the one rule of which pin may feed which, and
// how a watched value is shown.

#include <cstdint>
#include <string>

using COLORREF = std::uint32_t;  // 0x00BBGGRR

// The drawing attributes a pin takes when it is declared with a pin type.
struct PinTypeStyle {
    bool known = false;  // false: the pin keeps its colours and letter
    COLORREF lineColor = 0;
    COLORREF fillColor = 0;
    const char* letter = "";
};

// "FORBIDDEN" for 15, 16 and every code outside 1 to 26.
std::string GetPinTypeName(int pinType);
PinTypeStyle GetPinTypeStyle(int pinType);
// Line colour of a link of that type; 0xFF8000 for a type without a row.
COLORREF GetLinkTypeColor(int pinType);
// Fill colour of the type in the watch pane; 0xFFFFFF for a type without a row.
COLORREF GetPinTypeColor(int pinType);

// Whether an output of type a may feed an input of type b. The design canvas
// asks it in both orders and accepts a link when either answer is true.
bool CanLinkPinTypes(int a, int b);
// The answer the canvas acts on: either order.
inline bool PinTypesLinkable(int a, int b) { return CanLinkPinTypes(a, b) || CanLinkPinTypes(b, a); }

inline constexpr COLORREF kDefaultLinkColor = 0xFF8000;
inline constexpr COLORREF kManagerLinkColor = 0x098AFF;
inline constexpr COLORREF kHoveredPinFill = 0x04FF49;
