#include "components/io/ORVDataBaseLogin/loginstate.h"

namespace orv::io {

void LoginState::MakeCurrent(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= users.size()) index = 0;
    for (UserRecord& u : users) u.current = false;
    users[static_cast<std::size_t>(index)].current = true;
    current = index;
}

LoginState& TheLoginState() {
    // Every library file has its own copy of this function (the library
    // exports nothing but its module entry points), so the state is the
    // library's, shared by its instances in this process.
    static LoginState state;
    return state;
}

}  // namespace orv::io
