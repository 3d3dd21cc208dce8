#include "host/persistence/projectformat.h"

#include <locale.h>

#include <array>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstdlib>
#include <limits>

#include "platform/xml/numbertext.h"

using orv::com::Variant;
using orv::com::VarType;

namespace cvp {

namespace {

// Value types that the property list names but the dispatch layer has no
// constant for.
constexpr VarType VT_UI2 = 18;
constexpr VarType VT_UINT = 23;
constexpr VarType VT_LPSTR = 30;
constexpr VarType VT_LPWSTR = 31;

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// The sign and the magnitude of the leading integer; false when the text has
// no digits after the white space and the sign.
struct Leading {
    bool negative = false;
    bool overflow = false;
    std::uint64_t magnitude = 0;
};

Leading leadingInteger(std::string_view s) {
    Leading r;
    std::size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) r.negative = s[i++] == '-';
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const unsigned d = unsigned(s[i] - '0');
        if (r.magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) {
            r.overflow = true;
            r.magnitude = std::numeric_limits<std::uint64_t>::max();
            continue;
        }
        r.magnitude = r.magnitude * 10 + d;
    }
    return r;
}

template <class T>
T saturatedSigned(const Leading& l) {
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    if (!l.negative) return l.magnitude > max ? std::numeric_limits<T>::max() : static_cast<T>(l.magnitude);
    if (l.magnitude > max) return std::numeric_limits<T>::min();
    return static_cast<T>(-static_cast<std::int64_t>(l.magnitude));
}

locale_t cLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

}  // namespace

const char* BoolText(bool value) { return value ? "True" : "False"; }

bool ReadBool(const std::optional<std::string>& text, bool def) {
    if (!present(text)) return def;
    return *text == "True";
}

std::int32_t ReadInteger(const std::optional<std::string>& text, std::int32_t def) {
    if (!present(text)) return def;
    return saturatedSigned<std::int32_t>(leadingInteger(*text));
}

std::int64_t ReadInt64(const std::optional<std::string>& text, std::int64_t def) {
    if (!present(text)) return def;
    return saturatedSigned<std::int64_t>(leadingInteger(*text));
}

std::uint64_t ReadUInt64(const std::optional<std::string>& text, std::uint64_t def) {
    if (!present(text)) return def;
    const Leading l = leadingInteger(*text);
    return l.negative ? 0 : l.magnitude;
}

std::uint32_t ReadMagnitude(const std::optional<std::string>& text, std::uint32_t def) {
    if (!present(text)) return def;
    const Leading l = leadingInteger(*text);
    return l.magnitude > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                                   : static_cast<std::uint32_t>(l.magnitude);
}

std::string ColorText(std::uint32_t color) { return persistence::IntegerText(static_cast<std::int32_t>(color)); }

double ReadFloating(const std::optional<std::string>& text, double def) {
    if (!present(text)) return def;
    return strtod_l(text->c_str(), nullptr, cLocale());
}

std::string GuidText(const orv::com::Guid& guid) {
    std::string s(kGuidTextSize, '-');
    WriteGuidText(guid, s.data());
    return s;
}

void WriteGuidText(const orv::com::Guid& guid, char* out) {
    // The registry form, written out directly: a project writes one per component.
    static constexpr std::array<char[2], 256> kHex = [] {
        constexpr char digits[] = "0123456789ABCDEF";
        std::array<char[2], 256> t{};
        for (int b = 0; b < 256; ++b) {
            t[std::size_t(b)][0] = digits[b >> 4];
            t[std::size_t(b)][1] = digits[b & 15];
        }
        return t;
    }();
    char* p = out;
    auto put = [&p](std::uint64_t v, int bytes) {
        for (int i = bytes - 1; i >= 0; --i, p += 2) {
            const char* h = kHex[(v >> (8 * i)) & 0xFF];
            p[0] = h[0];
            p[1] = h[1];
        }
    };
    *p++ = '{';
    put(guid.data1, 4);
    *p++ = '-';
    put(guid.data2, 2);
    *p++ = '-';
    put(guid.data3, 2);
    *p++ = '-';
    put(guid.data4[0], 1);
    put(guid.data4[1], 1);
    *p++ = '-';
    for (int i = 2; i < 8; ++i) put(guid.data4[std::size_t(i)], 1);
    *p = '}';
}

std::optional<orv::com::Guid> ReadGuid(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    return orv::com::Guid::parse(*text);
}

std::string TypeNameOf(VarType type, std::string_view propertyName) {
    using namespace orv::com;
    switch (type) {
    case VT_I2: return "short";
    case VT_I4: {
        std::string lower(propertyName);
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        return lower.find("color") != std::string::npos ? "OLE_COLOR" : "long";
    }
    case VT_R4: return "float";
    case VT_R8: return "double";
    case VT_BSTR: return "LPCOLESTR";
    case VT_BOOL: return "VARIANT_BOOL";
    case VT_UI2: return "WORD";
    case VT_UI4: return "DWORD";
    case VT_I8: return "LONGLONG";
    case VT_UI8: return "ULONGLONG";
    case VT_INT: return "int";
    case VT_UINT: return "UINT";
    case VT_LPSTR: return "VT_LPSTR";
    case VT_LPWSTR: return "VT_LPWSTR";
    default: return {};
    }
}

std::optional<std::string> EncodeProperty(std::string_view typeName, const Variant& value) {
    std::string text;
    if (!AppendProperty(text, typeName, value)) return std::nullopt;
    return text;
}

bool AppendProperty(std::string& out, std::string_view typeName, const Variant& value) {
    if (value.isEmpty()) return false;  // no value was read: nothing to write
    char digits[24];
    const auto integer = [&](std::int64_t v) {
        out.append(persistence::WriteIntegerText(v, digits));
        return true;
    };
    const auto unsignedInteger = [&](std::uint64_t v) {
        const auto r = std::to_chars(digits, digits + sizeof digits, v);
        out.append(digits, r.ptr);
        return true;
    };
    if (typeName == "VARIANT_BOOL") {
        if (auto v = value.to<bool>()) return out.append(BoolText(*v)), true;
    } else if (typeName == "OLE_COLOR" || typeName == "long" || typeName == "int") {
        if (auto v = value.to<std::int32_t>()) return integer(*v);
    } else if (typeName == "LPCOLESTR") {
        if (value.type() == orv::com::VT_BSTR) return out.append(value.str()), true;
        if (auto v = value.to<std::string>()) return out.append(*v), true;
    } else if (typeName == "short") {
        if (auto v = value.to<std::int16_t>()) return integer(*v);
    } else if (typeName == "float") {
        if (auto v = value.to<float>()) return out.append(persistence::FloatText(*v)), true;
    } else if (typeName == "double") {
        if (auto v = value.to<double>()) return out.append(persistence::DoubleText(*v)), true;
    } else if (typeName == "WORD") {
        if (auto v = value.to<std::uint32_t>()) return unsignedInteger(static_cast<std::uint16_t>(*v));
    } else if (typeName == "UINT") {
        if (auto v = value.to<std::uint32_t>()) return unsignedInteger(*v);
    } else if (typeName == "LONGLONG") {
        if (auto v = value.to<std::int64_t>()) return integer(*v);
    } else if (typeName == "ULONGLONG") {
        if (auto v = value.to<std::uint64_t>()) return unsignedInteger(*v);
    }
    return false;
}

std::string ProjectFileName(const std::string& path) {
    std::string name = path;
    if (name.find(".cvp") == std::string::npos) {
        for (std::size_t at = name.find(".cvl"); at != std::string::npos; at = name.find(".cvl", at + 4))
            name.replace(at, 4, ".cvp");
    }
    if (name.find(".ccfg") == std::string::npos && name.find(".cvp") == std::string::npos) name += ".cvp";
    return name;
}

}  // namespace cvp
