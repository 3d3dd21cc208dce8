// What the chart controls share: how a method takes the values it is handed
// (by reference or as an array, with an optional count), and how a count put
// into a control stays within its range.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "components/plots/common/charts/puts.h"

using orv::com::Variant;
using orv::charts::PutClamped;
using orv::charts::TakeFloats;

namespace {

TEST(ChartValues, AMethodTakesAtMostWhatTheArgumentsAllow) {
    // A reference carries no length, so the count is all that limits the reading. Five values
    // stand behind a limit of 3, so taking too many gives a wrong result here and not a read past
    // the array.
    float data[5] = {1, 2, 3, 4, 5};
    const Variant byRef = Variant::ref(data);
    // An array brings its own length, which is a further limit: the smallest of the length, the
    // point count and the optional count wins. With 2 values and a limit of 4, two are taken, or
    // one if the count is 1.
    const Variant array = Variant(orv::com::FloatArray{1, 2});
    // A null address counts as no values and is not an error: the call succeeds and the target is
    // emptied.
    const Variant none = Variant::ref(static_cast<float*>(nullptr));
    struct Case {
        const char* what;
        std::vector<Variant> args;
        std::int64_t most;
        orv::com::HRESULT result;
        std::vector<float> taken;  // {9} where the values are to stay as they were
    };
    const Case cases[] = {
        {"by reference, the point count", {byRef}, 3, orv::com::S_OK, {1, 2, 3}},
        {"by reference, a smaller count", {byRef, Variant(std::int32_t(2))}, 3, orv::com::S_OK, {1, 2}},
        {"by reference, a larger count", {byRef, Variant(std::int32_t(5))}, 3, orv::com::S_OK, {1, 2, 3}},
        {"by reference, no points", {byRef}, 0, orv::com::S_OK, {}},
        {"by reference, a negative count", {byRef, Variant(std::int32_t(-4))}, 3, orv::com::S_OK, {}},
        {"no address", {none}, 3, orv::com::S_OK, {}},
        {"an array shorter than the count", {array}, 4, orv::com::S_OK, {1, 2}},
        {"an array cut by the count", {array, Variant(std::int32_t(1))}, 4, orv::com::S_OK, {1}},
        {"text for values", {Variant(std::string("1;2"))}, 3, orv::com::DISP_E_TYPEMISMATCH, {9}},
        {"text for the count", {byRef, Variant(std::string("many"))}, 3, orv::com::DISP_E_TYPEMISMATCH, {9}},
        {"no argument", {}, 3, orv::com::DISP_E_BADPARAMCOUNT, {9}},
        {"three arguments", {byRef, Variant(std::int32_t(1)), Variant(std::int32_t(1))}, 3,
         orv::com::DISP_E_BADPARAMCOUNT, {9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The target starts filled, so an empty result proves that it was cleared, and an
        // untouched 9 that a failed call wrote nothing.
        std::vector<float> to{9};
        EXPECT_EQ(TakeFloats(c.args, c.most, to), c.result);
        EXPECT_EQ(to, c.taken);
    }
}

TEST(ChartValues, ACountStaysWithinItsRangeAndAWrongKindLeavesIt) {
    // The start value lies inside the range, so both limits have to be written: -3 becomes 0 and
    // 100 becomes 60.
    std::int32_t count = 7;
    EXPECT_EQ(PutClamped(Variant(std::int32_t(-3)), count, 0, 60), orv::com::S_OK);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(PutClamped(Variant(std::int32_t(100)), count, 0, 60), orv::com::S_OK);
    EXPECT_EQ(count, 60);
    EXPECT_EQ(PutClamped(Variant(std::int32_t(12)), count, 0, std::numeric_limits<std::int32_t>::max()),
              orv::com::S_OK);
    EXPECT_EQ(count, 12);
    // Text is refused before anything is stored, so the 12 from the call above remains.
    EXPECT_EQ(PutClamped(Variant(std::string("lots")), count, 0, 60), orv::com::DISP_E_TYPEMISMATCH);
    EXPECT_EQ(count, 12);
}

}  // namespace
