// The converters between numbers, strings, logic values and arrays, driven
// through their plugins.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "components/logic/tests/block_testing.h"

using namespace logictest;
using namespace orv::proto;

namespace {

// Sends an array of strings into an input through the source linked to it. The vector is taken by
// value because the call wants a pointer to strings it may write to, and a copy also lets tests
// pass a braced list.
void pushStrings(ComponentBench& b, int pin, std::vector<std::string> strings) {
    feeder(b, pin)->SendArrayToLinks(1, "src", strings.data(), static_cast<std::int32_t>(strings.size()),
                                     kStringArray);
}

// The C library's numbers in a Russian locale (decimal comma) for as long as
// the object lives. When none is installed one is compiled into a temporary
// folder; without the locale sources the test is skipped.
class CommaLocale {
public:
    // Leaves active_ false when no locale can be had, so a test has to ask active() before it
    // relies on the comma. Only the number category is switched; the other locale settings stay as
    // they are.
    CommaLocale() {
        if (std::setlocale(LC_NUMERIC, "ru_RU.UTF-8")) {
            active_ = true;
            return;
        }
        // The process number in the name keeps test programs that run at the same time out of each
        // other's folder.
        folder_ = std::filesystem::temp_directory_path() / ("corvane-locale-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        const std::string command =
            "localedef -i ru_RU -f UTF-8 '" + (folder_ / "ru_RU.UTF-8").string() + "' >/dev/null 2>&1";
        // The folder name is already set here, so the destructor removes the folder even when
        // compiling the locale failed.
        if (std::system(command.c_str()) != 0) return;
        ::setenv("LOCPATH", folder_.c_str(), 1);
        active_ = std::setlocale(LC_NUMERIC, "ru_RU.UTF-8") != nullptr;
    }
    // Puts the numbers back to the "C" locale before the files behind the Russian one are deleted.
    // An empty folder_ means that an installed locale was used and there is nothing to remove.
    ~CommaLocale() {
        std::setlocale(LC_NUMERIC, "C");
        if (!folder_.empty()) {
            ::unsetenv("LOCPATH");
            // The form with an error code does not throw, which matters in a destructor; a folder
            // that cannot be removed is simply left behind.
            std::error_code ec;
            std::filesystem::remove_all(folder_, ec);
        }
    }
    bool active() const { return active_; }

private:
    bool active_ = false;
    std::filesystem::path folder_;
};

TEST(Converters, CaptionsPinsAndSizes) {
    struct {
        const char* lib;
        const char* stem;
        std::size_t pins;
        int height;
    } cases[] = {{"OrvFloatToStr", "Конвертер (число - строка)", 3, 45},
                 {"OrvStrToFloat", "Конвертер (строка - число)", 2, 40},
                 {"OrvFloatArrToStrArr", "Конвертер (числ мас - стр мас)", 3, 45},
                 {"OrvStrArrToFloatArr", "Конвертер (стр мас - числ мас)", 2, 40},
                 {"ORVStrArrToStr", "Конвертер (стр мас - строка)", 3, 45},
                 {"OrvBoolInterpreter", "Конвертер (логика - строка)", 4, 52}};
    for (const auto& c : cases) {
        ComponentBench b(c.lib);
        ASSERT_TRUE(b.ok()) << b.error();
        // The underscore is part of the check, so a caption that merely begins with the stem and
        // goes on with other words does not pass.
        EXPECT_EQ(b.component()->Caption.rfind(std::string(c.stem) + "_", 0), 0u) << b.component()->Caption;
        EXPECT_EQ(b.component()->m_pins.size(), c.pins) << c.lib;
        EXPECT_EQ(b.component()->m_standardHeight, c.height) << c.lib;
    }
}

TEST(FloatToStr, FormatsByType) {
    struct Case {
        const char* type;
        float value;
        const char* text;
    };
    // The type applies only to whole numbers that fit 32 bits; negative ones are written in
    // hexadecimal and octal as their two's complement, so -1 gives ffffffff or 37777777777.
    // Fractions are written in decimal whatever the type, with at most six places and no trailing
    // zeros: 3.14159265 gives 3.141593, and 1e-7 gives 0.
    const Case cases[] = {
        {"Шестнадцатеричный", 255.0f, "ff"},     {"Шестнадцатеричный", 2.5f, "2.5"},
        {"Шестнадцатеричный", -1.0f, "ffffffff"}, {"Шестнадцатеричный", 3.14159265f, "3.141593"},
        {"Десятичный", 255.0f, "255"},           {"Десятичный", -7.0f, "-7"},
        {"Десятичный", 0.1f, "0.1"},             {"Десятичный", -2.25f, "-2.25"},
        {"Десятичный", 1e-7f, "0"},              {"Десятичный", 0.0f, "0"},
        {"Восьмеричный", 8.0f, "10"},            {"Восьмеричный", -1.0f, "37777777777"},
        {"Восьмеричный", 0.5f, "0.5"},
        // Integral values beyond 32 bits keep every digit of their decimal text, whatever the type.
        {"Десятичный", 1e20f, "100000002004087734272"},
        {"Десятичный", 3.4e38f, "339999995214436424907732413799364296704"},
        {"Шестнадцатеричный", -3.4e38f, "-339999995214436424907732413799364296704"},
        {"Десятичный", 2147483648.0f, "2147483648"},
        {"Шестнадцатеричный", -2147483648.0f, "80000000"},
    };
    for (const auto& k : cases) {
        ComponentBench b("OrvFloatToStr");
        ASSERT_TRUE(b.ok()) << b.error();
        // The help string is added behind every text, so a recognisable one is set to show where
        // the number ends.
        b.component()->sHelpString = "#n";
        b.feed(1);
        b.capture(2, IN_STRING, VALUE_TEXT);
        b.put("Type", std::string(k.type));
        b.pushFloat(1, k.value);
        ASSERT_EQ(b.sent(2).size(), 1u);
        EXPECT_EQ(b.sent(2)[0].text, std::string(k.text) + "#n") << k.type << " " << k.value;
        EXPECT_EQ(b.sent(2)[0].valueType, VALUE_TEXT);
        EXPECT_EQ(b.sent(2)[0].asFloat(), k.value) << "the number travels as the value";
    }
}

TEST(FloatToStr, TypeOptionsAndIntegerInput) {
    ComponentBench b("OrvFloatToStr");
    EXPECT_EQ(b.get("Type"), Variant(std::string("Десятичный")));
    // The loop ends on the decimal type, which is the one the refusals below expect to find
    // unchanged.
    for (const char* type : {"Восьмеричный", "Шестнадцатеричный", "Десятичный"}) {
        EXPECT_EQ(b.put("Type", std::string(type)), orv::com::S_OK) << type;
        EXPECT_EQ(b.get("Type"), Variant(std::string(type)));
    }
    // A text that names no type is refused and the type stays.
    for (const char* text : {"иное", "", "десятичный"}) {
        EXPECT_NE(b.put("Type", std::string(text)), orv::com::S_OK) << text;
        EXPECT_EQ(b.get("Type"), Variant(std::string("Десятичный"))) << text;
    }
    b.put("Type", std::string("Десятичный"));
    b.feed(1, OUT_BOOL, VALUE_INT);
    b.capture(2, IN_STRING, VALUE_TEXT);
    // Read as the bits of a float, an integer 12 would be a tiny number and the text would be "0".
    b.pushInt(1, 12);
    EXPECT_EQ(b.sent(2).back().text, "12" + b.component()->sHelpString) << "an integer arrives as its value";
}

TEST(FloatToStr, RepeatsOffDropsOnlyRepeats) {
    ComponentBench b("OrvFloatToStr");
    b.component()->sHelpString = "";
    b.feed(1);
    b.capture(2, IN_STRING, VALUE_TEXT);
    b.put("RepeatData", false);
    // The third value, 5e-8, is dropped as a repeat although it is not exactly 0; its text would
    // be "0" as well. The final 0 is sent because a 1 came between, so only direct neighbours
    // count as repeats.
    for (float v : {0.0f, 0.0f, 0.00000005f, 1.0f, 1.0f, 0.0f}) b.pushFloat(1, v);
    EXPECT_EQ(texts(b.sent(2)), (std::vector<std::string>{"0", "1", "0"})) << "a first 0 is sent";
    b.put("RepeatData", true);
    // The last value sent was also 0, so this fourth message shows that switching repeats back on
    // takes effect at once.
    b.pushFloat(1, 0.0f);
    EXPECT_EQ(b.sent(2).size(), 4u);
}

TEST(FloatToStr, PersistsTypeAndRepeat) {
    ComponentBench b("OrvFloatToStr");
    b.put("Type", std::string("Восьмеричный"));
    b.put("RepeatData", false);
    Reloaded r("OrvFloatToStr", saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("Type"), Variant(std::string("Восьмеричный")));
    EXPECT_EQ(r.get("RepeatData"), Variant(false));
}

TEST(StrToFloat, ReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        float value;
    };
    // Leading blanks and tabs are skipped and reading stops at the first character that cannot
    // belong to the number, so "7,5" gives 7. A text without a number at its start gives 0 and is
    // still sent.
    const Case cases[] = {{"12.5abc", 12.5f}, {"abc", 0.0f},     {"", 0.0f},      {"  -3.25", -3.25f},
                          {"+4", 4.0f},       {"1e3", 1000.0f}, {"\t7,5", 7.0f}, {".5", 0.5f},
                          {"-", 0.0f},
                          // Beyond a float's range: an infinity of its sign, or 0 when too small.
                          {"1e999", INFINITY}, {"-1e999", -INFINITY}, {"1e-999", 0.0f}};
    ComponentBench b("OrvStrToFloat");
    ASSERT_TRUE(b.ok()) << b.error();
    b.component()->sHelpString = "#s";
    b.feed(1, OUT_STRING, VALUE_TEXT);
    b.capture(2);
    for (const auto& k : cases) {
        // One block serves all the cases, so the record is emptied before each to let the count of
        // one refer to the current text.
        b.clearSent();
        b.pushText(1, k.text);
        ASSERT_EQ(b.sent(2).size(), 1u);
        EXPECT_EQ(b.sent(2)[0].asFloat(), k.value) << "'" << k.text << "'";
        EXPECT_EQ(b.sent(2)[0].valueType, VALUE_FLOAT);
        EXPECT_EQ(b.sent(2)[0].text, "#s");
    }
}

TEST(NumberTexts, DoNotFollowTheProcessLocale) {
    // Declared before the benches and so destroyed after them: the comma is in force for the whole
    // life of every block in this test.
    CommaLocale comma;
    if (!comma.active()) GTEST_SKIP() << "no Russian locale can be had";
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 0.5);
    ASSERT_STREQ(probe, "0,5") << "the C library now writes a decimal comma";
    ComponentBench toFloat("OrvStrToFloat");
    toFloat.feed(1, OUT_STRING, VALUE_TEXT);
    toFloat.capture(2);
    // A conversion that followed the locale would stop at the point and give 12, since the decimal
    // sign would then be a comma.
    toFloat.pushText(1, "12.5abc");
    EXPECT_EQ(toFloat.lastFloat(2), 12.5f);

    ComponentBench toText("OrvFloatToStr");
    toText.component()->sHelpString = "";
    toText.feed(1);
    toText.capture(2, IN_STRING, VALUE_TEXT);
    toText.pushFloat(1, 3.25f);
    EXPECT_EQ(toText.sent(2).back().text, "3.25");

    ComponentBench arrays("OrvStrArrToFloatArr");
    arrays.feed(1, OUT_PARRAY_STRING, kStringArray);
    arrays.capture(2, IN_PARRAY, VALUE_FLOAT_ARRAY);
    pushStrings(arrays, 1, {"0.5", "2.75x"});
    EXPECT_EQ(arrays.sent(2).back().array, (std::vector<float>{0.5f, 2.75f}));
}

TEST(FloatArrToStrArr, TextAndSymbolTypes) {
    struct Case {
        std::int32_t precision;
        const char* type;
        std::vector<float> in;
        std::vector<std::string> out;
    };
    // As text, the precision is an upper limit and trailing zeros are dropped: 2.50 gives "2.5",
    // and 1.005, stored as slightly less, gives "1". As symbols, the number is cut to an integer
    // and its low byte is the character: 65.7 gives "A", and so does 321, which is 256 + 65. 0xC0
    // is a Cyrillic letter in Windows-1251, and 0 gives an empty string. An empty array gives a
    // single "0".
    const Case cases[] = {
        {2, "Текстовый", {2.50f, 3.0f, 1.005f, -0.25f}, {"2.5", "3", "1", "-0.25"}},
        {0, "Текстовый", {7.0f, 7.6f}, {"7", "8"}},
        {6, "Текстовый", {3.14159265f}, {"3.141593"}},
        {9, "Текстовый", {0.1234567f}, {"0.123457"}},
        {-3, "Текстовый", {2.4f}, {"2"}},
        {0, "Символьный", {65.7f, 97.0f, 321.0f, 0xC0, 0.0f}, {"A", "a", "A", "А", ""}},
        {0, "что угодно", {66.0f}, {"66"}},  // refused: the type stays text
        {0, "Текстовый", {}, {"0"}},
    };
    for (const auto& k : cases) {
        // A new block for each case: the refused type leaves the default in place, and a type set
        // by an earlier case would hide that.
        ComponentBench b("OrvFloatArrToStrArr");
        ASSERT_TRUE(b.ok()) << b.error();
        b.feed(1, OUT_PARRAY, VALUE_FLOAT_ARRAY);
        b.capture(2, IN_PARRAY_STRING, kStringArray);
        b.put("Precision", k.precision);
        b.put("Type", std::string(k.type));
        b.pushArray(1, k.in);
        ASSERT_EQ(b.sent(2).size(), 1u);
        EXPECT_EQ(b.sent(2)[0].strings, k.out) << k.precision << " " << k.type;
        EXPECT_EQ(b.sent(2)[0].valueType, kStringArray);
        EXPECT_EQ(b.sent(2)[0].text, b.component()->sHelpString);
    }
    ComponentBench b("OrvFloatArrToStrArr");
    // The precision is held within 0 to 6: a value outside is not refused but moved to the nearer
    // end, so -1 reads back as 0 and 7 as 6.
    for (auto [set, reads] : {std::pair{-1, 0}, {0, 0}, {1, 1}, {6, 6}, {7, 6}}) {
        b.put("Precision", std::int32_t(set));
        EXPECT_EQ(b.get("Precision"), Variant(std::int32_t(reads)));
    }
    // Set to the type that is not the default, so a refused text that reset the block would be
    // seen.
    ASSERT_EQ(b.put("Type", std::string("Символьный")), orv::com::S_OK);
    for (const char* text : {"что угодно", "", "текстовый"}) {
        EXPECT_NE(b.put("Type", std::string(text)), orv::com::S_OK) << text;
        EXPECT_EQ(b.get("Type"), Variant(std::string("Символьный"))) << text;
    }
}

TEST(FloatArrToStrArr, NeitherPullsNorAnswersPulls) {
    ComponentBench b("OrvFloatArrToStrArr");
    b.feed(1, OUT_PARRAY, VALUE_FLOAT_ARRAY);
    b.capture(2, IN_PARRAY_STRING, kStringArray);
    b.pushArray(1, {1.0f});
    b.clearSent();
    // An array has already arrived, so the block has something it could answer with. Starting the
    // run, the step after it and a pull on the output must all stay silent nevertheless.
    b.run();
    b.postRun();
    pull(b, 2);
    EXPECT_TRUE(b.sent(2).empty());
    // A string array on its number input is not read as numbers.
    pushStrings(b, 1, {"1"});
    EXPECT_TRUE(b.sent(2).empty());
}

TEST(StrArrToFloatArr, ReadsEveryString) {
    ComponentBench b("OrvStrArrToFloatArr");
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(1, OUT_PARRAY_STRING, kStringArray);
    b.capture(2, IN_PARRAY, VALUE_FLOAT_ARRAY);
    pushStrings(b, 1, {"1.5", "abc", "", " 42", "-0.25e1"});
    ASSERT_EQ(b.sent(2).size(), 1u);
    // Every string keeps its place: those without a number become 0 and are not left out, so the
    // positions of the two arrays match.
    EXPECT_EQ(b.sent(2)[0].array, (std::vector<float>{1.5f, 0.0f, 0.0f, 42.0f, -2.5f}));
    EXPECT_EQ(b.sent(2)[0].valueType, VALUE_FLOAT_ARRAY);
    EXPECT_EQ(b.sent(2)[0].text, b.component()->sHelpString);
    pushStrings(b, 1, {});
    EXPECT_EQ(b.sent(2).back().value, 0);
}

TEST(StrArrToStr, JoinsWithoutSeparators) {
    ComponentBench b("ORVStrArrToStr");
    ASSERT_TRUE(b.ok()) << b.error();
    b.component()->sHelpString = "#j";
    b.feed(1, OUT_PARRAY_STRING, kStringArray);
    b.capture(2, IN_STRING, VALUE_TEXT);
    pushStrings(b, 1, {"ab", "", "вг", "d"});
    pushStrings(b, 1, {});
    // An empty string adds nothing to the joined text, and an empty array still sends a message,
    // which then consists of the help string alone.
    EXPECT_EQ(texts(b.sent(2)), (std::vector<std::string>{"abвгd#j", "#j"}));
    EXPECT_EQ(b.sent(2)[0].valueType, VALUE_TEXT);
}

TEST(BoolInterpreter, TrueAndFalseTextsWithTheirValues) {
    ComponentBench b("OrvBoolInterpreter");
    ASSERT_TRUE(b.ok()) << b.error();
    b.component()->sHelpString = "#b";
    b.feed(1, OUT_BOOL, VALUE_INT);
    b.capture(2, IN_STRING, VALUE_TEXT);
    b.pushInt(1, 1);
    b.pushInt(1, 0);
    // An integer is true only when it is exactly 1, so 2 gives the false text.
    b.pushInt(1, 2);
    b.pushFloat(1, 1.0f);  // a float 1 is a logical 1
    const auto& s = b.sent(2);
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].text, "Логическая 1#b");
    EXPECT_EQ(s[0].value, 1) << "true goes with 1";
    EXPECT_EQ(s[1].text, "Логический 0#b");
    EXPECT_EQ(s[1].value, 0) << "false goes with 0";
    EXPECT_EQ(s[2].text, "Логический 0#b");
    EXPECT_EQ(s[3].text, "Логическая 1#b");
    for (const auto& c : s) EXPECT_EQ(c.valueType, VALUE_TEXT);
}

TEST(BoolInterpreter, RepeatsAndTheSwitch) {
    ComponentBench b("OrvBoolInterpreter");
    b.component()->sHelpString = "";
    b.feed(1, OUT_BOOL, VALUE_INT);
    b.feed(3, OUT_BOOL, VALUE_INT);
    b.capture(2, IN_STRING, VALUE_TEXT);
    b.put("TrueString", std::string("да"));
    b.put("FalseString", std::string("нет"));
    b.put("RepeatData", false);
    // With repeats off the second 1 is dropped, and the two texts set above replace the default
    // ones.
    for (int v : {1, 1, 0}) b.pushInt(1, v);
    EXPECT_EQ(texts(b.sent(2)), (std::vector<std::string>{"да", "нет"}));
    b.put("RepeatData", false);  // lets the next value through whatever it is
    b.pushInt(1, 0);
    EXPECT_EQ(b.sent(2).size(), 3u);

    b.clearSent();
    // Switching off through pin 3 or on through Enable reports the new state once; the second
    // identical setting is silent. These reports carry the values 2 and 3, which keeps them apart
    // from the 0 and 1 of ordinary results.
    b.pushInt(3, 0);
    b.pushInt(3, 0);
    b.pushInt(1, 1);  // off: nothing
    b.put("Enable", true);
    b.put("Enable", true);
    // The same value arrived while the block was off. It is sent now although repeats are off, so
    // the arrival that was ignored did not count as the previous value.
    b.pushInt(1, 1);
    ASSERT_EQ(b.sent(2).size(), 3u);
    EXPECT_EQ(b.sent(2)[0].text, "Компонент в неактивном состоянии");
    EXPECT_EQ(b.sent(2)[0].value, 2);
    EXPECT_EQ(b.sent(2)[1].text, "Компонент в активном состоянии");
    EXPECT_EQ(b.sent(2)[1].value, 3);
    EXPECT_EQ(b.sent(2)[2].text, "да");
}

TEST(BoolInterpreter, PersistsAndOldDataHasNoSwitchPin) {
    ComponentBench b("OrvBoolInterpreter");
    b.put("TrueString", std::string("вкл"));
    b.put("InactiveText", std::string("стоп"));
    b.put("Enable", false);
    b.put("RepeatData", false);
    Reloaded r("OrvBoolInterpreter", saved(b));
    ASSERT_GE(r.index, 0) << r.error;
    EXPECT_EQ(r.get("TrueString"), Variant(std::string("вкл")));
    // Not changed before saving, so the default must come back next to the texts that were
    // changed.
    EXPECT_EQ(r.get("FalseString"), Variant(std::string("Логический 0")));
    EXPECT_EQ(r.get("InactiveText"), Variant(std::string("стоп")));
    EXPECT_EQ(r.get("Enable"), Variant(false));
    EXPECT_EQ(r.get("RepeatData"), Variant(false));
    EXPECT_EQ(r.component()->m_pins.size(), 4u);

    // The older data holds one text and no switch settings. The text is taken over, and the block
    // is built with three pins, so the manager pin follows directly after the input and the
    // output.
    CPropertyBag old;
    old.add(std::string(kVersionProperty), Variant(std::int32_t(0x10001)));
    old.add("Строка, интерпретирующая логическую 1", Variant(std::string("старое")));
    Reloaded o("OrvBoolInterpreter", old);
    ASSERT_GE(o.index, 0) << o.error;
    EXPECT_EQ(o.get("TrueString"), Variant(std::string("старое")));
    ASSERT_EQ(o.component()->m_pins.size(), 3u) << "inputs, output and the manager pin";
    EXPECT_EQ(o.component()->m_pins[2].pinType, IN_MANAGE);
}

}  // namespace
