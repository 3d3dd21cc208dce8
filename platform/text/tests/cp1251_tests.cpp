// The 8-bit texts handed to programs: CP1251 both ways, never failing.
#include <gtest/gtest.h>

#include "platform/text/cp1251.h"

TEST(Ansi, ConvertsBothWaysAndReplacesWhatTheCodePageLacks) {
    struct Case {
        std::string utf8;
        std::string ansi;
    };
    const Case cases[] = {
        {"", ""},
        {"b.clb", "b.clb"},
        {"Тенз. Ёж", "\xD2\xE5\xED\xE7. \xA8\xE6"},
        {"a漢b", "a?b"},          // no such letter in the code page
        {"a\xFF" "b", "a?b"},     // not UTF-8 at all
        {"a\xD0", "a?"},          // cut in the middle of a letter
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(orv::ansi::ToAnsi(c.utf8), c.ansi);
    }
    EXPECT_EQ(orv::ansi::FromAnsi("\xD2\xE5\xED\xE7. \xA8\xE6"), "Тенз. Ёж");
    const std::string all = [] {
        std::string s;
        for (int b = 1; b < 256; ++b)
            if (b != 0x98) s.push_back(static_cast<char>(b));  // 0x98 is the code page's one hole
        return s;
    }();
    EXPECT_EQ(orv::ansi::ToAnsi(orv::ansi::FromAnsi(all)), all);
}
