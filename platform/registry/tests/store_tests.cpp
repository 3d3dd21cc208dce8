#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>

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
    auto temporaries = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(file_.parent_path()))
            n += e.path().filename().string().starts_with("settings.reg.tmp.");
        return n;
    };
    EXPECT_EQ(temporaries(), 1);  // the dead writer's
    Store reader(file_);
    EXPECT_EQ(reader.getString(kProfileKey, "LastPath"), "/old");
    // The store keeps working after the crash.
    EXPECT_TRUE(reader.setString(kProfileKey, "LastPath", "/next"));
    EXPECT_EQ(Store(file_).getString(kProfileKey, "LastPath"), "/next");
    EXPECT_EQ(temporaries(), 0);  // the next write took it away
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

TEST_F(StoreTest, OncePerTurnAReaderLooksAtTheFileOnlyAfterANewTurnAndSeesItsOwnWritesAtOnce) {
    Store reader(file_);
    reader.CheckOncePerTurn(true);
    EXPECT_FALSE(reader.getString("K", "v"));
    const auto first = reader.generation();
    Store writer(file_);
    ASSERT_TRUE(writer.setString("K", "v", "x"));
    // The turn has looked already: the change waits for the next one.
    EXPECT_FALSE(reader.getString("K", "v"));
    EXPECT_EQ(reader.generation(), first);
    reader.NewTurn();
    EXPECT_EQ(reader.getString("K", "v"), "x");
    const auto second = reader.generation();
    EXPECT_NE(second, first);
    EXPECT_EQ(reader.generation(), second);  // nothing changed since
    // Its own write needs no new turn.
    ASSERT_TRUE(reader.setString("K", "v", "y"));
    EXPECT_EQ(reader.getString("K", "v"), "y");
    EXPECT_NE(reader.generation(), second);
    // Without the policy every read looks.
    reader.CheckOncePerTurn(false);
    ASSERT_TRUE(writer.setString("K", "v", "z"));
    EXPECT_EQ(reader.getString("K", "v"), "z");
}

// Each write replaces the file and waits for the disk: setting what the file
// already holds leaves it as it is, and so does a group of texts set at once.
TEST_F(StoreTest, SettingWhatTheFileHoldsWritesNothing) {
    Store store(file_);
    ASSERT_TRUE(store.setString("K", "text", "x"));
    ASSERT_TRUE(store.setDword("K", "number", 7));
    ASSERT_TRUE(store.setStrings("K\\List", {{"File1", "a"}, {"File2", "b"}}));
    auto inode = [&] {
        struct stat st {};
        return ::stat(file_.c_str(), &st) == 0 ? st.st_ino : 0;
    };
    const auto written = inode();
    ASSERT_NE(written, 0u);
    EXPECT_TRUE(store.setString("K", "text", "x"));
    EXPECT_TRUE(store.setString("k", "TEXT", "x"));  // names match in any case
    EXPECT_TRUE(store.setDword("K", "number", 7));
    EXPECT_TRUE(store.setStrings("K\\List", {{"File1", "a"}, {"File2", "b"}}));
    EXPECT_EQ(inode(), written);
    // A change is written, and so is a value of another type with equal text.
    EXPECT_TRUE(store.setStrings("K\\List", {{"File1", "b"}, {"File2", "a"}, {"File3", ""}}));
    EXPECT_NE(inode(), written);
    EXPECT_EQ(Store(file_).getString("K\\List", "File1"), "b");
    EXPECT_EQ(Store(file_).getString("K\\List", "File3"), "");
    ASSERT_TRUE(store.setString("K", "number", "7"));
    EXPECT_EQ(Store(file_).getString("K", "number"), "7");
    // What another process wrote meanwhile is looked at before a write is skipped.
    ASSERT_TRUE(Store(file_).setString("K", "text", "y"));
    ASSERT_TRUE(store.setString("K", "text", "x"));
    EXPECT_EQ(Store(file_).getString("K", "text"), "x");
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

// The file as a careless operator or a hostile author leaves it.
TEST_F(StoreTest, ADamagedFileKeepsEveryKeyThatStillReadsAndIsSetAsideOnce) {
    {
        Store s(file_);
        ASSERT_TRUE(s.update([](Tree& t) {
            for (int i = 0; i < 50; ++i)
                t.set(std::string(kClassesKey) + "\\CLSID\\{" + std::to_string(i) + "}\\InprocServer32", "",
                      "/lib/lib" + std::to_string(i) + ".so");
        }));
    }
    std::string text = fileText();
    // 200 random bytes in the middle, between two keys.
    std::mt19937 rng(42);
    std::string noise;
    for (int i = 0; i < 200; ++i) noise.push_back(char(rng() % 256));
    const std::size_t at = text.find("\n[", text.size() / 2) + 1;
    text.insert(at, "\n" + noise + "\n");
    std::ofstream(file_, std::ios::binary | std::ios::trunc) << text;

    Store s(file_);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(s.getString(std::string(kClassesKey) + "\\CLSID\\{" + std::to_string(i) + "}\\InprocServer32", ""),
                  "/lib/lib" + std::to_string(i) + ".so")
            << i;
    const std::optional<StoreDamage> damage = s.CheckFile();
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->kind, StoreDamage::Kind::Damaged);
    EXPECT_GT(damage->badLines, 0u);
    EXPECT_GT(damage->firstBadLine, 1u);
    EXPECT_EQ(damage->setAsideAs, fs::path(file_.string() + ".corrupt"));
    EXPECT_TRUE(fs::exists(damage->setAsideAs));
    // What was kept is the store now; the next look finds nothing wrong.
    EXPECT_FALSE(s.CheckFile());
    EXPECT_EQ(Store(file_).subKeys(std::string(kClassesKey) + "\\CLSID").size(), 50u);
}

TEST_F(StoreTest, FilesThatAreNoStoreAreNeitherWaitedOnNorWrittenOver) {
    fs::create_directories(dir_);
    const fs::path fifo = dir_ / "fifo.reg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& path : {fifo, fs::path("/dev/zero"), dir_}) {
        SCOPED_TRACE(path.string());
        const auto start = std::chrono::steady_clock::now();
        Store s(path);
        EXPECT_FALSE(s.getString(kProfileKey, "LastPath"));
        EXPECT_FALSE(s.setString(kProfileKey, "LastPath", "/x"));
        const auto damage = s.CheckFile();
        ASSERT_TRUE(damage);
        EXPECT_EQ(damage->kind, StoreDamage::Kind::NotAFile);
        EXPECT_TRUE(damage->setAsideAs.empty());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(StoreTest, AFileAboveTheBoundIsNotReadAndIsSetAside) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_) << "CORVANE-SETTINGS 1\n";
    fs::resize_file(file_, kMaxFileBytes + 1);
    Store s(file_);
    EXPECT_FALSE(s.keyExists(kProfileKey));
    const auto damage = s.CheckFile();
    ASSERT_TRUE(damage);
    EXPECT_EQ(damage->kind, StoreDamage::Kind::TooLarge);
    EXPECT_EQ(fs::file_size(file_.string() + ".corrupt"), kMaxFileBytes + 1);
    EXPECT_TRUE(s.setDword(kProfileKey, "ApplicationLook", 3));
    EXPECT_LT(fs::file_size(file_), 1000u);
}

TEST_F(StoreTest, KeyNamesAndSizesAreBounded) {
    Store s(file_);
    ASSERT_TRUE(s.setString("K", "v", "1"));
    std::string deep;
    for (std::size_t i = 0; i < kMaxKeyDepth; ++i) deep += (i ? "\\k" : "k");
    const struct {
        const char* what;
        std::string key;
        std::string name;
        std::size_t valueBytes;
        bool kept;
    } cases[] = {
        {"newline in a key name", "K\nX", "v", 1, false},
        {"tab in a key name", "K\\a\tb", "v", 1, false},
        {"DEL in a key name", "K\\a\x7f", "v", 1, false},
        {"key name of 256 bytes", "K\\" + std::string(256, 'n'), "v", 1, false},
        {"key name of 255 bytes", "K\\" + std::string(255, 'n'), "v", 1, true},
        {"deepest key", deep, "v", 1, true},
        {"one level deeper", deep + "\\k", "v", 1, false},
        {"20000 levels", [] {
             std::string k = "k";
             for (int i = 0; i < 20000; ++i) k += "\\k";
             return k;
         }(), "v", 1, false},
        {"newline in a value name is escaped", "K", "a\nb", 1, true},
        {"value name of 16384 bytes", "K", std::string(16384, 'n'), 1, false},
        {"a file above the bound", "K", "big", kMaxFileBytes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(s.setString(c.key, c.name, std::string(c.valueBytes, 'x')), c.kept);
        EXPECT_EQ(Store(file_).getString(c.key, c.name).has_value(), c.kept);
        if (c.kept) {
            EXPECT_TRUE(s.deleteValue(c.key, c.name));
        }
    }
    EXPECT_EQ(s.getString("K", "v"), "1");
    EXPECT_FALSE(Store(file_).CheckFile());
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

TEST(TreeParse, ABadKeyHeaderLosesOnlyItsOwnValues) {
    std::string deep = "[a";
    for (int i = 0; i < 300000; ++i) deep += "\\a";
    deep += "]";
    const std::string text = "CORVANE-SETTINGS 1\n[A]\n\"v\"=dword:1\n" + deep +
                             "\n\"lost\"=dword:2\n\n[B\x01]\n\"lost\"=dword:3\n[C]\n\"v\"=sz:\"c\"\n\"w\"=qword:4\n";
    Tree::ParseReport report;
    const Tree t = Tree::parse(text, report);
    EXPECT_EQ(t.get("A", "v"), Value(std::uint32_t(1)));
    EXPECT_EQ(t.get("C", "v"), Value(std::string("c")));
    EXPECT_EQ(t.subKeys(""), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(report.badLines, 5u);  // two headers, their values, the unknown kind
    EXPECT_EQ(report.firstBadLine, 4u);
    EXPECT_THROW(Tree::parse(text), std::runtime_error);
}

TEST(TreeShape, AKeyChainOfAnyDepthIsTakenApartWithoutRecursion) {
    auto chain = std::make_unique<Tree::Key>();
    Tree::Key* k = chain.get();
    for (int i = 0; i < 1000000; ++i) {
        auto& slot = k->children["k"];
        slot = std::make_unique<Tree::Key>();
        k = slot.get();
    }
    chain.reset();  // a recursive destructor would overflow the stack here
    SUCCEED();
}

TEST(TreeParse, RejectsMalformedText) {
    for (const char* bad : {"not a settings file\n", "CORVANE-SETTINGS 1\n\"v\"=sz:\"x\"\n",
                            "CORVANE-SETTINGS 1\n[K\n", "CORVANE-SETTINGS 1\n[K]\n\"v\"=sz:\"x\n",
                            "CORVANE-SETTINGS 1\n[K]\n\"v\"=hex:abc\n", "CORVANE-SETTINGS 1\n[K]\n\"v\"=qword:1\n"}) {
        EXPECT_THROW(Tree::parse(bad), std::runtime_error) << bad;
    }
}

}  // namespace
