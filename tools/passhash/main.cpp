// corvane-passhash: prints the stored form of a password (an argon2id hash
// with a salt of its own, libsodium's text form) for the password column of
// a users table that the access point reads. The password is read from the
// terminal without echo, typed twice; when standard input is no terminal, its
// first line is taken.
//
//   corvane-passhash > hash.txt
//   UPDATE users SET pass = '<the printed line>' WHERE `#` = 7;

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "components/io/common/db/userpassword.h"

namespace {

// One line typed without echo (prompted on the terminal); false at the end of input.
bool ReadSecretLine(const char* prompt, bool terminal, std::string& line) {
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return read;
}

void Forget(std::string& text) {
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) {
        std::fprintf(stderr, "usage: corvane-passhash  (the password is read from the terminal)\n");
        return std::strcmp(argv[1], "--help") == 0 ? 0 : 2;
    }
    const bool terminal = isatty(STDIN_FILENO) != 0;
    std::string password, again;
    if (!ReadSecretLine("Password: ", terminal, password)) {
        std::fprintf(stderr, "corvane-passhash: no password given\n");
        return 1;
    }
    if (terminal) {
        ReadSecretLine("Again: ", terminal, again);
        const bool same = again == password;
        Forget(again);
        if (!same) {
            Forget(password);
            std::fprintf(stderr, "corvane-passhash: the two passwords differ\n");
            return 1;
        }
    }
    if (password.empty()) {
        std::fprintf(stderr, "corvane-passhash: an empty password cannot be stored\n");
        return 1;
    }
    const std::string hash = orv::io::HashStoredPassword(password, orv::io::PasswordCost::Interactive());
    Forget(password);
    if (hash.empty()) {
        std::fprintf(stderr, "corvane-passhash: the hash could not be made\n");
        return 1;
    }
    std::printf("%s\n", hash.c_str());
    return 0;
}
