/*
 * Turns a suite key into a folder path, creating the folder on the way. A fixed table gives each
 * key a base and a subfolder, and a string in the settings store may replace the path built from
 * them. Only an unknown key yields no answer; a refused override or a failed creation is told
 * through the error text while a path is still returned.
 */
#include "platform/path/suite_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/registry/store.h"

namespace orv::path {

namespace fs = std::filesystem;

namespace {

enum class Base { Data, Config, State };

struct KeyInfo {
    const char* key;
    Base base;
    const char* sub;
};

constexpr KeyInfo kKeys[] = {
    {"InstallLocation", Base::Data, ""},       {"DirConfig", Base::Config, ""},
    {"DirSignal", Base::Data, "signals"},      {"DirResult", Base::State, "results"},
    {"DirCorrect", Base::Data, "corrections"}, {"DirHelp", Base::Data, "help"},
    {"Dirscada", Base::Data, "scada"},         {"Dirscadahelp", Base::Data, "scada/help"},
};

// The comparison is exact, so "dirconfig" does not find "DirConfig".
const KeyInfo* infoOf(std::string_view key) {
    for (const auto& k : kKeys)
        if (key == k.key) return &k;
    return nullptr;
}

// A relative HOME is passed over, since the folders would then move with the current directory.
fs::path home() {
    if (const char* h = std::getenv("HOME"); h && *h == '/') return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
    return fs::temp_directory_path();
}

// An XDG variable counts only when it holds an absolute path.
fs::path xdg(const char* variable, const char* fallback) {
    if (const char* v = std::getenv(variable); v && *v == '/') return v;
    return home() / fallback;
}

fs::path baseOf(Base base) {
    switch (base) {
        case Base::Config: return xdg("XDG_CONFIG_HOME", ".config") / "corvane";
        case Base::State: return xdg("XDG_STATE_HOME", ".local/state") / "corvane";
        case Base::Data: break;
    }
    return xdg("XDG_DATA_HOME", ".local/share") / "corvane";
}

std::string withSlash(const fs::path& p) {
    std::string s = p.lexically_normal().string();
    if (s.empty() || s.back() != '/') s.push_back('/');
    return s;
}

// The folder an override names, or nothing when it names none of ours.
std::optional<fs::path> overrideFolder(std::string value, std::string* why) {
    // Separators are unified before the path is parsed; otherwise "..\..\outside" would be one odd
    // file name and its climb would go unseen.
    for (char& c : value)
        if (c == '\\') c = '/';
    // The unsigned type matters: as signed chars, UTF-8 bytes from 0x80 up would be negative and
    // count as control characters.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F) {
            *why = "it holds a control character";
            return std::nullopt;
        }
    if (value.size() >= 2 && value[1] == ':') {
        *why = "a drive letter names no folder here";
        return std::nullopt;
    }
    const fs::path p = fs::path(value).lexically_normal();
    if (p.is_absolute()) return p;
    const fs::path install = baseOf(Base::Data);
    const fs::path inside = (install / p).lexically_normal();
    // With install /h/.local/share/corvane, "../../outside" becomes /h/.local/outside, whose
    // relative form starts with ".." and is refused. Whole components are compared, so a folder
    // named "..data" passes.
    const fs::path rel = inside.lexically_relative(install);
    if (rel.empty() || *rel.begin() == "..") {
        *why = "a relative folder may not climb out of the installation folder";
        return std::nullopt;
    }
    return inside;
}

}  // namespace

const std::vector<std::string>& folderKeys() {
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const auto& i : kKeys) k.emplace_back(i.key);
        return k;
    }();
    return keys;
}

std::optional<fs::path> defaultFolderOf(std::string_view key) {
    const KeyInfo* info = infoOf(key);
    if (!info) return std::nullopt;
    fs::path p = baseOf(info->base);
    // Appending an empty path would add a trailing separator, so keys without a subfolder skip it.
    if (*info->sub) p /= info->sub;
    return p;
}

std::optional<std::string> folderOf(std::string_view key, std::string* error) {
    return folderOf(key, registry::Store::instance(), error);
}

std::optional<std::string> folderOf(std::string_view key, registry::Store& store, std::string* error) {
    auto folder = defaultFolderOf(key);
    if (!folder) {
        if (error) *error = "the suite has no folder \"" + std::string(key) + "\"";
        return std::nullopt;
    }
    // An empty setting counts as none and leaves the default without an error.
    if (auto value = store.getString(registry::kSuiteKey, key); value && !value->empty()) {
        std::string why;
        if (auto o = overrideFolder(*value, &why))
            folder = *o;
        else if (error)
            *error = "the setting \"" + std::string(key) + "\" (" + *value + ") is ignored: " + why;
    }
    std::error_code ec;
    if (!fs::is_directory(*folder, ec)) {
        // This call resets ec, so a code left by is_directory for a missing folder is not reported
        // as a failure to create it.
        fs::create_directories(*folder, ec);
        if (ec && error) *error = "the folder " + folder->string() + " cannot be created: " + ec.message();
    }
    return withSlash(*folder);
}

}  // namespace orv::path
