#pragma once
// The rules of the component kit, and the program's own round trip of a
// component through a project file. Each check returns what is wrong, one
// line a fault, as the checks of checks.h do.

#include <string>

#include "components/conformance/checks.h"

namespace conformance {

// Every member with a row starts at the row's default: as the component is
// made (a member whose initialiser says other than the default its row
// writes) and, for a component declared through the kit's handles, after a
// new instance's first load.
Faults CheckRowDefaults(const std::string& deliverable, const std::string& dir);
// Every input pin of a component declared through the kit's handles has a
// handler.
Faults CheckPinHandlers(const std::string& deliverable, const std::string& dir);
// Placed on a page (both copies), every writable property given another
// value, written by the project writer and loaded by the project loader into
// a fresh model: every property the file holds comes back as it was (for a
// component declared through the kit's handles).
Faults CheckProjectRoundTrip(const std::string& deliverable, const std::string& dir);

}  // namespace conformance
