// The scenario's records in their three stored forms.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/scripting/common/scenario/steps.h"
#include "components/scripting/tests/scriptingtest.h"

namespace fs = std::filesystem;
using namespace orv::scripting;
using scriptingtest::ReadFile;

namespace {

// Takes the fields in the order of the scenario file, with the kind before the function. Handle,
// script name and the chosen mark stay at their defaults, since reading has to work those out.
ChosenObjectS step(std::string object, std::string kind, std::string function, std::string types, std::string args) {
    ChosenObjectS s;
    s.objectName = std::move(object);
    s.kind = std::move(kind);
    s.function = std::move(function);
    s.argTypes = std::move(types);
    s.args = std::move(args);
    return s;
}

using Fields = std::vector<std::string>;
// Picks the five fields the file stores, so a written step and a read one can be compared although
// only the latter has been resolved.
Fields fileFields(const ChosenObjectS& s) { return {s.objectName, s.kind, s.function, s.argTypes, s.args}; }

// The process id in front of the name keeps parallel test processes from sharing a file.
fs::path tempFile(const char* name) { return fs::temp_directory_path() / (std::to_string(getpid()) + name); }

}  // namespace

TEST(ScenarioFile, RoundTripKeepsTheStepsAndDropsDeletedOnes) {
    // The values hold percent signs, a quoted comma and a space in an object name, all of which
    // must come back unchanged.
    std::vector<ChosenObjectS> steps = {step("Сценарий", "method", "Wait", "long", "1500"),
                                        step("Сложение 1", "property", "Caption", "LPCOLESTR", "text %s %d"),
                                        step("Gone", "method", "Take", "long, LPCOLESTR", "5, \"a,b\"")};
    steps.push_back(step("Deleted", "method", "Ping", "void", ""));
    // The deleted step stays in the vector and is only left out of the file. It is the last one,
    // so the others keep their indexes for the comparison below.
    steps.back().deleted = true;
    const fs::path file = tempFile("round.scn");
    ASSERT_TRUE(WriteScenarioFile(file, steps));
    const std::string text = ReadFile(file);
    // The file starts with the UTF-8 byte-order mark, and its lines end in CR LF.
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF"));
    EXPECT_NE(text.find("1500\r\nСложение 1\t"), std::string::npos);
    EXPECT_EQ(text.find("Deleted"), std::string::npos);

    const std::vector<naibInfoS> neighbours = {{11, "Сложение 1", "slozhenie_1", nullptr},
                                               {12, "Сложение 1", "second", nullptr}};
    // The scenario's own name is passed separately, so the first step becomes "This" although no
    // neighbour bears that name.
    const auto back = ReadScenarioFile(file, "Сценарий", neighbours);
    fs::remove(file);
    ASSERT_EQ(back.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(fileFields(back[i]), fileFields(steps[i])) << i;
    EXPECT_EQ(back[0].scriptName, "This");
    EXPECT_EQ(back[1].hwnd, 12u);  // the last neighbour of that name
    EXPECT_EQ(back[1].scriptName, "second");
    EXPECT_EQ(back[2].scriptName, "gone");  // no such neighbour: its own name, unresolved
    EXPECT_EQ(back[2].hwnd, 0u);
    EXPECT_TRUE(back[2].targetChosen);
}

TEST(ScenarioFile, TextEdgesAndBounds) {
    // No byte-order mark, LF ends, an empty line, and a last line without its end.
    auto steps = ParseScenarioText("A\tmethod\tPing\tvoid\t\n\nB\tproperty\tLevel\tfloat\t2.5", "Own", {});
    // The empty line gives no step here, and the unfinished last line does. The script text treats
    // both the other way round.
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1].args, "2.5");

    std::string many;
    for (int i = 0; i < 600; ++i) many += "T" + std::to_string(i) + "\tmethod\tPing\tvoid\t\r\n";
    steps = ParseScenarioText(many, "Own", {});
    // Reading stops at 500 steps and keeps the first ones, T0 to T499.
    ASSERT_EQ(steps.size(), 500u);
    EXPECT_EQ(steps.back().objectName, "T499");

    // A field past 64 KB is refused with its line; the others stay.
    const std::string huge = "A\tmethod\tTake\tLPCOLESTR\t" + std::string(70000, 'x') + "\nB\tmethod\tPing\tvoid\t\n";
    steps = ParseScenarioText(huge, "Own", {});
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].objectName, "B");

    EXPECT_TRUE(ReadScenarioFile(tempFile("missing.scn"), "Own", {}).empty());
}

TEST(ScenarioScriptText, SixFieldsPerLineAndBack) {
    std::vector<ChosenObjectS> steps = {step("A", "method", "Take", "long, LPCOLESTR", "5, abc"),
                                        step("Сценарий", "method", "Wait", "long", "100")};
    steps[0].scriptName = "a";
    steps[1].scriptName = "This";
    const std::string text = ScriptTextOf(steps);
    // Unlike the file, this form stores the script name and puts the function before the kind.
    EXPECT_EQ(text, "A\ta\tTake\tmethod\tlong, LPCOLESTR\t5, abc\nСценарий\tThis\tWait\tmethod\tlong\t100\n");
    const auto back = StepsOfScriptText(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(ScriptTextOf(back), text);
    // The text carries no handle, and reading it back does not look for the target.
    EXPECT_EQ(back[0].hwnd, 0u);

    EXPECT_TRUE(StepsOfScriptText("A\tB").empty());       // no line end: no step
    EXPECT_EQ(StepsOfScriptText("\nA\tb\n").size(), 2u);  // an empty line is a step
    EXPECT_TRUE(ScriptTextOf({}).empty());
}

TEST(ScenarioDataBase, WholeRecordsOfUtf16Fields) {
    auto put = [](std::vector<std::uint8_t>& b, std::size_t record, int field, const std::u16string& s) {
        // Four bytes precede the records, and a record is six fields of 260 bytes, 1560 in all.
        // Field 1 of record 1 thus starts at 4 + 1560 + 260 = 1824. Each UTF-16 unit is written
        // low byte first.
        std::size_t at = 4 + record * 1560 + static_cast<std::size_t>(field) * 260;
        for (char16_t c : s) {
            b[at++] = static_cast<std::uint8_t>(c & 0xFF);
            b[at++] = static_cast<std::uint8_t>(c >> 8);
        }
    };
    std::vector<std::uint8_t> block(4 + 1560 * 2 + 780, 0);  // two and a half records
    put(block, 0, 0, u"my.name");
    // Dots in the object name and the script name are read as underscores.
    put(block, 0, 1, u"Сумма.1");
    put(block, 0, 2, u"Ping");
    put(block, 0, 3, u"method");
    put(block, 0, 4, u"void");
    put(block, 1, 1, u"B");
    // 130 units of two bytes fill the 260 bytes exactly, so the reader must stop at the field's
    // width. This field also ends its record, and reading on would run into the next one.
    put(block, 1, 5, std::u16string(130, u'x'));  // a full field has no NUL of its own
    auto steps = ReadDataBase(block);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].scriptName, "my_name");
    EXPECT_EQ(steps[0].objectName, "Сумма_1");
    EXPECT_EQ(steps[0].function, "Ping");
    EXPECT_EQ(steps[1].args, std::string(130, 'x'));

    put(block, 1, 1, u"");  // no object name: skipped
    // Writing an empty string changes no byte, so the old "B" is cleared by hand. Its high byte is
    // zero already, and clearing the low one empties the field.
    block[4 + 1560 + 260] = 0;
    EXPECT_EQ(ReadDataBase(block).size(), 1u);
    // Three bytes are too short even for the four in front of the records.
    EXPECT_TRUE(ReadDataBase(std::vector<std::uint8_t>(3, 0)).empty());
}
