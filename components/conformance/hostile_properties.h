#pragma once
// The conformance test's hostile pass over properties: a project (or a
// script) may set any writable property of a component to any value.

#include <string>
#include <vector>

namespace conformance {

// Every writable property of the component's own is set to NaN, ±inf, 0,
// -1, INT_MIN, 2^40, a text of a megabyte, an invalid UTF-8 and an empty text
// in turn, one property at a time: on a design view while editing, on an
// operator view while running, each put there followed by values on every
// input pin. On the operator view every property is then set at once to one
// value of each kind, each time with a run that starts from them. At the end
// it is saved and closed. A crash ends the test program; a hang, or memory
// that grows past kRunawayBytes, is found by a watchdog that names the
// component and the property and ends it too.
// Returns the faults found (a component that cannot be created; a put may refuse).
std::vector<std::string> CheckHostileProperties(const std::string& deliverable, const std::string& dir);

// How much the process's resident memory may grow while one component is
// tried before it counts as runaway memory.
inline constexpr long long kRunawayBytes = 2ll << 30;
// How long one step (a put, a run) may take before it counts as a hang, in seconds.
inline constexpr int kHangSeconds = 60;

}  // namespace conformance
