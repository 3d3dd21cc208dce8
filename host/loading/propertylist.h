#pragma once
// A component's own properties as the property pane lists them: every
// property its dispatch table declares with a known type name and a dispatch
// id below 200, in ascending id order, with the value read from the control.
// The framework's own properties (200 and above: identifiers, geometry,
// caption) are not in it, whatever is selected: the loader sets those from
// the standard attributes only.

#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/variant.h"

class COleControl;

struct PropertyEntry {
    std::string name;
    std::string help;
    std::string typeName;
    orv::com::VarType type = orv::com::VT_EMPTY;
    orv::com::DispId id = 0;
    orv::com::Variant value;  // empty when it could not be read
    bool writable = false;
};

inline constexpr orv::com::DispId kFirstFrameworkDispId = 200;

std::vector<PropertyEntry> LoadPropertyList(COleControl& control);
