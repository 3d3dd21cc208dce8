#pragma once
// IPv4 addresses as the archive client keeps them: four bytes, first octet
// first (network byte order), as they travel in a relay frame.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv::archive {

using IPv4Address = std::array<std::uint8_t, 4>;

// "a.b.c.d" of the four bytes, first octet first.
std::string FormatIPv4(const IPv4Address& address);

// A dotted quad: nothing for a text of 6 characters or fewer; leading white
// space is skipped; then four decimal numbers of 0 to 255 joined by ".", each
// "." followed by a digit. What follows the fourth number is not read.
std::optional<IPv4Address> ParseIPv4(std::string_view text);

}  // namespace orv::archive
