#include "platform/registry/store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/fileio/readfile.h"

namespace orv::registry {

namespace fs = std::filesystem;

namespace {

// Holds an flock on "<file>.lock" for the lifetime of the object.
class FileLock {
public:
    FileLock(const fs::path& file, int op) {
        std::error_code ec;
        if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
        fd_ = ::open((file.string() + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            while (::flock(fd_, op) != 0 && errno == EINTR) {
            }
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    bool ok() const { return fd_ >= 0; }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data.remove_prefix(size_t(n));
    }
    return true;
}

}  // namespace

Store::Store(fs::path file) : path_(std::move(file)) {}

fs::path Store::defaultPath() {
    if (const char* env = std::getenv("CORVANE_SETTINGS"); env && *env) return env;
    fs::path base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".config";
    else
        base = fs::temp_directory_path();
    return base / "corvane" / "settings.reg";
}

Store& Store::instance() {
    static Store store(defaultPath());
    return store;
}

Store::Stamp Store::stampOf() const {
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) return {};
    return {st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec, (long long)st.st_size,
            (unsigned long long)st.st_ino};
}

// Reads and parses the file as far as it reads.
Tree Store::readFile(std::optional<StoreDamage>* damage) const {
    if (damage) damage->reset();
    std::string text;
    const fileio::ReadStatus status = fileio::ReadWholeFile(path_, kMaxFileBytes, text);
    auto report = [&](StoreDamage::Kind kind, const std::string& problem) {
        std::fprintf(stderr, "settings: %s: %s\n", path_.c_str(), problem.c_str());
        if (!damage) return;
        StoreDamage d;
        d.kind = kind;
        d.file = path_;
        d.problem = problem;
        *damage = std::move(d);
    };
    switch (status) {
    case fileio::ReadStatus::Ok: break;
    case fileio::ReadStatus::Missing: return {};
    case fileio::ReadStatus::TooLarge:
        report(StoreDamage::Kind::TooLarge, "larger than " + std::to_string(kMaxFileBytes) + " bytes, not read");
        return {};
    case fileio::ReadStatus::NotAFile: report(StoreDamage::Kind::NotAFile, "not a regular file"); return {};
    case fileio::ReadStatus::Unreadable: report(StoreDamage::Kind::Unreadable, "cannot be read"); return {};
    }
    Tree::ParseReport parsed;
    Tree tree = Tree::parse(text, parsed);
    if (parsed.damaged()) {
        report(StoreDamage::Kind::Damaged,
               parsed.firstProblem + " (" + std::to_string(parsed.badLines) + " lines left out)");
        if (damage) {
            (*damage)->badLines = parsed.badLines;
            (*damage)->firstBadLine = parsed.firstBadLine;
        }
    }
    return tree;
}

// A write goes over a damaged file only once that file is moved aside, and
// never over one that is not a regular file or could not be read.
bool Store::prepareToWrite(const std::optional<StoreDamage>& damage, std::optional<StoreDamage>* report) {
    if (!damage) return true;
    if (damage->kind == StoreDamage::Kind::NotAFile || damage->kind == StoreDamage::Kind::Unreadable) return false;
    const fs::path aside = path_.string() + ".corrupt";
    if (::rename(path_.c_str(), aside.c_str()) != 0 && errno != ENOENT) return false;
    if (report && *report) (*report)->setAsideAs = aside;
    return true;
}

// Under the exclusive lock no writer is between its temporary file and the
// rename: every temporary file of the store is one a killed writer left.
void Store::removeStaleTemporaries() const {
    const fs::path folder = path_.has_parent_path() ? path_.parent_path() : fs::path(".");
    const std::string prefix = path_.filename().string() + ".tmp.";
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            !it->is_directory(ec))
            ::unlink(it->path().c_str());
    }
}

namespace {

// Generations are unique in the process, so one store's can never be taken
// for another's (a store made where an earlier one was).
std::uint64_t nextGeneration() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

}  // namespace

template <class F>
auto Store::read(F&& f) const {
    std::lock_guard guard(mutex_);
    const bool perTurn = perTurn_.load(std::memory_order_relaxed);
    const bool firstOfTurn = perTurn && !turnLooked_.exchange(true, std::memory_order_relaxed);
    const bool look = !cacheValid_ || !perTurn || firstOfTurn;
    if (look && (!cacheValid_ || !(stampOf() == cacheStamp_))) {
        FileLock lock(path_, LOCK_SH);
        cacheStamp_ = stampOf();
        cache_ = readFile(nullptr);
        cacheValid_ = true;
        generation_ = nextGeneration();
    }
    return f(cache_);
}

void Store::CheckOncePerTurn(bool on) {
    perTurn_.store(on, std::memory_order_relaxed);
    NewTurn();
}

std::uint64_t Store::generation() const {
    return read([this](const Tree&) { return generation_; });
}

Tree Store::snapshot() const {
    return read([](const Tree& t) { return Tree::parse(t.serialize()); });
}

void Store::visit(const std::function<void(const Tree&)>& f) const {
    read([&](const Tree& t) { f(t); });
}

std::optional<Value> Store::get(std::string_view key, std::string_view name) const {
    return read([&](const Tree& t) { return t.get(key, name); });
}

std::optional<std::string> Store::getString(std::string_view key, std::string_view name) const {
    auto v = get(key, name);
    if (auto* s = v ? std::get_if<std::string>(&*v) : nullptr) return *s;
    return std::nullopt;
}

std::optional<std::uint32_t> Store::getDword(std::string_view key, std::string_view name) const {
    auto v = get(key, name);
    if (auto* d = v ? std::get_if<std::uint32_t>(&*v) : nullptr) return *d;
    return std::nullopt;
}

std::optional<Binary> Store::getBinary(std::string_view key, std::string_view name) const {
    auto v = get(key, name);
    if (auto* b = v ? std::get_if<Binary>(&*v) : nullptr) return *b;
    return std::nullopt;
}

bool Store::keyExists(std::string_view key) const {
    return read([&](const Tree& t) { return t.keyExists(key); });
}

std::vector<std::string> Store::subKeys(std::string_view key) const {
    return read([&](const Tree& t) { return t.subKeys(key); });
}

std::vector<std::string> Store::valueNames(std::string_view key) const {
    return read([&](const Tree& t) { return t.valueNames(key); });
}

bool Store::update(const std::function<void(Tree&)>& change) {
    return updateIf([&](Tree& t) {
        change(t);
        return true;
    });
}

bool Store::updateIf(const std::function<bool(Tree&)>& change) {
    std::lock_guard guard(mutex_);
    FileLock lock(path_, LOCK_EX);
    if (!lock.ok()) return false;
    std::optional<StoreDamage> damage;
    Tree tree = readFile(&damage);
    if (!change(tree)) return true;
    return writeLocked(std::move(tree), damage, nullptr);
}

std::optional<StoreDamage> Store::CheckFile() {
    std::lock_guard guard(mutex_);
    FileLock lock(path_, LOCK_EX);
    std::optional<StoreDamage> damage;
    Tree tree = readFile(&damage);
    if (damage && lock.ok() &&
        (damage->kind == StoreDamage::Kind::Damaged || damage->kind == StoreDamage::Kind::TooLarge))
        writeLocked(std::move(tree), damage, &damage);
    return damage;
}

bool Store::writeLocked(Tree tree, const std::optional<StoreDamage>& damage, std::optional<StoreDamage>* report) {
    removeStaleTemporaries();
    const std::string text = tree.serialize();
    if (text.size() > kMaxFileBytes) return false;
    static std::atomic<unsigned> counter{0};
    std::string tmp = path_.string() + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || !prepareToWrite(damage, report)) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (beforeRename_) beforeRename_();
    if (::rename(tmp.c_str(), path_.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    if (int dir = ::open(path_.parent_path().empty() ? "." : path_.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
        dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    cache_ = std::move(tree);
    cacheStamp_ = stampOf();
    cacheValid_ = true;
    generation_ = nextGeneration();
    return true;
}

// A value the file already holds is not written again: each write replaces
// the whole file and waits for the disk, and callers set the same values at
// every start and every open.
bool Store::set(std::string_view key, std::string_view name, Value v) {
    if (!IsValidKeyPath(key) || name.size() > kMaxValueNameBytes) return false;
    if (get(key, name) == v) return true;
    return updateIf([&](Tree& t) {
        if (t.get(key, name) == v) return false;
        t.set(key, name, std::move(v));
        return true;
    });
}

bool Store::setStrings(std::string_view key, const std::vector<std::pair<std::string, std::string>>& values) {
    if (!IsValidKeyPath(key)) return false;
    for (const auto& [name, text] : values)
        if (name.size() > kMaxValueNameBytes) return false;
    auto differs = [&](const Tree& t) {
        for (const auto& [name, text] : values)
            if (t.get(key, name) != Value(text)) return true;
        return false;
    };
    if (!read([&](const Tree& t) { return differs(t); })) return true;
    return updateIf([&](Tree& t) {
        if (!differs(t)) return false;
        for (const auto& [name, text] : values) t.set(key, name, text);
        return true;
    });
}

bool Store::setString(std::string_view key, std::string_view name, std::string_view v) {
    return set(key, name, std::string(v));
}
bool Store::setDword(std::string_view key, std::string_view name, std::uint32_t v) { return set(key, name, v); }
bool Store::setBinary(std::string_view key, std::string_view name, Binary v) {
    return set(key, name, std::move(v));
}

bool Store::deleteValue(std::string_view key, std::string_view name) {
    bool found = false;
    bool written = updateIf([&](Tree& t) { return found = t.deleteValue(key, name); });
    return found && written;
}

bool Store::deleteKey(std::string_view key) {
    bool found = false;
    bool written = updateIf([&](Tree& t) { return found = t.deleteKey(key); });
    return found && written;
}

std::string Profile::key(std::string_view section) const {
    return section.empty() ? root_ : root_ + '\\' + std::string(section);
}

std::string Profile::getString(std::string_view section, std::string_view entry, std::string_view def) const {
    return store_.getString(key(section), entry).value_or(std::string(def));
}

std::uint32_t Profile::getInt(std::string_view section, std::string_view entry, std::uint32_t def) const {
    return store_.getDword(key(section), entry).value_or(def);
}

bool Profile::writeString(std::string_view section, std::string_view entry, std::string_view v) {
    return store_.setString(key(section), entry, v);
}

bool Profile::writeStrings(std::string_view section, const std::vector<std::pair<std::string, std::string>>& entries) {
    return store_.setStrings(key(section), entries);
}

bool Profile::writeInt(std::string_view section, std::string_view entry, std::uint32_t v) {
    return store_.setDword(key(section), entry, v);
}

}  // namespace orv::registry
