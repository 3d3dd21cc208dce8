#pragma once
// The service right of the host's users: who may switch service mode with a
// typed access code. One value per user in the host's profile, beside the
// users' passwords: a DWORD named by the user name under
// "...\Workspace\ServiceRights", 1 when the user holds the right. Nobody holds
// it until it is given (with corvane-service-right, which asks for the
// user's password first).

#include <string>

#include "host/dialogs/passwords.h"
#include "platform/registry/store.h"

namespace orv::users {

// The profile key of the users' service rights.
std::string ServiceRightsKey();

enum class GrantResult {
    Granted,
    UnknownUser,    // the user has no password in the profile
    WrongPassword,  // the typed password is not the user's
    WriteFailed,    // the profile could not be written
};

class ServiceRights {
public:
    explicit ServiceRights(orv::registry::Store& store = orv::registry::Store::instance(),
                           orv::dialogs::PasswordHashCost cost = orv::dialogs::PasswordHashCost::Interactive());

    // Whether user holds the right (false for an empty or unknown name).
    bool Has(const std::string& user) const;
    // Gives (or, with grant false, takes back) the right of a known user
    // whose password was typed.
    GrantResult Set(const std::string& user, const std::string& password, bool grant);

private:
    orv::registry::Store& store_;
    orv::dialogs::PasswordHashCost cost_;
};

// The text the tool prints for a result.
const char* GrantResultText(GrantResult result);

}  // namespace orv::users
