#pragma once
// The rules every component library keeps, checked through its real plugin.
// Each check returns what is wrong, one line a fault; nothing when the
// library keeps the rule.

#include <string>
#include <vector>

class COleControl;

namespace conformance {

using Faults = std::vector<std::string>;

// Created on a design view and on an operator view.
Faults CheckCreation(const std::string& deliverable, const std::string& dir);
// Pin ids 1..n in declaration order, each direction agreeing with its pin
// type, no pin refused at declaration, the property-manager pin last (a
// component without one says so in its declaration).
Faults CheckPins(const std::string& deliverable, const std::string& dir);
// The fixed members 206-255 answer and no two members share a name.
Faults CheckMembers(const std::string& deliverable, const std::string& dir);
// Initialised, its properties changed, saved, loaded into a new instance and
// saved again: the two saves hold the same properties of the component's own.
Faults CheckPersistence(const std::string& deliverable, const std::string& dir);
// Run, stop and close leave no window, timer or thread behind.
Faults CheckLifecycle(const std::string& deliverable, const std::string& dir);
// Every input pin, while running and while editing, takes NaN, ±inf,
// INT_MIN, an empty and an invalid UTF-8 text, and arrays of 0 and 500,001
// elements without a crash.
Faults CheckHostileInputs(const std::string& deliverable, const std::string& dir);

// Gives each of the control's own writable properties another value that its
// put takes (what it refuses keeps its value).
void ChangeEveryProperty(COleControl& control);

// Registers the library and gives the class id it registers: from the
// library's GetCompInfo, or, for the libraries that export none, from its
// catalogue row.
std::string RegisteredClassId(const std::string& deliverable, const std::string& dir, std::string* error);

// Registers the stand-in controls components create (the Server, Unit, path,
// log and grid controls) into the process's settings store.
void RegisterStandIns();

}  // namespace conformance
