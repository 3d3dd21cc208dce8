#pragma once
// The font style of a style name as components store it, with the values of
// the drawing layer's font styles: "FontStyleRegular" 0, "FontStyleBold" 1,
// "FontStyleItalic" 2, "FontStyleBoldItalic" 3, "FontStyleUnderline" 4,
// "FontStyleStrikeout" 8. The comparison is exact and case-sensitive; any
// other text gives 0.

#include <string_view>

inline int FontStyleFromName(std::string_view name) {
    static constexpr struct {
        std::string_view name;
        int style;
    } styles[] = {{"FontStyleRegular", 0},   {"FontStyleBold", 1},      {"FontStyleItalic", 2},
                  {"FontStyleBoldItalic", 3}, {"FontStyleUnderline", 4}, {"FontStyleStrikeout", 8}};
    for (const auto& s : styles)
        if (name == s.name) return s.style;
    return 0;
}
