// The serial port: what it opens, how it takes a terminal for itself, its
// settings as the terminal shows them, reading and its end, writing in order,
// and closing under a waiting reader.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "platform/serial/port.h"
#include "platform/serial/testing/ptyinstrument.h"
#include "platform/serial/tests/serialtest.h"

using namespace orv::serial;
using orv::serial::testing::PtyInstrument;
using namespace std::chrono_literals;
using serial_test::ThreadCount;
using serial_test::WaitUntil;

namespace {

// What a port's reader delivered, kept for the test's thread.
struct PortInbox {
    // Runs on the port's thread while the test's thread calls text(), so both hold the lock. Bytes
    // are appended in the order of the calls, and pieces are not kept apart.
    void add(const std::uint8_t* data, std::size_t n) {
        std::lock_guard lock(mutex);
        bytes.append(reinterpret_cast<const char*>(data), n);
    }
    std::string text() {
        // The caller gets a copy made under the lock and can compare it while more bytes arrive.
        std::lock_guard lock(mutex);
        return bytes;
    }
    Port::DataHandler handler() {
        return [this](const std::uint8_t* d, std::size_t n) { add(d, n); };
    }
    std::mutex mutex;
    std::string bytes;
};

// Asks the terminal for its exclusive flag. A failed request also answers false, so false alone
// does not prove that the descriptor is good.
bool PortExclusive(int fd) {
    int excl = 0;
    return ioctl(fd, TIOCGEXCL, &excl) == 0 && excl != 0;
}

}  // namespace

TEST(SerialPortOpen, RefusesWhatIsNoTerminalAtOnceAndStartsNothing) {
    serial_test::NotTerminals paths;
    struct Case {
        std::string path;
        int error;
    };
    // A FIFO is the trap here: a plain blocking open of one can wait for the other end for good.
    // /dev/null is a character device yet no terminal, so the kind of file alone does not decide.
    const Case cases[] = {
        {paths.file(), ENOTTY},    {paths.fifo(), ENOTTY},    {paths.folder(), ENOTTY},
        {paths.missing(), ENOENT}, {"/dev/null", ENOTTY},     {"", ENOENT},
    };
    const int threads = ThreadCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Port port;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(port.open(c.path), std::error_code(c.error, std::system_category()));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);  // no hang on the FIFO
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(ThreadCount(), threads);
        // After a failed open the port acts as one not opened: writes get EBADF, a reader does not
        // start, and closing is harmless.
        EXPECT_EQ(port.write("x"), std::error_code(EBADF, std::system_category()));
        EXPECT_EQ(port.writeAndWait("x"), std::error_code(EBADF, std::system_category()));
        EXPECT_FALSE(port.startReading([](const std::uint8_t*, std::size_t) {}));
        port.close();
    }
}

TEST(SerialPortOpen, TakesTheTerminalForItselfUntilItCloses) {
    PtyInstrument instrument;
    ASSERT_TRUE(instrument.ok()) << instrument.error();
    const int threads = ThreadCount();
    Port first, second;
    // The port's calls return an error code, which is true on a failure; ASSERT_FALSE therefore
    // means that the call succeeded.
    ASSERT_FALSE(first.open(instrument.SlaveName()));
    EXPECT_EQ(ThreadCount(), threads + 1);  // one thread for the open port
    // A second open on the same object is refused with EISCONN and leaves the first line as it
    // was.
    EXPECT_EQ(first.open(instrument.SlaveName()), std::error_code(EISCONN, std::system_category()));
    // Asked through the instrument's own descriptor: the flag belongs to the terminal, not to the
    // descriptor that set it.
    EXPECT_TRUE(PortExclusive(instrument.SlaveFd()));
    // Refused even to root, whom the terminal's own flag lets through.
    EXPECT_EQ(second.open(instrument.SlaveName()), std::error_code(EBUSY, std::system_category()));
    EXPECT_FALSE(second.isOpen());

    first.close();
    EXPECT_FALSE(first.isOpen());
    EXPECT_EQ(ThreadCount(), threads);
    // The flag does not outlive the port on a terminal that stays open elsewhere.
    EXPECT_FALSE(PortExclusive(instrument.SlaveFd()));
    // Succeeds only if the first port gave up both its claim on the terminal and the flag.
    EXPECT_FALSE(second.open(instrument.SlaveName()));
    // Its descriptor is not handed to programs the process starts.
    EXPECT_TRUE(fcntl(second.nativeHandle(), F_GETFD) & FD_CLOEXEC);
}

TEST(SerialPortSettings, AreWhatTheTerminalShows) {
    PtyInstrument instrument;
    Port port;
    ASSERT_FALSE(port.open(instrument.SlaveName()));
    // Only the rate, the stop bits and the flow control vary, since a pseudo-terminal holds on to
    // 8 data bits and no parity.
    const Settings cases[] = {
        {19200, Parity::None, 8, StopBits::One, Flow::None},
        {2400, Parity::None, 8, StopBits::Two, Flow::Software},
        {115200, Parity::None, 8, StopBits::One, Flow::Hardware},
        {9600, Parity::None, 8, StopBits::Two, Flow::None},
    };
    for (const Settings& s : cases) {
        SCOPED_TRACE(s.baudRate);
        ASSERT_FALSE(port.apply(s));
        Settings read;
        ASSERT_FALSE(port.readSettings(read));
        EXPECT_EQ(read, s);
        // Taken from the instrument's side, so a mistake that the port makes alike in setting and
        // in reading back cannot hide.
        const termios t = *instrument.SlaveTermios();
        EXPECT_EQ(instrument.SlaveBaudRate(), long(s.baudRate));
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, s.stopBits == StopBits::Two);
        EXPECT_EQ((t.c_iflag & IXON) != 0, s.flow == Flow::Software);
        EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, s.flow == Flow::Hardware);
    }
    // A pseudo-terminal keeps 8 data bits and no parity, taking or refusing
    // what else it is asked: what is read back is the terminal's, not what was asked.
    port.setParity(Parity::Even);
    // Neither result is checked, because a refusal is as good as a silent no; what counts is what
    // is read back.
    port.setCharacterSize(7);
    Settings read;
    ASSERT_FALSE(port.readSettings(read));
    EXPECT_EQ(read.parity, Parity::None);
    EXPECT_EQ(read.characterSize, 8u);
    // The rate of the last case above is still there: asking for other data bits or parity must
    // not disturb it.
    EXPECT_EQ(read.baudRate, 9600u);

    // Reads return each byte as it comes: no inter-byte timer.
    ASSERT_FALSE(port.setReadOneByte());
    // With VMIN 1 and VTIME 0 a read waits for the first byte and returns with what is there, with
    // no timer running.
    EXPECT_EQ(instrument.SlaveTermios()->c_cc[VMIN], 1);
    EXPECT_EQ(instrument.SlaveTermios()->c_cc[VTIME], 0);
}

TEST(SerialPortSettings, RefusedValuesChangeNothing) {
    PtyInstrument instrument;
    Port port;
    ASSERT_FALSE(port.open(instrument.SlaveName()));
    const Settings before{19200, Parity::None, 8, StopBits::One, Flow::None};
    // A known state to compare with after all the refusals.
    ASSERT_FALSE(port.apply(before));
    // 0 would hang the line up; 1.5 stop bits do not exist on a terminal.
    for (long rate : {0L, -9600L, 12345L, 4000001L}) {
        SCOPED_TRACE(rate);
        // The check and the setter have to agree. 12345 is positive but no line rate, and 4000001
        // lies one above 4000000, the highest rate Linux names.
        EXPECT_FALSE(IsSupportedBaudRate(rate));
        EXPECT_EQ(port.setBaudRate(rate), std::error_code(EINVAL, std::system_category()));
    }
    EXPECT_TRUE(port.setStopBits(StopBits::OnePointFive));
    EXPECT_EQ(port.setCharacterSize(9), std::error_code(EINVAL, std::system_category()));
    // The cast forces in a number that the port must turn away instead of treating it as one of
    // its parities.
    EXPECT_EQ(port.setParity(static_cast<Parity>(3)), std::error_code(EINVAL, std::system_category()));
    Settings read;
    ASSERT_FALSE(port.readSettings(read));
    // One comparison after all the refusals: a value changed by any of them, even in part, would
    // show here.
    EXPECT_EQ(read, before);
    EXPECT_EQ(instrument.SlaveBaudRate(), 19200);

    port.close();
    // Once closed, even a good rate gets EBADF.
    EXPECT_EQ(port.setBaudRate(9600), std::error_code(EBADF, std::system_category()));
    EXPECT_EQ(port.readSettings(read), std::error_code(EBADF, std::system_category()));
    EXPECT_EQ(port.flushInput(), std::error_code(EBADF, std::system_category()));
}

TEST(SerialPortReading, BytesArriveInOrderAndWritesLeaveInOrder) {
    PtyInstrument instrument;
    Port port;
    ASSERT_FALSE(port.open(instrument.SlaveName()));
    PortInbox inbox;
    ASSERT_TRUE(port.startReading(inbox.handler()));
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        // The terminal may join or split these pieces on the way, so only the joined text is
        // compared. The numbers in it would show a lost or swapped piece.
        const std::string piece = std::to_string(i) + ';';
        expected += piece;
        instrument.Send(piece);
    }
    // Waits for at least the expected size, so surplus bytes end the wait too and then fail the
    // comparison.
    EXPECT_TRUE(WaitUntil([&] { return inbox.text().size() >= expected.size(); }));
    EXPECT_EQ(inbox.text(), expected);

    std::string written;
    std::atomic<int> done{0};
    for (int i = 0; i < 200; ++i) {
        const std::string piece = "w" + std::to_string(i);
        written += piece;
        // A success adds 1 and a failure 1000, so the sum is 200 only when every write succeeded;
        // a single failure would give 1199.
        ASSERT_FALSE(port.write(piece, [&](std::error_code ec, std::size_t) { done += ec ? 1000 : 1; }));
    }
    EXPECT_TRUE(instrument.WaitFor([&] { return instrument.ReceivedBytes().size() >= written.size(); }));
    EXPECT_EQ(instrument.ReceivedBytes(), written);
    // A wait of its own, because the instrument may have the last bytes before the last handler
    // has run.
    EXPECT_TRUE(WaitUntil([&] { return done == 200; }));
    // Joins the same queue and returns when its turn is over; its bytes must come after those of
    // the 200 writes.
    EXPECT_EQ(port.writeAndWait("end"), std::error_code());
    EXPECT_TRUE(instrument.WaitFor([&] { return instrument.ReceivedBytes() == written + "end"; }));
}

TEST(SerialPortReading, AFlushDropsWhatCameBefore) {
    PtyInstrument instrument;
    Port port;
    ASSERT_FALSE(port.open(instrument.SlaveName()));
    instrument.Send("stale");
    ASSERT_TRUE(instrument.WaitFor([&] { return instrument.SentBytes() == 5; }));
    // The pseudo-terminal hands bytes on to the slave's queue a moment after they were written.
    ASSERT_TRUE(WaitUntil([&] {
        // FIONREAD tells how many bytes wait to be read. A flush before all five are there would
        // miss them, and "stale" would turn up later.
        int queued = 0;
        return ioctl(port.nativeHandle(), FIONREAD, &queued) == 0 && queued == 5;
    }));
    ASSERT_FALSE(port.flushInput());
    PortInbox inbox;
    // The reader starts only after the flush; started earlier, it would have taken the old bytes
    // itself.
    port.startReading(inbox.handler());
    instrument.Send("fresh");
    EXPECT_TRUE(WaitUntil([&] { return inbox.text().size() >= 5; }));
    EXPECT_EQ(inbox.text(), "fresh");
}

TEST(SerialPortReading, ADeviceThatGoesEndsTheReaderOnceAndLeavesTheCoreIdle) {
    PtyInstrument instrument;
    Port port;
    ASSERT_FALSE(port.open(instrument.SlaveName()));
    std::atomic<int> ends{0};
    std::error_code why;
    PortInbox inbox;
    port.startReading(inbox.handler(), [&](std::error_code ec) {
        // Stored before the counter goes up: the test's thread reads it only after it has seen the
        // atomic count, so it finds the finished value.
        why = ec;
        ++ends;
    });
    instrument.Send("last");
    // The bytes must be through before the instrument goes, since a hang-up may discard what is
    // still queued.
    ASSERT_TRUE(WaitUntil([&] { return inbox.text() == "last"; }));
    instrument.Vanish();
    ASSERT_TRUE(WaitUntil([&] { return ends > 0; }));
    EXPECT_TRUE(DeviceGone(why)) << why.message();
    EXPECT_FALSE(port.reading());

    // These 300 ms serve twice: a reader spinning on the error would show, and so would a second
    // call of the end handler, which the next line counts.
    EXPECT_TRUE(serial_test::NoThreadBusyForAWhile());
    EXPECT_EQ(ends, 1);

    // Writing to a line that has gone fails; closing still works.
    EXPECT_TRUE(port.writeAndWait("x"));
    port.close();
    EXPECT_FALSE(port.isOpen());
}

TEST(SerialPortReading, OnlyTheDevicesEndStopsTheReader) {
    struct Case {
        int error;
        bool gone;
    };
    // Gone: unplugged adapter (EIO, ENXIO, ENODEV), closed peer (EPIPE), handle gone (EBADF).
    // Anything else is read again, 100 ms later.
    const Case cases[] = {{EIO, true},     {ENXIO, true},   {ENODEV, true}, {EBADF, true}, {EPIPE, true},
                          {EAGAIN, false}, {EINTR, false},  {EOVERFLOW, false}, {ENOMEM, false}, {0, false}};
    // Only the code decides, so no port is needed. The last case, 0, is no error at all and must
    // not pass for a lost device.
    for (const Case& c : cases)
        EXPECT_EQ(DeviceGone(std::error_code(c.error, std::system_category())), c.gone) << c.error;
}

TEST(SerialPortClose, EndsAWaitingReaderAndItsThreadBeforeItReturns) {
    PtyInstrument instrument;
    const int threads = ThreadCount();
    Port port;
    ASSERT_FALSE(port.open(instrument.SlaveName()));
    std::atomic<int> calls{0};
    ASSERT_TRUE(port.startReading([&](const std::uint8_t*, std::size_t) { ++calls; }));
    // Nothing has been sent, so the reader is now waiting for a first byte; close has to wake it.
    ASSERT_TRUE(port.reading());
    std::atomic<bool> hookRan{false};
    // The hook runs on the port's own thread, as onPortThread confirms. It is checked right after
    // close without a wait, so close must not return before the hook has run.
    port.close([&] { hookRan = port.onPortThread(); });
    EXPECT_TRUE(hookRan);
    EXPECT_FALSE(port.reading());
    EXPECT_EQ(ThreadCount(), threads);
    // Nothing reaches a closed port's handler.
    instrument.Send("late");
    ASSERT_TRUE(instrument.WaitFor([&] { return instrument.SentBytes() == 4; }));
    // The four bytes of "late" have left the instrument by now, yet the handler was not called for
    // them.
    EXPECT_EQ(calls, 0);
    port.close();  // closing a closed port does nothing

    // Opened again, it reads again.
    ASSERT_FALSE(port.open(instrument.SlaveName()));
    PortInbox inbox;
    port.startReading(inbox.handler());
    instrument.Send("again");
    // Searched for, not compared whole: nobody took "late" from the terminal, so it may still come
    // ahead of "again".
    EXPECT_TRUE(WaitUntil([&] { return inbox.text().find("again") != std::string::npos; }));
}

TEST(SerialPortClose, FromItsOwnReaderAndOpenedAgain) {
    PtyInstrument instrument;
    const int threads = ThreadCount();
    Port port;
    ASSERT_FALSE(port.open(instrument.SlaveName()));
    // The handler runs on the port's thread, so this close cannot wait for that thread to end; it
    // would be waiting for itself.
    port.startReading([&](const std::uint8_t*, std::size_t) { port.close(); });
    instrument.Send("bye");
    ASSERT_TRUE(WaitUntil([&] { return !port.isOpen(); }));
    // Opening anew has to cope with the thread left over from the close made inside the handler.
    EXPECT_FALSE(port.open(instrument.SlaveName()));
    port.close();
    // Neither of the two openings leaves a thread behind.
    EXPECT_EQ(ThreadCount(), threads);
}

TEST(SerialPortWriting, QueuedWritesWaitForAFullLineAndKeepTheirOrder) {
    PtyInstrument instrument;
    Port port;
    ASSERT_FALSE(port.open(instrument.SlaveName()));
    // The instrument stops reading; a big write fills the line.
    instrument.Deaf(true);
    // 262144 bytes, far more than the terminal buffers, so this write stays unfinished as long as
    // the instrument does not read.
    const std::string filler(256 * 1024, 'f');
    std::atomic<bool> fillerDone{false};
    ASSERT_FALSE(port.write(filler, [&](std::error_code, std::size_t) { fillerDone = true; }));
    std::string tail;
    for (int i = 0; i < 3; ++i) {
        tail += "q" + std::to_string(i);
        // The last argument caps the queue. The unfinished filler counts, so with q0, q1 and q2
        // the queue holds 4 and the next write gets ENOBUFS.
        ASSERT_FALSE(port.write("q" + std::to_string(i), {}, 4));
    }
    EXPECT_EQ(port.write("refused", {}, 4), std::error_code(ENOBUFS, std::system_category()));
    // The calls above returned although the line is full: a queued write does not hold up its
    // caller.
    EXPECT_FALSE(fillerDone);
    instrument.Deaf(false);
    // The exact size matters: had the refused text slipped in, seven more bytes would come.
    EXPECT_TRUE(instrument.WaitFor([&] { return instrument.ReceivedBytes().size() == filler.size() + tail.size(); },
                                   30s));
    EXPECT_TRUE(instrument.ReceivedBytes() == filler + tail);
    // The short end is compared by itself, so a wrong order prints a few characters and not the
    // whole filler.
    EXPECT_EQ(instrument.ReceivedBytes().substr(filler.size()), tail);
    // A write leaves the count only when it is finished, which may be a moment after its bytes
    // have arrived.
    EXPECT_TRUE(WaitUntil([&] { return port.queuedWrites() == 0; }));
}

TEST(SerialPortWriting, CloseFailsTheWritesThatWait) {
    PtyInstrument instrument;
    Port port;
    ASSERT_FALSE(port.open(instrument.SlaveName()));
    instrument.Deaf(true);
    std::atomic<int> aborted{0};
    for (int i = 0; i < 3; ++i)
        port.write(std::string(256 * 1024, 'x'), [&](std::error_code ec, std::size_t) { aborted += ec ? 1 : 0; });
    // writeAndWait blocks until its write ends, so it needs a thread of its own. It is expected to
    // return an error.
    std::thread waiter([&] { EXPECT_TRUE(port.writeAndWait("never")); });
    // Three queued writes and the waiter's make 4. Closing earlier could turn the waiter away at
    // the door with no write of its own queued.
    ASSERT_TRUE(WaitUntil([&] { return port.queuedWrites() == 4; }));
    port.close();
    // Returns only if close has released the waiter; a write forgotten in the queue would hang the
    // test here.
    waiter.join();
    // Read without a wait: the handlers of the write under way and of those behind it have all run
    // with an error by the time close is done.
    EXPECT_EQ(aborted, 3);
    EXPECT_EQ(port.queuedWrites(), 0u);
}
