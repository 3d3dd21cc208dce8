// The outside-file reader against the shapes a careless or hostile file can
// take: FIFOs and devices are refused at once, sizes are capped before and
// while reading.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/fileio/readfile.h"

namespace fs = std::filesystem;
using namespace orv::fileio;

namespace {

class ReadFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corvane-fileio-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
    fs::path dir_;
};

TEST_F(ReadFile, EveryShapeOfPathGetsItsAnswerWithoutWaiting) {
    const fs::path text = write("a.txt", "стенд\n");
    const fs::path empty = write("empty", "");
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(text, dir_ / "link-to-text");
    fs::create_symlink(fifo, dir_ / "link-to-fifo");
    const fs::path sparse = write("big", "");
    fs::resize_file(sparse, 1u << 20);  // nothing is written: a hole

    struct Case {
        fs::path path;
        std::uint64_t cap;
        ReadStatus status;
        std::string bytes;
    } cases[] = {
        {text, 100, ReadStatus::Ok, "стенд\n"},
        {text, 11, ReadStatus::Ok, "стенд\n"},  // exactly the cap
        {text, 10, ReadStatus::TooLarge, ""},
        {empty, 0, ReadStatus::Ok, ""},
        {dir_ / "link-to-text", 100, ReadStatus::Ok, "стенд\n"},
        {dir_ / "missing", 100, ReadStatus::Missing, ""},
        {dir_ / "a.txt" / "below-a-file", 100, ReadStatus::Missing, ""},
        {dir_, 100, ReadStatus::NotAFile, ""},
        {fifo, 100, ReadStatus::NotAFile, ""},  // no writer: would block forever
        {dir_ / "link-to-fifo", 100, ReadStatus::NotAFile, ""},
        {"/dev/zero", 100, ReadStatus::NotAFile, ""},  // endless
        {"/dev/null", 100, ReadStatus::NotAFile, ""},
        {sparse, (1u << 20) - 1, ReadStatus::TooLarge, ""},  // refused before reading
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        std::string out = "left over";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(ReadWholeFile(c.path, c.cap, out), c.status);
        EXPECT_EQ(out, c.bytes);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

TEST_F(ReadFile, AFileLongerThanItsStatedSizeIsCappedWhileRead) {
    // Files of /proc state a size of 0 and hold more: what is read counts.
    std::string out;
    EXPECT_EQ(ReadWholeFile("/proc/self/status", 10, out), ReadStatus::TooLarge);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(ReadWholeFile("/proc/self/status", 1u << 20, out), ReadStatus::Ok);
    EXPECT_NE(out.find("Pid:"), std::string::npos);
}

TEST_F(ReadFile, AnOpenedFileIsReadableAndBlocking) {
    const fs::path text = write("a.txt", "0123456789");
    ReadStatus status;
    std::uint64_t size = 0;
    const int fd = OpenForReading(text, 10, status, &size);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(status, ReadStatus::Ok);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    char buffer[16];
    EXPECT_EQ(::read(fd, buffer, sizeof buffer), 10);
    ::close(fd);
    EXPECT_EQ(OpenForReading(dir_ / "nothing", 10, status), -1);
    EXPECT_EQ(status, ReadStatus::Missing);
}

TEST_F(ReadFile, AFileWithoutReadPermissionIsUnreadable) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const fs::path secret = write("secret", "x");
    fs::permissions(secret, fs::perms::none);
    std::string out;
    EXPECT_EQ(ReadWholeFile(secret, 10, out), ReadStatus::Unreadable);
}

TEST(ReadFileText, EachFailureSaysWhyAndTheCapInMegabytes) {
    EXPECT_EQ(StatusText(ReadStatus::Ok, 1), "");
    EXPECT_EQ(StatusText(ReadStatus::TooLarge, 64u << 20), "файл больше 64 МБ");
    EXPECT_EQ(StatusText(ReadStatus::TooLarge, 1000), "файл больше 1000 байт");
    for (ReadStatus s : {ReadStatus::Missing, ReadStatus::NotAFile, ReadStatus::Unreadable})
        EXPECT_FALSE(StatusText(s, 1).empty());
}

}  // namespace
