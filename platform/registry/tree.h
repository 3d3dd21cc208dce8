#pragma once
// The in-memory tree of the settings store: keys with sub-keys and typed values,
// in the manner of the registry the system was designed for. Names compare
// without regard to ASCII case and keep the spelling they were created with.
//
// The tree is bounded as the registry is: a key path holds at most
// kMaxKeyDepth names, a key name 1 to kMaxKeyNameBytes bytes without control
// characters, a value name at most kMaxValueNameBytes bytes. Nothing here
// recurses, so no shape of tree can exhaust the stack.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace orv::registry {

using Binary = std::vector<std::uint8_t>;
// Text (REG_SZ), a 32-bit integer (REG_DWORD) or raw bytes (REG_BINARY).
using Value = std::variant<std::string, std::uint32_t, Binary>;

inline constexpr std::size_t kMaxKeyDepth = 512;
inline constexpr std::size_t kMaxKeyNameBytes = 255;
inline constexpr std::size_t kMaxValueNameBytes = 16383;

struct CaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

// Whether every name of the path is a key name the store keeps (and there
// are 1 to kMaxKeyDepth of them).
bool IsValidKeyPath(std::string_view key);

class Tree {
public:
    struct Key {
        Key() = default;
        Key(Key&&) noexcept = default;
        Key& operator=(Key&&) noexcept = default;
        // Takes the sub-keys apart one level at a time.
        ~Key();
        std::map<std::string, Value, CaseLess> values;
        std::map<std::string, std::unique_ptr<Key>, CaseLess> children;
    };

    // What a parse could not read.
    struct ParseReport {
        std::size_t badLines = 0;      // lines left out (values of a bad key header among them)
        std::size_t firstBadLine = 0;  // from 1; 0 when every line was read
        std::string firstProblem;      // "settings line N: what"
        bool damaged() const { return badLines > 0; }
    };

    // Keys are paths of names joined by '\' ("HKEY_CURRENT_USER\ORV\Corvane");
    // empty parts are ignored. The value name "" is the key's default value.
    const Key* find(std::string_view key) const;
    // Null when the path is not a valid key path.
    Key* ensure(std::string_view key);

    std::optional<Value> get(std::string_view key, std::string_view name) const;
    // False (and nothing changed) for an invalid key path or a value name that is too long.
    bool set(std::string_view key, std::string_view name, Value v);
    bool deleteValue(std::string_view key, std::string_view name);
    bool deleteKey(std::string_view key);
    bool keyExists(std::string_view key) const { return find(key) != nullptr; }
    std::vector<std::string> subKeys(std::string_view key) const;
    std::vector<std::string> valueNames(std::string_view key) const;

    // The file form: "[path]" headers, then one "name"=kind:value line per value.
    std::string serialize() const;
    // Throws std::runtime_error with the line number when the text is malformed.
    static Tree parse(std::string_view text);
    // Keeps every key and value that still reads; report says what did not.
    // A line that does not read is left out; a key header that does not read
    // leaves out the values under it too.
    static Tree parse(std::string_view text, ParseReport& report);

private:
    Key root_;
};

std::vector<std::string> splitKeyPath(std::string_view key);

}  // namespace orv::registry
