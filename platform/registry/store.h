#pragma once
// The settings store: what the system kept in the registry (the host's profile,
// the suite's keys, class registrations) as a file-backed tree of keys.
//
// Every write takes an exclusive lock on "<file>.lock", reads the current file,
// applies the change, writes a temporary file and renames it into place, so a
// crash never leaves a half-written store and two processes writing at once
// lose nothing; temporary files a killed writer left behind are removed by
// the next write. Reads use a cached tree that is re-read when the file changes.
//
// The file comes from outside: it is read only when it is a regular file of
// at most kMaxFileBytes, and a damaged file keeps every key and value that
// still reads. The first write (or CheckFile) moves a damaged file aside as
// "<file>.corrupt" and writes what was kept; the store is never written over
// something that is not a regular file, nor beyond kMaxFileBytes.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/tree.h"

namespace orv::registry {

// Well-known keys of the system.
inline constexpr std::string_view kProfileKey = "HKEY_CURRENT_USER\\Software\\ORV\\Corvane";
inline constexpr std::string_view kSuiteKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\ORV\\MERILUX";
inline constexpr std::string_view kClassesKey = "HKEY_CLASSES_ROOT";

// The store's file bound, for reading and for writing.
inline constexpr std::uint64_t kMaxFileBytes = 16u << 20;

// What was found wrong with the store's file.
struct StoreDamage {
    enum class Kind {
        Damaged,     // some lines did not read; the rest were kept
        TooLarge,    // above kMaxFileBytes: nothing was read
        NotAFile,    // a folder, FIFO or device: nothing is read or written
        Unreadable,  // no permission: nothing is read or written
    };
    Kind kind = Kind::Damaged;
    std::filesystem::path file;
    // Where the damaged file was moved to; empty when it was not moved.
    std::filesystem::path setAsideAs;
    std::size_t badLines = 0;
    std::size_t firstBadLine = 0;
    std::string problem;
};

class Store {
public:
    explicit Store(std::filesystem::path file);

    // The process's store: $CORVANE_SETTINGS when set, otherwise
    // $XDG_CONFIG_HOME/corvane/settings.reg (~/.config when unset).
    static Store& instance();
    static std::filesystem::path defaultPath();

    const std::filesystem::path& path() const { return path_; }

    std::optional<Value> get(std::string_view key, std::string_view name) const;
    std::optional<std::string> getString(std::string_view key, std::string_view name) const;
    std::optional<std::uint32_t> getDword(std::string_view key, std::string_view name) const;
    std::optional<Binary> getBinary(std::string_view key, std::string_view name) const;
    bool keyExists(std::string_view key) const;
    std::vector<std::string> subKeys(std::string_view key) const;
    std::vector<std::string> valueNames(std::string_view key) const;

    // Each returns false when the store could not be written.
    bool set(std::string_view key, std::string_view name, Value v);
    bool setString(std::string_view key, std::string_view name, std::string_view v);
    bool setDword(std::string_view key, std::string_view name, std::uint32_t v);
    bool setBinary(std::string_view key, std::string_view name, Binary v);
    // Several texts of one key in one write. Like each set above, it writes
    // nothing when the file holds these values already.
    bool setStrings(std::string_view key, const std::vector<std::pair<std::string, std::string>>& values);
    // False when the value (or key) was absent, or on a write failure.
    bool deleteValue(std::string_view key, std::string_view name);
    bool deleteKey(std::string_view key);

    // Several changes in one locked read-modify-write; the callback sees the
    // current tree. updateIf writes nothing when its callback returns false.
    bool update(const std::function<void(Tree&)>& change);
    bool updateIf(const std::function<bool(Tree&)>& change);

    // A copy of the whole tree as it stands in the file now.
    Tree snapshot() const;
    // Several lookups in one read: f sees the tree as it stands in the file
    // now, under the store's lock (f must not call back into the store).
    void visit(const std::function<void(const Tree&)>& f) const;

    // Whether reads look at the file: by default every read looks whether the
    // file changed (one stat) and reads it again when it did. A program with an
    // event loop may have reads look once per turn of its loop instead: after
    // CheckOncePerTurn(true) a read looks only when NewTurn() was called since
    // the last look. This process's own writes are seen at once either way.
    void CheckOncePerTurn(bool on);
    void NewTurn() { turnLooked_.store(false, std::memory_order_relaxed); }
    // Grows whenever the tree reads differently: after a write of this process
    // or a change to the file seen by a look. Callers keep what they derived
    // from the tree for as long as it stays the same (it looks, like a read).
    std::uint64_t generation() const;

    // Looks at the file now: when it is damaged, it is moved aside and what
    // still reads is written in its place. Nothing when the file is sound or
    // absent. The program asks this once at start and tells the user.
    std::optional<StoreDamage> CheckFile();

    // Tests: called after the temporary file is written and before it is renamed.
    void setBeforeRenameHookForTesting(std::function<void()> hook) { beforeRename_ = std::move(hook); }

private:
    struct Stamp {
        long long mtimeNs = -1;
        long long size = -1;
        unsigned long long inode = 0;
        bool operator==(const Stamp&) const = default;
    };
    Stamp stampOf() const;
    // The tree of the file as far as it reads, and what was wrong with it.
    Tree readFile(std::optional<StoreDamage>* damage) const;
    // Under the exclusive lock: a damaged file is moved aside; false when the
    // file must not be written over.
    bool prepareToWrite(const std::optional<StoreDamage>& damage, std::optional<StoreDamage>* report);
    void removeStaleTemporaries() const;
    // Writes the tree in place of the file (the exclusive lock held).
    bool writeLocked(Tree tree, const std::optional<StoreDamage>& damage, std::optional<StoreDamage>* report);
    template <class F>
    auto read(F&& f) const;

    std::filesystem::path path_;
    mutable std::mutex mutex_;
    mutable Tree cache_;
    mutable Stamp cacheStamp_;
    mutable bool cacheValid_ = false;
    mutable std::uint64_t generation_ = 0;
    std::atomic<bool> perTurn_{false};
    mutable std::atomic<bool> turnLooked_{false};
    std::function<void()> beforeRename_;
};

// The host's profile in the manner of the application's profile calls:
// sections are sub-keys of the host's profile key.
class Profile {
public:
    explicit Profile(Store& store = Store::instance(), std::string root = std::string(kProfileKey))
        : store_(store), root_(std::move(root)) {}
    std::string getString(std::string_view section, std::string_view entry, std::string_view def = {}) const;
    std::uint32_t getInt(std::string_view section, std::string_view entry, std::uint32_t def = 0) const;
    bool writeString(std::string_view section, std::string_view entry, std::string_view v);
    bool writeInt(std::string_view section, std::string_view entry, std::uint32_t v);
    bool writeStrings(std::string_view section, const std::vector<std::pair<std::string, std::string>>& entries);

private:
    std::string key(std::string_view section) const;
    Store& store_;
    std::string root_;
};

}  // namespace orv::registry
