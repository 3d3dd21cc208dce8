// The pin-type tables and the one rule of which output may feed which input.

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "host/model/common.h"

namespace {

// Every (a, b) for which CanLinkPinTypes is true, written out: IN_ALL (12) as
// the first type takes anything, OUT_ALL (11) as the second type feeds
// anything, and these pairs.
std::set<std::pair<int, int>> linkablePairs() {
    // Pairs 19/20, 21/22 and 23/24 stand in both orders because they link either way. The other
    // pairs hold in one order: {2, 1} is here, {1, 2} is not.
    std::set<std::pair<int, int>> pairs = {{2, 1},   {4, 7},   {4, 3},   {6, 5},   {7, 2},   {8, 1},
                                           {8, 3},   {14, 13}, {16, 15}, {18, 17}, {19, 20}, {20, 19},
                                           {21, 22}, {22, 21}, {23, 24}, {24, 23}, {26, 25}};
    // The pair (12, 11) comes up twice, at n = 11 in the first insert and n = 12 in the second;
    // the set keeps one.
    for (int n = 1; n <= 26; ++n) {
        pairs.insert({12, n});
        pairs.insert({n, 11});
    }
    return pairs;
}

// The expected table is written out by hand, so a change to the linking rule in the model fails
// here until the same pair is changed in linkablePairs().
TEST(CanLinkPinTypes, FullMatrixInBothOrders) {
    const auto pairs = linkablePairs();
    for (int a = 1; a <= 26; ++a)
        for (int b = 1; b <= 26; ++b) {
            const bool ab = pairs.count({a, b}) > 0, ba = pairs.count({b, a}) > 0;
            EXPECT_EQ(CanLinkPinTypes(a, b), ab) << a << ", " << b;
            EXPECT_EQ(CanLinkPinTypes(b, a), ba) << b << ", " << a;
            // The symmetric check holds if either order does: for (1, 2) ab is false but ba is
            // true through {2, 1}, so the pair is linkable.
            EXPECT_EQ(PinTypesLinkable(a, b), ab || ba) << a << ", " << b;
        }
}

TEST(CanLinkPinTypes, OrderMattersAndWildcardsAreOneSided) {
    EXPECT_TRUE(CanLinkPinTypes(2, 1));
    EXPECT_FALSE(CanLinkPinTypes(1, 2));
    EXPECT_TRUE(PinTypesLinkable(1, 2));
    for (int n = 1; n <= 26; ++n) {
        EXPECT_TRUE(CanLinkPinTypes(12, n));
        EXPECT_TRUE(CanLinkPinTypes(n, 11));
        // Code 11 is a wildcard only as the second type. As the first it feeds nothing but 11
        // itself, where the second-type rule applies.
        EXPECT_EQ(CanLinkPinTypes(11, n), n == 11) << n;
    }
    // Power pins link to nothing but the wildcards.
    EXPECT_FALSE(PinTypesLinkable(9, 10));
    // Codes outside 1 to 26 link to nothing, even when both are equal.
    EXPECT_FALSE(CanLinkPinTypes(0, 0));
    EXPECT_FALSE(CanLinkPinTypes(27, 28));
}

TEST(PinTypes, NamesStylesAndColours) {
    EXPECT_EQ(GetPinTypeName(1), "OUT_SIGNAL");
    EXPECT_EQ(GetPinTypeName(20), "IN_MANAGE");
    EXPECT_EQ(GetPinTypeName(26), "IN_DOUBLE");
    // 15 and 16 lie inside the range and link as (16, 15), yet they have no name and get the same
    // text as codes out of range.
    for (int code : {0, 15, 16, 27, -1}) EXPECT_EQ(GetPinTypeName(code), "FORBIDDEN") << code;

    struct Row {
        int code;
        COLORREF link, type;
    };
    // Codes 0, 15 and 99 share one fallback pair of colours, 0xFF8000 and 0xFFFFFF.
    const Row rows[] = {{1, 0x008000, 0xA6FFA6},  {4, 0x000080, 0xA6A6FF},  {5, 0xFF9623, 0xFFDCB4},
                        {8, 0x00B0B0, 0x9ED8D5},  {9, 0x959500, 0x959500},  {12, 0x00DC00, 0xE8FFE8},
                        {13, 0x000000, 0xC0C0C0}, {15, 0xFF8000, 0xFFFFFF}, {18, 0xFF6A6A, 0xFFE9E9},
                        {19, 0x098AFF, 0xCDFAFF}, {22, 0x777639, 0xBABB5E}, {23, 0x1DE6B5, 0xA0E6B5},
                        {26, 0x00A600, 0xC0FFC0}, {0, 0xFF8000, 0xFFFFFF},  {99, 0xFF8000, 0xFFFFFF}};
    for (const Row& r : rows) {
        EXPECT_EQ(CCommon::GetLinkTypeColor(r.code), r.link) << r.code;
        EXPECT_EQ(CCommon::GetPinTypeColor(r.code), r.type) << r.code;
    }
    // The declared pin colours differ from the watch colours for controls and power.
    EXPECT_EQ(GetPinTypeStyle(7).lineColor, 0x48B4AFu);
    EXPECT_EQ(GetPinTypeStyle(10).fillColor, 0xC8C800u);
    EXPECT_STREQ(GetPinTypeStyle(11).letter, "...");
    EXPECT_FALSE(GetPinTypeStyle(25).known);
    EXPECT_FALSE(GetPinTypeStyle(16).known);
}

TEST(PinTypes, FormatPinValueByType) {
    PinRecord p;
    // All three values are set at once, so each case shows that the pin type alone picks the field
    // that is printed.
    p.floatValue = 2.5f;
    p.intValue = 1;
    p.textValue = "текст";
    struct Case {
        int type;
        const char* text;
    };
    for (const Case& c : {Case{1, "2.500000"}, Case{2, "2.500000"}, Case{3, "TRUE"}, Case{4, "TRUE"},
                          Case{13, "текст"}, Case{14, "текст"}, Case{17, "---"}, Case{0, "---"}}) {
        p.pinType = c.type;
        EXPECT_EQ(CCommon::FormatPinValue(p), c.text) << c.type;
    }
    p.pinType = 3;
    // Only 1 has to read as TRUE: the value is not tested for being nonzero, so 2 gives FALSE.
    p.intValue = 2;
    EXPECT_EQ(CCommon::FormatPinValue(p), "FALSE");
}

}  // namespace
