// Where a component may write a file a project names: the suite's folders,
// the current folder and the folders the settings list; never over a file of
// another kind, a FIFO or a folder; ".." and links judged where they lead.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/fileio/writecheck.h"
#include "platform/registry/store.h"

namespace fs = std::filesystem;
using namespace orv::fileio;

namespace {

class WriteCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corvane-writecheck-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            fs::create_directories(root_ / var);
            setenv(var, (root_ / var).c_str(), 1);
        }
        fs::create_directories(root_ / "work");
        fs::create_directories(root_ / "listed");
        fs::create_directories(root_ / "elsewhere");
        was_ = fs::current_path();
        fs::current_path(root_ / "work");
        orv::registry::Profile().writeString(kWriteFoldersSection, kWriteFoldersEntry,
                                             "relative/folder;" + (root_ / "listed").string());
    }
    void TearDown() override {
        orv::registry::Profile().writeString(kWriteFoldersSection, kWriteFoldersEntry, "");
        fs::current_path(was_);
        fs::remove_all(root_);
    }
    fs::path file(const fs::path& p, const std::string& text) {
        std::ofstream(p) << text;
        return p;
    }
    static bool ours(const fs::path& p) {
        std::ifstream in(p);
        std::string first;
        std::getline(in, first);
        return first == "ours";
    }
    fs::path root_, was_;
};

TEST_F(WriteCheckTest, FoldersDecideWhereAFileMayBeWritten) {
    struct Case {
        fs::path path;
        WriteCheck expected;
    };
    fs::create_symlink(root_ / "elsewhere", root_ / "work" / "link");
    const Case cases[] = {
        {root_ / "XDG_CONFIG_HOME" / "corvane" / "model.xml", WriteCheck::Allowed},
        {root_ / "XDG_STATE_HOME" / "corvane" / "results" / "sub" / "a.gru", WriteCheck::Allowed},
        {root_ / "work" / "model.xml", WriteCheck::Allowed},
        {"model.xml", WriteCheck::Allowed},  // a bare name: the current folder
        {root_ / "listed" / "model.xml", WriteCheck::Allowed},
        {root_ / "elsewhere" / "model.xml", WriteCheck::OutsideFolders},
        {root_ / "work" / ".." / "elsewhere" / "model.xml", WriteCheck::OutsideFolders},
        {root_ / "work" / "link" / "model.xml", WriteCheck::OutsideFolders},
        {root_ / "work" / "relative" / "folder" / "x.xml", WriteCheck::Allowed},  // under the current folder anyway
        {"/etc/model.xml", WriteCheck::OutsideFolders},
        {"", WriteCheck::BadName},
        {root_ / "work" / "a\nb.xml", WriteCheck::BadName},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckWrite(c.path, ours), c.expected) << c.path;
}

TEST_F(WriteCheckTest, OnlyAFileOfItsOwnKindIsReplaced) {
    const fs::path work = root_ / "work";
    ASSERT_EQ(::mkfifo((work / "fifo").c_str(), 0600), 0);
    fs::create_directories(work / "folder");
    fs::create_symlink(file(work / "target", "ours\n"), work / "linked");
    struct Case {
        fs::path path;
        WriteCheck expected;
    };
    const Case cases[] = {
        {file(work / "own.xml", "ours\nmore"), WriteCheck::Allowed},
        {file(work / ".bashrc", "export PATH\n"), WriteCheck::NotOwnFile},
        {file(work / "empty", ""), WriteCheck::NotOwnFile},
        {work / "fifo", WriteCheck::NotAFile},
        {work / "folder", WriteCheck::NotAFile},
        {work / "linked", WriteCheck::Allowed},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckWrite(c.path, ours), c.expected) << c.path;
    EXPECT_EQ(CheckWrite(work / ".bashrc", nullptr), WriteCheck::NotOwnFile);
    EXPECT_FALSE(WriteCheckText(WriteCheck::NotOwnFile).empty());
    EXPECT_TRUE(WriteCheckText(WriteCheck::Allowed).empty());
}

}  // namespace
