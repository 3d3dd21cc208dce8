/*
 * Checks the class registry against a settings store in a temporary directory that each test
 * creates and removes. Classes and type libraries are registered, looked up by id or ProgID and
 * unregistered, and some checks look at the store's keys directly to see what was written or left
 * behind. The last test changes the same settings file through a second store and then replaces
 * it, to show that lookups do not go stale.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "platform/com/class_registry.h"
#include "platform/registry/store.h"

using namespace orv;
using com::Guid;

namespace {

class ClassRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files.
        dir_ = std::filesystem::temp_directory_path() / ("com_tests-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        store_ = std::make_unique<registry::Store>(dir_ / "settings.reg");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Each call makes a new class id, so two calls with the same ProgID describe two classes that
    // compete for it.
    com::ClassInfo control(const std::string& progId) {
        com::ClassInfo c;
        c.clsid = Guid::create();
        c.progId = progId;
        c.typeName = "OrvSum Control";
        c.file = "/opt/corvane/components/libOrvSum.so";
        c.miscStatus = 0x30191;
        c.versionMajor = 3;
        c.versionMinor = 7;
        c.typeLib = Guid::create();
        c.control = true;
        return c;
    }

    std::filesystem::path dir_;
    std::unique_ptr<registry::Store> store_;
};

}  // namespace

TEST_F(ClassRegistryTest, RegisteredClassReadsBackWhole) {
    com::ClassRegistry reg(*store_);
    const auto c = control("ORV.Sum.1");
    ASSERT_TRUE(reg.registerClass(c));
    auto got = reg.find(c.clsid);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->progId, "ORV.Sum.1");
    EXPECT_EQ(got->typeName, "OrvSum Control");
    EXPECT_EQ(got->file, c.file);
    EXPECT_EQ(got->threadingModel, "Apartment");
    EXPECT_EQ(got->miscStatus, 0x30191u);
    // The major number sits in the upper 16 bits and the minor in the lower ones: 3 and 7 give
    // 0x30007.
    EXPECT_EQ(got->version(), 0x30007u);
    EXPECT_EQ(got->typeLib, c.typeLib);
    EXPECT_TRUE(got->control);
    // Registered as "ORV.Sum.1" and asked for in lower case: ProgIDs are matched without regard to
    // case.
    EXPECT_EQ(reg.clsidFromProgId("orv.sum.1"), c.clsid);
    EXPECT_FALSE(reg.find(Guid::create()));
}

TEST_F(ClassRegistryTest, UnregisteringLeavesAProgIdThatNamesAnotherClass) {
    com::ClassRegistry reg(*store_);
    const auto older = control("ORV.Sum.1");
    const auto newer = control("ORV.Sum.1");  // a second library took the ProgID over
    ASSERT_TRUE(reg.registerClass(older));
    ASSERT_TRUE(reg.registerClass(newer));
    EXPECT_EQ(reg.clsidFromProgId("ORV.Sum.1"), newer.clsid);
    // The older class goes, but the ProgID now leads to the newer one and has to stay. Removing it
    // by name alone would cut off a class that is still registered. Only unregistering the newer
    // class, below, takes the ProgID away.
    ASSERT_TRUE(reg.unregisterClass(older.clsid, "ORV.Sum.1"));
    EXPECT_FALSE(reg.find(older.clsid));
    EXPECT_EQ(reg.clsidFromProgId("ORV.Sum.1"), newer.clsid);
    ASSERT_TRUE(reg.unregisterClass(newer.clsid, "ORV.Sum.1"));
    EXPECT_FALSE(reg.clsidFromProgId("ORV.Sum.1"));
}

TEST_F(ClassRegistryTest, ProgIdsThatWouldNameOtherKeysAreRefused) {
    com::ClassRegistry reg(*store_);
    // A backslash separates keys in a path, so a ProgID holding one would reach a key other than
    // its own. A line break is refused as well, and lookups turn down the same names as
    // registration.
    for (const char* bad : {"..\\CLSID", "ORV\\Sum.1", "ORV.Sum\n.1"}) {
        EXPECT_FALSE(reg.registerClass(control(bad))) << bad;
        EXPECT_FALSE(reg.clsidFromProgId(bad)) << bad;
    }
    EXPECT_FALSE(store_->keyExists("HKEY_CLASSES_ROOT\\CLSID\\CLSID"));
    // A class without a ProgID (a property page) registers without ProgID keys.
    auto page = control("");
    page.control = false;
    ASSERT_TRUE(reg.registerClass(page));
    EXPECT_EQ(reg.find(page.clsid)->progId, "");
    // The count also shows that the three refused registrations above left no key of their own
    // behind.
    EXPECT_EQ(store_->subKeys("HKEY_CLASSES_ROOT").size(), 1u);  // CLSID only
}

TEST_F(ClassRegistryTest, TypeLibraries) {
    com::ClassRegistry reg(*store_);
    const Guid lib = Guid::create();
    ASSERT_TRUE(reg.registerTypeLib({lib, 10, 11, "ORVArchiveClient Library", "/x/libORVArchiveClient.so"}));
    EXPECT_TRUE(reg.typeLibRegistered(lib, 10, 11));
    // The version is written in hexadecimal in the key's name, so 10.11 becomes "a.b".
    EXPECT_TRUE(store_->keyExists("HKEY_CLASSES_ROOT\\TypeLib\\" + lib.toString() + "\\a.b"));
    EXPECT_FALSE(reg.typeLibRegistered(lib, 1, 0));
    ASSERT_TRUE(reg.unregisterTypeLib(lib, 10, 11));
    // Its only version is gone, so the library's own key must go too and not stay behind empty.
    EXPECT_FALSE(store_->keyExists("HKEY_CLASSES_ROOT\\TypeLib\\" + lib.toString()));
}

// Lookups are kept while the store stays the same, and follow it when it
// changes: a write through another store (another process) and a new store
// in the place of an old one.
TEST_F(ClassRegistryTest, LookupsFollowTheStoreWhenItChanges) {
    com::ClassRegistry reg(*store_);
    auto c = control("ORV.Sum.1");
    ASSERT_TRUE(reg.registerClass(c));
    ASSERT_EQ(reg.find(c.clsid)->file, c.file);
    ASSERT_EQ(reg.clsidFromProgId("ORV.Sum.1"), c.clsid);

    // A second store on the same file plays the other process. The lookups above have already been
    // answered through reg, so the checks below fail if it keeps its old answers.
    registry::Store other(dir_ / "settings.reg");
    com::ClassRegistry elsewhere(other);
    c.file = "/opt/corvane/components/libOrvSum2.so";
    ASSERT_TRUE(elsewhere.registerClass(c));
    const auto moved = control("ORV.Sum.1");
    ASSERT_TRUE(elsewhere.registerClass(moved));
    // One change is a new file for a known class, the other a ProgID that moved to another class.
    // Both must show through the reg made before them.
    EXPECT_EQ(reg.find(c.clsid)->file, c.file);
    EXPECT_EQ(reg.clsidFromProgId("ORV.Sum.1"), moved.clsid);

    // A store made where the last one was finds what its own file holds.
    store_.reset();
    std::filesystem::remove(dir_ / "settings.reg");
    store_ = std::make_unique<registry::Store>(dir_ / "settings.reg");
    // reg was built on the store that has just been destroyed, so only this new registry is used
    // from here on.
    com::ClassRegistry fresh(*store_);
    EXPECT_FALSE(fresh.find(c.clsid));
    EXPECT_FALSE(fresh.clsidFromProgId("ORV.Sum.1"));
}
