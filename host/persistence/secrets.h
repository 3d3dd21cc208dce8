#pragma once
// Secret property values (passwords and the like) are never stored in the
// clear. A component marks a property secret in its member catalogue, by
// dispatch id (the kit's row option .secret, or ORV_DISP_SECRET_PROPERTY in a
// plain dispatch map); the project writer stores such a value in a protected
// form, and the loader gives the component the value back.
//
// The protected form is "protected:1:" followed by hexadecimal digits: a
// random 96-bit nonce, the value encrypted with AES-256-GCM and its 128-bit
// tag; the property's name is bound to it as associated data, so a value
// cannot be moved to another property unnoticed. The key is 32 random bytes
// kept in a file that only the user can read (beside the settings store):
// a project file copied to another machine keeps its secrets unreadable
// there, and the component's secret has to be entered again.

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr std::string_view kProtectedValuePrefix = "protected:1:";

// Whether the text is a value in the protected form (not whether it is intact).
bool IsProtectedValue(std::string_view text);

class SecretProtector {
public:
    virtual ~SecretProtector() = default;
    // The protected form of a secret; none when it cannot be protected, and
    // then nothing of the value is to be stored.
    virtual std::optional<std::string> Protect(std::string_view propertyName, std::string_view value) = 0;
    // The value back; none when the text is not in the protected form, was
    // made with another key, or was changed.
    virtual std::optional<std::string> Unprotect(std::string_view propertyName, std::string_view stored) = 0;
};

// Protection with a key kept in a file (made on first use).
class KeyFileSecretProtector : public SecretProtector {
public:
    explicit KeyFileSecretProtector(std::filesystem::path keyFile = DefaultKeyFile());
    ~KeyFileSecretProtector() override;
    KeyFileSecretProtector(const KeyFileSecretProtector&) = delete;
    KeyFileSecretProtector& operator=(const KeyFileSecretProtector&) = delete;
    // The settings store's file name followed by ".key".
    static std::filesystem::path DefaultKeyFile();

    std::optional<std::string> Protect(std::string_view propertyName, std::string_view value) override;
    std::optional<std::string> Unprotect(std::string_view propertyName, std::string_view stored) override;
    const std::filesystem::path& keyFile() const { return keyFile_; }
    // Why the last call failed.
    const std::string& lastError() const { return error_; }

private:
    struct Cipher;
    bool key(bool create);
    bool nonce(unsigned char* out);

    std::filesystem::path keyFile_;
    std::array<unsigned char, 32> key_{};
    bool haveKey_ = false;
    std::string error_;
    // The encryption context keeps the key schedule between values; nonces
    // are drawn from the random generator in batches (each used once).
    std::unique_ptr<Cipher> cipher_;
    std::array<unsigned char, 12 * 256> nonces_{};
    std::size_t noncesUsed_ = sizeof nonces_;
    std::vector<unsigned char> sealed_;
};
