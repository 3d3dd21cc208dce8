// A project switched between design and run a thousand times keeps nothing
// of the earlier runs: no component, list entry, thread or program state
// grows, and everything goes with the project. Under the sanitizer build the
// leak check at the end sees every allocation of the cycles.

#include <gtest/gtest.h>

#include "unitstest.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

using namespace runtest;

namespace {

class RunCycles : public ::testing::Test, public UnitsFixture {};

TEST_F(RunCycles, AThousandRunsOfAHundredComponentsLeaveNothingBehind) {
    constexpr int kCycles = 1000;
    const int liveBefore = JournalCtrl::live;
    {
        // 100 records: initializers, scripts, filter and formula channels
        // (both copies each) and parts with every kind of queue and pass.
        for (int i = 0; i < 3; ++i) place({kInitializerComponentProgId, "I" + std::to_string(i), 20, i});
        for (int i = 0; i < 3; ++i) place({kScriptProgId, "S" + std::to_string(i), 20, 1});
        for (int i = 0; i < 2; ++i) placeBoth({kFilterProgId, "F" + std::to_string(i), 10, 3});
        for (int i = 0; i < 2; ++i) placeBoth({kFormulaChannelProgId, "V" + std::to_string(i), 10, 3});
        for (int i = 0; model.LiveCount() < 100; ++i)
            place({"Test.Part.1", "P" + std::to_string(i), 5 + (i * 7) % 30, i % 4}, i % 5 == 0);
        model.meterLists[1] = {{1, 0, 0, 9, 1}};
        model.meterLists[2] = {{0, 0, 1, 0, 2, 9, 2}};
        model.pages.resize(3);
        pages.frames = 3;
        ASSERT_EQ(model.LiveCount(), 100);

        journal().enabled = false;
        for (int cycle = 0; cycle < kCycles; ++cycle) {
            command.OnRunStop();
            ASSERT_TRUE(model.running) << cycle;
            command.OnRunStop();
            ASSERT_FALSE(model.running) << cycle;
            ASSERT_FALSE(opc.HasRunThread()) << cycle;
        }
        journal().enabled = true;

        EXPECT_EQ(JournalCtrl::live - liveBefore, 100);
        int pairedDesignCopies = 0;
        for (int i = 0; i < model.RecordCount(); ++i) {
            JournalCtrl* c = part(i);
            ASSERT_NE(c, nullptr);
            // A component on both views runs as its operator copy only.
            const bool pairedDesignCopy = !model.Record(i)->operatorView && model.FindTwinIndex(i) >= 0;
            pairedDesignCopies += pairedDesignCopy;
            EXPECT_EQ(c->switches, pairedDesignCopy ? 0 : 2 * kCycles) << c->name;
            const bool called = c->QueOnRun >= 1 && c->QueOnRun <= 3;
            EXPECT_EQ(c->posts, called ? 2 * kCycles : 0) << c->name;
            EXPECT_FALSE(c->m_run) << c->name;
        }
        EXPECT_GT(pairedDesignCopies, 0);
        EXPECT_EQ(command.sequence().runList().size() + command.sequence().scriptList().size(),
                  97u - std::size_t(pairedDesignCopies));
        EXPECT_EQ(opc.runsStarted(), kCycles);
        EXPECT_TRUE(gate.IsSet());
        EXPECT_TRUE(shell.log.empty());
        EXPECT_FALSE(unit(33995).running());
        EXPECT_FALSE(unit(33994).running());
        EXPECT_EQ(channels.filters.records().size(), 4u);
        EXPECT_EQ(channels.formulas.records().size(), 4u);

        channels.RemoveAll();
        model.RemoveAllRecords();
        command.sequence().ClearLists();
    }
    EXPECT_EQ(JournalCtrl::live, liveBefore);
#if defined(__SANITIZE_ADDRESS__)
    // Nothing allocated by the cycles is unreachable now.
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

}  // namespace
