// What the three supplies on the serial-port layer do alike: the port going
// away during a run.
#include "components/instruments/tests/supplytest.h"

using namespace supply_test;

// The line goes during a run: said once in the event log, nothing more is
// written, and the stop still ends the run at once, with every thread.
TEST(SuppliesLineGone, ALineThatGoesIsLoggedOnceAndTheStopStillEndsTheRun) {
    struct Case {
        const char* deliverable;
        const char* script;
        int com;
        int output;
    } cases[] = {
        {"OrvPPE3323", "ppe3323.script", 16, 6},
        {"ORVB5_85_1", "b5_85_1.script", 26, 3},
        {"OrvPwrSupply", "mca750.script", 35, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deliverable);
        EventCatcher log;
        Supply s(c.deliverable, SimulatorText(c.script), c.com, {c.output});
        ASSERT_TRUE(s.ok()) << s.error();
        const int threads = ThreadCount();
        s.run();
        ASSERT_TRUE(PumpUntil([&] { return !s.sent(c.output).empty(); }));
        s.instrument().Vanish();
        ASSERT_TRUE(PumpUntil([&] { return !log.events().empty(); }));
        s.settle(300ms);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << log.all();
        EXPECT_NE(lines[0].find("COM" + std::to_string(c.com)), std::string::npos) << lines[0];
        EXPECT_LT(s.run(false), 1s);
        EXPECT_TRUE(WaitOnly([&] { return ThreadCount() <= threads; })) << ThreadCount();
        EXPECT_EQ(log.lines().size(), 1u) << log.all();
    }
}
