#pragma once
// What the access points of one process share, once per loaded library: the
// connection settings, the user list of the last successful reading of the
// users table and who the current user is. Every access point shows and
// sends this one user.
//
// The users table: column 0 `#`, an integer key by which its rows are
// ordered, column 1 the user name, column 2 the group, column 3 the stored
// password (components/io/common/db/userpassword.h). Only the key, the name
// and the group are ever read into the list; a password is read for the one
// user being checked, when it is checked.

#include <string>
#include <vector>

class CORVDataBaseLoginCtrl;

namespace orv::io {

inline constexpr const char* kUnregisteredUser = "Незарегистрированный";
inline constexpr const char* kNoGroup = "Группа не задана";

struct UserRecord {
    std::string name;
    std::string group;
    std::string key;  // the row's `#`; empty for the unregistered user
    bool current = false;
};

struct LoginState {
    std::string ip, dsn, database, user, password, table;
    std::vector<UserRecord> users{{kUnregisteredUser, kNoGroup, {}, true}};
    int current = 0;
    // The access points alive now, repainted when the user changes.
    std::vector<CORVDataBaseLoginCtrl*> points;

    const UserRecord& Current() const { return users[static_cast<std::size_t>(current)]; }
    // The entry becomes the only current one.
    void MakeCurrent(int index);
    // Back to the unregistered user.
    void Logout() { MakeCurrent(0); }
    // "name\group" of the current user.
    std::string CurrentText() const { return Current().name + "\\" + Current().group; }
};

// The library's one state.
LoginState& TheLoginState();

}  // namespace orv::io
