// The mailbox-driven modules S5 and S7 through their plugins: the whole
// block when the module is found, the changed tail of it afterwards, and
// nothing lost to a full mailbox.
#include "components/sensors/tests/sensortest.h"

using namespace sensortest;
using namespace orv::proto;
using namespace orv::sensors;

namespace {

class MailboxModuleTest : public SensorTest {
protected:
    // Waits for the next command and returns it.
    SensorBus::Command Next(std::size_t already = 0) {
        EXPECT_TRUE(WithinPeriods(host, [&] { return bus->commands().size() > already; }, 50, 2));
        const auto c = bus->commands();
        return c.size() > already ? c[already] : SensorBus::Command{};
    }
    bool Quiet(std::size_t already, int periods = 3) {
        host.advance(50 * periods);
        return !WaitReal([&] { return bus->commands().size() > already; }, 100);
    }
};

TEST_F(MailboxModuleTest, S5SendsItsWholeBlockWhenFoundThenWhatChanged) {
    ComponentBench s5("ORVS5");
    ASSERT_TRUE(s5.ok()) << s5.error();
    host.serve(s5);
    EXPECT_TRUE(Quiet(0));  // serial 0: no module
    s5.put("SerialNumL", Variant(std::int32_t{0x5555}));
    auto c = Next();
    EXPECT_EQ(c.registerAddress, 192);
    EXPECT_EQ(c.words.size(), 8u);
    EXPECT_EQ(c.node, 8);
    EXPECT_EQ(c.converterSerial, 0x3c);

    s5.put("ModeStartR1", Variant(std::string("Таймер")));
    s5.put("TimerR2", Variant(2.5f));
    c = Next(1);
    EXPECT_EQ(c.registerAddress, 196);
    EXPECT_EQ(c.words.size(), 7u);  // 28 bytes
    EXPECT_EQ(c.words[0], 1);
    EXPECT_EQ(COrvBasicOle::BitsFloat(c.words[5]), 2.5f);  // TimerR2, parameter 6
    EXPECT_TRUE(Quiet(2));
    EXPECT_EQ(s5.get("ModeStartR1").to<std::string>().value_or("?"), "Таймер");
    EXPECT_EQ(bus->registerValue(6, 216), COrvBasicOle::FloatBits(2.5f));

    // Gone from the table and back: the whole block again.
    bus->setModulePresent(6, false);
    EXPECT_TRUE(Quiet(2));
    bus->setModulePresent(6, true);
    c = Next(2);
    EXPECT_EQ(c.registerAddress, 192);
    EXPECT_EQ(c.words.size(), 8u);
}

TEST_F(MailboxModuleTest, S7SendsTheTailFromTheFirstChangedParameter) {
    ComponentBench s7("ORVS7");
    ASSERT_TRUE(s7.ok()) << s7.error();
    host.serve(s7);
    s7.put("SerialNumH", Variant(std::int32_t{0x7777}));
    s7.put("SerialNumL", Variant(std::int32_t{1}));
    auto c = Next();
    EXPECT_EQ(c.registerAddress, 308);
    ASSERT_EQ(c.words.size(), 9u);  // 36 bytes
    EXPECT_EQ(COrvBasicOle::BitsFloat(c.words[0]), 1.0f);     // Level_A
    EXPECT_EQ(COrvBasicOle::BitsFloat(c.words[1]), 1000.0f);  // Frequency_A
    s7.put("Shift_B", Variant(0.75f));
    c = Next(1);
    EXPECT_EQ(c.registerAddress, 332);
    EXPECT_EQ(c.words.size(), 3u);  // Shift_B, Status_B, Phase
    EXPECT_EQ(COrvBasicOle::BitsFloat(c.words[0]), 0.75f);
    // A switch travels as it was received; pin 1 sets Frequency_A.
    s7.feed(8, OUT_BOOL, VALUE_INT);
    s7.pushInt(8, -1);
    c = Next(2);
    EXPECT_EQ(c.registerAddress, 336);
    EXPECT_EQ(c.words[0], -1);
}

TEST_F(MailboxModuleTest, AFullMailboxKeepsTheChangeForTheNextPeriod) {
    ComponentBench s5("ORVS5");
    ASSERT_TRUE(s5.ok()) << s5.error();
    host.serve(s5);
    s5.put("SerialNumL", Variant(std::int32_t{0x5555}));
    Next();
    std::string error;
    auto memory = SensorMemory::open(&error);
    ASSERT_NE(memory, nullptr) << error;
    bus->setDraining(false);
    ModuleMailbox& box = memory->shared().mailboxes[2];
    for (auto& slot : box.slots) StoreShared(slot.busy, kSlotReady);
    s5.put("PulseNumR2", Variant(9.0f));
    host.advance(200);
    WaitReal([] { return false; }, 50);
    for (auto& slot : box.slots) StoreShared(slot.busy, kSlotFree);
    bus->setDraining(true);
    const auto c = Next(1);
    EXPECT_EQ(c.registerAddress, 220);
    ASSERT_EQ(c.words.size(), 1u);
    EXPECT_EQ(COrvBasicOle::BitsFloat(c.words[0]), 9.0f);
}

}  // namespace
