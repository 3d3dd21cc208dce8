// The serial-port control on a pseudo-terminal: the line it opens, the bytes
// it writes and reads, its events on the window thread, and what it refuses.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/store.h"
#include "platform/serial/commcontrol.h"
#include "platform/serial/testing/ptyinstrument.h"
#include "platform/serial/testing/script.h"
#include "platform/serial/tests/serialtest.h"

using namespace orv;
using namespace orv::serial;
using com::Variant;
using orv::serial::testing::PtyInstrument;
using serial_test::ThreadCount;

namespace {

// Handles the window thread's posted messages until done() holds.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    // The clock is steady, so a change of the system time cannot stretch or cut the wait. Each
    // round handles messages first, then asks done(), then looks at the limit, so done() is asked
    // at least once even with a limit of zero.
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
        QCoreApplication::processEvents();
        if (done()) return true;
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// The container's side: what each OnComm found, and the bytes it took.
class Sink : public com::Dispatch {
public:
    // The control's event carries only the fact that something happened, so the sink asks the
    // control back: first for the event's code, then for the bytes. Another id, or an argument
    // count other than one, is turned away before anything is recorded.
    com::HRESULT invoke(com::DispId id, std::uint16_t, std::span<const Variant> args, Variant* result,
                        unsigned*) override {
        if (id != DISPID_OnComm || args.size() != 1) return com::DISP_E_MEMBERNOTFOUND;
        Variant code;
        control->getProperty(DISPID_CommEvent, code);
        // A code that does not convert is kept as -1, so the tests that compare the codes fail on
        // it instead of missing it.
        codes.push_back(code.to<std::int32_t>().value_or(-1));
        // Once false it stays false, so one event on a wrong thread is enough to show at the end
        // of a test. It starts true and says nothing about a run without events.
        onWindowThread = onWindowThread && win::isUiThread();
        Variant bytes;
        // Only a receive event takes bytes; a failed read leaves what was taken before as it is.
        if (takeInput && code.to<std::int32_t>() == kEventReceive && control->getProperty(DISPID_Input, bytes) == com::S_OK)
            taken += bytes.str();
        if (result) *result = Variant();
        return com::S_OK;
    }
    // Not owned, and used by invoke without a check: it has to be set before the control gets this
    // sink as its site.
    CommControl* control = nullptr;
    bool takeInput = true;
    bool onWindowThread = true;
    std::vector<std::int32_t> codes;
    std::string taken;
};

// Each test gets its own pseudo-terminal, and the profile's "COM3" entry names its slave side, so
// port number 3 leads to the simulated instrument. The port is still closed when a test body
// begins, which lets a test choose its settings or change the entry before it opens.
class CommControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(instrument.ok()) << instrument.error();
        profile.writeString("Ports", "COM3", instrument.SlaveName());
        ASSERT_TRUE(frame.create(0, {0, 0, 300, 200}, 0));
        control = com::Ref<CommControl>(new CommControl());
        // The sink learns its control before the control learns its sink, since an event could
        // otherwise find a null pointer.
        sink.control = control.get();
        control->SetClientSite(&sink, 1001);
        ASSERT_TRUE(control->CreateControlWindow(frame.handle(), {0, 0, 100, 30}, 1001));
        ASSERT_EQ(Put(DISPID_CommPort, Variant(std::int16_t(3))), com::S_OK);
        // With a threshold of 1 a single byte is enough for an event; the tests that want to poll
        // instead set it to 0.
        ASSERT_EQ(Put(DISPID_RThreshold, Variant(std::int16_t(1))), com::S_OK);
    }
    // Closing comes first, while the control, its sink and its window all still exist; the parent
    // frame goes last.
    void TearDown() override {
        control->Close();
        control.reset();
        frame.destroy();
    }
    com::HRESULT Put(com::DispId id, const Variant& v) { return control->putProperty(id, v); }
    // The result code is dropped here, so a refused read looks like whatever the variant then
    // holds. Tests of a refusal call getProperty themselves.
    Variant Get(com::DispId id) {
        Variant v;
        control->getProperty(id, v);
        return v;
    }
    bool Open() { return Get(DISPID_PortOpen).to<bool>().value_or(false); }
    // -1 stands for a count that could not be read, which keeps it apart from an empty buffer's 0.
    int Waiting() { return Get(DISPID_Waiting).to<std::int32_t>().value_or(-1); }

    registry::Profile profile;
    PtyInstrument instrument;
    win::Window frame;
    Sink sink;
    com::Ref<CommControl> control;
};

TEST(CommSettings, ReadRateParityDataAndStopBits) {
    struct Case {
        const char* text;
        bool reads;
        Settings settings;
    };
    // Spaces around a field and lower-case parity letters are taken. Among the refused: letters O
    // in place of zeros ("96OO"), a number that is no line rate (7), data bits just outside 5 to
    // 8, an empty field, and one field too few or too many.
    const Case cases[] = {
        {"9600, N, 8, 1", true, {9600, Parity::None, 8, StopBits::One}},
        {"19200,E,7,2", true, {19200, Parity::Even, 7, StopBits::Two}},
        {" 4800 , o , 5 , 1.5 ", true, {4800, Parity::Odd, 5, StopBits::OnePointFive}},
        {"9600,N,8", false, {}},
        {"9600,N,8,1,1", false, {}},
        {"", false, {}},
        {"9600,M,8,1", false, {}},
        {"96OO,N,8,1", false, {}},
        {"-9600,N,8,1", false, {}},
        {"7,N,8,1", false, {}},
        {"9600,N,4,1", false, {}},
        {"9600,N,9,1", false, {}},
        {"9600,N,8,3", false, {}},
        {"9600,,8,1", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The rate 1200 and 6 data bits occur in no accepted case, so a field the parser forgot to
        // write would show.
        Settings s{1200, Parity::Odd, 6, StopBits::Two, Flow::Software};
        const Settings before = s;
        EXPECT_EQ(ParseCommSettings(c.text, s), c.reads);
        if (c.reads) {
            EXPECT_EQ(s.baudRate, c.settings.baudRate);
            EXPECT_EQ(s.parity, c.settings.parity);
            EXPECT_EQ(s.characterSize, c.settings.characterSize);
            EXPECT_EQ(s.stopBits, c.settings.stopBits);
            EXPECT_EQ(s.flow, Flow::Software);  // not the settings' business
        } else {
            // A refusal leaves every field alone, even where the fault comes last: "9600,N,8,3"
            // has three good fields before its bad stop bits and must not store them.
            EXPECT_EQ(s, before);
        }
    }
}

TEST_F(CommControlTest, OpensTheLineWritesItsBytesAndHandsOverWhatArrivesOnTheWindowThread) {
    // Set while the port is closed, so the values have to be kept and applied when it opens.
    ASSERT_EQ(Put(DISPID_Settings, Variant("19200, N, 8, 2")), com::S_OK);
    const int threads = ThreadCount();
    ASSERT_EQ(Put(DISPID_PortOpen, Variant(true)), com::S_OK) << Get(DISPID_LastError).str();
    EXPECT_TRUE(Open());
    // An open port costs exactly one thread, and that thread is there as soon as the put returns.
    EXPECT_EQ(ThreadCount(), threads + 1);
    EXPECT_EQ(instrument.SlaveBaudRate(), 19200);
    EXPECT_TRUE(instrument.SlaveTermios()->c_cflag & CSTOPB);

    // Bytes go out as they are, zeros and high bytes among them.
    const std::string out("A\0\xFF\r\n", 5);
    ASSERT_EQ(Put(DISPID_Output, Variant(out)), com::S_OK);
    ASSERT_TRUE(instrument.WaitFor([&] { return instrument.ReceivedBytes() == out; }));

    // The length is given because the text holds a zero; built from the literal alone it would end
    // after "x".
    const std::string in("x\0y\x80", 4);
    instrument.Send(in);
    // The sink is called while this thread handles its messages, so the wait has to pump. The four
    // bytes may come in more than one event, hence a wait for the total and no fixed number of
    // events.
    ASSERT_TRUE(PumpUntil([&] { return sink.taken.size() >= in.size(); }));
    EXPECT_EQ(sink.taken, in);
    EXPECT_TRUE(sink.onWindowThread);
    for (std::int32_t code : sink.codes) EXPECT_EQ(code, kEventReceive);

    // New settings reach an open line at once; its number does not change while open.
    ASSERT_EQ(Put(DISPID_Settings, Variant("2400,N,8,1")), com::S_OK);
    // Read without waiting: the put returns only after the terminal has its new rate.
    EXPECT_EQ(instrument.SlaveBaudRate(), 2400);
    EXPECT_EQ(Put(DISPID_CommPort, Variant(std::int16_t(4))), com::DISP_E_EXCEPTION);
    EXPECT_EQ(Get(DISPID_CommPort).to<std::int32_t>(), 3);
    // Opening an open port is an error, while closing a closed one is accepted.
    EXPECT_EQ(Put(DISPID_PortOpen, Variant(true)), com::DISP_E_EXCEPTION);

    ASSERT_EQ(Put(DISPID_PortOpen, Variant(false)), com::S_OK);
    EXPECT_FALSE(Open());
    EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(CommControlTest, TakesInputInPiecesOfInputLenAndFiresNothingWithoutAThreshold) {
    ASSERT_EQ(Put(DISPID_RThreshold, Variant(std::int16_t(0))), com::S_OK);
    ASSERT_EQ(Put(DISPID_InputLen, Variant(std::int16_t(3))), com::S_OK);
    ASSERT_EQ(Put(DISPID_PortOpen, Variant(true)), com::S_OK);
    instrument.Send("abcdefg");
    // All seven bytes must be there before the first read, or a piece could come out shorter than
    // three. From then on 7 bytes give 3, 3 and 1.
    ASSERT_TRUE(PumpUntil([&] { return Waiting() == 7; }));
    EXPECT_EQ(Get(DISPID_Input).str(), "abc");
    EXPECT_EQ(Get(DISPID_Input).str(), "def");
    EXPECT_EQ(Get(DISPID_Input).str(), "g");
    // On an open port, nothing waiting reads as an empty text; on a closed port the same read is
    // an error.
    EXPECT_EQ(Get(DISPID_Input).str(), "");
    EXPECT_TRUE(sink.codes.empty());
}

TEST_F(CommControlTest, RefusesWhatItCannotDoAndKeepsItsState) {
    serial_test::NotTerminals nothing;
    const int threads = ThreadCount();
    // A port that names no terminal is not opened, and no thread starts.
    for (const std::string& device : {nothing.file(), nothing.fifo(), nothing.folder(), nothing.missing(), std::string()}) {
        SCOPED_TRACE(device);
        profile.writeString("Ports", "COM3", device);
        EXPECT_EQ(Put(DISPID_PortOpen, Variant(true)), com::DISP_E_EXCEPTION);
        EXPECT_FALSE(Open());
        // The message names the port by the number the program uses, whatever device the entry
        // points to.
        EXPECT_NE(Get(DISPID_LastError).str().find("COM3"), std::string::npos);
        EXPECT_EQ(ThreadCount(), threads);
    }
    EXPECT_EQ(Put(DISPID_Output, Variant("x")), com::DISP_E_EXCEPTION);
    Variant input;
    EXPECT_EQ(control->getProperty(DISPID_Input, input), com::DISP_E_EXCEPTION);
    EXPECT_EQ(Put(DISPID_CommPort, Variant(std::int16_t(0))), com::DISP_E_EXCEPTION);
    EXPECT_EQ(Put(DISPID_Settings, Variant("fast")), com::DISP_E_EXCEPTION);
    // The refused "fast" left the settings as they were, which here are the control's own initial
    // ones, since this test has set none before.
    EXPECT_EQ(Get(DISPID_Settings).str(), "9600,N,8,1");
    EXPECT_EQ(Get(DISPID_CommPort).to<std::int32_t>(), 3);

    // A line that refuses the settings is closed again.
    profile.writeString("Ports", "COM3", instrument.SlaveName());
    // 1.5 stop bits are well-formed text, so the put succeeds while closed. Only the terminal
    // refuses them, and so the error appears at the opening, which must then undo itself.
    ASSERT_EQ(Put(DISPID_Settings, Variant("9600,N,8,1.5")), com::S_OK);
    EXPECT_EQ(Put(DISPID_PortOpen, Variant(true)), com::DISP_E_EXCEPTION);
    EXPECT_FALSE(Open());
    EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(CommControlTest, SaysOnceThatItsDeviceWentAndIsClosedThen) {
    ASSERT_EQ(Put(DISPID_PortOpen, Variant(true)), com::S_OK);
    // Counted with the port open, so the port's own thread is included and one fewer is expected
    // once the device has gone.
    const int threads = ThreadCount();
    instrument.Vanish();
    ASSERT_TRUE(PumpUntil([&] { return !sink.codes.empty(); }));
    // The whole list is compared: one event, with no receive event ahead of it.
    EXPECT_EQ(sink.codes, std::vector<std::int32_t>{kEventPortGone});
    EXPECT_FALSE(Open());
    EXPECT_EQ(ThreadCount(), threads - 1);
    // Nothing more comes, and closing a closed port does nothing.
    EXPECT_EQ(Put(DISPID_PortOpen, Variant(false)), com::S_OK);
    // One more round of messages gives a second notice the chance to show up before the count is
    // checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(sink.codes.size(), 1u);
    EXPECT_TRUE(sink.onWindowThread);
}

TEST_F(CommControlTest, AFloodNobodyTakesWaitsWithinItsBoundAndArrivesWhole) {
    ASSERT_EQ(Put(DISPID_RThreshold, Variant(std::int16_t(0))), com::S_OK);
    ASSERT_EQ(Put(DISPID_PortOpen, Variant(true)), com::S_OK);
    // 1 << 20 is 1048576 bytes. The noise is the same for the same seed, so the text kept here can
    // be compared with what arrives.
    const std::string flood = orv::serial::testing::Noise(1 << 20, 11, "");
    instrument.Send(flood);
    ASSERT_TRUE(PumpUntil([&] { return Waiting() >= int(kMaxWaiting); }));
    // The line is no longer read: what waits stays within one read of the bound.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    while (std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents();
        // A read that starts just under the bound may still add its whole piece, hence the 4096
        // bytes of slack.
        ASSERT_LE(Waiting(), int(kMaxWaiting + 4096));
    }
    std::string taken;
    // Taking input makes room, and only then is the line read on; the bytes are therefore drained
    // inside the wait, a part in each round.
    ASSERT_TRUE(PumpUntil([&] {
        taken += Get(DISPID_Input).str();
        return taken.size() >= flood.size();
    }));
    EXPECT_EQ(taken.size(), flood.size());
    // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of a megabyte each.
    EXPECT_TRUE(taken == flood);
}

TEST_F(CommControlTest, RecordsEveryCallWithItsType) {
    // Drops the entries SetUp left by putting the port number and the threshold.
    control->callMethod(DISPID_ClearCallLog, nullptr);
    Put(9, Variant(true));
    Put(11, Variant(std::int16_t(1024)));
    Put(10, Variant(std::int32_t(0)));
    Get(9);
    // The log keeps the type the caller passed: true shows as BOOL:-1, the 16-bit 1024 as I2 and
    // the 32-bit 0 as I4. Reading the log does not add a line for that read.
    EXPECT_EQ(Get(DISPID_CallLog).str(), "put 9 BOOL:-1\nput 11 I2:1024\nput 10 I4:0\nget 9\n");
    EXPECT_EQ(Get(9), Variant(true));
    EXPECT_EQ(Get(11), Variant(std::int16_t(1024)));
}

}  // namespace
