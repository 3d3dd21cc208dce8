#pragma once
// The in-memory tree of the settings store: keys with sub-keys and typed values,
// in the manner of the registry the system was designed for. Names compare
// without regard to ASCII case and keep the spelling they were created with.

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

struct CaseLess {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const;
};

class Tree {
public:
    struct Key {
        std::map<std::string, Value, CaseLess> values;
        std::map<std::string, std::unique_ptr<Key>, CaseLess> children;
    };

    // Keys are paths of names joined by '\' ("HKEY_CURRENT_USER\ORV\Corvane");
    // empty parts are ignored. The value name "" is the key's default value.
    const Key* find(std::string_view key) const;
    Key& ensure(std::string_view key);

    std::optional<Value> get(std::string_view key, std::string_view name) const;
    void set(std::string_view key, std::string_view name, Value v);
    bool deleteValue(std::string_view key, std::string_view name);
    bool deleteKey(std::string_view key);
    bool keyExists(std::string_view key) const { return find(key) != nullptr; }
    std::vector<std::string> subKeys(std::string_view key) const;
    std::vector<std::string> valueNames(std::string_view key) const;

    // The file form: "[path]" headers, then one "name"=kind:value line per value.
    std::string serialize() const;
    // Throws std::runtime_error with the line number when the text is malformed.
    static Tree parse(std::string_view text);

private:
    Key root_;
};

std::vector<std::string> splitKeyPath(std::string_view key);

}  // namespace orv::registry
