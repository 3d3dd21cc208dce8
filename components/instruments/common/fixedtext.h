#pragma once
#include <string>

// A number as the instruments read it: fixed, with that many digits after a
// decimal point, whatever the program's locale ("%.3f" in the C locale).
std::string FixedText(double value, int digits);
