#pragma once
// The text a component sends with a value it has made, when that text ends
// with the component's identifier (sHelpString). Projects made with earlier
// versions expect the identifier glued on without a separator ("ab" with "S"
// gives "abS"); peers parse for that, so it stays the default. The switch is
// process-wide: one program either keeps the old form for every component or
// sends the value's text alone.

#include <string>

namespace orv {

// The text to send: text followed by help while the old form holds, text alone otherwise.
std::string WithHelpText(const std::string& text, const std::string& help);

// Whether the identifier is appended (on unless switched off).
bool HelpTextAppended();
void SetHelpTextAppended(bool on);

}  // namespace orv
