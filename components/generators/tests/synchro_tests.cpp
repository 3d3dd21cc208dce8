// The synchronous generator through its plugin: its generator count and
// pins, the generator list as text, the slot properties, the set it sends at
// run start and what "SynchroChanDAC" then puts on the stand; and its
// settings dialog with the level sliders, answered offscreen.
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTableWidget>
#include <QLineEdit>
#include <QTabWidget>

#include <algorithm>
#include <cmath>

#include "components/generators/tests/gentest.h"
#include "framework/testing/dialogs.h"
#include "framework/tests/outside_controls.h"
#include "platform/win/window.h"

using namespace gentest;
using namespace orv::proto;

namespace {

constexpr const char* kDeliverable = "ORVSynchroGenerator";

// A row counts once its line feed is found, so text after the last one is dropped: "a\nb" gives
// just "a", and empty text gives no rows.
std::vector<std::string> Rows(const std::string& text) {
    std::vector<std::string> rows;
    for (std::size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        rows.push_back(text.substr(from, end - from));
    return rows;
}
// Empty fields are kept, so n tabs give n + 1 fields. The empty path in a row therefore still
// takes its place and the fields after it keep their numbers; an empty row gives one empty field.
std::vector<std::string> Fields(const std::string& row) {
    std::vector<std::string> out;
    std::size_t from = 0;
    for (std::size_t tab; (tab = row.find('\t', from)) != std::string::npos; from = tab + 1) out.push_back(row.substr(from, tab - from));
    out.push_back(row.substr(from));
    return out;
}

// The generator under test, with its list readable field by field. A null host leaves it without a
// data server, which is enough for tests that look at properties and text alone.
struct Synchro : Gen {
    explicit Synchro(StandHost* host) : Gen(host, kDeliverable) {}
    std::string genList() { return asText(bench.get("GenList")); }
    // Field k (from 1) of slot i's row.
    std::string field(int slot, int k) { return Fields(Rows(genList()).at(static_cast<std::size_t>(slot))).at(static_cast<std::size_t>(k - 1)); }
    Variant getAt(const char* name, std::int32_t slot) { return bench.call(name, {Variant(slot)}); }
    // The slot goes before the value in the argument list. The result of the invoke is dropped, so
    // a test learns whether the put took effect by reading the list or the property back.
    void putAt(const char* name, std::int32_t slot, Variant v) {
        control()->invoke(control()->idOfName(name), orv::com::DISPATCH_PROPERTYPUT, std::vector<Variant>{Variant(slot), v});
    }
    // Opens the settings; answer runs in the dialog, which it must close.
    void settings(std::function<void(QDialog&)> answer) {
        // The answer has to be waiting before the message is sent: SendMessage returns after the
        // handler is done, and the handler runs the modal dialog. In the opposite order the dialog
        // would stand open with nothing to close it.
        orv::testing::WhenModalShows<QDialog>(std::move(answer));
        orv::win::SendMessage(control()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0);
    }
};

// The stand gives the test a settings store of its own: the level slider is registered into it.
class SynchroTest : public GenTest {
protected:
    // The base set-up runs first because the registration writes into the store that comes with
    // the stand. An empty string from the registration means success; anything else is the error
    // text, and the fatal assertion here keeps the test body from running.
    void SetUp() override {
        GenTest::SetUp();
        ASSERT_EQ(orv::testing::registerOutsideControl("libOrvLevelSliderCtrl.so"), "");
    }
};

// Checks that the count is held within 1 to 20, and that pins, height and the announcements to the
// page all follow the count that was kept, not the one that was put.
TEST_F(SynchroTest, QuantityRebuildsTheOutputsAndHeight) {
    Synchro g(nullptr);
    ASSERT_TRUE(g.bench.ok()) << g.bench.error();
    struct Case {
        std::int32_t put, count, height;
    };
    // The expected heights for 3 and 20 outputs fit 16 per output plus 20: 3 gives 68 and 20 gives
    // 340. A single output is expected at 52, where that sum would give 36.
    for (const Case c : {Case{-5, 1, 52}, Case{0, 1, 52}, Case{25, 20, 340}, Case{3, 3, 68}}) {
        g.bench.put("Quantity", Variant(c.put));
        EXPECT_EQ(asInt(g.bench.get("Quantity")), c.count) << c.put;
        const auto& pins = g.bench.component()->m_pins;
        // Pins 1 and 2 are the frequency and the on/off input, so the outputs begin at pin 3 and
        // the total is the count plus two.
        ASSERT_EQ(pins.size(), static_cast<std::size_t>(c.count + 2)) << c.put;
        EXPECT_EQ(pins.back().name, "Канал " + std::to_string(c.count));
        // Outputs are spread over the height as shares of count + 1; with 3 outputs the last one
        // sits at 3/4.
        EXPECT_FLOAT_EQ(pins.back().y, static_cast<float>(c.count) / static_cast<float>(c.count + 1));
        EXPECT_EQ(g.bench.component()->m_height, c.height) << c.put;
        EXPECT_EQ(g.bench.component()->m_standardHeight, c.height) << c.put;
    }
    // 5 → 2: the ids of the outputs gone are announced empty, then the pins that stay.
    g.bench.put("Quantity", Variant(std::int32_t(5)));
    // Going to 5 has announced pins too; clearing here leaves the events of the step down to 2
    // alone.
    g.bench.page().clearEvents();
    g.bench.put("Quantity", Variant(std::int32_t(2)));
    std::vector<std::pair<int, bool>> announced;
    for (const auto& e : g.bench.page().eventsWithId(EV_ContactPinInformation))
        announced.emplace_back(asInt(e.args[1]), asText(e.args[2]).empty());
    // Five outputs took pins 3 to 7 and two keep 3 and 4, so 5, 6 and 7 come first with empty text
    // (true). Then the two inputs and the two remaining outputs are announced with text.
    EXPECT_EQ(announced, (std::vector<std::pair<int, bool>>{{5, true}, {6, true}, {7, true}, {1, false}, {2, false}, {3, false}, {4, false}}));
    EXPECT_TRUE(g.control()->IsModified());
}

TEST_F(SynchroTest, TheGeneratorListReadsTwentyRowsAndTakesWhatReads) {
    Synchro g(nullptr);
    const std::string initial = g.genList();
    const auto rows = Rows(initial);
    ASSERT_EQ(rows.size(), 20u);  // also with one generator in use
    EXPECT_EQ(rows[0],
              "0\t0\t1.000000\t0.000000\t0.000000\t1.000000\t0.000000\t0.500000\t0.000000\t1.000000\t0.000000\t0.000000\t"
              "0.000000\t\t0\t1.000000\t10.000000\t1.000000\t19.930000\t10.000000\t0\t1.000000\t0.000000\t100.000000\t"
              "10.000000\t1\t0.000000\t0.000000");

    // Three rows change slots 0 to 2 only; a decimal comma reads as a point,
    // a path keeps its comma, a field that does not read keeps the value,
    // text after the last line feed is not read.
    std::string three;
    for (int i = 0; i < 3; ++i) {
        // The indices here count from 0 while field() counts from 1: f[2] is read back as field 3,
        // f[13] as field 14 and f[25] as field 26.
        auto f = Fields(rows[static_cast<std::size_t>(i)]);
        f[0] = std::to_string(i + 1);
        f[2] = "1,5";
        f[13] = "/data/a,b.ana";
        f[25] = i == 1 ? "many" : "4";
        for (std::size_t k = 0; k < f.size(); ++k) three += (k ? "\t" : "") + f[k];
        three += '\n';
    }
    // The flag is cleared so that the check after the put can be true through the put itself.
    g.bench.control()->SetModifiedFlag(false);
    g.bench.put("GenList", Variant(three + "7\t4"));
    EXPECT_TRUE(g.control()->IsModified());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(g.field(i, 1), std::to_string(i + 1));
        EXPECT_EQ(g.field(i, 3), "1.500000");
        EXPECT_EQ(g.field(i, 14), "/data/a,b.ana");
        // Slot 1 was given "many" and keeps its initial 1; its neighbours take the 4. One
        // unreadable field does not stop the rest of its row or the rows after it.
        EXPECT_EQ(g.field(i, 26), i == 1 ? "1" : "4");
    }
    // Slot 3 would show 7 and 4 in its first two fields if the tail without a line feed had been
    // read.
    for (int i = 3; i < 20; ++i) EXPECT_EQ(Rows(g.genList())[static_cast<std::size_t>(i)], rows[static_cast<std::size_t>(i)]) << i;
    // The list and the count are independent: reading three rows leaves one generator in use.
    EXPECT_EQ(asInt(g.bench.get("Quantity")), 1);

    // Its own text reads back equal.
    Synchro other(nullptr);
    other.bench.put("GenList", Variant(g.genList()));
    EXPECT_EQ(other.genList(), g.genList());
}

TEST_F(SynchroTest, SlotNumbersAreClampedAndTheFrequencyPinWaitsForARun) {
    Synchro g(&host);
    // Slots run from 0 to 19. Numbers outside are moved to the nearest end, here -3 to 0 and 40 to
    // 19, and reading clamps the same way, so 25 gives slot 19.
    g.putAt("SinusLevel", -3, Variant(2.5f));
    g.putAt("SinusLevel", 40, Variant(3.5f));
    EXPECT_EQ(g.field(0, 3), "2.500000");
    EXPECT_EQ(g.field(19, 3), "3.500000");
    EXPECT_EQ(g.getAt("SinusLevel", 0).to<float>(), 2.5f);
    EXPECT_EQ(g.getAt("SinusLevel", 25).to<float>(), 3.5f);

    g.bench.feed(1);
    g.bench.put("Frequency", Variant(50.0f));
    g.bench.pushFloat(1, 80.0f);
    // Outside a run the pushed 80 is ignored and the property keeps 50; the same push during the
    // run is stored and sent.
    EXPECT_EQ(g.bench.get("Frequency").to<float>(), 50.0f);
    g.bench.run();
    g.clearLog();
    g.bench.pushFloat(1, 80.0f);
    EXPECT_EQ(g.bench.get("Frequency").to<float>(), 80.0f);
    EXPECT_EQ(g.params(), P({{1, "80"}, {256, "0"}}));
    // Changes while running go as the slot, the index and apply.
    g.clearLog();
    g.putAt("RadioPulseQuantity", 30, Variant(std::int32_t(3)));
    g.bench.call("SetPulseParameters", {Variant(std::int32_t(1)), Variant(2.0f), Variant(0.5f), Variant(0.25f), Variant(90.0f)});
    // Slot 30 is clamped before it is sent, hence 2 ← 19. SetPulseParameters names its slot once,
    // sends its four values under 20 to 23 and applies them together with a single 256.
    EXPECT_EQ(g.params(), P({{2, "19"}, {54, "3"}, {256, "0"}, {2, "1"}, {20, "2"}, {21, "0.5"}, {22, "0.25"}, {23, "90"}, {256, "0"}}));
    g.bench.run(false);
}

TEST_F(SynchroTest, RunStartSendsEverySlotInUseThenNamesItsOutputs) {
    Synchro g(&host);
    g.bench.put("Quantity", Variant(std::int32_t(2)));
    g.bench.put("Frequency", Variant(50.0f));
    // Slot 1 gets a path so that its block differs from that of slot 0, whose path stays empty.
    g.bench.call("SetFileParameters", {Variant(std::int32_t(1)), Variant(std::string("/data/s.ana")), Variant(2.0f),
                                       Variant(0.5f), Variant(10.0f), Variant(orv::com::VariantBool::True), Variant(1.5f)});
    g.putAt("SignalType", 1, Variant(std::int32_t(2)));
    // A row may be shorter than 28 fields: this one sets the first field, the output, and leaves
    // the others of slot 0 as they were.
    g.bench.put("GenList", Variant(std::string("1\n")));  // slot 0 on the second output
    g.bench.component()->SetsHelpString("Стенд");
    g.bench.capture(3, IN_POLYSIGNAL, VALUE_INT);
    g.bench.capture(4, IN_POLYSIGNAL, VALUE_INT);
    g.bench.run();
    const auto log = g.log();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "7 SynchroChanDAC");
    EXPECT_EQ(log[1], "12 0");
    EXPECT_EQ(log[2], "8 0 2");
    EXPECT_EQ(log[3], "8 1 50");
    EXPECT_EQ(log.back(), "8 256 0");
    // 28 indices a slot, 29 with its path.
    std::vector<std::string> slot0(log.begin() + 4, log.begin() + 4 + 28), slot1(log.begin() + 32, log.end() - 1);
    // The log has four opening entries, then 28 for slot 0, so slot 1 begins at entry 32; the
    // closing 256 is cut off. An empty path is not sent, which is why slot 0 has one entry fewer.
    ASSERT_EQ(slot1.size(), 29u);
    EXPECT_EQ(slot0[0], "8 2 0");
    EXPECT_EQ(slot0[1], "8 3 1");
    EXPECT_EQ(slot1[0], "8 2 1");
    EXPECT_EQ(slot1[2], "8 4 2");
    // The path goes as a text entry under index 30, not as a number. The arguments after it follow
    // in call order: 2.0 goes under 31, and the True further on goes under 34 as 1.
    EXPECT_EQ(slot1[10], "28 30 /data/s.ana 0");
    EXPECT_EQ(slot1[11], "8 31 2");
    EXPECT_EQ(slot1[14], "8 34 1");
    EXPECT_EQ(slot1[28], "8 56 0");
    ASSERT_FALSE(g.bench.sent(3).empty());
    // The text is the output's name, a semicolon and the help string. Pin 3 belongs to slot 0,
    // which the list moved to the second output, while slot 1 on pin 4 still uses the first; pin
    // order and output order are thus crossed.
    EXPECT_EQ(g.bench.sent(3).back().text, "Генератор 2;Стенд");
    ASSERT_FALSE(g.bench.sent(4).empty());
    EXPECT_EQ(g.bench.sent(4).back().text, "Генератор 1;Стенд");
    // Generation starts only on pin 2.
    for (const auto& l : log) EXPECT_NE(l, "8 255 0");
    g.clearLog();
    g.bench.run(false);
    EXPECT_EQ(g.log(), std::vector<std::string>{"1"});
}

TEST_F(SynchroTest, TheOnOffPinStartsAndStopsASineOnTheStand) {
    Synchro g(&host);
    g.bench.put("Frequency", Variant(50.0f));
    g.bench.feed(2, OUT_BOOL, VALUE_INT);
    g.bench.run();
    g.clearLog();
    // On the on/off pin a 1 sends 255, which starts generation, and a 0 sends 127, which stops it;
    // the run itself goes on in both cases.
    g.bench.pushInt(2, 1);
    EXPECT_EQ(g.params(), P({{255, "0"}}));
    host.advance(1000);
    auto samples = readBack(host, "Генератор 1", 5000);
    // The size must be checked before the maximum is taken, as max_element on an empty range gives
    // an end iterator that may not be dereferenced. At 25000 samples a second, 5000 are 0.2 s, ten
    // periods of 50 Hz.
    ASSERT_EQ(samples.size(), 5000u);
    EXPECT_NEAR(crossingFrequency(samples, 25000), 50.0, 0.5);
    // The initial level of 1 is an effective value, so the sine peaks at √2, about 1.414.
    EXPECT_NEAR(*std::max_element(samples.begin(), samples.end()), std::sqrt(2.0f), 1e-3f);
    EXPECT_EQ(g.lastError(), "");
    g.clearLog();
    g.bench.pushInt(2, 0);
    EXPECT_EQ(g.params(), P({{127, "0"}}));
    host.advance(1000);
    samples = readBack(host, "Генератор 1", 5000);
    ASSERT_EQ(samples.size(), 5000u);
    EXPECT_EQ(*std::max_element(samples.begin(), samples.end()), 0.0f);
    g.bench.run(false);
}

// Tab and line feed separate the fields and rows of the list. A tab in a path would shift the
// fields after it and a line feed would split the row, so such a path is refused.
TEST_F(SynchroTest, AFilePathThatTheListCannotHoldIsRefused) {
    Synchro g(nullptr);
    auto setFile = [&](const std::string& path) {
        return g.bench.call("SetFileParameters", {Variant(std::int32_t(0)), Variant(path), Variant(3.0f), Variant(0.0f),
                                                  Variant(0.0f), Variant(orv::com::VariantBool::False), Variant(0.0f)});
    };
    setFile("/data/good.ana");
    for (const char* bad : {"/data/a\tb.ana", "/data/a\nb.ana"}) {
        Variant r;
        // Invoked directly instead of through the bench, because the result code itself is under
        // test; a negative one means failure.
        const auto hr = g.control()->invoke(g.control()->idOfName("SetFileParameters"), orv::com::DISPATCH_METHOD,
                                            std::vector<Variant>{Variant(std::int32_t(0)), Variant(std::string(bad)), Variant(5.0f),
                                                                 Variant(0.0f), Variant(0.0f),
                                                                 Variant(orv::com::VariantBool::False), Variant(0.0f)},
                                            &r);
        EXPECT_LT(hr, 0);
        EXPECT_EQ(g.field(0, 14), "/data/good.ana");
        // The refused call carried 5.0 as well. That the earlier 3 is still there shows that a
        // refusal leaves the whole slot untouched, not just its path.
        EXPECT_EQ(g.field(0, 10), "3.000000");
        EXPECT_EQ(Rows(g.genList()).size(), 20u);
    }
}

// ---- the settings dialog ------------------------------------------------------------------

COleControl* Slider(QDialog& d, int id) {
    // The sliders are controls in a window that is not a Qt one, so findChild cannot reach them.
    // The dialog publishes that window's handle as a property, and the slider is looked up in it
    // by its id.
    const auto host = static_cast<orv::win::HWND>(d.property("sliderHost").toULongLong());
    return dynamic_cast<COleControl*>(orv::win::FromHandle(orv::win::GetDlgItem(host, id)));
}
double SliderProperty(QDialog& d, int id, orv::com::DispId property) {
    Variant v;
    if (auto* c = Slider(d, id)) c->getProperty(property, v);
    // A missing slider or a value that is no number gives NaN, which compares equal or near to
    // nothing, so the caller's check fails instead of passing by chance.
    return v.to<double>().value_or(std::nan(""));
}
void Type(QDialog& d, const char* edit, const QString& text) {
    auto* e = d.findChild<QLineEdit*>(edit);
    // A fatal assertion in a helper leaves the helper alone; the test goes on and its later checks
    // show the missing text.
    ASSERT_NE(e, nullptr) << edit;
    e->setText(text);
    // setText does not emit editingFinished, so it is emitted here as if the operator had left the
    // edit.
    emit e->editingFinished();
}
QString EditText(QDialog& d, const char* edit) {
    auto* e = d.findChild<QLineEdit*>(edit);
    // The marker keeps a missing edit apart from one that is empty.
    return e ? e->text() : QString("(none)");
}
TEST_F(SynchroTest, DialogTypedValuesAndTheirCouplings) {
    Synchro g(&host);
    g.bench.put("Quantity", Variant(std::int32_t(2)));
    g.control()->SetModifiedFlag(false);
    bool shown = false;
    g.settings([&](QDialog& d) {
        shown = true;
        EXPECT_EQ(d.windowTitle(), "Настройка параметров синхронного генератора");
        auto* channels = d.findChild<QComboBox*>("201");
        ASSERT_NE(channels, nullptr);
        EXPECT_EQ(channels->count(), 2);  // the stand's DAC outputs
        // Sine page: 20 stores 20 unchanged, the shift's range follows it.
        Type(d, "10010", "20");
        EXPECT_EQ(EditText(d, "10010"), "20.0000");
        // The sine's peak is 20 · √2, about 28.28, and 10 less that is -18.28. The ends cross at
        // this level: property 12 reads 18.28 and property 13 reads -18.28.
        EXPECT_NEAR(SliderProperty(d, 10005, 12), -(10 - 20 * std::sqrt(2.0)), 1e-9);
        EXPECT_NEAR(SliderProperty(d, 10005, 13), 10 - 20 * std::sqrt(2.0), 1e-9);
        // An emptied edit, or one that does not read, keeps the old value.
        Type(d, "10012", "");
        EXPECT_EQ(EditText(d, "10012"), "0.0");
        Type(d, "10012", "abc");
        EXPECT_EQ(EditText(d, "10012"), "0.0");
        // A slider moved by the operator stores its value and shows it.
        Variant r;
        ASSERT_NE(Slider(d, 10006), nullptr);
        // Calling method 901 with the new position stands in for the operator's drag.
        Slider(d, 10006)->callMethod(901, &r, 90.0);
        EXPECT_EQ(EditText(d, "10012"), "90.0");

        // The second generator on the sweep page: a start set equal to the end moves below it.
        auto* tabs = d.findChild<QTabWidget*>("10003");
        auto* list = d.findChild<QWidget*>("10000");
        ASSERT_NE(list, nullptr);
        // The current row decides which slot the pages edit, so from here on the values go to slot
        // 1. The row must be chosen before the page, or slot 0 would change its type.
        static_cast<QTableWidget*>(list)->setCurrentCell(1, 0);
        // Turning to a page also sets the signal type of the selected generator, as the list's
        // third column shows.
        tabs->setCurrentIndex(3);
        EXPECT_EQ(static_cast<QTableWidget*>(list)->item(1, 2)->text(), "ЛогЧМ");
        channels->setCurrentIndex(1);
        // Qt emits activated for a choice made by the user, not for setCurrentIndex, so the test
        // emits it itself.
        emit channels->activated(1);
        Type(d, "10034", "10.00");
        // The sweep's end is at its initial 10, so the start is put 0.01 below it, one step of the
        // two decimals shown.
        EXPECT_EQ(EditText(d, "10034"), "9.99");
        // Duration follows the octaves swept at the speed.
        EXPECT_EQ(EditText(d, "10036"), QString::number(std::log2(10 / 9.99f) / 19.93f * 60, 'f', 1));

        // Radio page with 0 periods: q is half a period.
        tabs->setCurrentIndex(4);
        Type(d, "10070", "0");
        EXPECT_DOUBLE_EQ(SliderProperty(d, 10063, 13), 200.0);
        EXPECT_DOUBLE_EQ(SliderProperty(d, 10060, 12), 0.5);
        Type(d, "10064", "1");  // follow 1 Hz: the fill minimum is 1 / (1 × 0.5)
        EXPECT_DOUBLE_EQ(SliderProperty(d, 10060, 12), 2.0);
        Close(d, true);
    });
    // Had the dialog never appeared, the answer and its checks would not have run, and nothing
    // else would say so.
    ASSERT_TRUE(shown);
    EXPECT_EQ(g.field(0, 3), "20.000000");
    EXPECT_EQ(g.field(0, 5), "90.000000");
    EXPECT_EQ(g.field(1, 1), "1");
    // The type is that of the page turned to last, index 4, not of the sweep page before it; the
    // sweep's start is kept all the same.
    EXPECT_EQ(g.field(1, 2), "4");
    EXPECT_EQ(g.field(1, 16), "9.990000");
    EXPECT_EQ(g.field(1, 25), "1.000000");
    EXPECT_EQ(g.field(1, 26), "0");
    // OK is an edit of the project.
    EXPECT_TRUE(g.control()->IsModified());
}

TEST_F(SynchroTest, DialogOkTakesTheFocusedEditAndCancelDropsEverything) {
    Synchro g(nullptr);
    const std::string before = g.genList();
    g.control()->SetModifiedFlag(false);
    g.settings([&](QDialog& d) {
        EXPECT_EQ(d.findChild<QComboBox*>("201")->count(), 0);  // no server: no outputs to choose
        Type(d, "10010", "3");
        // Changing the page is an edit too, since it changes the type; Cancel has to drop it along
        // with the typed level.
        d.findChild<QTabWidget*>("10003")->setCurrentIndex(1);
        Close(d, false);
    });
    EXPECT_EQ(g.genList(), before);
    EXPECT_FALSE(g.control()->IsModified());

    g.settings([&](QDialog& d) {
        // Typed, not yet left: OK takes it.
        d.show();
        // The edit holds the focus and editingFinished is not emitted by hand, unlike in Type. The
        // dialog has to be shown and the events processed first, so that the focus really arrives.
        auto* e = d.findChild<QLineEdit*>("10011");
        e->setFocus();
        QApplication::processEvents();
        e->setText("-0.25");
        Close(d, true);
    });
    EXPECT_EQ(g.field(0, 4), "-0.250000");
}

TEST_F(SynchroTest, ServiceModeReachesTheUnitControl) {
    Synchro g(&host);
    g.clearLog();
    // 0x10002 holds 1 in its high word and 2 in its low word; the log shows the 2 alone being
    // passed on.
    EXPECT_EQ(orv::win::SendMessage(g.control()->handle(), WM_ORV_SERVICE_MODE, 0x10002, 0), 0);
    EXPECT_EQ(g.log(), std::vector<std::string>{"12 2"});
}

}  // namespace
