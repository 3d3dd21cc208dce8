/*
 * Checks and changes user passwords kept as string values under one registry key, one value per
 * user name. A stored value is either an Argon2 hash made by libsodium or plain text, told apart
 * by its prefix. A successful login replaces a plain value with its hash, and a change stores a
 * hash. Both check the password first and hash outside the store update, then compare the value
 * again inside it, so a value altered in between is not overwritten.
 */
#include "host/dialogs/passwords.h"

#include <sodium.h>

#include <stdexcept>
#include <string_view>

namespace orv::dialogs {

namespace {

constexpr std::string_view kHashPrefix = "$argon2";

void EnsureSodium() {
    // The static runs sodium_init once, even with several threads. It returns 1 when the library
    // was already initialised, so only a negative result is a failure, and that makes each later
    // call throw too.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw std::runtime_error("libsodium could not be initialised");
}

// Plain values compare in constant time for equal lengths.
bool PlainEquals(const std::string& a, const std::string& b) {
    // sodium_memcmp takes a single length for both buffers, so unequal sizes must be settled
    // before it.
    if (a.size() != b.size()) return false;
    return a.empty() || sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

std::string UsersKey() { return std::string(orv::registry::kProfileKey) + "\\Workspace\\Users"; }

PasswordHashCost PasswordHashCost::Interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHashCost PasswordHashCost::Minimum() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

std::string HashPassword(const std::string& password, const PasswordHashCost& cost) {
    EnsureSodium();
    char out[crypto_pwhash_STRBYTES];
    // Fails mainly when the memory the cost asks for cannot be had. Callers must check for the
    // empty result: stored as it is, it would count as a plain value matching the empty password.
    if (crypto_pwhash_str(out, password.data(), password.size(), cost.ops, cost.memory) != 0) return {};
    return out;
}

bool IsHashedValue(const std::string& stored) { return std::string_view(stored).starts_with(kHashPrefix); }

bool PasswordMatches(const std::string& stored, const std::string& typed) {
    if (!IsHashedValue(stored)) return PlainEquals(stored, typed);
    EnsureSodium();
    // crypto_pwhash_STRBYTES counts the terminating zero, so a valid hash string is at least one
    // character shorter.
    if (stored.size() >= crypto_pwhash_STRBYTES) return false;
    return crypto_pwhash_str_verify(stored.c_str(), typed.data(), typed.size()) == 0;
}

// A null result means there is nothing to report; callers must test for it before showing the
// text.
const char* ChangeResultText(ChangeResult r) {
    switch (r) {
    case ChangeResult::Changed: return nullptr;
    case ChangeResult::NoUser: return kNoUserText;
    case ChangeResult::WrongCurrent: return kWrongCurrentText;
    case ChangeResult::ConfirmMismatch: return kConfirmMismatchText;
    case ChangeResult::WriteFailed: return kWriteFailedText;
    }
    return nullptr;
}

PasswordStore::PasswordStore(orv::registry::Store& store, PasswordHashCost cost) : store_(store), cost_(cost) {}

std::vector<std::string> PasswordStore::Users() const {
    std::vector<std::string> users;
    for (auto& name : store_.valueNames(UsersKey()))
        if (!name.empty()) users.push_back(name);
    return users;
}

bool PasswordStore::HasUser(const std::string& user) const {
    return !user.empty() && store_.getString(UsersKey(), user).has_value();
}

// An empty result means either no value or an empty one; HasUser tells the two apart.
std::string PasswordStore::StoredValue(const std::string& user) const {
    if (user.empty()) return {};
    return store_.getString(UsersKey(), user).value_or(std::string());
}

bool PasswordStore::Replace(const std::string& user, const std::string& expected, const std::string& hashed) {
    bool replaced = false;
    const bool written = store_.updateIf([&](orv::registry::Tree& tree) {
        const auto now = tree.get(UsersKey(), user);
        const std::string* text = now ? std::get_if<std::string>(&*now) : nullptr;
        // A missing value, one that is not a string, or one that differs from what the login
        // checked leaves the tree untouched.
        if (!text || *text != expected) return false;
        tree.set(UsersKey(), user, hashed);
        replaced = true;
        return true;
    });
    return written && replaced;
}

LoginResult PasswordStore::Login(const std::string& user, const std::string& typed, bool* upgradeFailed) {
    // Cleared before the first return, so the caller's flag is defined for refused logins as well.
    if (upgradeFailed) *upgradeFailed = false;
    if (user.empty()) return LoginResult::UnknownUser;
    const auto stored = store_.getString(UsersKey(), user);
    if (!stored) return LoginResult::UnknownUser;
    if (!PasswordMatches(*stored, typed)) return LoginResult::WrongPassword;
    if (!IsHashedValue(*stored)) {
        // The plain value of an earlier version: from now on only its hash is kept.
        const std::string hashed = HashPassword(typed, cost_);
        // A failed upgrade does not refuse the login: the password has already matched, and the
        // flag alone tells the caller that the hash was not stored.
        const bool ok = !hashed.empty() && Replace(user, *stored, hashed);
        if (upgradeFailed) *upgradeFailed = !ok;
    }
    return LoginResult::Accepted;
}

ChangeResult PasswordStore::Change(const std::string& user, const std::string& current,
                                   const std::string& newPassword, const std::string& confirmation) {
    if (user.empty()) return ChangeResult::NoUser;
    // A user without a value has the empty password.
    const std::string stored = store_.getString(UsersKey(), user).value_or(std::string());
    // The current password is checked before the confirmation, so when both are wrong the result
    // is WrongCurrent.
    if (!PasswordMatches(stored, current)) return ChangeResult::WrongCurrent;
    if (newPassword != confirmation) return ChangeResult::ConfirmMismatch;
    const std::string hashed = HashPassword(newPassword, cost_);
    if (hashed.empty()) return ChangeResult::WriteFailed;
    bool replaced = false;
    const bool written = store_.updateIf([&](orv::registry::Tree& tree) {
        // The value was checked above; a change made meanwhile by another
        // program wins, and this one is refused.
        const auto now = tree.get(UsersKey(), user);
        const std::string* text = now ? std::get_if<std::string>(&*now) : nullptr;
        // With no value, stored is "" and now is empty, so both tests pass and the value is
        // created. A value of another type also reads as "", and only the second test stops it
        // from being overwritten.
        if ((text ? *text : std::string()) != stored || (now && !text)) return false;
        tree.set(UsersKey(), user, hashed);
        replaced = true;
        return true;
    });
    if (!written) return ChangeResult::WriteFailed;
    return replaced ? ChangeResult::Changed : ChangeResult::WrongCurrent;
}

}  // namespace orv::dialogs
