#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/users/servicerights.h"

namespace orv::users {
namespace {

using orv::dialogs::PasswordHashCost;
using orv::dialogs::PasswordStore;

class ServiceRightsTest : public ::testing::Test {
protected:
    void SetUp() override {
        file = std::filesystem::temp_directory_path() /
               ("service-rights-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".reg");
        std::filesystem::remove(file);
        store = std::make_unique<orv::registry::Store>(file);
        ASSERT_EQ(PasswordStore(*store, PasswordHashCost::Minimum()).Change("Наладчик", "", "ключ", "ключ"),
                  orv::dialogs::ChangeResult::Changed);
    }
    void TearDown() override { std::filesystem::remove(file); }
    ServiceRights rights() { return ServiceRights(*store, PasswordHashCost::Minimum()); }

    std::filesystem::path file;
    std::unique_ptr<orv::registry::Store> store;
};

TEST_F(ServiceRightsTest, OnlyAKnownUserWithHisPasswordIsGivenTheRight) {
    EXPECT_FALSE(rights().Has("Наладчик"));
    const struct {
        const char* user;
        const char* password;
        GrantResult result;
    } cases[] = {
        {"Наладчик", "не тот", GrantResult::WrongPassword},
        {"Чужой", "ключ", GrantResult::UnknownUser},
        {"", "", GrantResult::UnknownUser},
        {"Наладчик", "ключ", GrantResult::Granted},
    };
    for (const auto& c : cases) EXPECT_EQ(rights().Set(c.user, c.password, true), c.result) << c.user << c.password;
    EXPECT_TRUE(rights().Has("Наладчик"));
    EXPECT_FALSE(rights().Has("Чужой"));
    // Taking it back needs the password too.
    EXPECT_EQ(rights().Set("Наладчик", "не тот", false), GrantResult::WrongPassword);
    EXPECT_TRUE(rights().Has("Наладчик"));
    EXPECT_EQ(rights().Set("Наладчик", "ключ", false), GrantResult::Granted);
    EXPECT_FALSE(rights().Has("Наладчик"));
}

TEST_F(ServiceRightsTest, ARightLeftInTheProfileCountsOnlyForAUserWithAPassword) {
    ASSERT_TRUE(store->setDword(ServiceRightsKey(), "Чужой", 1));
    EXPECT_FALSE(rights().Has("Чужой"));
    ASSERT_TRUE(store->setDword(ServiceRightsKey(), "Наладчик", 2));
    EXPECT_FALSE(rights().Has("Наладчик"));
}

// The tool reads the password from its standard input and writes the store $CORVANE_SETTINGS names.
TEST_F(ServiceRightsTest, TheToolGivesAndTakesTheRightWithThePassword) {
    auto run = [&](const std::string& args, const std::string& password) {
        const std::string command = "printf '%s\\n' '" + password + "' | CORVANE_SETTINGS='" + file.string() + "' '" +
                                    SERVICE_RIGHT_TOOL + "' " + args + " >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("", ""), 2);  // no user named
    EXPECT_EQ(run("Наладчик", "не тот"), 1);
    store = std::make_unique<orv::registry::Store>(file);
    EXPECT_FALSE(rights().Has("Наладчик"));
    EXPECT_EQ(run("Наладчик", "ключ"), 0);
    store = std::make_unique<orv::registry::Store>(file);
    EXPECT_TRUE(rights().Has("Наладчик"));
    EXPECT_EQ(run("--revoke Наладчик", "ключ"), 0);
    store = std::make_unique<orv::registry::Store>(file);
    EXPECT_FALSE(rights().Has("Наладчик"));
}

}  // namespace
}  // namespace orv::users
