/*
 * Runs the built tool as a separate process through the shell and checks its exit status and
 * printed text. Each test has a temporary folder, and the settings store inside it is passed in
 * the CORVANE_SETTINGS variable, so the user's own settings stay untouched. The registration test
 * then opens the same store file in this process and looks the classes up there, which shows that
 * the tool's work reached the file.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/com/class_registry.h"
#include "platform/registry/store.h"

namespace fs = std::filesystem;
using namespace orv;

namespace {

struct ToolRun {
    int status = -1;
    std::string out;  // stdout and stderr together
};

// args goes into the shell command as it stands, so it can hold several arguments; a caller quotes
// the paths in it. REGSVR is a string literal macro, joined to its neighbours at compile time.
ToolRun regsvr(const fs::path& store, const std::string& args) {
    const std::string cmd = "CORVANE_SETTINGS='" + store.string() + "' '" REGSVR "' " + args + " 2>&1";
    ToolRun r;
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    char buf[512];
    while (std::fgets(buf, sizeof buf, p.get())) r.out += buf;
    // release() takes the pipe from the unique_ptr, so it is closed once, here, where the exit
    // status can be had.
    int st = pclose(p.release());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

class RegSvr : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("regsvr_tests-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

const com::Guid kAdder = *com::Guid::parse("{6A1C2E55-3B0D-4C8E-9F41-0D2B7C1E9A01}");
const com::Guid kNoInfo = *com::Guid::parse("{6A1C2E55-3B0D-4C8E-9F41-0D2B7C1E9A21}");

}  // namespace

TEST_F(RegSvr, RegistersEveryLibraryAndReportsTheOneThatIsNot) {
    const fs::path store = dir_ / "settings.reg";
    // The list option is needed for the ProgID line and the totals checked below.
    ToolRun r = regsvr(store, "--list " TEST_COMPONENTS);
    EXPECT_EQ(r.status, 1) << r.out;  // the plain library is not a component library
    EXPECT_NE(r.out.find("libCvTestPlain.so"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("0x800401F9"), std::string::npos) << r.out;
    // The columns are separated by tabs: ProgID, CLSID, then the name.
    EXPECT_NE(r.out.find("CVTEST.Adder.1\t{6A1C2E55-3B0D-4C8E-9F41-0D2B7C1E9A01}\tСумматор"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("3 registered, 1 failed"), std::string::npos) << r.out;

    // Opened after the first run and used again after the second, so the last lookups also need
    // this object to notice a change made by another process.
    registry::Store s(store);
    com::ClassRegistry reg(s);
    ASSERT_TRUE(reg.find(kAdder));
    EXPECT_EQ(reg.find(kAdder)->file, fs::canonical(fs::path(TEST_COMPONENTS) / "libCvTestAdder.so"));
    EXPECT_TRUE(reg.find(kNoInfo));
    EXPECT_EQ(reg.clsidFromProgId("CVTEST.Peling.1")->toString(), "{6A1C2E55-3B0D-4C8E-9F41-0D2B7C1E9A11}");

    r = regsvr(store, "-u " TEST_COMPONENTS);
    // The plain library fails in this direction too, so the status is 1 although the others were
    // removed.
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_FALSE(reg.find(kAdder));
    EXPECT_FALSE(reg.find(kNoInfo));
    EXPECT_FALSE(reg.clsidFromProgId("CVTEST.Peling.1"));
}

TEST_F(RegSvr, AStoreThatCannotBeWrittenFailsEveryLibraryWithItsCode) {
    // The store's folder would have to be made below a plain file.
    std::FILE* f = std::fopen((dir_ / "file").c_str(), "w");
    std::fclose(f);
    const fs::path store = dir_ / "file" / "settings.reg";
    ToolRun r = regsvr(store, TEST_COMPONENTS);
    EXPECT_EQ(r.status, 1);
    // Each library must have its own line with the code: the first failure may not stop the run.
    for (const char* lib : {"libCvTestAdder.so", "libCvTestPeling.so", "libCvTestNoInfo.so"}) {
        EXPECT_NE(r.out.find(std::string(lib) + ": registration failed: 0x80040200"), std::string::npos)
            << lib << "\n"
            << r.out;
    }
}

TEST_F(RegSvr, EmptyAndMissingFoldersAndBadUsage) {
    const fs::path store = dir_ / "settings.reg";
    fs::create_directories(dir_ / "empty");
    ToolRun r = regsvr(store, "--list '" + (dir_ / "empty").string() + "'");
    // An empty folder is no failure; the message appears because of --list.
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("no component libraries"), std::string::npos);
    r = regsvr(store, "'" + (dir_ / "absent").string() + "'");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("no such folder"), std::string::npos);
    // No folder at all and an unknown option are both bad usage, told from a failed run by 2
    // instead of 1.
    EXPECT_EQ(regsvr(store, "").status, 2);
    EXPECT_EQ(regsvr(store, "--bogus x").status, 2);
}
