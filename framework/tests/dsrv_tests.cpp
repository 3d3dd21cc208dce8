// The data-server client: the wrapper of a component's Server control, the
// routine that creates and connects it, and the event-log entries of failures.

#include <gtest/gtest.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <numbers>
#include <variant>

#include "framework/dsrv.h"
#include "framework/eventlog.h"
#include "framework/testing/testcontainer.h"
#include "platform/com/class_registry.h"
#include "platform/dataserver/config.h"
#include "platform/dataserver/process_stand.h"
#include "testcomponents.h"

namespace ds = orv::dataserver;
using orv::eventlog::Event;
using orv::testing::TestContainer;

namespace {

// The stand that the expected values below come from: two channels at 25000 Hz, one of them a DAC,
// on device number 4 with 8 digital lines. A change here has to be carried into the tests and into
// sineSample.
const char* kStand = R"xml(<stand configuration="3" buffer-size="50000">
  <device type="16" number="4" name="OrvM3 1001" serial="0x1001" digital-lines="8">
    <channel name="Синус" unit="В" frequency="25000"><sine frequency="1000" amplitude="2"/></channel>
    <channel name="Выход" unit="В" frequency="25000" kind="dac"><constant value="1.5"/></channel>
  </device>
</stand>)xml";

// Value of sample n of the first channel: amplitude 2, 1000 Hz, taken at n / 25000 seconds, so one
// period is 25 samples. It is computed in double and rounded to float once at the end, because the
// test compares for exact equality.
float sineSample(std::int64_t n) {
    return static_cast<float>(2.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * (static_cast<double>(n) / 25000.0)));
}

// Keeps what is written to the event log.
class RecordingLog : public orv::eventlog::Sink {
public:
    void write(const Event& event) override {
        // The lock keeps the list intact if entries are written from more than one thread.
        std::lock_guard lock(mutex);
        events.push_back(event);
    }
    std::mutex mutex;
    std::vector<Event> events;
};

using RegisterFn = orv::com::HRESULT (*)();

// Gives each test a fresh stand, clock, page and component, while the Server library is loaded and
// registered once for the whole suite.
class ServerClientTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // RTLD_NOW resolves the library's symbols at load time, so a missing one fails here with
        // dlerror instead of in the middle of a test.
        library = dlopen(SRV_LIBRARY, RTLD_NOW);
        ASSERT_NE(library, nullptr) << dlerror();
        registerServer(true);
    }
    // Calls the library's own exported registration functions. Passing false lets a test see what
    // happens when the control's class is not registered.
    static void registerServer(bool on) {
        auto fn = reinterpret_cast<RegisterFn>(dlsym(library, on ? "DllRegisterServer" : "DllUnregisterServer"));
        ASSERT_NE(fn, nullptr);
        ASSERT_EQ(fn(), orv::com::S_OK);
    }

    void SetUp() override {
        // The sink is a member of the fixture, so the previous one is kept and put back in
        // TearDown before this one is destroyed.
        previousLog = orv::eventlog::setSink(&log);
        std::string error;
        auto config = ds::parseStandConfig(kStand, &error);
        ASSERT_TRUE(config) << error;
        // Time stands still at 10 seconds, which makes the current time, the total time and the
        // newest sample predictable.
        clock = std::make_shared<ds::ManualClock>(10.0);
        stand = ds::Stand::create(*config, clock);
        // Server controls created in this process connect to this stand, which is why
        // connectedClients can observe what the wrapper does. It is in place before a test creates
        // one.
        ds::setProcessStand(stand);
        component = orv::com::makeRef<fwtest::RelayCtrl>();
        page.add(orv::com::Ref<COleControl>(component.get()));
        // The window text is the part of a connect failure entry that names the component.
        component->setText("Осциллограф 2");
    }
    void TearDown() override {
        orv::eventlog::setSink(previousLog);
        ds::setProcessStand(nullptr);
    }

    // Checks the fields that all entries share and returns only their texts, so a test can compare
    // the whole log with a list of strings.
    std::vector<std::string> entryTexts() {
        std::vector<std::string> out;
        for (const auto& e : log.events) {
            EXPECT_EQ(e.source, "ORV");
            EXPECT_EQ(e.type, orv::eventlog::EVENTLOG_ERROR_TYPE);
            EXPECT_EQ(e.category, 0);
            EXPECT_EQ(e.eventId, 0xC0020008u);
            EXPECT_EQ(e.strings.size(), 1u);
            // A failed EXPECT does not stop the test, so an entry without strings yields an empty
            // text instead of an access past the end.
            out.push_back(e.strings.empty() ? std::string() : e.strings[0]);
        }
        return out;
    }

    // The file name of this test program: the library that defines the test component's class.
    static std::string ownFileName() { return std::filesystem::read_symlink("/proc/self/exe").filename().string(); }

    static inline void* library = nullptr;
    RecordingLog log;
    orv::eventlog::Sink* previousLog = nullptr;
    std::shared_ptr<ds::ManualClock> clock;
    std::shared_ptr<ds::Stand> stand;
    TestContainer page;
    orv::com::Ref<fwtest::RelayCtrl> component;
};

// Every member of a wrapper without a window: the answer, and whether the call reached the server.
void expectNoWindowAnswers(CDSRV& srv) {
    // Recognisable start values: if a call without a window wrote through one of these pointers,
    // the comparison at the end would show it.
    std::vector<float> buffer(4, 7.f);
    std::int32_t id = 55, count = 4, number = 9;
    double time = 3.5;
    std::string name = "n", units = "u";
    using Answer = std::variant<int, float, double, std::string>;
    // Each member is wrapped in a function returning a variant, because the answers have different
    // types. The lambdas capture the locals by reference, so all the calls work on the same
    // variables. A new wrapper member needs its own row here.
    const std::vector<std::pair<const char*, std::function<Answer()>>> calls = {
        {"Connect", [&] { return srv.Connect(); }},
        {"Disconnect", [&] { return srv.Disconnect(); }},
        {"Frequency", [&] { return srv.Frequency(0); }},
        {"BufferSize", [&] { return srv.BufferSize(); }},
        {"QuanChannel", [&] { return srv.QuanChannel(); }},
        {"ChannelName", [&] { return srv.ChannelName(0); }},
        {"ChannelUnits", [&] { return srv.ChannelUnits(0); }},
        {"MaxLevel", [&] { return srv.MaxLevel(0); }},
        {"MinLevel", [&] { return srv.MinLevel(0); }},
        {"Reference", [&] { return srv.Reference(0); }},
        {"ChannelLevel", [&] { return srv.ChannelLevel(0); }},
        {"DeviceType", [&] { return srv.DeviceType(0); }},
        {"DeviceNumber", [&] { return srv.DeviceNumber(0); }},
        {"NumFileUsed", [&] { return srv.NumFileUsed(0); }},
        {"CurrentTime", [&] { return srv.CurrentTime(0); }},
        {"GetData", [&] { return srv.GetData(0, 0, 9.0, 4, buffer.data()); }},
        {"PutData", [&] { return srv.PutData(0, 9.0, 4, buffer.data()); }},
        {"DeleteVirtualChannel", [&] { return srv.DeleteVirtualChannel(); }},
        {"CreateVirtualChannel", [&] { return srv.CreateVirtualChannel(1); }},
        {"DCOffset", [&] { return srv.DCOffset(0); }},
        {"ChannelFile", [&] { return srv.ChannelFile(0); }},
        {"SetVirtualChannelInfo", [&] { return srv.SetVirtualChannelInfo(0, &name, &units, 1, 2, 3, 4); }},
        {"SetDigOutEnable", [&] { return srv.SetDigOutEnable(4, 1); }},
        {"GetDigOutEnable", [&] { return srv.GetDigOutEnable(4); }},
        {"GetDigInput", [&] { return srv.GetDigInput(4); }},
        {"GetDigOutput", [&] { return srv.GetDigOutput(4); }},
        {"SetDigOutput", [&] { return srv.SetDigOutput(4, 1); }},
        {"MaxQuanDac", [&] { return srv.MaxQuanDac(); }},
        {"ConfigurationNumber", [&] { return srv.ConfigurationNumber(); }},
        {"DacId", [&] { return srv.DacId(0, &id); }},
        {"ChannelId", [&] { return srv.ChannelId(0, &id); }},
        {"VirtualChannelId", [&] { return srv.VirtualChannelId(0, &id); }},
        {"Sensitivity", [&] { return srv.Sensitivity(0); }},
        {"StartTime", [&] { return srv.StartTime(); }},
        {"TotalTime", [&] { return srv.TotalTime(); }},
        {"DeviceName", [&] { return srv.DeviceName(0); }},
        {"QuanDigLines", [&] { return srv.QuanDigLines(4); }},
        {"ChannelKind", [&] { return srv.ChannelKind(0); }},
        {"SetModeHCP", [&] { return srv.SetModeHCP(0, 0, 2); }},
        {"GetEventInfo", [&] { return srv.GetEventInfo(0, &time, &count, &number); }},
        {"GetEventData", [&] { return srv.GetEventData(0, 1, &time, &count, buffer.data()); }},
    };
    for (const auto& [member, call] : calls) {
        const Answer a = call();
        // Members that return text answer with an empty string; the numeric ones answer -101,
        // whatever their type.
        if (const auto* text = std::get_if<std::string>(&a))
            EXPECT_EQ(*text, "") << member;
        else
            EXPECT_EQ(std::visit([](auto v) -> double {
                          // The visitor is compiled for every alternative, the string included,
                          // and a string cannot be cast to double. The other branch exists only
                          // for that, since strings were dealt with above.
                          if constexpr (std::is_arithmetic_v<decltype(v)>) return static_cast<double>(v);
                          else return 0;
                      }, a),
                      -101.0)
                << member;
    }
    // Nothing was written through the caller's pointers.
    EXPECT_EQ(buffer, std::vector<float>(4, 7.f));
    EXPECT_EQ(id, 55);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(number, 9);
    EXPECT_EQ(time, 3.5);
    EXPECT_EQ(name, "n");
}

// Three ways to be without a window: never created, destroyed through the wrapper, and destroyed
// together with the component that was the parent.
TEST_F(ServerClientTest, WithoutAWindowEveryMemberAnswersMinus101AndCallsNothing) {
    {
        SCOPED_TRACE("never created");
        CDSRV srv;
        EXPECT_EQ(srv.GetSafeHwnd(), 0u);
        expectNoWindowAnswers(srv);
        EXPECT_EQ(stand->connectedClients(), 0);
    }
    {
        SCOPED_TRACE("destroyed");
        CDSRV srv;
        ASSERT_TRUE(CreateServerControl(srv, component.get()));
        ASSERT_EQ(stand->connectedClients(), 1);
        // Disconnecting before the window is destroyed brings the stand's client count back to 0,
        // which is checked below.
        EXPECT_EQ(srv.Disconnect(), 0);
        EXPECT_TRUE(srv.DestroyWindow());
        expectNoWindowAnswers(srv);
        EXPECT_EQ(stand->connectedClients(), 0);
    }
    {
        SCOPED_TRACE("gone with its component's window");
        auto other = orv::com::makeRef<fwtest::RelayCtrl>();
        const int index = page.add(orv::com::Ref<COleControl>(other.get()));
        CDSRV srv;
        ASSERT_TRUE(CreateServerControl(srv, other.get()));
        EXPECT_EQ(srv.Disconnect(), 0);
        // Closing the component destroys its window and the Server control's child window with it.
        // The wrapper is not told by the test, yet it must answer as if it had no window.
        page.close(index);
        expectNoWindowAnswers(srv);
    }
    // Calls without a window are answered quietly: none of the three cases writes to the event
    // log.
    EXPECT_TRUE(log.events.empty());
}

TEST_F(ServerClientTest, CreatesAHiddenChildControlAndReachesTheServerThroughIt) {
    CDSRV srv;
    ASSERT_TRUE(CreateServerControl(srv, component.get()));
    EXPECT_TRUE(log.events.empty());
    const auto hwnd = srv.GetSafeHwnd();
    ASSERT_NE(hwnd, 0u);
    // The control is a child of the component's window but takes no part in its layout: control id
    // 0, not visible, and an empty rectangle.
    EXPECT_EQ(orv::win::GetParent(hwnd), component->handle());
    EXPECT_EQ(orv::win::GetDlgCtrlID(hwnd), 0);
    EXPECT_FALSE(srv.GetControl()->isVisible());
    EXPECT_EQ(srv.GetControl()->rect(), (orv::win::Rect{0, 0, 0, 0}));
    EXPECT_EQ(stand->connectedClients(), 1);  // connected by the routine

    EXPECT_EQ(srv.QuanChannel(), 2);
    EXPECT_EQ(srv.ChannelName(0), "Синус");
    EXPECT_EQ(srv.ChannelUnits(1), "В");
    EXPECT_EQ(srv.Frequency(0), 25000.f);
    EXPECT_EQ(srv.BufferSize(), 50000);
    EXPECT_EQ(srv.DeviceType(0), 16);
    EXPECT_EQ(srv.DeviceNumber(0), 4);
    EXPECT_EQ(srv.DeviceName(0), "OrvM3 1001");
    EXPECT_EQ(srv.ChannelKind(1), ds::kKindDac);
    EXPECT_EQ(srv.ConfigurationNumber(), 3);
    // One of the two channels in the stand is of kind "dac".
    EXPECT_EQ(srv.MaxQuanDac(), 1);
    // The digital line calls take the device number, 4 in the stand, not its position in the list,
    // which is 0.
    EXPECT_EQ(srv.QuanDigLines(4), 8);
    // Both times come from the manual clock, which stays at 10 seconds.
    EXPECT_EQ(srv.CurrentTime(0), 10.0);
    EXPECT_EQ(srv.TotalTime(), 10.0);
    // 1 while the server is there; compare the -1 at the end of this test, once it has gone.
    EXPECT_EQ(srv.NumFileUsed(0), 1);
    EXPECT_EQ(srv.SetDigOutput(4, 0x5A), 0);
    EXPECT_EQ(srv.GetDigOutput(4), 0x5A);
    // The ICP supply: the device's position in the server's list first, then the channel.
    EXPECT_EQ(srv.SetModeHCP(0, 1, 2), 0);
    EXPECT_EQ(stand->icpMode(0, 1), 2);
    // The neighbouring channel keeps its 0, so the mode was set for channel 1 alone.
    EXPECT_EQ(stand->icpMode(0, 0), 0);
    std::int32_t id = 0;
    EXPECT_EQ(srv.ChannelId(0, &id), 0);
    EXPECT_EQ(id, 0x10011001);

    // A block read: exactly the samples of the formula, the last one at the time asked.
    std::vector<float> block(500);
    ASSERT_EQ(srv.GetData(0, 0, 9.5, 500, block.data()), 0);
    // The time asked for belongs to the last element: 9.5 s * 25000 is sample 237500, which lands
    // in block[499], and block[0] is sample 237001.
    for (int i = 0; i < 500; ++i) ASSERT_EQ(block[i], sineSample(237500 - 499 + i)) << i;
    // The clock stands at 10 seconds, so 11.0 lies ahead of the acquired data.
    EXPECT_EQ(srv.GetData(0, 0, 11.0, 10, block.data()), ds::kNotYetAcquired);  // the server's own code

    // The client's virtual channel: described by reference, written, read back.
    ASSERT_EQ(srv.CreateVirtualChannel(1), 0);
    // Name and units are handed over by pointer, so they need to be variables and not literals.
    std::string name = "Запись", units = "мВ";
    ASSERT_EQ(srv.SetVirtualChannelInfo(0, &name, &units, 1000.f, 10.f, -10.f, 1.f), 0);
    std::int32_t own = 0;
    ASSERT_EQ(srv.VirtualChannelId(0, &own), 0);
    // The virtual channel is appended after the two of the stand. It therefore has index 2 in
    // calls on the whole list, such as ChannelName and GetData, but index 0 in calls on the
    // client's own channels, such as PutData and VirtualChannelId.
    ASSERT_EQ(srv.QuanChannel(), 3);
    EXPECT_EQ(srv.ChannelName(2), "Запись");
    const std::vector<float> samples = {1, 2, 3, 4};
    ASSERT_EQ(srv.PutData(0, 5.0, 4, samples.data()), 0);
    std::vector<float> back(4);
    // Reading four samples that end at the same time 5.0 has to return exactly the four that were
    // written.
    ASSERT_EQ(srv.GetData(2, 0, 5.0, 4, back.data()), 0);
    EXPECT_EQ(back, samples);
    EXPECT_EQ(srv.DeleteVirtualChannel(), 0);
    // Deleting the virtual channel shortens the list to the stand's own two again.
    EXPECT_EQ(srv.QuanChannel(), 2);

    EXPECT_EQ(srv.Disconnect(), 0);
    EXPECT_EQ(stand->connectedClients(), 0);
    // The server going away shows in the state query.
    EXPECT_EQ(srv.Connect(), 0);
    // The client has just reconnected, so the -1 that follows comes from the server being gone and
    // not from the earlier Disconnect.
    stand->setGone(true);
    EXPECT_EQ(srv.NumFileUsed(0), -1);
}

TEST_F(ServerClientTest, EachReportedConnectCodeWritesOneEntryWithItsPhrase) {
    // The connect codes that are reported, each with the end of its entry. Every phrase starts
    // with ": " because it is appended straight to the component's text.
    const std::vector<std::pair<int, std::string>> reported = {
        {-1, ": нет свободного места для подключения к серверу"},
        {-2, ": не запускается программа OrvServer.exe"},
        {-3, ": мало оперативной памяти или дискового пространства"},
        {-4, ": не хватает вычислительных ресурсов у процессора для подключения дополнительной программы"},
        {-7, ": не хватает памяти для организации буферов данных"},
        {-8, ": не хватает хэндлеров памяти в системе. Для устранения этой ошибки необходимо пере-загрузить компьютер"},
    };
    for (const auto& [code, phrase] : reported) {
        SCOPED_TRACE(code);
        // The log belongs to the fixture and is shared by all passes, so it is emptied to count
        // only the entries of this code.
        log.events.clear();
        // Set before the creation, since CreateServerControl makes the connection itself.
        stand->setConnectResult(code);
        CDSRV srv;
        // The result tells whether the control exists, not whether it is connected: it is true
        // even for a refused connect.
        EXPECT_TRUE(CreateServerControl(srv, component.get()));
        EXPECT_NE(srv.GetSafeHwnd(), 0u);  // the control stays, not connected
        EXPECT_EQ(stand->connectedClients(), 0);
        // The entry is built as library file name, ": ", window text, phrase. For -1 it ends in
        // "Осциллограф 2: нет свободного места для подключения к серверу".
        EXPECT_EQ(entryTexts(), std::vector<std::string>{ownFileName() + ": Осциллограф 2" + phrase});
    }
    // Codes outside the table, the gaps -5 and -6 and positive values among them, leave the log
    // empty while the control is still created.
    for (int code : {-5, -6, 1, 7, -9, -101}) {
        SCOPED_TRACE(code);
        log.events.clear();
        stand->setConnectResult(code);
        CDSRV srv;
        EXPECT_TRUE(CreateServerControl(srv, component.get()));
        EXPECT_TRUE(log.events.empty());
    }
}

TEST_F(ServerClientTest, AnUnregisteredServerControlCannotBeCreated) {
    registerServer(false);
    CDSRV srv;
    const bool created = CreateServerControl(srv, component.get());
    // Registration is shared by the whole suite, so it is restored right after the one call that
    // needs it missing, before any result is checked.
    registerServer(true);
    EXPECT_FALSE(created);
    EXPECT_EQ(srv.GetSafeHwnd(), 0u);
    // After a failed creation the wrapper behaves like one that was never created.
    EXPECT_EQ(srv.QuanChannel(), -101);
    // The entry names the component's library even though no control window came to be.
    EXPECT_EQ(entryTexts(), std::vector<std::string>{ownFileName() + ": Невозможно создать Компонент Server"});

    // Without a component window there is nothing to be a child of.
    log.events.clear();
    CDSRV orphan;
    EXPECT_FALSE(CreateServerControl(orphan, nullptr));
    // With no component there is no window to take a library name from, so the text begins
    // directly with the colon.
    EXPECT_EQ(entryTexts(), std::vector<std::string>{": Невозможно создать Компонент Server"});
}

TEST_F(ServerClientTest, TheModuleOfAWindowIsTheLibraryOfItsClass) {
    CDSRV srv;
    ASSERT_TRUE(CreateServerControl(srv, component.get()));
    EXPECT_EQ(WindowModuleFileName(component->handle()), ownFileName());
    // Just the file name is returned, without the directory, and it is the library that implements
    // the control, not the program that created it.
    EXPECT_EQ(WindowModuleFileName(srv.GetSafeHwnd()), std::filesystem::path(SRV_LIBRARY).filename().string());
    EXPECT_EQ(WindowModuleFileName(0), "");
    // Reports about a connect name the library of the Server control's parent.
    srv.ReportToEventLog("проверка");
    // The wrapper's own window belongs to the Server library, yet the entry carries the name of
    // the component's: the name is taken from the parent window.
    EXPECT_EQ(entryTexts(), std::vector<std::string>{ownFileName() + ": проверка"});
}

TEST(EventLog, TheDefaultLogKeepsEachEntryOnOneLineOfItsFile) {
    // The process id in the directory name keeps test runs that happen at the same time apart.
    const auto dir = std::filesystem::temp_directory_path() / ("corvane-eventlog-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    // The directory "sub" does not exist yet, so writing the first entry has to create the path.
    const auto file = dir / "sub" / "events.log";
    const char* old = std::getenv("CORVANE_EVENT_LOG");
    // Copied into a string because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    const std::string saved = old ? old : "";
    ::setenv("CORVANE_EVENT_LOG", file.c_str(), 1);
    EXPECT_EQ(orv::eventlog::logFile(), file);

    Event e;
    e.source = "ORV";
    e.eventId = 0xC0020008;
    // Holds what could break a one-line record: a line break, a tab, a backslash and a control
    // byte. The percent signs would show if the text were used as a format string.
    e.strings = {"libOrvScope.so: Осц\nилл\tограф %s %n \\ \x01"};
    orv::eventlog::reportEvent(e);
    // The second report must be appended and not replace the first, hence the two lines expected
    // below.
    orv::eventlog::reportEvent(e);

    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    // Tabs separate type, source, event id, category and text. Special characters inside the text
    // become visible escapes, such as a tab turning into a backslash and t, so every real tab is a
    // separator. The percent signs pass through unchanged.
    const std::string expected = "Error\tORV\t0xC0020008\t0\tlibOrvScope.so: Осц\\nилл\\tограф %s %n \\\\ \\x01";
    EXPECT_EQ(orv::eventlog::formatEvent(e), expected);
    // The line in the file has the time in front; cutting after the first tab removes the one part
    // that differs from run to run.
    EXPECT_EQ(lines[0].substr(lines[0].find('\t') + 1), expected);  // after the time

    // An unset variable and an empty one are different states, so the old pointer decides whether
    // to set the value again or remove it.
    if (old) ::setenv("CORVANE_EVENT_LOG", saved.c_str(), 1);
    else ::unsetenv("CORVANE_EVENT_LOG");
    std::filesystem::remove_all(dir);
}

}  // namespace
