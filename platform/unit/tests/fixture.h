#pragma once
// A Unit control on a test page over a stand of the test's own, with the
// window clock and the stand's clock moved together.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/dataserver/process_stand.h"
#include "platform/dataserver/stand.h"
#include "platform/unit/unit_control.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

namespace orv::unit::testing {

inline const char* kTestStand = R"xml(<stand configuration="3" buffer-size="40000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="x" unit="В" frequency="1000"><sine frequency="7" amplitude="2" phase="30"/></channel>
    <channel name="dc" unit="В" frequency="1000"><constant value="1.5"/></channel>
    <channel name="Вибрация 1" unit="м/с²" frequency="5000"><sine frequency="50" amplitude="10"/></channel>
    <channel name="fast" unit="В" frequency="2000"><constant value="1"/></channel>
  </device>
</stand>)xml";

// The owner's event sink: event 1 arrives as method 1 with the control id first.
class Sink : public com::Dispatch {
    ORV_DECLARE_DISPATCH_MAP()
public:
    void ResultReady(std::int32_t controlId, std::int32_t index) { events.emplace_back(controlId, index); }
    std::vector<std::pair<int, int>> events;
};

class UnitFixture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        auto config = dataserver::parseStandConfig(kTestStand, &error);
        ASSERT_TRUE(config) << error;
        standClock = std::make_shared<dataserver::ManualClock>(5.0);
        stand = dataserver::Stand::create(*config, standClock);
        ASSERT_TRUE(stand);
        dataserver::setProcessStand(stand);
        ASSERT_TRUE(parent.create(0, {0, 0, 300, 200}, 0));
        control = com::Ref<UnitControl>(new UnitControl());
        control->SetClientSite(&sink, 1001);
        ASSERT_TRUE(control->CreateControlWindow(parent.handle(), {0, 0, 0, 0}, 1001));
    }
    void TearDown() override {
        control->Close();
        control.reset();
        parent.destroy();
        dataserver::setProcessStand(nullptr);
    }

    // Moves both clocks; the control's step timer fires on the way.
    void advance(std::int64_t ms) {
        standClock->advance(static_cast<double>(ms) / 1000.0);
        clock.advance(ms);
    }

    std::int32_t call(com::DispId id, std::vector<com::Variant> args) {
        com::Variant result;
        EXPECT_EQ(control->invoke(id, com::DISPATCH_METHOD, args, &result), com::S_OK);
        return result.to<std::int32_t>().value_or(-999);
    }

    // Position of a channel by name in the stand's list, or -1.
    int channelPosition(const std::string& name) const {
        const auto list = stand->channels();
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i].name == name) return static_cast<int>(i);
        return -1;
    }

    win::ManualClock clock{1000};
    std::shared_ptr<dataserver::ManualClock> standClock;
    std::shared_ptr<dataserver::Stand> stand;
    win::Window parent;
    Sink sink;
    com::Ref<UnitControl> control;
};

}  // namespace orv::unit::testing
