// One PostRunFromScada call at a time: the start gate's bound, a pass started
// from inside a pass, and a run command given while a switch is under way.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/win/clock.h"
#include "runtest.h"

using namespace runtest;
using Lines = std::vector<std::string>;

namespace {

class StartGateTest : public ::testing::Test, public RunFixture {
protected:
    // A thread that goes through the gate and stays inside until released.
    struct Holder {
        explicit Holder(StartGate& gate) {
            std::promise<void> inside;
            auto entered = inside.get_future();
            thread = std::thread([&gate, this, p = std::move(inside)]() mutable {
                gate.Enter(orv::win::Clock::nowMs() + 60000);
                p.set_value();
                release.get_future().wait();
                gate.Set();
            });
            entered.wait();
        }
        ~Holder() {
            if (!released) release.set_value();
            thread.join();
        }
        void letGo() {
            released = true;
            release.set_value();
        }
        std::promise<void> release;
        bool released = false;
        std::thread thread;
    };
};

TEST_F(StartGateTest, ACallerOnTheThreadInsideIsTurnedAwayAtOnce) {
    StartGate g(true);
    ASSERT_EQ(g.Enter(orv::win::Clock::nowMs() + 60000), StartGate::Entry::Entered);
    EXPECT_EQ(g.Enter(orv::win::Clock::nowMs() + 60000), StartGate::Entry::Reentry);
    g.Set();
    EXPECT_EQ(g.Enter(orv::win::Clock::nowMs() + 60000), StartGate::Entry::Entered);
    g.Set();
    EXPECT_TRUE(g.IsSet());
}

TEST_F(StartGateTest, APassStartedFromInsideAPassIsSkippedAndTheOuterPassGoesOn) {
    place({"Test.Part.1", "A", 20, 1});
    place({"Test.Part.1", "B", 20, 1});
    // The nested pass goes through the gate as any other caller of the passes would.
    bool nestedCompleted = true;
    part(0)->onPost = [this, &nestedCompleted] { nestedCompleted = RunStartQueue(model, gate, 1, 60000, &shell); };
    journal().lines.clear();
    command.sequence().RunStartQueue(1);
    EXPECT_FALSE(nestedCompleted);
    EXPECT_EQ(componentLines(), (Lines{"post A", "post B"}));
    ASSERT_EQ(shell.log.size(), 1u);
    EXPECT_NE(shell.log[0].find("Проход запуска 1"), std::string::npos) << shell.log[0];
    EXPECT_TRUE(gate.IsSet());
}

TEST_F(StartGateTest, ARunCommandFromInsideASwitchIsRefusedAndTheSwitchCompletes) {
    place({"Test.Part.1", "A", 20, 3});
    place({"Test.Part.1", "B", 20, 3});
    part(0)->onPost = [this] { command.OnRunStop(); };
    command.OnRunStop();
    EXPECT_TRUE(model.running);
    EXPECT_EQ(command.refusedCalls(), 1);
    EXPECT_EQ(componentLines(), (Lines{"run A", "run B", "post A", "post B"}));
    EXPECT_FALSE(command.switching());
    EXPECT_FALSE(shell.busy);

    part(0)->onPost = nullptr;
    command.OnRunStop();
    EXPECT_FALSE(model.running);
}

TEST_F(StartGateTest, AGateHeldElsewhereDelaysThePassUntilItIsFree) {
    place({"Test.Part.1", "A", 20, 2});
    Holder holder(gate);
    std::thread release([&holder] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        holder.letGo();
    });
    command.sequence().RunStartQueue(2);
    release.join();
    EXPECT_EQ(componentLines(), (Lines{"post A"}));
    EXPECT_TRUE(shell.log.empty());
}

TEST_F(StartGateTest, AGateHeldPastTheBoundEndsThePassInsteadOfBlockingTheWindowThread) {
    struct Case {
        const char* name;
        bool manualClock;  // a manual clock stands still while the window thread waits
    };
    for (const Case c : {Case{"real clock", false}, Case{"manual clock", true}}) {
        SCOPED_TRACE(c.name);
        model.RemoveAllRecords();
        shell.log.clear();
        journal().lines.clear();
        std::optional<orv::win::ManualClock> clock;
        if (c.manualClock) clock.emplace(1000);
        place({"Test.Part.1", "A", 20, 1});
        place({"Test.Part.1", "B", 20, 1});
        command.sequence().setGateWaitMs(30);
        const int abandoned = command.sequence().abandonedPasses();
        {
            Holder holder(gate);
            command.sequence().RunStartQueue(1);
            EXPECT_EQ(command.sequence().abandonedPasses(), abandoned + 1);
            EXPECT_TRUE(componentLines().empty());
            ASSERT_EQ(shell.log.size(), 1u);  // one line for the pass, not one per component
            EXPECT_NE(shell.log[0].find("30 мс"), std::string::npos) << shell.log[0];
        }
        command.sequence().RunStartQueue(1);
        EXPECT_EQ(componentLines(), (Lines{"post A", "post B"}));
    }
}

// The run start thread tells the main frame by a posted message, so a stop
// that waits for the thread on the window thread cannot wait for itself.
class OpcFrame : public orv::win::Window {
    ORV_DECLARE_MESSAGE_MAP()
public:
    int started = 0;
    orv::win::LRESULT onStarted(orv::win::WPARAM, orv::win::LPARAM) {
        ++started;
        return 0;
    }
};

ORV_BEGIN_MESSAGE_MAP(OpcFrame, orv::win::Window)
ORV_ON_MESSAGE(WM_ORV_OPC_STARTED, &OpcFrame::onStarted)
ORV_END_MESSAGE_MAP()

TEST(OpcStandInTest, AStopRightAfterAStartWaitsForTheThreadAndTheFrameHearsOnceAfterwards) {
    OpcFrame frame;
    ASSERT_TRUE(frame.create(0, {0, 0, 10, 10}, 0));
    OpcStandIn opc(frame.handle());
    for (int i = 0; i < 20; ++i) {
        opc.StartRunThread(0);
        EXPECT_TRUE(opc.HasRunThread());
        opc.EndRunThread();
        EXPECT_FALSE(opc.HasRunThread());
    }
    EXPECT_EQ(frame.started, 0);
    orv::win::processPostedMessages();
    EXPECT_EQ(frame.started, 20);
    EXPECT_EQ(opc.runsStarted(), 20);
    EXPECT_EQ(opc.stopRequests(), 20);
    frame.destroy();
}

}  // namespace
