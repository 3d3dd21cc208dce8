/*
 * Checks a typed password against its stored form and makes new hashes, both through libsodium.
 * The prefix of the stored value decides whether it is verified as a hash or compared as clear
 * text. Both ways first need the library initialised, and a failure there ends as a mismatch or an
 * empty hash.
 */
#include "components/io/common/db/userpassword.h"

#include <sodium.h>

namespace orv::io {

namespace {

constexpr std::string_view kHashPrefix = "$argon2";

// The static runs sodium_init once, even with several threads calling, and a failure is remembered
// for the life of the process.
bool SodiumReady() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

}  // namespace

bool IsHashedPassword(std::string_view stored) { return stored.starts_with(kHashPrefix); }

PasswordCheck CheckStoredPassword(std::string_view stored, std::string_view typed) {
    if (stored.empty() || !SodiumReady()) return PasswordCheck::Mismatch;
    if (IsHashedPassword(stored)) {
        // The hash text is read up to its terminating zero: a longer value, or
        // one with a zero inside, is no hash this library made.
        if (stored.size() >= crypto_pwhash_STRBYTES || stored.find('\0') != std::string_view::npos)
            return PasswordCheck::Mismatch;
        // The verifier takes a zero-terminated string, which a string_view does not promise, hence
        // the copy.
        const std::string text(stored);
        return crypto_pwhash_str_verify(text.c_str(), typed.data(), typed.size()) == 0 ? PasswordCheck::Match
                                                                                        : PasswordCheck::Mismatch;
    }
    // sodium_memcmp compares equal lengths only, so the sizes must match before it reads typed.
    if (stored.size() != typed.size()) return PasswordCheck::Mismatch;
    return sodium_memcmp(stored.data(), typed.data(), stored.size()) == 0 ? PasswordCheck::MatchInClear
                                                                          : PasswordCheck::Mismatch;
}

PasswordCost PasswordCost::Interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost PasswordCost::Minimum() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

std::string HashStoredPassword(std::string_view password, const PasswordCost& cost) {
    if (!SodiumReady()) return {};
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), cost.ops, cost.memory) != 0) return {};
    return out;
}

}  // namespace orv::io
