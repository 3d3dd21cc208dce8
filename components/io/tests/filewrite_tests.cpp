// Write to file, through its plugin: texts at once or on a pulse, replaced
// or appended, each write answered on pin 3.
#include <gtest/gtest.h>

#include "components/io/tests/files_testing.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::proto;
using filetest::Bytes;
using filetest::kMark;
using orv::com::Variant;

// Pin 1 takes the text, pin 2 the pulse, and pin 3 gives 1 for a write that succeeded and 0 for
// one that failed. The tests start the run themselves, after setting the properties.
struct Writer : orv::testing::ComponentBench {
    Writer() : ComponentBench("ORVFileWrite") {
        if (!ok()) return;
        feed(1, OUT_STRING, VALUE_TEXT);
        feed(2, OUT_BOOL, VALUE_INT);
        capture(3, IN_BOOL, VALUE_INT);
    }
    std::vector<int> answers() const {
        std::vector<int> v;
        for (const auto& c : sent(3)) v.push_back(c.value);
        return v;
    }
};

TEST(FileWrite, TextsAreWrittenAsTheyComeAndEachWriteIsAnswered) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    // In the "again" row the text is written on arrival and the pulse appends the held text once
    // more, giving "AA" with a single mark and two answers. In the "pulsed" row both texts are
    // only held, so the pulse writes the later one and there is one answer. The "replace" row also
    // shows a line feed stored as CR LF.
    const struct {
        const char* name;
        const char* mode;
        const char* writeMode;
        std::vector<std::string> texts;
        bool pulse;
        std::string after;
        std::vector<int> answers;
    } cases[] = {
        {"append.dtu", "По изменению", "Добавлять в конец", {"A", "B"}, false, kMark + "AB", {1, 1}},
        {"replace.dtu", "По изменению", "Перезаписывать", {"x", "a\nb"}, false, kMark + "a\r\nb", {1, 1}},
        {"again.dtu", "По изменению", "Добавлять в конец", {"A"}, true, kMark + "AA", {1, 1}},
        {"pulsed.dtu", "По импульсу", "Перезаписывать", {"held", "last"}, true, kMark + "last", {1}},
    };
    for (const auto& c : cases) {
        Writer w;
        ASSERT_TRUE(w.ok()) << w.error();
        w.put("fileName", std::string(c.name));  // a bare name goes into the current folder
        w.put("typeMode", std::string(c.mode));
        w.put("writeMode", std::string(c.writeMode));
        w.run();
        for (const auto& t : c.texts) w.pushText(1, t);
        if (c.pulse) w.pushInt(2, 1);
        // The file is read straight after the last push without waiting, so the test relies on the
        // write being finished when the push returns.
        EXPECT_EQ(Bytes(dir / c.name), c.after) << c.name;
        EXPECT_EQ(w.answers(), c.answers) << c.name;
    }
}

TEST(FileWrite, APulseBeforeAnyTextLeavesTheMarkAndNothingHappensInEditMode) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    Writer w;
    ASSERT_TRUE(w.ok()) << w.error();
    // The folder "sub" does not exist yet, so the first write has to create it.
    w.put("fileName", dir / "sub/empty.dtu");
    w.pushText(1, "edit");
    w.pushInt(2, 1);
    EXPECT_FALSE(fs::exists(dir / "sub/empty.dtu"));
    EXPECT_TRUE(w.sent(3).empty());
    w.run();
    // Nothing has been held since the run began, so this pulse writes a file with the mark alone
    // and still answers 1.
    w.pushInt(2, 1);
    EXPECT_EQ(Bytes(dir / "sub/empty.dtu"), kMark) << "the folder is made; the text held in edit mode is not kept";
    EXPECT_EQ(w.answers(), std::vector<int>{1});
    w.pushInt(2, 0);
    EXPECT_EQ(w.answers().size(), 1u) << "0 is no pulse";
}

TEST(FileWrite, WithoutANameATextIsRefusedAndAPulseAsksForTheFile) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    std::string answer = dir / "chosen.dtu";
    // The lambda holds answer by reference, so changing the string later changes what the chooser
    // replies.
    filetest::Chooser chooser([&](const orv::io::FileRequest&) { return answer; });
    Writer w;
    ASSERT_TRUE(w.ok()) << w.error();
    w.run();
    // The text is answered with 0 for lack of a name but stays held, which is why the pulse below
    // can write "t".
    w.pushText(1, "t");
    EXPECT_EQ(w.answers(), std::vector<int>{0});
    EXPECT_TRUE(chooser.asked.empty()) << "no dialog in the mode \"По изменению\"";
    w.pushInt(2, 1);
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0].defaultName, "file.dtu");
    EXPECT_EQ(chooser.asked[0].defaultExtension, "dtu");
    EXPECT_EQ(Bytes(answer), kMark + "t");
    EXPECT_EQ(w.get("fileName"), Variant(std::string())) << "the answer serves that write only";
    answer.clear();  // cancelled
    w.pushInt(2, 1);
    // In order: the refused text, the write to the chosen file, and the cancelled choice. An empty
    // path from the chooser counts as a failed write.
    EXPECT_EQ(w.answers(), (std::vector<int>{0, 1, 0}));
}

TEST(FileWrite, WhatCannotBeWrittenAnswersZeroAndKeepsTheEarlierContent) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    filetest::CaughtLog log;
    filetest::Put(dir / "kept.dtu", "earlier");
    fs::create_directory(dir / "folder");
    // A fifo without a reader would block a plain open for writing, so it has to be refused before
    // that.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // Three of the names lie in the folder that may be written, so they fail for what they are: a
    // directory, a fifo, and a path that treats the regular file kept.dtu as a folder. Only
    // /proc/version is refused for its place, which the log check at the end confirms.
    for (const std::string& name : {dir / "folder", dir / "fifo", std::string("/proc/version"), dir / "kept.dtu/x"}) {
        Writer w;
        ASSERT_TRUE(w.ok()) << w.error();
        w.put("fileName", name);
        w.run();
        w.pushText(1, "new");
        EXPECT_EQ(w.answers(), std::vector<int>{0}) << name;
    }
    // The failed attempt to write below kept.dtu must not have replaced or emptied that file.
    EXPECT_EQ(Bytes(dir / "kept.dtu"), "earlier");
    EXPECT_NE(log.all().find("/proc/version не записан: вне папок"), std::string::npos) << log.all();
}

}  // namespace
