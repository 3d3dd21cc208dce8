// Hostile shapes of script text: very long expressions, very deep nesting,
// built-ins that would run for a long time, scripts that hold more and more
// memory, and very many procedures. Each ends with a result or a clean error,
// never with a crash or a hang.

#include <gtest/gtest.h>

#include <pthread.h>
#include <time.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/registry/store.h"
#include "platform/script/script_control.h"
#include "platform/script/tests/run_helpers.h"

namespace orv::script {
namespace {

using testing::bodyOutcome;

// The memory tests are not about the time budget: this one only stops a runaway
// script, and is wide enough for a sanitized build on a busy machine.
constexpr int kRunawayGuardMs = 120000;

// Runs f on a thread whose stack is only `stackBytes` long (hosts may run scripts on such threads).
void onSmallStack(const std::function<void()>& f, std::size_t stackBytes = 256 * 1024) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackBytes);
    pthread_t thread;
    auto call = [](void* p) -> void* {
        (*static_cast<const std::function<void()>*>(p))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, call, const_cast<std::function<void()>*>(&f)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

// The text repeated n times.
std::string times(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

TEST(Limits, LongFlatExpressionsNeedNoDeepStack) {
    struct Shape {
        const char* what;
        std::string body;
        std::string result;
    };
    std::string sum = "T = 0";
    for (int i = 1; i < 100000; ++i) sum += "+" + std::to_string(i);
    const std::vector<Shape> shapes = {
        {"100,000 terms of +", sum, "4999950000"},
        {"100,000 texts joined with &", "T = Len(\"a\"" + times(" & \"a\"", 99999) + ")", "100000"},
        {"+ and - alternating", "T = 1" + times(" - 1 + 1", 50000), "1"},
        {"200,000 line continuations", "T = 0" + times(" + _\n1", 200000), "200000"},
        {"comparisons in a row", "T = 1 = 1" + times(" = True", 100000), "True"},
        {"a long chain of And", "T = True" + times(" And True", 100000), "True"},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(bodyOutcome(s.body), s.result);
        std::string onThread;
        onSmallStack([&] { onThread = bodyOutcome(s.body); });
        EXPECT_EQ(onThread, s.result);
    }
}

TEST(Limits, DeepNestingEndsWithOutOfStack) {
    struct Shape {
        const char* what;
        std::string body;
    };
    const std::vector<Shape> shapes = {
        {"a(0)(0)... 100,000 times", "a = Array(0)\nT = a" + times("(0)", 100000)},
        {"100,000 parentheses", "T = " + times("(", 100000) + "1" + times(")", 100000)},
        {"Not Not ... 100,000 times", "T = " + times("Not ", 100000) + "1"},
        {"- - ... 100,000 times", "T = " + times("- ", 100000) + "1"},
        {"x.y.z... 100,000 members", "T = x" + times(".y", 100000)},
        {"100,000 nested Ifs", times("If True Then\n", 100000) + "T = 1\n" + times("End If\n", 100000)},
        {"an argument nested 100,000 times", "T = " + times("Abs(", 100000) + "1" + times(")", 100000)},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(bodyOutcome(s.body), "error 28");
        std::string onThread;
        onSmallStack([&] { onThread = bodyOutcome(s.body); });
        EXPECT_EQ(onThread, "error 28");
    }
    // Nesting as real programs write it still works.
    EXPECT_EQ(bodyOutcome("a = Array(Array(Array(1, 2)))\nT = a(0)(0)(1) + ((((1))))"), "3");
}

TEST(Limits, TheDeadlineHoldsInsideLongBuiltins) {
    // Each call would compare characters for many seconds; a budget of 300 ms ends it near 300 ms.
    const std::vector<std::string> calls = {
        "InStr(Space(3e6), Space(3000) & \"x\")",
        "InStr(1, Space(3e6), Space(3000) & \"x\", vbTextCompare)",
        "InStrRev(Space(3e6), Space(3000) & \"x\")",
        "Replace(Space(3e6), Space(3000) & \"x\", \"y\")",
        "UBound(Split(Space(3e6), Space(3000) & \"x\"))",
    };
    // The engine runs on this thread, so the processor time this thread spends is what
    // the call cost; unlike the wall clock, it does not grow when the machine is busy.
    const auto threadSeconds = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    };
    for (const std::string& call : calls) {
        SCOPED_TRACE(call);
        const double start = threadSeconds();
        EXPECT_EQ(bodyOutcome("On Error Resume Next\nT = " + call, 300), "error 9001");
        EXPECT_LT(threadSeconds() - start, 5.0);
    }
}

TEST(Limits, MemoryBudgetEndsWithOutOfMemory) {
    struct Shape {
        const char* what;
        const char* body;
    };
    const std::vector<Shape> shapes = {
        {"many long texts", "ReDim a(100)\nFor i = 0 To 100\n a(i) = Space(10000000)\nNext"},
        {"many small texts", "ReDim a(1500000)\nFor i = 0 To 1500000\n a(i) = \"item \" & i\nNext"},
        {"copies of an array", "ReDim a(100)\nReDim b(1000000)\nFor i = 0 To 100\n a(i) = b\n b(0) = i\nNext"},
        {"texts built by joining", "s = Space(1000000)\nReDim a(100)\nFor i = 0 To 100\n a(i) = s & s & s\nNext"},
    };
    for (const Shape& s : shapes) {
        SCOPED_TRACE(s.what);
        ScriptControl sc;
        sc.setTimeout(kRunawayGuardMs);
        sc.setMemoryLimit(64);
        sc.addCode(std::string("Sub Fill()\n") + s.body + "\nEnd Sub\nFunction Small()\n Small = Len(Space(1000000))\nEnd Function\n");
        EXPECT_THROW(sc.run("Fill"), ScriptError);
        EXPECT_EQ(sc.error().number, 7);
        // What the failed call held is given back: the engine works on.
        EXPECT_EQ(sc.run("Small").toString(), "1000000");
    }
    // A script that traps the error can release memory and go on.
    ScriptControl sc;
    sc.setTimeout(kRunawayGuardMs);
    sc.setMemoryLimit(64);
    sc.addCode("Function T()\nOn Error Resume Next\nReDim a(100)\nFor i = 0 To 100\n a(i) = Space(10000000)\n If Err.Number <> 0 Then Exit For\nNext\n"
               "n = Err.Number: Err.Clear\na = Empty\nb = Space(60000000)\nT = n & \" \" & Err.Number & \" \" & Len(b)\nEnd Function\n");
    EXPECT_EQ(sc.run("T").toString(), "7 0 60000000");
}

TEST(Limits, MemoryBudgetIsASetting) {
    ScriptControl sc;
    EXPECT_EQ(sc.memoryLimit(), ScriptControl::kDefaultMemoryMb);
    EXPECT_THROW(sc.setMemoryLimit(0), ScriptError);
    sc.setMemoryLimit(100);
    EXPECT_EQ(sc.memoryLimit(), 100);
    // Only with the test's own settings store (ctest gives every test one).
    if (!std::getenv("CORVANE_SETTINGS")) GTEST_SKIP() << "CORVANE_SETTINGS is not set";
    registry::Profile profile;
    ASSERT_TRUE(profile.writeInt(ScriptControl::kSettingsSection, ScriptControl::kMemoryValue, 32));
    EXPECT_EQ(ScriptControl().memoryLimit(), 32);
    for (std::uint32_t nonsense : {0u, 0xFFFFFFFFu}) {
        ASSERT_TRUE(profile.writeInt(ScriptControl::kSettingsSection, ScriptControl::kMemoryValue, nonsense));
        EXPECT_EQ(ScriptControl::memoryLimitFromSettings(), ScriptControl::kDefaultMemoryMb);  // never unbounded
    }
}

TEST(Limits, SixtyThousandProcedures) {
    std::string text;
    for (int i = 0; i < 60000; ++i) text += "Sub S" + std::to_string(i) + "()\nEnd Sub\n";
    text += "Function Last()\n S0: S30000: S59999\n Last = \"ok\"\nEnd Function\n";
    ScriptControl one;
    one.addCode(text);
    EXPECT_EQ(one.run("Last").toString(), "ok");
    // The same procedures added one text at a time.
    ScriptControl many;
    for (int i = 0; i < 60000; ++i) many.addCode("Sub S" + std::to_string(i) + "()\nEnd Sub\n");
    many.addCode("Function Last()\n S0: S30000: S59999\n Last = \"ok\"\nEnd Function\n");
    EXPECT_EQ(many.run("Last").toString(), "ok");
}

}  // namespace
}  // namespace orv::script
