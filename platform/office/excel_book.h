#pragma once
// A workbook as the "Excel.Application" stand-in holds it: named worksheets of
// cells, each holding a value of the kind it was given (a number, a text, a
// truth value). A workbook is read from an ".xlsx" package (libzip, pugixml)
// or a BIFF8 ".xls" (workbook.h), told apart by their content, through the
// bounded reader (files.h); every part of a package is bounded before it is
// inflated, and a package whose entries climb out of it ("..", an absolute
// name) is refused whole.
//
// Saving in the format it was read from keeps the rest of the file: an
// ".xlsx" gets only its changed sheets and its shared strings rewritten, every
// other part copied as it was; an ".xls" gets its changed cells through the
// BIFF8 library. A new workbook, or one saved in the other format, is written
// anew (".xlsx" by libxlsxwriter), its values only. A file is replaced whole
// or left as it was.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/variant.h"

namespace orv::office {

// The file formats of SaveAs.
inline constexpr int kXlOpenXMLWorkbook = 51;  // ".xlsx"
inline constexpr int kXlExcel8 = 56;           // ".xls"

// The largest part of a package inflated, and all parts read together.
inline constexpr std::uint64_t kMaxPackagePartBytes = 128ull << 20;
inline constexpr std::uint64_t kMaxPackageInflatedBytes = 512ull << 20;

// The grids: an ".xlsx" and a new workbook, and one read from ".xls".
inline constexpr int kXlsxRows = 1048576, kXlsxColumns = 16384;
inline constexpr int kXlsRows = 65536, kXlsColumns = 256;
// The longest text of a cell, in UTF-16 units.
inline constexpr std::size_t kMaxCellTextUnits = 32767;

// A cell's place, row and column from 1.
struct CellAt {
    int row = 1;
    int column = 1;
    friend auto operator<=>(const CellAt&, const CellAt&) = default;
};

using SheetCells = std::map<CellAt, com::Variant>;

enum class BookFormat { New, Xlsx, Xls };

class ExcelBook {
public:
    ExcelBook();
    ~ExcelBook();
    ExcelBook(ExcelBook&&) noexcept;
    ExcelBook& operator=(ExcelBook&&) noexcept;

    // A new workbook of one empty sheet.
    void create(const std::string& sheetName);
    // Reads a workbook file; false with the reason in error() (the book is then empty).
    bool load(const std::filesystem::path& path);
    bool loadBytes(const std::string& bytes);
    // Writes the workbook in that format (kXlOpenXMLWorkbook or kXlExcel8);
    // false with the reason in error(), the file then as it was. The book then
    // counts as read from what it wrote.
    bool save(const std::filesystem::path& path, int fileFormat);
    bool saveBytes(int fileFormat, std::string& out);
    const std::string& error() const { return error_; }

    BookFormat format() const;
    int maxRows() const;
    int maxColumns() const;

    int sheetCount() const;
    const std::string& sheetName(int sheet) const;
    // The cells of a sheet that hold a value.
    const SheetCells& cells(int sheet) const;
    // The cell's value; empty for an empty cell or a place outside the sheets.
    com::Variant cell(int sheet, CellAt at) const;
    // Sets a cell: an empty value empties it; integers, floating values,
    // texts and truth values are kept as given. False (with error()) for a
    // place outside the grid, another kind of value or a text too long.
    bool setCell(int sheet, CellAt at, const com::Variant& value);
    // Whether a cell changed since it was read or saved.
    bool changed() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::string error_;
};

// A file's content is an ".xlsx" package (a zip) or a compound file.
bool looksLikeZip(const std::string& bytes);

}  // namespace orv::office
