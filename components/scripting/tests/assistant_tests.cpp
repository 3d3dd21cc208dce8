// The scenario component through its plugin: neighbours from the host, the
// pins, the run switch and the operator's boxes.
#include <gtest/gtest.h>

#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "components/scripting/common/libinfo.h"
#include "components/scripting/tests/scriptingtest.h"
#include "framework/testing/dialogs.h"
#include "framework/testing/harness.h"
#include "platform/com/class_registry.h"
#include "platform/win/clock.h"
#include "scenario_testing.h"

namespace fs = std::filesystem;
using orv::com::Variant;
using orv::testing::ComponentBench;
using scenariotest::Target;
using scriptingtest::ClassNamed;

namespace {

const orv::com::Guid kIgnoredClass = *orv::com::Guid::parse("{7E1A0C11-1111-4A4A-9B9B-000000000001}");
const orv::com::Guid kKeptClass = *orv::com::Guid::parse("{7E1A0C11-1111-4A4A-9B9B-000000000002}");

// The suite's data folder of these tests: its scada folder holds the description files.
fs::path scadaFolder() {
    // The variable is set once, on first use, and has to be in place before GetScadaFolder is
    // asked. The process number keeps test processes running side by side out of each other's
    // folders.
    static const fs::path data = [] {
        const fs::path d = fs::temp_directory_path() / ("scripting-data-" + std::to_string(getpid()));
        setenv("XDG_DATA_HOME", d.c_str(), 1);
        return d;
    }();
    return fs::path(orv::scripting::GetScadaFolder());
}

class Assistant : public ::testing::Test {
protected:
    void SetUp() override {
        const fs::path scada = scadaFolder();
        ASSERT_FALSE(scada.empty());
        fs::create_directories(scada);
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the component is created. The number in the second bracket is the
        // group the first test relies on.
        std::ofstream(scada / "_IDlist.inf") << "<begin><1><Пропуск><TEST.Ignored.1><end>\r\n"
                                                "<begin><2><Оставить><TEST.Kept.1><end>\r\n";
        orv::com::ClassRegistry registry;
        registry.registerClass(ClassNamed(kIgnoredClass, "TEST.Ignored.1"));
        registry.registerClass(ClassNamed(kKeptClass, "TEST.Kept.1"));
        bench = std::make_unique<ComponentBench>("OrvAssistant");
        ASSERT_TRUE(bench->ok()) << bench->error();
        for (auto* t : {&ignored, &kept, &classless}) ASSERT_TRUE((*t)->CreateControlWindow(0, {0, 0, 10, 10}, 1));
        // Only two of the three targets get a class; classless stays without one to cover that
        // case.
        ignored->SetClassId(kIgnoredClass);
        kept->SetClassId(kKeptClass);
        // Records what the component sends on pins 2 and 6; info() and states() read these records
        // back.
        bench->capture(2, orv::proto::IN_STRING, orv::proto::VALUE_TEXT);
        bench->capture(6, orv::proto::IN_BOOL, orv::proto::VALUE_INT);
    }
    void TearDown() override {
        for (auto* t : {&ignored, &kept, &classless}) (*t)->Close();
    }

    Variant fill(orv::win::HWND hwnd, const std::string& name, orv::com::Dispatch* d) {
        return bench->call("FillNeighbourList", {Variant(std::int32_t(hwnd)), Variant(name), Variant(d)});
    }
    void neighbours() {
        // The call with no window, no name and no dispatch empties the list, so the fixture can be
        // filled again from a known start.
        fill(0, "", nullptr);
        fill(ignored->handle(), "Пропуск", ignored.get());
        fill(kept->handle(), "Оставить", kept.get());
        fill(classless->handle(), "Без класса", classless.get());
    }
    std::string caption() { return bench->get("Caption").str(); }
    std::vector<std::string> info() {
        std::vector<std::string> out;
        for (const auto& c : bench->sent(2)) out.push_back(c.text);
        return out;
    }
    // The values sent on pin 6 in order: the tests expect 1 from a run that came to its end and 0
    // from an interrupted one.
    std::vector<int> states() {
        std::vector<int> out;
        for (const auto& c : bench->sent(6)) out.push_back(c.value);
        return out;
    }

    // Time moves when a test advances it, so waits and pauses take no real time. Declared before
    // bench, it is destroyed after it.
    orv::win::ManualClock clock;
    std::unique_ptr<ComponentBench> bench;
    orv::com::Ref<Target> ignored = orv::com::makeRef<Target>();
    orv::com::Ref<Target> kept = orv::com::makeRef<Target>();
    orv::com::Ref<Target> classless = orv::com::makeRef<Target>();
};

}  // namespace

TEST_F(Assistant, NeighboursLeaveOutIgnoredClassesAndThoseWithoutAClass) {
    neighbours();
    // The three lines differ in the object name alone, so a missing Ping can come only from how
    // the neighbour was treated. The script name x plays no part in finding the target.
    bench->put("ScriptText", Variant("Пропуск\tx\tPing\tmethod\tvoid\t\nОставить\tx\tPing\tmethod\tvoid\t\n"
                                     "Без класса\tx\tPing\tmethod\tvoid\t\n"));
    bench->run(true);
    bench->call("Execute");
    EXPECT_TRUE(ignored->calls.empty());  // group 1 of the list
    EXPECT_EQ(kept->calls, std::vector<std::string>{"Ping"});  // group 2 is no ignore record
    EXPECT_TRUE(classless->calls.empty());

    // The reset call leaves only the component itself: steps read anew find no other target.
    bench->run(false);
    kept->calls.clear();
    fill(0, "", nullptr);
    // Putting the same text back builds new steps without window or dispatch. The targets found
    // earlier are lost, and the emptied list offers no replacement.
    bench->put("ScriptText", bench->get("ScriptText"));
    bench->run(true);
    bench->call("Execute");
    EXPECT_TRUE(kept->calls.empty());
    // ... which its steps reach as "This".
    bench->run(false);
    bench->clearSent();
    bench->put("ScriptText", Variant(caption() + "\tThis\tAlternativeInfoBox\tmethod\tLPCOLESTR\t\"Идём?\"\n"));
    bench->run(true);
    QString asked;
    // The handler has to be set before Execute, which does not return while the dialog is open.
    orv::testing::WhenModalShows<QDialog>([&](QDialog& d) {
        for (auto* l : d.findChildren<QLabel*>()) asked += l->text();
        d.accept();
    });
    bench->call("Execute");
    // The argument was written in double quotes, and the box shows it without them.
    EXPECT_EQ(asked, "Идём?");
    EXPECT_EQ(states(), std::vector<int>{1});
}

TEST_F(Assistant, PinsStartTheRunAndSetPassesPausesAndVariables) {
    neighbours();
    // The first value of each line names a variable that pin 5 delivers below, so the recorded
    // calls show whether it was replaced before the conversion to long.
    bench->put("ScriptText", Variant("Оставить\tx\tTake\tmethod\tlong, LPCOLESTR\tA, x\n"
                                     "Оставить\tx\tTake\tmethod\tlong, LPCOLESTR\tB, y\n"
                                     "Оставить\tx\tTake\tmethod\tlong, LPCOLESTR\tC 5, z\n"));
    for (int pin : {1, 3, 4}) bench->feed(pin, orv::proto::OUT_SIGNAL, pin == 1 ? orv::proto::VALUE_INT : orv::proto::VALUE_FLOAT);
    bench->feed(5, orv::proto::OUT_STRING, orv::proto::VALUE_TEXT);
    // Gives three variables: A is 1, B is 2 and C is empty; the blank line is skipped. "C 5" thus
    // becomes " 5" and arrives as 5.
    bench->pushText(5, "A\t1\n\nB\t2\nC");

    bench->pushInt(1, 1);  // edit mode: nothing
    EXPECT_TRUE(kept->calls.empty());
    bench->run(true);
    bench->pushInt(1, 1);
    EXPECT_EQ(kept->calls, (std::vector<std::string>{"Take 1 x", "Take 2 y", "Take 5 z"}));
    EXPECT_EQ(states(), std::vector<int>{1});

    // Passes: 0 and -2 give one (and ask the source for its current value); 2.9 gives two.
    for (const auto& [value, passes] : std::vector<std::pair<float, int>>{{0.0f, 1}, {-2.0f, 1}, {2.9f, 2}}) {
        // The value is cut, not rounded: 2.9 gives 2 passes, so the three steps make 6 calls.
        // Values below one still give a single pass.
        kept->calls.clear();
        bench->pushFloat(3, value);
        EXPECT_EQ(bench->get("CycleQuantity"), Variant(std::int32_t(passes))) << value;
        bench->call("Execute");
        // Lets a pass that waits on the clock run before the calls are counted.
        clock.advance(100);
        EXPECT_EQ(kept->calls.size(), 3u * passes) << value;
    }
    // Pin 4 takes seconds, as projects feed it.
    bench->pushFloat(4, 2);
    EXPECT_EQ(bench->get("CycleWaitTime"), Variant(2.0f));
    bench->pushFloat(4, 0.5f);
    EXPECT_EQ(bench->get("CycleWaitTime"), Variant(0.5f));

    // A second 1 during a run does nothing.
    bench->put("ScriptText", Variant(caption() + "\tThis\tWait\tmethod\tlong\t100\n"));
    bench->run(false);
    bench->run(true);
    bench->clearSent();
    bench->pushInt(1, 1);
    bench->pushInt(1, 1);
    // One text for two pulses: the second one started nothing.
    EXPECT_EQ(info().size(), 1u);
    // The quantity is still 2 from the last case above and the pause is 0.5 s, so the run needs
    // 100 + 500 + 100 = 700 ms and is over within the 1000.
    clock.advance(1000);  // two passes of 100 ms, 500 ms apart
    EXPECT_EQ(states(), std::vector<int>{1});

    // Edit mode interrupts a run.
    bench->pushInt(1, 1);
    // The clock has not moved since the start, so the run is still in its Wait when edit mode
    // comes.
    bench->run(false);
    EXPECT_EQ(states().back(), 0);
}

TEST_F(Assistant, TheAlternativeBoxCanEndTheRun) {
    neighbours();
    // The Ping after the question shows whether the walk went on: one call after OK, none after
    // Cancel.
    bench->put("ScriptText", Variant(caption() + "\tThis\tAlternativeInfoBox\tmethod\tLPCOLESTR\tГотово?\n" +
                                     "Оставить\tx\tPing\tmethod\tvoid\t\n"));
    bench->run(true);
    for (bool ok : {true, false}) {
        kept->calls.clear();
        bench->clearSent();
        // Each box needs its own handler, so it is set again in both rounds; ok is captured by
        // value.
        orv::testing::WhenModalShows<QDialog>([ok](QDialog& d) { ok ? d.accept() : d.reject(); });
        bench->call("Execute");
        EXPECT_EQ(kept->calls.size(), ok ? 1u : 0u);
        EXPECT_EQ(states(), std::vector<int>{ok ? 1 : 0});
        if (!ok) {
            // After Cancel the last text on pin 2 is the interruption message followed directly by
            // the component's help string.
            EXPECT_EQ(info().back(), "Выполнение сценария прервано!" + bench->get("sHelpString").str());
        }
    }
    // Without a run, Cancel changes nothing.
    bench->clearSent();
    orv::testing::WhenModalShows<QDialog>([](QDialog& d) { d.reject(); });
    // Called directly and not as a step, so there is no run to end and pin 6 must stay silent.
    bench->call("AlternativeInfoBox", {Variant("?")});
    EXPECT_TRUE(states().empty());
    // The information box and the beep.
    QString text, title;
    orv::testing::WhenModalShows<QMessageBox>([&](QMessageBox& b) {
        text = b.text();
        title = b.windowTitle();
        b.accept();
    });
    bench->call("BreakInfoBox", {Variant("Внимание")});
    EXPECT_EQ(text, "Внимание");
    EXPECT_EQ(title, "Сообщение");
    // Nothing is checked afterwards; the call just has to return.
    bench->call("Sound");
}

TEST_F(Assistant, ThePictureBoxShowsOnlyPicturesOfItsFolder) {
    const fs::path pictures = scadaFolder() / "pictures";
    fs::create_directories(pictures);
    // BMP keeps the pixels exact, so the colour can be compared without a tolerance.
    QImage red(200, 40, QImage::Format_RGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString((pictures / "red.bmp").string()), "BMP"));
    // This file really exists one level above the picture folder, so the "../x.bmp" case fails
    // because of its path and not because the file is missing.
    ASSERT_TRUE(red.save(QString::fromStdString((scadaFolder() / "x.bmp").string()), "BMP"));
    struct Case {
        const char* name;
        bool shown;
    };
    for (const Case& c : {Case{"red.bmp", true}, Case{"../x.bmp", false}, Case{"..\\x.bmp", false},
                          Case{"missing.bmp", false}}) {
        QImage shot;
        orv::testing::WhenModalShows<QDialog>([&](QDialog& d) {
            shot = d.grab().toImage();
            d.accept();
        });
        bench->call("BreakPictureBox", {Variant(c.name)});
        // The dialog has to open in every case, also when it has no picture to show.
        ASSERT_FALSE(shot.isNull()) << c.name;
        // Left edge of a centred picture 200 wide: in a dialog 300 wide it is (300 - 200) / 2 =
        // 50.
        const int left = (shot.width() - 200) / 2;
        // Samples the middle column at height 20. Red there means the picture was drawn, and the
        // comparison must agree with shown both ways.
        EXPECT_EQ(QColor(shot.pixel(shot.width() / 2, 20)) == QColor(Qt::red), c.shown) << c.name;
        if (c.shown) {
            EXPECT_EQ(QColor(shot.pixel(left, 20)), QColor(Qt::black)) << "the frame";
            EXPECT_EQ(QColor(shot.pixel(left, 5)), QColor(Qt::black));
            // Two pixels left of the frame the picture must have ended.
            EXPECT_NE(QColor(shot.pixel(left - 2, 20)), QColor(Qt::red));
        }
    }
}

// Two scenarios whose steps start each other nest their walks; past the bound
// the innermost run ends as interrupted, and both then come to an end.
TEST_F(Assistant, ScenariosThatStartEachOtherEndInsteadOfExhaustingTheStack) {
    std::string error;
    // A second scenario on the same page. It is driven directly through its dispatch, as the
    // bench's call and put reach the first one.
    const int second = bench->page().add("ORV.Assistant.1", &error);
    ASSERT_GE(second, 0) << error;
    COleControl* other = bench->page().control(second);
    // The status of the invoke is not checked; a call without a result returns Empty.
    const auto callOther = [&](const std::string& name, std::vector<Variant> args) {
        Variant r;
        other->invoke(other->idOfName(name), orv::com::DISPATCH_METHOD, args, &r);
        return r;
    };
    Variant otherCaption;
    ASSERT_TRUE(orv::com::succeeded(other->getProperty(orv::proto::DISPID_Caption, otherCaption)));
    // Steps find their targets by caption, so with equal captions a scenario would start itself
    // and not the other.
    ASSERT_NE(otherCaption.str(), caption());
    // Each knows the other as a neighbour and starts it as its only step.
    fill(0, "", nullptr);
    fill(other->handle(), otherCaption.str(), other);
    // The cast gives the null pointer its type, so that the Variant is built as a dispatch and not
    // from a bare nullptr.
    callOther("FillNeighbourList", {Variant(std::int32_t(0)), Variant(std::string()), Variant(static_cast<orv::com::Dispatch*>(nullptr))});
    callOther("FillNeighbourList", {Variant(std::int32_t(bench->control()->handle())), Variant(caption()),
                                    Variant(static_cast<orv::com::Dispatch*>(bench->control()))});
    bench->put("ScriptText", Variant(otherCaption.str() + "\tx\tExecute\tmethod\tvoid\t\n"));
    other->putProperty(other->idOfName("ScriptText"), Variant(caption() + "\tx\tExecute\tmethod\tvoid\t\n"));
    bench->run(true);

    bench->call("Execute");
    // Handles what the nested runs have posted, so that both have come to an end before the
    // checks.
    orv::win::processPostedMessages();
    // Each walk that was entered must also have been left; a count that stayed up would use up the
    // bound for later runs.
    EXPECT_EQ(orv::scripting::ScenarioEngine::nesting(), 0);
    // The run is over (one way or the other), and a new start works as before.
    ASSERT_FALSE(states().empty());
    // The last text must not be the progress message, which would mean that the run was still
    // shown as going on.
    EXPECT_NE(info().back(), bench->get("ProcessString").str() + bench->get("sHelpString").str());
    bench->clearSent();
    // The same start once more: it must report a state again, which it could not do if the first
    // run had left the scenario busy.
    bench->call("Execute");
    orv::win::processPostedMessages();
    ASSERT_FALSE(states().empty());
    bench->run(false);
}

// A step that replaces its own scenario's steps: the walk goes on over the
// list as the step left it.
TEST_F(Assistant, AStepThatEmptiesItsOwnListEndsThePass) {
    neighbours();
    for (const char* replacement : {"\"\"", "\"Оставить\tx\tPing\tmethod\tvoid\t\n\""}) {
        kept->calls.clear();
        bench->clearSent();
        // The first step puts a new ScriptText on its own scenario. Two Ping steps follow it in
        // the old list, so a walk that still used that list would show up in kept->calls.
        bench->put("ScriptText", Variant(caption() + "\tThis\tScriptText\tproperty\tLPCOLESTR\t" + replacement + "\n" +
                                         "Оставить\tx\tPing\tmethod\tvoid\t\nОставить\tx\tPing\tmethod\tvoid\t\n"));
        bench->run(true);
        bench->call("Execute");
        bench->run(false);
        EXPECT_TRUE(kept->calls.empty()) << replacement;  // the new list's step 2 does not exist
        ASSERT_FALSE(states().empty()) << replacement;
        // A pass that ends early because the list became shorter counts as completed, so the first
        // state is 1. The front is read because edit mode was entered before this check.
        EXPECT_EQ(states().front(), 1) << replacement;
    }
}
