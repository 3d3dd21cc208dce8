#pragma once
// BIFF8 workbooks (".xls"): load one, read its cells, set cells to wide text,
// save it, or make a new one. The container is the compound file
// (compound.h); the "Workbook" stream is ours. Records the library does not
// change are copied as they are; the shared-string table is rebuilt from the
// strings the cells use, the sheets' stream offsets are fixed, and every
// other stream of the file is written back unchanged.
//
// Cells: text (shared strings, LABEL, RSTRING), numbers (NUMBER, RK, MULRK),
// booleans and errors (BOOLERR), blanks (BLANK, MULBLANK) and formulas with
// their cached values. Rows 0 to 65535, columns 0 to 255.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orv::office {

enum class CellKind {
    Empty,     // no cell
    Blank,     // a formatted cell without a value
    Number,
    Text,      // text of 8-bit characters
    WideText,  // text of 16-bit characters
    Boolean,
    Error,
    Formula,   // a formula; its cached value in number(), text() or boolean()
};

inline constexpr int kMaxRows = 65536;
inline constexpr int kMaxColumns = 256;
// The longest text a cell holds, in characters.
inline constexpr std::size_t kMaxCellChars = 32767;

struct CellValue {
    CellKind kind = CellKind::Empty;
    double number = 0;
    std::u16string text;
    bool boolean = false;
    std::uint8_t error = 0;
    CellKind cached = CellKind::Empty;  // a formula's cached value: Number, WideText, Boolean, Error or Empty
};

class Workbook {
public:
    Workbook();
    ~Workbook();
    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;

    // Reads a workbook file (a regular file of at most 256 MB, files.h);
    // false with the reason in error() (the workbook is then empty).
    bool load(const std::filesystem::path& path);
    bool loadBytes(const std::string& bytes);
    // A new workbook with sheets of these names (at least one).
    void create(const std::vector<std::string>& sheetNames);

    // Writes the workbook (the file is replaced whole, or left as it was on failure).
    bool save(const std::filesystem::path& path);
    bool saveBytes(std::string& out);

    const std::string& error() const { return error_; }

    int sheetCount() const;
    std::string sheetName(int sheet) const;
    // One past the last row and column holding a cell.
    int rowCount(int sheet) const;
    int columnCount(int sheet) const;

    CellKind kind(int sheet, int row, int column) const;
    CellValue cell(int sheet, int row, int column) const;
    // A text cell's text (or a formula's cached text) in UTF-8; "" for other kinds.
    std::string text(int sheet, int row, int column) const;

    // Makes the cell a wide-text cell holding the UTF-8 text (its format kept);
    // false when the place is out of the sheet's range or the text too long.
    bool setWideText(int sheet, int row, int column, const std::string& utf8);
    bool setNumber(int sheet, int row, int column, double value);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
    std::string error_;
};


}  // namespace orv::office
