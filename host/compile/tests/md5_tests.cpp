#include <sys/stat.h>
#include <cstdio>
#include <cstdlib>

#include "host/compile/filelistmd5.h"
#include "host/compile/tests/testing.h"

namespace orv::compile {
namespace {

using testing::TempFolder;
using testing::WriteBytes;

// md5sum's answer for the file, or empty when the command is not there.
std::string Md5sum(const std::filesystem::path& file) {
    if (std::system("command -v md5sum >/dev/null 2>&1") != 0) return {};
    const std::string command = "md5sum '" + file.string() + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {};
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    ::pclose(pipe);
    return read ? std::string(line, 32) : std::string();
}

TEST(FileListMd5, KnownDigests) {
    TempFolder tmp;
    WriteBytes(tmp.path() / "abc", "abc");
    WriteBytes(tmp.path() / "fox", "The quick brown fox jumps over the lazy dog");
    WriteBytes(tmp.path() / "empty", "");
    ASSERT_EQ(::mkfifo((tmp.path() / "fifo").c_str(), 0600), 0);
    const struct {
        std::vector<std::string> files;
        const char* digest;
    } cases[] = {
        {{}, "d41d8cd98f00b204e9800998ecf8427e"},
        {{(tmp.path() / "empty").string()}, "d41d8cd98f00b204e9800998ecf8427e"},
        {{(tmp.path() / "abc").string()}, "900150983cd24fb0d6963f7d28e17f72"},
        {{(tmp.path() / "fox").string()}, "9e107d9d372bb6826bd81d3542a419d6"},
        // A file that cannot be opened is skipped.
        {{(tmp.path() / "missing").string(), (tmp.path() / "abc").string()}, "900150983cd24fb0d6963f7d28e17f72"},
        // So is what is no file: a FIFO without a writer would never end.
        {{(tmp.path() / "fifo").string(), "/dev/zero", (tmp.path() / "abc").string()}, "900150983cd24fb0d6963f7d28e17f72"},
    };
    for (const auto& c : cases) {
        FileListMd5 md5(c.files);
        EXPECT_EQ(md5.GetHexDigest(), c.digest);
    }
}

TEST(FileListMd5, EqualsMd5sumOfTheFilesOneAfterTheOther) {
    TempFolder tmp;
    std::string big;
    for (int i = 0; i < 200000; ++i) big.push_back(char((i * 7919) & 0xFF));
    WriteBytes(tmp.path() / "a", big);
    WriteBytes(tmp.path() / "b", "tail bytes\n");
    WriteBytes(tmp.path() / "ab", big + "tail bytes\n");
    const std::string expected = Md5sum(tmp.path() / "ab");
    if (expected.empty()) GTEST_SKIP() << "no md5sum command";

    FileListMd5 md5({(tmp.path() / "a").string(), (tmp.path() / "b").string()});
    EXPECT_EQ(md5.GetHexDigest(), expected);
    FileListMd5 one({(tmp.path() / "a").string()});
    EXPECT_EQ(one.GetHexDigest(), Md5sum(tmp.path() / "a"));
    // The digest is kept: later changes of the files do not change it.
    WriteBytes(tmp.path() / "b", "changed");
    EXPECT_EQ(md5.GetHexDigest(), expected);
}

TEST(FileExists, FilesAndFolders) {
    TempFolder tmp;
    WriteBytes(tmp.path() / "file", "x");
    EXPECT_TRUE(FileExists((tmp.path() / "file").string()));
    EXPECT_TRUE(FileExists(tmp.path().string()));
    EXPECT_FALSE(FileExists((tmp.path() / "none").string()));
    EXPECT_FALSE(FileExists(""));
}

}  // namespace
}  // namespace orv::compile
