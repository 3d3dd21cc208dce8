/*
 * Checks the folder lookup against real directories in a temporary tree, and the control through
 * its built library. The fixture gives each test a fresh home, cleared XDG variables and its own
 * settings store, then puts the environment back. Four tests call folderOf with that store; the
 * last one loads the library, registers it and calls the control by dispatch id.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/com/class_registry.h"
#include "platform/path/path_control.h"
#include "platform/path/suite_paths.h"
#include "platform/registry/store.h"

namespace fs = std::filesystem;
using namespace orv;

namespace {

// A temporary home with no XDG variables: every folder lies under it.
class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name into this array, so it must be writable and root can be
        // taken from it only afterwards.
        char pattern[] = "/tmp/corvane-path-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = fs::path(pattern);
        for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"}) {
            const char* old = getenv(v);
            // The value is copied before unsetenv, as the pointer from getenv need not outlive the
            // change. An unset variable is kept as nullopt, so TearDown removes it instead of
            // setting it to an empty string.
            saved.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
            unsetenv(v);
        }
        // This follows the loop, which has just unset HOME. The folder itself is not created, so a
        // test can tell whether a lookup made anything; the settings file lies beside it for the
        // same reason.
        setenv("HOME", (root / "home").c_str(), 1);
        store = std::make_unique<registry::Store>(root / "settings.reg");
    }
    void TearDown() override {
        for (const auto& [name, value] : saved)
            value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
        fs::remove_all(root);
    }
    // Compares paths as text: /r/home/.config against /r/home gives ".config" and passes, while
    // /r/results gives "../results" and fails.
    bool under(const std::string& folder, const fs::path& base) const {
        const auto rel = fs::path(folder).lexically_relative(base);
        return !rel.empty() && *rel.begin() != "..";
    }

    fs::path root;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    std::unique_ptr<registry::Store> store;
};

TEST_F(TempHome, EveryKeyAnswersAnExistingFolderUnderTheHome) {
    // A key added to the table has to be counted here as well.
    ASSERT_EQ(path::folderKeys().size(), 8u);
    for (const auto& key : path::folderKeys()) {
        std::string error;
        const auto folder = path::folderOf(key, *store, &error);
        ASSERT_TRUE(folder) << key;
        // An answer alone proves little, since folderOf also answers when creation fails; the
        // empty error shows that it did not.
        EXPECT_TRUE(error.empty()) << error;
        EXPECT_TRUE(fs::is_directory(*folder)) << key << " " << *folder;
        EXPECT_TRUE(under(*folder, root / "home")) << *folder;
        EXPECT_EQ(folder->back(), '/');
    }
    EXPECT_EQ(*path::folderOf("InstallLocation", *store), (root / "home/.local/share/corvane/").string());
    EXPECT_EQ(*path::folderOf("DirConfig", *store), (root / "home/.config/corvane/").string());
    EXPECT_EQ(*path::folderOf("DirResult", *store), (root / "home/.local/state/corvane/results/").string());
    EXPECT_EQ(*path::folderOf("Dirscadahelp", *store), (root / "home/.local/share/corvane/scada/help/").string());
}

// One relative value between two absolute ones shows that each variable is judged by itself.
TEST_F(TempHome, XdgVariablesMoveTheBasesWhenTheyAreAbsolute) {
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);  // not absolute: ignored
    setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    EXPECT_EQ(*path::folderOf("DirSignal", *store), (root / "data/corvane/signals/").string());
    EXPECT_EQ(*path::folderOf("DirConfig", *store), (root / "home/.config/corvane/").string());
    EXPECT_EQ(*path::folderOf("DirResult", *store), (root / "state/corvane/results/").string());
}

TEST_F(TempHome, UnknownKeysAreRefusedAndCreateNothing) {
    // A wrong case and path-like text are refused alike, because a key is only compared with the
    // table and an unknown one is never joined to a path.
    for (const char* key : {"", "dirconfig", "../../etc", "DirConfig/..", "Windows"}) {
        std::string error;
        EXPECT_FALSE(path::folderOf(key, *store, &error)) << key;
        EXPECT_NE(error.find("no folder"), std::string::npos);
    }
    EXPECT_FALSE(fs::exists(root / "home"));
}

TEST_F(TempHome, TheSettingsOverrideEachKeyButNeverOutsideWhereTheyMayPoint) {
    const std::string install = (root / "home/.local/share/corvane/").string();
    struct Case {
        std::string value;
        std::string expected;  // empty: the default stands
    } cases[] = {
        {(root / "results").string(), (root / "results/").string()},
        {root.string() + "\\win\\results\\", (root / "win/results/").string()},  // '\' separates too
        {"archive\\results", install + "archive/results/"},                         // relative: under the installation
        {"archive/../results", install + "results/"},
        {"..\\..\\outside", ""},                                                    // climbs out: ignored
        {"C:\\ORV\\Results", ""},                                                   // a drive letter: ignored
        {std::string("bad\x01name"), ""},
    };
    // DirResult defaults to the state base while relative overrides land under the data base, so a
    // fallback cannot be mistaken for an accepted override.
    const std::string fallback = (root / "home/.local/state/corvane/results/").string();
    for (const auto& c : cases) {
        ASSERT_TRUE(store->setString(registry::kSuiteKey, "DirResult", c.value));
        std::string error;
        const auto folder = path::folderOf("DirResult", *store, &error);
        ASSERT_TRUE(folder);
        const std::string expected = c.expected.empty() ? fallback : c.expected;
        EXPECT_EQ(*folder, expected) << c.value;
        EXPECT_TRUE(fs::is_directory(*folder)) << *folder;
        // An error is expected exactly when the default stands: an ignored override still answers
        // a folder but must say why.
        EXPECT_EQ(error.empty(), !c.expected.empty()) << c.value << ": " << error;
    }
    EXPECT_FALSE(fs::exists(root / "home/.local/share/outside"));
    EXPECT_FALSE(fs::exists(root / "outside"));
}

TEST_F(TempHome, TheControlAnswersGetPathByItsDispatchIds) {
    // RTLD_NOW resolves the library's functions at load, so a missing symbol fails here with the
    // text of dlerror, not later in a call.
    void* library = dlopen(PATH_LIBRARY, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto reg = reinterpret_cast<com::HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    ASSERT_EQ(reg(), com::S_OK);
    std::string error;
    com::Ref<com::Dispatch> control, byClsid;
    ASSERT_EQ(com::createInstance(path::kPathProgId, control, &error), com::S_OK) << error;
    EXPECT_EQ(com::createInstance(path::kPathClsidText, byClsid, &error), com::S_OK) << error;

    // GetPath takes its key by pointer, so the address is passed and the same variable serves the
    // second call. The control looks in Store::instance(), not in the fixture's store.
    std::string key = "DirConfig";
    com::Variant result;
    ASSERT_EQ(control->callMethod(6, &result, &key), com::S_OK);
    EXPECT_EQ(result.str(), (root / "home/.config/corvane/").string());
    EXPECT_TRUE(fs::is_directory(result.str()));

    key = "NoSuchKey";
    // The invalid_argument thrown by GetPath reaches the caller as this result code.
    EXPECT_EQ(control->callMethod(6, &result, &key), com::DISP_E_EXCEPTION);
    ASSERT_EQ(control->callMethod(9, &result), com::S_OK);
    EXPECT_FALSE(result.str().empty());
}

}  // namespace
