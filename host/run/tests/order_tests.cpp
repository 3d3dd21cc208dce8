// The order in which a run start and a stop reach the pages, the components,
// the shell and the OPC exchange; the run list's sort; what the command does
// while a project loads, in a compiled program, with the compile option and
// while the main window closes.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "runtest.h"

using namespace runtest;
using namespace orv::proto;
using Lines = std::vector<std::string>;

namespace {

class RunOrder : public ::testing::Test, public RunFixture {
protected:
    // Table order: I1, A, B, S1, C, D, I2.
    void placeProject() {
        place({kInitializerComponentProgId, "I1", 20, 3});
        place({"Test.Part.1", "A", 20, 2});
        place({"Test.Part.1", "B", 20, 3});
        place({kScriptProgId, "S1", 5, 1});
        place({"Test.Part.1", "C", 10, 0});
        place({"Test.Part.1", "D", 20, 1});
        place({kInitializerComponentProgId, "I2", 20, 0});
        model.pages.resize(2);
        pages.frames = 2;
        journal().lines.clear();
    }
};

TEST_F(RunOrder, StartAndStopFollowTheirSequencesStepByStep) {
    placeProject();
    command.OnRunStop();
    EXPECT_TRUE(model.running);
    const Lines start = {
        "page 0 refreshed", "page 1 refreshed", "shell panes reset", "shell busy", "shell layout recorded",
        "opc stop threads", "page objects 3", "page 0 operator", "page 1 operator",
        // Initializers first, then the others by queue (C has 10; the
        // exchange across the gap puts B before A), the passes
        // 3, 2, 1 over the whole table (C with 0 and I2 with 0 never), scripts last.
        "run I1", "run I2", "run C", "run B", "run A", "run D", "post I1", "post B", "post A", "post S1", "post D",
        "run S1", "page 0 shown", "page 1 shown", "opc start 0", "shell run layout", "shell not busy",
        "shell frame restored", "shell timer 26"};
    EXPECT_EQ(journal().lines, start);
    for (int i = 0; i < model.RecordCount(); ++i) {
        const bool initializer = model.Record(i)->progId == kInitializerComponentProgId;
        EXPECT_EQ(part(i)->GetEnabled(), !initializer) << i;
        EXPECT_TRUE(part(i)->m_run) << i;
    }
    EXPECT_EQ(model.Record(4)->queue, 10);  // read from the component
    EXPECT_EQ(model.Record(3)->queue, 5);

    journal().lines.clear();
    command.OnRunStop();
    EXPECT_FALSE(model.running);
    const Lines stop = {"page 0 refreshed", "page 1 refreshed", "shell panes reset", "shell busy",
                        "page 0 design", "page 1 design",
                        // Scripts first, then the others in the start's order, the passes, initializers last.
                        "edit S1", "edit C", "edit B", "edit A", "edit D", "post I1", "post B", "post A", "post S1",
                        "post D", "edit I1", "edit I2", "opc stop threads", "opc end", "shell design layout",
                        "shell not busy",
                        "shell frame restored", "shell timer 26"};
    EXPECT_EQ(journal().lines, stop);
    for (int i = 0; i < model.RecordCount(); ++i)
        if (model.Record(i)->progId != kInitializerComponentProgId) {
            EXPECT_FALSE(part(i)->GetEnabled()) << i;
        }
    EXPECT_TRUE(shell.log.empty());
}

TEST_F(RunOrder, InitializersSwitchBeforeAnyOtherComponentHearsOfTheRunAndAfterTheStop) {
    // The initializer sits last in the table; its state is read at the moment
    // the other component switches.
    place({"Test.Part.1", "A", 20, 0});
    const int init = place({kInitializerComponentProgId, "I", 20, 0});
    std::vector<bool> initializerRunning;
    part(0)->onRunMode = [&](bool) { initializerRunning.push_back(part(init)->m_run); };
    command.OnRunStop();
    command.OnRunStop();
    EXPECT_EQ(initializerRunning, (std::vector<bool>{true, true}));
    EXPECT_EQ(componentLines(), (Lines{"run I", "run A", "edit A", "edit I"}));
    EXPECT_FALSE(part(init)->m_run);
}

// A program's error is marked on its box for the rest of that run and after
// it; the next start forgets it.
TEST_F(RunOrder, TheNextRunStartForgetsTheProgramErrorsOfTheLast) {
    placeProject();
    model.Record(3)->programError = true;
    command.OnRunStop();
    EXPECT_FALSE(model.Record(3)->programError);
    model.Record(3)->programError = true;
    command.OnRunStop();  // the stop keeps it
    EXPECT_TRUE(model.Record(3)->programError);
}

TEST_F(RunOrder, TheRunListIsSortedByQueueWithTheGapHalvingExchange) {
    struct Case {
        std::vector<int> queues;
        std::string order;  // names are letters in table order
    };
    const Case cases[] = {
        {{20, 20, 20, 20, 20}, "ABCDE"},
        {{20, 20, 10, 20}, "CBAD"},
        {{30, 20, 10}, "CBA"},
        {{1, 2, 3, 4}, "ABCD"},
        {{5, 5, 1, 5, 5, 1}, "CFABDE"},
        {{7}, "A"},
    };
    for (const Case& c : cases) {
        model.RemoveAllRecords();
        for (std::size_t i = 0; i < c.queues.size(); ++i)
            place({"Test.Part.1", std::string(1, char('A' + i)), c.queues[i], 0});
        command.sequence().SetComponentsRunMode(true);
        std::string order;
        for (const RunListEntry& e : command.sequence().runList())
            order += dynamic_cast<JournalCtrl*>(ControlOfWindow(e.window))->name;
        EXPECT_EQ(order, c.order) << ::testing::PrintToString(c.queues);
        command.sequence().SetComponentsRunMode(false);
    }
}

TEST_F(RunOrder, ComponentsThatGoneDuringTheRunAreSkippedAtTheStop) {
    place({"Test.Part.1", "A", 20, 0});
    place({"Test.Part.1", "B", 20, 0});
    command.OnRunStop();
    model.RemoveRecord(0);
    journal().lines.clear();
    command.OnRunStop();
    EXPECT_EQ(componentLines(), (Lines{"edit B"}));
}

TEST_F(RunOrder, ARunCommandDuringALoadChangesNothing) {
    placeProject();
    model.loading = true;
    command.OnRunStop();
    EXPECT_FALSE(model.running);
    EXPECT_TRUE(journal().lines.empty());
    model.loading = false;
}

TEST_F(RunOrder, AStartedCompiledProgramKeepsRunning) {
    placeProject();
    model.pages[1].startVisible = true;
    shell.compiled = true;
    model.compiledStarted = true;
    command.OnRunStop();  // the start-up's own run
    ASSERT_TRUE(model.running);
    EXPECT_EQ(journal().with("opc start"), (Lines{"opc start 120000"}));
    EXPECT_EQ(journal().with("page focused"), Lines{});  // no focused frame is remembered in a compiled program
    journal().lines.clear();

    command.OnRunStop();
    EXPECT_TRUE(model.running);
    EXPECT_EQ(journal().lines, (Lines{"page 0 refreshed", "page 1 refreshed", "page 1 start page"}));
}

TEST_F(RunOrder, TheCompileOptionBuildsAndNeverLeavesTheProjectRunning) {
    placeProject();
    shell.compile = true;
    const auto file = std::filesystem::temp_directory_path() / "corvane_run_compile.cvp";
    struct Case {
        const char* name;
        bool fileExists;
        Lines shellLines;
    };
    const Case cases[] = {
        {"saved project", true, {"shell save", "shell build", "shell panes reset", "shell timer 26"}},
        {"untitled project", false, {"shell save as", "shell panes reset", "shell timer 26"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fileExists) std::ofstream(file) << "<Project/>";
        else std::filesystem::remove(file);
        model.projectPath = file.string();
        journal().lines.clear();
        command.OnRunStop();
        EXPECT_FALSE(model.running);
        EXPECT_EQ(journal().with("shell"), c.shellLines);
        EXPECT_TRUE(componentLines().empty());
        EXPECT_TRUE(journal().with("opc").empty());
    }
    std::filesystem::remove(file);
}

TEST_F(RunOrder, AStopWhileTheMainWindowClosesLeavesThePagesAndComponentsToTheClose) {
    placeProject();
    command.OnRunStop();
    shell.isClosing = true;
    journal().lines.clear();
    command.OnRunStop();
    EXPECT_FALSE(model.running);
    EXPECT_TRUE(componentLines().empty());
    EXPECT_TRUE(journal().with("page 0 design").empty());
    EXPECT_EQ(journal().with("opc"), (Lines{"opc stop threads", "opc end"}));
    EXPECT_EQ(journal().with("shell design layout").size(), 1u);
}

TEST_F(RunOrder, AScenarioIsOfferedEveryComponentOnceByItsOperatorCopy) {
    place({"Test.Part.1", "Solo", 20, 0}, true);  // a design copy without a twin
    placeBoth({"Test.Part.1", "Pair", 20, 0});
    place({kScenarioProgId, "Scenario", 20, 0});
    journal().lines.clear();
    command.sequence().FillScenarioNeighbours();
    EXPECT_EQ(journal().with("neighbour"), (Lines{"neighbour Scenario: 0 '' null", "neighbour Scenario: Solo_1",
                                                   "neighbour Scenario: Pair_1", "neighbour Scenario: Scenario_2"}));
}

}  // namespace
