#pragma once
// The stored form of a user's password in a users table of the database
// components: the standard text form of libsodium's crypto_pwhash_str
// ("$argon2id$..."; algorithm, cost, salt and hash in one string), the form the
// host keeps for its own users. Tables written before hashing was used may
// still hold a password in the clear: such a value is compared in constant
// time and reported, so the table's keeper can hash it (corvane-passhash).
// An empty stored value matches nothing.

#include <cstddef>
#include <string>
#include <string_view>

namespace orv::io {

enum class PasswordCheck {
    Match,        // the typed password matches the stored hash
    MatchInClear, // it matches a value stored in the clear (a warning)
    Mismatch,     // wrong password, an empty value, or an unusable hash
};

PasswordCheck CheckStoredPassword(std::string_view stored, std::string_view typed);

// Whether a stored value has the hashed form (otherwise it is taken as clear text).
bool IsHashedPassword(std::string_view stored);

// Cost of a new hash: libsodium's interactive level; tests use the least.
struct PasswordCost {
    unsigned long long ops;
    std::size_t memory;
    static PasswordCost Interactive();
    static PasswordCost Minimum();
};

// The hashed text form of a password with a new random salt; empty when the
// hash could not be made.
std::string HashStoredPassword(std::string_view password, const PasswordCost& cost);

}  // namespace orv::io
