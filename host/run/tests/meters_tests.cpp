// The meter programs in the host's Unit controls at a run start and stop.

#include <gtest/gtest.h>

#include "host/run/meters.h"
#include "unitstest.h"

using namespace runtest;
using Lines = std::vector<std::string>;

namespace {

class MeterPrograms : public ::testing::Test, public UnitsFixture {
protected:
    static constexpr int kDc = 33995, kVibro = 33994, kAc = 33993;
    static constexpr std::size_t kAcList = 0, kDcList = 1, kVibroList = 2;
};

TEST_F(MeterPrograms, EachProgramIsStartedAndGivenItsRowsCallForCall) {
    model.meterLists[kDcList] = {{3, 0, 1, 9, 77}, {1, 5, 2, 9, 78}};
    model.meterLists[kAcList] = {{1, 0, 2, 1, 0, 9, 79}};
    model.meterLists[kVibroList] = {{0, 0, 3, 2, 1, 9, 80}, {1, 0, 1, 0, 2, 9, 81}};
    command.OnRunStop();
    EXPECT_EQ(calls(kDc), (Lines{"7 VoltMeterDC", "8 -1 2", "8 -2 0", "8 0 3", "8 1 1", "8 -2 1", "8 0 1", "8 1 2"}));
    EXPECT_EQ(calls(kAc), (Lines{"7 VoltMeter", "8 -1 1", "8 -2 0", "8 0 1", "8 1 2", "8 2 1", "8 3 0"}));
    EXPECT_EQ(calls(kVibro), (Lines{"7 Vibrometer", "8 -1 2", "8 -2 0", "8 0 0", "8 1 1", "8 2 2", "8 7 3", "8 -2 1",
                                    "8 0 1", "8 1 2", "8 2 0", "8 7 1"}));
    // The filter and formula channels' controls are not touched.
    EXPECT_TRUE(calls(33998).empty());
    EXPECT_TRUE(calls(33997).empty());

    clearCalls();
    command.OnRunStop();
    for (int id : {kDc, kAc, kVibro}) EXPECT_EQ(calls(id), Lines{"1"}) << id;
}

TEST_F(MeterPrograms, EmptyListsStartNothingAndAMissingControlIsSkippedWithoutAMessage) {
    command.OnRunStop();
    command.OnRunStop();
    for (int id : {kDc, kAc, kVibro}) EXPECT_TRUE(calls(id).empty()) << id;

    model.meterLists[kAcList] = {{1, 0, 2, 1, 0, 9, 79}};
    model.meterLists[kDcList] = {{3, 0, 1, 9, 77}};
    UnitById(model, kAc)->detach();
    command.OnRunStop();
    command.OnRunStop();
    EXPECT_TRUE(calls(kAc).empty());
    EXPECT_EQ(calls(kDc).front(), "7 VoltMeterDC");
    EXPECT_EQ(calls(kDc).back(), "1");
    EXPECT_TRUE(shell.log.empty());
}

TEST_F(MeterPrograms, ARowTooShortForAParameterLeavesThatParameterOut) {
    model.meterLists[kVibroList] = {{4, 0, 2}};
    StartMeterPrograms(model);
    EXPECT_EQ(calls(kVibro), (Lines{"7 Vibrometer", "8 -1 1", "8 -2 0", "8 0 4", "8 7 2"}));
}

}  // namespace
