// The pass-through and variable blocks through their plugins: the component
// group's pin pairs, the inter-page connection's transmitter and receiver and
// its partner menu, and the variable list's table, sheet and files.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFileDialog>
#include <QMenu>
#include <QTableWidget>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/scripting/tests/scriptingtest.h"
#include "framework/testing/dialogs.h"
#include "framework/testing/harness.h"
#include "framework/tests/outside_controls.h"
#include "platform/win/window.h"

namespace fs = std::filesystem;
using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;
using scriptingtest::ReadFile;

namespace {

// A value that does not convert reads as -99, which no expectation here uses, so a missing answer
// fails the check instead of passing as 0.
std::int32_t I(const Variant& v) { return v.to<std::int32_t>().value_or(-99); }

// A value on a pin of the bench's component, as a linked peer sends it.
void Send(ComponentBench& b, int pin, std::int32_t value, int valueType, const std::string& text = {}) {
    Variant r;
    // The text, the value and its type go in one call; a float has to be given as its bits.
    b.control()->callMethod(DISPID_RefreshData, &r, std::int32_t(b.page().pageWindow()), std::int32_t(pin), text, value,
                            std::int32_t(valueType));
}

// The choice's command, and what it posts in turn.
void HandlePosted() {
    for (int i = 0; i < 3; ++i) orv::win::processPostedMessages();
}

// An open menu is a top-level widget, so it can be found without a handle from the component. The
// result is null when no menu is visible, and callers that may meet that case have to check it.
QMenu* ShownMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) return m;
    return nullptr;
}

}  // namespace

// ---- the component group -----------------------------------------------------------------------------

class GroupTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bench.ok()) << bench.error(); }
    // Describes one contact. The tests call it twice for a complete pair, first for the outer pin
    // and then for the inner one, and nothing appears on the component until InvalidateInput is
    // called.
    void fill(const char* name, int pinType, int valueType, int side) {
        bench.call("FillInput", {Variant(std::string(name)), Variant(std::string("подсказка")), Variant(pinType),
                                 Variant(valueType), Variant(side)});
    }
    // Counts pairs, not pins: the first number is for the left side and the second for the right.
    void quantity(int ins, int outs) { bench.call("InOutQuantity", {Variant(ins), Variant(outs)}); }
    COrvBasicOle& group() { return *bench.component(); }
    ComponentBench bench{"ORVGroupCtrl"};
};

// The order of calls matters: the contacts are filled in, their quantity is given, and
// InvalidateInput then builds the pins from both.
TEST_F(GroupTest, APairPassesValuesBothWays) {
    EXPECT_TRUE(group().m_pins.empty());
    fill("Внешний", IN_SIGNAL, VALUE_FLOAT, PIN_INPUT);
    fill("Внутренний", OUT_SIGNAL, VALUE_FLOAT, PIN_OUTPUT);
    quantity(1, 0);
    bench.call("InvalidateInput");
    const auto& pins = group().m_pins;
    ASSERT_EQ(pins.size(), 2u);
    // The outer pin sits in the middle of the left edge, at 1/2 for a single contact. Its inner
    // partner is placed at the top right corner.
    EXPECT_EQ(pins[0].x, 0.0f);
    EXPECT_EQ(pins[0].y, 0.5f);
    EXPECT_EQ(pins[0].direction, PIN_INPUT);
    EXPECT_EQ(pins[1].x, 1.0f);
    EXPECT_EQ(pins[1].y, 0.0f);
    EXPECT_EQ(pins[1].direction, PIN_OUTPUT);
    // A side is given its offset when it has contacts, so with one input pair the left has 1 and
    // the right 0.
    EXPECT_EQ(group().m_leftOffset, 1);
    EXPECT_EQ(group().m_rightOffset, 0);
    EXPECT_EQ(group().m_standardWidth, 115);
    EXPECT_EQ(group().m_standardHeight, 40);

    // Both pins are captured before anything is sent, so the test sees the value leave by the
    // partner and also that it is not echoed on the pin it came in by.
    bench.capture(1);
    bench.capture(2);
    Send(bench, 1, COrvBasicOle::FloatBits(2.5f), VALUE_FLOAT, "a");
    ASSERT_EQ(bench.sent(2).size(), 1u);
    EXPECT_EQ(bench.sent(2)[0].asFloat(), 2.5f);
    EXPECT_TRUE(bench.sent(1).empty());
    // The pair works in reverse as well: a value given to the inner pin leaves by the outer one,
    // with its text and integer kept.
    Send(bench, 2, 7, VALUE_INT, "b");
    ASSERT_EQ(bench.sent(1).size(), 1u);
    EXPECT_EQ(bench.sent(1)[0].value, 7);
    EXPECT_EQ(bench.sent(1)[0].text, "b");
}

TEST_F(GroupTest, PinsAreLaidOutBySideAndCountAndDeclaredOnce) {
    // Only the outer pins are spread along a side, at k/(n+1): three inputs give 1/4, 1/2 and 3/4,
    // two outputs give 1/3 and 2/3.
    const struct {
        int side;
        float y;
    } outer[] = {{PIN_INPUT, 0.25f}, {PIN_INPUT, 0.5f}, {PIN_INPUT, 0.75f}, {PIN_OUTPUT, 1.0f / 3}, {PIN_OUTPUT, 2.0f / 3}};
    for (const auto& o : outer) {
        fill("o", o.side == PIN_INPUT ? IN_SIGNAL : OUT_SIGNAL, VALUE_FLOAT, o.side);
        fill("i", o.side == PIN_INPUT ? IN_SIGNAL : OUT_SIGNAL, VALUE_FLOAT, o.side);
    }
    quantity(3, 2);
    bench.call("InvalidateInput");
    // The second call must rebuild the same ten pins and not append ten more.
    bench.call("InvalidateInput");
    const auto& pins = group().m_pins;
    ASSERT_EQ(pins.size(), 10u) << "each pin once";
    // Pair k takes the ids 2k+1 and 2k+2, so the outer pins are 1, 3, 5, 7, 9 and each inner pin
    // follows its outer one at height 0.
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(pins[2 * k].pinId, int(2 * k) + 1);
        EXPECT_FLOAT_EQ(pins[2 * k].y, outer[k].y) << k;
        EXPECT_EQ(pins[2 * k + 1].y, 0.0f);
    }
    EXPECT_EQ(group().m_standardWidth, 180);
    EXPECT_EQ(group().m_standardHeight, 68);

    // Fewer contacts: the host forgets the ids that went away.
    bench.page().clearEvents();
    // After the clear a single contact is filled in without a partner, which gives one pin. The
    // ids 2 to 10 from the earlier layout are then announced with empty texts, and id 1, still in
    // use, is not.
    bench.call("ClearInput");
    fill("o", IN_SIGNAL, VALUE_FLOAT, PIN_INPUT);
    quantity(1, 0);
    bench.call("InvalidateInput");
    EXPECT_EQ(group().m_pins.size(), 1u);
    std::vector<int> blanked;
    for (const auto& e : bench.page().eventsWithId(EV_ContactPinInformation))
        if (e.args[2].to<std::string>() == "" && e.args[3].to<std::string>() == "") blanked.push_back(I(e.args[1]));
    EXPECT_EQ(blanked, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// The index counts from 0, so 1 answers the second window, 22. An index past the end answers 0,
// while a negative one fails the call with E_INVALIDARG.
TEST_F(GroupTest, TheComponentListAnswersWithinItsBoundsAndIsNotKept) {
    for (int w : {11, 22, 33}) bench.call("FillComponents", {Variant(w)});
    EXPECT_EQ(I(bench.call("GetQuanComp")), 3);
    EXPECT_EQ(I(bench.call("GetCompHWND", {Variant(1)})), 22);
    EXPECT_EQ(I(bench.call("GetCompHWND", {Variant(150)})), 0);
    Variant r;
    const Variant minus(std::int32_t(-1));
    // Goes through invoke directly because the result code itself is what is checked here.
    EXPECT_EQ(bench.control()->invoke(bench.control()->idOfName("GetCompHWND"), orv::com::DISPATCH_METHOD,
                                      std::span<const Variant>(&minus, 1), &r),
              orv::com::E_INVALIDARG);

    // Saved and loaded: the contacts come back, the windows of this session do not.
    fill("o", IN_SIGNAL, VALUE_FLOAT, PIN_INPUT);
    fill("i", IN_SIGNAL, VALUE_FLOAT, PIN_INPUT);
    quantity(1, 0);
    bench.call("InvalidateInput");
    CPropertyBag bag;
    bench.control()->Save(bag);
    // Saving leaves the bag at its end; it is rewound so that the copy loads from the first value.
    bag.rewind();
    orv::testing::TestContainer page;
    std::string error;
    auto copy = createControl("ORV.GroupCtrlCtrl.1", &error);
    ASSERT_TRUE(copy) << error;
    // The copy gets its state from the bag alone, on a page of its own, so its two pins show that
    // the contacts were saved.
    const int index = page.add(copy, bag);
    ASSERT_GE(index, 0);
    EXPECT_EQ(page.component(index)->m_pins.size(), 2u);
    Variant count;
    copy->callMethod(copy->idOfName("GetQuanComp"), &count);
    EXPECT_EQ(I(count), 0);
}

TEST_F(GroupTest, AHundredContactsAtMost) {
    // One contact more than the limit is offered, and the quantity asks for it too. The first
    // hundred are kept, so the last pin is c99 and c100 is dropped without an error.
    for (int k = 0; k < 101; ++k) fill(("c" + std::to_string(k)).c_str(), IN_SIGNAL, VALUE_FLOAT, PIN_INPUT);
    quantity(101, 0);
    bench.call("InvalidateInput");
    EXPECT_EQ(group().m_pins.size(), 100u);
    EXPECT_EQ(group().m_pins.back().name, "c99");
}

// ---- the inter-page connection -----------------------------------------------------------------------

class ExternalConnectTest : public ::testing::Test {
protected:
    // Both ends are the same component class. The second instance becomes the receiver when its
    // Receiver property is set, and the bench's own component stays the transmitter.
    void SetUp() override {
        ASSERT_TRUE(transmitter.ok()) << transmitter.error();
        std::string error;
        receiver = transmitter.page().add("ORV.ExternalConnect.1", &error);
        ASSERT_GE(receiver, 0) << error;
        receiverControl()->putProperty(receiverControl()->idOfName("Receiver"), Variant(true));
    }
    COleControl* receiverControl() { return transmitter.page().control(receiver); }
    void fillPartners(std::vector<std::pair<orv::win::HWND, std::string>> partners) {
        // A call with window 0 and an empty name goes ahead of the partners. Window 0 with a name
        // is an ordinary entry, as the menu test shows.
        transmitter.call("FillNaibList", {Variant(std::int32_t(0)), Variant(std::string())});
        for (auto& [w, name] : partners) transmitter.call("FillNaibList", {Variant(std::int32_t(w)), Variant(name)});
    }
    // The menu the settings open, its items as "name" or "name ✓".
    std::vector<std::string> menu() {
        // SendMessage comes back with the menu still open, so its items can be read at once. The
        // caller then has to hide it or choose from it; with no menu shown the list is empty.
        orv::win::SendMessage(transmitter.control()->handle(), WM_ORV_EDIT_SETTINGS, 1, 0);
        std::vector<std::string> items;
        if (QMenu* m = ShownMenu())
            for (QAction* a : m->actions()) items.push_back(a->text().toStdString() + (a->isChecked() ? " ✓" : ""));
        return items;
    }
    ComponentBench transmitter{"OrvExternalConnect"};
    int receiver = -1;
};

// The value's path is the bench's feed, transmitter pin 1, transmitter pin 2, receiver pin 1,
// receiver pin 2 and at last the probe.
TEST_F(ExternalConnectTest, ValuesCrossFromTransmitterThroughReceiver) {
    transmitter.feed(1);
    transmitter.page().link(transmitter.index(), 2, receiver, 1);
    // The probe's pin accepts any kind of value, so one probe can record the float and both kinds
    // of array.
    auto probe = orv::com::makeRef<orv::testing::Probe>(
        std::vector<orv::testing::Probe::PinSpec>{{PIN_INPUT, IN_ALL, VALUE_INT}});
    const int out = transmitter.page().add(orv::com::Ref<COleControl>(probe.get()));
    transmitter.page().link(receiver, 2, out, 1);
    // A reference into the probe, which stays on the page for the whole test, so the values that
    // arrive later show up in it.
    auto& received = static_cast<orv::testing::Probe*>(transmitter.page().control(out))->received;

    transmitter.pushFloat(1, 5.0f);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].valueType, VALUE_FLOAT);
    EXPECT_EQ(received[0].asFloat(), 5.0f);

    // Arrays leave as float arrays, whatever numeric type they came with;
    // a text array stays one (its texts read as floats would be garbage).
    const std::vector<float> values{1, 2, 3};
    Variant r;
    // The array is passed as an address in an integer together with its count, so the vector has
    // to stay alive and unchanged during the call.
    transmitter.control()->callMethod(DISPID_RefreshData2, &r, std::int32_t(0), std::int32_t(1), std::string("t"),
                                      orv::com::toIntPtr(values.data()), std::int32_t(3), std::int32_t(102));
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].valueType, VALUE_FLOAT_ARRAY);
    EXPECT_EQ(received[1].array, values);
    const std::vector<std::string> texts{"один", "два"};
    // Here the address is that of the std::string objects themselves, not of characters, and the
    // count is the number of strings.
    transmitter.control()->callMethod(DISPID_RefreshData2, &r, std::int32_t(0), std::int32_t(1), std::string("t"),
                                      orv::com::toIntPtr(texts.data()), std::int32_t(2), std::int32_t(VALUE_TEXT_ARRAY));
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[2].valueType, VALUE_TEXT_ARRAY);
    EXPECT_EQ(received[2].strings, texts);
}

TEST_F(ExternalConnectTest, ThePartnerListAndItsMenu) {
    const orv::win::HWND other = receiverControl()->handle();
    // Three entries go in and two come out: the transmitter leaves its own window out, but keeps
    // an entry that has no window.
    fillPartners({{transmitter.control()->handle(), "Сам"}, {0, "Без окна"}, {other, "Приёмник"}});
    EXPECT_EQ(menu(), (std::vector<std::string>{"Без окна", "Приёмник"}));
    // Hidden so that ShownMenu finds the next menu and not this one.
    ShownMenu()->hide();

    // The check mark follows the links on the page: it appears once pin 2 of the transmitter is
    // joined to the receiver.
    transmitter.page().link(transmitter.index(), 2, receiver, 1);
    EXPECT_EQ(menu(), (std::vector<std::string>{"Без окна", "Приёмник ✓"}));
    // A linked partner chosen: nothing is asked of the page.
    transmitter.page().clearEvents();
    // The event list was cleared after the link was made, so any request found below could come
    // only from this choice.
    orv::testing::ChooseAction(*ShownMenu(), "Приёмник");
    HandlePosted();
    EXPECT_TRUE(transmitter.page().eventsWithId(EV_BeginLinkFromPin).empty());
    EXPECT_TRUE(transmitter.page().eventsWithId(EV_PlaceConnector).empty());
}

TEST_F(ExternalConnectTest, AChoiceAsksTheDesignPageForTheLinkFromPinTwoToPinOne) {
    fillPartners({{receiverControl()->handle(), "Приёмник"}});
    // Called for its effect of opening the menu; the items are not needed.
    menu();
    ASSERT_TRUE(ShownMenu());
    transmitter.page().clearEvents();
    orv::testing::ChooseAction(*ShownMenu(), "Приёмник");
    // The requests are looked for after the posted messages have run, since the choice is not
    // carried out before that.
    HandlePosted();
    // The component does not make the link itself: it asks the page to begin one at its own output
    // pin 2 and to place the end on the partner's input pin 1. The two events carry the same
    // argument layout.
    const auto begins = transmitter.page().eventsWithId(EV_BeginLinkFromPin);
    const auto places = transmitter.page().eventsWithId(EV_PlaceConnector);
    ASSERT_EQ(begins.size(), 1u);
    ASSERT_EQ(places.size(), 1u);
    // (x, y, window, uniqueIdent, type, direction, pin)
    EXPECT_EQ(I(begins[0].args[2]), std::int32_t(transmitter.control()->handle()));
    EXPECT_EQ(I(begins[0].args[5]), PIN_OUTPUT);
    EXPECT_EQ(I(begins[0].args[6]), 2);
    EXPECT_EQ(I(places[0].args[2]), std::int32_t(receiverControl()->handle()));
    EXPECT_EQ(I(places[0].args[5]), PIN_INPUT);
    EXPECT_EQ(I(places[0].args[6]), 1);
}

// The receiver's offset is on the right and the transmitter's on the left, mirroring each other.
TEST_F(ExternalConnectTest, TheReceiverCarriesItsPinStripOnTheRight) {
    auto* r = transmitter.page().component(receiver);
    EXPECT_EQ(r->m_leftOffset, 0);
    EXPECT_EQ(r->m_rightOffset, 1);
    EXPECT_EQ(transmitter.component()->m_leftOffset, 1);
    CPropertyBag bag;
    receiverControl()->Save(bag);
    bag.rewind();
    // Receiver is never set on this copy, so an offset on the right can come only from the saved
    // state.
    auto copy = createControl("ORV.ExternalConnect.1");
    ASSERT_TRUE(copy);
    const int index = transmitter.page().add(copy, bag);
    EXPECT_EQ(transmitter.page().component(index)->m_rightOffset, 1) << "a loaded receiver keeps its side";
}

// ---- the variable list -----------------------------------------------------------------------------------

class VariableListTest : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, so the outside control is registered by the
    // time SetUp creates a bench.
    static void SetUpTestSuite() { orv::testing::registerOutsideControl("libGridCtrl.so"); }
    void SetUp() override {
        ASSERT_TRUE(bench.ok()) << bench.error();
        // Pin 2 is where the table is sent, as one text, so it is captured as a string pin.
        bench.capture(2, IN_STRING, VALUE_TEXT);
        folder = fs::temp_directory_path() / ("varlist-" + std::to_string(getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    // A question mark stands for a failed read, which keeps it apart from an empty table.
    std::string table() { return bench.get("VariableList").to<std::string>().value_or("?"); }
    void setTable(const std::string& t) { bench.put("VariableList", Variant(t)); }
    // Pin 3 takes the data. The name is carried in the text; a number comes in the value, while
    // for a text value both are in the text.
    void data(const std::string& text, std::int32_t value, int valueType) { Send(bench, 3, value, valueType, text); }
    ComponentBench bench{"OrvVariableList"};
    fs::path folder;
};

// The table is one text with a name, a tab, a value and a line break per variable. A known name is
// updated in its place and a new one goes to the end. Floats are written with six decimals. For a
// text value the part before the & is the value and the rest the name, so abc&Name stores abc
// under &Name.
TEST_F(VariableListTest, ScalarsUpdateOrAddTheirVariable) {
    data("&Speed", 12, VALUE_INT);
    EXPECT_EQ(table(), "&Speed\t12\n");
    data("&Gain", COrvBasicOle::FloatBits(1.5f), VALUE_FLOAT);
    data("&Speed", COrvBasicOle::FloatBits(2.5f), VALUE_FLOAT);
    EXPECT_EQ(table(), "&Speed\t2.500000\n&Gain\t1.500000\n");
    data("abc&Name", 0, VALUE_TEXT);
    EXPECT_EQ(table(), "&Speed\t2.500000\n&Gain\t1.500000\n&Name\tabc\n");
    // The table must come through the four rejected inputs unchanged. A line break or a tab is
    // refused because either would split the row when the table is read back.
    const std::string before = table();
    for (auto [text, type] : {std::pair{"Name", VALUE_INT}, {"&X", VALUE_TEXT2}, {"a\n&Y", VALUE_TEXT}, {"&Z\tq", VALUE_INT}})
        data(text, 1, type);
    EXPECT_EQ(table(), before) << "no \"&\", another value type, a line break or a tab in the name change nothing";
}

TEST_F(VariableListTest, NamesMatchWholeAtALineStart) {
    // A name matches from the start of a line up to its tab or line end, so &AB, x&A and a value
    // that reads &A are not hits. Of two equal names the first is updated. A line without a value
    // receives one, and a last line without a break gets it, so the next row starts on a line of
    // its own.
    const struct {
        const char* table;
        const char* update;
        const char* result;
    } cases[] = {
        {"&AB\t5\n", "&A", "&AB\t5\n&A\t1\n"},
        {"x&A\t5\n", "&A", "x&A\t5\n&A\t1\n"},
        {"&B\t&A\n", "&A", "&B\t&A\n&A\t1\n"},
        {"&A\t5\n&A\t6\n", "&A", "&A\t1\n&A\t6\n"},
        {"&A\n&B\t2\n", "&A", "&A\t1\n&B\t2\n"},
        {"&B\t2\n&A\t5", "&A", "&B\t2\n&A\t1\n"},
        {"&B\t2", "&A", "&B\t2\n&A\t1\n"},
    };
    for (const auto& c : cases) {
        setTable(c.table);
        data(c.update, 1, VALUE_INT);
        EXPECT_EQ(table(), c.result) << c.table;
    }
}

// Elements are numbered from 1 with an underscore, so &Arr with three floats gives &Arr_1 to
// &Arr_3. Text before the & is dropped. A count of 0, or a name without &, leaves the table as it
// was.
TEST_F(VariableListTest, ArraysGiveNumberedVariables) {
    const std::vector<float> values{1, 2.5f, -3};
    Variant r;
    auto send = [&](const std::string& text, int count) {
        bench.control()->callMethod(DISPID_RefreshData2, &r, std::int32_t(0), std::int32_t(3), text,
                                    orv::com::toIntPtr(values.data()), std::int32_t(count), std::int32_t(VALUE_FLOAT_ARRAY));
    };
    send("x&Arr", 3);
    EXPECT_EQ(table(), "&Arr_1\t1.000000\n&Arr_2\t2.500000\n&Arr_3\t-3.000000\n");
    send("&Arr", 0);
    send("Arr", 3);
    EXPECT_EQ(table(), "&Arr_1\t1.000000\n&Arr_2\t2.500000\n&Arr_3\t-3.000000\n");
}

TEST_F(VariableListTest, APulseInARunSendsTheTable) {
    setTable("&A\t1\n");
    // Both triggers, the integer 1 on pin 1 and the SendVariables method, are tried in edit mode
    // first and must send nothing.
    Send(bench, 1, 1, VALUE_INT);
    bench.call("SendVariables");
    EXPECT_TRUE(bench.sent(2).empty()) << "nothing in edit mode";
    bench.run(true);
    // A float 1.0 does not count as a pulse, even during a run; the integer 1 does.
    Send(bench, 1, COrvBasicOle::FloatBits(1.0f), VALUE_FLOAT);
    EXPECT_TRUE(bench.sent(2).empty());
    Send(bench, 1, 1, VALUE_INT);
    bench.call("SendVariables");
    // One sending comes from the pulse and one from the method call.
    ASSERT_EQ(bench.sent(2).size(), 2u);
    EXPECT_EQ(bench.sent(2)[0].text, "&A\t1\n");
    EXPECT_EQ(bench.sent(2)[0].valueType, VALUE_TEXT);
    bench.run(false);
}

TEST_F(VariableListTest, TheSheetEditsTheTableAndOkKeepsRowsWithNameAndValue) {
    setTable("&A\t1\n&B\t2\nnovalue\n");
    // The handler is set up before the message is sent, because the sheet is modal and SendMessage
    // does not return until it closes.
    orv::testing::WhenModalShows<QDialog>([](QDialog& d) {
        auto* t = d.findChild<QTableWidget*>();
        ASSERT_TRUE(t);
        // Row 0 holds the headings, so three lines make four rows and line n is row n. Column 0 is
        // the row number, column 1 the name and column 2 the value.
        ASSERT_EQ(t->rowCount(), 4);
        EXPECT_EQ(t->item(0, 1)->text(), "Имя переменной");
        EXPECT_EQ(t->item(3, 1)->text(), "novalue");
        t->item(2, 2)->setText("");  // &B loses its value
        orv::testing::ClickButton(d, "Добавить строку");
        ASSERT_EQ(t->rowCount(), 5);
        EXPECT_EQ(t->item(4, 0)->text(), "4");
        // The cells of an added row are put in with setItem; the table widget takes ownership of
        // the items.
        t->setItem(4, 1, new QTableWidgetItem("&C"));
        t->setItem(4, 2, new QTableWidgetItem("три"));
        orv::testing::ClickButton(d, "OK");
    });
    orv::win::SendMessage(bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 1, 0);
    // &B was left without a value and novalue never had one, so OK drops both rows and keeps &A
    // and the new &C.
    EXPECT_EQ(table(), "&A\t1\n&C\tтри\n");

    orv::testing::WhenModalShows<QDialog>([](QDialog& d) {
        // Row 1 is &A. The edit reaches the sheet alone, since the table is written back on OK.
        d.findChild<QTableWidget*>()->item(1, 2)->setText("99");
        orv::testing::ClickButton(d, "Отмена");
    });
    orv::win::SendMessage(bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 1, 0);
    EXPECT_EQ(table(), "&A\t1\n&C\tтри\n") << "Cancel keeps the table";
}

TEST_F(VariableListTest, ASavedTableLoadsBack) {
    // The folder sub does not exist yet, so saving has to create it.
    const fs::path file = folder / "sub" / "vars.txt";
    setTable("&A\t1\n&Имя\tзначение\n");
    orv::testing::WhenModalShows<QDialog>([&](QDialog& d) {
        // The handler for the file dialog is set inside the sheet's handler and before the click,
        // since the click opens the second modal dialog and waits for it.
        orv::testing::WhenModalShows<QFileDialog>([&](QFileDialog& f) {
            orv::testing::TypeFileName(f, QString::fromStdString(file.string()));
            // accept is protected in QFileDialog but public in QDialog. The call through the base
            // is virtual and still runs the file dialog's own version.
            static_cast<QDialog&>(f).accept();
        });
        orv::testing::ClickButton(d, "Сохранить...");
        // The sheet is cancelled after saving: the file is written by the button itself and does
        // not wait for OK.
        orv::testing::ClickButton(d, "Отмена");
    });
    orv::win::SendMessage(bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 1, 0);
    EXPECT_EQ(ReadFile(file), "&A\t1\n&Имя\tзначение\n");

    // A different row is put in first, so the result tells whether loading adds to the sheet or
    // replaces it.
    setTable("&Z\t0\n");
    orv::testing::WhenModalShows<QDialog>([&](QDialog& d) {
        orv::testing::WhenModalShows<QFileDialog>([&](QFileDialog& f) {
            orv::testing::TypeFileName(f, QString::fromStdString(file.string()));
            static_cast<QDialog&>(f).accept();
        });
        orv::testing::ClickButton(d, "Загрузить...");
        // Loaded rows are in the sheet until OK moves them into the table.
        orv::testing::ClickButton(d, "OK");
    });
    orv::win::SendMessage(bench.control()->handle(), WM_ORV_EDIT_SETTINGS, 1, 0);
    // Loading adds the file's rows after those already present, so &Z stays first.
    EXPECT_EQ(table(), "&Z\t0\n&A\t1\n&Имя\tзначение\n");
}
