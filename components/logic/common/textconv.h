#pragma once
// What the string blocks and the converters share: number texts that do not
// depend on the process locale and splitting a text at a separator (the
// host's shared string array and float buffer are the framework's:
// framework/sharedbuffers.h).

#include <cstdint>
#include <string>
#include <vector>

#include "components/logic/common/block.h"
#include "framework/sharedbuffers.h"

namespace textconv {

// A number printed with a fixed count of decimals (0 to 6) and a point,
// whatever the locale; trailing zeros after the point go, then a trailing
// point ("2.50" -> "2.5", "3.000" -> "3").
std::string FormatTrimmed(double v, int decimals);

// The number a text starts with, as a C "%f" scan reads it (white space
// skipped, reading stops at the first character that does not fit), with the
// point as the decimal separator whatever the locale; 0 when none.
float ScanFloat(const std::string& text);

// The pieces of a text each followed by the separator (empty ones included);
// text after the last separator is dropped unless keepTail and it is not empty.
std::vector<std::string> Split(const std::string& text, const std::string& separator, bool keepTail);

// The code-point position in a UTF-8 text of a byte position.
std::size_t CodePointIndex(const std::string& text, std::size_t bytePos);

// A byte of the Cyrillic ANSI code page as a UTF-8 text ("" for 0).
std::string AnsiCharToUtf8(std::uint8_t byte);

}  // namespace textconv
