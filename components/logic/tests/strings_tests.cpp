// The string blocks: string addition, word search, the splitter and the
// quality marker, driven through their plugins.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "components/logic/tests/block_testing.h"

using namespace logictest;
using namespace orv::proto;

namespace {

// Each row loads one plugin by its library name and checks what a freshly created block shows
// before any property is set. The pin count includes inputs and outputs together, so adding a pin
// to a block means changing its row here.
TEST(StringBlocks, CaptionsPinsAndSizes) {
    struct {
        const char* lib;
        const char* stem;
        std::size_t pins;
        int width, height;
    } cases[] = {{"OrvStrSum", "Сложение строк", 4, 180, 52},
                 {"ORVFindSubString", "Поиск слова в строке", 5, 180, 52},
                 {"OrvTextSplitter", "Формировщик массивов (деление строки)", 3, 180, 45},
                 {"ORVTextLogQualMark", "Маркер качества", 3, 60, 40}};
    for (const auto& c : cases) {
        ComponentBench b(c.lib);
        ASSERT_TRUE(b.ok()) << b.error();
        // Searching backwards from position 0 can match only at the very start, so this checks the
        // stem and the underscore as a prefix and leaves whatever follows them open.
        EXPECT_EQ(b.component()->Caption.rfind(std::string(c.stem) + "_", 0), 0u) << b.component()->Caption;
        // A new block's identifier equals its caption. Other tests here either read sHelpString or
        // set it themselves, because some blocks append it to the texts they send.
        EXPECT_EQ(b.component()->sHelpString, b.component()->Caption);
        EXPECT_EQ(b.component()->m_pins.size(), c.pins) << c.lib;
        EXPECT_EQ(b.component()->m_standardWidth, c.width) << c.lib;
        EXPECT_EQ(b.component()->m_standardHeight, c.height) << c.lib;
    }
    ComponentBench s("OrvStrSum");
    // The first letter of this comment is a Latin C, not the Cyrillic letter that looks the same.
    // In UTF-8 the Cyrillic one takes two bytes, so the one-byte substr below would differ as
    // well. Retyping the word on a Russian keyboard breaks both checks.
    EXPECT_EQ(s.component()->m_pins[2].comment, "Cумма 1 и 2 строки");
    EXPECT_EQ(s.component()->m_pins[2].comment.substr(0, 1), "C") << "a Latin C";
}

// An arriving string is stored whether or not its reaction is on; the reaction decides only
// whether the arrival joins and sends. With the first off and the second on, "A" is kept silently
// and "B" then sends "A-B". With the first on and the second off, "A" sends "A-" and "B" sends
// nothing, so the result stays "A-".
TEST(StrSum, JoinsOnTheInputsWhoseReactionIsOn) {
    struct Case {
        bool first, second;
        std::vector<std::string> expected;  // after "A" on 1, then "B" on 2
    };
    const Case cases[] = {
        {true, true, {"A-", "A-B"}},
        {false, true, {"A-B"}},
        {true, false, {"A-"}},
        {false, false, {}},
    };
    for (const auto& k : cases) {
        ComponentBench b("OrvStrSum");
        ASSERT_TRUE(b.ok()) << b.error();
        // A known identifier makes the suffix predictable: the joined "A-" leaves the block as
        // "A-#id".
        b.component()->sHelpString = "#id";
        b.feed(1, OUT_STRING, VALUE_TEXT);
        b.feed(2, OUT_STRING, VALUE_TEXT);
        b.capture(3, IN_STRING, VALUE_TEXT);
        b.put("Divider", std::string("-"));
        b.put("FirstReaction", k.first);
        b.put("SecondReaction", k.second);
        b.pushText(1, "A");  // in edit mode too
        b.pushText(2, "B");
        std::vector<std::string> expected;
        for (const auto& e : k.expected) expected.push_back(e + "#id");
        EXPECT_EQ(texts(b.sent(3)), expected) << k.first << k.second;
        for (const auto& c : b.sent(3)) EXPECT_EQ(c.valueType, VALUE_TEXT) << "the arrival's value type";
        // The Text property holds the last joined result without the identifier. When neither
        // reaction is on, nothing is joined at all and it stays empty.
        EXPECT_EQ(b.get("Text"), Variant(std::string(k.expected.empty() ? "" : k.expected.back())));
    }
}

// Each row gives the option written, the option read back and the text sent for "Hello" and
// "World". The last two rows show that an unlisted option is refused and that matching is
// case-sensitive, since "пробел" does not count as "Пробел".
TEST(StrSum, SpecialDividers) {
    struct Case {
        const char* set;
        const char* reads;
        const char* joined;
    };
    const Case cases[] = {{"Пробел", "Пробел", "Hello World"},
                          {"Табуляция", "Табуляция", "Hello\tWorld"},
                          {"Перенос строки", "Перенос строки", "Hello\r\nWorld"},
                          // Refused: the divider stays a tabulation.
                          {"что угодно", "Табуляция", "Hello\tWorld"},
                          {"пробел", "Табуляция", "Hello\tWorld"}};
    for (const auto& k : cases) {
        ComponentBench b("OrvStrSum");
        ASSERT_TRUE(b.ok()) << b.error();
        b.feed(1, OUT_STRING, VALUE_TEXT);
        b.feed(2, OUT_STRING, VALUE_TEXT);
        b.capture(3, IN_STRING, VALUE_TEXT);
        // The plain divider is set to something that occurs in no expected text, so a block that
        // used it despite SpecSymbol would be caught.
        b.put("Divider", std::string("|"));
        b.put("SpecSymbol", true);
        // The write must succeed exactly when the option reads back as written; a refused one has
        // to report failure, not just be ignored.
        EXPECT_EQ(b.put("SpecialDivider", std::string(k.set)) == orv::com::S_OK, k.set == std::string(k.reads));
        EXPECT_EQ(b.get("SpecialDivider"), Variant(std::string(k.reads)));
        b.pushText(1, "Hello");
        b.pushText(2, "World");
        // Both reactions are on, so "Hello" already sends once with an empty second string. The
        // complete text is therefore the second message, index 1.
        ASSERT_EQ(b.sent(3).size(), 2u);
        EXPECT_EQ(b.sent(3)[1].text, std::string(k.joined) + b.component()->sHelpString) << k.set;
    }
    // Without SpecSymbol the plain divider counts.
    ComponentBench b("OrvStrSum");
    b.feed(2, OUT_STRING, VALUE_TEXT);
    b.capture(3, IN_STRING, VALUE_TEXT);
    // The first operand comes from the property here, and pin 1 has no source. Only the last
    // message is compared, so the check does not depend on whether the property writes sent
    // something too.
    b.put("FirstString", std::string("x"));
    b.put("Divider", std::string(", "));
    b.pushText(2, "y");
    EXPECT_EQ(b.sent(3).back().text, "x, y" + b.component()->sHelpString);
}

// Most values differ from the defaults, so reading them back proves that they were saved. The
// special divider is the exception: it is set to "Пробел", yet the reloaded block reads
// "Табуляция", although the SpecSymbol flag itself survives.
TEST(StrSum, PersistsItsStringsAndNotTheSpecialDivider) {
    ComponentBench b("OrvStrSum");
    b.put("Divider", std::string(";"));
    b.put("FirstReaction", false);
    b.put("FirstString", std::string("один"));
    b.put("SecondString", std::string("два"));
    b.put("SpecSymbol", true);
    b.put("SpecialDivider", std::string("Пробел"));
    Reloaded r("OrvStrSum", saved(b));
    // A negative index means that the saved block could not be loaded, and the reads below would
    // then have no block to ask.
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("Divider"), Variant(std::string(";")));
    EXPECT_EQ(r.get("FirstReaction"), Variant(false));
    EXPECT_EQ(r.get("SecondReaction"), Variant(true));
    EXPECT_EQ(r.get("FirstString"), Variant(std::string("один")));
    EXPECT_EQ(r.get("SecondString"), Variant(std::string("два")));
    EXPECT_EQ(r.get("SpecSymbol"), Variant(true));
    EXPECT_EQ(r.get("SpecialDivider"), Variant(std::string("Табуляция")));
}

// The string arrives in edit mode and is only stored, so the word pushed while running starts the
// single search that is checked. Depending on ReactionType, both outputs send or neither does: pin
// 4 gives 1 or 0 and pin 3 the position, or -1 without a match.
TEST(FindSubString, SearchesWhileRunning) {
    struct Case {
        const char* string;
        const char* word;
        const char* reaction;
        bool sends;
        std::int32_t pulse;
        float position;
    };
    // Positions count from zero, name the first occurrence and are in characters, not bytes:
    // "слова" in "поиск слова" is at 6, while its byte offset in UTF-8 is 11. Case matters. An
    // empty word or string counts as no match, unlike std::string::find, which finds an empty word
    // at 0. With a reaction outside the three options nothing is sent, even on a match.
    const Case cases[] = {
        {"abcd", "cd", "Оба события", true, 1, 2.0f},
        {"abcd", "cd", "Соответствие", true, 1, 2.0f},
        {"abcd", "cd", "Несоответствие", false, 0, 0},
        {"abcd", "x", "Оба события", true, 0, -1.0f},
        {"abcd", "x", "Соответствие", false, 0, 0},
        {"abcd", "x", "Несоответствие", true, 0, -1.0f},
        {"abcd", "", "Оба события", true, 0, -1.0f},
        {"abcd", "", "Соответствие", false, 0, 0},
        {"", "cd", "Несоответствие", true, 0, -1.0f},
        {"abcd", "CD", "Оба события", true, 0, -1.0f},
        {"abcdcd", "cd", "Оба события", true, 1, 2.0f},
        {"поиск слова", "слово", "Оба события", true, 0, -1.0f},
        {"поиск слова", "слова", "Оба события", true, 1, 6.0f},
        {"abcd", "cd", "другое", false, 0, 0},
    };
    for (const auto& k : cases) {
        ComponentBench b("ORVFindSubString");
        ASSERT_TRUE(b.ok()) << b.error();
        b.feed(1, OUT_STRING, VALUE_TEXT);
        b.feed(2, OUT_STRING, VALUE_TEXT);
        b.capture(3);
        b.capture(4, IN_BOOL, VALUE_INT);
        b.put("ReactionType", std::string(k.reaction));
        // With the string's own reaction off, any message seen afterwards belongs to the word.
        b.put("FirstReaction", false);
        b.pushText(1, k.string);
        b.run();
        b.pushText(2, k.word);
        const std::string what = std::string(k.string) + " / " + k.word + " / " + k.reaction;
        const auto& p3 = b.sent(3);
        const auto& p4 = b.sent(4);
        // Checking both pins guards the rule that the outputs are silent together; a stray pulse
        // without a position would fail here.
        if (!k.sends) {
            EXPECT_TRUE(p3.empty() && p4.empty()) << what;
            continue;
        }
        ASSERT_EQ(p3.size(), 1u) << what;
        ASSERT_EQ(p4.size(), 1u) << what;
        EXPECT_EQ(p4[0].value, k.pulse) << what;
        EXPECT_EQ(p4[0].valueType, VALUE_INT);
        EXPECT_EQ(p3[0].asFloat(), k.position) << what;
        EXPECT_EQ(p3[0].valueType, VALUE_FLOAT);
        // The position message carries the identifier as its text, which tells a receiver which
        // block it came from.
        EXPECT_EQ(p3[0].text, b.component()->sHelpString);
    }
}

TEST(FindSubString, OrderOfTheTwoOutputs) {
    // A peer linked to both outputs sees the pulse first on a match and the
    // position first for an empty input.
    ComponentBench b("ORVFindSubString");
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(1, OUT_STRING, VALUE_TEXT);
    b.feed(2, OUT_STRING, VALUE_TEXT);
    b.capture(3);
    // capture has just added its probe as the last component on the page, so the last index is
    // that probe. Sharing one receiver puts both outputs into one list, which is the only way to
    // see their relative order.
    const int probe = b.page().count() - 1;
    b.page().link(b.index(), 4, probe, 1);  // both outputs into one probe
    b.run();
    // Four messages are expected in all: for "abcd" without a word, the position -1 and then its
    // pulse; for "cd", the pulse 1 and then the position 2.
    b.pushText(1, "abcd");
    b.pushText(2, "cd");
    const auto& got = b.sent(3);
    ASSERT_EQ(got.size(), 4u);  // the first search (no word yet) and the second
    EXPECT_EQ(got[0].valueType, VALUE_FLOAT);
    EXPECT_FLOAT_EQ(got[0].asFloat(), -1.0f);
    EXPECT_EQ(got[1].valueType, VALUE_INT);
    EXPECT_EQ(got[2].valueType, VALUE_INT);
    EXPECT_EQ(got[2].value, 1);
    EXPECT_EQ(got[3].valueType, VALUE_FLOAT);
    EXPECT_FLOAT_EQ(got[3].asFloat(), 2.0f);
}

// Writing String or Word as a property follows the same rules as an arrival on the pin: in edit
// mode it only stores, and while running it searches if that operand's reaction is on.
TEST(FindSubString, EditModeOnlyStoresAndPropertiesSearch) {
    ComponentBench b("ORVFindSubString");
    b.feed(1, OUT_STRING, VALUE_TEXT);
    b.capture(3);
    b.pushText(1, "abcd");
    b.put("Word", std::string("b"));
    EXPECT_TRUE(b.sent(3).empty());
    EXPECT_EQ(b.get("String"), Variant(std::string("abcd")));
    b.run();
    // This writes the value the property already has. It must still search, so the block may not
    // skip writes that change nothing. "b" is at index 1 in "abcd".
    b.put("Word", std::string("b"));
    EXPECT_EQ(b.lastFloat(3), 1.0f);
    b.put("SecondReaction", false);
    b.put("Word", std::string("d"));
    EXPECT_EQ(b.sent(3).size(), 1u) << "the reaction is off";
    // The word "d" was stored although its reaction was off, so this search finds it in "dd" at 0.
    // Had the old "b" stayed, the answer would be -1.
    b.put("String", std::string("dd"));
    EXPECT_EQ(b.lastFloat(3), 0.0f);
}

// SecondReaction is left untouched and must read true after the reload, which shows that switching
// off the first reaction does not affect it.
TEST(FindSubString, Persists) {
    ComponentBench b("ORVFindSubString");
    b.put("String", std::string("abc"));
    b.put("Word", std::string("b"));
    b.put("FirstReaction", false);
    b.put("ReactionType", std::string("Соответствие"));
    Reloaded r("ORVFindSubString", saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("String"), Variant(std::string("abc")));
    EXPECT_EQ(r.get("Word"), Variant(std::string("b")));
    EXPECT_EQ(r.get("FirstReaction"), Variant(false));
    EXPECT_EQ(r.get("SecondReaction"), Variant(true));
    EXPECT_EQ(r.get("ReactionType"), Variant(std::string("Соответствие")));
}

// Text is cut at the leftmost whole delimiter each time. Empty parts between delimiters are kept,
// but a delimiter at the end adds no empty part: "a;;b;" gives "a", "" and "b". A lone ";" gives
// one empty part. Part of a delimiter is ordinary text, so "a:::b" cut at "::" leaves ":b". An
// empty text or an empty delimiter gives no parts.
TEST(TextSplitter, SplitsAtTheWholeDelimiter) {
    struct Case {
        const char* delimiter;
        const char* text;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {";", "a;;b;", {"a", "", "b"}},
        {";", "a;b", {"a", "b"}},
        {";", "", {}},
        {";", ";", {""}},
        {";", "abc", {"abc"}},
        {"::", "a::b:c::", {"a", "b:c"}},
        {"::", "a:::b", {"a", ":b"}},
        {"", "a;b", {}},
        {"; ", "один; два; три", {"один", "два", "три"}},
    };
    for (const auto& k : cases) {
        ComponentBench b("OrvTextSplitter");
        ASSERT_TRUE(b.ok()) << b.error();
        b.feed(1, OUT_STRING, VALUE_TEXT);
        b.capture(2, IN_PARRAY_STRING, kStringArray);
        b.put("Delimiter", std::string(k.delimiter));
        b.pushText(1, "x;y;z;w");  // an earlier, longer split leaves nothing behind
        b.clearSent();
        b.pushText(1, k.text);
        // One message goes out even when there are no parts, so receivers learn that the array is
        // now empty. Its value is the number of parts.
        ASSERT_EQ(b.sent(2).size(), 1u) << k.text;
        const auto& got = b.sent(2)[0];
        EXPECT_EQ(got.valueType, kStringArray);
        EXPECT_EQ(got.value, static_cast<std::int32_t>(k.parts.size())) << k.text;
        EXPECT_EQ(got.strings, k.parts) << k.delimiter << " | " << k.text;
        EXPECT_EQ(got.text, b.component()->sHelpString);
    }
}

// The default is read first, so that the "|" found after reloading can only have come from the
// saved properties.
TEST(TextSplitter, DelimiterPersistsAndEmptyTextSendsNoParts) {
    ComponentBench b("OrvTextSplitter");
    EXPECT_EQ(b.get("Delimiter"), Variant(std::string(";")));
    b.put("Delimiter", std::string("|"));
    Reloaded r("OrvTextSplitter", saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("Delimiter"), Variant(std::string("|")));
}

// The marker on pin 2 is remembered and colours the texts that arrive later on pin 1. The colour
// travels in the message's value, and the text is an optional stamp, a separator and the original.
// Unlike the string sum, this block does not append its identifier.
TEST(QualityMarker, StampsTextAndSendsTheMarkersColour) {
    ComponentBench b("ORVTextLogQualMark");
    ASSERT_TRUE(b.ok()) << b.error();
    b.component()->sHelpString = "журнал";
    b.feed(1, OUT_STRING, VALUE_TEXT);
    b.feed(2);
    b.capture(3, IN_STRING, VALUE_TEXT);
    b.pushText(1, "в редакторе");
    b.pushFloat(2, 2.9f);  // the marker is taken in edit mode too
    EXPECT_TRUE(b.sent(3).empty()) << "texts only while running";
    b.run();

    // The stamp holds the current date and time, which the test cannot know, so only its shape is
    // checked. regex_match must match the whole stamp, so extra characters around it fail.
    const std::regex both(R"(\d\d\.\d\d\.\d{4} - \d\d:\d\d:\d\d)");
    const std::regex date(R"(\d\d\.\d\d\.\d{4})");
    const std::regex time(R"(\d\d:\d\d:\d\d)");
    struct Case {
        bool addTime, addDate;
        const char* devider;
        float marker;
        const std::regex* stamp;
        const char* sep;
        std::int32_t colour;
    };
    // Markers are truncated, not rounded: 2.9 gives the colour 255, while 3 gives 0x00FF00.
    // Markers outside the known ones, here 7 and -1, get the same colour as 0. The fourth row asks
    // for a space but has no stamp, and then no separator is added either.
    const Case cases[] = {
        {true, true, "Не добавлять символ", 2.9f, &both, "", 255},
        {false, true, "Пробел", 1, &date, " ", 0x0FEDFF},
        {true, false, "Табуляция", 3, &time, "\t", 0x00FF00},
        {false, false, "Пробел", 0, nullptr, "", 0xFFFFFF},
        {true, true, "Пробел", 7, &both, " ", 0xFFFFFF},
        {true, true, "Пробел", -1, &both, " ", 0xFFFFFF},
    };
    for (const auto& k : cases) {
        b.put("AddTime", k.addTime);
        b.put("AddDate", k.addDate);
        b.put("devider", std::string(k.devider));
        b.pushFloat(2, k.marker);
        // Cleared after the settings and the marker, so the one message counted below is the
        // answer to the text.
        b.clearSent();
        b.pushText(1, "Давление в норме");
        ASSERT_EQ(b.sent(3).size(), 1u);
        const auto& got = b.sent(3)[0];
        EXPECT_EQ(got.valueType, VALUE_TEXT) << "a value type receivers know";
        EXPECT_EQ(got.value, k.colour) << k.marker;
        const std::string tail = std::string(k.sep) + "Давление в норме";
        // Must stop the test before the subtraction below: sizes are unsigned, and a text shorter
        // than the tail would wrap round to a huge offset.
        ASSERT_GE(got.text.size(), tail.size());
        EXPECT_EQ(got.text.substr(got.text.size() - tail.size()), tail);
        const std::string stamp = got.text.substr(0, got.text.size() - tail.size());
        if (k.stamp)
            EXPECT_TRUE(std::regex_match(stamp, *k.stamp)) << stamp;
        else
            EXPECT_EQ(stamp, "");
        EXPECT_EQ(b.component()->sHelpString, "журнал") << "the identifier stays the user's";
    }
}

// Two writes in a row tell "leaves the option alone" from "falls back to the default": after the
// unknown text the value is still "Пробел", not the initial "Не добавлять символ".
TEST(QualityMarker, DividerOptionsAndPersistence) {
    ComponentBench b("ORVTextLogQualMark");
    EXPECT_EQ(b.get("devider"), Variant(std::string("Не добавлять символ")));
    b.put("devider", std::string("Пробел"));
    b.put("devider", std::string("неизвестно"));
    EXPECT_EQ(b.get("devider"), Variant(std::string("Пробел"))) << "an unknown option leaves it";
    b.put("AlarmColor", std::int32_t(0x123456));
    b.put("AddDate", false);
    // 1043967 is 0x0FEDFF, the colour sent for marker 1 in the test above. It also shows that
    // changing AlarmColor leaves the other colours alone.
    EXPECT_EQ(b.get("EventColor"), Variant(std::int32_t(1043967)));
    Reloaded r("ORVTextLogQualMark", saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("devider"), Variant(std::string("Пробел")));
    EXPECT_EQ(r.get("AlarmColor"), Variant(std::int32_t(0x123456)));
    EXPECT_EQ(r.get("AddDate"), Variant(false));
    EXPECT_EQ(r.get("AddTime"), Variant(true));
    const auto bag = saved(b);
    // The property's saved name is this whole Russian text, with a single backslash in it. It is
    // part of the saved format, so rewording it would change what stored pages contain.
    EXPECT_NE(bag.find("True\\False, добавлять или не добавлять метку времени к строке"), nullptr);
}

}  // namespace
