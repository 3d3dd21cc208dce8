#pragma once
// The deterministic array's settings sheet: the source (a table, a file or a
// formula) with the table editor on the grid control, the file choice and the
// formula dialog.

#include <cstdint>
#include <string>
#include <vector>

class QWidget;

namespace detarray {

struct Point {
    float x = 0;
    float y = 0;
};

struct Settings {
    std::int32_t kind = 0;  // 0 table, 1 file, 2 formula
    std::int32_t tableSize = 0;
    std::vector<Point> points;
    std::string fileName;
    std::int32_t formulaCount = 0;
    float start = 0, finish = 0;
    std::int32_t dependence = 0;  // 0 constant, 1 linear, 2 quadratic, 3 exponential
    float constant = 0, klin = 0, blin = 0, asqr = 0, bsqr = 0, csqr = 0, kexp = 1;
};

// Shows the sheet modally; true (settings changed) on OK, false and settings
// untouched on Cancel.
bool EditSettings(QWidget* parent, Settings& settings);

}  // namespace detarray
