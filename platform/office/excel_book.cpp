/*
 * Keeps a workbook in memory as sheets of plain values and moves it between bytes, files and its
 * callers. Loading tells the format by the leading bytes, parses into a fresh Impl and fills the
 * sheets from it, while the parsed source stays beside them. Reads then look at the sheets alone,
 * and setCell also records which positions changed. Saving in the source's own format applies just
 * those positions to the source; saving in the other format, or saving a new book, writes from the
 * sheets. After a successful save the written bytes become the new source and the change marks are
 * cleared.
 */
#include "platform/office/excel_book.h"

#include <cmath>
#include <set>

#include "platform/office/compound.h"
#include "platform/office/files.h"
#include "platform/office/textcodec.h"
#include "platform/office/workbook.h"
#include "platform/office/xlsx.h"

namespace orv::office {

namespace {

struct Sheet {
    std::string name;
    SheetCells cells;
    // Positions set or cleared since the load or the last successful save. A cleared cell is
    // listed here but missing from cells, which is how a save learns of it.
    std::set<CellAt> changed;
};

// The texts Excel shows for the error values of BIFF8 cells.
std::string errorText(std::uint8_t code) {
    switch (code) {
    case 0x00: return "#NULL!";
    case 0x07: return "#DIV/0!";
    case 0x0F: return "#VALUE!";
    case 0x17: return "#REF!";
    case 0x1D: return "#NAME?";
    case 0x24: return "#NUM!";
    default: return "#N/A";
    }
}

// A formula cell yields the result stored with it, not its expression. An error turns into its
// text: a formula whose cached kind is Error with code 0x07 reads as the string "#DIV/0!".
com::Variant valueOf(const CellValue& v) {
    const CellKind kind = v.kind == CellKind::Formula ? v.cached : v.kind;
    switch (kind) {
    case CellKind::Number: return com::Variant(v.number);
    case CellKind::Text:
    case CellKind::WideText: return com::Variant(utf8FromUtf16(v.text));
    case CellKind::Boolean: return com::Variant(v.boolean);
    case CellKind::Error: return com::Variant(errorText(v.error));
    default: return {};
    }
}

bool isNumberKind(com::VarType t) {
    switch (t) {
    case com::VT_I2:
    case com::VT_I4:
    case com::VT_INT:
    case com::VT_I8:
    case com::VT_UI1:
    case com::VT_UI4:
    case com::VT_UI8:
    case com::VT_R4:
    case com::VT_R8: return true;
    default: return false;
    }
}

// The caller must have ruled out texts, truth values and empties. Whole numbers above 2^53 lose
// their last digits here: 9007199254740993 becomes 9007199254740992.
double numberOf(const com::Variant& v) {
    if (v.type() == com::VT_R4) return v.r4();
    if (v.type() == com::VT_R8) return v.r8();
    if (v.type() == com::VT_UI1 || v.type() == com::VT_UI4 || v.type() == com::VT_UI8) return static_cast<double>(v.u8());
    return static_cast<double>(v.i8());
}

// Puts a value into a BIFF8 cell (row and column from 1); a truth value as
// 1 or 0, an empty cell as an empty text: the library writes only those kinds.
bool putBiff(Workbook& book, int sheet, CellAt at, const com::Variant& value) {
    // The library counts from 0, so the cell {1, 1} goes to (0, 0).
    if (value.type() == com::VT_BSTR) return book.setWideText(sheet, at.row - 1, at.column - 1, value.str());
    if (value.type() == com::VT_BOOL) return book.setNumber(sheet, at.row - 1, at.column - 1, value.i4() != 0 ? 1 : 0);
    if (value.isEmpty()) return book.setWideText(sheet, at.row - 1, at.column - 1, "");
    return book.setNumber(sheet, at.row - 1, at.column - 1, numberOf(value));
}

// The getters return references, so a sheet number out of range needs an object that outlives the
// call.
const SheetCells kNoCells;
const std::string kNoName;

}  // namespace

// A sheet has the same index in sheets as in the package or biff it was read from; saves rely on
// that to address changes. format tells which of the two sources is in use, and New means neither.
struct ExcelBook::Impl {
    BookFormat format = BookFormat::New;
    std::vector<Sheet> sheets;
    xlsx::Package package;  // read from ".xlsx"
    Workbook biff;          // read from ".xls"
};

ExcelBook::ExcelBook() : impl_(std::make_unique<Impl>()) {}
ExcelBook::~ExcelBook() = default;
// A moved-from book has a null impl_; before other use it needs create, load, loadBytes or an
// assignment, which give it a new one.
ExcelBook::ExcelBook(ExcelBook&&) noexcept = default;
ExcelBook& ExcelBook::operator=(ExcelBook&&) noexcept = default;

// Input shorter than four bytes, even empty, compares unequal and gives false.
bool looksLikeZip(const std::string& bytes) { return bytes.compare(0, 4, "PK\x03\x04") == 0; }

void ExcelBook::create(const std::string& sheetName) {
    impl_ = std::make_unique<Impl>();
    impl_->sheets.push_back({sheetName, {}, {}});
    error_.clear();
}

bool ExcelBook::load(const std::filesystem::path& path) {
    std::string bytes;
    if (!readOfficeFile(path, bytes, error_)) {
        impl_ = std::make_unique<Impl>();
        return false;
    }
    return loadBytes(bytes);
}

// Fills a separate Impl and installs it at the end, so no half-read book is ever visible. A
// failure does not keep the former book: it leaves one without sheets, which saveBytes refuses to
// write.
bool ExcelBook::loadBytes(const std::string& bytes) {
    auto next = std::make_unique<Impl>();
    error_.clear();
    if (looksLikeZip(bytes)) {
        if (!xlsx::read(bytes, next->package, error_)) {
            impl_ = std::make_unique<Impl>();
            return false;
        }
        for (xlsx::Sheet& s : next->package.sheets) next->sheets.push_back({s.name, std::move(s.cells), {}});
        // A moved-from map has no guaranteed content; clearing leaves the package's sheets
        // definitely without cells, as the values now live in next->sheets.
        for (xlsx::Sheet& s : next->package.sheets) s.cells.clear();
        next->format = BookFormat::Xlsx;
    } else if (looksLikeCompoundFile(bytes)) {
        std::string why;
        const auto file = parseCompoundFile(bytes, why);
        // A password-protected .xlsx is wrapped in a compound file with this stream, so it must be
        // recognised before the bytes are tried as .xls. If parsing fails, the reason is dropped
        // and the .xls reader below reports its own error.
        if (file && file->stream("EncryptedPackage")) {
            error_ = "книга защищена паролем на открытие: такие книги здесь не открываются";
            impl_ = std::make_unique<Impl>();
            return false;
        }
        if (!next->biff.loadBytes(bytes)) {
            error_ = next->biff.error();
            impl_ = std::make_unique<Impl>();
            return false;
        }
        for (int s = 0; s < next->biff.sheetCount(); ++s) {
            Sheet sheet{next->biff.sheetName(s), {}, {}};
            const int rows = next->biff.rowCount(s), columns = next->biff.columnCount(s);
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < columns; ++c) {
                    if (next->biff.kind(s, r, c) == CellKind::Empty) continue;
                    com::Variant v = valueOf(next->biff.cell(s, r, c));
                    // Cells that give no value, such as a formula with an empty cached result, are
                    // left out: a position missing from the map reads as empty.
                    if (!v.isEmpty()) sheet.cells[{r + 1, c + 1}] = std::move(v);
                }
            next->sheets.push_back(std::move(sheet));
        }
        next->format = BookFormat::Xls;
    } else {
        error_ = "это не книга Excel";
        impl_ = std::make_unique<Impl>();
        return false;
    }
    impl_ = std::move(next);
    return true;
}

// Leaves the change marks in place, so calling it again, or after a failure, applies the same
// changes once more. Clearing them is up to save.
bool ExcelBook::saveBytes(int fileFormat, std::string& out) {
    error_.clear();
    Impl& b = *impl_;
    if (b.sheets.empty()) {
        error_ = "в книге нет листов";
        return false;
    }
    if (fileFormat == kXlOpenXMLWorkbook) {
        if (b.format == BookFormat::Xlsx) {
            std::vector<xlsx::SheetChange> changes;
            for (std::size_t i = 0; i < b.sheets.size(); ++i)
                if (!b.sheets[i].changed.empty())
                    changes.push_back({i, &b.sheets[i].cells, {b.sheets[i].changed.begin(), b.sheets[i].changed.end()}});
            // An untouched .xlsx is returned byte for byte.
            if (changes.empty()) {
                out = b.package.bytes;
                return true;
            }
            return xlsx::edit(b.package, changes, out, error_);
        }
        // Names and values are all that is passed on here, so a formula read from .xls is written
        // as its last result.
        std::vector<xlsx::NewSheet> sheets;
        for (const Sheet& s : b.sheets) sheets.push_back({s.name, &s.cells});
        return xlsx::write(sheets, out, error_);
    }
    if (fileFormat == kXlExcel8) {
        // A new or .xlsx book may hold cells beyond the .xls limits. Checking first means that
        // nothing is put into b.biff when the save is refused.
        for (const Sheet& s : b.sheets)
            for (const auto& [at, value] : s.cells)
                if (at.row > kXlsRows || at.column > kXlsColumns) {
                    error_ = "на листе \"" + s.name + "\" есть ячейки за пределами листа .xls (" +
                             std::to_string(kXlsRows) + " строк, " + std::to_string(kXlsColumns) + " столбцов)";
                    return false;
                }
        if (b.format == BookFormat::Xls) {
            for (std::size_t i = 0; i < b.sheets.size(); ++i)
                for (const CellAt& at : b.sheets[i].changed) {
                    const auto it = b.sheets[i].cells.find(at);
                    // A changed position without a value was cleared, and the empty Variant makes
                    // putBiff overwrite the old content.
                    if (!putBiff(b.biff, static_cast<int>(i), at, it == b.sheets[i].cells.end() ? com::Variant() : it->second)) {
                        error_ = b.biff.error().empty() ? "ячейка не записана" : b.biff.error();
                        return false;
                    }
                }
            if (!b.biff.saveBytes(out)) {
                error_ = b.biff.error();
                return false;
            }
            return true;
        }
        // The sheets are created in the order of b.sheets, so the index i below addresses the same
        // sheet in both.
        Workbook fresh;
        std::vector<std::string> names;
        for (const Sheet& s : b.sheets) names.push_back(s.name);
        fresh.create(names);
        for (std::size_t i = 0; i < b.sheets.size(); ++i)
            for (const auto& [at, value] : b.sheets[i].cells)
                if (!putBiff(fresh, static_cast<int>(i), at, value)) {
                    error_ = fresh.error().empty() ? "ячейка не записана" : fresh.error();
                    return false;
                }
        if (!fresh.saveBytes(out)) {
            error_ = fresh.error();
            return false;
        }
        return true;
    }
    error_ = "формат файла " + std::to_string(fileFormat) + " не поддерживается (только 51 .xlsx и 56 .xls)";
    return false;
}

bool ExcelBook::save(const std::filesystem::path& path, int fileFormat) {
    std::string bytes;
    if (!saveBytes(fileFormat, bytes)) return false;
    // The file is replaced before the book's own state is touched; if that fails, the source and
    // the change marks stay as they were and the save can be repeated.
    if (!replaceFile(path, bytes, error_)) return false;
    // The book is now what it wrote: later saves change that file.
    Impl& b = *impl_;
    if (fileFormat == kXlOpenXMLWorkbook) {
        xlsx::Package package;
        if (xlsx::read(bytes, package, error_, false)) {
            b.package = std::move(package);
            b.format = BookFormat::Xlsx;
        } else {
            b.format = BookFormat::New;  // written anew at the next save
            error_.clear();
        }
    } else {
        // saveBytes accepts two formats, so this branch is .xls. If the written bytes cannot be
        // read back, New makes the next save build the file from the sheets.
        Workbook written;
        if (written.loadBytes(bytes)) {
            b.biff = std::move(written);
            b.format = BookFormat::Xls;
        } else {
            b.format = BookFormat::New;
        }
    }
    // These changes are now in the adopted source, or, with format New, will be written along with
    // the rest.
    for (Sheet& s : b.sheets) s.changed.clear();
    return true;
}

BookFormat ExcelBook::format() const { return impl_->format; }
// A new book gets the .xlsx limits, so a row too far down for .xls is accepted by setCell and
// refused when saving as .xls. Saving as .xls and reading it back narrows the limits from then on.
int ExcelBook::maxRows() const { return impl_->format == BookFormat::Xls ? kXlsRows : kXlsxRows; }
int ExcelBook::maxColumns() const { return impl_->format == BookFormat::Xls ? kXlsColumns : kXlsxColumns; }
int ExcelBook::sheetCount() const { return static_cast<int>(impl_->sheets.size()); }

const std::string& ExcelBook::sheetName(int sheet) const {
    return sheet >= 0 && sheet < sheetCount() ? impl_->sheets[static_cast<std::size_t>(sheet)].name : kNoName;
}

const SheetCells& ExcelBook::cells(int sheet) const {
    return sheet >= 0 && sheet < sheetCount() ? impl_->sheets[static_cast<std::size_t>(sheet)].cells : kNoCells;
}

com::Variant ExcelBook::cell(int sheet, CellAt at) const {
    const SheetCells& c = cells(sheet);
    const auto it = c.find(at);
    return it == c.end() ? com::Variant() : it->second;
}

// Checks come before any change, so a refused value leaves the cell and its mark as they were.
bool ExcelBook::setCell(int sheet, CellAt at, const com::Variant& given) {
    if (sheet < 0 || sheet >= sheetCount()) {
        error_ = "нет такого листа";
        return false;
    }
    if (at.row < 1 || at.row > maxRows() || at.column < 1 || at.column > maxColumns()) {
        error_ = "ячейка (" + std::to_string(at.row) + ", " + std::to_string(at.column) + ") за пределами листа";
        return false;
    }
    com::Variant value = given.value();
    if (value.type() == com::VT_BSTR) {
        // Bytes that are no UTF-8 are kept as U+FFFD: a file holds characters only.
        const std::u16string units = utf16FromUtf8(value.str());
        // The limit counts UTF-16 units, so a character outside the basic plane, such as an emoji,
        // takes two.
        if (units.size() > kMaxCellTextUnits) {
            error_ = "текст длиннее " + std::to_string(kMaxCellTextUnits) + " знаков";
            return false;
        }
        value = com::Variant(utf8FromUtf16(units));
        // An empty text is treated as clearing the cell, which keeps empty strings set here out of
        // the map.
        if (value.str().empty()) value = com::Variant();
    } else if (isNumberKind(value.type())) {
        if (!std::isfinite(numberOf(value))) {
            error_ = "значение не является конечным числом";
            return false;
        }
    } else if (value.type() != com::VT_BOOL && !value.isEmpty()) {
        error_ = "значение вида " + com::varTypeName(value.type()) + " не помещается в ячейку";
        return false;
    }
    Sheet& s = impl_->sheets[static_cast<std::size_t>(sheet)];
    if (value.isEmpty()) s.cells.erase(at);
    else s.cells[at] = std::move(value);
    // Marked even when the new value equals the old one.
    s.changed.insert(at);
    error_.clear();
    return true;
}

// A book fresh from create counts as unchanged until its first setCell, though it was never saved.
bool ExcelBook::changed() const {
    for (const Sheet& s : impl_->sheets)
        if (!s.changed.empty()) return true;
    return false;
}

}  // namespace orv::office
