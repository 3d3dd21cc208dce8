// The stored password form of a users table, and corvane-passhash, which makes it.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "components/io/common/db/userpassword.h"

namespace {

using orv::io::CheckStoredPassword;
using orv::io::HashStoredPassword;
using orv::io::PasswordCheck;
using orv::io::PasswordCost;

// The hash cases and the clear cases share one table because CheckStoredPassword takes both forms.
// The stored value alone decides which comparison applies, so a damaged hash must not fall through
// to the clear one.
TEST(StoredPassword, AHashOrAClearValueOfTheTypedLengthMatchesAndNothingElse) {
    const std::string hash = HashStoredPassword("secret", PasswordCost::Minimum());
    ASSERT_TRUE(hash.starts_with("$argon2id$")) << hash;
    // The value with a zero byte needs its length spelled out: nine bytes of "$argon2id", the zero
    // and the last "$" make 11. Built from the bare literal, the string would end at the zero.
    const struct {
        std::string stored, typed;
        PasswordCheck expected;
    } cases[] = {
        {hash, "secret", PasswordCheck::Match},
        {hash, "Secret", PasswordCheck::Mismatch},
        {hash, "", PasswordCheck::Mismatch},
        {hash + "x", "secret", PasswordCheck::Mismatch},               // a damaged hash
        {"$argon2id$v=19$m=8,t=1,p=1$garbage", "secret", PasswordCheck::Mismatch},
        {"$argon2id$" + std::string(300, 'a'), "secret", PasswordCheck::Mismatch},  // longer than any hash
        {std::string("$argon2id\0$", 11), "", PasswordCheck::Mismatch},
        {"legacy", "legacy", PasswordCheck::MatchInClear},
        {"legacy", "Legacy", PasswordCheck::Mismatch},
        {"legacy", "legacy2", PasswordCheck::Mismatch},
        {"legacy", "legac", PasswordCheck::Mismatch},
        {"", "", PasswordCheck::Mismatch},  // no value: nobody logs in with it
        {"", "x", PasswordCheck::Mismatch},
    };
    // Cutting at 40 bytes keeps a failure readable for the 310-byte case.
    for (const auto& c : cases)
        EXPECT_EQ(CheckStoredPassword(c.stored, c.typed), c.expected) << c.stored.substr(0, 40) << " / " << c.typed;
}

TEST(StoredPassword, EachHashHasASaltOfItsOwn) {
    const std::string a = HashStoredPassword("same", PasswordCost::Minimum());
    const std::string b = HashStoredPassword("same", PasswordCost::Minimum());
    // The check gets no salt from its caller, so both values can match only if the salt travels
    // inside the stored text.
    EXPECT_NE(a, b);
    EXPECT_EQ(CheckStoredPassword(a, "same"), PasswordCheck::Match);
    EXPECT_EQ(CheckStoredPassword(b, "same"), PasswordCheck::Match);
}

// Runs the tool with the text as its standard input: its exit code and output.
std::pair<int, std::string> RunPasshash(const std::string& input) {
    // mkstemp writes the final name over the X's, so this has to be a writable array.
    char inputFile[] = "/tmp/cvpasshash-XXXXXX";
    const int fd = mkstemp(inputFile);
    if (fd < 0) return {-1, {}};
    FILE* f = fdopen(fd, "w");
    std::fputs(input.c_str(), f);
    std::fclose(f);
    // Input goes through a file because popen with "r" opens just the reading side. The error
    // stream is dropped, so the returned text is standard output alone.
    const std::string command = std::string("'") + PASSHASH_TOOL + "' < " + inputFile + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buffer[256];
    for (std::size_t n; pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    // When popen fails the status is -1, which WIFEXITED does not take for a normal exit, so the
    // caller sees -1. Waiting here also means the input file is deleted after the tool has ended.
    const int status = pipe ? pclose(pipe) : -1;
    std::remove(inputFile);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(Passhash, PrintsTheStoredFormOfThePasswordAndRefusesAnEmptyOne) {
    // The newline ends the input but is not part of the password: the check below matches without
    // it. The semicolon and the Cyrillic letters must survive.
    const auto [code, out] = RunPasshash("Пароль;1\n");
    ASSERT_EQ(code, 0) << out;
    ASSERT_FALSE(out.empty());
    ASSERT_EQ(out.back(), '\n');
    const std::string hash = out.substr(0, out.size() - 1);
    EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
    EXPECT_EQ(CheckStoredPassword(hash, "Пароль;1"), PasswordCheck::Match);
    EXPECT_EQ(CheckStoredPassword(hash, "Пароль;"), PasswordCheck::Mismatch);

    // No input at all and a bare newline both count as an empty password.
    for (const char* input : {"", "\n"}) {
        const auto [refused, nothing] = RunPasshash(input);
        EXPECT_EQ(refused, 1) << input;
        EXPECT_TRUE(nothing.empty()) << nothing;
    }
}

}  // namespace
