// corvane-service-right: gives a user of the host the service right, or takes
// it back. The user's password is asked for (read from the terminal without
// echo, or one line of standard input when it is no terminal).
//
//   corvane-service-right [--revoke] USER
//
// The settings store is the program's own ($CORVANE_SETTINGS when set).

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "host/users/servicerights.h"

namespace {

std::string readPassword() {
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "Password: ");
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string password;
    std::getline(std::cin, password);
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    return password;
}

}  // namespace

int main(int argc, char** argv) {
    bool grant = true;
    std::string user;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--revoke") == 0) grant = false;
        else if (user.empty() && argv[i][0] != '-') user = argv[i];
        else user.clear(), i = argc;
    }
    if (user.empty()) {
        std::fprintf(stderr, "usage: corvane-service-right [--revoke] USER\n");
        return 2;
    }
    const std::string password = readPassword();
    const orv::users::GrantResult result = orv::users::ServiceRights().Set(user, password, grant);
    if (result != orv::users::GrantResult::Granted) {
        std::fprintf(stderr, "corvane-service-right: %s: %s\n", user.c_str(), orv::users::GrantResultText(result));
        return 1;
    }
    std::printf("%s: the service right is %s\n", user.c_str(), grant ? "given" : "taken back");
    return 0;
}
