#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/registry/store.h"

namespace fs = std::filesystem;
using namespace orv::registry;

namespace {

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("corvane-reg-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        file_ = dir_ / "nested" / "settings.reg";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string fileText() const {
        std::ifstream in(file_);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }

    fs::path dir_, file_;
};

TEST_F(StoreTest, ValuesRoundTripByTypeThroughTheFile) {
    const std::string awkward = "C:\\Проекты\\\"стенд\" 1\n\tконец\0x";
    {
        Store s(file_);
        ASSERT_TRUE(s.setString(kProfileKey, "LastPath", awkward));
        ASSERT_TRUE(s.setDword(kProfileKey, "bScrollLines", 0xFFFFFFFFu));
        ASSERT_TRUE(s.setBinary(kProfileKey, "Blob", Binary{0, 1, 0xFE, 0xFF}));
        ASSERT_TRUE(s.setString(kSuiteKey, "", "default"));
        ASSERT_TRUE(s.setBinary(kSuiteKey, "Empty", {}));
    }
    Store again(file_);  // a fresh reader parses the file
    EXPECT_EQ(again.getString(kProfileKey, "LastPath"), awkward);
    EXPECT_EQ(again.getDword(kProfileKey, "bScrollLines"), 0xFFFFFFFFu);
    EXPECT_EQ(again.getBinary(kProfileKey, "Blob"), (Binary{0, 1, 0xFE, 0xFF}));
    EXPECT_EQ(again.getString(kSuiteKey, ""), "default");
    EXPECT_EQ(again.getBinary(kSuiteKey, "Empty"), Binary{});
    // A value of another type does not read as this type.
    EXPECT_FALSE(again.getDword(kProfileKey, "LastPath"));
    EXPECT_FALSE(again.getString(kProfileKey, "bScrollLines"));
}

TEST_F(StoreTest, MissingReadsAsAbsentNotZero) {
    Store s(file_);
    EXPECT_FALSE(s.getDword(kProfileKey, "ApplicationLook").has_value());  // no file at all
    ASSERT_TRUE(s.setDword(kProfileKey, "ApplicationLook", 0));
    EXPECT_EQ(s.getDword(kProfileKey, "ApplicationLook"), 0u);
    EXPECT_FALSE(s.getDword(kProfileKey, "bGridLinkage").has_value());
    EXPECT_FALSE(s.getDword("HKEY_CURRENT_USER\\Nowhere", "x").has_value());
    EXPECT_FALSE(s.deleteValue(kProfileKey, "bGridLinkage"));
    EXPECT_FALSE(s.deleteKey("HKEY_CURRENT_USER\\Nowhere"));
}

TEST_F(StoreTest, KeysAreCaseInsensitiveAndKeepTheirSpelling) {
    Store s(file_);
    ASSERT_TRUE(s.setString("HKEY_CLASSES_ROOT\\CLSID\\{ABC}\\InprocServer32", "", "/lib/libX.so"));
    EXPECT_EQ(s.getString("hkey_classes_root\\clsid\\{abc}\\inprocserver32", ""), "/lib/libX.so");
    ASSERT_TRUE(s.setString("HKEY_CLASSES_ROOT\\clsid\\{abc}", "", "X"));
    EXPECT_EQ(s.subKeys("HKEY_CLASSES_ROOT"), std::vector<std::string>{"CLSID"});
    EXPECT_EQ(s.subKeys("HKEY_CLASSES_ROOT\\CLSID"), std::vector<std::string>{"{ABC}"});
}

TEST_F(StoreTest, DeleteKeyRemovesTheWholeSubtree) {
    Store s(file_);
    s.setString("R\\A\\B\\C", "v", "1");
    s.setString("R\\A", "v", "2");
    s.setString("R\\Other", "v", "3");
    ASSERT_TRUE(s.deleteKey("R\\A"));
    EXPECT_FALSE(s.keyExists("R\\A\\B\\C"));
    EXPECT_FALSE(s.keyExists("R\\A"));
    EXPECT_EQ(Store(file_).getString("R\\Other", "v"), "3");
}

TEST_F(StoreTest, ProfileSectionsDefaultWhenAbsent) {
    Store s(file_);
    Profile p(s);
    EXPECT_EQ(p.getInt("Settings", "bGridLinkage", 7), 7u);
    EXPECT_EQ(p.getString("Last Projects", "File1", "none"), "none");
    ASSERT_TRUE(p.writeString("Last Projects", "File1", "/home/u/a.cvp"));
    EXPECT_EQ(s.getString(std::string(kProfileKey) + "\\Last Projects", "File1"), "/home/u/a.cvp");
}

TEST_F(StoreTest, AWriterThatDiesBeforeTheRenameLeavesThePreviousFile) {
    Store s(file_);
    ASSERT_TRUE(s.setString(kProfileKey, "LastPath", "/old"));
    const std::string before = fileText();

    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Store child(file_);
        child.setBeforeRenameHookForTesting([] { ::_exit(3); });
        child.setString(kProfileKey, "LastPath", "/new");
        ::_exit(0);  // not reached
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 3);

    EXPECT_EQ(fileText(), before);
    Store reader(file_);
    EXPECT_EQ(reader.getString(kProfileKey, "LastPath"), "/old");
    // The store keeps working after the crash.
    EXPECT_TRUE(reader.setString(kProfileKey, "LastPath", "/next"));
    EXPECT_EQ(Store(file_).getString(kProfileKey, "LastPath"), "/next");
}

TEST_F(StoreTest, TwoWriterProcessesAtOnceKeepEveryKey) {
    constexpr int kPerWriter = 60;
    pid_t pids[2];
    for (int w = 0; w < 2; ++w) {
        pids[w] = ::fork();
        ASSERT_GE(pids[w], 0);
        if (pids[w] == 0) {
            Store s(file_);
            bool ok = true;
            for (int i = 0; i < kPerWriter; ++i)
                ok &= s.setDword("W" + std::to_string(w), "v" + std::to_string(i), std::uint32_t(i));
            ::_exit(ok ? 0 : 1);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Store s(file_);
    for (int w = 0; w < 2; ++w)
        for (int i = 0; i < kPerWriter; ++i)
            EXPECT_EQ(s.getDword("W" + std::to_string(w), "v" + std::to_string(i)), std::uint32_t(i));
}

TEST_F(StoreTest, AReaderSeesAnotherProcessWrite) {
    Store reader(file_);
    EXPECT_FALSE(reader.getString("K", "v"));
    Store writer(file_);
    ASSERT_TRUE(writer.setString("K", "v", "x"));
    EXPECT_EQ(reader.getString("K", "v"), "x");
}

TEST_F(StoreTest, ACorruptFileIsSetAsideNotOverwritten) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << "CORVANE-SETTINGS 1\n[K]\n\"v\"=dword:zz\n";
    Store s(file_);
    EXPECT_FALSE(s.getDword("K", "v"));
    ASSERT_TRUE(s.setDword("K", "w", 1));
    EXPECT_TRUE(fs::exists(file_.string() + ".corrupt"));
    EXPECT_EQ(Store(file_).getDword("K", "w"), 1u);
}

TEST(StorePath, EnvironmentMovesTheStore) {
    const char* old = std::getenv("CORVANE_SETTINGS");
    std::string saved = old ? old : "";
    ::setenv("CORVANE_SETTINGS", "/tmp/x/elsewhere.reg", 1);
    EXPECT_EQ(Store::defaultPath(), fs::path("/tmp/x/elsewhere.reg"));
    ::unsetenv("CORVANE_SETTINGS");
    ::setenv("XDG_CONFIG_HOME", "/tmp/xdg", 1);
    EXPECT_EQ(Store::defaultPath(), fs::path("/tmp/xdg/corvane/settings.reg"));
    if (old) ::setenv("CORVANE_SETTINGS", saved.c_str(), 1);
}

TEST(TreeParse, RejectsMalformedText) {
    for (const char* bad : {"not a settings file\n", "CORVANE-SETTINGS 1\n\"v\"=sz:\"x\"\n",
                            "CORVANE-SETTINGS 1\n[K\n", "CORVANE-SETTINGS 1\n[K]\n\"v\"=sz:\"x\n",
                            "CORVANE-SETTINGS 1\n[K]\n\"v\"=hex:abc\n", "CORVANE-SETTINGS 1\n[K]\n\"v\"=qword:1\n"}) {
        EXPECT_THROW(Tree::parse(bad), std::runtime_error) << bad;
    }
}

}  // namespace
