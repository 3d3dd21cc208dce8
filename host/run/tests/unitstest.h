#pragma once
// The host's five Unit controls, real ones, on a parent window of the test,
// over a stand of the test's own whose clock moves with the window clock.

#include <array>
#include <memory>

#include "platform/dataserver/process_stand.h"
#include "platform/dataserver/stand.h"
#include "platform/unit/unit_control.h"
#include "platform/win/clock.h"
#include "runtest.h"

namespace runtest {

inline const char* kTestStand = R"xml(<stand configuration="3" buffer-size="40000">
  <device type="16" number="0" name="OrvM3 1001" serial="0x1001">
    <channel name="x" unit="В" frequency="1000"><sine frequency="7" amplitude="2" phase="30"/></channel>
    <channel name="dc" unit="В" frequency="1000"><constant value="1.5"/></channel>
    <channel name="Вибрация 1" unit="м/с²" frequency="1000"><sine frequency="50" amplitude="10"/></channel>
  </device>
</stand>)xml";

class UnitsFixture : public RunFixture {
public:
    UnitsFixture();
    ~UnitsFixture();

    // The Unit control with that control id.
    orv::unit::UnitControl& unit(int controlId);
    std::vector<std::string> calls(int controlId) { return unit(controlId).callLog(); }
    void clearCalls();
    // Moves the window clock and the stand's clock together.
    void advance(std::int64_t ms);
    // The newest count samples of the stand's channel by name (the last at
    // time when asked for it), or those up to time when given; empty when
    // there is no such channel.
    std::vector<float> newest(const std::string& channel, int count, double* time = nullptr);
    std::vector<float> upTo(const std::string& channel, double time, int count);

    orv::win::ManualClock clock{1000};
    std::shared_ptr<orv::dataserver::ManualClock> standClock;
    std::shared_ptr<orv::dataserver::Stand> stand;
    orv::win::Window parent;
    std::array<orv::com::Ref<orv::unit::UnitControl>, 5> units;

private:
    std::vector<float> read(const std::string& channel, int count, double* newestTime, const double* until);
};

}  // namespace runtest
