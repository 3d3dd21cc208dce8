/*
 * Seals a property value into hexadecimal text with AES-256-GCM through OpenSSL and opens it
 * again. Protect and Unprotect both get the key through key(), which reads it from the key file
 * once and keeps it in the object; only Protect lets it make a missing file. Protect then takes a
 * nonce from a prefilled batch and encrypts in a context and buffer kept between calls, while
 * Unprotect works in a context of its own. Both need the same property name, since the tag covers
 * it.
 */
#include "host/persistence/secrets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/crypto.h>
#include <openssl/core_names.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/registry/store.h"

namespace {

constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

// The string is grown once and the digits are written in place, high half first, so the byte 0x3f
// becomes "3f".
void appendHex(std::string& s, const unsigned char* p, std::size_t n) {
    static const char digits[] = "0123456789abcdef";
    const std::size_t at = s.size();
    s.resize(at + 2 * n);
    char* out = s.data() + at;
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 15];
    }
}

// Takes digits of either case; an odd length or any other character gives none. Empty text gives
// an empty vector, which the caller's length check has to turn away.
std::optional<std::vector<unsigned char>> unhex(std::string_view s) {
    if (s.size() % 2) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::vector<unsigned char> out(s.size() / 2);
    for (std::size_t i = 0; i < out.size(); ++i) {
        const int hi = digit(s[2 * i]), lo = digit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    return out;
}

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// A read may return fewer bytes than asked, so it goes on until n bytes are in. An interrupted
// read is repeated; the end of the file before that is a failure.
bool readExactly(int fd, unsigned char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t r = ::read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= std::size_t(r);
    }
    return true;
}

// The tag of the value just encrypted, asked of the cipher directly.
bool getTag(EVP_CIPHER_CTX* ctx, unsigned char* tag) {
    // GCM has its tag only once the encryption is finalised, so this must come after
    // EVP_EncryptFinal_ex.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_octet_string(OSSL_CIPHER_PARAM_AEAD_TAG, tag, kTagSize),
                           OSSL_PARAM_construct_end()};
    return EVP_CIPHER_CTX_get_params(ctx, params) == 1;
}

}  // namespace

// substr shortens the count to what is there, so text shorter than the prefix compares unequal.
bool IsProtectedValue(std::string_view text) { return text.substr(0, kProtectedValuePrefix.size()) == kProtectedValuePrefix; }

// While ready is set, the context already holds the algorithm, nonce length and key, and a new
// value needs only its nonce set.
struct KeyFileSecretProtector::Cipher {
    CipherContext encrypt{EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free};
    bool ready = false;
};

KeyFileSecretProtector::KeyFileSecretProtector(std::filesystem::path keyFile)
    : keyFile_(std::move(keyFile)), cipher_(std::make_unique<Cipher>()) {}

KeyFileSecretProtector::~KeyFileSecretProtector() { OPENSSL_cleanse(key_.data(), key_.size()); }

// Hands out the next 12 bytes of the batch. The 3072 bytes give 256 nonces; the offset starts at
// the end, so the first call fills the batch. A nonce must not serve twice under one key, as GCM
// then loses its protection, so the offset moves past each one given out.
bool KeyFileSecretProtector::nonce(unsigned char* out) {
    if (noncesUsed_ + kNonceSize > nonces_.size()) {
        if (RAND_bytes(nonces_.data(), int(nonces_.size())) != 1) return false;
        noncesUsed_ = 0;
    }
    std::memcpy(out, nonces_.data() + noncesUsed_, kNonceSize);
    OPENSSL_cleanse(nonces_.data() + noncesUsed_, kNonceSize);
    noncesUsed_ += kNonceSize;
    return true;
}

std::filesystem::path KeyFileSecretProtector::DefaultKeyFile() {
    std::filesystem::path p = orv::registry::Store::defaultPath();
    p += ".key";
    return p;
}

// Loads the key into key_ and returns true at once when it is already there. With create false a
// missing file is an error: a new key could not open a value sealed earlier.
bool KeyFileSecretProtector::key(bool create) {
    if (haveKey_) return true;
    error_.clear();
    int fd = ::open(keyFile_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT && create) {
        // Made under a temporary name and linked into place, so two processes
        // that start at once end up with the same key.
        std::error_code ec;
        // A failure to make the folder is not looked at here; it shows when the temporary file
        // cannot be created.
        if (keyFile_.has_parent_path()) {
            std::filesystem::create_directories(keyFile_.parent_path(), ec);
        }
        std::array<unsigned char, 32> fresh{};
        if (RAND_bytes(fresh.data(), int(fresh.size())) != 1) {
            error_ = "no random bytes for a key";
            return false;
        }
        std::filesystem::path temp = keyFile_;
        temp += "." + std::to_string(::getpid()) + ".new";
        const int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) {
            error_ = "cannot create " + temp.string() + ": " + std::strerror(errno);
            return false;
        }
        // The mode given to open counts only for a newly created file, so fchmod also covers a
        // leftover one. The data is synced before the link, so the final name does not appear
        // ahead of its contents.
        const bool written = ::fchmod(out, 0600) == 0 &&
                             ::write(out, fresh.data(), fresh.size()) == ssize_t(fresh.size()) && ::fsync(out) == 0;
        ::close(out);
        // link does not replace an existing file, as rename would. EEXIST means another process
        // was first, and its key is the one to use.
        const bool linked = written && (::link(temp.c_str(), keyFile_.c_str()) == 0 || errno == EEXIST);
        ::unlink(temp.c_str());
        if (!linked) {
            error_ = "cannot write the key file " + keyFile_.string();
            return false;
        }
        // Read back under the final name, so the key used is the one that was linked, whoever made
        // it.
        fd = ::open(keyFile_.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        error_ = "cannot open the key file " + keyFile_.string() + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    unsigned char extra = 0;
    // The file must hold exactly 32 bytes: 31 fail in readExactly, and with 33 the extra read
    // returns 1 instead of 0.
    const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && readExactly(fd, key_.data(), key_.size()) &&
                    ::read(fd, &extra, 1) == 0;
    ::close(fd);
    if (!ok) {
        // Never replaced: a key file of the wrong size may be a damaged key
        // whose secrets can still be recovered.
        error_ = "the key file " + keyFile_.string() + " does not hold a key";
        return false;
    }
    haveKey_ = true;
    return true;
}

std::optional<std::string> KeyFileSecretProtector::Protect(std::string_view propertyName, std::string_view value) {
    if (!key(true)) return std::nullopt;
    // Nonce, cipher text and tag in one buffer that keeps its room from one value to the next.
    std::vector<unsigned char>& out = sealed_;
    // A 5-byte value takes 12 + 5 + 16 = 33 bytes, which makes 66 digits after the 12-character
    // prefix, 78 characters in all.
    out.resize(kNonceSize + value.size() + kTagSize);
    if (!nonce(out.data())) {
        error_ = "no random bytes for a nonce";
        return std::nullopt;
    }
    EVP_CIPHER_CTX* ctx = cipher_->encrypt.get();
    // The nonce length has to be set before a nonce is given, and the key is set here once for
    // later values too.
    if (ctx && !cipher_->ready)
        cipher_->ready = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                         EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) == 1 &&
                         EVP_EncryptInit_ex(ctx, nullptr, nullptr, key_.data(), nullptr) == 1;
    int n = 0, total = 0;
    // The order is fixed: nonce, then the name as associated data (no output buffer), then the
    // value, the final step and the tag. Cipher text is as long as the value, so the tag's place
    // is known beforehand.
    const bool ok =
        ctx && cipher_->ready && EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, out.data()) == 1 &&
        EVP_EncryptUpdate(ctx, nullptr, &n, reinterpret_cast<const unsigned char*>(propertyName.data()),
                          int(propertyName.size())) == 1 &&
        EVP_EncryptUpdate(ctx, out.data() + kNonceSize, &n, reinterpret_cast<const unsigned char*>(value.data()),
                          int(value.size())) == 1 &&
        (total = n, EVP_EncryptFinal_ex(ctx, out.data() + kNonceSize + total, &n) == 1) &&
        getTag(ctx, out.data() + kNonceSize + value.size());
    if (!ok) {
        // The context may have stopped halfway, so the next call sets it up again from the start.
        cipher_->ready = false;
        OPENSSL_cleanse(out.data(), out.size());
        error_ = "the value could not be encrypted";
        return std::nullopt;
    }
    std::string text;
    text.reserve(kProtectedValuePrefix.size() + 2 * out.size());
    text.append(kProtectedValuePrefix);
    appendHex(text, out.data(), out.size());
    return text;
}

std::optional<std::string> KeyFileSecretProtector::Unprotect(std::string_view propertyName, std::string_view stored) {
    if (!IsProtectedValue(stored)) return std::nullopt;
    auto bytes = unhex(stored.substr(kProtectedValuePrefix.size()));
    // Fewer than 28 bytes cannot hold a nonce and a tag, and the subtraction below would wrap
    // around.
    if (!bytes || bytes->size() < kNonceSize + kTagSize) return std::nullopt;
    if (!key(false)) return std::nullopt;
    const std::size_t size = bytes->size() - kNonceSize - kTagSize;
    std::string plain(size, '\0');
    CipherContext ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    int n = 0;
    unsigned char* tag = bytes->data() + kNonceSize + size;
    // The tag must be set before the final step, which compares it. Until that succeeds the bytes
    // in plain are unverified, so they are returned only after it; another name, key, nonce or
    // cipher text makes it fail.
    const bool ok =
        ctx && EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, int(kNonceSize), nullptr) == 1 &&
        EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key_.data(), bytes->data()) == 1 &&
        EVP_DecryptUpdate(ctx.get(), nullptr, &n, reinterpret_cast<const unsigned char*>(propertyName.data()),
                          int(propertyName.size())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n, bytes->data() + kNonceSize,
                          int(size)) == 1 &&
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, int(kTagSize), tag) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &n) == 1;
    if (!ok) {
        error_ = "the value was made with another key or was changed";
        return std::nullopt;
    }
    return plain;
}
