// The report through its plugin: values and arrays kept under their names, a
// variable list's lines, the text, Word and Excel reports from their
// templates, the names the name pin may give, the existing-file dialog, the
// pastes and the current values.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDialog>
#include <QRadioButton>
#include <QTableWidget>

#include <cmath>
#include <limits>
#include <set>

#include "components/io/common/text.h"
#include "components/io/common/textwrite.h"
#include "components/io/tests/files_testing.h"
#include "framework/testing/dialogs.h"
#include "platform/com/class_registry.h"
#include "platform/office/desktop.h"
#include "platform/office/excel_automation.h"
#include "platform/office/rtf.h"
#include "platform/office/tests/office_test.h"
#include "platform/office/workbook.h"

namespace reporttest {

namespace fs = std::filesystem;
using namespace orv::proto;
using orv::com::Variant;
using orv::testing::Probe;
using filetest::Bytes;
using filetest::kMark;

bool registerStandIn(const char* file, std::string& why) {
    std::shared_ptr<orv::com::ComponentLibrary> library;
    if (orv::com::failed(orv::com::ComponentLibrary::open(file, library, &why))) return false;
    return orv::com::succeeded(library->registerServer());
}

// The desktop's "open" of both seams (the report's own and the office
// stand-ins'), recorded.
struct Opened {
    Opened() {
        // The setter hands back the opener it replaces, which the destructor puts back. The lambda
        // holds this, so the object must outlive each report that may open a file, and the tests
        // declare it before the report.
        previous = orv::io::SetDesktopOpener([this](const std::string& path) {
            paths.push_back(path);
            return true;
        });
        office = std::make_shared<orv::office::RecordingDesktopOpener>();
        orv::office::setDesktopOpener(office);
    }
    ~Opened() {
        orv::io::SetDesktopOpener(previous);
        orv::office::setDesktopOpener(nullptr);
    }
    std::vector<std::string> paths;
    std::shared_ptr<orv::office::RecordingDesktopOpener> office;
    orv::io::DesktopOpener previous;
};

// A report with a peer of its own on pin 1 (a component of some class),
// feeders on pins 2 to 5 and its pulse on pin 6 caught.
struct Report : orv::testing::ComponentBench {
    Report() : ComponentBench("OrvReport") {
        if (!ok()) return;
        // The probe's output accepts all value types, so one link on pin 1 can carry texts,
        // numbers and arrays.
        auto peer = orv::com::makeRef<Probe>(std::vector<Probe::PinSpec>{{PIN_OUTPUT, OUT_ALL, VALUE_INT}});
        // The id is arbitrary but has to be there: the report ignores values from a peer that
        // names no class.
        peer->SetClassId(orv::com::Guid{0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}});
        values = page().add(orv::com::Ref<COleControl>(peer.get()));
        page().link(values, 1, index(), 1);
        feed(2, OUT_STRING, VALUE_TEXT);
        // The count before the loop is the page index of the next component added, which is the
        // feeder of pin 3. Feeding another pin first would make pulser point at the wrong probe.
        pulser = page().count();
        for (int pin : {3, 4, 5}) feed(pin, OUT_BOOL, VALUE_INT);
        capture(6, IN_BOOL, VALUE_INT);
    }
    // A text carries both parts as "value&name", so "5&T" sets T to 5. For the other types, text
    // is the name alone and v holds the value.
    void value(const std::string& text, std::int32_t v = 0, int valueType = VALUE_TEXT) {
        page().component(values)->SendValueToLinks(1, text, v, valueType);
    }
    // The float travels as its bit pattern in the 32-bit integer argument, and the value type
    // tells the report to read it back as a float.
    void number(const std::string& name, float v) { value(name, COrvBasicOle::FloatBits(v), VALUE_FLOAT); }
    void floats(const std::string& name, const std::vector<float>& v) {
        page().component(values)->SendArrayToLinks(1, name, v.data(), static_cast<std::int32_t>(v.size()), VALUE_FLOAT_ARRAY);
    }
    void texts(const std::string& name, const std::vector<std::string>& v) {
        page().component(values)->SendArrayToLinks(1, name, v.data(), static_cast<std::int32_t>(v.size()), VALUE_TEXT_ARRAY);
    }
    void pulse() { pushInt(3, 1); }
    // Lists what the report sent on pin 6 since the last clearSent(), one entry per finished
    // pulse: 1 for a report made, 0 for none.
    std::vector<int> done() const {
        std::vector<int> v;
        for (const auto& c : sent(6)) v.push_back(c.value);
        return v;
    }
    // The report of the template, named by the name pin.
    void autoNamed(const std::string& templ, const std::string& type = "Блокнот (.txt)") {
        put("FileTemplateName", Variant(templ));
        put("ReportType", Variant(type));
        put("AutoName", Variant(true));
    }
    int values = -1;
    int pulser = -1;  // the probe that feeds pin 3
};

// A text report of a template made once with a fresh name; its text without the mark, line ends as "\n".
std::string TextReport(Report& r, const filetest::Folder& dir, const std::string& templ) {
    // The counter gives each call a new file name. A repeated name would bring up the
    // existing-file dialog, and the pulse would wait in it for an answer.
    static int serial = 0;
    const std::string name = "once" + std::to_string(++serial);
    filetest::Put(dir / (name + ".tpl"), templ);
    r.autoNamed(name + ".tpl");
    r.pushText(2, name);
    r.pulse();
    std::string bytes = Bytes(dir / (name + ".txt"));
    // When no report was written, the result is a text that no expectation matches, and it shows
    // the bytes that were found.
    if (!bytes.starts_with(kMark)) return "<no report: " + bytes + ">";
    bytes.erase(0, kMark.size());
    return orv::io::WithLineFeeds(bytes);
}

// The skip and the assertion both return from the function they stand in, so this works only
// directly in a test body. The tests declare their folder before it, so that the report is
// destroyed before the folder goes.
#define REPORT(name)                         \
    if (!filetest::kBuilt) GTEST_SKIP();     \
    Report name;                             \
    ASSERT_TRUE(name.ok()) << name.error()

TEST(Report, NumbersAreCutToTheirPrecisionWithTheChosenSeparator) {
    filetest::Folder dir;
    REPORT(r);
    // The precision is an upper limit on the decimals: 2.0 at 3 is written "2" and 0.125 at 6 is
    // "0,125", without trailing zeros. -0.25 at 1 becomes "-0,2", and the infinities ignore the
    // precision.
    const struct {
        const char* separator;
        std::int32_t precision;
        float value;
        const char* text;
    } cases[] = {{"Запятая", 0, 2.5f, "2"},        {"Запятая", 2, 3.14159f, "3,14"}, {"Запятая", 3, 2.0f, "2"},
                 {"Запятая", 1, -0.25f, "-0,2"},    {"Точка", 2, 3.14159f, "3.14"},   {"Запятая", 6, 0.125f, "0,125"},
                 {"Запятая", 1, std::numeric_limits<float>::infinity(), "inf"},
                 {"Запятая", 1, -std::numeric_limits<float>::infinity(), "-inf"}};
    for (const auto& c : cases) {
        r.put("Delimeter", Variant(c.separator));
        r.put("Precision", Variant(c.precision));
        r.number("X", c.value);
        EXPECT_EQ(TextReport(r, dir, "&X/&"), c.text) << c.value << " P" << c.precision;
    }
    r.number("X", std::numeric_limits<float>::quiet_NaN());
    const std::string nan = TextReport(r, dir, "&X/&");
    // The sign of a NaN is not fixed across platforms, so both spellings pass.
    EXPECT_TRUE(nan == "nan" || nan == "-nan") << nan;

    // The rows run in order on one report. Precision is held between 0 and 6, so 9 reads 6 and -2
    // reads 0. An unknown report type reads as the .dtu one, and an unknown separator put after
    // "Точка" still reads "Точка".
    const struct {
        const char* name;
        Variant put, reads;
    } properties[] = {{"Precision", Variant(std::int32_t(9)), Variant(std::int32_t(6))},
                      {"Precision", Variant(std::int32_t(-2)), Variant(std::int32_t(0))},
                      {"ReportType", Variant("x"), Variant("Файл результатов (.dtu)")},
                      {"ReportType", Variant("Microsoft Word (.doc)"), Variant("Microsoft Word (.doc)")},
                      {"Delimeter", Variant("Точка"), Variant("Точка")},
                      {"Delimeter", Variant("x"), Variant("Точка")},
                      {"Delimeter", Variant("Запятая"), Variant("Запятая")}};
    for (const auto& p : properties) {
        r.put(p.name, p.put);
        EXPECT_EQ(r.get(p.name), p.reads) << p.name << " " << p.put.toDebugString();
    }
}

TEST(Report, ValuesAndArraysAreKeptUnderTheirNames) {
    filetest::Folder dir;
    REPORT(r);
    r.put("Precision", Variant(std::int32_t(1)));
    // An array is stored element by element, counted from 1: &1_X/& is 1,5 and &2_X/& is 2,2 at
    // one decimal. The bare name gives the last element.
    r.floats("X", {1.5f, 2.25f});
    r.value("v&a_X1");
    r.value("12&Speed");
    // A text without "&" is a name with an empty value, so its placeholder is filled with nothing
    // and does not stay in the report.
    r.value("Empty");
    r.value("", 5, VALUE_INT);  // no name: nothing
    r.value("Count", 42, VALUE_INT);
    r.value("Count", 43, VALUE_INT);  // the same name: one variable, the last value
    r.texts("T", {"первый", "второй"});
    // An empty array stores no variable, so &Y/& is left standing.
    r.floats("Y", {});
    EXPECT_EQ(TextReport(r, dir, "&1_X/&|&2_X/&|&X/&|&a_X1/&|&Speed/&|[&Empty/&]|&Count/&|&2_T/&|&T/&|&Y/&"),
              "1,5|2,2|2,2|v|12|[]|43|второй|второй|&Y/&");
    // The new array is shorter, so the old second element must go; otherwise &2_X/& would still
    // show a value from the previous array.
    r.floats("X", {7.0f});
    EXPECT_EQ(TextReport(r, dir, "&1_X/&|&2_X/&|&X/&|&a_X1/&"), "7|&2_X/&|7|&a_X1/&") << "a later X removes a_X1 too";

    // A value from a window that is no linked peer, or from one that names no class, counts for nothing.
    auto stranger = orv::com::makeRef<Probe>(std::vector<Probe::PinSpec>{{PIN_OUTPUT, OUT_ALL, VALUE_INT}});
    const int unnamed = r.page().add(orv::com::Ref<COleControl>(stranger.get()));
    r.page().link(unnamed, 1, r.index(), 1);
    // This probe is linked to pin 1 like the regular peer, but no class id was set on it, so
    // "Lost" is not stored.
    r.page().component(unnamed)->SendValueToLinks(1, "5&Lost", 0, VALUE_TEXT);
    EXPECT_EQ(TextReport(r, dir, "&Lost/&"), "&Lost/&");
    // A switch between run and edit empties the store.
    r.run();
    EXPECT_EQ(TextReport(r, dir, "&Count/&"), "&Count/&");
    r.run(false);

    // Half a million values: each is found by its name, not by a walk through the others.
    std::vector<float> many(500000);
    // Element k holds k - 1, so &1_M/& is 0, and both &500000_M/& and the bare name are 499999.
    for (std::size_t i = 0; i < many.size(); ++i) many[i] = static_cast<float>(i);
    r.put("Precision", Variant(std::int32_t(0)));
    r.floats("M", many);
    EXPECT_EQ(TextReport(r, dir, "&1_M/&;&500000_M/&;&M/&"), "0;499999;499999");
}

TEST(Report, TheVariableListIsReadLineByLine) {
    filetest::Folder dir;
    REPORT(r);
    std::string why;
    ASSERT_FALSE(orv::testing::registerComponentLibrary("OrvVariableList", {}, &why).empty()) << why;
    const int list = r.page().add("ORV.VariableList.1", &why);
    ASSERT_GE(list, 0) << why;
    // The list joins the regular peer on pin 1, so two senders share the one input.
    r.page().link(list, 2, r.index(), 1);
    r.put("Precision", Variant(std::int32_t(1)));
    r.run();  // the list sends only while the project runs
    COleControl* c = r.page().control(list);
    // A quoted value is a text and may hold "&" itself, as in "a&b". The unquoted 21.5 arrives as
    // a number and gets the report's own separator, "21,5". V stands behind the line that ends the
    // list, so it is not sent.
    c->putProperty(c->idOfName("VariableList"),
                   Variant("&T\t\"hot\"\n&P\t21.5\nN\t5\n&Q\t\"a&b\"\n&U\n&V\t1\n"));
    Variant result;
    c->invoke(c->idOfName("SendVariables"), orv::com::DISPATCH_METHOD, {}, &result);
    EXPECT_EQ(TextReport(r, dir, "&T/&|&P/&|&N/&|&Q/&|&V/&"), "hot|21,5|&N/&|a&b|&V/&")
        << "a line without \"&\" is skipped; \"&U\" alone ends the list";
}

TEST(Report, TheTextReportFillsItsTemplate) {
    filetest::Folder dir;
    Opened opened;
    REPORT(r);
    r.value("5&T");
    r.put("Replace", Variant(true));
    // Known names go in first, which turns "&x&T/&" into "&x5". No "/&" is left behind that "&",
    // so it stays, as does the lone one; only &U/& becomes the dash.
    EXPECT_EQ(TextReport(r, dir, "T=&T/&, U=&U/&\n&x&T/&, a lone & at the end"), "T=5, U=-\n&x5, a lone & at the end");
    EXPECT_EQ(TextReport(r, dir, "before & all of this &U/& after"), "before - after")
        << "an \"&\" with a \"/&\" behind takes all between them into the \"-\"";
    r.put("Replace", Variant(false));
    EXPECT_EQ(TextReport(r, dir, "T=&T/&, U=&U/&"), "T=5, U=&U/&");
    r.texts("S", {"&S/&"});  // a value holding its own placeholder goes in once, as it is
    EXPECT_EQ(TextReport(r, dir, "[&S/&]"), "[&S/&]");
    r.clearSent();

    // The file: the mark, CR LF; a template of bytes that are no UTF-8 keeps them.
    filetest::Put(dir / "bad.tpl", "\xff&T/&\xfe\n");
    r.autoNamed("bad.tpl");
    r.pushText(2, "raw");
    r.pulse();
    // The literal is split behind \xff because the hex escape would otherwise take the 5 as one
    // more digit.
    EXPECT_EQ(Bytes(dir / "raw.txt"), kMark + "\xff" "5\xfe\r\n");
    EXPECT_EQ(r.done(), std::vector<int>{1});
    EXPECT_TRUE(opened.paths.empty()) << "shown only when Show is on";

    // Without AutoName the save dialog names the report; its extension is the type's.
    std::string answer = dir / "chosen";
    filetest::Chooser chooser([&](const orv::io::FileRequest&) { return answer; });
    r.put("AutoName", Variant(false));
    r.put("ReportType", Variant("Файл результатов (.dtu)"));
    r.pulse();
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0].defaultName, "Отчет");
    EXPECT_EQ(chooser.asked[0].filter, "Файл отчета (*.dtu)|*.dtu|Все файлы (*.*)|*.*|");
    EXPECT_EQ(Bytes(dir / "chosen.dtu"), kMark + "\xff" "5\xfe\r\n");
    answer.clear();  // cancelled
    r.pulse();
    // The entries are the report named by the pin, the one named in the dialog, and the cancelled
    // one.
    EXPECT_EQ(r.done(), (std::vector<int>{1, 1, 0}));
}

TEST(Report, AnExistingReportIsReplacedKeptOrNumbered) {
    filetest::Folder dir;
    Opened opened;
    REPORT(r);
    r.value("5&T");
    filetest::Put(dir / "t.tpl", "&T/&");
    r.autoNamed("t.tpl");
    r.put("Show", Variant(true));
    r.pushText(2, "r1");
    r.pulse();
    ASSERT_EQ(Bytes(dir / "r1.txt"), kMark + "5");
    // Prepares the reply to the next dialog, so it has to be called before the pulse, which does
    // not return until the dialog is closed. The buttons are taken by position: 0 replaces, 1
    // keeps the file without a report, 2 keeps it and numbers the new one.
    auto answer = [](int button) {
        orv::testing::WhenModalShows<QDialog>([button](QDialog& d) {
            const auto radios = d.findChildren<QRadioButton*>();
            if (button < 0) {
                d.reject();  // closed without OK
                return;
            }
            radios.at(button)->click();
            orv::testing::ClickButton(d, QStringLiteral("OK"));
        });
    };
    // The value changes from 5 to 6, so the content tells a kept file from a rewritten one.
    r.value("6&T");
    answer(2);  // keep and make a new one
    r.pulse();
    // The same answer a second time must pass over r1(2).txt, which is now taken, and go on to
    // r1(3).txt.
    answer(2);
    r.pulse();
    EXPECT_EQ(Bytes(dir / "r1.txt"), kMark + "5");
    EXPECT_EQ(Bytes(dir / "r1(2).txt"), kMark + "6");
    EXPECT_EQ(Bytes(dir / "r1(3).txt"), kMark + "6");
    ASSERT_EQ(opened.paths.size(), 3u);
    EXPECT_EQ(opened.paths.back(), dir / "r1(3).txt") << "the report shown is the one written";
    answer(1);  // keep, no report
    r.pulse();
    answer(-1);
    r.pulse();
    EXPECT_EQ(Bytes(dir / "r1.txt"), kMark + "5") << "closing the dialog keeps the file";
    EXPECT_FALSE(fs::exists(dir / "r1(4).txt"));
    answer(0);
    r.pulse();
    EXPECT_EQ(Bytes(dir / "r1.txt"), kMark + "6");
    // The first report and the two numbered ones give 1, keeping the file and closing the dialog
    // give 0, and the replacement gives 1.
    EXPECT_EQ(r.done(), (std::vector<int>{1, 1, 1, 0, 0, 1}));

    // Pin 4 shows the last report.
    opened.paths.clear();
    r.pushInt(4, 1);
    // The last report written is r1.txt, which was replaced, not the highest number, r1(3).txt.
    EXPECT_EQ(opened.paths, std::vector<std::string>{dir / "r1.txt"});
}

TEST(Report, RefusedNamesAndUnreadableTemplatesMakeNoReport) {
    filetest::Folder dir;
    filetest::CaughtLog log;
    REPORT(r);
    filetest::Put(dir / "t.tpl", "&T/&");
    r.value("5&T");
    r.autoNamed("t.tpl");
    fs::create_directory(dir / "sub");
    // Collects each path below the test folder. Comparing the sets before and after the refused
    // names shows a new file anywhere in it, not only one under an expected name.
    const auto before = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(dir.path())) names.insert(e.path().string());
        return names;
    };
    const auto listed = before();
    for (const std::string& name : {std::string("../x"), std::string("/tmp/abs"), std::string("a/b"),
                                    std::string(300, 'n'), std::string(".hidden"), std::string("a\\b")}) {
        r.clearSent();
        r.pushText(2, name);
        r.pulse();
        EXPECT_EQ(r.done(), std::vector<int>{0}) << name;
    }
    EXPECT_EQ(before(), listed) << "no file was touched";
    // "../x" would land beside the test folder, where the comparison of the sets cannot see it.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "x.txt"));
    // Six names were tried, and each must leave one refusal in the log.
    EXPECT_EQ(log.with("отклонено").size(), 6u) << log.all();

    // Templates the reader refuses: a FIFO, a folder, one past the cap.
    ASSERT_EQ(::mkfifo((dir / "fifo.tpl").c_str(), 0600), 0);
    {
        std::ofstream big(dir / "big.tpl");
        big.close();
        // The file is stretched to one byte over the cap, which saves writing its whole content.
        fs::resize_file(dir / "big.tpl", orv::io::kMaxTextFileBytes + 1);
    }
    const struct {
        const char* templ;
        const char* why;
    } templates[] = {{"fifo.tpl", "не является обычным файлом"}, {"sub", "не является обычным файлом"},
                     {"big.tpl", "больше"}, {"missing.tpl", "не найден"}};
    for (const auto& t : templates) {
        r.clearSent();
        r.put("FileTemplateName", Variant(t.templ));
        r.pushText(2, "fine");
        r.pulse();
        EXPECT_EQ(r.done(), std::vector<int>{0}) << t.templ;
        EXPECT_FALSE(fs::exists(dir / "fine.txt")) << t.templ;
        EXPECT_FALSE(log.with(std::string(t.templ) + " не прочитан: ").empty()) << log.all();
        EXPECT_FALSE(log.with(t.why).empty()) << t.templ << ": " << log.all();
    }
    // A float 1.0 is no pulse.
    r.clearSent();
    // The template is readable again and the name "fine" is still set, so the float pulse is the
    // only reason left for no report. The integer pulse that follows uses the same settings.
    r.put("FileTemplateName", Variant("t.tpl"));
    r.pushFloat(3, 1.0f);
    EXPECT_TRUE(r.done().empty());
    EXPECT_FALSE(fs::exists(dir / "fine.txt"));
    // The pulse's source is told to let go.
    r.pulse();
    const auto& told = static_cast<Probe*>(r.page().control(r.pulser))->received;
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().text, "setStatus");
    EXPECT_EQ(told.back().value, 0);
}

TEST(Report, TheExcelReportFillsTheTemplatesTextCellsAndTakesAPaste) {
    filetest::Folder dir;
    Opened opened;
    std::string why;
    ASSERT_TRUE(registerStandIn(EXCEL_LIBRARY, why)) << why;
    REPORT(r);
    // The cells cover the cases: a lone placeholder, two inside a sentence with one of them
    // unknown, a number, and a place for the paste. The arguments are sheet, row and column, which
    // is how the keys below read: "0!3,1" is row 3, column 1.
    orv::office::Workbook templ;
    templ.create({"Лист1"});
    ASSERT_TRUE(templ.setWideText(0, 0, 0, "&T/&"));
    ASSERT_TRUE(templ.setWideText(0, 1, 0, "Итог: &T/& и &U/& далее"));
    ASSERT_TRUE(templ.setNumber(0, 2, 0, 42));
    ASSERT_TRUE(templ.setWideText(0, 3, 1, "&Buf/&"));
    ASSERT_TRUE(templ.save(dir / "t.xls")) << templ.error();
    r.value("5&T");
    r.autoNamed("t.xls", "Microsoft Excel (.xls)");
    r.put("Replace", Variant(true));
    r.pushText(2, "book");
    r.pulse();
    EXPECT_EQ(r.done(), std::vector<int>{1});
    // The result is read with another library than the one that built the template, so an error in
    // our own reader cannot hide one in the writer.
    officetest::FreexlCells cells;
    ASSERT_TRUE(officetest::readWithFreexl(dir / "book.xls", cells, why)) << why;
    EXPECT_EQ(cells["0!0,0"], "text:5");
    EXPECT_EQ(cells["0!1,0"], "text:Итог: 5 и - далее");
    EXPECT_EQ(cells["0!2,0"], "double:42") << "a number cell is left as it was";
    EXPECT_EQ(cells["0!3,1"], "text:-");

    // The paste goes into the placeholder's cell through Excel.
    ASSERT_TRUE(templ.save(dir / "t.xls"));
    // With Replace on, &Buf/& would be turned into "-", and the paste would have no placeholder to
    // find.
    r.put("Replace", Variant(false));
    r.pushText(2, "paste");
    r.pulse();
    orv::office::setClipboardText(std::make_shared<orv::office::FixedClipboardText>("из буфера"));
    r.call("PasteFromBuffer", {Variant("Buf")});
    orv::office::setClipboardText(nullptr);
    // The map still holds the cells of the first book, which could pass for those of the second.
    cells.clear();
    ASSERT_TRUE(officetest::readWithFreexl(dir / "paste.xls", cells, why)) << why;
    EXPECT_EQ(cells["0!3,1"], "text:из буфера");
    EXPECT_EQ(cells["0!0,0"], "text:5");
    r.pushInt(4, 1);
    // Show was not put in this test, so the single entry comes from pin 4 and neither report
    // opened by itself.
    EXPECT_EQ(opened.paths, std::vector<std::string>{dir / "paste.xls"});
}

// A Word template as a word processor saves it under ".doc" in RTF.
const std::string kWordTemplate =
    "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0 Arial;}}\r\n"
    "\\pard \\f0 \\'d4\\'c8\\'ce: {\\b &Na}{\\i me/&}\\par\r\n"
    "&Left/&\\par\r\n"
    "&Buf/&\\par\r\n"
    "}";

// A clipboard that pastes once more into the report while Word asks it for its text.
class ReenteringClipboard final : public orv::office::ClipboardText {
public:
    explicit ReenteringClipboard(std::function<void()> inside) : inside_(std::move(inside)) {}
    // The callback runs before the text is returned, so a second paste begins while the first is
    // still waiting for its clipboard.
    std::string text() override {
        inside_();
        return "из буфера";
    }

private:
    std::function<void()> inside_;
};

TEST(Report, TheWordReportPastesTheClipboardAtItsPlaceAndIsShownUnderItsName) {
    filetest::Folder dir;
    Opened opened;
    std::string why;
    ASSERT_TRUE(registerStandIn(WORD_LIBRARY, why)) << why;
    REPORT(r);
    filetest::Put(dir / "w.doc", kWordTemplate);
    // The template splits this name over two formats, "&Na" in bold and "me/&" in italics, and the
    // value must still find its place.
    r.value("Иван&Name");
    r.autoNamed("w.doc", "Microsoft Word (.doc)");
    r.put("Replace", Variant(true));
    // Names the placeholder that takes the clipboard while the report is being made, so the test
    // makes no outer call to PasteFromBuffer.
    r.put("BufferVar", Variant("Buf"));
    r.put("Show", Variant(true));
    int inner = 0;
    orv::office::setClipboardText(std::make_shared<ReenteringClipboard>([&] {
        ++inner;
        r.call("PasteFromBuffer", {Variant("Buf")});  // the runner is busy: it returns at once
    }));
    // The file already exists, so the pulse opens the existing-file dialog, and the handler has to
    // be set before it.
    filetest::Put(dir / "w1.doc", "an earlier report");
    orv::testing::WhenModalShows<QDialog>([](QDialog& d) {
        d.findChildren<QRadioButton*>().at(2)->click();
        orv::testing::ClickButton(d, QStringLiteral("OK"));
    });
    r.pushText(2, "w1");
    r.pulse();
    orv::office::setClipboardText(nullptr);
    // The clipboard was asked once. Had the nested paste gone through, it would have asked again
    // from inside the callback.
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(r.done(), std::vector<int>{1});
    EXPECT_EQ(Bytes(dir / "w1.doc"), "an earlier report");
    orv::office::RtfDocument doc;
    ASSERT_TRUE(doc.load(dir / "w1(2).doc")) << doc.error();
    EXPECT_EQ(doc.textUtf8(), "ФИО: Иван\n-\nиз буфера\n");
    EXPECT_EQ(opened.paths, std::vector<std::string>{dir / "w1(2).doc"});
    EXPECT_EQ(fs::exists(dir / "w.rtf"), false) << "nothing is left beside the template";
    // Pin 4 shows it again, through Word.
    r.pushInt(4, 1);
    EXPECT_EQ(opened.office->opened, std::vector<std::string>{dir / "w1(2).doc"});
}

TEST(Report, TheCurrentValuesShowTheStoreAsItIs) {
    std::string why;
    ASSERT_TRUE(registerStandIn(GRID_LIBRARY, why)) << why;
    REPORT(r);
    auto rows = [&] {
        int shown = -1;
        std::vector<std::string> texts;
        // The handler is set before the push on pin 5, because the dialog is modal and the push
        // returns only after accept(). Its references to shown and texts stay valid for that
        // reason; shown remains -1 if the dialog holds no table.
        orv::testing::WhenModalShows<QDialog>([&](QDialog& d) {
            if (auto* table = d.findChild<QTableWidget*>()) {
                shown = table->rowCount();
                for (int i = 0; i < table->rowCount(); ++i)
                    for (int j = 0; j < table->columnCount(); ++j)
                        texts.push_back(table->item(i, j) ? table->item(i, j)->text().toStdString() : "");
            }
            d.accept();
        });
        r.pushInt(5, 1);
        return std::make_pair(shown, texts);
    };
    EXPECT_EQ(rows().first, 0) << "no rows, not even the header";
    r.value("5&T");
    r.value("Count", 3, VALUE_INT);
    // The titles are an ordinary first row of the table, so two variables make three rows. The
    // texts are read row by row, with the variables in the order they were stored.
    EXPECT_EQ(rows(), std::make_pair(3, std::vector<std::string>{"Переменная", "Значение", "T", "5", "Count", "3"}));
}

}  // namespace reporttest
