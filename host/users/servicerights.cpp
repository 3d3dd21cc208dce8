#include "host/users/servicerights.h"

namespace orv::users {

std::string ServiceRightsKey() { return std::string(orv::registry::kProfileKey) + "\\Workspace\\ServiceRights"; }

ServiceRights::ServiceRights(orv::registry::Store& store, orv::dialogs::PasswordHashCost cost)
    : store_(store), cost_(cost) {}

bool ServiceRights::Has(const std::string& user) const {
    if (user.empty()) return false;
    // A right stays only with a user who still has a password.
    if (!orv::dialogs::PasswordStore(store_, cost_).HasUser(user)) return false;
    return store_.getDword(ServiceRightsKey(), user).value_or(0) == 1;
}

GrantResult ServiceRights::Set(const std::string& user, const std::string& password, bool grant) {
    orv::dialogs::PasswordStore passwords(store_, cost_);
    switch (passwords.Login(user, password)) {
    case orv::dialogs::LoginResult::Accepted: break;
    case orv::dialogs::LoginResult::UnknownUser: return GrantResult::UnknownUser;
    case orv::dialogs::LoginResult::WrongPassword: return GrantResult::WrongPassword;
    }
    const bool written = grant ? store_.setDword(ServiceRightsKey(), user, 1)
                               : (store_.deleteValue(ServiceRightsKey(), user) || !Has(user));
    return written ? GrantResult::Granted : GrantResult::WriteFailed;
}

const char* GrantResultText(GrantResult result) {
    switch (result) {
    case GrantResult::Granted: return "done";
    case GrantResult::UnknownUser: return "no such user (a user gets a password at the identification dialog first)";
    case GrantResult::WrongPassword: return "wrong password";
    case GrantResult::WriteFailed: return "the settings store could not be written";
    }
    return "";
}

}  // namespace orv::users
