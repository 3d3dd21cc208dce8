// The OPC client library on the simulated stand: the RPC ping, the servers a
// host lists and the connection to one, a client's group with its items and
// their texts, and the browser of a server's address space.

#include <gtest/gtest.h>

#include <boost/exception/get_error_info.hpp>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <future>
#include <set>
#include <thread>

#include "host/opc/kelo/client.h"
#include "host/opc/tests/kelotest.h"

using namespace kelotest;

namespace {

using Clock = std::chrono::steady_clock;

// The type of the exception a call throws, by its location being known; "" when it throws none.
template <class Call>
std::string ThrownBy(Call call) {
    try {
        call();
    } catch (const kelo::host::host_unreachable& e) {
        return boost::get_error_info<boost::throw_file>(e) && boost::get_error_info<boost::throw_line>(e) &&
                       boost::get_error_info<boost::throw_function>(e)
                   ? "host_unreachable"
                   : "host_unreachable without its location";
    } catch (const kelo::host::opc_enum_unavailable& e) {
        return boost::get_error_info<boost::throw_function>(e) ? "opc_enum_unavailable" : "no location";
    } catch (const kelo::create_instance_failed& e) {
        return boost::get_error_info<boost::throw_function>(e) ? "create_instance_failed" : "no location";
    } catch (const kelo::client::browser::impl::browse_failed& e) {
        return boost::get_error_info<boost::throw_function>(e) ? "browse_failed" : "no location";
    } catch (const std::exception& e) {
        return std::string("other: ") + e.what();
    }
    return {};
}

std::shared_ptr<kelo::server> Find(kelo::host& host, const std::string& progId) {
    for (auto& s : host.browse())
        if (s->progid() == progId) return s;
    return nullptr;
}

class Kelo : public ::testing::Test {
protected:
    std::shared_ptr<kelo::session> Connect(const std::string& host = kStand, const std::string& progId = kServer) {
        auto h = std::make_shared<kelo::host>(stand.spy, host);
        auto s = Find(*h, progId);
        return s ? s->connect() : nullptr;
    }
    Stand stand;
};

// ---- the RPC ping ---------------------------------------------------------------------------------------

TEST_F(Kelo, PingTellsWhetherTheHostAnswersWithTheCodeAndItsText) {
    struct Case {
        const char* host;
        HRESULT probe;  // what the host's activation service says (S_OK: the stand's own answer)
        bool reachable;
        HRESULT code;
        const char* text;
    } const cases[] = {
        {kStand, S_OK, true, S_OK, "Операция успешно завершена."},
        // Not knowing the probe's class proves that the service is there.
        {kStand, REGDB_E_CLASSNOTREG, true, S_OK, "Операция успешно завершена."},
        {"down", S_OK, false, HR_RPC_SERVER_UNAVAILABLE, "Сервер RPC недоступен."},
        {"nowhere", S_OK, false, HR_RPC_SERVER_UNAVAILABLE, "Сервер RPC недоступен."},
        {kStand, E_ACCESSDENIED, false, E_ACCESSDENIED, "Отказано в доступе."},
        // The message queue's codes have no text.
        {kStand, hr(0xC00E0002), false, hr(0xC00E0002), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + std::string(" ") + std::to_string(c.probe));
        stand.spy->probeAnswer = c.probe;
        const auto r = kelo::utils::rpc_ping(stand.spy, c.host, 2000);
        EXPECT_EQ(r.value, c.reachable);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.message, c.text);
    }
    EXPECT_EQ(kelo::utils::message_text(hr(0xC00E0002)), "");
}

TEST_F(Kelo, ASilentHostIsUnreachableAfterTheTimeoutAndItsLateAnswerIsNeverSeen) {
    stand.spy->HoldProbes();
    const auto start = Clock::now();
    const auto late = kelo::utils::rpc_ping(stand.spy, kStand, 50);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_FALSE(late.value);
    EXPECT_EQ(late.code, HR_RPC_SERVER_UNAVAILABLE);
    EXPECT_EQ(late.message, "Сервер RPC недоступен.");

    // The host answers after all: the abandoned worker finishes on its own,
    // and the next ping hears the host itself, not that answer.
    stand.spy->probeAnswer = E_ACCESSDENIED;
    stand.spy->Release();
    while (stand.spy->probesDone < 1) std::this_thread::yield();
    stand.spy->probeAnswer = S_OK;
    EXPECT_EQ(kelo::utils::rpc_ping(stand.spy, kStand, 5000).code, S_OK);
}

TEST_F(Kelo, AnAsynchronousPingAnswersOnItsOwnThreadAndOwnsWhatItWasGiven) {
    std::promise<std::pair<kelo::utils::obtained_return<bool>, std::thread::id>> answered;
    {
        std::string host = "down";
        const int timeout = 200;
        kelo::utils::rpc_ping_async(stand.spy, host, timeout, [&answered](kelo::utils::obtained_return<bool> r) {
            answered.set_value({std::move(r), std::this_thread::get_id()});
        });
        host.assign(64, 'x');  // the caller's text changes and goes: the ping has its own copy
    }
    auto f = answered.get_future();
    ASSERT_EQ(f.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto [r, thread] = f.get();
    EXPECT_NE(thread, std::this_thread::get_id());
    EXPECT_FALSE(r.value);
    EXPECT_EQ(r.code, HR_RPC_SERVER_UNAVAILABLE);
}

// ---- hosts, servers and sessions -----------------------------------------------------------------------

TEST_F(Kelo, AHostListsItsServersInTheEnumeratorsOrderEachKeepingItsHost) {
    std::list<std::shared_ptr<kelo::server>> servers;
    {
        auto host = std::make_shared<kelo::host>(stand.spy, kStand);
        servers = host->browse();
    }
    ASSERT_EQ(servers.size(), 3u);
    std::vector<std::string> progIds, descriptions;
    for (auto& s : servers) {
        progIds.push_back(s->progid());
        descriptions.push_back(s->description());
        // The host went out of its scope; every server keeps it.
        EXPECT_EQ(s->get_host()->name(), kStand);
    }
    EXPECT_EQ(progIds, (std::vector<std::string>{kServer, kSecond, kFlat}));
    EXPECT_EQ(descriptions.front(), kServerDescription);
    EXPECT_EQ(servers.front()->clsid(), kStandClsid);

    // A host that offers none lists none; the others fail by their own types, with their location.
    EXPECT_TRUE(std::make_shared<kelo::host>(stand.spy, "empty")->browse().empty());
    EXPECT_EQ(ThrownBy([&] { std::make_shared<kelo::host>(stand.spy, "down")->browse(); }), "host_unreachable");
    EXPECT_EQ(ThrownBy([&] { std::make_shared<kelo::host>(stand.spy, "bare")->browse(); }), "opc_enum_unavailable");
    // A host that answers the ping and then no more is unreachable, not without an enumerator.
    stand.spy->probeAnswer = REGDB_E_CLASSNOTREG;
    EXPECT_EQ(ThrownBy([&] { std::make_shared<kelo::host>(stand.spy, "down")->browse(); }), "host_unreachable");
}

TEST_F(Kelo, ConnectingPingsFirstAndTellsAHostThatStoppedAnsweringFromARefusedServer) {
    auto host = std::make_shared<kelo::host>(stand.spy, kStand);
    const auto server = Find(*host, kServer);
    ASSERT_TRUE(server);

    auto session = server->connect();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->name(), kServerDescription);
    EXPECT_EQ(session->host_name(), kStand);
    ASSERT_TRUE(session->server());
    EXPECT_EQ(stand.spy->connects, 1);

    stand.sim->RefuseServerCreation(kStand, kServer, CO_E_SERVER_EXEC_FAILURE);
    EXPECT_EQ(ThrownBy([&] { server->connect(); }), "create_instance_failed");
    EXPECT_EQ(stand.spy->connects, 2);

    // The host stopped answering since the listing: nothing is created on it.
    stand.sim->SetReachable(kStand, false);
    EXPECT_EQ(ThrownBy([&] { server->connect(); }), "host_unreachable");
    EXPECT_EQ(stand.spy->connects, 2);
}

// ---- a client's group -----------------------------------------------------------------------------------

TEST_F(Kelo, ItemsTakeHandlesOneTwoThreeAndARefusedItemIsNotKept) {
    auto session = Connect();
    ASSERT_TRUE(session);
    stand.sim->RefuseItem(kStand, kServer, "Line1.Press", OPC_E_BADRIGHTS);
    kelo::client client(session, 1000);
    auto& group = *client.get_group();

    kelo::client::group::item* temp = group.add_item("Line1.Temp");
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(temp->name(), "Line1.Temp");
    {
        // Uncertain and empty until the server's first report, which brings the value it has.
        std::lock_guard read(group.mutex());
        if (temp->quality() == OPC_QUALITY_UNCERTAIN)
            EXPECT_TRUE(temp->value().isEmpty());
        else
            EXPECT_EQ(temp->value(), Variant(20.5f));
    }
    // Refused with the item's own code, or by a name the server does not know: null, nothing kept.
    EXPECT_EQ(group.add_item("Line1.Press"), nullptr);
    EXPECT_EQ(group.find("Line1.Press"), nullptr);
    EXPECT_EQ(group.add_item("Line1.Nothing"), nullptr);
    kelo::client::group::item* setpoint = group.add_item("Line2.Setpoint");
    ASSERT_NE(setpoint, nullptr);
    // A call that fails as a whole gives null too.
    stand.spy->addItemsFailure = E_FAIL;
    EXPECT_EQ(group.add_item("Line2.Mode"), nullptr);
    stand.spy->addItemsFailure = S_OK;
    EXPECT_NE(group.add_item("Line2.Mode"), nullptr);

    EXPECT_EQ(stand.spy->clientHandles(), (std::vector<OPCHANDLE>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(group.find("Line1.Temp"), temp);
    EXPECT_NE(temp->server_handle(), setpoint->server_handle());
}

TEST_F(Kelo, AChangeReachesEveryListenerInOrderWithTheItemAlreadyUpdated) {
    struct Heard {
        int listener;
        std::string name, value, type, quality;
        bool stamped;
        std::thread::id thread;
    };
    // Made before the client, so that they outlive its listeners.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<Heard> heard;
    auto session = Connect();
    ASSERT_TRUE(session);
    kelo::client client(session, 1000);
    auto& group = *client.get_group();
    ASSERT_NE(group.add_item("Line2.Setpoint"), nullptr);
    ASSERT_NE(group.add_item("Line2.Mode"), nullptr);

    for (int listener : {1, 2})
        group.connect_changed([&, listener](kelo::client::group::item* item) {
            Heard h;
            {
                std::lock_guard read(item->get_group()->mutex());
                h = {listener, item->name(), item->value_text(), item->type_text(), item->quality_text(),
                     item->time() != 0, std::this_thread::get_id()};
            }
            std::lock_guard lock(mutex);
            heard.push_back(h);
            cv.notify_all();
        });

    // Another client writes: the server reports the new value to the group
    // (after, or with, the values the items had when they were added).
    ASSERT_EQ(WriteThroughOwnGroup(*stand.sim, kStand, kStandClsid, "Line2.Setpoint", Variant(42.25)), S_OK);
    std::unique_lock lock(mutex);
    auto written = [&] {
        std::vector<Heard> w;
        for (const Heard& h : heard)
            if (h.name == "Line2.Setpoint" && h.value == "42.25") w.push_back(h);
        return w;
    };
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(60), [&] { return written().size() >= 2; }));
    const std::vector<Heard> news = written();
    lock.unlock();  // a listener called meanwhile takes it
    EXPECT_EQ(news[0].listener, 1);
    EXPECT_EQ(news[1].listener, 2);
    for (const Heard& h : news) {
        EXPECT_EQ(h.name, "Line2.Setpoint");
        EXPECT_EQ(h.value, "42.25");
        EXPECT_EQ(h.type, "VT_R8");
        EXPECT_EQ(h.quality, "GOOD");
        EXPECT_TRUE(h.stamped);
        EXPECT_NE(h.thread, std::this_thread::get_id());
    }
}

TEST_F(Kelo, ADestroyedClientRemovesItsGroupAndCallsNoListenerAfterwards) {
    auto session = Connect();
    ASSERT_TRUE(session);
    orv::opc::ServerStatus status;
    // Values change all the time while clients come and go: a listener whose
    // counter has gone is never called (AddressSanitizer watches).
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int i = 0; writing; ++i)
            WriteThroughOwnGroup(*stand.sim, kStand, kStandClsid, "Line2.Setpoint", Variant(double(i)));
    });
    for (int round = 0; round < 20; ++round) {
        auto heard = std::make_unique<std::atomic<int>>(0);
        {
            kelo::client client(session, 10);
            ASSERT_NE(client.get_group()->add_item("Line2.Setpoint"), nullptr);
            client.get_group()->connect_changed([counter = heard.get()](kelo::client::group::item*) { ++*counter; });
            // Changes are arriving when the client goes.
            const auto bound = Clock::now() + std::chrono::seconds(60);
            while (*heard == 0 && Clock::now() < bound) std::this_thread::yield();
            EXPECT_GT(*heard, 0);
            ASSERT_EQ(session->server()->GetStatus(status), S_OK);
            EXPECT_GE(status.groupCount, 1u);
        }
        heard.reset();
    }
    writing = false;
    writer.join();
    ASSERT_EQ(session->server()->GetStatus(status), S_OK);
    EXPECT_EQ(status.groupCount, 0u);
}

// ---- texts of an item -----------------------------------------------------------------------------------

TEST(KeloTexts, ValuesAreShownByTheirOwnType) {
    using namespace orv::com;
    struct Case {
        VarType type;
        Variant value;
        const char* text;
    } const cases[] = {
        {VT_EMPTY, Variant(), ""},
        {VT_UI1, Variant(std::uint8_t(65)), "65"},  // digits, not a character
        {16 /* VT_I1 */, Variant(std::int32_t(-1)), "-1"},
        {16, Variant(std::uint8_t(0xFF)), "-1"},  // its own width and sign
        {18 /* VT_UI2 */, Variant(std::int32_t(-1)), "65535"},
        {VT_I2, Variant(std::int16_t(-32768)), "-32768"},
        {VT_I4, Variant(std::int32_t(-7)), "-7"},
        {VT_UI4, Variant(std::uint32_t(4000000000u)), "4000000000"},
        {VT_I8, Variant(-9000000000ll), "-9000000000"},
        {VT_UI8, Variant(18000000000000000000ull), "18000000000000000000"},
        {VT_R4, Variant(0.1f), "0.100000001"},
        {VT_R8, Variant(0.1), "0.10000000000000001"},
        {VT_R8, Variant(42.25), "42.25"},
        {VT_BSTR, Variant("Стоп"), "Стоп"},
        {VT_BOOL, Variant(true), "true"},
        {VT_BOOL, Variant(false), "false"},
        {VT_ARRAY | VT_R8, Variant(FloatArray{1.0f}), "unsupported"},
        {VT_ARRAY | VT_R4, Variant(FloatArray{1.0f}), "unsupported"},
        {VT_BYREF | VT_I4, Variant(std::int32_t(1)), "unsupported"},
        {0x1000 | VT_I4 /* VT_VECTOR */, Variant(std::int32_t(1)), "unsupported"},
        {VT_DISPATCH, Variant(), "unsupported"},
        {7 /* VT_DATE */, Variant(1.0), "unsupported"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(kelo::value_text(c.type, c.value), c.text);
    }
}

TEST(KeloTexts, TypesAndQualitiesAreNamedByTheirExactCode) {
    struct TypeCase {
        VarType type;
        const char* name;
    } const types[] = {
        {0, "VT_EMPTY"},        {5, "VT_R8"},        {11, "VT_BOOL"},         {16, "VT_I1"},
        {23, "VT_UINT"},        {37, "VT_INT_PTR"},  {73, "VT_VERSIONED_STREAM"}, {0xFFF, "VT_BSTR_BLOB"},
        {0x2000, "VT_ARRAY"},   {0x4000, "VT_BYREF"}, {0x2005, "undefined"},  {15, "undefined"},
        {39, "undefined"},
    };
    for (const TypeCase& t : types) EXPECT_EQ(kelo::type_text(t.type), t.name) << t.type;
    struct QualityCase {
        Quality quality;
        const char* name;
    } const qualities[] = {
        {0xC0, "GOOD"}, {0xC1, "undefined"}, {0x40, "UNCERTAIN"}, {0x00, "BAD"},
        {0x20, "WAITING_FOR_INITIAL_DATA"}, {0xD8, "LOCAL_OVERRIDE"}, {0x41, "undefined"}, {0x1C0, "undefined"},
    };
    for (const QualityCase& q : qualities) EXPECT_EQ(kelo::quality_text(q.quality), q.name) << q.quality;
}

TEST(KeloTexts, ATimeIsShownInLocalTimeAndNothingBeforeTheFirstValue) {
    const char* oldTz = std::getenv("TZ");
    const std::string savedTz = oldTz ? oldTz : "";
    const std::string savedLocale = std::setlocale(LC_TIME, nullptr);
    setenv("TZ", "UTC-3", 1);
    tzset();
    std::setlocale(LC_TIME, "C");
    // 2025-12-31 21:30:05 UTC is the first day of the new year three hours east.
    const FileTime stamp = FileTimeFromUnixMs(1767216605000ll);
    EXPECT_EQ(kelo::time_text(stamp), "01/01/26 00:30:05");
    EXPECT_EQ(kelo::time_text(0), "");
    std::setlocale(LC_TIME, savedLocale.c_str());
    if (oldTz) setenv("TZ", savedTz.c_str(), 1);
    else unsetenv("TZ");
    tzset();
}

// ---- the browser ---------------------------------------------------------------------------------------

TEST_F(Kelo, TheBrowserWalksTheAddressSpaceLevelByLevel) {
    auto session = Connect();
    ASSERT_TRUE(session);
    kelo::client client(session, 1000);
    auto root = client.get_browser()->root();
    EXPECT_EQ(root->name(), "");
    EXPECT_EQ(root->full_name(), "");

    auto names = [](const std::list<std::shared_ptr<kelo::client::browser::item>>& items) {
        std::vector<std::string> out;
        for (auto& i : items) out.push_back(i->name());
        return out;
    };
    HRESULT code = E_FAIL;
    const auto branches = root->browse(0, true, "", orv::com::VT_EMPTY, &code);
    EXPECT_EQ(names(branches), (std::vector<std::string>{"Line1", "Line2", "Empty"}));
    for (auto& b : branches) EXPECT_FALSE(b->is_leaf());
    const auto top = root->browse(1, false, "", orv::com::VT_EMPTY);
    ASSERT_EQ(names(top), std::vector<std::string>{"Top"});
    EXPECT_TRUE(top.front()->is_leaf());
    EXPECT_EQ(top.front()->full_name(), "Top");  // no leading "."
    EXPECT_EQ(root->children().size(), 3u);      // only what was remembered

    const auto line1 = branches.front();
    const auto leaves = line1->browse(1, true, "", orv::com::VT_EMPTY);
    EXPECT_EQ(names(leaves), (std::vector<std::string>{"Temp", "Press"}));
    EXPECT_EQ(leaves.front()->full_name(), "Line1.Temp");
    EXPECT_EQ(leaves.front()->parent(), line1);
    // Filters by name and by data type.
    EXPECT_EQ(names(line1->browse(1, false, "T*", orv::com::VT_EMPTY)), std::vector<std::string>{"Temp"});
    EXPECT_TRUE(branches.back()->browse(1, false, "", orv::com::VT_EMPTY, &code).empty());
    EXPECT_TRUE(orv::com::succeeded(code));  // an empty branch is no failure

    // Remembered twice unless cleared between.
    line1->browse(1, true, "", orv::com::VT_EMPTY);
    EXPECT_EQ(names(line1->children()), (std::vector<std::string>{"Temp", "Press", "Temp", "Press"}));
    line1->clear_children();
    EXPECT_TRUE(line1->children().empty());

    // A server that went away: nothing, and the code says why.
    stand.sim->RestartServer(kStand, kServer);
    EXPECT_TRUE(line1->browse(1, true, "", orv::com::VT_EMPTY, &code).empty());
    EXPECT_EQ(code, RPC_E_DISCONNECTED);
    EXPECT_TRUE(line1->children().empty());
}

TEST_F(Kelo, AServerWithoutBrowsingFailsItsFirstBrowserAndKeepsItsGroup) {
    auto session = Connect(kStand, kFlat);
    ASSERT_TRUE(session);
    kelo::client client(session, 1000);
    EXPECT_EQ(ThrownBy([&] { client.get_browser(); }), "browse_failed");
    EXPECT_NE(client.get_group()->add_item("Level"), nullptr);
}

}  // namespace
