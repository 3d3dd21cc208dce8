/*
 * Checks the control's own behaviour apart from what the real programs compute: starting and
 * stopping, the call log, refusals, the result queue, events and creation through the library. A
 * scripted program stands in for a real one. It records the calls that reach it in one global and
 * emits the results queued in another, so a test fills the queue, causes a step and then looks at
 * the control. Both globals outlive a test, so a test that compares or leaves entries has to clear
 * them.
 */
#include <dlfcn.h>

#include <array>
#include <cstring>

#include "platform/com/class_registry.h"
#include "platform/unit/tests/fixture.h"

using namespace orv;
using namespace orv::unit;
using namespace orv::unit::testing;
using com::Variant;

namespace orv::unit::testing {
// Defines the map that Sink just declares in the fixture header. Event 1 is delivered as method 1,
// so this entry has to keep that number or the sink's list stays empty.
ORV_BEGIN_DISPATCH_MAP(Sink, com::Dispatch)
ORV_DISP_METHOD(1, "ResultReady", ResultReady)
ORV_END_DISPATCH_MAP()
}  // namespace orv::unit::testing

namespace {

// A program of the tests: each step emits what the test queued.
std::vector<Result> g_toEmit;
// What reached the program, in order. It is global because the control creates the program by name
// and the test never holds the object.
std::vector<std::string> g_seen;
class Scripted : public Program {
public:
    int setParameter(Context&, int index, double value) override {
        g_seen.push_back("p " + std::to_string(index) + " " + std::to_string(value));
        // Index 99 is the agreed way for a test to provoke a refusal by the program itself.
        return index == 99 ? kRefused : kOk;
    }
    int setText(Context&, int index, const std::string& text) override {
        g_seen.push_back("t " + std::to_string(index) + " " + text);
        return kOk;
    }
    int setBuffer(Context&, int index, std::string_view bytes) override {
        g_seen.push_back("b " + std::to_string(index) + " " + std::string(bytes));
        return kOk;
    }
    int setRunMode(Context&, int mode) override {
        g_seen.push_back("m " + std::to_string(mode));
        return kOk;
    }
    void step(Context& ctx) override {
        // Emits copies and then empties the queue, so a further step emits nothing until the test
        // queues more.
        for (auto& r : g_toEmit) ctx.emitResult(r);
        g_toEmit.clear();
    }
};
// Registers the class under the name that the tests pass to StartProgram.
ORV_UNIT_PROGRAM(Scripted, "TestScripted")

using UnitControlTest = UnitFixture;

TEST_F(UnitControlTest, StartsKnownProgramsAndRefusesUnknownNames) {
    for (const char* name : {"filtrdiff", "ORVFormula", "VoltMeter", "VoltMeterDC", "Vibrometer"})
        EXPECT_TRUE(ProgramRegistry::has(name)) << name;

    // Nothing ran before this call, so running() also shows that a failed start leaves no
    // half-started program.
    EXPECT_LT(call(DISPID_StartProgram, {Variant("NoSuchProgram")}), 0);
    EXPECT_FALSE(control->running());
    EXPECT_NE(control->GetLastError().find("NoSuchProgram"), std::string::npos);
    // Names are exact.
    EXPECT_LT(call(DISPID_StartProgram, {Variant("voltmeter")}), 0);

    EXPECT_EQ(call(DISPID_StartProgram, {Variant("VoltMeterDC")}), 0);
    EXPECT_TRUE(control->running());
    EXPECT_EQ(control->programName(), "VoltMeterDC");
    EXPECT_EQ(call(DISPID_StopProgram, {}), 0);
    EXPECT_FALSE(control->running());
}

TEST_F(UnitControlTest, CallLogKeepsEveryCallInOrderWithItsArguments) {
    g_seen.clear();
    call(DISPID_StartProgram, {Variant("TestScripted")});
    call(DISPID_SetParameter, {Variant(std::int32_t(-1)), Variant(2.0)});
    call(DISPID_SetParameter, {Variant(std::int32_t(3)), Variant(0.25)});
    call(DISPID_SetParameterText, {Variant(std::int32_t(14)), Variant("2*sin(x)"), Variant(0.0)});
    call(DISPID_SetParameterBuffer, {Variant(std::int32_t(72)), Variant("1;2;3")});
    call(DISPID_SetRunMode, {Variant(std::int16_t(1))});
    call(DISPID_StopProgram, {});
    // A line is the method's dispatch id followed by its arguments. Numbers take their shortest
    // form, so 2.0 is logged as 2, and the unused last argument of SetParameterText is logged as
    // 0.
    const std::vector<std::string> expected = {"7 TestScripted", "8 -1 2", "8 3 0.25", "28 14 2*sin(x) 0",
                                               "23 72 1;2;3", "12 1", "1"};
    EXPECT_EQ(control->callLog(), expected);
    // The program sees std::to_string's six decimals, and neither the start, the stop nor the
    // unused argument appears here.
    EXPECT_EQ(g_seen, (std::vector<std::string>{"p -1 2.000000", "p 3 0.250000", "t 14 2*sin(x)", "b 72 1;2;3",
                                                "m 1"}));
    // The same log through dispatch, one call a line, and cleared on demand.
    Variant text;
    ASSERT_EQ(control->getProperty(DISPID_CallLog, text), com::S_OK);
    // "7 TestScripted" has 14 characters, and the line break makes 15.
    EXPECT_EQ(text.str().substr(0, 15), "7 TestScripted\n");
    call(DISPID_ClearCallLog, {});
    // Empty also means that ClearCallLog does not log itself.
    EXPECT_TRUE(control->callLog().empty());
}

TEST_F(UnitControlTest, CallsWithoutARunningProgramAreRefusedAndSaySo) {
    // The dispatch call succeeds, as call() checks; the refusal is in the method's own negative
    // result.
    EXPECT_LT(call(DISPID_SetParameter, {Variant(std::int32_t(0)), Variant(1.0)}), 0);
    EXPECT_EQ(control->GetLastError(), "no program runs");
    EXPECT_LT(call(DISPID_SetRunMode, {Variant(std::int16_t(0))}), 0);
    // A program's own refusal comes back as the call's result.
    call(DISPID_StartProgram, {Variant("TestScripted")});
    EXPECT_EQ(call(DISPID_SetParameter, {Variant(std::int32_t(99)), Variant(1.0)}), kRefused);
}

TEST_F(UnitControlTest, GetResultNeverWritesPastTheCallersCapacity) {
    call(DISPID_StartProgram, {Variant("TestScripted")});
    std::vector<float> ten(10);
    for (int i = 0; i < 10; ++i) ten[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    // The fields are the code, the values, the index and whether the code is to be replaced by the
    // number of values delivered.
    g_toEmit = {{10, ten, 3, true}, {0, {7.5f, 8.5f, 9.5f}, 4, false}, {0, {42.f}, 5, false}};
    control->stepNow();
    ASSERT_EQ(control->pendingResults(), 3u);

    // An array result of 10 into room for 4: four values, the count says 4,
    // the guard behind the buffer stays untouched.
    std::array<float, 6> buffer{};
    buffer.fill(-1.f);
    // Starting at -7 shows that both were really written.
    std::int32_t code = -7, index = -7;
    com::Variant r;
    ASSERT_EQ(control->callMethod(DISPID_GetResult, &r, &code, com::toIntPtr(buffer.data()), &index, std::int32_t(4)),
              com::S_OK);
    EXPECT_EQ(r.i4(), 4);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(index, 3);
    EXPECT_EQ(buffer, (std::array<float, 6>{1, 2, 3, 4, -1, -1}));

    // The customary three arguments with one float by reference: one value.
    float one[2] = {-1.f, -1.f};
    // Without a capacity, invoke supplies 1 for a single float. The result leaves the queue whole,
    // so its 8.5 and 9.5 are not offered again.
    ASSERT_EQ(control->callMethod(DISPID_GetResult, &r, &code, &one[0], &index), com::S_OK);
    EXPECT_EQ(r.i4(), 1);
    EXPECT_EQ(one[0], 7.5f);
    EXPECT_EQ(one[1], -1.f);
    EXPECT_EQ(index, 4);

    // A float array by reference gets what there is.
    com::FloatArray array;
    // The array starts empty and grows to the one value there is, not to the capacity of 8.
    ASSERT_EQ(control->callMethod(DISPID_GetResult, &r, &code, &array, &index, std::int32_t(8)), com::S_OK);
    EXPECT_EQ(array, (com::FloatArray{42.f}));

    // A buffer of another kind is refused and the result stays.
    g_toEmit = {{0, {5.f}, 9, false}};
    control->stepNow();
    std::int32_t wrong = 0;
    // The dispatch call itself still returns S_OK; the refusal is in r and in the index of -1.
    ASSERT_EQ(control->callMethod(DISPID_GetResult, &r, &code, &wrong, &index), com::S_OK);
    EXPECT_EQ(r.i4(), kRefused);
    EXPECT_EQ(index, -1);
    ASSERT_EQ(control->callMethod(DISPID_GetResult, &r, &code, &one[0], &index), com::S_OK);
    EXPECT_EQ(index, 9);

    // Nothing new: index -1 and the buffer untouched.
    one[0] = -3.f;
    ASSERT_EQ(control->callMethod(DISPID_GetResult, &r, &code, &one[0], &index), com::S_OK);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(one[0], -3.f);
    // Zero capacity writes nothing.
    g_toEmit = {{2, {1.f, 2.f}, 0, true}};
    control->stepNow();
    // The result is taken from the queue all the same. Its code of 2 becomes 0, because it stands
    // for the number of values delivered.
    ASSERT_EQ(control->callMethod(DISPID_GetResult, &r, &code, &one[0], &index, std::int32_t(0)), com::S_OK);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(one[0], -3.f);
}

TEST_F(UnitControlTest, EveryResultFiresEventOneOnTheOwnersThreadFromTheStepTimer) {
    call(DISPID_StartProgram, {Variant("TestScripted")});
    g_toEmit = {{0, {1.f}, 0, false}, {0, {2.f}, 1, false}};
    advance(100);  // the program's step period
    EXPECT_TRUE(sink.events.empty()) << "events are queued, not fired inside the step";
    win::processPostedMessages();
    EXPECT_EQ(sink.events, (std::vector<std::pair<int, int>>{{1001, 0}, {1001, 1}}));
    // A stopped program steps no more, and what it left unread goes with it.
    g_toEmit = {{0, {9.f}, 7, false}};
    control->stepNow();
    // The two earlier results are still there: firing an event does not take a result, only
    // GetResult does.
    EXPECT_EQ(control->pendingResults(), 3u);
    call(DISPID_StopProgram, {});
    EXPECT_EQ(control->pendingResults(), 0u);
    win::processPostedMessages();
    // The message for result 7 was posted before the stop and may still have fired. Cutting the
    // list back to two makes the last check count just what comes after the stop.
    sink.events.resize(2);
    g_toEmit = {{0, {3.f}, 2, false}};
    // Five step periods, so a timer left running would have shown itself.
    advance(500);
    win::processPostedMessages();
    EXPECT_EQ(sink.events.size(), 2u);
    // No step took this entry, and it would otherwise be emitted in a later test.
    g_toEmit.clear();
}

TEST_F(UnitControlTest, PendingResultsAreBoundedDroppingTheOldest) {
    call(DISPID_StartProgram, {Variant("TestScripted")});
    // All of these come from one step with no read in between, so entries 0 to 4 are pushed out
    // and 5 becomes the oldest.
    for (std::size_t i = 0; i < kMaxPendingResults + 5; ++i)
        g_toEmit.push_back({0, {static_cast<float>(i)}, static_cast<std::int32_t>(i), false});
    control->stepNow();
    EXPECT_EQ(control->pendingResults(), kMaxPendingResults);
    EXPECT_EQ(control->droppedResults(), 5u);
    std::int32_t code = 0, index = 0;
    float v = 0;
    Variant r;
    control->callMethod(DISPID_GetResult, &r, &code, &v, &index);
    EXPECT_EQ(index, 5);
}

TEST(UnitLibrary, TheControlIsCreatedByItsClassIdThroughItsLibrary) {
    void* library = dlopen(UNIT_LIBRARY, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    // dlsym returns an untyped address, so the signature has to be given here and must match the
    // exported function.
    auto reg = reinterpret_cast<com::HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), com::S_OK);
    // The class id text and the program id have to lead to the same kind of control.
    for (const char* name : {kUnitClsidText, kUnitProgId}) {
        std::string error;
        auto control = createControl(name, &error);
        ASSERT_TRUE(control) << error;
        Variant result;
        EXPECT_EQ(control->callMethod(DISPID_StartProgram, &result, std::string("Vibrometer")), com::S_OK);
        EXPECT_EQ(result.i4(), 0);
    }
}

}  // namespace
