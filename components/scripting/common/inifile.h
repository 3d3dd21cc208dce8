#pragma once
// The initializer's settings file: a text of "[section]" lines, each followed
// by "key=value" lines. Sections and keys are found without regard to case
// (Latin and Cyrillic), values are read trimmed and at most kMaxValueChars
// characters long. Other lines (comments, blank lines, lines without '=')
// are kept as they are. A file is read through the bounded reader and written
// back in one atomic replace, and only when a value really changed.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv::scripting {

class IniFile {
public:
    // A value read is cut to this many characters.
    static constexpr std::size_t kMaxValueChars = 9999;
    // A settings file larger than this is not read (nor replaced).
    static constexpr std::uint64_t kMaxFileBytes = 32ull << 20;

    // Reads the file. A missing file is an empty one (true); a file that
    // cannot be read, is no regular file or is too large gives false with
    // the reason, and nothing is held.
    bool Load(const std::filesystem::path& path, std::string* error = nullptr);

    // The value of the key, trimmed; none when the section or the key is absent.
    std::optional<std::string> Get(std::string_view section, std::string_view key) const;

    // Sets the key, adding the section at the end and the key at the end of
    // its section when they are absent. False when the file already held that
    // value, or when the section, key or value would break the file's lines
    // (a line break in any of them, a '=' or a leading '[' in the key).
    bool Set(std::string_view section, std::string_view key, std::string_view value);

    // Something was set since the load.
    bool Changed() const { return changed_; }

    // Whether the text read is a settings file at all: every line blank, a
    // comment (';' or '#'), a "[section]" or a "key=value" line. What is not
    // is no file of the initializer's to write into.
    bool IsSettingsText() const;

    // Writes the file in one atomic replace (the folder must exist).
    bool Save(const std::filesystem::path& path, std::string* error = nullptr);

    std::string Text() const;

private:
    // The line range [begin, end) of a section's keys, and the header's line.
    struct Section {
        std::size_t header = 0;
        std::size_t begin = 0;
        std::size_t end = 0;
    };
    std::optional<Section> FindSection(std::string_view name) const;

    std::vector<std::string> lines_;
    std::string eol_ = "\n";
    bool changed_ = false;
};

// "%d" and "%f" as the settings file holds numbers, whatever the locale.
std::string IniInt(std::int64_t value);
std::string IniFloat(double value);
// A value read back: a float as the C library's atof reads it, an integer as
// its atol does (leading blanks, a sign, the leading digits; 0 when none;
// out-of-range values saturate), whatever the locale.
double IniToFloat(std::string_view text);
std::int32_t IniToLong(std::string_view text);

// Whether the file at path may be written with settings: within the folders
// the settings allow components to write, and either absent or a settings
// file (IsSettingsText). The reason otherwise.
bool MayWriteSettings(const std::filesystem::path& path, std::string* reason = nullptr);

// The settings file a name given by the user stands for, made absolute from
// the current folder (see MakeAbsolutePath; '\' separates folders too) and
// ending in ".ini" (appended unless the name ends with it). An empty name
// gives an empty path. A name that climbs out with ".." anywhere but at its
// start, or holds a control character, is refused: none, with the reason.
std::optional<std::string> ResolveIniPath(const std::string& name, std::string* reason = nullptr);

}  // namespace orv::scripting
