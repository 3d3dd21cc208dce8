#pragma once
// The toggle switch's drawing as plain data: each part (nut, lever sides,
// pivot arc, knob, shadow) as numbers computed from the size and the
// position, so that the drawing scales with the control and tests read it.

#include <map>
#include <string>
#include <vector>

namespace orv::controls {

using SwitchParts = std::map<std::string, std::vector<float>>;

// "part_1" the nut's rectangle (x, y, width, height); "part_2" and "part_4"
// the lever's sides (x1, y1, x2, y2); "part_3" the pivot arc (x, y, width,
// height, start, sweep in degrees); "part_5" the knob (four Bézier points);
// "part_6", "part_8" the shadow's sides and "part_7" its end.
SwitchParts BuildSwitchParts(int width, int height, bool up);

}  // namespace orv::controls
