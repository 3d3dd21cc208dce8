#pragma once
// Numbers as the host's files hold them: decimal text with a point, the same
// under every locale. Integers carry no leading zeros and no plus sign;
// floating values are the shortest text that reads back to the same value.

#include <cstdint>
#include <string>
#include <string_view>

namespace persistence {

std::string IntegerText(std::int64_t value);
// The same text written into the caller's buffer; the view is into it.
std::string_view WriteIntegerText(std::int64_t value, char (&buffer)[24]);
std::string UnsignedText(std::uint64_t value);
std::string FloatText(float value);
std::string DoubleText(double value);

}  // namespace persistence
