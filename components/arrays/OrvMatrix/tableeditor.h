#pragma once
// The matrix's table editor: the matrix in the grid control, its size, saving
// the text to a file and loading it from one.

#include <string>

class COrvBasicOle;

namespace matrix {

// Opens the editor modally over the component's window. The editor works on
// text itself: a size change rebuilds it from the grid, a load replaces it at
// once, OK rebuilds it from the grid once more; Cancel keeps it as it stands.
void EditTable(COrvBasicOle& owner, std::string& text);

}  // namespace matrix
