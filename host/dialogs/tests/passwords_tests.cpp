/*
 * Checks the password rules by driving a store through Change and Login, then reading the raw
 * stored string to see what was really kept. Change both creates a user and replaces a password,
 * while Login compares against the stored value and turns a plain one into a hash. Tests that need
 * an old plain value write it straight into the settings, and the write-failure test prepares its
 * users before it breaks the store. Each test starts with its own folder, so the order of tests
 * does not matter.
 */
#include <gtest/gtest.h>

#include "host/dialogs/tests/dialogstest.h"

using namespace orv::dialogs;

namespace {

class Passwords : public ProfileTest {};

TEST_F(Passwords, NewUserSetsAFirstPasswordWithAnEmptyCurrentOneAndOnlyItsHashIsKept) {
    // A login does not create the user: the name stays unknown until Change is called with an
    // empty current password.
    EXPECT_EQ(passwords_.Login("operator", ""), LoginResult::UnknownUser);
    EXPECT_EQ(passwords_.Change("operator", "", "Stand-7", "Stand-7"), ChangeResult::Changed);

    const std::string stored = passwords_.StoredValue("operator");
    EXPECT_TRUE(IsHashedValue(stored)) << stored;
    EXPECT_EQ(stored.find("Stand-7"), std::string::npos);
    EXPECT_EQ(passwords_.Login("operator", "Stand-7"), LoginResult::Accepted);
    // The comparison is case-sensitive, and the empty password that served for the first Change no
    // longer works once a password is set.
    EXPECT_EQ(passwords_.Login("operator", "stand-7"), LoginResult::WrongPassword);
    EXPECT_EQ(passwords_.Login("operator", ""), LoginResult::WrongPassword);
    EXPECT_EQ(passwords_.Users(), std::vector<std::string>{"operator"});
}

TEST_F(Passwords, EachHashHasItsOwnSalt) {
    // The same password and cost go in twice, so only a per-call salt can make the strings differ.
    // PasswordMatches gets nothing but the string and the password, so the string must carry
    // whatever is needed to check it.
    const std::string a = HashPassword("same", PasswordHashCost::Minimum());
    const std::string b = HashPassword("same", PasswordHashCost::Minimum());
    EXPECT_NE(a, b);
    EXPECT_TRUE(PasswordMatches(a, "same"));
    EXPECT_TRUE(PasswordMatches(b, "same"));
    EXPECT_FALSE(PasswordMatches(a, "Same"));
}

TEST_F(Passwords, LegacyPlainValueIsReHashedOnceOnTheFirstSuccessfulLogin) {
    // Written past the password store, since Change would have hashed it.
    setStored("ivanov", "qwerty");

    // A wrong password leaves the plain value as it was.
    EXPECT_EQ(passwords_.Login("ivanov", "QWERTY"), LoginResult::WrongPassword);
    EXPECT_EQ(passwords_.StoredValue("ivanov"), "qwerty");

    // Starts as true so that the check below proves Login clears the flag on success, not merely
    // that it leaves it alone.
    bool upgradeFailed = true;
    EXPECT_EQ(passwords_.Login("ivanov", "qwerty", &upgradeFailed), LoginResult::Accepted);
    EXPECT_FALSE(upgradeFailed);
    const std::string hashed = passwords_.StoredValue("ivanov");
    EXPECT_TRUE(IsHashedValue(hashed));
    EXPECT_EQ(hashed.find("qwerty"), std::string::npos);

    // Later logins check the hash and write nothing more.
    EXPECT_EQ(passwords_.Login("ivanov", "qwerty"), LoginResult::Accepted);
    // A re-hash would take a new salt and give another string even for the same password, so
    // equality shows that the value was not hashed again.
    EXPECT_EQ(passwords_.StoredValue("ivanov"), hashed);
    // The plain text itself no longer passes as a stored value would have.
    EXPECT_EQ(passwords_.Login("ivanov", hashed), LoginResult::WrongPassword);
}

TEST_F(Passwords, LegacyPlainValueIsAcceptedAsTheCurrentPasswordOfAChange) {
    setStored("petrov", "old");
    // No login comes first, so Change itself must compare the current password with a plain value.
    EXPECT_EQ(passwords_.Change("petrov", "old", "new", "new"), ChangeResult::Changed);
    EXPECT_TRUE(IsHashedValue(passwords_.StoredValue("petrov")));
    EXPECT_EQ(passwords_.Login("petrov", "new"), LoginResult::Accepted);
    EXPECT_EQ(passwords_.Login("petrov", "old"), LoginResult::WrongPassword);
}

TEST_F(Passwords, ChangeRuleRefusals) {
    ASSERT_EQ(passwords_.Change("sidorov", "", "Secret", "Secret"), ChangeResult::Changed);
    // The raw value is the baseline for the refusals. Even a rewrite of the same password would
    // show up, because its salt would differ.
    const std::string before = passwords_.StoredValue("sidorov");
    struct Case {
        const char* name;
        const char* user;
        const char* current;
        const char* next;
        const char* confirmation;
        ChangeResult expected;
    } cases[] = {
        {"confirmation differs only in case", "sidorov", "Secret", "Stand", "stand", ChangeResult::ConfirmMismatch},
        {"confirmation has a trailing space", "sidorov", "Secret", "Stand", "Stand ", ChangeResult::ConfirmMismatch},
        {"wrong current password", "sidorov", "secret", "Stand", "Stand", ChangeResult::WrongCurrent},
        {"empty current for a user who has one", "sidorov", "", "Stand", "Stand", ChangeResult::WrongCurrent},
        {"no user name", "", "", "Stand", "Stand", ChangeResult::NoUser},
    };
    for (const Case& c : cases) {
        // Names the failing row in the output, since all rows share the same expectations.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(passwords_.Change(c.user, c.current, c.next, c.confirmation), c.expected);
        EXPECT_EQ(passwords_.StoredValue("sidorov"), before);
    }
    // An empty new password is accepted.
    EXPECT_EQ(passwords_.Change("sidorov", "Secret", "", ""), ChangeResult::Changed);
    // An empty stored password still belongs to a known user, so this login is accepted where an
    // unknown name with an empty password gets UnknownUser.
    EXPECT_EQ(passwords_.Login("sidorov", ""), LoginResult::Accepted);
}

TEST_F(Passwords, UnknownUsersAreRefused) {
    // One real user exists, so the refusals below cannot come from the store being empty.
    ASSERT_EQ(passwords_.Change("known", "", "pw", "pw"), ChangeResult::Changed);
    EXPECT_EQ(passwords_.Login("stranger", ""), LoginResult::UnknownUser);
    EXPECT_EQ(passwords_.Login("stranger", "pw"), LoginResult::UnknownUser);
    EXPECT_EQ(passwords_.Login("", ""), LoginResult::UnknownUser);
    // The refused logins must not have left an entry behind.
    EXPECT_FALSE(passwords_.HasUser("stranger"));
}

TEST_F(Passwords, FailedProfileWriteIsReported) {
    setStored("legacy", "plain");
    ASSERT_EQ(passwords_.Change("hashed", "", "pw", "pw"), ChangeResult::Changed);
    const std::string hashed = passwords_.StoredValue("hashed");
    // Must follow the setup above, which needs working writes. From here on, reads still return
    // what was stored before.
    breakWrites();

    EXPECT_EQ(passwords_.Change("hashed", "pw", "next", "next"), ChangeResult::WriteFailed);
    // A failed change keeps the old hash whole, so the user's old password remains the valid one.
    EXPECT_EQ(passwords_.StoredValue("hashed"), hashed);
    EXPECT_EQ(passwords_.Change("newcomer", "", "x", "x"), ChangeResult::WriteFailed);
    // The user must not appear to exist when the write that would have created it failed.
    EXPECT_FALSE(passwords_.HasUser("newcomer"));

    // The login itself stands; the failed re-hash is told to the caller.
    bool upgradeFailed = false;
    EXPECT_EQ(passwords_.Login("legacy", "plain", &upgradeFailed), LoginResult::Accepted);
    // The flag started as false, so true can only have been set by this Login.
    EXPECT_TRUE(upgradeFailed);
    EXPECT_EQ(passwords_.StoredValue("legacy"), "plain");
}

}  // namespace
