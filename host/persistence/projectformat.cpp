#include "host/persistence/projectformat.h"

#include <locale.h>

#include <cctype>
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
    static const char digits[] = "0123456789ABCDEF";
    char* p = out;
    auto put = [&p](std::uint64_t v, int n) {
        for (int i = n - 1; i >= 0; --i) p[i] = digits[(v >> (4 * (n - 1 - i))) & 15];
        p += n;
    };
    auto dash = [&p] { *p++ = '-'; };
    *p++ = '{';
    put(guid.data1, 8);
    dash();
    put(guid.data2, 4);
    dash();
    put(guid.data3, 4);
    dash();
    put(std::uint64_t(guid.data4[0]) << 8 | guid.data4[1], 4);
    dash();
    for (int i = 2; i < 8; ++i) put(guid.data4[std::size_t(i)], 2);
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
    using persistence::IntegerText;
    using persistence::UnsignedText;
    if (value.isEmpty()) return std::nullopt;  // no value was read: nothing to write
    if (typeName == "VARIANT_BOOL") {
        if (auto v = value.to<bool>()) return std::string(BoolText(*v));
    } else if (typeName == "OLE_COLOR" || typeName == "long" || typeName == "int") {
        if (auto v = value.to<std::int32_t>()) return IntegerText(*v);
    } else if (typeName == "LPCOLESTR") {
        if (auto v = value.to<std::string>()) return *v;
    } else if (typeName == "short") {
        if (auto v = value.to<std::int16_t>()) return IntegerText(*v);
    } else if (typeName == "float") {
        if (auto v = value.to<float>()) return persistence::FloatText(*v);
    } else if (typeName == "double") {
        if (auto v = value.to<double>()) return persistence::DoubleText(*v);
    } else if (typeName == "WORD") {
        if (auto v = value.to<std::uint32_t>()) return UnsignedText(static_cast<std::uint16_t>(*v));
    } else if (typeName == "UINT") {
        if (auto v = value.to<std::uint32_t>()) return UnsignedText(*v);
    } else if (typeName == "LONGLONG") {
        if (auto v = value.to<std::int64_t>()) return IntegerText(*v);
    } else if (typeName == "ULONGLONG") {
        if (auto v = value.to<std::uint64_t>()) return UnsignedText(*v);
    }
    return std::nullopt;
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
