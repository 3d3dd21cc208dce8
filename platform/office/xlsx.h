#pragma once
// The ".xlsx" package of a workbook (a zip of XML parts): its worksheets
// read, changed cells written into their parts with every other part copied
// as it was, or a new package written by libxlsxwriter. Used by ExcelBook.

#include <string>
#include <vector>

#include "platform/office/excel_book.h"

namespace orv::office::xlsx {

struct Sheet {
    std::string name;
    std::string part;  // the worksheet's part in the package ("xl/worksheets/sheet1.xml")
    SheetCells cells;
};

struct Package {
    std::string bytes;          // the zip
    std::vector<Sheet> sheets;  // the worksheets, in the workbook's order (chart sheets left out)
    std::string sharedStrings;  // the shared strings' part; empty when the package has none
};

// Reads the package (and with withCells the worksheets' cells); false with
// the reason in why.
bool read(std::string bytes, Package& out, std::string& why, bool withCells = true);

// What changed in one worksheet: its cells as they are now and the places changed.
struct SheetChange {
    std::size_t sheet = 0;
    const SheetCells* cells = nullptr;
    std::vector<CellAt> changed;  // ascending
};
// The package with the changes written into their worksheets' parts (texts
// into the shared strings, or inline where the package has none); every
// other part is copied as it was.
bool edit(const Package& package, const std::vector<SheetChange>& changes, std::string& out, std::string& why);

struct NewSheet {
    std::string name;
    const SheetCells* cells = nullptr;
};
// A new package of these worksheets and their values.
bool write(const std::vector<NewSheet>& sheets, std::string& out, std::string& why);

// "A1" for row 1, column 1; "XFD1048576" for the last cell of the grid.
std::string cellName(CellAt at);
// The place a cell name gives, false for a name outside the ".xlsx" grid.
bool parseCellName(std::string_view name, CellAt& at);

}  // namespace orv::office::xlsx
