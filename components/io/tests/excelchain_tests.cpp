// The Excel chain through its plugins: a document, a worksheet and a cell on
// one page, linked as a project links them, over the "Excel.Application"
// stand-in; every saved ".xlsx" is read back by openpyxl.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTableWidget>

#include <clocale>
#include <set>

#include "components/io/tests/files_testing.h"
#include "platform/com/class_registry.h"
#include "platform/office/excel_app.h"
#include "platform/office/excel_automation.h"
#include "platform/office/tests/excel_testing.h"
#include "platform/office/tests/office_test.h"
#include "platform/registry/store.h"

namespace excelchaintest {

namespace fs = std::filesystem;
namespace ex = orv::office::excel;
using namespace orv::proto;
using orv::com::Variant;
using orv::testing::Probe;

// A probe that takes objects: each RefreshData4 it was given, the object kept.
class ObjectProbe : public Probe {
    ORV_DECLARE_DISPATCH_MAP()
public:
    ObjectProbe() : Probe({{PIN_INPUT, IN_EXCEL_INTERFACE, VALUE_OBJECT}}) {}
    std::int32_t RefreshData4(std::int32_t, std::int32_t, const std::string& text, orv::com::Dispatch* object,
                              std::int32_t) {
        // The reference keeps the object alive after the call returns. A null object is recorded
        // as well, which is how the tests see an empty workbook or worksheet arrive.
        got.push_back({text, orv::com::Ref<orv::com::Dispatch>(object)});
        return 0;
    }
    struct Got {
        std::string text;
        orv::com::Ref<orv::com::Dispatch> object;
    };
    // Null means either that nothing came or that the last object was empty; a test that has to
    // tell them apart looks at the size of got.
    orv::com::Dispatch* last() const { return got.empty() ? nullptr : got.back().object.get(); }
    std::vector<Got> got;
};

// Ties the dispatch id to the method above, with Probe's map as the base.
ORV_BEGIN_DISPATCH_MAP(ObjectProbe, Probe)
ORV_DISP_METHOD(DISPID_RefreshData4, "RefreshData4", RefreshData4)
ORV_END_DISPATCH_MAP()

bool registerExcel(std::string& why) {
    std::shared_ptr<orv::com::ComponentLibrary> library;
    if (orv::com::failed(orv::com::ComponentLibrary::open(EXCEL_LIBRARY, library, &why))) return false;
    return orv::com::succeeded(library->registerServer());
}

// Document (pins 1-4 fed), worksheet (print fed) and cell (data fed, its three
// outputs read), with object probes behind the document and the worksheet.
struct Chain : orv::testing::ComponentBench {
    // Any step that fails returns early and leaves ready false, with the indexes not yet assigned
    // at -1. Tests therefore go through CHAIN, which checks ok() and ready before anything is
    // used.
    Chain() : ComponentBench("ORVExcelDocument") {
        if (!ok()) return;
        std::string why;
        if (orv::testing::registerComponentLibrary("ORVExcelWorkSheet", {}, &why).empty() ||
            orv::testing::registerComponentLibrary("ORVExcelWorkCell", {}, &why).empty() || !registerExcel(why)) {
            failure = why;
            return;
        }
        // Pin 2 is fed as text, the other three as integers; the tests push 1 to pin 1 to connect,
        // to pin 3 to show the window and to pin 4 to save.
        for (int pin = 1; pin <= 4; ++pin) feed(pin, pin == 2 ? OUT_STRING : OUT_BOOL, pin == 2 ? VALUE_TEXT : VALUE_INT);
        sheet = page().add("ORV.ExcelWorkSheeCtrl.1", &failure);
        cell = page().add("ORV.ORVExcelWorkCell.1", &failure);
        if (sheet < 0 || cell < 0) return;
        books = addProbe(orv::com::makeRef<ObjectProbe>());
        // The probe hangs on the same output as the worksheet, so it records what the worksheet is
        // being handed. The worksheet's pin 3 is shared with the cell in the same way below.
        page().link(index(), 5, books, 1);
        page().link(index(), 5, sheet, 1);
        sheets = addProbe(orv::com::makeRef<ObjectProbe>());
        page().link(sheet, 3, sheets, 1);
        page().link(sheet, 3, cell, 1);
        // This probe has an output pin, so it serves as a source: its pin 1 drives the worksheet's
        // print input, as the data probe below drives the cell's.
        print = addProbe(orv::com::makeRef<Probe>(std::vector<Probe::PinSpec>{{PIN_OUTPUT, OUT_BOOL, VALUE_INT}}));
        page().link(print, 1, sheet, 2);
        data = addProbe(orv::com::makeRef<Probe>(std::vector<Probe::PinSpec>{{PIN_OUTPUT, OUT_ALL, VALUE_INT}}));
        page().link(data, 1, cell, 2);
        reader = addProbe(orv::com::makeRef<Probe>(std::vector<Probe::PinSpec>{
            {PIN_INPUT, IN_STRING, VALUE_TEXT}, {PIN_INPUT, IN_BOOL, VALUE_INT}, {PIN_INPUT, IN_SIGNAL, VALUE_FLOAT}}));
        // Cell pins 3, 4 and 5 land on reader pins 1, 2 and 3: text, integer and number.
        // lastReading() depends on this numbering.
        for (int pin = 3; pin <= 5; ++pin) page().link(cell, pin, reader, pin - 2);
        ready = true;
    }
    template <class P>
    int addProbe(orv::com::Ref<P> p) {
        // The page stores controls by their base class and returns an index; the accessors below
        // cast back, which holds because each index was given to a probe of that very type.
        return page().add(orv::com::Ref<COleControl>(p.get()));
    }
    ObjectProbe& bookProbe() { return *static_cast<ObjectProbe*>(page().control(books)); }
    ObjectProbe& sheetProbe() { return *static_cast<ObjectProbe*>(page().control(sheets)); }
    std::vector<orv::testing::Captured>& read() { return static_cast<Probe*>(page().control(reader))->received; }

    void connect() { pushInt(1, 1); }
    void write(std::int32_t value, int valueType, const std::string& text = {}) {
        // Sends from the data probe's only output. valueType tells the cell whether to take the
        // text or the 32-bit value, and how to read the latter.
        page().component(data)->SendValueToLinks(1, text, value, valueType);
    }
    void writeText(const std::string& text) { write(0, VALUE_TEXT, text); }
    // A float travels as its bit pattern in the integer argument, not as a rounded number.
    void writeFloat(float v) { write(COrvBasicOle::FloatBits(v), VALUE_FLOAT); }
    void pulsePrint(std::int32_t value = 1, int valueType = VALUE_INT) {
        page().component(print)->SendValueToLinks(1, "", value, valueType);
    }
    orv::com::HRESULT putOn(int index, const std::string& name, const Variant& v) {
        COleControl* c = page().control(index);
        return c->putProperty(c->idOfName(name), v);
    }
    Variant getOf(int index, const std::string& name) {
        COleControl* c = page().control(index);
        Variant v;
        c->getProperty(c->idOfName(name), v);
        return v;
    }
    // The last text, integer and number the cell sent.
    struct Reading {
        std::string text;
        // The -1 defaults stand for a pin that sent nothing, since 0 is a real reading for a cell
        // without a number.
        std::int32_t integer = -1;
        float number = -1;
    };
    Reading lastReading() {
        Reading r;
        // Goes from oldest to newest, so the last value on each pin wins. The pins are
        // independent: after several readings, clear read() first if all three must belong to one.
        for (const auto& c : read()) {
            if (c.pinId == 1) r.text = c.text;
            if (c.pinId == 2) r.integer = c.value;
            if (c.pinId == 3) r.number = c.asFloat();
        }
        return r;
    }

    int sheet = -1, cell = -1, books = -1, sheets = -1, print = -1, data = -1, reader = -1;
    bool ready = false;
    std::string failure;
};

// A cell of the worksheet the chain last handed on, read through Excel.
Variant cellOf(orv::com::Dispatch* worksheet, int row, int column) {
    // Follows Cells, Item and Value as an Excel client would, past the chain's own cell component.
    // Row and column count from 1, so 1, 1 is A1.
    const auto cells = ex::objectOf(ex::get(worksheet, ex::kCells));
    const auto range = ex::objectOf(ex::get(cells.get(), ex::kItem, {Variant(row), Variant(column)}));
    return ex::get(range.get(), ex::kValue);
}

std::set<std::string> listing(const fs::path& folder) {
    std::set<std::string> names;
    // Paths are relative to the folder and subfolders are walked too, so a stray file at any depth
    // changes the set.
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.insert(e.path().lexically_relative(folder).string());
    return names;
}

// A macro and not a function, because GTEST_SKIP and ASSERT_TRUE return from the function they
// stand in, which has to be the test itself. It also declares the chain in the test's own scope.
#define CHAIN(name)                                        \
    if (!filetest::kBuilt) GTEST_SKIP();                   \
    Chain name;                                            \
    ASSERT_TRUE(name.ok()) << name.error();                \
    ASSERT_TRUE(name.ready) << name.failure

TEST(ExcelChain, AMissingWorkbookIsMadeWrittenAndSavedUnderItsName) {
    // Declared before the chain, so that it is destroyed after it: locals go in reverse order.
    filetest::Folder dir;
    CHAIN(chain);
    chain.put("ExcelDocName", Variant("book.xlsx"));
    chain.run();
    chain.connect();
    ASSERT_NE(chain.bookProbe().last(), nullptr) << "a new workbook on pin 5";
    EXPECT_EQ(chain.bookProbe().got.back().text, "WorkBook");
    ASSERT_NE(chain.sheetProbe().last(), nullptr);
    EXPECT_EQ(chain.sheetProbe().got.back().text, "WorkSheet");
    EXPECT_FALSE(fs::exists(dir / "book.xlsx")) << "nothing is written before a save pulse";

    chain.writeText("Имя");
    // The cell starts at A1, where the name went; moving Line to 2 sends the next value to A2.
    chain.putOn(chain.cell, "Line", Variant(std::int32_t(2)));
    chain.writeFloat(2.5f);
    chain.pushInt(4, 1);
    exceltest::Cells cells;
    std::string why;
    ASSERT_TRUE(exceltest::openpyxlCells(dir / "book.xlsx", cells, why)) << why;
    EXPECT_EQ(cells, (exceltest::Cells{{"Лист1!A1", "str:\"Имя\""}, {"Лист1!A2", "float:2.5"}}));

    // A second connect quits the first Excel and hands on the new workbook; the file is opened this time.
    orv::com::Ref<orv::com::Dispatch> first(chain.bookProbe().last());
    // The reference in first keeps the old workbook alive once the probe lets go of it, so its
    // address cannot be reused and the comparison of pointers below means something.
    chain.bookProbe().got.clear();
    chain.connect();
    // At least two messages: the null that withdraws the old workbook, then the new one.
    ASSERT_GE(chain.bookProbe().got.size(), 2u);
    EXPECT_EQ(chain.bookProbe().got.front().object.get(), nullptr) << "the first workbook goes away first";
    ASSERT_NE(chain.bookProbe().last(), nullptr);
    EXPECT_NE(chain.bookProbe().last(), first.get());
    EXPECT_THROW(ex::get(first.get(), ex::kWorksheets), ex::Failure) << "the first Excel has quit";
    // The 2.5 in A2 was saved by the first Excel, so reading it here shows the file was opened and
    // not made anew.
    EXPECT_EQ(cellOf(chain.sheetProbe().last(), 2, 1), Variant(2.5));

    chain.pushInt(1, 0);
    EXPECT_EQ(chain.bookProbe().last(), nullptr) << "disconnected, the empty workbook";
    EXPECT_EQ(chain.sheetProbe().last(), nullptr);
}

TEST(ExcelChain, TheSavedFormatFollowsTheName) {
    filetest::Folder dir;
    CHAIN(chain);
    chain.run();
    // An Excel extension is kept with its letter case, and its kind decides the format. Any other
    // name gets ".xlsx" added, even one with an extension: "data.csv" becomes "data.csv.xlsx".
    const struct {
        const char* name;
        const char* file;
        bool xls;
    } cases[] = {{"Data.XLSX", "Data.XLSX", false}, {"old.xls", "old.xls", true}, {"data.csv", "data.csv.xlsx", false},
                 {"plain", "plain.xlsx", false}};
    for (const auto& c : cases) {
        chain.put("ExcelDocName", Variant(c.name));
        chain.connect();
        chain.writeText(c.name);
        chain.pushInt(4, 1);
        std::string why;
        if (c.xls) {
            officetest::FreexlCells cells;
            ASSERT_TRUE(officetest::readWithFreexl(dir / c.file, cells, why)) << c.name << ": " << why;
            // The freexl key counts sheet, row and column from 0, so this is A1 of the first
            // sheet; the openpyxl key names the sheet and the cell.
            EXPECT_EQ(cells["0!0,0"], std::string("text:") + c.name);
        } else {
            exceltest::Cells cells;
            ASSERT_TRUE(exceltest::openpyxlCells(dir / c.file, cells, why)) << c.name << ": " << why;
            EXPECT_EQ(cells["Лист1!A1"], std::string("str:\"") + c.name + "\"");
        }
        // The next connect looks for the file under the same name.
        chain.connect();
        // A new workbook would have nothing in A1, so the name found there proves that the saved
        // file was opened, "plain" included, which lies on disk as "plain.xlsx".
        EXPECT_EQ(cellOf(chain.sheetProbe().last(), 1, 1), Variant(c.name)) << c.name;
    }
    // Exact equality also rules out leftovers such as a second file without the added extension.
    EXPECT_EQ(listing(dir.path()), (std::set<std::string>{"Data.XLSX", "old.xls", "data.csv.xlsx", "plain.xlsx"}));
}

TEST(ExcelChain, ADamagedWorkbookSendsTheEmptyOneAndSaysWhyInTheLog) {
    filetest::Folder dir;
    const auto damaged = exceltest::writeDamaged(dir.path());
    // Taken after the damaged files are written, so any difference at the end comes from the
    // chain.
    const auto before = listing(dir.path());
    CHAIN(chain);
    chain.run();
    for (const auto& d : damaged) {
        // A new catcher for each workbook, so that the count of one line below belongs to this
        // file alone.
        filetest::CaughtLog log;
        chain.put("ExcelDocName", Variant(d.name));
        // Drops the messages of the previous workbook; the count below has to start from zero.
        chain.bookProbe().got.clear();
        chain.connect();
        ASSERT_EQ(chain.bookProbe().got.size(), 1u) << d.name << ": the empty workbook once, at once, with no wait for another";
        EXPECT_EQ(chain.bookProbe().last(), nullptr) << d.name;
        EXPECT_EQ(chain.sheetProbe().last(), nullptr) << d.name;
        const auto lines = log.with("не открыта");
        ASSERT_EQ(lines.size(), 1u) << d.name << ": " << log.all();
        EXPECT_NE(lines[0].find(d.why), std::string::npos) << lines[0];
        chain.pushInt(4, 1);  // a save of no workbook writes nothing
    }
    EXPECT_EQ(listing(dir.path()), before) << "nothing was written beside the workbooks";
}

TEST(ExcelChain, TheWorksheetIsPickedByNumberAndPrintedInCopies) {
    filetest::Folder dir;
    std::string why;
    ASSERT_TRUE(exceltest::writeWithOpenpyxl(dir / "two.xlsx", why)) << why;
    CHAIN(chain);
    chain.put("ExcelDocName", Variant("two.xlsx"));
    chain.putOn(chain.sheet, "SheetNumber", Variant(std::int32_t(3)));
    chain.run();
    chain.connect();
    ASSERT_NE(chain.bookProbe().last(), nullptr);
    EXPECT_EQ(chain.sheetProbe().last(), nullptr) << "two sheets have no third";
    // Changing the number on a running chain hands the other worksheet on at once, with no new
    // connect.
    chain.putOn(chain.sheet, "SheetNumber", Variant(std::int32_t(2)));
    ASSERT_NE(chain.sheetProbe().last(), nullptr);
    EXPECT_EQ(ex::get(chain.sheetProbe().last(), ex::kName), Variant("Второй"));
    EXPECT_EQ(chain.lastReading().text, "второй") << "the cell reads its worksheet as it comes";

    // SheetNumber is raised to at least 1 and Print_Copies is held between 1 and 99, so 150 reads
    // as 99. The order of rows matters: the last one leaves two copies set, which the page count
    // below relies on.
    const struct {
        const char* name;
        std::int32_t put, reads;
    } limits[] = {{"SheetNumber", 0, 1}, {"SheetNumber", -4, 1}, {"Print_Copies", 0, 1},
                  {"Print_Copies", 150, 99}, {"Print_Copies", 2, 2}};
    for (const auto& l : limits) {
        chain.putOn(chain.sheet, l.name, Variant(l.put));
        EXPECT_EQ(chain.getOf(chain.sheet, l.name), Variant(l.reads)) << l.name << " " << l.put;
    }

    const fs::path pdf = dir / "print.pdf";
    // With this setting a print goes to the named PDF, where its pages can be counted.
    orv::registry::Profile().writeString(orv::office::kExcelSettingsSection, orv::office::kExcelPrintToFileEntry,
                                         pdf.string());
    auto pages = [&] {
        std::string out;
        // Gives -1 when pdfinfo fails, for instance on a file that is not there, so the comparison
        // fails instead of the parsing. The 6 skips "Pages:", and stoi passes over the spaces
        // before the number.
        if (!exceltest::run({"pdfinfo", pdf.string()}, out)) return -1;
        return std::stoi(out.substr(out.find("Pages:") + 6));
    };
    chain.pulsePrint(2);
    chain.pulsePrint(COrvBasicOle::FloatBits(1.0f), VALUE_FLOAT);
    // Switches to edit mode, where even the integer 1 must not print.
    chain.run(false);
    chain.pulsePrint();
    EXPECT_FALSE(fs::exists(pdf)) << "a value other than the integer 1, or edit mode, prints nothing";
    chain.run();
    chain.pulsePrint();
    EXPECT_EQ(pages(), 2) << "two copies of a sheet of one page";

    // A worksheet whose copies were never set prints one.
    CHAIN(fresh);
    fresh.put("ExcelDocName", Variant("two.xlsx"));
    fresh.run();
    fresh.connect();
    // The earlier PDF has to go first, or its two pages could be taken for the result of this
    // print.
    fs::remove(pdf);
    fresh.pulsePrint();
    EXPECT_EQ(pages(), 1);
    orv::registry::Profile().writeString(orv::office::kExcelSettingsSection, orv::office::kExcelPrintToFileEntry, "");
}

TEST(ExcelChain, TheCellReadsAndWritesWhateverTheLocaleSays) {
    filetest::Folder dir;
    CHAIN(chain);
    chain.run();
    chain.connect();
    // A plain pointer is enough: the probe's list holds the reference, and this test never clears
    // that list.
    orv::com::Dispatch* sheet = chain.sheetProbe().last();
    ASSERT_NE(sheet, nullptr);
    const auto cells = ex::objectOf(ex::get(sheet, ex::kCells));
    // Writes through Excel itself and not through the cell component, so the readings below are
    // checked against values the component had no part in.
    auto putCell = [&](int row, const Variant& v) {
        ex::put(cells.get(), ex::kItem, {Variant(row), Variant(std::int32_t(1)), v});
    };
    // Row 3 is left out on purpose: it is the empty cell among the cases below.
    putCell(1, Variant(12.5));
    putCell(2, Variant("слова"));
    putCell(4, Variant("12,5 В"));
    putCell(5, Variant("  -7.25e1"));
    // The user's locale would put a comma in numbers: nothing may take it up for the whole process.
    ::setenv("LC_NUMERIC", "C.UTF-8", 1);
    // Called with null, setlocale only reports. The name is copied into a string because a later
    // call may overwrite the buffer it returns.
    const std::string locale = std::setlocale(LC_NUMERIC, nullptr);
    // Text is read as far as it makes a number, with a comma or a point: "12,5 В" gives 12.5 and
    // 12. The integer stops at the point and ignores the exponent, so "-7.25e1" gives -7 while the
    // number is -72.5.
    const struct {
        std::int32_t line;
        std::string text;
        std::int32_t integer;
        float number;
    } cases[] = {{1, "12.5", 12, 12.5f}, {2, "слова", 0, 0.0f}, {3, "", 0, 0.0f}, {4, "12,5 В", 12, 12.5f},
                 {5, "  -7.25e1", -7, -72.5f}};
    for (const auto& c : cases) {
        chain.read().clear();
        // Setting Line makes the cell read again and send all three values, even when it is put to
        // the line it already had.
        chain.putOn(chain.cell, "Line", Variant(c.line));
        const auto r = chain.lastReading();
        EXPECT_EQ(r.text, c.text) << c.line;
        EXPECT_EQ(r.integer, c.integer) << c.line;
        // Exact comparison of floats works because 12.5, 0 and -72.5 have exact binary forms.
        EXPECT_EQ(r.number, c.number) << c.line;
    }
    // Each value goes into the cell as the kind it came as; others go nowhere.
    chain.putOn(chain.cell, "Line", Variant(std::int32_t(6)));
    // The order of rows matters: the last two send kinds the cell does not take, and they must
    // leave the 0.5 that the third row wrote.
    const struct {
        std::int32_t value;
        int valueType;
        std::string text;
        Variant cell;
    } writes[] = {{7, VALUE_INT, "", Variant(std::int32_t(7))},
                  {0, VALUE_TEXT, "текст", Variant("текст")},
                  {COrvBasicOle::FloatBits(0.5f), VALUE_FLOAT, "", Variant(0.5f)},
                  {1, 5, "1;2", Variant(0.5f)},
                  {1, VALUE_OBJECT, "", Variant(0.5f)}};
    for (const auto& w : writes) {
        chain.write(w.value, w.valueType, w.text);
        EXPECT_EQ(cellOf(sheet, 6, 1), w.cell) << w.valueType;
    }
    // A setlocale call with an empty name during the readings or writes would have taken C.UTF-8
    // from the environment; this comparison is there to notice it.
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), locale);
    ::unsetenv("LC_NUMERIC");

    // Places count from 1, so 0 is raised to 1. The loop also brings the cell back to A1, where
    // the checks below expect it.
    for (const char* name : {"Line", "Row", "Col"}) {
        chain.putOn(chain.cell, name, Variant(std::int32_t(0)));
        EXPECT_EQ(chain.getOf(chain.cell, name), Variant(std::int32_t(1))) << name;
    }
    // A place beyond the sheet fails: the log says so, and the cell rests until the next worksheet.
    filetest::CaughtLog log;
    // The largest 32-bit integer is accepted by the property, unlike 0 above, and fails only when
    // the cell asks Excel for the place.
    chain.putOn(chain.cell, "Line", Variant(std::int32_t(2147483647)));
    EXPECT_EQ(chain.lastReading().text, "");
    chain.putOn(chain.cell, "Line", Variant(std::int32_t(1)));
    chain.writeText("после");
    EXPECT_EQ(cellOf(sheet, 1, 1), Variant(12.5)) << "no write after a failed call";
    // One line for three actions: neither the valid Line nor the write after the failure reached
    // Excel again.
    EXPECT_EQ(log.with("за пределами листа").size(), 1u) << log.all();
    // Putting the same number again hands the worksheet on once more, which ends the cell's rest.
    chain.putOn(chain.sheet, "SheetNumber", Variant(std::int32_t(1)));  // the worksheet again
    chain.writeText("после");
    EXPECT_EQ(cellOf(sheet, 1, 1), Variant("после"));
}

TEST(ExcelChain, AnEditInTheWindowIsReadAgainAndClosingItEmptiesTheChain) {
    filetest::Folder dir;
    CHAIN(chain);
    chain.run();
    chain.connect();
    chain.pushInt(3, 1);  // shown
    QTableWidget* table = nullptr;
    // Visibility is checked too, so that a hidden window with the same object name is not picked.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "ExcelStandInWindow" && w->isVisible()) table = w->findChild<QTableWidget*>("sheet1");
    ASSERT_NE(table, nullptr);
    chain.read().clear();
    // Setting data through the model changes the table as a user's edit would. The model counts
    // from 0, so this is A1.
    table->model()->setData(table->model()->index(0, 0), QStringLiteral("77"));
    EXPECT_EQ(chain.lastReading().text, "77") << "the change comes back through the whole chain";
    EXPECT_EQ(chain.lastReading().integer, 77);

    QWidget* window = table->window();
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(chain.bookProbe().last(), nullptr);
    EXPECT_EQ(chain.sheetProbe().last(), nullptr);
    // Cleared after the window is closed, so that only what the write and the save cause is
    // counted.
    chain.read().clear();
    chain.writeText("в пустоту");
    chain.pushInt(4, 1);
    EXPECT_TRUE(chain.read().empty());
    // The save pulse found no workbook, so no file may have appeared.
    EXPECT_TRUE(fs::is_empty(dir.path()));
    chain.connect();
    EXPECT_NE(chain.bookProbe().last(), nullptr) << "the next connect starts afresh";
}

TEST(ExcelChain, ACellTakesOnlyAWorksheet) {
    filetest::Folder dir;
    CHAIN(chain);
    // A cell linked straight to the document.
    const int direct = chain.page().add("ORV.ORVExcelWorkCell.1");
    ASSERT_GE(direct, 0);
    // Pin 5 carries a workbook, which this cell has to ignore, while the chain's own cell gets its
    // worksheet as usual.
    chain.page().link(chain.index(), 5, direct, 1);
    const int out = chain.addProbe(orv::com::makeRef<Probe>(std::vector<Probe::PinSpec>{{PIN_INPUT, IN_STRING, VALUE_TEXT}}));
    chain.page().link(direct, 3, out, 1);
    chain.run();
    chain.writeText("до книги");  // before any worksheet: nowhere, no failure
    chain.connect();
    EXPECT_TRUE(static_cast<Probe*>(chain.page().control(out))->received.empty());
    // The text sent before the connect was dropped, not kept for the first worksheet: A1 is still
    // empty.
    EXPECT_EQ(cellOf(chain.sheetProbe().last(), 1, 1), Variant());
}

TEST(ExcelChain, ThePasswordsAreSecretsAndAnOlderClearValueStillLoads) {
    CHAIN(chain);
    std::set<std::string> secret;
    for (const auto& m : chain.control()->members())
        if (m.kind == orv::com::MemberKind::Property && m.secret) secret.insert(m.name);
    // Equality of sets works both ways: both passwords are marked secret and no other property is.
    EXPECT_EQ(secret, (std::set<std::string>{"Password_read", "Password_write"}));
    std::set<std::string> names;
    for (const auto& m : chain.control()->members()) names.insert(m.name);
    EXPECT_TRUE(names.count("ExcelDocFileName")) << "the project keeps the type library's names";
    // Both names reach one value: what is put under ExcelDocFileName is read back under
    // ExcelDocName.
    EXPECT_EQ(chain.put("ExcelDocFileName", Variant("a.xlsx")), orv::com::S_OK);
    EXPECT_EQ(chain.get("ExcelDocName"), Variant("a.xlsx"));

    chain.put("Password_read", Variant("чтение"));
    CPropertyBag saved;
    chain.control()->Save(saved);
    for (const auto& e : saved.entries())
        if (e.name.rfind("Password", 0) == 0) EXPECT_TRUE(e.secret) << e.name;
    CPropertyBag older;
    older.add("Password_write", Variant("запись"), false);  // an older project held it in the clear
    // A second chain, so the value read back can only come from the bag. Only the document is
    // used, hence ok() is checked and not ready.
    Chain again;
    ASSERT_TRUE(again.ok()) << again.error();
    again.control()->Load(older);
    EXPECT_EQ(again.get("Password_write"), Variant("запись"));
}

}  // namespace excelchaintest
