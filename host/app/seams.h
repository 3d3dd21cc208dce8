#pragma once
// The seams of the program's frame: the std::function members and hooks
// through which one part of the host reaches another. The program fills
// them as it builds its frame; one left empty makes its command or notice
// do nothing, so the program's own test lists every one that is unset.

#include <string>
#include <vector>

namespace orv::app {

class CCorvane2App;

// The seams of the running program that are unset, by name ("frame.save",
// "pages.watchAdd", ...). Seams that work by a default of their own when
// unset (the close handler, the class lookup, the menu popup, the help
// viewer, the build question) are not listed.
std::vector<std::string> UnsetSeams(CCorvane2App& app);

// The seams that nothing in this system fills: their commands stay disabled.
// Undo and select all have no work of their own; no auxiliary object is ever
// attached to a component.
inline const std::vector<std::string> kSeamsWithoutWork = {
    "frame.selectAll", "frame.undo", "frame.destroyAuxiliary",
};

}  // namespace orv::app
