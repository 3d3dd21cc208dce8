/*
 * Checks a block that splits a number into bit outputs and a block that shows a bit mask in a grid
 * and sends it on a pulse. The splitter cases push a number into pin 1, read the captured bit pins
 * and follow how a new bit count rebuilds those pins. The mask cases change one mask through
 * properties, single bits or the popup menu and compare the Mask property, the grid cells and the
 * output. The grid lives in a control library of its own, which has to be registered before any
 * mask case can run.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <string>
#include <vector>

#include "components/logic/tests/block_testing.h"
#include "framework/msflexgrid.h"
#include "framework/tests/outside_controls.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::ComponentBench;

namespace {

// ---- the bit splitter ------------------------------------------------------------------

struct SplitterBench : ComponentBench {
    // The bit count is set before anything is linked because it rebuilds the pins. Bit i leaves on
    // pin i + 2, so four bits use pins 2 to 5.
    explicit SplitterBench(std::int32_t n) : ComponentBench("OrvBitValue") {
        put("BitQuantity", n);
        feed(1);
        for (int pin = 2; pin <= n + 1; ++pin) capture(pin, IN_BOOL, VALUE_INT);
    }
    // The last value of every bit output, in pin order.
    std::vector<std::int32_t> bitsSent(int n) const {
        // A pin that sent nothing is recorded as -1, which no bit can be, so a missing send
        // differs from a 0.
        std::vector<std::int32_t> out;
        for (int pin = 2; pin <= n + 1; ++pin) out.push_back(sent(pin).empty() ? -1 : sent(pin).back().value);
        return out;
    }
};

TEST(BitSplitter, SendsEveryBitOfTheTruncatedNumber) {
    struct Case {
        std::int32_t n;
        bool asInt;
        float value;
        std::vector<std::int32_t> bits;
    };
    // The lowest bit comes first. 5.9 is cut to 5, binary 101, which gives 1, 0, 1, 0. Negative
    // numbers show their two's complement: -1 has every bit set, and -2.5 is cut towards zero to
    // -2, which ends in 10 and gives 0, 1.
    const Case cases[] = {
        {4, false, 5.9f, {1, 0, 1, 0}},
        {4, false, -1.0f, {1, 1, 1, 1}},
        {4, true, 6, {0, 1, 1, 0}},  // an integer arrives as its value
        {3, false, 0.99f, {0, 0, 0}},
        {2, false, -2.5f, {0, 1}},   // -2
        {1, false, 1e20f, {1}},      // saturates at the largest integer
    };
    for (const auto& c : cases) {
        SplitterBench b(c.n);
        ASSERT_TRUE(b.ok()) << b.error();
        if (c.asInt)
            b.pushInt(1, static_cast<std::int32_t>(c.value));
        else
            b.pushFloat(1, c.value);
        EXPECT_EQ(b.bitsSent(c.n), c.bits) << c.value;
        EXPECT_EQ(b.sent(2).back().valueType, VALUE_INT);
        EXPECT_EQ(b.sent(2).back().text, b.component()->sHelpString);
    }
}

TEST(BitSplitter, BitsPastTheThirtySecondAreZero) {
    SplitterBench b(34);
    // -1 sets all 32 bits, so a 0 on the last two outputs cannot come from the number. Shifting a
    // 32-bit integer by 32 or more is undefined in C++, so those outputs need a rule of their own.
    b.pushFloat(1, -1.0f);
    const auto bits = b.bitsSent(34);
    EXPECT_EQ(bits[31], 1);
    EXPECT_EQ(bits[32], 0);
    EXPECT_EQ(bits[33], 0);
}

TEST(BitSplitter, TheBitCountRebuildsThePins) {
    ComponentBench b("OrvBitValue");
    auto* c = b.component();
    ASSERT_EQ(c->m_pins.size(), 2u);
    EXPECT_FALSE(c->m_pins[0].flagA) << "as created";
    // Counts below 1 are raised to 1, so the block keeps at least one output.
    for (std::int32_t v : {0, -3}) {
        b.put("BitQuantity", v);
        EXPECT_EQ(b.get("BitQuantity"), Variant(std::int32_t(1))) << v;
    }
    b.put("BitQuantity", std::int32_t(5));
    // One input and five bits. The input is m_pins[0], so the bit names count from 1 and m_pins[3]
    // is the third output, placed at 3 / (5 + 1) of the height.
    ASSERT_EQ(c->m_pins.size(), 6u);
    EXPECT_TRUE(c->m_pins[0].flagA);
    EXPECT_EQ(c->m_pins[3].name, "Бит 3");
    EXPECT_EQ(c->m_pins[3].comment, "3 бит числа");
    EXPECT_EQ(c->m_pins[3].y, 3.0f / 6.0f);
    EXPECT_EQ(c->m_pins[3].pinType, OUT_BOOL);
    EXPECT_EQ(b.get("Height"), Variant(std::uint32_t(95)));

    b.page().clearEvents();
    b.put("BitQuantity", std::int32_t(2));
    std::vector<std::int32_t> blanked;
    // A removed pin is announced by an event whose third argument is an empty text and whose
    // second is the pin number. Going from five bits to two leaves pins 1 to 3, so 6, 5 and 4 are
    // blanked.
    for (const auto& e : b.page().eventsWithId(EV_ContactPinInformation))
        if (e.args[2] == Variant(std::string())) blanked.push_back(*e.args[1].to<std::int32_t>());
    EXPECT_EQ(blanked, (std::vector<std::int32_t>{6, 5, 4})) << "from the highest old pin down";
    // Both heights fit 15 for each bit plus 20: 95 for five bits and 50 for two.
    EXPECT_EQ(b.get("Height"), Variant(std::uint32_t(50)));

    b.put("BitQuantity", std::int32_t(1000000));
    // 249 outputs and the input make 250 pins in all.
    EXPECT_EQ(b.get("BitQuantity"), Variant(std::int32_t(249))) << "the host's pin limit";
}

TEST(BitSplitter, TheBitCountIsSavedAndRebuildsThePinsOnLoad) {
    ComponentBench b("OrvBitValue");
    b.put("BitQuantity", std::int32_t(6));
    logictest::Reloaded r("OrvBitValue", logictest::saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("BitQuantity"), Variant(std::int32_t(6)));
    EXPECT_EQ(r.component()->m_pins.size(), 7u);
}

// ---- the bit mask ------------------------------------------------------------------------

class BitMask : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registration() = orv::testing::registerOutsideControl("libGridCtrl.so"); }
    // Keeps the registration error from the suite's set-up for each test's SetUp; an empty text
    // means success. The function-local static spares a definition outside the class.
    static std::string& registration() {
        static std::string error;
        return error;
    }
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use the grid
    // without checking the registration again.
    void SetUp() override { ASSERT_TRUE(registration().empty()) << registration(); }

    static COleControl* grid(COrvBasicOle* mask) {
        // The grid is a child window of the block, found by its control id 1001. The cast gives
        // null if the window is missing or is no OLE control.
        return dynamic_cast<COleControl*>(orv::win::FromHandle(orv::win::GetDlgItem(mask->handle(), 1001)));
    }
    static std::string cell(COrvBasicOle* mask, int row, int column) {
        Variant r;
        const Variant args[] = {Variant(std::int32_t(row)), Variant(std::int32_t(column))};
        grid(mask)->invoke(GRID_TextMatrix, orv::com::DISPATCH_PROPERTYGET, args, &r);
        // A cell that cannot be read gives "?", which matches none of the expected texts.
        return r.to<std::string>().value_or("?");
    }
    static std::vector<std::string> valueRow(COrvBasicOle* mask) {
        std::vector<std::string> row;
        Variant cols;
        grid(mask)->getProperty(GRID_Cols, cols);
        // Column 0 holds the row headings, so bit i stands in column i + 1 of row 1.
        for (int c = 1; c < cols.to<std::int32_t>().value_or(0); ++c) row.push_back(cell(mask, 1, c));
        return row;
    }
    static std::int32_t bit(ComponentBench& b, std::int32_t num) {
        Variant r, arg(num);
        // Bit takes the bit number as an argument, so it is read through invoke and not through
        // the bench's get. A failed read gives -1.
        b.control()->invoke(b.control()->idOfName("Bit"), orv::com::DISPATCH_PROPERTYGET, {&arg, 1}, &r);
        return r.to<std::int32_t>().value_or(-1);
    }
    static void setBit(ComponentBench& b, std::int32_t num, std::int32_t value) {
        const Variant args[] = {Variant(num), Variant(value)};
        b.control()->invoke(b.control()->idOfName("Bit"), orv::com::DISPATCH_PROPERTYPUT, args);
    }
    static QMenu* shownMenu() {
        // A popup menu is a top-level widget of its own, not a child of the block, so it is looked
        // for among all of them. Null means that no menu is open.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* m = qobject_cast<QMenu*>(w); m && m->isVisible()) return m;
        return nullptr;
    }
    // The operator's right click in the grid's column of a bit.
    static void rightClick(COrvBasicOle* mask, int bitIndex) {
        // The column is selected before the event is fired, because the event passes 0 for both
        // coordinates and cannot tell which bit is meant.
        grid(mask)->putProperty(GRID_Col, Variant(std::int32_t(bitIndex + 1)));
        grid(mask)->fire(-607, std::int16_t(2), std::int16_t(0), std::int32_t(0), std::int32_t(0));
    }
};

TEST_F(BitMask, TheGridShowsTheMask) {
    ComponentBench b("OrvBitMask", true);
    ASSERT_TRUE(b.ok()) << b.error();
    ASSERT_NE(grid(b.component()), nullptr);
    b.put("BitQuantity", std::int32_t(8));
    b.put("Mask", std::int32_t(5));
    EXPECT_EQ(valueRow(b.component()), (std::vector<std::string>{"1", "0", "1", "0", "0", "0", "0", "0"}));
    EXPECT_EQ(cell(b.component(), 0, 0), "Биты");
    EXPECT_EQ(cell(b.component(), 1, 0), "Значение");
    // The column headings number the bits from 0, so the eighth bit is headed 7.
    EXPECT_EQ(cell(b.component(), 0, 8), "7");

    b.put("TrueValue", std::string("да"));
    EXPECT_EQ(valueRow(b.component()), (std::vector<std::string>{"да", "0", "да", "0", "0", "0", "0", "0"}));
    b.put("BitQuantity", std::int32_t(2));
    EXPECT_EQ(valueRow(b.component()).size(), 2u);
}

TEST_F(BitMask, BitReadsAndSetsSingleBits) {
    ComponentBench b("OrvBitMask", true);
    b.put("BitQuantity", std::int32_t(8));
    b.put("Mask", std::int32_t(5));
    EXPECT_EQ(bit(b, 1), 0);
    EXPECT_EQ(bit(b, 2), 1);
    EXPECT_EQ(bit(b, 34), 1) << "taken modulo 32";

    struct Case {
        std::int32_t num, value, mask;
    };
    const Case cases[] = {
        {2, 0, 1},   // clears
        {3, 2, 5},   // other values change nothing
        {1, 1, 7},   // sets
        {8, 1, 5},   // not one of the first N bits
        {-1, 1, 5},
        {0, 1, 5},   // already set
    };
    for (const auto& c : cases) {
        // Every case starts again from 5, binary 101: clearing bit 2 leaves 1 and setting bit 1
        // gives 7. Unlike reading, setting does not wrap the number, so 8 and -1 change nothing.
        b.put("Mask", std::int32_t(5));
        setBit(b, c.num, c.value);
        EXPECT_EQ(b.get("Mask"), Variant(c.mask)) << c.num << ", " << c.value;
    }
    setBit(b, 2, 0);
    EXPECT_EQ(cell(b.component(), 1, 3), "0") << "the grid is refilled";
}

TEST_F(BitMask, OnlyTheIntegerOneOnThePulseSendsTheMask) {
    for (bool operatorView : {true, false}) {
        ComponentBench b("OrvBitMask", operatorView);
        b.feed(1, OUT_BOOL, VALUE_INT);
        b.capture(2);
        b.put("Mask", std::int32_t(5));
        b.pushFloat(1, 1.0f);
        b.pushInt(1, 2);
        b.pushInt(1, 1);
        EXPECT_EQ(b.sent(2).size(), operatorView ? 1u : 0u);
        // Apply sends in both views, while the pulse works only in the operator view. The mask
        // goes out as a float although the pulse is an integer.
        b.call("Apply");
        ASSERT_FALSE(b.sent(2).empty());
        EXPECT_EQ(b.sent(2).back().asFloat(), 5.0f);
        EXPECT_EQ(b.sent(2).back().valueType, VALUE_FLOAT);
        EXPECT_EQ(b.sent(2).back().text, b.component()->sHelpString);
    }
}

TEST_F(BitMask, TheOperatorSetsBitsFromTheMenuWhileRunning) {
    ComponentBench b("OrvBitMask", true);
    b.capture(2);
    b.put("BitQuantity", std::int32_t(4));
    b.put("Mask", std::int32_t(5));
    EXPECT_FALSE(grid(b.component())->GetEnabled()) << "editing waits for a run";
    rightClick(b.component(), 1);
    EXPECT_EQ(shownMenu(), nullptr);

    b.run();
    EXPECT_TRUE(grid(b.component())->GetEnabled());
    // Cleared here so that the check further down shows that the operator's choice does not mark
    // the block as modified.
    b.component()->SetModifiedFlag(false);
    rightClick(b.component(), 1);
    QMenu* menu = shownMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "0");
    EXPECT_EQ(menu->actions()[1]->text(), "1");
    menu->actions()[1]->trigger();
    // Hidden so that the next search for a visible menu cannot find this one again.
    menu->hide();
    // The choice may take effect through a posted message, so the queue is emptied before the mask
    // is read. Setting bit 1 turns 5 into 7, and clearing bit 0 later turns 7 into 6.
    orv::win::processPostedMessages();
    EXPECT_EQ(b.get("Mask"), Variant(std::int32_t(7)));
    EXPECT_EQ(cell(b.component(), 1, 2), "1");
    EXPECT_TRUE(b.sent(2).empty()) << "a choice is not sent";
    EXPECT_FALSE(b.component()->IsModified());

    rightClick(b.component(), 0);
    shownMenu()->actions()[0]->trigger();
    shownMenu()->hide();
    orv::win::processPostedMessages();
    EXPECT_EQ(b.get("Mask"), Variant(std::int32_t(6)));

    b.run(false);
    EXPECT_FALSE(grid(b.component())->GetEnabled());
}

TEST_F(BitMask, TheGridIsHiddenOnTheDesignPage) {
    ComponentBench design("OrvBitMask", false);
    ComponentBench operate("OrvBitMask", true);
    EXPECT_FALSE(grid(design.component())->isVisible());
    EXPECT_TRUE(grid(operate.component())->isVisible());
    EXPECT_EQ(operate.component()->m_pins.size(), 2u) << "no property manager";
}

TEST_F(BitMask, PropertiesAreSavedAndTheGridIsFilledOnLoad) {
    ComponentBench b("OrvBitMask", true);
    b.put("BitQuantity", std::int32_t(4));
    b.put("Mask", std::int32_t(9));
    b.put("FalseValue", std::string("нет"));
    b.put("TrueValue", std::string("да"));
    b.put("BitsName", std::string("Номер"));
    logictest::Reloaded r("OrvBitMask", logictest::saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("Mask"), Variant(std::int32_t(9)));
    // This heading was not set before saving, so it has to come back with its default text.
    EXPECT_EQ(r.get("ValuesName"), Variant(std::string("Значение")));
    // 9 is binary 1001, so the first and the fourth bit show the true text.
    EXPECT_EQ(valueRow(r.component()), (std::vector<std::string>{"да", "нет", "нет", "да"}));
    EXPECT_EQ(cell(r.component(), 0, 0), "Номер");
}

}  // namespace
