// The network data module against peers on 127.0.0.1: the server list and
// its place in the settings store, the progress of a download, the failures
// of a connection, a relay.
#include <algorithm>
#include <iterator>

#include "components/network/tests/archive_client_testing.h"

#include "platform/registry/store.h"

namespace {

using namespace orv::archive;
using namespace orv::archive::testing;
using namespace archive_client_test;

// Joins the texts of one kind in the order they were heard, with " | " between them, so that a
// single string comparison checks both wording and order. Without events of that kind the result
// is empty.
std::string Texts(const std::vector<ProgressLog::Event>& events, char kind) {
    std::string all;
    for (const ProgressLog::Event& e : events)
        if (e.kind == kind) all += (all.empty() ? "" : " | ") + e.text;
    return all;
}

ArchivePeer::Options RelayOptions() {
    ArchivePeer::Options options;
    options.relay = true;
    return options;
}

// Keeps order and repeats, as the tests check how the progress climbs and not just where it ends.
std::vector<int> Percents(const std::vector<ProgressLog::Event>& events) {
    std::vector<int> all;
    for (const ProgressLog::Event& e : events)
        if (e.kind == 'P') all.push_back(e.number);
    return all;
}

TEST(ArchiveModule, AddServerReadsOneOrTwoDottedQuads) {
    NetworkDataModule module(QuickSettings(ClosedPort()));
    struct Case {
        const char* address;
        int index;
    };
    // An address already listed gives back its old index, and '<' and '>' both part server from
    // relay. The third and fourth cases share index 1 although their names differ, so the name
    // does not count in the comparison, while the same server behind another relay is a new entry,
    // 3. Refused addresses use up no index: after four of them the next good one gets 2.
    const Case cases[] = {
        {"10.0.0.1", 0},            {"10.0.0.1", 0},          {"10.0.0.1<10.0.0.2", 1}, {"10.0.0.1>10.0.0.2", 1},
        {"10.0.0.1<1.2.3", -1},     {"1.2.3.4<", -1},         {"10.0.0.300", -1},       {"", -1},
        {"  10.0.0.9", 2},          {"10.0.0.1<10.0.0.3", 3},
    };
    for (const Case& c : cases) EXPECT_EQ(module.AddServer(c.address, c.address), c.index) << c.address;
    const std::vector<ArchiveServerEntry> servers = module.Servers();
    ASSERT_EQ(servers.size(), 4u);
    EXPECT_EQ(FormatIPv4(servers[1].relay), "10.0.0.2");
    EXPECT_EQ(FormatIPv4(servers[0].relay), "0.0.0.0");
    // The blanks before the address are skipped when it is read, but the name is kept just as it
    // was given.
    EXPECT_EQ(module.GetServerNames()[2], "  10.0.0.9");
}

// A download played by a scripted server: what the callback hears, block by block.
struct Download {
    explicit Download(PeerScript script) : peer(std::move(script)), module(QuickSettings(peer.Port())) {
        callback = std::make_shared<ProgressLog>();
        module.SetProgressCallback(callback);
    }
    bool Request() {
        const int index = module.AddServer("127.0.0.1", "127.0.0.1");
        // Both tests that play a script send this same request; the count the module works by
        // comes from the scripted header, 2500 in one and 0 in the other.
        return module.RequestSignal(std::size_t(index), 0, SignalRequestInfo("Канал 1", 0, 25, Averaging::None, 0));
    }
    // The order of these members matters: the module is built with the port of the peer, so the
    // peer has to exist first. On destruction the module goes before the peer it talks to.
    ArchivePeer peer;
    NetworkDataModule module;
    std::shared_ptr<ProgressLog> callback;
};

TEST(ArchiveModule, ProgressFollowsTheBlocksAndValuesPastTheCountAreNotDelivered) {
    // The last send carries two blocks at once, values 2000 to 2499 and then 500 more from 2500
    // on. The surplus arrives together with the last wanted values, so it has to be dropped by
    // count and cannot be avoided by ceasing to read.
    Download d(PeerScript()
                   .Send(SignalHeaderPacket(2500, TestSignal("Канал 1")))
                   .Send(SignalDataPacket(Ramp(1000)))
                   .Send(SignalDataPacket(Ramp(1000, 1000)))
                   .Send(Concat({SignalDataPacket(Ramp(500, 2000)), SignalDataPacket(Ramp(500, 2500))}))
                   .Stall());
    ASSERT_TRUE(d.Request());
    // The requesting thread's own progress and status may come after the
    // receiver's last: wait for the receiver's 100 and the request's status
    // wherever they stand.
    const std::string request = "Получение параметров сигнала";
    ASSERT_TRUE(d.callback->WaitFor([&](const auto& events) {
        return std::any_of(events.begin(), events.end(), [](const auto& e) { return e.kind == 'P' && e.number >= 100; }) &&
               std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.kind == 'S' && e.text == request; });
    }));
    const auto events = d.callback->Events();
    const auto data = d.callback->Of('D');
    ASSERT_EQ(data.size(), 3u);
    EXPECT_EQ(data[0].number + data[1].number + data[2].number, 2500);
    // The ramp starts at 0, so the 2500th value is 2499; a larger one would show that the surplus
    // block had slipped in.
    EXPECT_EQ(data[2].values.back(), 2499.0f);
    ASSERT_EQ(d.callback->Of('H').size(), 1u);
    EXPECT_EQ(d.callback->Of('H')[0].number, 2500);
    // The request's 1 (said by the requesting thread, whenever it gets
    // there), the header's 10, then one progress a block; the receiver says
    // "Готово" once more as it ends.
    std::vector<int> percents = Percents(events);
    std::erase(percents, 1);
    ASSERT_GE(percents.size(), 4u);
    // After the header's 10 the percentage is the share of values received: 1000 of 2500 give 40,
    // 2000 give 80 and 2500 give 100.
    EXPECT_EQ(std::vector<int>(percents.begin(), percents.begin() + 4), (std::vector<int>{10, 40, 80, 100}));
    for (std::size_t i = 4; i < percents.size(); ++i) EXPECT_EQ(percents[i], 100);
    // The receiver's statuses in their order, without the request's.
    std::vector<ProgressLog::Event> received;
    std::copy_if(events.begin(), events.end(), std::back_inserter(received),
                 [&](const auto& e) { return e.kind == 'S' && e.text != request; });
    const std::string statuses = Texts(received, 'S');
    // Three data statuses, as many as there are percentages below 100, and then the end. Only the
    // start is compared because "Готово" may be repeated.
    EXPECT_EQ(statuses.rfind("Получение данных | Получение данных | Получение данных | Готово", 0), 0u) << statuses;
    EXPECT_TRUE(Texts(events, 'E').empty());
}

TEST(ArchiveModule, AHeaderOfNoValuesGivesAnEmptyBlockAndTheEnd) {
    Download d(PeerScript().Send(SignalHeaderPacket(0, TestSignal("Канал 1"))).Stall());
    ASSERT_TRUE(d.Request());
    ASSERT_TRUE(d.callback->WaitFor([](const auto& events) {
        return std::any_of(events.begin(), events.end(), [](const auto& e) { return e.kind == 'P' && e.number == 100; });
    }));
    const auto events = d.callback->Events();
    std::string kinds;
    for (const auto& e : events)
        if (e.kind == 'H' || e.kind == 'D') kinds += e.kind;
    // Even without values the callback gets one data block, an empty one, so it hears the same
    // sequence as for a signal with data.
    EXPECT_EQ(kinds, "HD");
    EXPECT_EQ(d.callback->Of('D')[0].number, 0);
    const std::string statuses = Texts(events, 'S');
    // Searched for anywhere in the text, since the status of the requesting thread may stand
    // before these two.
    EXPECT_NE(statuses.find("Получение данных | Данных не найдено"), std::string::npos) << statuses;
}

TEST(ArchiveModule, AClosedPortIsSaidByTheSocketThenByTheRequest) {
    const std::uint16_t port = ClosedPort();
    NetworkDataModule module(QuickSettings(port));
    auto callback = std::make_shared<ProgressLog>();
    callback->finishAt = 0;  // an error does not finish this callback: every report is heard
    module.SetProgressCallback(callback);
    const int index = module.AddServer("127.0.0.1", "127.0.0.1");
    EXPECT_FALSE(module.RequestSignal(std::size_t(index), 0, SignalRequestInfo("К", 0, 1, Averaging::None, 0)));
    const auto errors = callback->Of('E');
    // One failure gives two reports: first the socket's error with its code, then the request's
    // own message naming the server.
    ASSERT_EQ(errors.size(), 2u) << Texts(callback->Events(), 'E');
    EXPECT_EQ(errors[0].text.rfind("Ошибка: WSAECONNREFUSED: ", 0), 0u) << errors[0].text;
    EXPECT_EQ(errors[1].text, "Не удалось соединиться с сервером 127.0.0.1");
    // The progress ends at 100 after a failure too, so that value alone does not tell success; the
    // error events do.
    EXPECT_EQ(Percents(callback->Events()).back(), 100);
    EXPECT_FALSE(module.ReceiverRunning());
}

TEST(ArchiveModule, ANewCallbackCancelsTheUnfinishedOne) {
    NetworkDataModule module(QuickSettings(ClosedPort()));
    auto first = std::make_shared<ProgressLog>();
    auto second = std::make_shared<ProgressLog>();
    module.SetProgressCallback(first);
    module.SetProgressCallback(first);  // the same one again: nothing to cancel
    EXPECT_TRUE(first->Events().empty());
    module.SetProgressCallback(second);
    // Replacing an unfinished callback tells the old one an error and a progress of 100, so
    // whoever waits on it learns that nothing more will come.
    ASSERT_EQ(first->Of('E').size(), 1u);
    EXPECT_EQ(first->Of('E')[0].text, "Отменено следующей операцией");
    EXPECT_EQ(Percents(first->Events()), std::vector<int>{100});
    // A finished callback is not told again.
    second->finished = true;
    // Setting no callback also replaces the current one, and only its finished flag keeps it from
    // being told of a cancellation.
    module.SetProgressCallback(nullptr);
    EXPECT_TRUE(second->Events().empty());
}

TEST(ArchiveModule, ARequestThroughTheRelayArrivesFramedForItsServer) {
    ArchivePeer relay(SyntheticRecord{}, RelayOptions());
    NetworkDataModule module(QuickSettings(relay.Port()));
    auto callback = std::make_shared<ProgressLog>();
    module.SetProgressCallback(callback);
    const int index = module.AddServer("archive", "10.1.2.3<127.0.0.1");
    ASSERT_TRUE(module.RequestSignal(std::size_t(index), 0, SignalRequestInfo("Канал 2", 0, 2, Averaging::None, 0)));
    ASSERT_TRUE(callback->WaitFor([](const auto& events) {
        return std::any_of(events.begin(), events.end(), [](const auto& e) { return e.kind == 'P' && e.number >= 100; });
    }));
    const std::vector<RelayFrameSeen> frames = relay.Frames(0);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_TRUE(frames[0].valid);
    EXPECT_EQ(FormatIPv4(frames[0].target), "10.1.2.3");
    // The type of a packet is the 32-bit number at offset 4, so this shows that the framed packet
    // is the signal request itself.
    EXPECT_EQ(ReadU32(frames[0].packet.data() + 4), ARCH_SIGNAL_REQUEST);
    std::size_t values = 0;
    for (const auto& e : callback->Of('D')) values += e.values.size();
    EXPECT_EQ(values, 200u);  // 2 s at 100 Hz
}

TEST(ArchiveModule, EveryServerIsSavedWhetherItHasASignalListOrNot) {
    ArchivePeer relay(SyntheticRecord{}, RelayOptions());
    const std::string prefix = "ArchiveModuleTest";
    {
        NetworkDataModule module(QuickSettings(relay.Port()));
        for (int i = 0; i < 12; ++i) {
            // Only the first three servers have a relay, and it is the local peer, so their signal
            // lists can be fetched. The other nine are merely stored and are never asked for
            // anything.
            const std::string address = "10.0.0." + std::to_string(i + 1) + (i < 3 ? "<127.0.0.1" : "");
            ASSERT_EQ(module.AddServer("Сервер " + std::to_string(i + 1), address), i);
        }
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(module.RequestSignalList(i).size(), 3u) << i;
        // Saved with three servers holding a signal list and nine without, then the module is
        // destroyed, so what is loaded below can come only from the settings store.
        module.SaveServerList(prefix);
    }
    orv::registry::Profile profile;
    EXPECT_EQ(profile.getInt(ServerListSection(prefix), "Count"), 12u);
    EXPECT_EQ(profile.getString(ServerListSection(prefix), "Proxy1"), "127.0.0.1");
    EXPECT_EQ(profile.getString(ServerListSection(prefix), "Proxy12"), "0.0.0.0");

    NetworkDataModule loaded(QuickSettings(relay.Port()));
    loaded.LoadServerList(prefix);
    const std::vector<ArchiveServerEntry> servers = loaded.Servers();
    ASSERT_EQ(servers.size(), 12u);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(servers[std::size_t(i)].name, "Сервер " + std::to_string(i + 1));
        EXPECT_EQ(FormatIPv4(servers[std::size_t(i)].server), "10.0.0." + std::to_string(i + 1));
        EXPECT_EQ(FormatIPv4(servers[std::size_t(i)].relay), i < 3 ? "127.0.0.1" : "0.0.0.0");
    }
}

TEST(ArchiveModule, ALoadedListSkipsNamelessAndBrokenEntries) {
    const std::string prefix = "ArchiveModuleBroken";
    orv::registry::Profile profile;
    const std::string section = ServerListSection(prefix);
    // Entry 2 has a good address but no name, and entry 3 has a name but no readable address; both
    // are passed over without ending the load, so entry 4 is still reached. That one has no Proxy4
    // key, which does not make it broken.
    profile.writeStrings(section, {{"Name1", "a"}, {"IP1", "10.0.0.1"}, {"Proxy1", "0.0.0.0"},
                                   {"Name2", ""},  {"IP2", "10.0.0.2"}, {"Name3", "c"},
                                   {"IP3", "x"},   {"Name4", "d"},      {"IP4", "10.0.0.4"}});
    // Far more entries than are stored, and above 2147483647, the largest signed 32-bit number.
    // The load must still come to an end and give just the two good entries.
    profile.writeInt(section, "Count", 4000000000u);
    NetworkDataModule module(QuickSettings(ClosedPort()));
    module.LoadServerList(prefix);
    EXPECT_EQ(module.GetServerNames(), (std::vector<std::string>{"a", "d"}));
}

}  // namespace
