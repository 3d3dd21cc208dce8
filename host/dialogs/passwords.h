#pragma once
// The host's own users and their passwords, kept in the host's profile: one
// text value per user, named by the user name, holding the salted, slow hash
// of the password in the standard text form of libsodium's crypto_pwhash_str
// (algorithm, cost, salt and hash in one "$argon2id$..." string).
//
// Profiles written by earlier versions may still hold a password as plain
// text. Such a value is accepted once: the first successful login (or a
// change of the password) replaces it with the hashed form, and only the hash
// is stored from then on. A user without a value is unknown and cannot log in;
// the change rule lets such a user set a first password with an empty
// "current" one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/registry/store.h"

namespace orv::dialogs {

// The profile key under which the users' values live.
std::string UsersKey();

// Cost of the password hash. The default is libsodium's interactive level;
// tests use the minimum so that they stay quick.
struct PasswordHashCost {
    unsigned long long ops;
    std::size_t memory;
    static PasswordHashCost Interactive();
    static PasswordHashCost Minimum();
};

// The hashed text form of password with a new random salt; empty when the
// hash could not be made (out of memory).
std::string HashPassword(const std::string& password, const PasswordHashCost& cost);
// Whether a stored value is in the hashed form (otherwise it is a plain one).
bool IsHashedValue(const std::string& stored);
// Whether typed matches a stored value in either form.
bool PasswordMatches(const std::string& stored, const std::string& typed);

enum class LoginResult {
    Accepted,
    UnknownUser,    // no value for the user (or an empty name)
    WrongPassword,
};

enum class ChangeResult {
    Changed,
    NoUser,           // an empty user name
    WrongCurrent,     // the typed current password does not match the stored one
    ConfirmMismatch,  // the new password and its confirmation differ
    WriteFailed,      // the profile could not be written (or the hash not made)
};

// Texts the dialogs show for the results.
inline constexpr const char* kWrongCurrentText = "Текущий пароль не соответствует введенному";
inline constexpr const char* kConfirmMismatchText = "Подтверждение пароля введено неверно";
inline constexpr const char* kNoUserText = "Не указано имя пользователя";
inline constexpr const char* kWriteFailedText = "Не удалось сохранить пароль пользователя в профиле программы";
inline constexpr const char* kLoginRefusedText = "Неверное имя пользователя или пароль";

// The message for a change result; null for Changed.
const char* ChangeResultText(ChangeResult r);

class PasswordStore {
public:
    explicit PasswordStore(orv::registry::Store& store = orv::registry::Store::instance(),
                           PasswordHashCost cost = PasswordHashCost::Interactive());

    // The names of the users that have a value, for the user list.
    std::vector<std::string> Users() const;
    bool HasUser(const std::string& user) const;

    // Checks a login. A plain value that matches is replaced by its hash;
    // upgradeFailed (when given) tells whether that replacement could not be
    // written (the login is accepted all the same).
    LoginResult Login(const std::string& user, const std::string& typed, bool* upgradeFailed = nullptr);

    // The change rule: the current password must match the stored value (or
    // be empty for a user without one), the confirmation must equal the new
    // password exactly; then the new password is stored hashed with a new salt.
    // An empty new password is accepted.
    ChangeResult Change(const std::string& user, const std::string& current, const std::string& newPassword,
                        const std::string& confirmation);

    // The stored value as it stands (tests and diagnostics); empty when none.
    std::string StoredValue(const std::string& user) const;

private:
    // Replaces the user's value by hashed only when it still holds expected.
    bool Replace(const std::string& user, const std::string& expected, const std::string& hashed);

    orv::registry::Store& store_;
    PasswordHashCost cost_;
};

}  // namespace orv::dialogs
