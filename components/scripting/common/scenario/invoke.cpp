/*
 * Turns a step's texts into a call on its target's dispatch interface. InvokeStep checks the
 * target and finds the member, SubstituteVariable puts in at most one variable, BuildArguments
 * splits the text along the type list, and ParseTypedLiteral converts the numeric pieces. The
 * argument vector is built last parameter first, and the method call turns it round again.
 * Unreadable numbers become 0, unknown types become empty variants, and a step that cannot be
 * matched is passed over without a report.
 */
#include "components/scripting/common/scenario/invoke.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "platform/win/window.h"

namespace orv::scripting {

namespace {

constexpr com::DispId kFirstFrameworkId = 200;

// Strips blanks and tabs only. The result is a view into the caller's text and is valid no longer
// than that text.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The text up to the first comma outside double quotes, removed with its comma.
std::string_view takeValue(std::string_view& rest) {
    // The quotes stay in the piece returned: "a,b",5 yields "a,b" with its quotes and leaves 5. An
    // unclosed quote takes everything to the end.
    bool quoted = false;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] == '"') quoted = !quoted;
        if (rest[i] == ',' && !quoted) {
            std::string_view v = rest.substr(0, i);
            rest.remove_prefix(i + 1);
            return v;
        }
    }
    std::string_view v = rest;
    rest = {};
    return v;
}

// Types carry no quotes, so any comma separates. After the last type the rest is empty.
std::string_view takeType(std::string_view& rest) {
    const std::size_t comma = rest.find(',');
    std::string_view v = rest.substr(0, comma);
    rest.remove_prefix(comma == std::string_view::npos ? rest.size() : comma + 1);
    return v;
}

// A leading number as the C library reads one, and how much of the text it took.
struct Number {
    double real = 0;
    long long whole = 0;
    std::size_t used = 0;
};

// Takes blanks, one optional sign and the digits; the flag chooses which of the two value fields
// is filled.
Number readNumber(std::string_view s, bool real) {
    Number n;
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    // When no digits follow, this offset is returned as the amount used, so a lone sign stays in
    // the text and the caller can read it as an operator.
    std::size_t start = i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (real) {
        // from_chars accepts no leading plus sign, which is why the sign is taken off beforehand
        // and applied below.
        const auto r = std::from_chars(s.data() + i, s.data() + s.size(), n.real, std::chars_format::general);
        if (r.ec == std::errc::result_out_of_range) n.real = HUGE_VAL;
        if (r.ptr == s.data() + i) return {0, 0, start};
        if (negative) n.real = -n.real;
        n.used = static_cast<std::size_t>(r.ptr - s.data());
        return n;
    }
    unsigned long long v = 0;
    const std::size_t digits = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<unsigned long long>(v * 10 + (s[i] - '0'), 1ULL << 63);
    if (i == digits) return {0, 0, start};
    // The lowest long long has no positive counterpart, so it is set directly instead of being
    // negated.
    n.whole = negative ? (v >= (1ULL << 63) ? std::numeric_limits<long long>::min() : -static_cast<long long>(v))
                       : static_cast<long long>(std::min<unsigned long long>(v, std::numeric_limits<long long>::max()));
    n.used = i;
    return n;
}

enum class Width { I16, I32, I64, F32, F64, None };

// Names must match exactly, case included. The hex flag is raised for "long" and "DWORD" alone, so
// other types do not accept hexadecimal text.
Width widthOf(std::string_view type, bool* hex) {
    *hex = false;
    if (type == "short") return Width::I16;
    if (type == "int" || type == "WORD") return Width::I32;
    if (type == "LONGLONG" || type == "ULONGLONG") return Width::I64;
    if (type == "long" || type == "DWORD") {
        *hex = true;
        return Width::I32;
    }
    if (type == "float") return Width::F32;
    if (type == "double") return Width::F64;
    return Width::None;
}

// Integer arithmetic that wraps as the machine does, without overflow.
long long wrap(char op, long long a, long long b) {
    // Unsigned arithmetic is defined to wrap, while signed overflow is undefined behaviour.
    const auto ua = static_cast<unsigned long long>(a), ub = static_cast<unsigned long long>(b);
    switch (op) {
    case '+': return static_cast<long long>(ua + ub);
    case '-': return static_cast<long long>(ua - ub);
    case '*': return static_cast<long long>(ua * ub);
    default:
        // Division by zero gives 0. The lowest value divided by -1 does not fit the type and would
        // trap on common machines, so it is returned unchanged, as wrapping would have it.
        if (b == 0) return 0;
        if (a == std::numeric_limits<long long>::min() && b == -1) return a;
        return a / b;
    }
}

// A whole number cut to the type's width.
com::Variant integerOf(Width w, long long v) {
    // The upper bits are dropped: 70000 as I16 becomes 4464.
    switch (w) {
    case Width::I16: return com::Variant(static_cast<std::int16_t>(static_cast<std::uint16_t>(v)));
    case Width::I64: return com::Variant(v);
    default: return com::Variant(static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    }
}

}  // namespace

namespace {

// Letters (of any alphabet), digits, "_" and "&" make up a variable's name.
bool NamePart(char c) {
    // isalnum is undefined for negative char values, hence the cast. Bytes from 0x80 up count as
    // letters, which keeps multi-byte characters in one piece.
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || c == '_' || c == '&';
}

// The first place where the name stands whole, not inside a longer name.
std::size_t FindWholeName(const std::string& text, const std::string& name) {
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const std::size_t end = at + name.size();
        // For the name x in "max+x" the first hit follows a letter and is skipped, the second
        // follows "+" and is taken. A side where the name itself begins or ends with another kind
        // of character needs no boundary.
        const bool startsWhole = at == 0 || !NamePart(text[at - 1]) || !NamePart(name.front());
        const bool endsWhole = end == text.size() || !NamePart(text[end]) || !NamePart(name.back());
        if (startsWhole && endsWhole) return at;
    }
    return std::string::npos;
}

}  // namespace

std::string SubstituteVariable(std::string_view text, const std::vector<varInfoS>& variables) {
    std::string out(text);
    for (const varInfoS& v : variables) {
        // An empty name would be found at every position, and FindWholeName reads the name's first
        // and last characters.
        if (v.name.empty()) continue;
        const std::size_t at = FindWholeName(out, v.name);
        if (at == std::string::npos) continue;
        out.replace(at, v.name.size(), v.value);
        // One replacement per text: the first variable in list order that occurs wins. With a=1
        // and b=2, "a+b" becomes "1+b".
        break;
    }
    return out;
}

com::Variant ParseTypedLiteral(std::string_view type, std::string_view text) {
    bool hex = false;
    const Width w = widthOf(trim(type), &hex);
    if (w == Width::None) return {};
    text = trim(text);
    // Hexadecimal text is read up to the first other character and takes no operator. Only the low
    // 32 bits are kept, as a signed value: "&HFFFFFFFF" gives -1.
    if (hex && (text.starts_with("&H") || text.starts_with("0x"))) {
        std::uint32_t v = 0;
        for (std::size_t i = 2; i < text.size(); ++i) {
            const char c = text[i];
            const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) break;
            v = v * 16 + static_cast<std::uint32_t>(d);
        }
        return com::Variant(static_cast<std::int32_t>(v));
    }
    const bool real = w == Width::F32 || w == Width::F64;
    // The text is a number, optionally followed by one operator and a second number; anything
    // after that is ignored. "10-3" gives 7 and "2+3*4" gives 5.
    const Number left = readNumber(text, real);
    std::string_view rest = trim(text.substr(left.used));
    char op = 0;
    Number right;
    if (!rest.empty() && (rest[0] == '+' || rest[0] == '-' || rest[0] == '*' || rest[0] == '/')) {
        op = rest[0];
        right = readNumber(rest.substr(1), real);
    }
    if (real) {
        double v = left.real;
        switch (op) {
        case '+': v += right.real; break;
        case '-': v -= right.real; break;
        case '*': v *= right.real; break;
        case '/': v = right.real != 0 ? v / right.real : 0; break;
        default: break;
        }
        return w == Width::F32 ? com::Variant(static_cast<float>(v)) : com::Variant(v);
    }
    // Calculated in 64 bits and cut afterwards: "32767+1" as short gives -32768.
    return integerOf(w, op ? wrap(op, left.whole, right.whole) : left.whole);
}

std::vector<com::Variant> BuildArguments(int count, std::string_view text, std::string_view types) {
    std::vector<com::Variant> out(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (int i = 1; i <= count; ++i) {
        // The last type takes all the remaining text, commas included: for "int,LPCOLESTR" the
        // text "5, a, b" gives 5 and the string "a, b".
        const bool last = types.find(',') == std::string_view::npos;
        const std::string_view type = trim(last ? types : takeType(types));
        const std::string_view value = trim(last ? text : takeValue(text));
        // If count exceeds the types listed, further passes find an empty type and leave empty
        // variants.
        if (last) types = text = {};
        // Filled from the back: of two arguments the first goes to index 1 and the second to index
        // 0.
        com::Variant& a = out[static_cast<std::size_t>(count - i)];
        // Leaves the variant empty, though its piece of text has been consumed.
        if (type == "void") continue;
        if (type == "VARIANT_BOOL" || type == "bool") {
            // The match is exact, so "True" or "2" counts as false.
            a = com::Variant(value == "true" || value == "1");
        } else if (type == "LPCOLESTR" || type == "LPOLESTR") {
            std::string_view v = value;
            // Strips one enclosing pair; the length test keeps a single quote character from being
            // cut as both ends.
            if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
            a = com::Variant(std::string(v));
        } else {
            a = ParseTypedLiteral(type, value);
        }
    }
    return out;
}

void InvokeStep(const ChosenObjectS& step, const std::vector<varInfoS>& variables) {
    // The step keeps its target's window handle, and the window may have closed since the step was
    // set up.
    if (!step.hwnd || !step.dispatch || !win::IsWindow(step.hwnd)) return;
    const bool method = step.kind == "method";
    if (!method && step.kind != "property") return;
    const com::MemberInfo* member = nullptr;
    const auto members = step.dispatch->members();
    const auto fits = [&](const com::MemberInfo& m) {
        // Anything that is neither a method nor an event passes as a property.
        return (m.kind == com::MemberKind::Method) == method && m.kind != com::MemberKind::Event;
    };
    for (const com::MemberInfo& m : members)
        if (fits(m) && m.name == step.function) {
            member = &m;
            break;
        }
    // A member its dispatch table names otherwise than its type library (the
    // buttons' Russian names) is found by the table's name, as exactly written.
    if (!member)
        if (const com::DispatchEntry* e = step.dispatch->dispatchTable()->findName(step.function);
            e && e->name && step.function == e->name)
            for (const com::MemberInfo& m : members)
                if (fits(m) && m.id == e->id) {
                    member = &m;
                    break;
                }
    if (!member) return;
    // Tested on the member found and not on the step's text, so a method reached through its
    // dispatch table name is held back too.
    if (method && (member->id >= kFirstFrameworkId || member->name == "FillNeighbourList")) return;
    const std::string text = SubstituteVariable(step.args, variables);
    // One more than the commas, so "void" also counts as 1; the flag below makes that call go out
    // without arguments.
    int count = 1;
    for (char c : step.argTypes) count += c == ',';
    const bool none = step.argTypes == "void";
    std::vector<com::Variant> args = BuildArguments(count, text, step.argTypes);
    if (method) {
        // Brings the arguments back to first parameter first. A property put below passes only
        // element 0, the value of the last type listed.
        std::vector<com::Variant> natural(args.rbegin(), args.rend());
        com::Variant result;
        step.dispatch->invoke(member->id, com::DISPATCH_METHOD, none ? std::span<const com::Variant>{} : natural,
                              &result);
    } else {
        step.dispatch->invoke(member->id, com::DISPATCH_PROPERTYPUT,
                              none ? std::span<const com::Variant>{} : std::span<const com::Variant>(args.data(), 1));
    }
}

}  // namespace orv::scripting
