// The sensor memory: its layout byte by byte, the module numbering, mailbox
// slots, the descriptor records, and the request exchange against the
// stand's bus.
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <set>

#include <unistd.h>

#include "components/sensors/tests/sensortest.h"

using namespace sensortest;
using namespace orv::sensors;

namespace {

// This program's memory names never meet another's.
const bool kPrefixSet = [] {
    // The process id keeps two runs at the same time apart. This initialiser runs before main, so
    // the variable is set before any test opens a memory. The form "sensors_tests.123." is one
    // IsSafeNamePart accepts, as the last memory test checks.
    const std::string prefix = "sensors_tests." + std::to_string(::getpid()) + ".";
    return ::setenv("CORVANE_SHM_PREFIX", prefix.c_str(), 1) == 0;
}();

// A zeroed memory of our own.
struct Memory {
    // Held on the heap because the layout comes to 187908 bytes, too much to put on the stack
    // lightly.
    std::unique_ptr<SensorSharedMemory> m = std::make_unique<SensorSharedMemory>();
    // Zero means unused here: a converter serial of 0 is a free entry and a module node of 0 is a
    // record not in use, so a test fills in only the records it needs.
    Memory() { std::memset(m.get(), 0, sizeof *m); }
    SensorSharedMemory& operator*() { return *m; }
    // r is the position of the record in the table, not the number ModuleNumber gives it, and it
    // is not checked against the table's size.
    void module(int r, std::int32_t type, std::uint64_t serial, int converter, int node) {
        m->modules[r].typeCode = type;
        m->modules[r].setSerial(serial);
        m->modules[r].converterIndex = converter;
        m->modules[r].node = node;
    }
};

// One image is written by hand at fixed offsets, the other through the struct's fields, and the
// two are compared byte by byte. A field that moves, grows or gains padding shows up as a
// differing byte.
TEST(SensorMemoryLayout, EveryFieldLiesAtItsOffset) {
    ASSERT_TRUE(kPrefixSet);
    std::vector<std::uint8_t> bytes(kSensorMemoryBytes, 0);
    auto put = [&](std::size_t at, std::uint32_t v) { PutU32(&bytes[at], v); };
    put(4, 17);           // module index
    put(8, 0xFFFFFFFF);   // command -1
    put(16, 1);           // status
    put(20, 3);           // converter index
    put(24, 0xFFFFFFFF);
    put(28, 40);
    put(32, 32);
    bytes[36] = 0xA1;     // first stream
    // The first stream's area is 17384 bytes long and starts at 36, which puts the second one at
    // 36 + 17384 = 17420.
    bytes[17420] = 0xB2;  // second stream
    // This is where the serial lies. The module records start only 20 bytes later, at 37076, which
    // is less than one 84-byte step, so 34872 is the place of the first serial and not the start
    // of a whole entry.
    put(34872 + 84 * 26, 0x1a2b);  // the last converter entry, at 37056
    put(37076 + 32 * 999 + 0, 16);            // the last module record
    put(37076 + 32 * 999 + 4, 0x89ABCDEF);    // serial, low half
    put(37076 + 32 * 999 + 8, 0x01234567);    // serial, high half
    put(37076 + 32 * 999 + 24, 26);
    put(37076 + 32 * 999 + 28, 5);
    // A mailbox is 20 slots of 220 bytes, hence the step of 4400. The sum is 69108 + 114400 + 4180
    // = 187688.
    const std::size_t slot = 69108 + 4400 * 26 + 220 * 19;  // mailbox 26, slot 19
    put(slot + 0, 1);
    put(slot + 4, 5);
    put(slot + 8, 204);
    put(slot + 12, 4);
    put(slot + 16, 0x1a2b);
    put(slot + 20, 0xFFFFFFFF);
    // The last slot ends the memory exactly: 187688 + 220 = 187908. Anything added behind the
    // mailboxes breaks this line.
    ASSERT_EQ(slot + 220, kSensorMemoryBytes);

    SensorSharedMemory built;
    // Clears padding as well as fields, since the comparison below reads every byte of the struct
    // and not only those assigned.
    std::memset(&built, 0, sizeof built);
    built.request.moduleIndex = 17;
    built.request.command = kCommandWrite;
    built.request.status = 1;
    built.request.converterIndex = 3;
    built.request.minusOne = -1;
    built.request.firstLength = 40;
    built.request.secondLength = 32;
    built.request.first[0] = 0xA1;
    built.request.second[0] = 0xB2;
    built.converters.serial(26) = 0x1a2b;
    built.modules[999].typeCode = 16;
    built.modules[999].setSerial(0x0123456789ABCDEFull);
    built.modules[999].converterIndex = 26;
    built.modules[999].node = 5;
    ModuleCommand& c = built.mailboxes[26].slots[19];
    c.busy = 1;
    c.node = 5;
    c.registerAddress = 204;
    c.dataBytes = 4;
    c.converterSerial = 0x1a2b;
    PutU32(c.data, 0xFFFFFFFF);

    const auto* raw = reinterpret_cast<const std::uint8_t*>(&built);
    // The assertion stops at the first differing byte, so the offset it prints points at the first
    // field out of place.
    for (std::size_t i = 0; i < kSensorMemoryBytes; ++i)
        ASSERT_EQ(raw[i], bytes[i]) << "byte " << i;
}

// Serial 0x1a comes before 0x2b although it stands later in the table, so its module on node 9 is
// number 0. The two on 0x2b follow by node: 4 is number 1 and 7 is number 2. Neither the record's
// position nor the converter's plays a part.
TEST(SensorMemoryNumbering, ModulesCountByConverterSerialThenNode) {
    Memory mem;
    (*mem).converters.serial(0) = 0x2b;
    (*mem).converters.serial(1) = 0x1a;
    (*mem).converters.serial(2) = 0;  // a free entry counts for nothing
    mem.module(0, kTypeS1, 0x1111, 0, 7);
    mem.module(1, kTypeS2, 0xabc, 0, 4);
    mem.module(2, kTypeS1, 0x2222, 1, 9);
    mem.module(3, kTypeS1, 0x3333, 2, 1);  // on the free entry
    mem.module(4, kTypeS1, 0x4444, 1, 0);  // not in use
    EXPECT_EQ(ModuleNumber(*mem, 2), 0);
    EXPECT_EQ(ModuleNumber(*mem, 1), 1);
    EXPECT_EQ(ModuleNumber(*mem, 0), 2);
    EXPECT_EQ(ModuleNumber(*mem, 4), -1);
    // The first of a type, or the one with the serial asked for.
    EXPECT_EQ(FindModuleRecord(*mem, kTypeS1, 0), 0);
    // The search goes by record position, not by module number: the call above with serial 0 gives
    // record 0, which ModuleNumber counts last.
    EXPECT_EQ(FindModuleRecord(*mem, kTypeS1, 0x2222), 2);
    // Record 4 has this very serial and type, but its node is 0, so it is not found.
    EXPECT_EQ(FindModuleRecord(*mem, kTypeS1, 0x4444), -1);
    EXPECT_EQ(FindModuleRecord(*mem, kTypeS4G, 0), -1);
    // The temporary Memory lives until the whole expression has been evaluated, so the reference
    // stays valid during the call.
    EXPECT_FALSE(AnyConverter(*Memory()));
    EXPECT_TRUE(AnyConverter(*mem));
}

// A converter's channels carry its serial in lower-case hexadecimal after
// "orvS6" (some look for "ORVS6"); the serial itself is a plain number, the
// one the address change takes in decimal.
TEST(SensorChannelKeys, TheConverterSerialIsWrittenInLowerCaseHex) {
    struct Case {
        std::int32_t serial;
        const char* lower;
        const char* upper;
    };
    // 6699 is 0x1a2b (4096 + 2560 + 32 + 11). The value 10 shows that no zeros are put in front,
    // and 0x8000ABCD, negative as an int32, must come out as eight unsigned digits without a minus
    // sign.
    for (const Case& c : {Case{0x2b, "orvS6 2b", "ORVS6 2b"}, Case{6699, "orvS6 1a2b", "ORVS6 1a2b"},
                          Case{10, "orvS6 a", "ORVS6 a"}, Case{std::int32_t(0x8000ABCDu), "orvS6 8000abcd", "ORVS6 8000abcd"}}) {
        const ChannelKeys keys = ModuleChannelKeys(c.serial, "Термопара", 4);
        EXPECT_EQ(keys.lower, c.lower) << c.serial;
        EXPECT_EQ(keys.upper, c.upper) << c.serial;
        EXPECT_EQ(keys.channel, "Термопара (4)");
    }
    // The node is the channel's suffix as a decimal number.
    EXPECT_EQ(ModuleChannelKeys(0x2b, "Тензо", 12).channel, "Тензо (12)");

    // A converter named "orvS6 1a2b" in the table is the one whose serial is 6699.
    Memory mem;
    (*mem).converters.serial(3) = 6699;
    mem.module(0, kTypeS2, 0xabc, 3, 4);
    // The module record holds only the converter's table index, 3. FindModule follows it to the
    // serial, which is what the channel names are built from.
    const auto found = FindModule(*mem, kTypeS2, 0);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->converterSerial, 6699);
    EXPECT_EQ(ModuleChannelKeys(found->converterSerial, "Термопара", found->node).lower, "orvS6 1a2b");
}

// ---- descriptor records -----------------------------------------------------------------

std::vector<std::uint8_t> Record(int type, int length, std::uint32_t high = 0, std::uint8_t fill = 0) {
    // A length of 0 still needs room for the eight-byte head. The two writes below fill those
    // eight bytes, so a length of 1 to 7 must not be passed here.
    std::vector<std::uint8_t> r(std::size_t(length == 0 ? 8 : length), fill);
    PutU32(r.data(), MakeRecordHeader(type, length, high));
    // The second head word carries the type, so records of different types differ there even when
    // their fill is the same.
    PutU32(r.data() + 4, 0xC0DE0000u | std::uint32_t(type));
    return r;
}
std::vector<std::uint8_t> Join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ModuleDescriptorSet, ExampleStreamsMatchRecordByRecordAndSerialiseBack) {
    // The high argument sets the top ten bits of the header, and the thermocouple record below
    // sets just the lowest of them, bit 22. They must survive parsing and writing back although
    // they are neither type nor length.
    auto device = Record(kRecordDevice, 32, 0xFFC00000u, 0x11);
    // The set's type code is read from byte 8 of the device record and its node from byte 28.
    PutU32(device.data() + 8, kTypeS2);
    PutU32(device.data() + 28, 4);
    const auto channel1 = Record(kRecordChannel, 56, 0, 0x22);
    const auto channel2 = Record(kRecordChannel, 56, 0, 0x33);
    const auto tc = Record(kRecordThermocouple, 16, 0x00400000u, 0x44);
    const auto first = Join({device, channel1, channel2, tc});
    const auto second = Join({device, channel1, tc});

    ModuleDescriptorSet set;
    ASSERT_TRUE(set.Parse(first.data(), std::int32_t(first.size()), second.data(), std::int32_t(second.size())));
    EXPECT_EQ(set.first.size(), 4u);
    EXPECT_EQ(set.second.size(), 3u);
    // The first stream has two channel records and the second only one, and the count comes out as
    // 1.
    EXPECT_EQ(set.channelCount, 1);
    EXPECT_EQ(set.typeCode, kTypeS2);
    EXPECT_EQ(set.node, 4);

    std::vector<std::uint8_t> a(kFirstStreamBytes, 0xEE), b(kSecondStreamBytes, 0xEE);
    ASSERT_TRUE(set.Serialise(a.data(), a.size(), b.data(), b.size()));
    // The areas are larger than the streams, so only the front part is compared, high header bits
    // and fill included.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), a.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), b.begin()));
}

TEST(ModuleDescriptorSet, BareHeadsTakeEightBytesAndTrailingRecordsStay) {
    // A bare head (length field 0) in both streams, then a record only the first stream has.
    const auto bare = Record(kRecordCalibration, 0);
    const auto device = Record(kRecordDevice, 32);
    const auto own = Record(0x001, 12, 0, 0x5A);
    const auto first = Join({bare, device, own});
    const auto second = Join({bare, device});
    ModuleDescriptorSet set;
    ASSERT_TRUE(set.Parse(first.data(), std::int32_t(first.size()), second.data(), std::int32_t(second.size())));
    ASSERT_EQ(set.first.size(), 3u);
    EXPECT_EQ(set.first[0].span(), 8);
    // The bare head counts with its 8 bytes although its length field says 0: 8 + 32 + 12 = 52.
    EXPECT_EQ(set.FirstBytes(), first.size());
    // Both areas are exactly as long as their streams, so this also checks that a set filling its
    // area to the last byte is still written.
    std::vector<std::uint8_t> a(first.size()), b(second.size());
    ASSERT_TRUE(set.Serialise(a.data(), a.size(), b.data(), b.size()));
    EXPECT_EQ(a, first);  // the record without a partner goes back to the module too
    EXPECT_EQ(b, second);
}

TEST(ModuleDescriptorSet, StreamsThatDoNotHoldWholeRecordsAreRefused) {
    const auto device = Record(kRecordDevice, 32);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> first;
        std::int32_t firstLength;
        std::int32_t secondLength;
    };
    std::vector<Case> cases;
    // A record cannot be shorter than its own eight-byte head, and 0 is the one smaller value with
    // a meaning. Record makes a valid 8-byte record first and only then is the length field
    // overwritten. The stream is 32 + 8 = 40 bytes.
    for (int length = 1; length <= 7; ++length) {
        auto bad = Record(kRecordChannel, 8);
        PutU32(bad.data(), MakeRecordHeader(kRecordChannel, length));
        cases.push_back({"length field 1..7", Join({device, bad}), 40, 32});
    }
    // After the device record 60 - 32 = 28 bytes are left, but the channel record claims 56.
    cases.push_back({"record past its stream", Join({device, Record(kRecordChannel, 56)}), 60, 32});
    cases.push_back({"length beyond the first area", Join({device}), kFirstStreamBytes + 1, 32});
    // The lengths are signed, so the sign has to be checked before a length is used as a size,
    // where -4 would turn into a huge number.
    cases.push_back({"negative second length", Join({device}), 32, -4});
    for (auto& c : cases) {
        // Makes the buffer as long as the length claimed, so Parse has to refuse by its own checks
        // and reading up to that length stays inside the vector. A negative length counts as 0
        // here.
        c.first.resize(std::max<std::size_t>(c.first.size(), std::size_t(std::max(c.firstLength, 0))));
        ModuleDescriptorSet set;
        EXPECT_FALSE(set.Parse(c.first.data(), c.firstLength, device.data(), c.secondLength))
            << c.what;
        // A refusal must not leave behind the records read before the bad one, such as the device
        // record that opens the first stream.
        EXPECT_TRUE(set.empty()) << c.what;
    }
}

TEST(ModuleDescriptorSet, ASetBeyondTheAreasIsNotWritten) {
    ModuleDescriptorSet set;
    RecordItem big;
    big.header = MakeRecordHeader(0x002, 4000);
    // The payload leaves out the eight-byte head, which the record's length includes.
    big.payload.assign(4000 - 8, 0x7F);
    for (int i = 0; i < 5; ++i) set.first.push_back(big);  // 20000 bytes: beyond 17384
    std::vector<std::uint8_t> a(kFirstStreamBytes, 0xEE), b(kSecondStreamBytes, 0xEE);
    EXPECT_FALSE(set.Serialise(a.data(), a.size(), b.data(), b.size()));
    // The size is judged before anything is written: the area still holds its fill, without even
    // the four records that would have fitted.
    EXPECT_EQ(a, std::vector<std::uint8_t>(kFirstStreamBytes, 0xEE));
    set.first.resize(4);  // 16000 bytes fit
    EXPECT_TRUE(set.Serialise(a.data(), a.size(), b.data(), b.size()));
}

TEST(ModuleDescriptorSet, AFullThirtyTwoByteNameReadsAsThirtyTwoCharacters) {
    auto channel = Record(kRecordChannel, 56);
    const std::string name(32, 'N');
    // The name fills bytes 24 to 55, right up to the end of the record, with no terminating zero.
    // text must therefore stop at the given width.
    std::memcpy(channel.data() + 24, name.data(), 32);
    auto second = channel;
    ModuleDescriptorSet set;
    ASSERT_TRUE(set.Parse(channel.data(), 56, second.data(), 56));
    const RecordItem* r = set.Find(kRecordChannel);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->text(24, 32), name);
    // A field beyond the record reads 0 and is not written.
    EXPECT_EQ(r->i32(56), 0);
    // The second argument picks among records of the same type, counting from 0, so 1 asks for a
    // second channel record.
    EXPECT_EQ(set.Find(kRecordChannel, 1), nullptr);
}

// ---- exchanges with the stand's bus ----------------------------------------------------

class SensorExchange : public SensorTest {
protected:
    void SetUp() override {
        SensorTest::SetUp();
        bus->stop();  // the test pumps it
        std::string error;
        memory = SensorMemory::open(&error);
        ASSERT_NE(memory, nullptr) << error;
    }
    void TearDown() override { stop.interrupt(); }
    std::unique_ptr<SensorMemory> memory;
    Stopper stop;
};

// Ends a test's request at the end of its scope, also when an assertion left early.
struct InterruptOnExit {
    Stopper& stop;
    // A future from std::async waits in its destructor for the task to end. Locals are destroyed
    // in reverse order, so the guard must be declared after the future: then the interruption
    // comes first and the wait can finish.
    ~InterruptOnExit() { stop.interrupt(); }
};

TEST_F(SensorExchange, TheBusListsConvertersAndModulesAsItNumbersThem) {
    const SensorSharedMemory& m = memory->shared();
    EXPECT_EQ(m.converters.serial(0), 0x2b);
    EXPECT_EQ(m.converters.serial(1), 0x1a);
    const auto list = ListModules(m);
    ASSERT_EQ(list.size(), 8u);
    // The modules on 0x1a come first although that converter is entry 1. The last serial does not
    // fit into 32 bits, so it also checks that both halves are put together.
    const std::uint64_t serials[] = {0x2222, 0xabc, 0x1111, 0x3333, 0x4444, 0x3334, 0x5555, 0x777700000001};
    const auto modules = bus->modules();
    ASSERT_EQ(modules.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(list[i].serial, serials[i]) << i;
        EXPECT_EQ(list[i].index, static_cast<int>(i)) << i;
        EXPECT_EQ(modules[i].config.serial, serials[i]) << i;
    }
    EXPECT_EQ(modules[1].channel, host.position("Термопара (4)"));
}

TEST_F(SensorExchange, AForeignAnswerLeadsToAPauseAndTheSameRequestAgain) {
    bus->answerForeignOnce(2);
    ModuleDescriptorSet set;
    // The task writes into set, so set is declared before the future and must be left alone until
    // read.get() has returned.
    auto read = std::async(std::launch::async, [&] { return ReadDescriptor(*memory, stop, 1, Polling{}, set); });
    InterruptOnExit guard{stop};
    SensorRequestBlock& rq = memory->shared().request;
    // A request is open while its command is set and its status is still 0. The client's thread
    // and the test both touch the block, hence LoadShared.
    auto pending = [&] { return LoadShared(rq.command) == kCommandRead && LoadShared(rq.status) == 0; };
    ASSERT_TRUE(WaitReal(pending));
    bus->pump();  // answers for module 2
    // The answer overwrites the index the client had put there, which is how the client can tell
    // that it belongs to another module.
    EXPECT_EQ(LoadShared(rq.moduleIndex), 2);
    // The client's next poll sees the answer and lets the lock go.
    host.advance(20);
    // Taking the lock here shows that the client does not hold it during its pause, so others can
    // use the request block meanwhile. It is given back at once, as the client needs it for the
    // repeat.
    ASSERT_TRUE(WaitReal([&] {
        if (!memory->tryLock()) return false;
        memory->unlock();
        return true;
    }));
    // Nothing is asked again before 300 ms have passed; then the same request.
    for (int i = 0; i < 29; ++i) {
        // 29 steps of 10 ms bring the stand's clock to 290 ms, just short of the pause. The short
        // real wait after each step gives the client's thread a chance to ask too early.
        host.advance(10);
        EXPECT_FALSE(WaitReal(pending, 5)) << "after " << 10 * (i + 1) << " ms";
    }
    ASSERT_TRUE(WithinPeriods(host, pending, 10, 2));
    EXPECT_EQ(rq.moduleIndex, 1);
    bus->pump();
    ASSERT_TRUE(Finish(host, read));
    ASSERT_EQ(read.get(), Outcome::Answered);
    // Both the foreign answer and the right one count as reads, and the caller sees only one
    // Answered.
    EXPECT_EQ(bus->readCount(), 2u);
    EXPECT_EQ(set.moduleIndex, 1);
    EXPECT_EQ(set.typeCode, kTypeS2);
    EXPECT_EQ(set.converterIndex, 0);
}

TEST_F(SensorExchange, AnUnansweredRequestEndsAtItsPollLimitOrWhenInterrupted) {
    bus->setAnswering(false);
    ModuleDescriptorSet set;
    auto limited = std::async(std::launch::async,
                              [&] { return ReadDescriptor(*memory, stop, 0, Polling{.intervalMs = 20, .maxPolls = 3}, set); });
    InterruptOnExit guard{stop};
    ASSERT_TRUE(WaitReal([&] { return LoadShared(memory->shared().request.command) == kCommandRead; }));
    bus->pump();
    EXPECT_EQ(LoadShared(memory->shared().request.command), 0);  // taken, never answered
    ASSERT_EQ(bus->requestCount(), 1u);
    // The client needs three polls of 20 ms on the stand's clock. The loop moves that clock on and
    // waits a little real time between steps so that the client's thread can run. It stops as soon
    // as the result is there.
    for (int i = 0; i < 10 && limited.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready; ++i)
        host.advance(20);
    ASSERT_EQ(limited.get(), Outcome::TimedOut);
    // With no limit, only an interruption ends it; the lock is free afterwards.
    auto endless = std::async(std::launch::async, [&] { return ReadDescriptor(*memory, stop, 0, Polling{}, set); });
    EXPECT_EQ(endless.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    stop.interrupt();
    EXPECT_EQ(endless.get(), Outcome::Interrupted);
    // Getting the lock shows that an interrupted request does not keep it, which would block the
    // next client.
    EXPECT_TRUE(memory->tryLock());
    memory->unlock();
}

TEST_F(SensorExchange, AWriteChangesTheModuleAndIsAnsweredWithItsRecords) {
    ModuleDescriptorSet set;
    auto read = std::async(std::launch::async, [&] { return ReadDescriptor(*memory, stop, 1, Polling{}, set); });
    InterruptOnExit guard{stop};
    ASSERT_TRUE(WaitReal([&] { return LoadShared(memory->shared().request.command) != 0; }));
    bus->pump();
    ASSERT_TRUE(Finish(host, read));
    ASSERT_EQ(read.get(), Outcome::Answered);
    // The write sends the whole set, so it starts from records just read and changes one field.
    // This happens before the second task starts, because from then on the set belongs to that
    // task.
    set.Find(kRecordThermocouple)->setI32(8, 9);
    auto write = std::async(std::launch::async, [&] {
        return WriteDescriptor(*memory, stop, 1, set.converterIndex, Polling{.intervalMs = 100, .maxPolls = 500}, set);
    });
    // The first guard does not cover this future: it was declared earlier and is destroyed later,
    // after the future's destructor has already begun to wait.
    InterruptOnExit writeGuard{stop};
    ASSERT_TRUE(WaitReal([&] { return LoadShared(memory->shared().request.command) == kCommandWrite; }));
    bus->pump();
    ASSERT_TRUE(Finish(host, write));
    ASSERT_EQ(write.get(), Outcome::Answered);
    // The set now holds the records of the answer. That the module itself took the value is
    // checked separately below, on the stand's own copy.
    EXPECT_EQ(set.Find(kRecordThermocouple)->i32(8), 9);
    ASSERT_EQ(bus->writes().size(), 1u);
    EXPECT_EQ(FieldOf(bus->modules()[1].first, kRecordThermocouple, 8), 9);
}

TEST_F(SensorExchange, MailboxCommandsTakeTheFirstFreeSlotOrNone) {
    // Keeps the bus from emptying the slots while the test looks at them.
    bus->setDraining(false);
    SensorSharedMemory& m = memory->shared();
    ModuleMailbox& box = m.mailboxes[1];
    for (int s = 0; s < 5; ++s) box.slots[s].busy = kSlotReady;
    const std::int32_t words[] = {-1};
    // Slots 0 to 4 are taken, so the command goes into slot 5. One word makes 4 data bytes, and
    // the converter serial is looked up in the table from index 1.
    ASSERT_TRUE(PostModuleCommand(*memory, 1, 9, 204, words));
    const ModuleCommand& c = box.slots[5];
    EXPECT_EQ(c.busy, kSlotReady);
    EXPECT_EQ(c.node, 9);
    EXPECT_EQ(c.registerAddress, 204);
    EXPECT_EQ(c.dataBytes, 4);
    EXPECT_EQ(c.converterSerial, 0x1a);
    EXPECT_EQ(static_cast<std::int32_t>(GetU32(c.data)), -1);
    EXPECT_EQ(box.slots[6].busy, kSlotFree);

    for (auto& slot : box.slots) slot.busy = kSlotReady;
    // A copy of the whole mailbox, to show that a refused command changes no byte of any slot.
    std::vector<std::uint8_t> before(reinterpret_cast<std::uint8_t*>(&box),
                                     reinterpret_cast<std::uint8_t*>(&box) + sizeof box);
    EXPECT_FALSE(PostModuleCommand(*memory, 1, 9, 204, words));
    EXPECT_EQ(std::memcmp(before.data(), &box, sizeof box), 0);

    // The bus takes what is ready into the module's registers and frees the slots.
    bus->setDraining(true);
    bus->pump();
    // The command was posted by converter index and node, while the stand is asked by module
    // number. Number 0 is the first module on converter 0x1a.
    EXPECT_EQ(bus->registerValue(0, 204), -1);
    EXPECT_EQ(box.slots[19].busy, kSlotFree);
}

TEST_F(SensorExchange, ClientsPostingAtOnceNeverShareASlot) {
    bus->setDraining(false);
    // Two clients with ten commands each fill the mailbox's 20 slots exactly, so a slot used twice
    // would leave another one free or lose a command.
    constexpr int kEach = 10;
    auto post = [&](int node) {
        for (int i = 0; i < kEach; ++i) {
            // Each command can be checked from its own contents. Node 4 with i = 3 posts the words
            // 403 and 4 to register 312, and below 403 / 100 gives the node and 300 + 4 * 3 the
            // register. A slot mixed from two commands would not agree.
            const std::int32_t words[] = {node * 100 + i, node};
            EXPECT_TRUE(PostModuleCommand(*memory, 0, node, 300 + 4 * i, words));
        }
    };
    std::thread a(post, 4), b(post, 7);
    a.join();
    b.join();
    std::set<std::int32_t> seen;
    for (const ModuleCommand& c : memory->shared().mailboxes[0].slots) {
        ASSERT_EQ(c.busy, kSlotReady);
        // Each slot holds one client's command whole.
        const auto first = static_cast<std::int32_t>(GetU32(c.data));
        EXPECT_EQ(static_cast<std::int32_t>(GetU32(c.data + 4)), c.node);
        EXPECT_EQ(first / 100, c.node);
        EXPECT_EQ(c.registerAddress, 300 + 4 * (first % 100));
        seen.insert(first);
    }
    // Twenty different first words mean that no command was lost or written twice.
    EXPECT_EQ(seen.size(), std::size_t(2 * kEach));
}

TEST(SensorMemoryNames, APrefixThatIsNoPlainNameIsNotTaken) {
    EXPECT_TRUE(IsSafeNamePart("sensors_tests.123."));
    EXPECT_FALSE(IsSafeNamePart("../../etc/x"));
    EXPECT_FALSE(IsSafeNamePart("a b"));
    std::string error;
    // Opening a name that does not exist gives null and a reason. It does not create the memory.
    EXPECT_EQ(SensorMemory::openNamed("no_such_memory_" + std::to_string(::getpid()), "no_such_lock", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

}  // namespace

namespace {

TEST(SensorStandConfig, ModulesJoinTheirConverterAndBadOnesAreRefused) {
    std::string error;
    auto config = orv::dataserver::parseStandConfig(ModulesStand(), &error);
    ASSERT_TRUE(config) << error;
    const auto& converter = config->devices[1];
    // The modules sit inside their converter's device, and each appears there as a channel too, at
    // the same position and named by node like the keys ModuleChannelKeys makes.
    ASSERT_EQ(converter.modules.size(), 2u);
    EXPECT_EQ(converter.modules[1].typeCode, kTypeS2);
    EXPECT_EQ(converter.modules[1].values.at("thermocouple"), 3.0);
    EXPECT_EQ(converter.channels[1].name, "Термопара (4)");
    EXPECT_EQ(converter.channels[1].kind, orv::dataserver::kKindSensorModule);

    auto device = [](const std::string& serial, const std::string& modules) {
        return "<stand><device type=\"20\" number=\"1\" name=\"orvS6 2b\" serial=\"" + serial + "\">" + modules +
               "</device></stand>";
    };
    // Each stand breaks one rule and is paired with a piece of the message expected for it, so a
    // refusal for another reason fails the test. In the third, two modules share node 3 on one
    // converter, where the node is what tells them apart.
    const std::pair<std::string, const char*> bad[] = {
        {device("0x2b", R"(<module model="S9" node="1"/>)"), "unknown module model"},
        {device("0x2b", R"(<module model="S2" node="0"/>)"), "node"},
        {device("0x2b", R"(<module model="S2" node="3"/><module model="S1" node="3"/>)"), "differ"},
        {device("0", R"(<module model="S2" node="3"/>)"), "serial number above 0"},
        {device("0x2b", R"(<module model="S2" node="3" calibration="x"/>)"), "not a number"},
        {device("0x2b", R"(<module model="S2" node="3"><sine/></module>)"), "only <channel>"},
    };
    for (const auto& [xml, reason] : bad) {
        // Without this, the message of the case before could satisfy the search below.
        error.clear();
        EXPECT_FALSE(orv::dataserver::parseStandConfig(xml, &error)) << xml;
        EXPECT_NE(error.find(reason), std::string::npos) << error;
    }
}

}  // namespace
