// The channel and device lists: pushes, the comparison one second later, and
// lookups by id and name.

#include <gtest/gtest.h>

#include "framework/testing/testcontainer.h"
#include "platform/win/clock.h"
#include "testcomponents.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::testing::TestContainer;
using fwtest::RelayCtrl;

namespace {

// A component on a page, a manual clock, and the device messages it posts to itself.
class ChannelsTest : public ::testing::Test {
protected:
    // Records the device notices the component posts to itself, in order of arrival. The comma
    // expressions store the message and then return 0 as the result.
    struct DeviceWatcher : RelayCtrl {
        ORV_DECLARE_MESSAGE_MAP()
    public:
        std::vector<orv::win::UINT> deviceMessages;
        LRESULT OnAdded(WPARAM, LPARAM) { return deviceMessages.push_back(WM_ORV_DEVICES_ADDED), 0; }
        LRESULT OnRemoved(WPARAM, LPARAM) { return deviceMessages.push_back(WM_ORV_DEVICES_REMOVED), 0; }
    };

    void SetUp() override {
        c = orv::com::makeRef<DeviceWatcher>();
        page.add(orv::com::Ref<COleControl>(c.get()));
    }

    // The host's order: removeAll, one fill per channel (a fillDevices when the
    // device changes), apply.
    void push(const std::vector<int>& ids) {
        Variant r;
        c->callMethod(DISPID_removeAllChannels, &r);
        // No id used here gives device -1, so the first channel always triggers a fillDevices.
        int lastDevice = -1;
        for (int id : ids) {
            c->callMethod(DISPID_fillChannels, &r, std::int32_t(id), "К" + std::to_string(id), std::string("В"), 1.0f,
                          0.1f, std::int32_t(0));
            // The device is the upper half of the id: 0x20003 >> 16 is 2. Only neighbours are
            // compared, so ids of one device must stand together or it would be filled twice.
            const int device = id >> 16;
            if (device != lastDevice) c->callMethod(DISPID_fillDevices, &r, std::int32_t(1), device, device);
            lastDevice = device;
        }
        c->callMethod(DISPID_applyChannels, &r);
    }
    std::vector<int> ids(const std::vector<chanInfoS>& list) {
        std::vector<int> out;
        for (const auto& ch : list) out.push_back(ch.channelId);
        return out;
    }
    void wait(int ms) {
        // Time moves first, then the queue is pumped, so the comparison that has come due and the
        // notices it posts are handled before the checks.
        clock.advance(ms);
        orv::win::processPostedMessages();
    }

    // Declared first, so the manual clock is in place before the page and the component exist and
    // is destroyed after them.
    orv::win::ManualClock clock;
    TestContainer page;
    orv::com::Ref<DeviceWatcher> c;
};

ORV_BEGIN_MESSAGE_MAP(ChannelsTest::DeviceWatcher, RelayCtrl)
ORV_ON_MESSAGE(WM_ORV_DEVICES_ADDED, &ChannelsTest::DeviceWatcher::OnAdded)
ORV_ON_MESSAGE(WM_ORV_DEVICES_REMOVED, &ChannelsTest::DeviceWatcher::OnRemoved)
ORV_END_MESSAGE_MAP()

const std::vector<int> eight = {0x10000, 0x10001, 0x10002, 0x10003, 0x20000, 0x20001, 0x20002, 0x20003};

TEST_F(ChannelsTest, FirstPushReportsEverythingAddedOneSecondLater) {
    push(eight);
    // 999 ms and then 1 ms more pin the delay at exactly one second after the apply.
    wait(999);
    EXPECT_EQ(c->channelsAdded, 0);
    wait(1);
    EXPECT_EQ(c->channelsAdded, 1);
    EXPECT_EQ(ids(c->m_addedChannels), eight);
    EXPECT_EQ(ids(c->m_curChannels), eight);
    // The eight ids have the upper halves 1 and 2, hence two devices, yet one notice covers both.
    EXPECT_EQ(c->m_addedDevices.size(), 2u);
    EXPECT_EQ(c->deviceMessages, std::vector<orv::win::UINT>{WM_ORV_DEVICES_ADDED});
    wait(5000);  // one comparison per apply
    EXPECT_EQ(c->channelsAdded, 1);
}

TEST_F(ChannelsTest, TheSamePushAgainAddsAndRemovesNothing) {
    push(eight);
    wait(1000);
    push(eight);
    wait(1000);
    // The count rises with each comparison even when nothing was added; the empty m_addedChannels
    // is what tells that there was no change. channelsRemoved stays at 0.
    EXPECT_EQ(c->channelsAdded, 2);
    EXPECT_EQ(c->channelsRemoved, 0);
    EXPECT_TRUE(c->m_addedChannels.empty());
    EXPECT_TRUE(c->m_removedChannels.empty());
    EXPECT_EQ(c->deviceMessages.size(), 2u);
}

TEST_F(ChannelsTest, SevenOfTheEightRemovesOne) {
    push(eight);
    wait(1000);
    auto seven = eight;
    // Index 2 is 0x10002, taken from the middle so that the order of the remaining channels is
    // checked too.
    seven.erase(seven.begin() + 2);
    push(seven);
    wait(1000);
    EXPECT_EQ(c->channelsRemoved, 1);
    EXPECT_EQ(ids(c->m_removedChannels), std::vector<int>{0x10002});
    EXPECT_EQ(ids(c->m_curChannels), seven);
}

TEST_F(ChannelsTest, ASwapAtTheSameCountIsOneRemovedAndOneAdded) {
    push(eight);
    wait(1000);
    auto swapped = eight;
    // 0x20003 becomes 0x20009 and the list still has eight entries, so comparing sizes alone would
    // miss the change.
    swapped[7] = 0x20009;
    push(swapped);
    wait(1000);
    EXPECT_EQ(c->channelsRemoved, 1);
    EXPECT_EQ(c->channelsAdded, 2);
    EXPECT_EQ(ids(c->m_removedChannels), std::vector<int>{0x20003});
    EXPECT_EQ(ids(c->m_addedChannels), std::vector<int>{0x20009});
    EXPECT_EQ(ids(c->m_curChannels), swapped);  // the stale channel is gone
}

TEST_F(ChannelsTest, TwoPushesHalfASecondApartCompareOnce) {
    push({0x10000});
    wait(500);
    push(eight);
    // This is 1499 ms after the first push, whose own second ended at 1000 ms without a
    // comparison: the second apply restarted the wait.
    wait(999);
    EXPECT_EQ(c->channelsAdded, 0);
    wait(1);
    EXPECT_EQ(c->channelsAdded, 1);
    // 0x10000 is reported as well, because the first push was never compared and so never became
    // the known list.
    EXPECT_EQ(ids(c->m_addedChannels), eight);
}

TEST_F(ChannelsTest, AnEmptyPushAfterThreeRemovesAllThree) {
    push({0x10000, 0x10001, 0x10002});
    wait(1000);
    c->deviceMessages.clear();
    // With no ids the push is just removeAllChannels followed by applyChannels.
    push({});
    wait(1000);
    EXPECT_EQ(ids(c->m_removedChannels), (std::vector<int>{0x10000, 0x10001, 0x10002}));
    EXPECT_TRUE(c->m_curChannels.empty());
    EXPECT_EQ(c->deviceMessages, std::vector<orv::win::UINT>{WM_ORV_DEVICES_REMOVED});
}

TEST_F(ChannelsTest, LookupsByIdAndName) {
    // There is no wait here: lookups see the new list as soon as it is applied, before the
    // comparison.
    push({0x10000, 0x10001});
    // push builds names from the decimal id, and 0x10001 is 65537.
    EXPECT_EQ(c->GetChannelName(0x10001), "К65537");
    EXPECT_EQ(c->GetChannelName(5), "-.-");
    int index = -1;
    bool found = false;
    // The lower-case "к" finds "К65537", so names match regardless of case, Cyrillic included.
    EXPECT_EQ(c->FindChannelIdByName("к65537", index, &found), 0x10001);
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(found);
    // An unknown name gives 0, and the flag is reset from the true left by the previous lookup.
    EXPECT_EQ(c->FindChannelIdByName("нет", index, &found), 0);
    EXPECT_FALSE(found);
    EXPECT_EQ(c->FindChannelIdByName("", index, &found), 0);

    c->ParseChannelNames("К65536;К65537", 1);
    ASSERT_EQ(c->m_tempChannels.size(), 2u);
    // Both names land in m_tempChannels, but slot 1 takes the first of them.
    EXPECT_EQ(c->m_selectedChannelId[1], 0x10000);
    EXPECT_EQ(c->m_selectedChannelName[1], "К65536");
    c->ParseChannelNames("К65537", 3);
    EXPECT_EQ(c->m_selectedChannelId[1], 0x10000);  // slot 3 selects nothing
}

}  // namespace
