/*
 * Answers scripts with a tree of Excel-like objects, all of one class, ExcelObject, told apart by
 * their kind. A call enters through invoke, which checks the id against the kind's table, passes
 * it to that kind's call function and turns a thrown Failure into an error code plus a text kept
 * in the state. The objects of one application share an ExcelState with the open books, the active
 * one, the event sinks and the window. A Place adds which book, sheet and cells an object means.
 * After Quit the state refuses further calls.
 */
#include "platform/office/excel_app.h"

#include <QPointer>
#include <QString>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/office/desktop.h"
#include "platform/office/excel_book.h"
#include "platform/office/excel_print.h"
#include "platform/office/excel_window.h"
#include "platform/office/file_lock.h"
#include "platform/office/standin_tables.h"
#include "platform/office/xlsx.h"
#include "platform/registry/store.h"

namespace orv::office {

using namespace excel;
using com::Variant;

// One open (or closed, while objects still name it) workbook.
struct BookState {
    ExcelBook book;
    // Absolute and normalized, so that Open can find an already open book by comparing strings.
    std::string path;  // its file; empty for a new one not saved yet
    std::string name;
    // Cleared by closeBook. Objects that still name the book keep it in memory, and needOpen turns
    // their later calls into a failure.
    bool open = true;
    // Counted from 0, while the sheet numbers that scripts pass start at 1.
    int activeSheet = 0;
    // Row and column count from 1. There is one active cell for the whole book, not one for each
    // sheet.
    CellAt activeCell{1, 1};
    // Taken after a load, renewed after each save and dropped when the book closes. A book made by
    // Add has none until it is saved.
    FileHold hold;
};

// Shared by every object that comes from one application, so it lives until the last of them goes,
// or longer while the window shows.
struct ExcelState {
    bool visible = false;
    bool displayAlerts = true;
    bool quit = false;
    std::vector<std::shared_ptr<BookState>> books;  // open, in the order they were opened
    std::shared_ptr<BookState> active;
    // Event receivers with the cookie each got from advise, told in the order they were added.
    std::vector<std::pair<std::uint32_t, com::Ref<com::Dispatch>>> sinks;
    std::uint32_t nextCookie = 1;
    // Numbers the names of new books and never goes down: after Книга1 is closed, the next one is
    // still Книга2.
    int booksMade = 0;
    // Text of the last failure, read through lastError. The next member call that succeeds clears
    // it.
    std::string error;
    // Turns null by itself when Qt destroys the window, so it is tested before each use.
    QPointer<ExcelWindow> window;
    // While its window shows, the application lives on without its callers, as
    // Excel stays open for the user once it was made visible.
    std::shared_ptr<ExcelState> keptWhileShown;

    ~ExcelState() {
        // The window may be in the middle of one of its own events.
        if (window) {
            // Hiding takes the window off the screen at once, and deleteLater leaves its
            // destruction to the event loop, after the running handler has returned.
            window->hide();
            window->deleteLater();
        }
    }
};

// Where an object points: its workbook, its sheet, its cells.
struct ExcelObject::Place {
    // Shared, so the book outlives its removal from the list of open books for as long as an
    // object points to it.
    std::shared_ptr<BookState> book;
    int sheet = 0;
    // Upper left and lower right corner, both included. The functions here rely on first being no
    // greater than last in row and in column, which rangeOf ensures.
    CellAt first{1, 1};
    CellAt last{1, 1};
};

namespace {

using Kind = ExcelObject::Kind;
using Place = ExcelObject::Place;

// ---- the tables (names for scripts; every member is reached through invoke) ----

using com::DispatchEntry;
using standin::method;
using standin::property;
using standin::tableOf;

constexpr DispatchEntry kAppEntries[] = {
    property(kVisible, "Visible"),       property(kDisplayAlerts, "DisplayAlerts"), method(kWorkbooks, "Workbooks"),
    method(kActiveWorkbook, "ActiveWorkbook"), method(kActiveSheet, "ActiveSheet"),  method(kActiveCell, "ActiveCell"),
    method(kCells, "Cells"),             method(kRange, "Range"),                   method(kQuit, "Quit"),
    method(kCalculate, "Calculate")};
// _Default carries the id kValue, and callWorkbooks and callSheets treat that as Item, so indexing
// the collection directly gives the same result.
constexpr DispatchEntry kWorkbooksEntries[] = {method(kOpen, "Open"),   method(kAdd, "Add"),   method(kClose, "Close"),
                                               method(kCount, "Count"), method(kItem, "Item"), method(kValue, "_Default")};
// Worksheets and Sheets are two names for one id and so give the same collection.
constexpr DispatchEntry kWorkbookEntries[] = {method(kWorksheets, "Worksheets"), method(kWorksheets, "Sheets"),
                                              method(kSaveAs, "SaveAs"),         method(kSave, "Save"),
                                              method(kClose, "Close"),           method(kName, "Name"),
                                              method(kFullName, "FullName"),     method(kActiveSheet, "ActiveSheet")};
constexpr DispatchEntry kSheetsEntries[] = {method(kCount, "Count"), method(kItem, "Item"), method(kValue, "_Default")};
constexpr DispatchEntry kWorksheetEntries[] = {method(kCells, "Cells"),       method(kRange, "Range"),
                                               method(kName, "Name"),         method(kPrintOut, "PrintOut"),
                                               method(kPaste, "Paste"),       method(kActivate, "Activate")};
// The entries made with property can be assigned as well as read. callRange tells the two apart by
// its put flag.
constexpr DispatchEntry kRangeEntries[] = {property(kValue, "Value"),    property(kItem, "Item"),
                                           method(kFind, "Find"),        method(kActivate, "Activate"),
                                           method(kSelect, "Select"),    property(kFormulaR1C1, "FormulaR1C1"),
                                           method(kRow, "Row"),          method(kColumn, "Column"),
                                           method(kText, "Text")};

constinit const com::DispatchTable kAppTable = tableOf(kAppEntries);
constinit const com::DispatchTable kWorkbooksTable = tableOf(kWorkbooksEntries);
constinit const com::DispatchTable kWorkbookTable = tableOf(kWorkbookEntries);
constinit const com::DispatchTable kSheetsTable = tableOf(kSheetsEntries);
constinit const com::DispatchTable kWorksheetTable = tableOf(kWorksheetEntries);
constinit const com::DispatchTable kRangeTable = tableOf(kRangeEntries);
constinit const com::DispatchTable kEventsTable(&standin::baseTable, nullptr, 0);  // the point answers no member

// ---- arguments -------------------------------------------------------------------

bool given(std::span<const Variant> args, std::size_t i) { return i < args.size() && !args[i].value().isEmpty(); }

// Gives nothing for an argument that is left out or empty, so that the caller can choose a
// default. Anything present must be a whole number or convert to one, or the call fails with what
// in the message.
std::optional<long long> intArg(std::span<const Variant> args, std::size_t i, const char* what) {
    if (!given(args, i)) return std::nullopt;
    const Variant v = args[i].value();
    switch (v.type()) {
    case com::VT_R4:
    case com::VT_R8: {
        const double d = v.type() == com::VT_R4 ? v.r4() : v.r8();
        // Below 9e15 a double still holds every whole number exactly, and the cast to long long
        // cannot overflow. NaN and infinity are refused here as well.
        if (!std::isfinite(d) || std::fabs(d) > 9e15) throw Failure{std::string(what) + ": не целое число"};
        // In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives
        // 4.
        return static_cast<long long>(std::nearbyint(d));
    }
    // True counts as -1, the numeric value of a COM boolean.
    case com::VT_BOOL: return v.i4() != 0 ? -1 : 0;
    case com::VT_BSTR: {
        try {
            std::size_t used = 0;
            const long long n = std::stoll(v.str(), &used);
            // The whole text must be used up: for "12a" stoll stops after 2 of 3 characters, so
            // the text is refused. Its exceptions for no digits or too large a number end in the
            // same failure below.
            if (used == v.str().size()) return n;
        } catch (...) {
        }
        throw Failure{std::string(what) + ": не целое число"};
    }
    default:
        if (auto n = v.to<std::int64_t>()) return *n;
        throw Failure{std::string(what) + ": не целое число"};
    }
}

// For arguments that must be there. A string is passed on as it is, while another type is turned
// into text and must not come out empty.
std::string textArg(std::span<const Variant> args, std::size_t i, const char* what) {
    if (!given(args, i)) throw Failure{std::string(what) + " не указано"};
    const Variant v = args[i].value();
    if (v.type() == com::VT_BSTR) return v.str();
    const std::string text = valueText(v);
    if (text.empty()) throw Failure{std::string(what) + ": не текст"};
    return text;
}

// Unlike textArg this never complains about a missing argument: it gives an empty text, which
// callers treat as not given.
std::string optionalText(std::span<const Variant> args, std::size_t i) {
    if (!given(args, i)) return {};
    const Variant v = args[i].value();
    return v.type() == com::VT_BSTR ? v.str() : valueText(v);
}

// The fallback serves for a missing argument or a type that converts to neither a boolean nor a
// number. A string other than the three accepted spellings is false, whatever the fallback says.
bool boolArg(std::span<const Variant> args, std::size_t i, bool fallback) {
    if (!given(args, i)) return fallback;
    const Variant v = args[i].value();
    if (v.type() == com::VT_BSTR) return v.str() == "True" || v.str() == "true" || v.str() == "1";
    if (auto b = v.to<com::VariantBool>()) return *b != com::VariantBool::False;
    if (auto d = v.to<double>()) return *d != 0;
    return fallback;
}

// What a typed text becomes in a cell: a number (with a point or a comma
// before its decimals) or the text itself; an empty text empties the cell.
Variant inputValue(const std::string& text) {
    // Works on a copy, because a text that turns out not to be a number goes into the cell exactly
    // as typed, blanks included.
    std::string s = text;
    const auto first = s.find_first_not_of(" \t");
    const auto last = s.find_last_not_of(" \t");
    // Only a truly empty text empties the cell; one made of blanks stays a text.
    if (first == std::string::npos) return text.empty() ? Variant() : Variant(text);
    s = s.substr(first, last - first + 1);
    std::size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        // from_chars knows the point alone, so a comma is replaced: " 1,5 " is trimmed to "1,5",
        // becomes "1.5" and gives the number 1.5.
        s[i] = '.';
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    if (digits > 0 && i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
        const std::size_t expStart = j;
        while (j < s.size() && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
        // The exponent counts only when digits follow it. For "1e" the index stays before the "e",
        // the check below finds characters left over, and the cell gets the text.
        if (j > expStart) i = j;
    }
    // Characters left over, as in "12 kg", or no digit at all, as in "-", mean a text.
    if (digits == 0 || i != s.size()) return Variant(text);
    // from_chars does not accept a leading plus, so it is stepped over; a minus is read as part of
    // the number.
    const char* begin = s.c_str() + (s[0] == '+' ? 1 : 0);
    double v = 0;
    const auto r = std::from_chars(begin, s.c_str() + s.size(), v);
    // A number too large for a double, such as 1e999, stays a text.
    if (r.ec != std::errc() || !std::isfinite(v)) return Variant(text);
    return Variant(v);
}

// "A1" or "A1:C3" (with or without "$").
std::pair<CellAt, CellAt> rangeOf(std::string text) {
    // The corners may come in any order. "$B$2:A5" becomes "B2:A5", read as (2, 2) and (5, 1), and
    // is returned as first (2, 1) and last (5, 2), that is A2:B5.
    text.erase(std::remove(text.begin(), text.end(), '$'), text.end());
    const std::size_t colon = text.find(':');
    CellAt a, b;
    if (!xlsx::parseCellName(text.substr(0, colon), a) ||
        (colon != std::string::npos && !xlsx::parseCellName(text.substr(colon + 1), b)))
        throw Failure{"адрес " + text + " не понят"};
    if (colon == std::string::npos) b = a;
    return {{std::min(a.row, b.row), std::min(a.column, b.column)}, {std::max(a.row, b.row), std::max(a.column, b.column)}};
}

// Goes through QString because the strings are UTF-8: comparing bytes could not ignore case in
// Cyrillic names such as "Лист1" and "лист1".
bool sameText(const std::string& a, const std::string& b, bool matchCase) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

bool containsText(const std::string& hay, const std::string& needle, bool matchCase) {
    return QString::fromStdString(hay).contains(QString::fromStdString(needle),
                                                matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive);
}

// ---- the state's work ------------------------------------------------------------

using StatePtr = std::shared_ptr<ExcelState>;

// The place may be left out for Workbooks only. invoke dereferences it for the workbook, sheets,
// worksheet and range kinds, so those must be made with one.
Variant object(const StatePtr& s, Kind kind, std::shared_ptr<const Place> place = nullptr) {
    return Variant(static_cast<com::Dispatch*>(new ExcelObject(s, kind, std::move(place))));
}

std::shared_ptr<const Place> placeOf(std::shared_ptr<BookState> book, int sheet = 0, CellAt first = {1, 1},
                                     CellAt last = {1, 1}) {
    return std::make_shared<const Place>(Place{std::move(book), sheet, first, last});
}

Variant worksheetObject(const StatePtr& s, const std::shared_ptr<BookState>& b, int sheet) {
    return object(s, Kind::Worksheet, placeOf(b, sheet));
}
// The range starts at A1, so cellIn leaves row and column numbers as they are, and it ends at the
// limits the book itself gives.
Variant cellsObject(const StatePtr& s, const std::shared_ptr<BookState>& b, int sheet) {
    return object(s, Kind::Range, placeOf(b, sheet, {1, 1}, {b->book.maxRows(), b->book.maxColumns()}));
}

// The copy holds a reference to each sink, so one that unadvises during the loop stays alive and
// is still told this time. What a sink returns is ignored; it answers through by-reference
// arguments, as closeBook's cancel flag does.
void fire(const StatePtr& s, com::DispId id, std::span<const Variant> args) {
    const auto sinks = s->sinks;  // a sink may unadvise while it is told
    for (const auto& [cookie, sink] : sinks) (void)sink->invoke(id, com::DISPATCH_METHOD, args, nullptr);
}

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// With no active book the window is given a null book and an empty title.
void showInWindow(const StatePtr& s) {
    if (!s->window) return;
    const std::shared_ptr<BookState>& b = s->active;
    s->window->showBook(b ? &b->book : nullptr, b ? b->name : std::string());
}

// Changes in a book other than the active one do not touch the window.
void cellShown(const StatePtr& s, const std::shared_ptr<BookState>& b, int sheet, CellAt at) {
    if (s->window && s->active == b) s->window->refreshCell(sheet, at);
}

// Tells the sinks a workbook closes; false when one of them keeps it open.
bool closeBook(const StatePtr& s, const std::shared_ptr<BookState>& b) {
    if (!b->open) return true;
    com::VariantBool cancel = com::VariantBool::False;
    // The flag goes to the sinks by reference, and setting it to anything but False keeps the book
    // open.
    const Variant args[] = {object(s, Kind::Workbook, placeOf(b)), Variant::ref(&cancel)};
    fire(s, kWorkbookBeforeClose, args);
    // A sink may also close this very book from inside the event. The nested call has then done
    // the work below, so this one only reports that the book is closed.
    if (cancel != com::VariantBool::False || !b->open) return !b->open;
    b->open = false;
    b->hold = FileHold();
    std::erase(s->books, b);
    // The book opened last among those left becomes the active one.
    if (s->active == b) s->active = s->books.empty() ? nullptr : s->books.back();
    showInWindow(s);
    return true;
}

// Stops at the first book a sink keeps open; the books closed before it stay closed. The copy is
// needed because closeBook removes entries from the list.
bool closeAll(const StatePtr& s) {
    const auto books = s->books;
    for (const auto& b : books)
        if (!closeBook(s, b)) return false;
    return true;
}

// Sets one cell and refreshes it in the window. It raises no SheetChange: that event comes from
// edits typed in the window.
void setCellOrThrow(const StatePtr& s, const std::shared_ptr<BookState>& b, int sheet, CellAt at, const Variant& v) {
    Variant value = v.value();
    if (value.type() == com::VT_DISPATCH) {  // a range stands for its value
        if (!value.dispatch()) throw Failure{"пустой объект вместо значения"};
        Variant inner;
        // Reading the object's value goes through the same invoke as a script's read. A range of
        // several cells fails there, so only a single cell can stand for a value.
        if (com::failed(value.dispatch()->invoke(kValue, com::DISPATCH_PROPERTYGET, {}, &inner)))
            throw Failure{"у объекта нет значения"};
        value = inner.value();
    }
    if (!b->book.setCell(sheet, at, value)) throw Failure{b->book.error()};
    cellShown(s, b, sheet, at);
}

// The window is made on the first showing and reused after it was hidden.
void openWindow(const StatePtr& s) {
    if (!s->window) {
        // The callbacks hold the state weakly. A strong pointer inside the window would keep the
        // state alive, and its destructor, which removes the window, would not run.
        const std::weak_ptr<ExcelState> weak = s;
        ExcelWindow::Callbacks callbacks;
        callbacks.edited = [weak](int sheet, CellAt at, const std::string& text) {
            const StatePtr s = weak.lock();
            if (!s || !s->active) return;
            // An own copy, because a sink told below may close the book or make another one
            // active.
            const std::shared_ptr<BookState> b = s->active;
            if (!b->book.setCell(sheet, at, inputValue(text))) {
                // No caller is waiting for this failure, so it is only kept for lastError.
                s->error = b->book.error();
                cellShown(s, b, sheet, at);  // the table shows what the cell holds
                return;
            }
            // Sent after the cell holds its new value, so a sink that reads the range sees it.
            const Variant args[] = {worksheetObject(s, b, sheet), object(s, Kind::Range, placeOf(b, sheet, at, at))};
            fire(s, kSheetChange, args);
        };
        // Returns false when a sink keeps a book open, and the application then stays visible and
        // alive. If the state is already gone there is nothing to ask.
        callbacks.closing = [weak]() {
            const StatePtr s = weak.lock();
            if (!s) return true;
            if (!closeAll(s)) return false;
            s->visible = false;
            // The local pointer still holds the state here. If it is the last one, the state goes
            // when this callback returns, and its destructor only schedules the window's deletion.
            s->keptWhileShown.reset();
            return true;
        };
        s->window = new ExcelWindow(std::move(callbacks));
    }
    showInWindow(s);
    s->window->show();
    s->window->raise();
    // From here on the state owns itself. hideWindow and the closing callback end this, and
    // another way of taking the window away must do so too, or the state is never freed.
    s->keptWhileShown = s;
}

// The caller must hold its own pointer to the state, since the reset may drop the last other one.
// The window object is kept for the next openWindow.
void hideWindow(const StatePtr& s) {
    s->visible = false;
    if (s->window) s->window->hide();
    s->keptWhileShown.reset();
}

// The clipboard's text into the sheet from the cell on: lines are rows, tabs part columns.
void paste(const StatePtr& s, const std::shared_ptr<BookState>& b, int sheet, CellAt from) {
    const std::shared_ptr<ClipboardText> clipboard = clipboardText();
    if (!clipboard) throw Failure{"нет буфера обмена"};
    std::string text = clipboard->text();
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The comparison includes the end, so a text that ends in a line break yields one more, empty
    // line, and an empty clipboard yields a single empty line.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    // Drops the empty line after a final line break: "1\t2\r\n3\r\n" gives two rows, not three. A
    // single empty line is kept, so pasting an empty text empties the starting cell.
    if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
    for (std::size_t r = 0; r < lines.size(); ++r) {
        std::size_t field = 0, c = 0;
        // From B2 the text above puts 1 in B2, 2 in C2 and 3 in B3. Two tabs in a row give an
        // empty piece, which empties its cell. A failing cell ends the paste, and those set before
        // it keep their new values.
        for (;;) {
            const std::size_t tab = lines[r].find('\t', field);
            const std::string piece = lines[r].substr(field, tab == std::string::npos ? std::string::npos : tab - field);
            setCellOrThrow(s, b, sheet, {from.row + static_cast<int>(r), from.column + static_cast<int>(c)},
                           inputValue(piece));
            if (tab == std::string::npos) break;
            field = tab + 1;
            ++c;
        }
    }
}

// For members that cannot answer without a book; ActiveWorkbook gives a null object instead.
std::shared_ptr<BookState> needActive(const StatePtr& s) {
    if (!s->active) throw Failure{"нет открытой книги"};
    return s->active;
}

// The result refers into the place, so it is valid as long as the object called holds it; invoke
// keeps that object alive during the call.
const std::shared_ptr<BookState>& needOpen(const Place& p) {
    if (!p.book || !p.book->open) throw Failure{"книга закрыта"};
    return p.book;
}

// Row and column count from the range's own first cell and may pass its last one: in B2:C3, (3, 1)
// is row 2 + 3 - 1 = 4, column 2, so B4. Only the sheet's limits stop it.
CellAt cellIn(const Place& p, long long row, long long column) {
    const long long r = p.first.row + row - 1, c = p.first.column + column - 1;
    // The numbers themselves are checked against 1 too: row 0 of a range starting in row 5 would
    // otherwise quietly mean row 4.
    if (row < 1 || column < 1 || r > p.book->book.maxRows() || c > p.book->book.maxColumns())
        throw Failure{"ячейка (" + std::to_string(row) + ", " + std::to_string(column) + ") за пределами листа"};
    return {static_cast<int>(r), static_cast<int>(c)};
}

// Widened before multiplying: a sheet of 1048576 rows and 16384 columns has 17179869184 cells,
// more than a 32-bit int holds.
long long cellsOf(const Place& p) {
    return static_cast<long long>(p.last.row - p.first.row + 1) * (p.last.column - p.first.column + 1);
}

// The largest range whose cells a put sets one by one.
constexpr long long kMaxCellsPut = 100000;

// Only Visible and DisplayAlerts look at put. The shortcuts ActiveSheet, ActiveCell, Cells and
// Range work on the active sheet of the active book.
Variant callApplication(const StatePtr& s, com::DispId id, bool put, std::span<const Variant> args) {
    switch (id) {
    case kVisible:
        if (!put) return Variant(s->visible);
        if (boolArg(args, 0, false)) {
            s->visible = true;
            openWindow(s);
        } else {
            hideWindow(s);
        }
        return {};
    case kDisplayAlerts:
        if (!put) return Variant(s->displayAlerts);
        s->displayAlerts = boolArg(args, 0, true);
        return {};
    case kWorkbooks: return object(s, Kind::Workbooks);
    case kActiveWorkbook:
        return s->active ? object(s, Kind::Workbook, placeOf(s->active)) : Variant(static_cast<com::Dispatch*>(nullptr));
    case kActiveSheet: {
        const auto b = needActive(s);
        return worksheetObject(s, b, b->activeSheet);
    }
    case kActiveCell: {
        const auto b = needActive(s);
        return object(s, Kind::Range, placeOf(b, b->activeSheet, b->activeCell, b->activeCell));
    }
    case kCells: {
        const auto b = needActive(s);
        return cellsObject(s, b, b->activeSheet);
    }
    case kRange: {
        const auto b = needActive(s);
        const auto [first, last] = rangeOf(textArg(args, 0, "адрес"));
        return object(s, Kind::Range, placeOf(b, b->activeSheet, first, last));
    }
    case kQuit:
        // A sink that keeps a book open cancels the Quit, and the application goes on. Otherwise
        // quit is set after the BeforeClose events, so the sinks could still call members during
        // them.
        if (!closeAll(s)) return {};
        hideWindow(s);
        s->quit = true;
        s->sinks.clear();
        return {};
    case kCalculate:
        // Raises the event once for each sheet of each open book. The list is copied because a
        // sink may open or close books meanwhile.
        for (const auto& b : std::vector(s->books))
            for (int sheet = 0; sheet < b->book.sheetCount(); ++sheet) {
                const Variant a[] = {worksheetObject(s, b, sheet)};
                fire(s, kSheetCalculate, a);
            }
        return {};
    }
    throw Failure{"нет такого члена"};
}

Variant callWorkbooks(const StatePtr& s, com::DispId id, std::span<const Variant> args) {
    switch (id) {
    case kOpen: {
        const std::string given = textArg(args, 0, "имя файла");
        std::error_code ec;
        // Makes different spellings of a path equal, so "a/../b.xls" and "b.xls" find the same
        // open book.
        const std::string path = std::filesystem::absolute(given, ec).lexically_normal().string();
        for (const auto& b : s->books)
            if (b->path == path) {
                // The book already in memory is returned with its unsaved changes; the file is not
                // read again.
                s->active = b;
                showInWindow(s);
                return object(s, Kind::Workbook, placeOf(b));
            }
        // A password opens nothing here: a protected file is encrypted and refused while it is read.
        auto b = std::make_shared<BookState>();
        // Loaded before anything in the state changes, so a failed Open leaves the list and the
        // active book as they were.
        if (!b->book.load(path)) throw Failure{b->book.error()};
        b->path = path;
        b->name = fileName(path);
        b->hold = FileHold(path);
        s->books.push_back(b);
        s->active = b;
        showInWindow(s);
        return object(s, Kind::Workbook, placeOf(b));
    }
    case kAdd: {
        auto b = std::make_shared<BookState>();
        // The argument names a file to copy from. The path stays empty, so Save refuses the new
        // book until SaveAs gives it a file.
        if (given(args, 0)) {
            if (!b->book.load(textArg(args, 0, "шаблон"))) throw Failure{b->book.error()};
        } else {
            b->book.create("Лист1");
        }
        b->name = "Книга" + std::to_string(++s->booksMade);
        s->books.push_back(b);
        s->active = b;
        showInWindow(s);
        return object(s, Kind::Workbook, placeOf(b));
    }
    case kClose: closeAll(s); return {};
    case kCount: return Variant(static_cast<std::int32_t>(s->books.size()));
    case kValue:
    case kItem: {
        const Variant v = given(args, 0) ? args[0].value() : Variant();
        // A string is taken as a name even when it consists of digits; other types are read as a
        // number from 1 to the count.
        if (v.type() == com::VT_BSTR) {
            for (const auto& b : s->books)
                if (sameText(b->name, v.str(), false)) return object(s, Kind::Workbook, placeOf(b));
            throw Failure{"нет книги " + v.str()};
        }
        const auto n = intArg(args, 0, "номер книги");
        if (!n || *n < 1 || *n > static_cast<long long>(s->books.size())) throw Failure{"нет книги с таким номером"};
        return object(s, Kind::Workbook, placeOf(s->books[static_cast<std::size_t>(*n - 1)]));
    }
    }
    throw Failure{"нет такого члена"};
}

// Shared by SaveAs, Save and Close. When writing fails it throws before the hold, path or name
// change, so the book still belongs to its old file.
void saveBook(const StatePtr& s, const std::shared_ptr<BookState>& b, const std::string& given, int format) {
    std::error_code ec;
    const std::string path = std::filesystem::absolute(given, ec).lexically_normal().string();
    if (!b->book.save(path, format)) throw Failure{"книга " + path + " не записана: " + b->book.error()};
    // The file is a new one on the disk (replaced whole): the hold moves to it.
    b->hold = FileHold();
    // FileHold(path) is built before the assignment drops the old value, so the old hold is
    // emptied first; otherwise two holds on one file would exist for a moment.
    b->hold = FileHold(path);
    // Saving under another path makes that file the book's own: later saves go there, and the name
    // follows it.
    if (path != b->path) {
        b->path = path;
        b->name = fileName(path);
        if (s->active == b && s->window) s->window->setWindowTitle(QString::fromStdString(b->name));
    }
}

Variant callWorkbook(const StatePtr& s, const Place& p, com::DispId id, std::span<const Variant> args) {
    const std::shared_ptr<BookState>& b = needOpen(p);
    switch (id) {
    case kWorksheets: return object(s, Kind::Sheets, placeOf(b));
    case kSaveAs: {
        const std::string path = textArg(args, 0, "имя файла");
        // Arguments 2 and 3 are the passwords. The book is refused rather than written without the
        // protection asked for.
        if (!optionalText(args, 2).empty() || !optionalText(args, 3).empty())
            throw Failure{"защита книги паролем здесь не поддерживается: книга " + path + " не записана"};
        std::optional<long long> format = intArg(args, 1, "формат файла");
        if (!format) {
            std::string ext = std::filesystem::path(path).extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
            // Without a format the extension decides, ignoring case: "A.XLS" gives the xls format,
            // and any other extension, or none, gives xlsx.
            format = ext == ".xls" ? kFormatXls : kFormatXlsx;
        }
        saveBook(s, b, path, static_cast<int>(*format));
        return {};
    }
    case kSave:
        if (b->path.empty()) throw Failure{"у книги " + b->name + " ещё нет файла"};
        saveBook(s, b, b->path, b->book.format() == BookFormat::Xls ? kFormatXls : kFormatXlsx);
        return {};
    case kClose:
        // Without the first argument the book closes unsaved. With it, saving comes before
        // closing, so a failed save throws and leaves the book open.
        if (boolArg(args, 0, false)) {
            const std::string path = given(args, 1) ? textArg(args, 1, "имя файла") : b->path;
            if (path.empty()) throw Failure{"у книги " + b->name + " ещё нет файла"};
            saveBook(s, b, path, b->book.format() == BookFormat::Xls ? kFormatXls : kFormatXlsx);
        }
        closeBook(s, b);
        return {};
    case kName: return Variant(b->name);
    // A book without a file has only its name to give.
    case kFullName: return Variant(b->path.empty() ? b->name : b->path);
    case kActiveSheet: return worksheetObject(s, b, b->activeSheet);
    }
    throw Failure{"нет такого члена"};
}

Variant callSheets(const StatePtr& s, const Place& p, com::DispId id, std::span<const Variant> args) {
    const std::shared_ptr<BookState>& b = needOpen(p);
    switch (id) {
    case kCount: return Variant(static_cast<std::int32_t>(b->book.sheetCount()));
    case kValue:
    case kItem: {
        const Variant v = given(args, 0) ? args[0].value() : Variant();
        if (v.type() == com::VT_BSTR) {
            for (int i = 0; i < b->book.sheetCount(); ++i)
                if (sameText(b->book.sheetName(i), v.str(), false)) return worksheetObject(s, b, i);
            throw Failure{"нет листа " + v.str()};
        }
        const auto n = intArg(args, 0, "номер листа");
        if (!n || *n < 1 || *n > b->book.sheetCount()) throw Failure{"нет листа с номером " + (n ? std::to_string(*n) : "")};
        // The script's number starts at 1 and the index at 0, so sheet 1 is index 0.
        return worksheetObject(s, b, static_cast<int>(*n - 1));
    }
    }
    throw Failure{"нет такого члена"};
}

Variant callWorksheet(const StatePtr& s, const Place& p, com::DispId id, std::span<const Variant> args) {
    const std::shared_ptr<BookState>& b = needOpen(p);
    switch (id) {
    case kCells: return cellsObject(s, b, p.sheet);
    case kRange: {
        const auto [first, last] = rangeOf(textArg(args, 0, "адрес"));
        return object(s, Kind::Range, placeOf(b, p.sheet, first, last));
    }
    case kName: return Variant(b->book.sheetName(p.sheet));
    case kPrintOut: {
        PrintRequest r;
        // Clamped before narrowing to int: page 0 becomes 1, and 3000000000 becomes INT_MAX
        // instead of wrapping. With no last page given, INT_MAX leaves the end open.
        r.from = static_cast<int>(std::clamp<long long>(intArg(args, 0, "первая страница").value_or(1), 1, INT_MAX));
        r.to = static_cast<int>(std::clamp<long long>(intArg(args, 1, "последняя страница").value_or(INT_MAX), 1, INT_MAX));
        const long long copies = intArg(args, 2, "число копий").value_or(1);
        // The number of copies is refused rather than clamped, so 0 or 10000 prints nothing.
        if (copies < 1 || copies > 9999) throw Failure{"число копий " + std::to_string(copies) + " вне 1..9999"};
        r.copies = static_cast<int>(copies);
        // The caller's file name counts only when the flag at index 5 is true and index 7 is
        // given; in other cases the user's setting supplies it.
        if (boolArg(args, 5, false) && given(args, 7)) r.pdf = textArg(args, 7, "имя файла печати");
        else r.pdf = registry::Profile().getString(kExcelSettingsSection, kExcelPrintToFileEntry);
        std::string why;
        if (!printSheet(b->book, p.sheet, r, why)) throw Failure{"лист не напечатан: " + why};
        return {};
    }
    // The active cell belongs to the active sheet, so a paste into another sheet starts at A1.
    case kPaste: paste(s, b, p.sheet, b->activeSheet == p.sheet ? b->activeCell : CellAt{1, 1}); return {};
    case kActivate:
        b->activeSheet = p.sheet;
        s->active = b;
        return Variant(true);
    }
    throw Failure{"нет такого члена"};
}

Variant callRange(const StatePtr& s, const Place& p, com::DispId id, bool put, std::span<const Variant> args) {
    const std::shared_ptr<BookState>& b = needOpen(p);
    switch (id) {
    case kItem: {
        const auto row = intArg(args, 0, "строка"), column = intArg(args, 1, "столбец");
        if (!row || !column) throw Failure{"нужны строка и столбец"};
        const CellAt at = cellIn(p, *row, *column);
        if (put) {
            // An indexed assignment carries the row and the column first and the new value last,
            // at index 2.
            if (args.size() < 3) throw Failure{"нет значения"};
            setCellOrThrow(s, b, p.sheet, at, args[2]);
            return {};
        }
        return object(s, Kind::Range, placeOf(b, p.sheet, at, at));
    }
    case kValue:
    case kFormulaR1C1:
        if (put) {
            if (args.empty()) throw Failure{"нет значения"};
            // Checked before the first cell is written, so a range that is too large stays
            // unchanged.
            if (cellsOf(p) > kMaxCellsPut) throw Failure{"слишком много ячеек"};
            // A text put through FormulaR1C1 is read like a typed one, so "1,5" arrives as the
            // number 1.5, while Value passes the string on as it is.
            const Variant v = id == kFormulaR1C1 && args[0].value().type() == com::VT_BSTR ? inputValue(args[0].value().str())
                                                                                        : args[0].value();
            // Every cell gets the same value, row by row. A cell that fails ends the put, and the
            // cells before it keep the new value.
            for (int r = p.first.row; r <= p.last.row; ++r)
                for (int c = p.first.column; c <= p.last.column; ++c) setCellOrThrow(s, b, p.sheet, {r, c}, v);
            return {};
        }
        if (cellsOf(p) != 1) throw Failure{"значение читается только у одной ячейки"};
        return id == kValue ? b->book.cell(p.sheet, p.first) : Variant(valueText(b->book.cell(p.sheet, p.first)));
    // Unlike Value, this takes the first cell of a larger range instead of failing.
    case kText: return Variant(valueText(b->book.cell(p.sheet, p.first)));
    case kRow: return Variant(static_cast<std::int32_t>(p.first.row));
    case kColumn: return Variant(static_cast<std::int32_t>(p.first.column));
    case kActivate:
    case kSelect:
        b->activeSheet = p.sheet;
        b->activeCell = p.first;
        s->active = b;
        return Variant(true);
    case kFind: {
        // What, After, LookIn, LookAt (1 whole, 2 part), SearchOrder, SearchDirection, MatchCase.
        const std::string what = textArg(args, 0, "искомое");
        // The search starts behind this cell. Without After that is the range's first cell, so a
        // match there is found only when no later cell matches.
        CellAt after = p.first;
        if (given(args, 1) && args[1].value().type() == com::VT_DISPATCH && args[1].value().dispatch()) {
            Variant row, column;
            // Asked through the dispatch members, since After arrives as a plain object. A
            // coordinate that gives no number falls back to the range's first cell.
            args[1].value().dispatch()->invoke(kRow, com::DISPATCH_PROPERTYGET, {}, &row);
            args[1].value().dispatch()->invoke(kColumn, com::DISPATCH_PROPERTYGET, {}, &column);
            after = {row.to<std::int32_t>().value_or(p.first.row), column.to<std::int32_t>().value_or(p.first.column)};
        }
        // Anything but 1, and a missing argument too, searches for a part of the text.
        const bool whole = intArg(args, 3, "LookAt").value_or(2) == 1;
        const bool matchCase = boolArg(args, 6, false);
        std::optional<CellAt> firstFound, next;
        for (const auto& [at, value] : b->book.cells(p.sheet)) {
            if (at.row < p.first.row || at.row > p.last.row || at.column < p.first.column || at.column > p.last.column)
                continue;
            const std::string text = valueText(value);
            if (!(whole ? sameText(text, what, matchCase) : containsText(text, what, matchCase))) continue;
            if (!firstFound) firstFound = at;
            // Relies on cells() running in the ascending order that this comparison uses. With
            // matches in A1, A5 and A9 and After at A5, A1 is remembered, A5 is passed over and A9
            // ends the loop.
            if (at > after) {
                next = at;
                break;
            }
        }
        // Wraps around: with After at A9 nothing later matches, so the first match, A1, is
        // returned.
        const std::optional<CellAt> found = next ? next : firstFound;
        // No match is a null object rather than a failure, so a script can test the result.
        if (!found) return Variant(static_cast<com::Dispatch*>(nullptr));
        return object(s, Kind::Range, placeOf(b, p.sheet, *found, *found));
    }
    }
    throw Failure{"нет такого члена"};
}

}  // namespace

ExcelObject::ExcelObject(std::shared_ptr<ExcelState> state, Kind kind, std::shared_ptr<const Place> place)
    : state_(std::move(state)), kind_(kind), place_(std::move(place)) {}

ExcelObject::~ExcelObject() = default;

// Each application starts a state of its own; the objects reached from it share that state.
ExcelApplication::ExcelApplication() : ExcelObject(std::make_shared<ExcelState>(), Kind::Application) {}

// Serves name lookup for scripts and also limits invoke, which refuses an id missing from the
// table of the object's kind.
const com::DispatchTable* ExcelObject::dispatchTable() const {
    switch (kind_) {
    case Kind::Application: return &kAppTable;
    case Kind::Workbooks: return &kWorkbooksTable;
    case Kind::Workbook: return &kWorkbookTable;
    case Kind::Sheets: return &kSheetsTable;
    case Kind::Worksheet: return &kWorksheetTable;
    case Kind::Range: return &kRangeTable;
    case Kind::Events: return &kEventsTable;
    }
    return &kAppTable;
}

// An object answers the interface ids of its own kind, besides the error text and what the base
// class knows. Each branch adds the reference the caller will release, and casts to the exact
// base, because the caller reads the void pointer as that type.
void* ExcelObject::queryInterface(const com::Iid& iid) noexcept {
    const bool mine = (kind_ == Kind::Application && iid == IID_Application) ||
                      (kind_ == Kind::Workbooks && iid == IID_Workbooks) ||
                      (kind_ == Kind::Workbook && iid == IID_Workbook) || (kind_ == Kind::Sheets && iid == IID_Sheets) ||
                      (kind_ == Kind::Worksheet && iid == IID_Worksheet) || (kind_ == Kind::Range && iid == IID_Range);
    if (mine) {
        addRef();
        return static_cast<com::Dispatch*>(this);
    }
    if (iid == IID_ErrorText) {
        addRef();
        return static_cast<ErrorText*>(this);
    }
    if (kind_ == Kind::Application && iid == IID_ConnectionPointContainer) {
        addRef();
        return static_cast<ConnectionPointContainer*>(this);
    }
    if (kind_ == Kind::Events && iid == IID_ConnectionPoint) {
        addRef();
        return static_cast<excel::ConnectionPoint*>(this);
    }
    return com::Dispatch::queryInterface(iid);
}

// The text is shared by the whole application, so a failure on a range can be read from any other
// of its objects.
std::string ExcelObject::lastError() const { return state_->error; }

com::HRESULT ExcelObject::findConnectionPoint(const com::Iid& events, com::Ref<com::Dispatch>& point) {
    if (events != IID_AppEvents) return com::E_NOINTERFACE;
    // The point is a new object over the same state. Sinks are stored in the state, so they stay
    // connected after the point is released.
    point = com::Ref<com::Dispatch>(new ExcelObject(state_, Kind::Events));
    return com::S_OK;
}

com::HRESULT ExcelObject::advise(com::Dispatch* sink, std::uint32_t& cookie) {
    if (!sink) return com::E_POINTER;
    // Cookies start at 1 and are not reused when a sink leaves.
    cookie = state_->nextCookie++;
    state_->sinks.emplace_back(cookie, com::Ref<com::Dispatch>(sink));
    return com::S_OK;
}

// Looks the sink up by its cookie, and an unknown or already removed one is reported as an invalid
// argument.
com::HRESULT ExcelObject::unadvise(std::uint32_t cookie) {
    auto& sinks = state_->sinks;
    const auto it = std::find_if(sinks.begin(), sinks.end(), [&](const auto& e) { return e.first == cookie; });
    if (it == sinks.end()) return com::E_INVALIDARG;
    const com::Ref<com::Dispatch> keep = it->second;  // released after the list no longer holds it
    sinks.erase(it);
    return com::S_OK;
}

// The single entry for all members. Failures inside the call functions travel as exceptions and
// end here, so none of those caught below reaches the caller.
com::HRESULT ExcelObject::invoke(com::DispId id, std::uint16_t kind, std::span<const com::Variant> args,
                                 com::Variant* result, unsigned*) {
    // An id unknown to this kind is answered before the state is touched, so the last error text
    // stays as it was.
    if (!dispatchTable()->find(id) || kind_ == Kind::Events) return com::DISP_E_MEMBERNOTFOUND;
    // A sink told of an event may let go of this object, or of the whole application, meanwhile.
    const com::Ref<com::Dispatch> self(this);
    // An own pointer, so the state outlasts the call even when the object's other owners, or the
    // state's hold on itself, go away during it.
    const StatePtr s = state_;
    const bool put = (kind & com::DISPATCH_PROPERTYPUT) != 0;
    try {
        // Applies to every object of the application, including books and ranges a script still
        // holds after Quit.
        if (s->quit) throw Failure{"Excel завершил работу"};
        Variant r;
        switch (kind_) {
        case Kind::Application: r = callApplication(s, id, put, args); break;
        case Kind::Workbooks: r = callWorkbooks(s, id, args); break;
        case Kind::Workbook: r = callWorkbook(s, *place_, id, args); break;
        case Kind::Sheets: r = callSheets(s, *place_, id, args); break;
        case Kind::Worksheet: r = callWorksheet(s, *place_, id, args); break;
        case Kind::Range: r = callRange(s, *place_, id, put, args); break;
        case Kind::Events: break;
        }
        if (result) *result = std::move(r);
        // Cleared after the call, so nested calls made on the way cannot leave their text behind a
        // success.
        s->error.clear();
        return com::S_OK;
    } catch (const Failure& f) {
        // The result is not assigned on failure; the caller gets the code below and finds the text
        // through lastError.
        s->error = f.why;
    } catch (const std::exception& e) {
        s->error = e.what();
    }
    return com::DISP_E_EXCEPTION;
}

}  // namespace orv::office
