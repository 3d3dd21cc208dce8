/*
 * Checks the two trigger blocks from outside, by what their output Q sends. A bench loads one
 * block, feeds its two input pins and captures pin 3; the tests push values in or pull on pin 3,
 * then compare the captured sends in order. The table tests build a fresh bench for each row,
 * since both blocks hold state that would carry over into the next row. Further tests cover run
 * switches, saving and loading, and the declared pins.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/logic/tests/block_testing.h"

using namespace orv::proto;
using logictest::feeder;
using orv::com::Variant;
using orv::testing::ComponentBench;

namespace {

// What arrives on D or Синхро, by kind.
struct Input {
    enum Kind { Int, Float, Text, Array, Call } kind;
    int pin = 1;
    // An Int input is written here too and cast in arrive; Call reads neither this nor the pin.
    float number = 0;
    std::string text = {};
    std::vector<float> array = {};
};

// What Q sent.
struct Out {
    int type;
    // For an array this is the element count, so {1, 2, 3} is written with 3 and an empty array
    // with 0.
    float number = 0;  // float types: the float; type 0: the integer
    std::string text = {};
    std::vector<float> array = {};
};

// Pin 1 is D, pin 2 is Синхро and pin 3 is Q.
struct DBench : ComponentBench {
    DBench() : ComponentBench("OrvTrigger") {
        feed(1, OUT_ALL, VALUE_FLOAT);
        feed(2, OUT_BOOL, VALUE_INT);
        capture(3, IN_ALL, VALUE_FLOAT);
    }
    void arrive(const Input& in) {
        switch (in.kind) {
        case Input::Int: pushInt(in.pin, static_cast<std::int32_t>(in.number)); break;
        case Input::Float: pushFloat(in.pin, in.number); break;
        case Input::Text: pushText(in.pin, in.text); break;
        case Input::Array: pushArray(in.pin, in.array); break;
        // Latches through the block's method, without anything arriving on pin 2.
        case Input::Call: call("Synchro"); break;
        }
    }
};

TEST(DTrigger, LatchesWhatArrivedOnDOnASyncOfOne) {
    const Input sync1{Input::Int, 2, 1};
    struct Case {
        const char* what;
        std::vector<Input> inputs;
        std::vector<Out> sent;
    };
    // In the first row 3.5 on D sends nothing by itself and each of the two syncs sends 3.5, so a
    // repeated value is not held back. An empty sent list means that the arrivals must leave Q
    // silent.
    const Case cases[] = {
        {"a float, latched twice", {{Input::Float, 1, 3.5f}, sync1, sync1}, {{VALUE_FLOAT, 3.5f}, {VALUE_FLOAT, 3.5f}}},
        {"nothing held yet: the float 0 with Q's declared type", {sync1}, {{VALUE_FLOAT_UNCERTAIN, 0}}},
        {"an integer", {{Input::Int, 1, 7}, sync1}, {{VALUE_INT, 7}}},
        {"a text passes unchanged", {{Input::Text, 1, 0, "Давление"}, sync1}, {{VALUE_TEXT, 0, "Давление"}}},
        {"an array", {{Input::Array, 1, 0, {}, {1, 2, 3}}, sync1}, {{VALUE_FLOAT_ARRAY, 3, {}, {1, 2, 3}}}},
        {"an empty array is empty", {{Input::Array, 1, 0, {}, {}}, sync1}, {{VALUE_FLOAT_ARRAY, 0, {}, {}}}},
        {"the last arrival counts", {{Input::Int, 1, 7}, {Input::Float, 1, -2}, sync1}, {{VALUE_FLOAT, -2}}},
        {"a float 1.0 on Синхро does not latch", {{Input::Float, 1, 3.5f}, {Input::Float, 2, 1}}, {}},
        {"an integer other than 1 does not latch", {{Input::Float, 1, 3.5f}, {Input::Int, 2, 2}, {Input::Int, 2, 0}}, {}},
        {"Synchro latches", {{Input::Int, 1, 4}, {Input::Call}}, {{VALUE_INT, 4}}},
    };
    for (const auto& c : cases) {
        DBench b;
        ASSERT_TRUE(b.ok()) << b.error();
        for (const auto& in : c.inputs) b.arrive(in);
        const auto& sent = b.sent(3);
        // The sizes must agree before the loop indexes c.sent by the position in sent. A mismatch
        // ends the whole test, so the later rows do not run.
        ASSERT_EQ(sent.size(), c.sent.size()) << c.what;
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const auto& got = sent[i];
            const auto& want = c.sent[i];
            EXPECT_EQ(got.valueType, want.type) << c.what;
            if (want.type == VALUE_TEXT) {
                EXPECT_EQ(got.text, want.text) << c.what;
            } else if (want.type == VALUE_FLOAT_ARRAY) {
                // An array's value field carries its element count, beside the elements
                // themselves.
                EXPECT_EQ(got.value, static_cast<std::int32_t>(want.number)) << c.what << ": the count";
                EXPECT_EQ(got.array, want.array) << c.what;
            } else {
                // A plain number goes out with the component's help string as its text, so the
                // text is not empty by default.
                EXPECT_EQ(got.text, b.component()->sHelpString) << c.what;
                if (want.type == VALUE_INT)
                    EXPECT_EQ(got.value, static_cast<std::int32_t>(want.number)) << c.what;
                else
                    EXPECT_EQ(got.asFloat(), want.number) << c.what;
            }
        }
    }
}

// The type follows the arrival on D at once: no sync is pushed here. Pin 3 is m_pins[2], as the
// vector counts from 0.
TEST(DTrigger, QTakesTheValueTypeOfD) {
    DBench b;
    EXPECT_EQ(b.component()->m_pins[2].valueType, VALUE_FLOAT_UNCERTAIN);
    b.pushInt(1, 3);
    EXPECT_EQ(b.component()->m_pins[2].valueType, VALUE_INT);
    b.pushText(1, "x");
    EXPECT_EQ(b.component()->m_pins[2].valueType, VALUE_TEXT);
}

TEST(DTrigger, APullFetchesDAndSyncThenAnswersWithQ) {
    DBench b;
    b.run();
    // The feeders only hold the values for the block to fetch; their own pin index counts from 0,
    // while the block's pins count from 1.
    feeder(b, 1)->SetPinValue(0, 4.5f, "");
    feeder(b, 2)->SetPinValue(0, std::int32_t(1), "");
    logictest::pull(b, 3);
    // The pulled sync latches 4.5; the pull's own answer is Q's value again.
    ASSERT_EQ(b.sent(3).size(), 2u);
    EXPECT_EQ(b.sent(3)[1].asFloat(), 4.5f);
    EXPECT_EQ(b.sent(3)[1].valueType, VALUE_FLOAT);

    // With nothing on either feeder a pull stays silent, unlike a sync with nothing held, which
    // sends the float 0.
    DBench empty;
    empty.run();
    logictest::pull(empty, 3);
    EXPECT_TRUE(empty.sent(3).empty()) << "nothing to answer with";
}

TEST(DTrigger, KeepsItsHeldValueOverRunSwitchesAndSavesTheIntegerAsAState) {
    DBench b;
    b.pushInt(1, 1);
    b.run();
    b.run(false);
    // The sync comes after the run has ended, while D was fed before it began. A run switch that
    // cleared the held value would not give 1 here.
    b.pushInt(2, 1);
    ASSERT_EQ(b.sent(3).size(), 1u);
    EXPECT_EQ(b.sent(3)[0].value, 1);
    const auto bag = logictest::saved(b);
    // The integer 1 on D is saved under this name as a state that reads back as true.
    const auto* state = bag.find("Состояние выхода");
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->value.to<bool>(), true);
}

struct RSBench : ComponentBench {
    RSBench() : ComponentBench("OrvRSTrigger") {
        feed(1, OUT_BOOL, VALUE_INT);
        feed(2, OUT_BOOL, VALUE_INT);
        capture(3, IN_BOOL, VALUE_INT);
    }
    // Only the values, in the order sent; the type and text of each send are checked apart.
    std::vector<std::int32_t> out() const {
        std::vector<std::int32_t> v;
        for (const auto& c : sent(3)) v.push_back(c.value);
        return v;
    }
};

TEST(RSTrigger, SetAndResetSendQOnlyWhenItChanges) {
    struct Case {
        const char* what;
        std::vector<std::pair<int, float>> arrivals;  // pin, value; whole numbers go as integers
        std::vector<std::int32_t> sent;
    };
    // In "R joining S keeps Q", S = 1 raises Q and sends 1, R = 1 beside it changes nothing, and S
    // = 0 leaves R alone at 1, so Q falls and sends 0. The block therefore remembers both input
    // levels, not just the latest arrival.
    const Case cases[] = {
        {"set, release, reset", {{1, 1}, {1, 0}, {2, 1}}, {1, 0}},
        {"reset while Q is 0", {{2, 1}}, {}},
        {"set twice sends once", {{1, 1}, {1, 1}}, {1}},
        {"S and R both 1 change nothing", {{2, 1}, {1, 1}}, {}},
        {"R joining S keeps Q", {{1, 1}, {2, 1}, {1, 0}}, {1, 0}},
        {"any non-zero value sets", {{1, -7}}, {1}},
        {"a float sets", {{1, 0.5f}}, {1}},
        {"a float 0 does not", {{1, 0.0f}, {2, 0.0f}}, {}},
    };
    for (const auto& c : cases) {
        RSBench b;
        ASSERT_TRUE(b.ok()) << b.error();
        for (auto [pin, v] : c.arrivals) {
            // -7 goes as an integer, while 0.5 goes as a float because the cast turns it into 0.
            // Zero is sent as a float in every row, so a release such as {1, 0} is a float 0.
            if (v == static_cast<float>(static_cast<std::int32_t>(v)) && v != 0.0f)
                b.pushInt(pin, static_cast<std::int32_t>(v));
            else
                b.pushFloat(pin, v);
        }
        EXPECT_EQ(b.out(), c.sent) << c.what;
        for (const auto& s : b.sent(3)) {
            EXPECT_EQ(s.valueType, VALUE_INT);
            EXPECT_EQ(s.text, b.component()->sHelpString);
        }
    }
}

TEST(RSTrigger, APullAnswersWithQOnceBothInputsHoldValues) {
    RSBench b;
    b.run();
    feeder(b, 1)->SetPinValue(0, std::int32_t(1), "");
    logictest::pull(b, 3);
    // The single 1 is the change of Q caused by the fetched S; a pull's own answer would have made
    // it two.
    EXPECT_EQ(b.out(), (std::vector<std::int32_t>{1})) << "S arrived; R holds nothing: no answer";
    feeder(b, 2)->SetPinValue(0, std::int32_t(0), "");
    // Q is already 1 by now, so after clearing, the one value captured next can only be the answer
    // to the pull.
    b.clearSent();
    logictest::pull(b, 3);
    EXPECT_EQ(b.out(), (std::vector<std::int32_t>{1}));
}

TEST(RSTrigger, QSurvivesSaveAndLoad) {
    // Both states are saved, so that a block which always loaded high or always loaded low would
    // fail one of the passes.
    for (bool set : {true, false}) {
        RSBench b;
        if (set) b.pushInt(1, 1);
        b.run();
        b.run(false);
        logictest::Reloaded r("OrvRSTrigger", logictest::saved(b));
        ASSERT_GE(r.index, 0) << r.error;
        // The reloaded block sits on a page of its own, out of reach of the first bench's capture,
        // and needs its own receiver on Q.
        auto probe = orv::com::makeRef<orv::testing::Probe>(
            std::vector<orv::testing::Probe::PinSpec>{{PIN_INPUT, IN_BOOL, VALUE_INT}});
        const int p = r.page->add(orv::com::Ref<COleControl>(probe.get()));
        r.page->link(r.index, 3, p, 1);
        Variant res;
        // Feeds the integer 1 straight into pin 2, the reset.
        r.control()->callMethod(DISPID_RefreshData, &res, std::int32_t(0), std::int32_t(2), std::string(),
                                std::int32_t(1), std::int32_t(VALUE_INT));
        // Reset lowers a Q that was saved high, and finds nothing to lower otherwise.
        EXPECT_EQ(probe->received.size(), set ? 1u : 0u);
        if (set && !probe->received.empty()) {
            EXPECT_EQ(probe->received[0].value, 0);
        }
    }
}

TEST(Triggers, PinsAndRunStartPass) {
    for (const char* lib : {"OrvTrigger", "OrvRSTrigger"}) {
        ComponentBench b(lib);
        ASSERT_TRUE(b.ok()) << b.error();
        const auto& pins = b.component()->m_pins;
        // Stops here on any other count, as the lines below index up to pins[2].
        ASSERT_EQ(pins.size(), 3u) << lib << ": no property manager";
        EXPECT_EQ(b.component()->QueOnRun, 2) << lib;
        EXPECT_EQ(pins[2].name, "Q");
        EXPECT_EQ(pins[2].comment, "Выход");
        EXPECT_EQ(pins[1].y, 2.0f / 3);
    }
    ComponentBench rs("OrvRSTrigger");
    // S is declared as a float pin although the bench feeds it integers; the block takes both.
    EXPECT_EQ(rs.component()->m_pins[0].valueType, VALUE_FLOAT);
    EXPECT_EQ(rs.component()->m_pins[2].pinType, OUT_BOOL);
}

}  // namespace
