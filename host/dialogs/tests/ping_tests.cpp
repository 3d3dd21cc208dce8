/*
 * Tests the ping dialog apart from the network, then the TCP pinger against a listener on the
 * loopback address. In the dialog tests a check hands the computer, the timeout and a completion
 * to a pinger that merely holds them, so the test decides when and on which thread the result
 * arrives. A completion from a worker waits for the UI thread, so the test has to keep processing
 * posted messages until the worker is done. The closing tests rely on the same completion
 * outliving its dialog.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "host/dialogs/rpcpingdlg.h"
#include "platform/win/window.h"

using namespace orv::dialogs;

namespace {

// Keeps the ping's request; the test completes it when and where it likes.
struct HeldPinger : RpcPinger {
    // The parameters hide the members of the same name, hence this->. Only the latest request is
    // kept: a second call replaces the first completion.
    void PingAsync(const std::string& computer, int timeoutMs, PingCompletion done) override {
        this->computer = computer;
        this->timeoutMs = timeoutMs;
        this->done = std::move(done);
        ++calls;
    }
    std::string computer;
    int timeoutMs = -1;
    PingCompletion done;
    int calls = 0;
};

// Runs the UI thread's queue until the future is ready (the completion's
// send waits for it).
template <class T>
void PumpUntil(std::future<T>& f) {
    while (f.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) orv::win::processPostedMessages();
}

// Completes the held ping from a worker thread, as the ping would.
void CompleteOnWorker(HeldPinger& pinger, PingResult result) {
    // A copy, so pinger.done stays callable after this returns; one test calls it a second time.
    auto done = pinger.done;
    // The async policy is needed: a deferred task would never report ready, and PumpUntil would
    // loop for ever.
    std::future<void> f = std::async(std::launch::async, [done, result] { done(result); });
    // Must come before get(), which would block the UI thread while the worker's send waits for
    // that very thread.
    PumpUntil(f);
    f.get();
}

TEST(PingDialog, StartsTheDefaultsAndReadsTheFieldsOnCheck) {
    HeldPinger pinger;
    CRpcPingDlg dlg(pinger);
    EXPECT_EQ(dlg.statusLabel()->text(), "Статус не определён");
    EXPECT_EQ(dlg.timeoutEdit()->text(), "500");
    EXPECT_FALSE(dlg.busy());
    EXPECT_TRUE(dlg.resultEdit()->isReadOnly());

    // The rows run in order on one dialog and depend on each other: 250 is accepted, "abc" and
    // "-5" both fall back to that 250, and 1000 then replaces it.
    struct Case {
        const char* computer;
        const char* timeout;
        int expected;
    } cases[] = {
        {"stand-2", "250", 250},
        {"stand-3", "abc", 250},  // a rejected field keeps the last valid value
        {"stand-4", "-5", 250},
        {" stand-5 ", "1000", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeout);
        dlg.computerEdit()->setText(QString::fromUtf8(c.computer));
        dlg.timeoutEdit()->setText(c.timeout);
        dlg.checkButton()->click();
        EXPECT_TRUE(dlg.busy());
        // Blanks around the name are dropped before the ping: " stand-5 " is asked for as
        // "stand-5".
        EXPECT_EQ(pinger.computer, QString::fromUtf8(c.computer).trimmed().toStdString());
        EXPECT_EQ(pinger.timeoutMs, c.expected);
        // The field is rewritten with the value in use, so after "abc" it reads 250 again.
        EXPECT_EQ(dlg.timeoutEdit()->text(), QString::number(c.expected));
        CompleteOnWorker(pinger, {true, 0, "ok"});
        EXPECT_FALSE(dlg.busy());
    }
    // Override cursors stack in Qt, so a null here shows that every check took its own wait cursor
    // off again.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(PingDialog, ShowsEachResultWithItsCodeAndEndsTheWait) {
    HeldPinger pinger;
    CRpcPingDlg dlg(pinger);
    struct Case {
        PingResult result;
        const char* status;
        int icon;
        // The code is written as 0x and eight upper-case hex digits, then a colon, a space and the
        // message; a code of 0 gives 0x00000000.
        const char* text;
    } cases[] = {
        {{true, 0, "Операция успешно завершена."}, "Доступен", CRpcPingDlg::kIconReachable,
         "0x00000000: Операция успешно завершена."},
        {{false, 0x800706BA, "Сервер RPC недоступен."}, "Недоступен", CRpcPingDlg::kIconUnreachable,
         "0x800706BA: Сервер RPC недоступен."},
    };
    // Both rows use one dialog, so the second must replace the status, icon and text left by the
    // first.
    for (const Case& c : cases) {
        dlg.OnCheck();
        // Asserted rather than expected, because the next line dereferences the cursor.
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        CompleteOnWorker(pinger, c.result);
        EXPECT_EQ(dlg.statusLabel()->text(), QString::fromUtf8(c.status));
        EXPECT_EQ(dlg.resultEdit()->toPlainText(), QString::fromUtf8(c.text));
        EXPECT_EQ(dlg.statusIcon(), c.icon);
        EXPECT_FALSE(dlg.busy());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
}

TEST(PingDialog, UnresolvableNameShowsUnreachableWithTheCode) {
    // The real pinger with a resolver that knows no name: nothing leaves the machine.
    TcpRpcPinger pinger([](const std::string&) { return std::vector<TcpRpcPinger::Address>{}; });
    CRpcPingDlg dlg(pinger);
    dlg.computerEdit()->setText("no-such-stand");
    dlg.OnCheck();
    // Bounds the wait, so a completion that never arrives ends in failed expectations below
    // instead of a hang.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (dlg.busy() && std::chrono::steady_clock::now() < deadline) orv::win::processPostedMessages();
    EXPECT_EQ(dlg.statusLabel()->text(), "Недоступен");
    EXPECT_EQ(dlg.resultEdit()->toPlainText(), "0x80072AF9: Этот хост неизвестен.");
    EXPECT_EQ(dlg.statusIcon(), CRpcPingDlg::kIconUnreachable);
}

TEST(PingDialog, CompletionAfterTheDialogClosedIsDropped) {
    HeldPinger pinger;
    auto dlg = std::make_unique<CRpcPingDlg>(pinger);
    // The handle is kept by value, so it can still be asked about once the dialog is gone.
    const orv::win::HWND window = dlg->handle();
    ASSERT_TRUE(orv::win::IsWindow(window));
    dlg->OnCheck();
    // The ping is still outstanding here. Destroying the dialog must also end its wait cursor, as
    // no completion will do so later.
    dlg.reset();
    EXPECT_FALSE(orv::win::IsWindow(window));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // From the worker and on the UI thread alike: nothing is touched.
    CompleteOnWorker(pinger, {false, 0x800705B4, "late"});
    pinger.done({true, 0, "late"});
    // Runs whatever the late completions may have queued, so that a message aimed at the dead
    // window would surface inside this test.
    orv::win::processPostedMessages();
}

TEST(PingDialog, CompletionRacingTheCloseNeverReachesAFreedDialog) {
    // The worker sends while the UI thread closes the dialog: whichever comes
    // first, the dialog is never touched after it went (AddressSanitizer).
    for (int round = 0; round < 50; ++round) {
        HeldPinger pinger;
        auto dlg = std::make_unique<CRpcPingDlg>(pinger);
        dlg->OnCheck();
        auto done = pinger.done;
        // Holds the worker at a spin until both threads are running, which brings its send and the
        // close below close together in time.
        std::atomic<bool> go{false};
        std::future<void> f = std::async(std::launch::async, [&] {
            while (!go) std::this_thread::yield();
            done({true, 0, "ok"});
        });
        go = true;
        // Odd rounds process messages once before closing and even rounds close at once, which
        // varies the order in which the two threads meet.
        if (round % 2) orv::win::processPostedMessages();
        dlg.reset();
        // The worker may still be inside its send, so the queue has to run until it returns. This
        // also keeps done and go alive while the lambda refers to them.
        PumpUntil(f);
    }
}

// ---- the pinger on this machine --------------------------------------------------------------------

class LocalListener {
public:
    LocalListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port is 0 and the system picks a free one at bind; getsockname then tells
        // which. No fixed port can clash with another process.
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(fd_, 4);
        socklen_t len = sizeof sa;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
    }
    ~LocalListener() { close(); }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        // Makes a second close() do nothing. The destructor runs after a test's own close(), when
        // the descriptor number may already belong to something else.
        fd_ = -1;
    }
    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

TEST(TcpRpcPinger, ResultsOfALocalEndpoint) {
    LocalListener listener;
    const std::uint16_t port = listener.port();
    // Answers from a fixed rule instead of the system's name lookup, so "elsewhere" is unknown on
    // any machine.
    auto resolver = [](const std::string& name) {
        std::vector<TcpRpcPinger::Address> out;
        if (name == "stand") out.push_back(TcpRpcPinger::Ipv4("127.0.0.1", 1));
        return out;
    };
    TcpRpcPinger pinger(resolver, port);

    // The listener never calls accept: the system completes the connection from the backlog, so
    // being reachable takes no answer from a server.
    const PingResult up = pinger.Ping("stand", 2000);
    EXPECT_TRUE(up.reachable);
    EXPECT_EQ(up.hresult, kPingOk);

    const PingResult unknown = pinger.Ping("elsewhere", 2000);
    EXPECT_FALSE(unknown.reachable);
    EXPECT_EQ(unknown.hresult, kPingHostNotFound);
    EXPECT_EQ(unknown.message, kPingHostNotFoundText);

    // With the socket closed nothing listens on that loopback port, so the same name now gives the
    // unavailable code and not the unknown-host one.
    listener.close();
    const PingResult down = pinger.Ping("stand", 2000);
    EXPECT_FALSE(down.reachable);
    EXPECT_EQ(down.hresult, kPingServerUnavailable);

    // The asynchronous form completes on a worker thread.
    std::promise<std::pair<PingResult, std::thread::id>> completed;
    // The lambda refers to the local promise, so the test must not leave before the value is set;
    // the get() below waits for that. No messages need processing, as no window takes part.
    pinger.PingAsync("elsewhere", 100, [&](const PingResult& r) {
        completed.set_value({r, std::this_thread::get_id()});
    });
    auto [result, thread] = completed.get_future().get();
    EXPECT_EQ(result.hresult, kPingHostNotFound);
    EXPECT_NE(thread, std::this_thread::get_id());
}

}  // namespace
