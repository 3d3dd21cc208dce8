// The block layer of the instrument drivers: its open codes, its slots, the
// blocks its owner gets, writes in order, renumbering an open port, the baud
// rate as the line shows it, a flood, and an instrument that goes away.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <memory>

#include "components/instruments/common/serialportlayer.h"
#include "components/instruments/tests/instrumentstest.h"

using namespace instruments_test;
using orv::serial::testing::ParseScript;

namespace {

// A simulated instrument on COM n.
struct LayerInstrument {
    explicit LayerInstrument(int n, const char* script = "")
        : instrument(*ParseScript(script)), entry(n, instrument.SlaveName()) {}
    PtyInstrument instrument;
    PortsEntry entry;
};

// Waits until the slave's input queue holds n bytes (0: the port has read them all).
bool LayerQueued(const PtyInstrument& instrument, std::size_t n) {
    return PumpUntil([&] {
        int waiting = 0;
        return ioctl(instrument.SlaveFd(), FIONREAD, &waiting) == 0 && std::size_t(waiting) == n;
    });
}

}  // namespace

TEST(SerialPortLayerOpen, APortThatCannotBeOpenedFailsAtOnce) {
    NotPorts paths;
    const std::string devices[] = {(paths.root / "missing").string(), (paths.root / "file").string(),
                                   (paths.root / "fifo").string()};
    const int threads = ThreadCount();
    for (const std::string& device : devices) {
        SCOPED_TRACE(device);
        PortsEntry entry(41, device);
        SerialPort port;
        ASSERT_EQ(port.SetPortNumber(41), 0);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(port.Open(), SerialPortLayer::kCannotOpen);
        EXPECT_FALSE(port.IsOpen());
        EXPECT_EQ(port.Slot(), -1);
        EXPECT_EQ(SerialPortLayer::SlotsInUse(), 0);
        EXPECT_EQ(ThreadCount(), threads);
        EXPECT_EQ(port.Write("READ?\n"), -1);
        EXPECT_EQ(port.StartReader(), -1);
        EXPECT_EQ(port.Close(), -1);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
}

TEST(SerialPortLayerOpen, EachPortHasASlotOfItsOwn) {
    std::vector<std::unique_ptr<LayerInstrument>> instruments;
    std::vector<std::unique_ptr<SerialPort>> ports;
    std::vector<std::unique_ptr<SerialOwner>> owners;
    for (int i = 0; i < SerialPortLayer::kSlots + 1; ++i) {
        instruments.push_back(std::make_unique<LayerInstrument>(50 + i));
        ports.push_back(std::make_unique<SerialPort>());
        owners.push_back(std::make_unique<SerialOwner>(*ports.back()));
        ports.back()->SetPortNumber(50 + i);
    }
    for (int i = 0; i < SerialPortLayer::kSlots; ++i) {
        ASSERT_EQ(ports[i]->Open(), 0) << i;
        EXPECT_EQ(ports[i]->Slot(), i);
    }
    EXPECT_EQ(ports[0]->Open(), SerialPortLayer::kAlreadyOpen);
    EXPECT_EQ(ports[0]->Slot(), 0);
    EXPECT_EQ(ports[10]->Open(), SerialPortLayer::kNoFreeSlot);

    // Two of them at once, each with its own instrument.
    for (int i : {3, 7}) {
        ASSERT_EQ(ports[i]->StartReader(), 0);
        EXPECT_EQ(ports[i]->Write("ping " + std::to_string(i)), 0);
        instruments[i]->instrument.Send("pong " + std::to_string(i));
    }
    for (int i : {3, 7}) {
        EXPECT_TRUE(PumpUntil([&] { return owners[i]->bytes() == "pong " + std::to_string(i); })) << i;
        EXPECT_TRUE(instruments[i]->instrument.WaitFor(
            [&] { return instruments[i]->instrument.ReceivedBytes() == "ping " + std::to_string(i); }));
    }
    // A slot given back is taken by the next open.
    EXPECT_EQ(ports[3]->Close(), 0);
    EXPECT_EQ(ports[3]->Slot(), -1);
    EXPECT_EQ(ports[10]->Open(), 0);
    EXPECT_EQ(ports[10]->Slot(), 3);
    for (auto& port : ports) port->Close();
    EXPECT_EQ(SerialPortLayer::SlotsInUse(), 0);
}

TEST(SerialPortLayerReading, WhatWaitsComesInBlocksOf512InOrder) {
    LayerInstrument device(42);
    SerialPort port;
    SerialOwner owner(port);
    port.SetPortNumber(42);
    ASSERT_EQ(port.Open(), 0);
    std::string sent;
    for (int i = 0; i < 1030; ++i) sent.push_back(static_cast<char>('A' + i % 26));
    device.instrument.Send(sent);
    ASSERT_TRUE(LayerQueued(device.instrument, sent.size()));
    ASSERT_EQ(port.StartReader(), 0);
    ASSERT_TRUE(PumpUntil([&] { return owner.bytes().size() == sent.size(); }));
    ASSERT_EQ(owner.messages.size(), 3u);
    EXPECT_EQ(owner.messages[0].count, 512u);
    EXPECT_EQ(owner.messages[1].count, 512u);
    EXPECT_EQ(owner.messages[2].count, 6u);
    for (const auto& m : owner.messages) EXPECT_EQ(m.bytes.size(), m.count);
    EXPECT_TRUE(owner.bytes() == sent);
    // A block is handed over once, and only to its own message.
    EXPECT_EQ(port.TakeData(1), "");
    EXPECT_EQ(port.TakeData(-5), "");
}

TEST(SerialPortLayerReading, AFloodArrivesWholeWhileTheReaderWaitsForItsOwner) {
    LayerInstrument device(43, "on \"DUMP?\" flood 1048576");
    SerialPort port;
    SerialOwner owner(port);
    port.SetPortNumber(43);
    ASSERT_EQ(port.Open(), 0);
    ASSERT_EQ(port.StartReader(), 0);
    ASSERT_EQ(port.Write("DUMP?\r"), 0);
    // The owner takes nothing yet (nothing runs the window layer's queue): the
    // reader stops at its bound, and so must the flood.
    ASSERT_TRUE(WaitOnly([&] { return port.PendingBlocks() >= SerialPortLayer::kMaxPendingBlocks; }, 30s));
    // (Past the bound by at most what the reader had read already; the flood is 2048 blocks.)
    EXPECT_LT(port.PendingBlocks(), 2 * SerialPortLayer::kMaxPendingBlocks);
    EXPECT_EQ(device.instrument.SentBytes(), 0u);  // its flood has not gone out whole
    device.instrument.Send("\r\nGOOD\r\n");
    ASSERT_TRUE(PumpUntil([&] { return owner.bytes().size() == 1048576 + 8; }, 60s));
    for (const auto& m : owner.messages) EXPECT_LE(m.count, 512u);
    EXPECT_EQ(owner.bytes().substr(1048576), "\r\nGOOD\r\n");
    EXPECT_EQ(owner.bytes().substr(0, 1048576).find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(port.PendingBlocks(), 0u);
}

TEST(SerialPortLayerWriting, AWriteSendsAtMost512Characters) {
    LayerInstrument device(44);
    SerialPort port;
    port.SetPortNumber(44);
    ASSERT_EQ(port.Open(), 0);
    std::string text;
    for (int i = 0; i < 600; ++i) text.push_back(static_cast<char>('a' + i % 26));
    ASSERT_EQ(port.Write(text), 0);
    ASSERT_EQ(port.Write("+"), 0);
    EXPECT_TRUE(device.instrument.WaitFor([&] { return device.instrument.ReceivedBytes().size() >= 513; }));
    EXPECT_EQ(device.instrument.ReceivedBytes(), text.substr(0, 512) + "+");
}

TEST(SerialPortLayerWriting, WritesQueueInOrderUpTo16) {
    LayerInstrument device(39);
    SerialPort port;
    port.SetPortNumber(39);
    ASSERT_EQ(port.Open(), 0);
    // The instrument holds the line with XOFF (the line obeys it): writes wait, in order.
    termios t = *device.instrument.SlaveTermios();
    t.c_iflag |= IXON;
    ASSERT_EQ(tcsetattr(device.instrument.SlaveFd(), TCSANOW, &t), 0);
    device.instrument.Send("\x13");
    // The line has stopped once a byte of the instrument's own hold on it no longer goes.
    const int fd = device.instrument.SlaveFd();
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    std::string probes;
    ASSERT_TRUE(PumpUntil([&] {
        if (write(fd, "p", 1) == 1) {
            probes += 'p';
            return false;
        }
        return errno == EAGAIN;
    }));
    std::string queued;
    for (int i = 0; i < 16; ++i) {
        const std::string command = "CMD" + std::to_string(i) + "\n";
        queued += command;
        ASSERT_EQ(port.Write(command), 0) << i;
    }
    EXPECT_EQ(port.Write("ONE TOO MANY\n"), SerialPortLayer::kWriteQueueFull);
    device.instrument.Send("\x11");  // XON
    const std::string expected = probes + queued;
    EXPECT_TRUE(device.instrument.WaitFor([&] { return device.instrument.ReceivedBytes().size() >= expected.size(); }));
    EXPECT_EQ(device.instrument.ReceivedBytes(), expected);
}

TEST(SerialPortLayerClose, WhileTheReaderWaitsReturnsAfterItEnded) {
    LayerInstrument device(45);
    const int threads = ThreadCount();
    SerialPort port;
    SerialOwner owner(port);
    port.SetPortNumber(45);
    ASSERT_EQ(port.Open(), 0);
    ASSERT_EQ(port.StartReader(), 0);
    EXPECT_TRUE(port.ReaderRunning());
    EXPECT_EQ(port.Close(), 0);
    EXPECT_FALSE(port.ReaderRunning());
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(port.Close(), -1);
    EXPECT_EQ(port.Write("x"), -1);
    device.instrument.Send("late");
    ASSERT_TRUE(device.instrument.WaitFor([&] { return device.instrument.SentBytes() == 4; }));
    orv::win::processPostedMessages();
    EXPECT_TRUE(owner.messages.empty());
}

TEST(SerialPortLayerClose, WhatWasGatheredStillReachesTheOwner) {
    LayerInstrument device(46);
    SerialPort port;
    SerialOwner owner(port);
    port.SetPortNumber(46);
    ASSERT_EQ(port.Open(), 0);
    device.instrument.Send("partial");
    ASSERT_TRUE(LayerQueued(device.instrument, 7));
    ASSERT_EQ(port.StartReader(), 0);
    ASSERT_TRUE(LayerQueued(device.instrument, 0));
    // Closed within the 20 ms the reader gathers, or after: the bytes come either way.
    port.Close();
    EXPECT_TRUE(PumpUntil([&] { return owner.bytes() == "partial"; }));
}

TEST(SerialPortLayerPortNumber, AnOpenPortMovesWithItsReader) {
    LayerInstrument first(47), second(48);
    SerialPort port;
    SerialOwner owner(port);
    port.SetPortNumber(47);
    ASSERT_EQ(port.Open(), 0);
    ASSERT_EQ(port.StartReader(), 0);
    EXPECT_EQ(port.SetPortNumber(48), 0);
    EXPECT_EQ(port.PortNumber(), 48);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(port.ReaderRunning());
    second.instrument.Send("from 48");
    EXPECT_TRUE(PumpUntil([&] { return owner.bytes() == "from 48"; }));
    EXPECT_EQ(port.Write("to 48"), 0);
    EXPECT_TRUE(second.instrument.WaitFor([&] { return second.instrument.ReceivedBytes() == "to 48"; }));
    // The first line is free again.
    SerialPort other;
    other.SetPortNumber(47);
    EXPECT_EQ(other.Open(), 0);

    // A closed port only keeps the number.
    port.Close();
    EXPECT_EQ(port.SetPortNumber(47), 0);
    EXPECT_FALSE(port.IsOpen());
}

TEST(SerialPortLayerSettings, TheBaudRateIsWhatTheLineShows) {
    LayerInstrument device(49);
    SerialPort port;
    port.SetPortNumber(49);
    int actual = 0;
    // Closed: stored, reported, and applied at the open.
    EXPECT_EQ(port.SetBaudRate(4800, actual), 0);
    EXPECT_EQ(actual, 4800);
    ASSERT_EQ(port.Open(), 0);
    EXPECT_EQ(device.instrument.SlaveBaudRate(), 4800);

    EXPECT_EQ(port.SetBaudRate(19200, actual), 0);
    EXPECT_EQ(actual, 19200);
    EXPECT_EQ(device.instrument.SlaveBaudRate(), 19200);
    short value = -1;
    EXPECT_EQ(port.SetParity(value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(port.SetByteSize(value), 0);
    EXPECT_EQ(value, 8);
    EXPECT_EQ(port.SetStopBits(value), 0);
    EXPECT_EQ(value, 0);

    // A rate the line does not take is refused; the port stays open on its rate.
    for (int bad : {12345, 0, -9600}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(port.SetBaudRate(bad, actual), SerialPortLayer::kStateRefused);
        EXPECT_EQ(actual, 19200);
        EXPECT_TRUE(port.IsOpen());
        EXPECT_EQ(device.instrument.SlaveBaudRate(), 19200);
    }
    port.Close();
    EXPECT_EQ(port.SetBaudRate(12345, actual), SerialPortLayer::kStateRefused);
    EXPECT_EQ(actual, 19200);
}

TEST(SerialPortLayerGone, TheOwnerIsToldOnceAndTheCoreIdles) {
    LayerInstrument device(40);
    SerialPort port;
    SerialOwner owner(port);
    port.SetPortNumber(40);
    ASSERT_EQ(port.Open(), 0);
    ASSERT_EQ(port.StartReader(), 0);
    device.instrument.Send("last");
    ASSERT_TRUE(PumpUntil([&] { return owner.bytes() == "last"; }));
    device.instrument.Vanish();
    ASSERT_TRUE(PumpUntil([&] { return owner.ends() > 0; }));
    EXPECT_FALSE(port.ReaderRunning());
    EXPECT_TRUE(NoThreadBusyForAWhile());
    orv::win::processPostedMessages();
    EXPECT_EQ(owner.ends(), 1);
    EXPECT_EQ(owner.bytes(), "last");
    EXPECT_EQ(port.Close(), 0);
    EXPECT_EQ(SerialPortLayer::SlotsInUse(), 0);
}
