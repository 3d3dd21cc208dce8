// The array recorder, through its plugin: the arrays it keeps, the file it
// writes on a pulse in a run (on a thread of its own), and where.
#include <gtest/gtest.h>
#include <sys/inotify.h>

#include <memory>
#include <optional>

#include "components/io/tests/files_testing.h"
#include "platform/dtu/dtu.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::proto;
using filetest::Bytes;
using filetest::kMark;

// A recorder on a page of its own, fed on its three pins.
struct Recorder {
    // The bench is held by pointer so that close() can destroy the component while the Recorder
    // lives on. After close() the pointer is null, and no other method may be called.
    std::unique_ptr<orv::testing::ComponentBench> bench = std::make_unique<orv::testing::ComponentBench>("OrvArrayRecorder");
    Recorder() {
        if (!bench->ok()) return;
        bench->feed(1, OUT_PARRAY, VALUE_FLOAT_ARRAY);
        bench->feed(2, OUT_PARRAY, VALUE_FLOAT_ARRAY);
        bench->feed(3, OUT_BOOL, VALUE_INT);
    }
    bool ok() const { return bench->ok(); }
    // An array on pin 1 (Y) or 2 (X), named as its sender names it.
    void array(int pin, const std::string& name, const std::vector<float>& values) {
        // The pin number also serves as the page index of its feeder. This holds because the
        // constructor feeds pins 1, 2 and 3 in that order, before anything else is added; the 1
        // passed on is the feeder's own output pin.
        bench->page().component(pin)->SendArrayToLinks(1, name, values.data(),
                                                           static_cast<std::int32_t>(values.size()), VALUE_FLOAT_ARRAY);
    }
    // Closes the component, which waits for its recording to end.
    void close() { bench.reset(); }
};

// The lines of a recording, the byte-order mark and the line ends checked.
std::vector<std::string> RecordingLines(const std::string& path) {
    std::string bytes = Bytes(path);
    // Failures here are EXPECTs because the function returns a value, and an ASSERT works only in
    // a void function. The caller still gets whatever lines could be cut.
    EXPECT_TRUE(bytes.starts_with(kMark));
    if (bytes.starts_with(kMark)) bytes.erase(0, 3);
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "every line ends in CR LF";
        // Without this break, end + 2 would wrap round from npos to 1, and the loop would start
        // over and never finish.
        if (end == std::string::npos) break;
        lines.push_back(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

TEST(ArrayRecorder, WritesTitleDateTimeNamesAndRows) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    const struct {
        const char* name;
        // An unset array is not sent at all, which differs from an empty one: "empty" still writes
        // the header "X\tP", while "neither" stops after the title, date and time.
        std::optional<std::vector<float>> x, y;
        // A missing X is replaced by the row index and a missing Y by zeros, each with a default
        // title. With both present, the shorter one sets the number of rows: five X values and
        // three Y values give three rows.
        std::vector<std::string> rows;  // from the header on
    } cases[] = {
        {"y-only", std::nullopt, std::vector<float>{1, 2, 3},
         {"X\tP", "0.000000\t1.000000", "1.000000\t2.000000", "2.000000\t3.000000"}},
        {"x-only", std::vector<float>{-0.5f, 4}, std::nullopt, {"T\tY", "-0.500000\t0.000000", "4.000000\t0.000000"}},
        {"shorter", std::vector<float>{1, 2, 3, 4, 5}, std::vector<float>{7, 8, 9},
         {"T\tP", "1.000000\t7.000000", "2.000000\t8.000000", "3.000000\t9.000000"}},
        {"empty", std::nullopt, std::vector<float>{}, {"X\tP"}},  // an empty array gives no row
        {"neither", std::nullopt, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        Recorder r;
        ASSERT_TRUE(r.ok()) << r.bench->error();
        r.bench->put("FileName", std::string(c.name));
        if (c.x) r.array(2, "T", *c.x);
        if (c.y) r.array(1, "P", *c.y);
        // The arrays were sent before the run starts, so the recorder has to keep them across the
        // switch from edit mode.
        r.bench->run();
        r.bench->pushInt(3, 1);
        // The file is written on another thread, so it may be read only after close() has waited
        // for that thread.
        r.close();
        const auto lines = RecordingLines(dir / (std::string(c.name) + ".dtu"));
        // This must stop the test when lines are missing, because the checks below index the first
        // three and build a range from begin() + 3.
        ASSERT_GE(lines.size(), 3u) << c.name;
        EXPECT_EQ(lines[0], "Массив данных");
        EXPECT_TRUE(lines[1].starts_with("Дата:   ")) << lines[1];
        EXPECT_TRUE(lines[2].starts_with("Время:  ")) << lines[2];
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end()), c.rows) << c.name;
    }
}

TEST(ArrayRecorder, NamesMadeAbsoluteWithTheResultsExtension) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    const struct {
        std::string name, file;
    } cases[] = {
        {dir / "data/run1", dir / "data/run1.dtu"},  // the folder is made
        {"run1.dtu.txt", dir / "run1.dtu.txt"},      // it holds ".dtu" already
        {"..\\up", (dir.path().parent_path() / "up.dtu").string()},
    };
    for (const auto& c : cases) {
        Recorder r;
        ASSERT_TRUE(r.ok()) << r.bench->error();
        r.bench->put("FileName", c.name);
        r.array(1, "P", {1});
        r.bench->run();
        r.bench->pushInt(3, 1);
        r.close();
        if (c.name.starts_with("..")) {
            EXPECT_FALSE(fs::exists(c.file)) << "outside the folders the settings allow";
            continue;
        }
        // Five lines are the title, the date, the time, the header and the single value.
        EXPECT_EQ(RecordingLines(c.file).size(), 5u) << c.name;
    }
}

TEST(ArrayRecorder, EditModeAndAFolderThatCannotBeMadeWriteNothing) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    filetest::CaughtLog log;
    filetest::Put(dir / "plain", "a file where a folder should be");
    {
        // There is no run() in this block, so the pulse arrives in edit mode and must write
        // nothing although an array and a name are present.
        Recorder r;
        ASSERT_TRUE(r.ok());
        r.bench->put("FileName", std::string("edit"));
        r.array(1, "P", {1});
        r.bench->pushInt(3, 1);
        r.close();
    }
    EXPECT_FALSE(fs::exists(dir / "edit.dtu"));
    {
        Recorder r;
        ASSERT_TRUE(r.ok());
        // "plain" is an ordinary file, so the folder "plain/sub" cannot be made below it and the
        // recording must end with a message in the log.
        r.bench->put("FileName", dir / "plain/sub/run");
        r.array(1, "P", {1});
        r.bench->run();
        r.bench->pushInt(3, 1);
        r.close();
    }
    EXPECT_FALSE(fs::exists(dir / "plain/sub"));
    EXPECT_NE(log.all().find("не записан"), std::string::npos) << log.all();
}

// The largest array that travels between components (500,000 values) is
// written whole; a second pulse while that recording runs is ignored, so
// the file is replaced once.
TEST(ArrayRecorder, AHugeArrayIsWrittenWholeAndAPulseWhileWritingIsIgnored) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    // The watch is set before the recorder exists so that no event is missed. It does not block,
    // so the reading loop below ends once the queue is empty.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
    std::vector<float> values(orv::proto::kMaxArrayCount);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i);
    Recorder r;
    ASSERT_TRUE(r.ok());
    r.bench->put("FileName", std::string("huge"));
    r.array(1, "P", values);
    r.bench->run();
    // The two pulses follow each other directly; the size of the array keeps the first recording
    // busy when the second arrives.
    r.bench->pushInt(3, 1);
    r.bench->pushInt(3, 1);
    r.close();
    int replaced = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
        for (char* p = buffer; p < buffer + n;) {
            auto* e = reinterpret_cast<inotify_event*>(p);
            // The finished file appears under its name by a rename, so each recording counts as
            // one move into the folder. The close events the watch also delivers are passed over,
            // and len is checked because an event may carry no name.
            if ((e->mask & IN_MOVED_TO) && e->len && std::string(e->name) == "huge.dtu") ++replaced;
            // Events vary in length: the name, with its padding, follows the fixed part, and len
            // counts both.
            p += sizeof(inotify_event) + e->len;
        }
    ::close(watch);
    EXPECT_EQ(replaced, 1);
    const auto lines = RecordingLines(dir / "huge.dtu");
    // Four lines come before the values. Whole numbers up to 499999 fit a float exactly, so the
    // last line can be compared as text.
    ASSERT_EQ(lines.size(), 4u + 500000u);
    EXPECT_EQ(lines.back(), "499999.000000\t499999.000000");
}

TEST(ArrayRecorder, WithoutANameThePulseAsksForTheFile) {
    if (!filetest::kBuilt) GTEST_SKIP();
    filetest::Folder dir;
    std::string answer = dir / "picked.dtu";
    filetest::Chooser chooser([&](const orv::io::FileRequest&) { return answer; });
    Recorder r;
    ASSERT_TRUE(r.ok());
    r.array(1, "P", {1, 2});
    r.bench->run();
    r.bench->pushInt(3, 1);
    // No file name was put, so the pulse takes the path from the chooser. The recording runs on
    // its own thread, and the test waits for its file before going on.
    ASSERT_TRUE(filetest::WaitForFile(answer));
    ASSERT_EQ(chooser.asked.size(), 1u);
    EXPECT_EQ(chooser.asked[0].defaultName, "arr.dtu");
    EXPECT_EQ(chooser.asked[0].filter, "Файл результатов (*.dtu)|*.dtu|Все файлы (*.*)|*.*|");
    r.close();
    EXPECT_EQ(RecordingLines(dir / "picked.dtu").size(), 6u);
    EXPECT_EQ(r.bench, nullptr);
}

}  // namespace
