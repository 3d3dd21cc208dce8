// The server watchdog: asked on the frame's own thread, one close when the
// data server has gone, and the close handled once.

#include <QCoreApplication>

#include <atomic>
#include <thread>

#include "host/shell/tests/shelltest.h"
#include "platform/win/window.h"

using namespace orv::shell;

namespace {

// Counts the data server's NumFileUsed calls and the threads they came from.
class CountingServer : public RecordingControl {
public:
    orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t kind, std::span<const orv::com::Variant> args,
                             orv::com::Variant* result, unsigned* argError) override {
        if (id == 27) {
            ++polls;
            if (std::this_thread::get_id() != uiThread) ++offThread;
            if (result) *result = orv::com::Variant(std::int32_t(gone ? -1 : 1));
            return orv::com::S_OK;
        }
        if (id == 2 || id == 55) {
            if (result) *result = orv::com::Variant(std::int32_t(0));
            return orv::com::S_OK;
        }
        return RecordingControl::invoke(id, kind, args, result, argError);
    }
    std::thread::id uiThread = std::this_thread::get_id();
    bool gone = false;
    int polls = 0;
    int offThread = 0;
};

}  // namespace

TEST_F(ShellTest, ServerGoneClosesTheFrameOnce) {
    auto frame = makeFrame();
    ASSERT_EQ(frame->Create(), 0);
    frame->show();

    // While the data server is there nothing happens.
    clock->advance(2000);
    orv::win::processPostedMessages();
    EXPECT_EQ(frame->closeRequests(), 0);
    EXPECT_TRUE(frame->isVisible());

    // Gone: however long it stays gone, one close request and one close.
    stand->setGone(true);
    for (int i = 0; i < 20; ++i) {
        clock->advance(CMainFrame::kWatchdogPeriodMs * 5);
        orv::win::processPostedMessages();
    }
    EXPECT_EQ(frame->closeRequests(), 1);
    EXPECT_EQ(frame->closeCount(), 1);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(frame->watchdogRunning());

    // A further close (the user's, another part's) is not handled again.
    orv::win::PostMessage(frame->handle(), orv::win::WM_CLOSE);
    orv::win::processPostedMessages();
    frame->close();
    EXPECT_EQ(frame->closeCount(), 1);
}

// The stand's Server control tells when the server goes: the frame asks once
// at the start and then at that event, with no timer waking the program.
TEST_F(ShellTest, TheFrameHearsTheServerGoFromItsControlWithoutATimer) {
    auto frame = makeFrame();
    ASSERT_EQ(frame->Create(), 0);
    frame->show();
    EXPECT_TRUE(frame->watchdogRunning());
    EXPECT_FALSE(frame->watchdogByTimer());
    clock->advance(60'000);
    orv::win::processPostedMessages();
    EXPECT_EQ(frame->closeRequests(), 0);
    stand->setGone(true);
    orv::win::processPostedMessages();  // the control's event, then the close it brings
    orv::win::processPostedMessages();
    EXPECT_EQ(frame->closeRequests(), 1);
    EXPECT_EQ(frame->closeCount(), 1);
    EXPECT_FALSE(frame->watchdogRunning());
}

TEST_F(ShellTest, TheWatchdogAsksOnTheFramesThreadAndStopsAtClose) {
    orv::com::Ref<CountingServer> server(new CountingServer);
    replacements[CMainFrame::kServerControlId] = server;
    auto frame = makeFrame();
    ASSERT_EQ(frame->Create(), 0);

    clock->advance(CMainFrame::kWatchdogPeriodMs * 10);
    EXPECT_EQ(server->polls, 10);
    EXPECT_EQ(server->offThread, 0);

    // The close stops the asking.
    frame->close();
    const int polls = server->polls;
    clock->advance(CMainFrame::kWatchdogPeriodMs * 10);
    EXPECT_EQ(server->polls, polls);

    // After the close nothing of the frame asks any more even when the server goes.
    server->gone = true;
    clock->advance(CMainFrame::kWatchdogPeriodMs * 10);
    orv::win::processPostedMessages();
    EXPECT_EQ(frame->closeRequests(), 0);
}

TEST_F(ShellTest, AGoneServerAsksOnceEvenBeforeTheCloseIsHandled) {
    orv::com::Ref<CountingServer> server(new CountingServer);
    server->gone = true;
    replacements[CMainFrame::kServerControlId] = server;
    auto frame = makeFrame();
    ASSERT_EQ(frame->Create(), 0);

    // The posted close waits in the queue while time goes on.
    clock->advance(CMainFrame::kWatchdogPeriodMs * 50);
    EXPECT_EQ(server->polls, 1);
    orv::win::processPostedMessages();
    EXPECT_EQ(frame->closeRequests(), 1);
    EXPECT_EQ(frame->closeCount(), 1);
}
