// Read from file, through its plugin: the integer 1 reads, the code page
// decides how, and what is no text file is refused without a wait.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "components/io/common/text.h"
#include "components/io/tests/files_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::proto;
using filetest::Put;
using orv::com::Variant;

// The constructor stops early when the plugin did not load, so each test asserts ok() before it
// sends anything. No run is started here, so the tests read in edit mode.
struct Reader : orv::testing::ComponentBench {
    explicit Reader(const std::string& file) : ComponentBench("ORVFileRead") {
        if (!ok()) return;
        feed(1, OUT_BOOL, VALUE_INT);
        capture(2, IN_STRING, VALUE_TEXT);
        put("fileName", file);
    }
    // Sends one value of that type on the pulse pin.
    void pulse(std::int32_t bits, int valueType) {
        // The index counts back from the end of the page, so it depends on feed coming before
        // capture in the constructor. Bits and type are passed apart, so a float can be sent where
        // an integer is expected.
        page().component(page().count() - 2)->SendValueToLinks(1, "", bits, valueType);
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> v;
        for (const auto& c : sent(2)) v.push_back(c.text);
        return v;
    }
};

TEST(FileRead, OnlyTheInteger1Reads) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    Put(dir / "a.txt", "text");
    // The bare name resolves because Folder makes itself the current directory, so dir has to
    // exist before the read.
    Reader r("a.txt");
    ASSERT_TRUE(r.ok()) << r.error();
    // A float equal to 1 must not count as the integer 1.
    r.pulse(COrvBasicOle::FloatBits(1.0f), VALUE_FLOAT);
    r.pulse(2, VALUE_INT);
    r.pulse(0, VALUE_INT);
    EXPECT_TRUE(r.texts().empty());
    r.pulse(1, VALUE_INT);  // in edit mode too
    EXPECT_EQ(r.texts(), std::vector<std::string>{"text"});
    EXPECT_EQ(r.sent(2).back().value, 1);
}

TEST(FileRead, TheCodePageDecidesHowTheBytesAreRead) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    // In the last row two letters of two bytes each are read as four characters, each taking two
    // bytes in UTF-8, hence eight bytes expected. Literals are split before "end" because its e
    // would otherwise be taken into the hex escape.
    const struct {
        const char* code;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"UTF-8", filetest::kMark + "a\r\nб\r\n", "a\nб\n"},
        {"UTF-8", "", ""},
        {"UTF-8", "ok\xFF\xC0" "end", "ok\xEF\xBF\xBD\xEF\xBF\xBD" "end"},  // bad bytes replaced, nothing cut
        {"ASCII", "\xC0\xE1\r\n", "Аб\n"},
        {"ASCII", "Аб", "\xD0\xA0\xD1\x92\xD0\xA0\xC2\xB1"},  // UTF-8 read as the 8-bit code page
    };
    for (const auto& c : cases) {
        Put(dir / "f.txt", c.bytes);
        Reader r(dir / "f.txt");
        ASSERT_TRUE(r.ok()) << r.error();
        r.put("CodeName", std::string(c.code));
        r.pushInt(1, 1);
        // Exactly one text is expected for each pulse, so the empty file has to send an empty
        // text, not stay silent.
        EXPECT_EQ(r.texts(), std::vector<std::string>{c.text}) << c.code << " " << c.bytes;
    }
}

// Code names are case-sensitive, so "utf-8" is unknown. The first pulse sends an empty text as
// nothing was read yet, the second reads "first", and the third repeats it.
TEST(FileRead, AnUnknownCodeSendsTheLastTextAgain) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    Put(dir / "f.txt", "first");
    Reader r("f.txt");
    ASSERT_TRUE(r.ok()) << r.error();
    r.put("CodeName", std::string("utf-8"));
    r.pushInt(1, 1);
    r.put("CodeName", std::string("UTF-8"));
    r.pushInt(1, 1);
    // The content changes before the last pulse, so getting "first" again shows that the file was
    // not read.
    Put(dir / "f.txt", "second");
    r.put("CodeName", std::string("utf-8"));
    r.pushInt(1, 1);
    EXPECT_EQ(r.texts(), (std::vector<std::string>{"", "first", "first"}));
}

TEST(FileRead, WhatIsNoTextFileSendsNothingAndIsLogged) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    filetest::CaughtLog log;
    // Opening a fifo for reading blocks while it has no writer, so a component that tried it
    // plainly would hang the test.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir / "folder");
    // A file over the cap: sparse, so it costs no disk.
    {
        // The block closes the new empty file before it is resized below.
        std::ofstream big(dir / "big.txt", std::ios::binary);
    }
    // One byte over the cap is the smallest size that must be refused.
    fs::resize_file(dir / "big.txt", orv::io::kMaxTextFileBytes + 1);
    for (const std::string& name : {dir / "fifo", std::string("/dev/zero"), dir / "folder", dir / "missing.txt",
                                    dir / "big.txt"}) {
        Reader r(name);
        ASSERT_TRUE(r.ok()) << r.error();
        r.pushInt(1, 1);
        EXPECT_TRUE(r.texts().empty()) << name;
    }
    EXPECT_NE(log.all().find("big.txt не прочитан: файл больше"), std::string::npos) << log.all();
    EXPECT_NE(log.all().find("fifo не прочитан: не является обычным файлом"), std::string::npos) << log.all();
}

}  // namespace
