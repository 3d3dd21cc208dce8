#pragma once
// How indicators write numbers: the decimals texts of a Digits property
// ("1" for none, "0.1" for one decimal … "0.000001" for six), the number forms
// (octal, decimal, hexadecimal) and fixed-point text that reads the same in
// every process locale. No Qt here: any component library may use it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::ind {

// The texts of 0 to 6 decimals, matched exactly (case and all).
inline constexpr std::array<std::string_view, 7> kDigitsTexts = {"1",     "0.1",    "0.01",    "0.001",
                                                                 "0.0001", "0.00001", "0.000001"};
// The number of decimals a text names; nothing for a text not in the list.
std::optional<int> DigitsFromText(std::string_view text);
// The text of a number of decimals; "1" for 0 and for anything outside 1 to 6.
std::string_view DigitsText(int decimals);

// The forms a digital indicator writes a number in.
enum NumberForm : std::int32_t { kOctal = 0, kDecimal = 1, kHexadecimal = 2 };

// The value printed with that many decimals (the nearest such number, as
// "%0.Nf" prints it), with a point whatever the locale; "nan", "inf" and
// "-inf" for what is not a finite number.
std::string FixedText(double value, int decimals);

// The text of a value in a form: octal and hexadecimal print the integer
// truncated toward zero (NaN gives 0, values beyond 32 bits the nearest end of
// the range) as an unsigned 32-bit number (-1 is "ffffffff"); decimal prints
// the truncated integer for 0 decimals, else the value with 1 to 6 decimals.
// Nothing for a form or a number of decimals outside those.
std::optional<std::string> FormatNumber(float value, std::int32_t form, std::int32_t decimals);

}  // namespace orv::ind
