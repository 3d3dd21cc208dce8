// The programmable component through its plugin: the host's neighbour calls
// and the run's entry points, values and arrays on its input, errors that
// block it until it is made ready, its own members, the programs it starts
// and the time budget of its program.
#include <algorithm>
#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <mutex>

#include <QApplication>
#include <QDialog>
#include <QPlainTextEdit>
#include <QTableWidget>

#include "components/scripting/common/editor/program.h"
#include "framework/testing/dialogs.h"
#include "framework/eventlog.h"
#include "framework/testing/harness.h"
#include "framework/tests/outside_controls.h"
#include "platform/ole/propexchange.h"
#include "platform/log/log_model.h"
#include "platform/registry/store.h"
#include "scenario_testing.h"

using orv::com::Variant;
using orv::testing::ComponentBench;
using scenariotest::Target;
using namespace orv::proto;

namespace {

// Keeps each event as one line, every string followed by a bar, so an event with the strings "a"
// and "b" becomes "a|b|". The tests look for a part of a line with has, which leaves them
// independent of the other strings in the same event.
class LogSink : public orv::eventlog::Sink {
public:
    void write(const orv::eventlog::Event& e) override {
        // Both methods take the mutex, so an event written from another thread cannot change the
        // vector while has walks through it.
        std::lock_guard lock(mutex);
        std::string line;
        for (const auto& s : e.strings) line += s + "|";
        lines.push_back(line);
    }
    bool has(const std::string& part) {
        std::lock_guard lock(mutex);
        for (const auto& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::mutex mutex;
    std::vector<std::string> lines;
};

// Whether a line of the host's log (what its log pane shows) is the text.
bool HostLogShows(const std::string& text) {
    // The whole text must be equal here, unlike LogSink::has, which accepts a part of a line.
    for (const orv::log::LogEntry& e : orv::log::hostLog().entries())
        if (e.text.toStdString() == text) return true;
    return false;
}

// The children of this process that run the program.
int Children(const std::string& comm) {
    int n = 0;
    DIR* proc = opendir("/proc");
    while (dirent* e = readdir(proc)) {
        // Entries of /proc that are no process either have no such file or give fields that do not
        // match below, so they need no filter of their own.
        std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
        std::string pid, name, state;
        long ppid = 0;
        // The fields are split at blanks, so a program with a blank in its name shifts them and is
        // not counted. The name is also cut to 15 characters by the kernel; "sleep" is short
        // enough for both limits.
        if (!(stat >> pid >> name >> state >> ppid)) continue;
        // The kernel writes the name in parentheses, as "(sleep)". A zombie has already ended and
        // only waits to be reaped, so it does not count as running.
        if (ppid == getpid() && name == "(" + comm + ")" && state != "Z") ++n;
    }
    closedir(proc);
    return n;
}

// Each test gets a new component on a bench, a log sink and two targets with windows. The usual
// order in a test is neighbours(), program(), run(true), then pushes on pin 1 and a look at what
// the targets, pin 2 or the log recorded.
class ScriptComponent : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The results are joined into one string instead of being asserted here; SetUp asserts
        // that it is empty, so a control that fails to register fails every test with its message.
        unit() = orv::testing::registerOutsideControl("libUnit.so") + orv::testing::registerOutsideControl("libGridCtrl.so") +
                 orv::testing::registerOutsideControl("libOrvWindowsLog.so");
        orv::log::hostLog().setFile({});  // the host's log pane without its file
    }
    static std::string& unit() {
        static std::string e;
        return e;
    }
    void SetUp() override {
        ASSERT_TRUE(unit().empty()) << unit();
        orv::eventlog::setSink(&log);
        // The defaults for all tests: no starting of programs and a budget long enough not to
        // matter. A test that needs other values writes them before the run that is to use them.
        profile.writeInt("Script", "AllowShellExecute", 0);
        profile.writeInt("Script", "Timeout", 10000);
        bench = std::make_unique<ComponentBench>("OrvScript");
        ASSERT_TRUE(bench->ok()) << bench->error();
        // Pin 1 is the input the tests push values to; what the component sends on pin 2 is kept
        // for bench->sent(2).
        bench->feed(1, OUT_ALL, VALUE_INT);
        bench->capture(2, IN_ALL, VALUE_INT);
        // The targets need windows because fill hands their handles to the component along with
        // the objects.
        for (auto* t : {&sensor, &other}) ASSERT_TRUE((*t)->CreateControlWindow(0, {0, 0, 10, 10}, 1));
    }
    void TearDown() override {
        // The component goes first, while the targets it was given still have their windows. The
        // sink is taken out last, so events written during the teardown still reach a live object.
        bench.reset();
        for (auto* t : {&sensor, &other}) (*t)->Close();
        orv::eventlog::setSink(nullptr);
    }
    void fill(orv::win::HWND hwnd, const std::string& name, orv::com::Dispatch* d) {
        bench->call("FillNaibList", {Variant(std::int32_t(hwnd)), Variant(name), Variant(d)});
    }
    // The host's calls before a run: reset (Unit, This), then the others.
    void neighbours() {
        fill(0, "", nullptr);
        fill(bench->control()->handle(), "Сам", bench->control());
        fill(sensor->handle(), "Датчик давления", sensor.get());
        fill(other->handle(), "Датчик  давления", other.get());  // the same script name: skipped
        fill(other->handle(), "", other.get());
        // The second target is entered under a name of its own at the end, so its recorded calls
        // can only come through другой or drugoi.
        fill(other->handle(), "Другой", other.get());
    }
    // A test that replaces the text during a run stops and starts the run before it expects the
    // new program to answer.
    void program(const std::string& text) { bench->put("ScriptText", Variant(text)); }

    LogSink log;
    orv::registry::Profile profile;
    std::unique_ptr<ComponentBench> bench;
    orv::com::Ref<Target> sensor = orv::com::makeRef<Target>();
    orv::com::Ref<Target> other = orv::com::makeRef<Target>();
};

}  // namespace

// Each neighbour answers to its name in lower case with underscores and to the same name in Latin
// letters, both reaching the same object. The apostrophe inside a string literal checks that it is
// not taken for the start of a remark.
TEST_F(ScriptComponent, RunStartCallsInitializationWithEveryNeighbourByBothNames) {
    neighbours();
    program(
        "Dim n\n"
        "Sub Initialization(param)\n"
        " датчик_давления.Take param, \"display\"\n"
        " datchik_davleniya.Take 1, \"script\"\n"
        " датчик_давления.Level = Abs(датчик_давления.Level) + 2\n"
        " drugoi.Take This.GetHandle, \"" "'not a remark\"\n"
        " Unit.SetRunMode 0\n"
        "End Sub\n"
        "Sub onClose(param)\n"
        " другой.Take 9, \"closed\"\n"
        "End Sub\n");
    bench->run(true);
    // Initialization gets 0 as its parameter, hence "Take 0 display". Level starts at 0, so Abs(0)
    // + 2 stores 2, which the target's change handler records as "2.000000".
    EXPECT_EQ(sensor->calls, (std::vector<std::string>{"Take 0 display", "Take 1 script", "Level 2.000000"}));
    ASSERT_EQ(other->calls.size(), 1u);
    EXPECT_EQ(other->calls[0], "Take " + std::to_string(bench->control()->handle()) + " 'not a remark");
    // The stored text is never rewritten.
    EXPECT_NE(bench->get("ScriptText").str().find("датчик_давления.Take param"), std::string::npos);
    // Ending the run calls onClose, the only place where the program passes 9.
    bench->run(false);
    EXPECT_EQ(other->calls.back(), "Take 9 closed");
    // The streamed part is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(log.lines.empty()) << log.lines.front();
}

TEST_F(ScriptComponent, ValuesAndArraysReachTheProgramOnlyInARun) {
    neighbours();
    program(
        "Sub Initialization(param)\nEnd Sub\n"
        "Sub NeighborCall(pType, helpString, param)\n"
        " датчик_давления.Take pType, helpString & \"=\" & param & \" \" & TypeName(param)\n"
        "End Sub\n"
        "Sub NeighborCallArr(arrSize, helpString, ByRef arrVector)\n"
        " датчик_давления.Take arrSize, TypeName(arrVector(0)) & UBound(arrVector) & \"/\" & arrVector(2)\n"
        "End Sub\n"
        "Sub onClose(param)\nEnd Sub\n");
    // Before the run the value is only kept in the pin. The 7 is not replayed when the run starts
    // either: the first recorded call below is the one for 5.
    bench->pushInt(1, 7);
    EXPECT_TRUE(sensor->calls.empty());
    const auto& pin = bench->component()->m_pins.at(0);
    EXPECT_TRUE(pin.hasValue);
    EXPECT_EQ(pin.intValue, 7);
    bench->run(true);
    bench->pushInt(1, 5);
    bench->pushFloat(1, 2.5f);
    bench->pushArray(1, {1.5f, 2.5f, 3.5f});
    // pType is 0 for an integer and 1 for a float, while the value itself arrives as Single in
    // both cases. For the array, the size is 3, the upper bound 2 and the last element 3.5, which
    // join to "Single2/3.5".
    EXPECT_EQ(sensor->calls,
              (std::vector<std::string>{"Take 0 =5 Single", "Take 1 =2.5 Single", "Take 3 Single2/3.5"}));
    // An empty array reaches it as an empty one.
    sensor->calls.clear();
    program("Sub Initialization(param)\nEnd Sub\nSub onClose(param)\nEnd Sub\n"
            "Sub NeighborCallArr(arrSize, helpString, ByRef arrVector)\n датчик_давления.Take arrSize, UBound(arrVector)\nEnd Sub\n");
    bench->run(false);
    bench->run(true);
    bench->pushArray(1, {});
    // Size 0 with an upper bound of -1: the program can loop from 0 to UBound without a special
    // case.
    EXPECT_EQ(sensor->calls, (std::vector<std::string>{"Take 0 -1"}));
}

// Take stands before the division, so the number of recorded calls tells how often NeighborCall
// was entered, even when it then failed. The failing line is the fifth of the text, which is the
// number the messages carry.
TEST_F(ScriptComponent, AnErrorBlocksTheProgramUntilItIsMadeReady) {
    neighbours();
    program(
        "Sub Initialization(param)\nEnd Sub\n"
        "Sub NeighborCall(pType, helpString, param)\n"
        " датчик_давления.Take pType, \"in\"\n"
        " If param = 1 Then x = 1 / 0\n"
        "End Sub\n"
        "Sub onClose(param)\nEnd Sub\n");
    bench->put("Caption", Variant(std::string("Регулятор давления")));
    bench->run(true);
    bench->pushInt(1, 1);
    EXPECT_TRUE(log.has("Division by zero")) << (log.lines.empty() ? "" : log.lines.back());
    EXPECT_TRUE(log.has("NeighborCall: Division by zero (строка 5)")) << log.lines.back();
    // The log pane shows it with the component's caption and the line.
    EXPECT_TRUE(HostLogShows("Регулятор давления: ошибка программы, NeighborCall: Division by zero (строка 5)"));
    // Its page view is told once, so the design page marks the box.
    orv::win::processPostedMessages();
    // Only messages with this control's handle count, and exactly one is expected for the one
    // error.
    const auto told = std::count_if(bench->page().pageMessages.begin(), bench->page().pageMessages.end(), [&](auto& m) {
        return m.message == orv::proto::WM_ORV_PROGRAM_ERROR && m.wParam == bench->control()->handle();
    });
    EXPECT_EQ(told, 1);
    bench->pushInt(1, 2);
    EXPECT_EQ(sensor->calls.size(), 1u);  // blocked, and no window stalled the run
    // The error waits in the editor's grid, the caret on its line.
    QString row;
    int caretLine = 0;
    // The handler is set before the message is sent, because SendMessage does not return until the
    // dialog it opens is closed by reject().
    orv::testing::WhenModalShows<QDialog>([&](QDialog& d) {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
        for (auto* t : d.findChildren<QTableWidget*>())
            if (t->rowCount() == 2 && t->item(1, 2)) row = t->item(1, 2)->text() + t->item(1, 3)->text();
        // Block numbers start at 0 and program lines at 1.
        if (auto* e = d.findChild<QPlainTextEdit*>()) caretLine = e->textCursor().blockNumber() + 1;
        d.reject();
    });
    orv::win::SendMessage(bench->control()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0);
    EXPECT_EQ(row, QStringLiteral("Division by zero Строка 5"));
    EXPECT_EQ(caretLine, 5);
    // Only the argument 1 lifts the block; after 2 the count stays at 1. Opening and rejecting the
    // editor has not lifted it either.
    bench->call("scriptReady", {Variant(std::int32_t(2))});
    bench->pushInt(1, 2);
    EXPECT_EQ(sensor->calls.size(), 1u);
    bench->call("scriptReady", {Variant(std::int32_t(1))});
    bench->pushInt(1, 2);
    EXPECT_EQ(sensor->calls.size(), 2u);
    // Now ready, the program is entered once more and fails again, which makes 3 calls; the push
    // after it is blocked and adds none.
    bench->pushInt(1, 1);
    bench->pushInt(1, 2);
    EXPECT_EQ(sensor->calls.size(), 3u);
    bench->run(false);
    bench->run(true);  // a new run makes it ready
    bench->pushInt(1, 2);
    EXPECT_EQ(sensor->calls.size(), 4u);
}

// The heading with three parameters is given in three spacings, one of them in a remark. All three
// come back with param alone, so the replacement works on the text and does not ask whether the
// line is code.
TEST_F(ScriptComponent, OlderEntryHeadingsLoadAsTheOneTheyBecame) {
    CPropertyBag bag;
    program("Sub Initialization(MessageID, CallMessageName, param)\nEnd Sub\n"
            "Sub Initialization( MessageID,CallMessageName,param )\nEnd Sub\n' Initialization(MessageID,CallMessageName, param)\n");
    bench->control()->Save(bag);
    CPropertyBag copy;
    for (const auto& e : bag.entries()) copy.add(e.name, e.value);
    ASSERT_TRUE(bench->control()->Load(copy));
    EXPECT_EQ(bench->get("ScriptText").str(),
              "Sub Initialization(param)\nEnd Sub\nSub Initialization(param)\nEnd Sub\n' Initialization(param)\n");
}

// Indexes and sizes outside the array are brought to its ends instead of raising an error: -3
// writes element 0, 600000 writes element 499999, and a size of 600000 sends 500000 values.
TEST_F(ScriptComponent, OwnMembers) {
    neighbours();
    bench->component()->sHelpString = "[h]";
    program(
        "Sub Initialization(param)\n"
        " This.PutValueToArray 1.5, -3\n"
        " This.PutValueToArray 7, 600000\n"
        " This.SendArray \"a\", 600000\n"
        " This.SendArray \"b\", -1\n"
        " This.Send \"t\", 2.9, 0\n"
        " This.Send \"t\", 2.9, 1\n"
        " датчик_давления.Take This.mFtoL(-2.7), TypeName(This.mLtoF(7, 3)) & This.mLtoF(7, 3)\n"
        " This.scriptReady 2\n"
        " This.RefreshNeighbor \"x\", \"y\", 1, 2\n"
        "End Sub\n"
        "Sub onClose(param)\nEnd Sub\n");
    bench->run(true);
    const auto& sent = bench->sent(2);
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].array.size(), 500000u);
    EXPECT_EQ(sent[0].array[0], 1.5f);
    EXPECT_EQ(sent[0].array[499999], 7.0f);
    // A negative size sends an empty array, not nothing: it still counts among the four sends.
    EXPECT_EQ(sent[1].array.size(), 0u);
    EXPECT_EQ(sent[2].valueType, VALUE_INT);
    // The last argument of Send picks the type: 0 cuts 2.9 to the integer 2, 1 sends the float.
    // The component's own help string is appended to the text, "t" and "[h]" giving "t[h]".
    EXPECT_EQ(sent[2].value, 2);
    EXPECT_EQ(sent[2].text, "t[h]");
    EXPECT_EQ(sent[3].valueType, VALUE_FLOAT);
    EXPECT_EQ(sent[3].asFloat(), 2.9f);
    // -2.7 becomes -2, cut towards zero, where rounding would give -3.
    EXPECT_EQ(sensor->calls, (std::vector<std::string>{"Take -2 Single7"}));
    // defNaibCall reaches NeighborCall with nothing in it, only in a run.
    program("Sub Initialization(param)\nEnd Sub\nSub onClose(param)\nEnd Sub\n"
            "Sub NeighborCall(pType, helpString, param)\n датчик_давления.Take pType, \"[\" & helpString & param & \"]\"\nEnd Sub\n");
    bench->run(false);
    bench->call("defNaibCall");
    // The count is still the one from the first run, so the call outside a run did not reach the
    // program.
    EXPECT_EQ(sensor->calls.size(), 1u);
    bench->run(true);
    bench->call("defNaibCall");
    EXPECT_EQ(sensor->calls.back(), "Take 0 [0]");
}

TEST_F(ScriptComponent, ProgramsStartOnlyWhenAllowedOneAtATime) {
    neighbours();
    program("Sub Initialization(param)\n This.ShellExecute \"sleep\", \"30\"\nEnd Sub\nSub onClose(param)\nEnd Sub\n");
    bench->run(true);
    // The refused start leaves no child and says why in the log.
    EXPECT_EQ(Children("sleep"), 0);
    EXPECT_TRUE(log.has("AllowShellExecute is off"));
    bench->run(false);

    profile.writeInt("Script", "AllowShellExecute", 1);
    // The tripled quotes put real quotes around 31 in the argument; the logged command shows it
    // without them.
    program("Sub Initialization(param)\n This.ShellExecute \"/bin/sleep\", \"30\"\n"
            " This.ShellExecute \"/bin/sleep\", \"\"\"31\"\"\"\nEnd Sub\n"
            "Sub Kill()\n This.ShellKill \"x\"\nEnd Sub\nSub onClose(param)\nEnd Sub\n");
    bench->run(true);
    // The program asked for two starts, yet one child is running.
    EXPECT_EQ(Children("sleep"), 1);
    EXPECT_TRUE(log.has("ShellExecute: /bin/sleep 31"));
    bench->call("ShellKill", {Variant("")});
    EXPECT_EQ(Children("sleep"), 0);
    bench->call("ShellKill", {Variant("")});  // nothing left to signal
    EXPECT_EQ(Children("sleep"), 0);
    // An argument is never read by a shell.
    const std::string marker = testing::TempDir() + "shell-marker";
    // A marker left by an earlier run would make the last check fail wrongly.
    std::remove(marker.c_str());
    bench->call("ShellExecute", {Variant("/bin/echo"), Variant("x; touch " + marker)});
    // Gives the started program time to end; a shell would have created the marker by then.
    usleep(200000);
    EXPECT_FALSE(std::ifstream(marker).good());
}

// Both ways to overrun are tried: a sleep of 60000 against a budget of 300, and a loop without an
// exit. The limit of 20 seconds is wide on purpose, so a slow machine does not fail the test, and
// it covers both calls because start is taken once.
TEST_F(ScriptComponent, EndlessLoopsAndSleepsEndWithinTheBudget) {
    profile.writeInt("Script", "Timeout", 300);
    neighbours();
    program(
        "Sub Initialization(param)\n This.Sleep_ 60000\n датчик_давления.Take 1, \"slept\"\nEnd Sub\n"
        "Sub NeighborCall(pType, helpString, param)\n Do\n Loop\nEnd Sub\nSub onClose(param)\nEnd Sub\n");
    const auto start = std::chrono::steady_clock::now();
    bench->run(true);  // the sleep takes what the budget leaves, and the call ends there
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    bench->pushInt(1, 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    // This entry also shows that the shortened sleep did not block the program, since a blocked
    // one would not have entered NeighborCall.
    EXPECT_TRUE(log.has("NeighborCall: The script ran longer than its time budget"));
    // The page runs on: the component still answers.
    EXPECT_EQ(bench->call("mFtoL", {Variant(3.9f)}).to<std::int32_t>().value_or(0), 3);
}
