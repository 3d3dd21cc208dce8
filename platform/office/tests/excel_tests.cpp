// Workbooks and the "Excel.Application" stand-in: ".xlsx" written by another
// writer read and saved with only its changes rewritten (openpyxl reads every
// file back), new workbooks in both formats, damaged files refused, the
// members the Excel chain and the report's script call, the events, the
// window and the print.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QTableWidget>

#include "platform/com/class_registry.h"
#include "platform/office/desktop.h"
#include "platform/office/excel_app.h"
#include "platform/office/excel_book.h"
#include "platform/office/file_lock.h"
#include "platform/office/tests/excel_testing.h"
#include "platform/office/tests/office_test.h"
#include "platform/office/workbook.h"
#include "platform/office/word_scripts.h"
#include "platform/registry/store.h"
#include "platform/script/dispatch_binding.h"
#include "platform/script/script_control.h"

namespace exceltests {

using namespace orv::office;
using orv::com::Variant;
namespace ex = orv::office::excel;

std::string str(const std::filesystem::path& p) { return p.string(); }

// openpyxl writes the file, ExcelBook edits it in place and openpyxl reads it back, so the result
// is not judged by the code that produced it. The CRCs of the zip entries then show which parts of
// the package were rewritten.
TEST(ExcelBook, AnotherWritersWorkbookKeepsAllButItsChanges) {
    officetest::TempFolder tmp;
    const auto file = tmp / "book.xlsx";
    std::string why;
    ASSERT_TRUE(exceltest::writeWithOpenpyxl(file, why)) << why;
    // Taken before the save, because the save goes over this same file.
    const auto before = exceltest::zipEntries(file);

    ExcelBook book;
    ASSERT_TRUE(book.load(file)) << book.error();
    ASSERT_EQ(book.sheetCount(), 2);
    EXPECT_EQ(book.sheetName(0), "Данные");
    EXPECT_EQ(book.sheetName(1), "Второй");
    // Sheets count from 0, but rows and columns count from 1: {1, 2} on sheet 0 is B1 of the first
    // sheet.
    EXPECT_EQ(book.cell(0, {1, 1}), Variant("Имя"));
    EXPECT_EQ(book.cell(0, {1, 2}), Variant(12.5));
    EXPECT_EQ(book.cell(0, {1, 3}), Variant(true));
    // openpyxl stores a formula without calculating it, so A2 reads as empty here, while the
    // formula itself has to survive the save and is expected again below.
    EXPECT_TRUE(book.cell(0, {2, 1}).isEmpty()) << "a formula without a computed value holds none";

    // The edits cover a number over a number, a text that looks like a number, a cell emptied, and
    // cells in rows the sheet did not have. B3 must come back as the text "5" and not as the
    // number 5.
    ASSERT_TRUE(book.setCell(0, {1, 2}, Variant(std::int32_t(7))));
    ASSERT_TRUE(book.setCell(0, {3, 2}, Variant("5")));
    ASSERT_TRUE(book.setCell(0, {1, 3}, Variant()));
    ASSERT_TRUE(book.setCell(0, {4, 4}, Variant(1.5f)));        // a row between rows there
    ASSERT_TRUE(book.setCell(0, {10, 5}, Variant("новая")));   // a row past the last
    ASSERT_TRUE(book.save(file, kXlOpenXMLWorkbook)) << book.error();

    exceltest::Cells cells;
    ASSERT_TRUE(exceltest::openpyxlCells(file, cells, why)) << why;
    // Types are python's names and values are JSON. C1 is absent because it was emptied and the
    // script skips cells without a value; A1 must still be bold though nothing touched it.
    const exceltest::Cells expected{
        {"Данные!A1", "str:\"Имя\" bold"}, {"Данные!A2", "str:\"=B1*2\""}, {"Данные!B1", "int:7"},
        {"Данные!B3", "str:\"5\""},        {"Данные!D4", "float:1.5"},     {"Данные!D5", "str:\"ниже\""},
        {"Данные!E10", "str:\"новая\""},   {"Второй!A1", "str:\"второй\""},
    };
    EXPECT_EQ(cells, expected);
    auto after = exceltest::zipEntries(file);
    // The edited sheet has to differ; a save that wrote nothing would otherwise pass the
    // comparison of the untouched parts below.
    EXPECT_NE(after["xl/worksheets/sheet1.xml"], before.at("xl/worksheets/sheet1.xml"));
    // The shared strings are left out of the comparison, since the new texts may be added there.
    // An entry the save lost yields an empty string from after[name], which differs from the CRC,
    // so a dropped part fails as well as a changed one.
    for (const auto& [name, crc] : before) {
        if (name != "xl/worksheets/sheet1.xml" && name != "xl/sharedStrings.xml") {
            EXPECT_EQ(after[name], crc) << name << " was copied as it was";
        }
    }

    // Nothing changed since: the same bytes again.
    const std::string saved = officetest::slurp(file);
    ASSERT_TRUE(book.save(file, kXlOpenXMLWorkbook)) << book.error();
    // The whole archive is compared, so the order and the timestamps of the entries count too, not
    // just their contents.
    EXPECT_EQ(officetest::slurp(file), saved);
    ExcelBook again;
    ASSERT_TRUE(again.load(file)) << again.error();
    // The value was given as a float and is expected back as a double. 1.5 has an exact binary
    // form in both, so the comparison needs no tolerance.
    EXPECT_EQ(again.cell(0, {4, 4}), Variant(1.5));
}

// One set of values goes from a new book to ".xlsx", to ".xls", and from there to ".xlsx" again.
// After each step a separate reader (openpyxl or freexl) or a fresh ExcelBook checks the file.
TEST(ExcelBook, NewWorkbooksAndTheOtherFormatHoldTheirValues) {
    officetest::TempFolder tmp;
    std::string why;
    ExcelBook book;
    book.create("Лист1");
    ASSERT_TRUE(book.setCell(0, {1, 1}, Variant(std::int32_t(7))));
    ASSERT_TRUE(book.setCell(0, {2, 1}, Variant(0.5f)));
    // "_x0041_" has the very form in which the package format escapes a character, here "A".
    // Unless the writer escapes such a text as well, it would be read back as "A"; the \x01 is a
    // character that does need the escape.
    ASSERT_TRUE(book.setCell(0, {3, 1}, Variant("_x0041_ и \x01")));
    ASSERT_TRUE(book.setCell(0, {1, 2}, Variant(true)));
    ASSERT_TRUE(book.save(tmp / "new.xlsx", kXlOpenXMLWorkbook)) << book.error();
    exceltest::Cells cells;
    ASSERT_TRUE(exceltest::openpyxlCells(tmp / "new.xlsx", cells, why)) << why;
    // A3 is taken out of this comparison only; reading the file back with ExcelBook below checks
    // its text.
    cells.erase("Лист1!A3");  // openpyxl leaves the package's escapes in the text
    EXPECT_EQ(cells, (exceltest::Cells{{"Лист1!A1", "int:7"}, {"Лист1!A2", "float:0.5"}, {"Лист1!B1", "bool:true"}}));
    ExcelBook back;
    ASSERT_TRUE(back.load(tmp / "new.xlsx")) << back.error();
    EXPECT_EQ(back.cell(0, {3, 1}), Variant("_x0041_ и \x01")) << "a character XML cannot hold, and a text like its escape";

    // Saved as ".xls", it is a workbook libfreexl reads; read back, edited, saved again.
    ASSERT_TRUE(book.save(tmp / "new.xls", kXlExcel8)) << book.error();
    ExcelBook xls;
    ASSERT_TRUE(xls.load(tmp / "new.xls")) << xls.error();
    EXPECT_EQ(xls.format(), BookFormat::Xls);
    // The cell was given the int32 7 and comes back from the ".xls" file as the double 7.0.
    EXPECT_EQ(xls.cell(0, {1, 1}), Variant(7.0));
    EXPECT_EQ(xls.cell(0, {3, 1}), Variant("_x0041_ и \x01"));
    ASSERT_TRUE(xls.setCell(0, {2, 1}, Variant("текст")));
    // Saved over the file the book was loaded from, so reading and rewriting one path is covered
    // too.
    ASSERT_TRUE(xls.save(tmp / "new.xls", kXlExcel8)) << xls.error();
    officetest::FreexlCells freexl;
    ASSERT_TRUE(officetest::readWithFreexl(tmp / "new.xls", freexl, why)) << why;
    // These keys count sheet, row and column from 0: "0!1,0" is the cell set as {2, 1} on sheet 0.
    EXPECT_EQ(freexl["0!0,0"], "double:7");
    EXPECT_EQ(freexl["0!1,0"], "text:текст");
    // ... and from ".xls" to ".xlsx".
    ASSERT_TRUE(xls.save(tmp / "from-xls.xlsx", kXlOpenXMLWorkbook)) << xls.error();
    ASSERT_TRUE(exceltest::openpyxlCells(tmp / "from-xls.xlsx", cells, why)) << why;
    EXPECT_EQ(cells["Лист1!A2"], "str:\"текст\"");
    // Saving in another format also changes the format the open book reports.
    EXPECT_EQ(xls.format(), BookFormat::Xlsx);

    // A package without shared strings takes its texts inline.
    ASSERT_TRUE(exceltest::writeZip(tmp / "plain.xlsx",
                                    exceltest::minimalPackage(exceltest::sheetXml(R"(<row r="2"><c r="B2"><v>3</v></c></row>)"))));
    ExcelBook plain;
    ASSERT_TRUE(plain.load(tmp / "plain.xlsx")) << plain.error();
    // The leading space must survive, although XML readers may drop it from text that is not
    // marked to keep it. A1 also needs a new row 1 ahead of row 2, the only one the part has.
    ASSERT_TRUE(plain.setCell(0, {1, 1}, Variant(" отступ")));
    ASSERT_TRUE(plain.save(tmp / "plain.xlsx", kXlOpenXMLWorkbook)) << plain.error();
    ASSERT_TRUE(exceltest::openpyxlCells(tmp / "plain.xlsx", cells, why)) << why;
    EXPECT_EQ(cells, (exceltest::Cells{{"Лист1!A1", "str:\" отступ\""}, {"Лист1!B2", "int:3"}}));

    EXPECT_FALSE(book.save(tmp / "x.csv", 6));
    // The refusal has to name the format number that was asked for.
    EXPECT_NE(book.error().find("формат файла 6"), std::string::npos);
}

// Each file must be refused with a piece of its own reason, so a load that fails for some other
// cause does not pass.
TEST(ExcelBook, DamagedFilesAreRefusedWithTheirReason) {
    officetest::TempFolder tmp;
    auto damaged = exceltest::writeDamaged(tmp.path());
    // Opening a fifo for reading normally blocks until a writer comes, and none does here. The
    // kind of file has to be checked before it is opened, or the test would hang instead of
    // failing.
    ASSERT_EQ(::mkfifo((tmp / "fifo.xlsx").c_str(), 0600), 0);
    std::filesystem::create_directory(tmp / "folder.xlsx");
    damaged.push_back({"fifo.xlsx", "не является обычным файлом"});
    damaged.push_back({"folder.xlsx", "не является обычным файлом"});
    damaged.push_back({"missing.xlsx", "не найден"});
    for (const auto& d : damaged) {
        ExcelBook book;
        EXPECT_FALSE(book.load(tmp / d.name)) << d.name;
        EXPECT_NE(book.error().find(d.why), std::string::npos) << d.name << ": " << book.error();
        // A failed load leaves no sheets behind, not even those of parts read before the damage
        // was met.
        EXPECT_EQ(book.sheetCount(), 0) << d.name;
    }
    // The damaged packages are built from this one, so its loading shows that they are refused for
    // their damage and not for something the minimal package lacks.
    ExcelBook good;
    EXPECT_TRUE(good.load(tmp / "good.xlsx")) << good.error();
}

TEST(ExcelBook, CellsStayInTheGridAndTakeNumbersTextsAndTruthValues) {
    ExcelBook xlsx;
    xlsx.create("Лист1");
    ExcelBook xls;
    {
        // The ".xls" book is loaded from bytes that Workbook wrote, so the limits of that format's
        // smaller grid apply to it.
        Workbook w;
        w.create({"Лист1"});
        std::string bytes;
        ASSERT_TRUE(w.saveBytes(bytes));
        ASSERT_TRUE(xls.loadBytes(bytes)) << xls.error();
    }
    // Rows and columns count from 1, so {kXlsxRows, kXlsxColumns} is the last cell of the grid,
    // one more in either direction is outside, and so is row 0. The text limit is tried at its
    // exact length and one past it. NaN, infinity, an array and an object reference are not values
    // a cell takes.
    const struct {
        ExcelBook* book;
        CellAt at;
        Variant value;
        bool ok;
    } cases[] = {
        {&xlsx, {kXlsxRows, kXlsxColumns}, Variant(1.0), true},
        {&xlsx, {kXlsxRows + 1, 1}, Variant(1.0), false},
        {&xlsx, {1, kXlsxColumns + 1}, Variant(1.0), false},
        {&xlsx, {0, 1}, Variant(1.0), false},
        {&xls, {kXlsRows, kXlsColumns}, Variant(1.0), true},
        {&xls, {kXlsRows + 1, 1}, Variant(1.0), false},
        {&xlsx, {1, 1}, Variant(std::string(kMaxCellTextUnits, 'a')), true},
        {&xlsx, {1, 1}, Variant(std::string(kMaxCellTextUnits + 1, 'a')), false},
        {&xlsx, {1, 1}, Variant(std::numeric_limits<double>::quiet_NaN()), false},
        {&xlsx, {1, 1}, Variant(std::numeric_limits<float>::infinity()), false},
        {&xlsx, {1, 1}, Variant(orv::com::FloatArray{1.0f}), false},
        {&xlsx, {1, 1}, Variant(static_cast<orv::com::Dispatch*>(nullptr)), false},
        {&xlsx, {1, 1}, Variant(std::int16_t(3)), true},
    };
    for (const auto& c : cases) {
        // The cases run in order on the same two books. Once A1 has taken the longest text
        // allowed, the refusals that follow must each leave that text in place. For the cases
        // outside the grid this also reads a cell that does not exist, which has to be harmless.
        const Variant before = c.book->cell(0, c.at);
        EXPECT_EQ(c.book->setCell(0, c.at, c.value), c.ok) << c.at.row << "," << c.at.column << " " << c.value.toDebugString();
        if (!c.ok) {
            EXPECT_EQ(c.book->cell(0, c.at), before);
        }
    }
    EXPECT_TRUE(xlsx.setCell(0, {2, 2}, Variant("a\xff")));
    EXPECT_EQ(xlsx.cell(0, {2, 2}), Variant("a\xEF\xBF\xBD")) << "bytes that are no UTF-8 become U+FFFD";
}

// ---- the stand-in ------------------------------------------------------------------

// An event sink that records what it is told; it may keep a workbook open.
class Sink final : public orv::com::Dispatch {
public:
    struct Told {
        orv::com::DispId id;
        std::size_t arguments;
    };
    // Every event is recorded and answered with S_OK; the events differ only in what is noted,
    // except for the one before a workbook closes.
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t, std::span<const Variant> args, Variant*,
                             unsigned*) override {
        told.push_back({id, args.size()});
        // The second argument of this event is the Cancel flag, passed by reference: setting it to
        // true tells the caller to keep the workbook open. The count is checked first, so that
        // args[1] is not read past the end of the span.
        if (id == ex::kWorkbookBeforeClose && keepOpen && args.size() == 2)
            args[1].setReferenced(Variant(orv::com::VariantBool::True));
        return orv::com::S_OK;
    }
    // Gives the recorded ids in the order they came; with `only` set, just those equal to it. 0
    // stands for no filter, so an event whose id is 0 could not be picked out.
    std::vector<orv::com::DispId> ids(orv::com::DispId only = 0) const {
        std::vector<orv::com::DispId> v;
        for (const auto& t : told)
            if (!only || t.id == only) v.push_back(t.id);
        return v;
    }
    std::vector<Told> told;
    bool keepOpen = false;
};

// Each test gets a fresh application, a desktop opener that records, a fixed clipboard text and an
// empty print setting.
class ExcelStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        app = orv::com::makeRef<ExcelApplication>();
        opener = std::make_shared<RecordingDesktopOpener>();
        // The opener and the clipboard text are set through free functions and not on the
        // application, so TearDown has to take them out again or they would reach later tests.
        setDesktopOpener(opener);
        setClipboardText(std::make_shared<FixedClipboardText>("из буфера"));
        // Cleared before as well as after the test, so that a path left by an interrupted run does
        // not decide where this one prints.
        orv::registry::Profile().writeString(kExcelSettingsSection, kExcelPrintToFileEntry, "");
    }
    void TearDown() override {
        setDesktopOpener(nullptr);
        setClipboardText(nullptr);
        orv::registry::Profile().writeString(kExcelSettingsSection, kExcelPrintToFileEntry, "");
    }
    // Reads a member and unwraps the object it gives; `args` are the index of an indexed property,
    // such as the row and column of a cell. The Ref keeps the object alive, so callers hold it for
    // as long as they use the pointer from get().
    orv::com::Ref<orv::com::Dispatch> obj(orv::com::Dispatch* on, ex::Member m, std::initializer_list<Variant> args = {}) {
        return ex::objectOf(ex::get(on, m, args));
    }
    static QTableWidget* shownSheet(int sheet) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "ExcelStandInWindow" && w->isVisible())
                return w->findChild<QTableWidget*>(QStringLiteral("sheet%1").arg(sheet));
        return nullptr;
    }
    // Reads the page count from what pdfinfo prints: in "Pages:   2" the 6 characters of "Pages:"
    // are skipped and stoi passes over the blanks, giving 2. It gives -1 when the program fails,
    // as it does for a missing file, or prints no such line.
    static int pdfPages(const std::filesystem::path& pdf) {
        std::string out;
        if (!exceltest::run({"pdfinfo", pdf.string()}, out)) return -1;
        const std::size_t at = out.find("Pages:");
        return at == std::string::npos ? -1 : std::stoi(out.substr(at + 6));
    }

    // Members are destroyed in reverse order, so the application lets go of its files before the
    // folder they lie in is removed.
    officetest::TempFolder tmp;
    orv::com::Ref<ExcelApplication> app;
    std::shared_ptr<RecordingDesktopOpener> opener;
};

TEST_F(ExcelStandIn, WorkbooksOpenHoldTheirFileAndSaveInTheFormatOfTheirName) {
    std::string why;
    ASSERT_TRUE(exceltest::writeWithOpenpyxl(tmp / "b.xlsx", why)) << why;
    const auto books = obj(app.get(), ex::kWorkbooks);
    EXPECT_THROW(ex::call(books.get(), ex::kOpen, {Variant(str(tmp / "none.xlsx"))}), ex::Failure);
    EXPECT_NE(ex::lastErrorOf(app.get()).find("не найден"), std::string::npos);
    const auto book = ex::objectOf(ex::call(books.get(), ex::kOpen, {Variant(str(tmp / "b.xlsx"))}));
    const auto same = ex::objectOf(ex::call(books.get(), ex::kOpen, {Variant(str(tmp / "b.xlsx"))}));
    EXPECT_EQ(ex::get(books.get(), ex::kCount), Variant(std::int32_t(1))) << "a workbook open already is not opened twice";
    EXPECT_FALSE(IsFileUnlocked(tmp / "b.xlsx")) << "its file is held while it is open";

    const auto sheets = obj(book.get(), ex::kWorksheets);
    EXPECT_EQ(ex::get(sheets.get(), ex::kCount), Variant(std::int32_t(2)));
    const auto second = obj(sheets.get(), ex::kItem, {Variant(std::int32_t(2))});
    EXPECT_EQ(ex::get(second.get(), ex::kName), Variant("Второй"));
    // Items count from 1, so 3 is the first index past the two sheets.
    EXPECT_THROW(ex::get(sheets.get(), ex::kItem, {Variant(std::int32_t(3))}), ex::Failure);
    ASSERT_TRUE(ex::queryObject(second.get(), ex::IID_Worksheet));
    EXPECT_FALSE(ex::queryObject(second.get(), ex::IID_Workbook));

    const auto cells = obj(second.get(), ex::kCells);
    // The value comes last in a put, behind the indexes: row 2, column 3 (C2) takes 7.
    ex::put(cells.get(), ex::kItem, {Variant(std::int32_t(2)), Variant(std::int32_t(3)), Variant(std::int32_t(7))});
    const auto c23 = obj(cells.get(), ex::kItem, {Variant(std::int32_t(2)), Variant(std::int32_t(3))});
    EXPECT_EQ(ex::get(c23.get(), ex::kValue), Variant(std::int32_t(7))) << "a cell keeps the kind of value it was given";
    // The largest int32 as a row: it must be refused by the grid check, and a calculation such as
    // row + 1 ahead of that check would overflow.
    EXPECT_THROW(ex::put(cells.get(), ex::kItem, {Variant(std::int32_t(2147483647)), Variant(std::int32_t(1)), Variant(1.0)}),
                 ex::Failure);

    // The format follows the name when none is given; a password to protect the file saves nothing.
    ex::call(book.get(), ex::kSaveAs, {Variant(str(tmp / "copy.xls"))});
    officetest::FreexlCells freexl;
    ASSERT_TRUE(officetest::readWithFreexl(tmp / "copy.xls", freexl, why)) << why;
    // The same cell counted from 0: second sheet, row 2, column 3 becomes "1!1,2".
    EXPECT_EQ(freexl["1!1,2"], "double:7");
    // The format is left out with an empty Variant, so that the password lands in the third place.
    EXPECT_THROW(ex::call(book.get(), ex::kSaveAs, {Variant(str(tmp / "p.xlsx")), Variant(), Variant("секрет")}), ex::Failure);
    EXPECT_FALSE(std::filesystem::exists(tmp / "p.xlsx"));
    EXPECT_EQ(ex::lastErrorOf(book.get()).find("секрет"), std::string::npos) << "a password is never told";
    EXPECT_TRUE(IsFileUnlocked(tmp / "b.xlsx")) << "saved under another name, the workbook holds that file";
    EXPECT_FALSE(IsFileUnlocked(tmp / "copy.xls"));

    ex::call(app.get(), ex::kQuit);
    EXPECT_TRUE(IsFileUnlocked(tmp / "copy.xls"));
    EXPECT_THROW(ex::get(app.get(), ex::kWorkbooks), ex::Failure) << "once quit, it answers nothing";
    // The test still holds a reference to the cells, but an object outliving its application must
    // fail with an exception and not reach into a closed workbook.
    EXPECT_THROW(ex::get(cells.get(), ex::kItem, {Variant(std::int32_t(1)), Variant(std::int32_t(1))}), ex::Failure);
}

// Follows one sink from advise to unadvise: an edit in the window, a calculation, a close refused
// and then allowed, and silence after the sink is taken off.
TEST_F(ExcelStandIn, EventsReachTheAdvisedSinksFromTheWindowAndTheCalls) {
    const auto point = ex::findConnectionPoint(app.get(), ex::IID_AppEvents);
    ASSERT_TRUE(point);
    EXPECT_FALSE(ex::findConnectionPoint(app.get(), ex::IID_Workbook)) << "no point for other events";
    auto sink = orv::com::makeRef<Sink>();
    std::uint32_t cookie = 0;
    ASSERT_EQ(ex::advise(point.get(), sink.get(), cookie), orv::com::S_OK);

    const auto books = obj(app.get(), ex::kWorkbooks);
    const auto book = ex::objectOf(ex::call(books.get(), ex::kAdd));
    ex::call(books.get(), ex::kAdd);
    ex::put(app.get(), ex::kVisible, {Variant(true)});
    QTableWidget* table = shownSheet(1);
    ASSERT_NE(table, nullptr);
    // Writing through the model raises the table's change signals as a finished edit does. Model
    // indexes count from 0, so (1, 0) is row 2, column 1.
    table->model()->setData(table->model()->index(1, 0), QStringLiteral("4,5"));  // the user types into A2
    // The comparison is with the whole list, so adding two workbooks and showing the window must
    // not have told the sink anything.
    EXPECT_EQ(sink->ids(), std::vector<orv::com::DispId>{ex::kSheetChange});
    EXPECT_EQ(sink->told.at(0).arguments, 2u);
    const auto active = obj(app.get(), ex::kActiveWorkbook);
    // The temporary Refs in this chain live to the end of the full expression, so each get() stays
    // valid while the next member is read.
    const auto a2 = obj(obj(obj(active.get(), ex::kWorksheets, {}).get(), ex::kItem, {Variant(std::int32_t(1))}).get(),
                        ex::kRange, {Variant("A2")});
    EXPECT_EQ(ex::get(a2.get(), ex::kValue), Variant(4.5)) << "a typed number is a number, with either separator";

    sink->told.clear();
    ex::call(app.get(), ex::kCalculate);
    // Two workbooks are open and the event comes twice for one call of Calculate.
    EXPECT_EQ(sink->ids(), (std::vector<orv::com::DispId>{ex::kSheetCalculate, ex::kSheetCalculate}));
    EXPECT_EQ(sink->told.at(0).arguments, 1u);

    // A sink that keeps the workbooks open keeps the window open; then they close with it.
    sink->told.clear();
    sink->keepOpen = true;
    // The window is still asked whether it is visible after close(), so this relies on it being
    // hidden, not deleted on the spot.
    QWidget* window = table->window();
    window->close();
    EXPECT_TRUE(window->isVisible());
    sink->keepOpen = false;
    window->close();
    EXPECT_FALSE(window->isVisible());
    // 1 + 2: the refused close stops at the first workbook that stays open, and the second close
    // asks both.
    EXPECT_EQ(sink->ids(ex::kWorkbookBeforeClose).size(), 3u) << "one kept open, then both closed";
    EXPECT_EQ(sink->told.back().arguments, 2u);
    EXPECT_EQ(ex::get(books.get(), ex::kCount), Variant(std::int32_t(0)));
    EXPECT_THROW(ex::get(book.get(), ex::kWorksheets), ex::Failure);
    EXPECT_NE(ex::lastErrorOf(book.get()).find("закрыта"), std::string::npos);

    ASSERT_EQ(ex::unadvise(point.get(), cookie), orv::com::S_OK);
    // A cookie is good for one unadvise; the second call finds no sink under it.
    EXPECT_EQ(ex::unadvise(point.get(), cookie), orv::com::E_INVALIDARG);
    sink->told.clear();
    ex::call(books.get(), ex::kAdd);
    ex::call(app.get(), ex::kQuit);
    EXPECT_TRUE(sink->told.empty());
}

TEST_F(ExcelStandIn, PrintOutDrawsEachCopyIntoThePdfTheSettingsName) {
    const auto books = obj(app.get(), ex::kWorkbooks);
    const auto book = ex::objectOf(ex::call(books.get(), ex::kAdd));
    const auto sheet = obj(obj(book.get(), ex::kWorksheets).get(), ex::kItem, {Variant(std::int32_t(1))});
    const auto pdf = tmp / "print.pdf";
    orv::registry::Profile().writeString(kExcelSettingsSection, kExcelPrintToFileEntry, str(pdf));
    // The arguments go by position and empty Variants stand for those left out; the third is the
    // number of copies.
    ex::call(sheet.get(), ex::kPrintOut, {Variant(), Variant(), Variant(std::int32_t(2))});
    EXPECT_FALSE(std::filesystem::exists(pdf)) << "an empty sheet prints nothing";

    const auto cells = obj(sheet.get(), ex::kCells);
    ex::put(cells.get(), ex::kItem, {Variant(std::int32_t(1)), Variant(std::int32_t(1)), Variant("Отчёт")});
    ex::put(cells.get(), ex::kItem, {Variant(std::int32_t(3)), Variant(std::int32_t(2)), Variant(2.5)});
    ex::call(sheet.get(), ex::kPrintOut, {Variant(), Variant(), Variant(std::int32_t(2))});
    // The filled cells fit on one page, so two copies make 2 pages in a single file.
    EXPECT_EQ(pdfPages(pdf), 2);
    // PrintToFile with a file name prints there.
    ex::call(sheet.get(), ex::kPrintOut,
             {Variant(), Variant(), Variant(), Variant(), Variant(), Variant(true), Variant(), Variant(str(tmp / "named.pdf"))});
    // No number of copies was given here, so one is printed, and into the named file although the
    // setting still points to the other.
    EXPECT_EQ(pdfPages(tmp / "named.pdf"), 1);
    EXPECT_THROW(ex::call(sheet.get(), ex::kPrintOut, {Variant(), Variant(), Variant(std::int32_t(0))}), ex::Failure);
}

TEST_F(ExcelStandIn, TheReportsPasteScriptPutsTheClipboardAtThePlaceholder) {
    // The stand-in as the report's script control makes it: through the class registry.
    std::shared_ptr<orv::com::ComponentLibrary> library;
    std::string why;
    // The library has to be registered before the script runs, since the script creates its object
    // by the program id.
    ASSERT_TRUE(orv::com::succeeded(orv::com::ComponentLibrary::open(EXCEL_LIBRARY, library, &why))) << why;
    ASSERT_TRUE(orv::com::succeeded(library->registerServer()));
    Workbook report;
    report.create({"Лист1"});
    ASSERT_TRUE(report.setWideText(0, 0, 0, "Итог:"));
    // Rows and columns count from 0 here, so the placeholder is the cell freexl later gives as
    // "0!2,1". The other two cells are there to show that the paste leaves them alone.
    ASSERT_TRUE(report.setWideText(0, 2, 1, "&Buf/&"));
    ASSERT_TRUE(report.setNumber(0, 3, 0, 42));
    const auto file = tmp / "report.xls";
    ASSERT_TRUE(report.save(file)) << report.error();

    // The hidden run comes first; the shown one leaves a window that holds the file, which the
    // loop closes before the report is saved again.
    for (const bool show : {false, true}) {
        orv::script::ScriptControl sc;
        // The script may create objects of this one program id only, and they are made through the
        // class registry.
        sc.allowObjects({ex::kProgId}, orv::script::classRegistryObjects());
        sc.addCode(excelPasteScript(str(file), "&Buf/&", show));
        sc.run("PasteFromBufferExcel", {orv::script::Variant("")});
        officetest::FreexlCells cells;
        ASSERT_TRUE(officetest::readWithFreexl(file, cells, why)) << why;
        EXPECT_EQ(cells["0!2,1"], "text:из буфера");
        EXPECT_EQ(cells["0!0,0"], "text:Итог:");
        EXPECT_EQ(cells["0!3,0"], "double:42");
        EXPECT_EQ(IsFileUnlocked(file), !show) << "shown, the workbook stays open in the window";
        QTableWidget* shown = shownSheet(1);
        EXPECT_EQ(shown != nullptr, show) << "shown, Excel stays with its window when the script lets go of it";
        if (shown) {
            EXPECT_EQ(shown->item(2, 1)->text(), QStringLiteral("из буфера"));
            shown->window()->close();
            EXPECT_TRUE(IsFileUnlocked(file)) << "the user's close ends it";
        }
        ASSERT_TRUE(report.save(file)) << report.error();  // the placeholder back for the next run
    }
}

}  // namespace exceltests
