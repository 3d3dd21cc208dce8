#pragma once
// Text conversions of the office formats.

#include <cstdint>
#include <string>

namespace orv::office {

// UTF-8 and UTF-16 (invalid UTF-8 bytes become U+FFFD).
std::u16string utf16FromUtf8(const std::string& s);
std::string utf8FromUtf16(const std::u16string& s);

// A character of an 8-bit code page (1251 Cyrillic; any other page is read as 1252).
char16_t charFromCodePage(std::uint8_t byte, int codePage);

}  // namespace orv::office
