#include "platform/registry/tree.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace orv::registry {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

constexpr std::string_view kHeader = "CORVANE-SETTINGS 1";

void appendQuoted(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\0': out += "\\0"; break;
        default: out += c;
        }
    }
    out += '"';
}

// Reads a quoted string starting at s[pos] == '"'; leaves pos after the closing quote.
std::optional<std::string> readQuoted(std::string_view s, size_t& pos) {
    if (pos >= s.size() || s[pos] != '"') return std::nullopt;
    std::string out;
    for (++pos; pos < s.size(); ++pos) {
        char c = s[pos];
        if (c == '"') {
            ++pos;
            return out;
        }
        if (c == '\\') {
            if (++pos >= s.size()) return std::nullopt;
            switch (s[pos]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '0': out += '\0'; break;
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            default: return std::nullopt;
            }
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void appendValue(std::string& out, const std::string& name, const Value& value) {
    appendQuoted(out, name);
    out += '=';
    if (auto* s = std::get_if<std::string>(&value)) {
        out += "sz:";
        appendQuoted(out, *s);
    } else if (auto* d = std::get_if<std::uint32_t>(&value)) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", *d);
        out += buf;
    } else {
        out += "hex:";
        static const char digits[] = "0123456789abcdef";
        for (std::uint8_t b : std::get<Binary>(value)) {
            out += digits[b >> 4];
            out += digits[b & 15];
        }
    }
    out += '\n';
}

bool isKeyName(std::string_view name) {
    if (name.empty() || name.size() > kMaxKeyNameBytes) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\') return false;
    return true;
}

}  // namespace

Tree::Key::~Key() {
    std::vector<std::unique_ptr<Key>> pending;
    for (auto& [name, child] : children) pending.push_back(std::move(child));
    children.clear();
    while (!pending.empty()) {
        std::unique_ptr<Key> key = std::move(pending.back());
        pending.pop_back();
        for (auto& [name, child] : key->children) pending.push_back(std::move(child));
        key->children.clear();
    }
}

bool IsValidKeyPath(std::string_view key) {
    std::size_t depth = 0;
    std::size_t start = 0;
    while (start <= key.size()) {
        std::size_t end = key.find('\\', start);
        if (end == std::string_view::npos) end = key.size();
        if (end > start) {
            if (++depth > kMaxKeyDepth || !isKeyName(key.substr(start, end - start))) return false;
        }
        start = end + 1;
    }
    return depth > 0;
}

bool CaseLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

std::vector<std::string> splitKeyPath(std::string_view key) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= key.size()) {
        size_t end = key.find('\\', start);
        if (end == std::string_view::npos) end = key.size();
        if (end > start) parts.emplace_back(key.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

const Tree::Key* Tree::find(std::string_view key) const {
    const Key* k = &root_;
    for (const auto& part : splitKeyPath(key)) {
        auto it = k->children.find(part);
        if (it == k->children.end()) return nullptr;
        k = it->second.get();
    }
    return k;
}

Tree::Key* Tree::ensure(std::string_view key) {
    if (!IsValidKeyPath(key)) return nullptr;
    Key* k = &root_;
    for (auto& part : splitKeyPath(key)) {
        auto& slot = k->children[part];
        if (!slot) slot = std::make_unique<Key>();
        k = slot.get();
    }
    return k;
}

std::optional<Value> Tree::get(std::string_view key, std::string_view name) const {
    const Key* k = find(key);
    if (!k) return std::nullopt;
    auto it = k->values.find(name);
    if (it == k->values.end()) return std::nullopt;
    return it->second;
}

bool Tree::set(std::string_view key, std::string_view name, Value v) {
    if (name.size() > kMaxValueNameBytes) return false;
    Key* k = ensure(key);
    if (!k) return false;
    auto& values = k->values;
    auto it = values.find(name);
    if (it != values.end())
        it->second = std::move(v);
    else
        values.emplace(std::string(name), std::move(v));
    return true;
}

bool Tree::deleteValue(std::string_view key, std::string_view name) {
    const Key* k = find(key);
    if (!k) return false;
    auto& values = const_cast<Key*>(k)->values;
    auto it = values.find(name);
    if (it == values.end()) return false;
    values.erase(it);
    return true;
}

bool Tree::deleteKey(std::string_view key) {
    auto parts = splitKeyPath(key);
    if (parts.empty()) return false;
    std::string leaf = parts.back();
    parts.pop_back();
    Key* k = &root_;
    for (const auto& part : parts) {
        auto it = k->children.find(part);
        if (it == k->children.end()) return false;
        k = it->second.get();
    }
    return k->children.erase(leaf) > 0;
}

std::vector<std::string> Tree::subKeys(std::string_view key) const {
    std::vector<std::string> out;
    if (const Key* k = find(key))
        for (const auto& [name, child] : k->children) out.push_back(name);
    return out;
}

std::vector<std::string> Tree::valueNames(std::string_view key) const {
    std::vector<std::string> out;
    if (const Key* k = find(key))
        for (const auto& [name, value] : k->values) out.push_back(name);
    return out;
}

std::string Tree::serialize() const {
    std::string out(kHeader);
    out += "\n\n";
    // Depth first, each key before its sub-keys and sub-keys in name order,
    // with a stack of its own in place of recursion.
    struct Pending {
        const Key* key;
        std::string path;
    };
    std::vector<Pending> stack;
    auto pushChildren = [&](const Key& key, const std::string& path) {
        for (auto it = key.children.rbegin(); it != key.children.rend(); ++it)
            stack.push_back({it->second.get(), path.empty() ? it->first : path + '\\' + it->first});
    };
    pushChildren(root_, "");
    while (!stack.empty()) {
        Pending p = std::move(stack.back());
        stack.pop_back();
        out += '[';
        out += p.path;
        out += "]\n";
        for (const auto& [name, value] : p.key->values) appendValue(out, name, value);
        out += '\n';
        pushChildren(*p.key, p.path);
    }
    return out;
}

Tree Tree::parse(std::string_view text) {
    ParseReport report;
    Tree tree = parse(text, report);
    if (report.damaged()) throw std::runtime_error(report.firstProblem);
    return tree;
}

Tree Tree::parse(std::string_view text, ParseReport& report) {
    report = {};
    Tree tree;
    Key* current = nullptr;
    bool skipping = false;  // values under a key header that did not read
    bool headerSeen = false;
    size_t lineNo = 0;
    size_t pos = 0;
    auto bad = [&](const char* what) {
        if (!report.badLines++) {
            report.firstBadLine = lineNo;
            report.firstProblem = "settings line " + std::to_string(lineNo) + ": " + what;
        }
    };
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == ';') continue;
        if (!headerSeen) {
            headerSeen = true;
            if (line == kHeader) continue;
            bad("not a settings file");
            if (line.front() != '[') continue;
        }
        if (line.front() == '[') {
            current = nullptr;
            skipping = true;
            if (line.size() < 2 || line.back() != ']') {
                bad("unterminated key header");
                continue;
            }
            const std::string_view path = line.substr(1, line.size() - 2);
            if (!IsValidKeyPath(path)) {
                bad("bad key name");
                continue;
            }
            current = tree.ensure(path);
            skipping = false;
            continue;
        }
        if (!current) {
            bad(skipping ? "value of a key that did not read" : "value outside a key");
            continue;
        }
        size_t p = 0;
        auto name = readQuoted(line, p);
        if (!name || p >= line.size() || line[p] != '=' || name->size() > kMaxValueNameBytes) {
            bad("bad value name");
            continue;
        }
        std::string_view rest = line.substr(p + 1);
        if (rest.starts_with("sz:")) {
            size_t q = 3;
            auto s = readQuoted(rest, q);
            if (!s || q != rest.size()) {
                bad("bad text value");
                continue;
            }
            current->values[*name] = std::move(*s);
        } else if (rest.starts_with("dword:")) {
            std::string_view digits = rest.substr(6);
            std::uint32_t v = 0;
            bool ok = !digits.empty() && digits.size() <= 8;
            for (char c : digits) {
                const int d = hexDigit(c);
                ok = ok && d >= 0;
                v = (v << 4) | std::uint32_t(d < 0 ? 0 : d);
            }
            if (!ok) {
                bad("bad dword value");
                continue;
            }
            current->values[*name] = v;
        } else if (rest.starts_with("hex:")) {
            std::string_view digits = rest.substr(4);
            bool ok = digits.size() % 2 == 0;
            Binary b;
            b.reserve(digits.size() / 2);
            for (size_t i = 0; ok && i < digits.size(); i += 2) {
                const int hi = hexDigit(digits[i]), lo = hexDigit(digits[i + 1]);
                ok = hi >= 0 && lo >= 0;
                b.push_back(std::uint8_t(hi << 4 | lo));
            }
            if (!ok) {
                bad("bad binary value");
                continue;
            }
            current->values[*name] = std::move(b);
        } else {
            bad("unknown value kind");
        }
    }
    return tree;
}

}  // namespace orv::registry
