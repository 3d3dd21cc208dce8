#include "platform/script/variant.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/script/datetime.h"
#include "platform/script/host_object.h"

namespace orv::script {

namespace {
const std::string kEmptyString;

[[noreturn]] void fail(int number) { throw ScriptError::runtime(number); }

// A plain decimal text ("-12.34567") read exactly to ten-thousandths, rounded
// half to even; false for other forms (exponents, hexadecimal), which go
// through a double. Error 6 past the Currency range.
bool exactCurrency(std::string_view s, std::int64_t& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    bool neg = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        neg = s.front() == '-';
        s.remove_prefix(1);
    }
    const std::size_t dot = s.find('.');
    const std::string_view whole = s.substr(0, dot);
    const std::string_view frac = dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    if (whole.empty() && frac.empty()) return false;
    for (char c : whole)
        if (c < '0' || c > '9') return false;
    for (char c : frac)
        if (c < '0' || c > '9') return false;
    __int128 v = 0;
    for (char c : whole) {
        v = v * 10 + (c - '0');
        if (v > static_cast<__int128>(INT64_MAX)) fail(err::Overflow);
    }
    for (std::size_t k = 0; k < 4; ++k) v = v * 10 + (k < frac.size() ? frac[k] - '0' : 0);
    if (frac.size() > 4) {
        // Half to even on the digits past the fourth.
        const int first = frac[4] - '0';
        const bool more = frac.find_first_not_of('0', 5) != std::string_view::npos;
        if (first > 5 || (first == 5 && (more || (v & 1)))) ++v;
    }
    if (neg) v = -v;
    if (v > static_cast<__int128>(INT64_MAX) || v < static_cast<__int128>(INT64_MIN)) fail(err::Overflow);
    out = static_cast<std::int64_t>(v);
    return true;
}

double bankersRound(double d) {
    // Round half to even, independent of the floating-point environment.
    double r = std::round(d);
    if (std::fabs(d - std::trunc(d)) == 0.5) r = 2.0 * std::round(d / 2.0);
    return r;
}
}  // namespace

// ---------------------------------------------------------------- errors

ScriptError::ScriptError(int n, std::string d, std::string s)
    : std::runtime_error(d), number(n), description(std::move(d)), source(std::move(s)) {}

ScriptError ScriptError::runtime(int n, std::string_view detail) {
    std::string text = errorText(n);
    if (text.empty()) text = "Unknown runtime error";
    ScriptError e(n, std::move(text), std::string(kRuntimeSource));
    e.detail = detail;
    return e;
}

std::string ScriptError::message() const {
    if (detail.empty()) return description;
    return description + ": '" + detail + "'";
}

std::int32_t errorNumberFor(std::uint32_t status) {
    if ((status & 0xFFFF0000u) == 0x800A0000u) return static_cast<std::int32_t>(status & 0xFFFFu);
    struct Map {
        std::uint32_t status;
        std::int32_t number;
    };
    static constexpr Map kMap[] = {
        {0x80004001u, 445},  // not implemented: object doesn't support this action
        {0x80004002u, 430},  // no such interface
        {0x80004003u, 5},    // invalid pointer
        {0x80070005u, 70},   // access denied
        {0x80070006u, 5},    // invalid handle
        {0x80070008u, 7},    // not enough memory
        {0x8007000Eu, 7},    // out of memory
        {0x80070057u, 5},    // invalid argument
        {0x80070002u, 53},   // file not found
        {0x80070003u, 76},   // path not found
        {0x80070004u, 67},   // too many open files
        {0x8007000Fu, 68},   // device unavailable
        {0x80070020u, 70},   // sharing violation
        {0x80070050u, 58},   // file already exists
        {0x80070070u, 61},   // disk full
        {0x80020001u, 438},  // unknown interface
        {0x80020003u, 438},  // member not found
        {0x80020004u, 448},  // named argument not found
        {0x80020005u, 13},   // type mismatch
        {0x80020006u, 438},  // unknown name
        {0x80020007u, 446},  // no named arguments
        {0x80020008u, 458},  // variable type not supported
        {0x8002000Au, 6},    // overflow
        {0x8002000Bu, 9},    // index out of range
        {0x8002000Cu, 447},  // unknown locale
        {0x8002000Du, 10},   // array locked
        {0x8002000Eu, 450},  // wrong number of arguments
        {0x8002000Fu, 449},  // argument not optional
        {0x80020011u, 451},  // not a collection
        {0x80020012u, 11},   // division by zero
        {0x80028CA0u, 13},   // type mismatch (type library)
        {0x80028CA1u, 9},    // out of bounds
        {0x80040154u, 429},  // class not registered
        {0x800401E4u, 432},  // invalid moniker syntax
        {0x800401F3u, 429},  // invalid class string
    };
    for (const Map& m : kMap)
        if (m.status == status) return m.number;
    return static_cast<std::int32_t>(status);
}

std::string errorText(int number) {
    switch (number) {
    case 5: return "Invalid procedure call or argument";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 9: return "Subscript out of range";
    case 10: return "This array is fixed or temporarily locked";
    case 11: return "Division by zero";
    case 13: return "Type mismatch";
    case 28: return "Out of stack space";
    case 35: return "Sub or Function not defined";
    case 51: return "Internal error";
    case 70: return "Permission denied";
    case 91: return "Object variable not set";
    case 92: return "For loop not initialized";
    case 94: return "Invalid use of Null";
    case 53: return "File not found";
    case 58: return "File already exists";
    case 61: return "Disk full";
    case 67: return "Too many files";
    case 68: return "Device unavailable";
    case 76: return "Path not found";
    case 424: return "Object required";
    case 429: return "ActiveX component can't create object";
    case 430: return "Class doesn't support Automation";
    case 432: return "File name or class name not found during Automation operation";
    case 438: return "Object doesn't support this property or method";
    case 445: return "Object doesn't support this action";
    case 446: return "Object doesn't support named arguments";
    case 447: return "Object doesn't support current locale setting";
    case 448: return "Named argument not found";
    case 449: return "Argument not optional";
    case 450: return "Wrong number of arguments or invalid property assignment";
    case 451: return "Object not a collection";
    case 457: return "This key is already associated with an element of this collection";
    case 458: return "Variable uses an Automation type not supported in VBScript";
    case 500: return "Variable is undefined";
    case 501: return "Illegal assignment";
    case 1002: return "Syntax error";
    case 1005: return "Expected '('";
    case 1006: return "Expected ')'";
    case 1010: return "Expected identifier";
    case 1011: return "Expected '='";
    case 1012: return "Expected 'If'";
    case 1013: return "Expected 'To'";
    case 1014: return "Expected 'End'";
    case 1015: return "Expected 'Function'";
    case 1016: return "Expected 'Sub'";
    case 1017: return "Expected 'Then'";
    case 1018: return "Expected 'Wend'";
    case 1019: return "Expected 'Loop'";
    case 1020: return "Expected 'Next'";
    case 1021: return "Expected 'Case'";
    case 1022: return "Expected 'Select'";
    case 1023: return "Expected expression";
    case 1024: return "Expected statement";
    case 1025: return "Expected end of statement";
    case 1026: return "Expected integer constant";
    case 1027: return "Expected 'While', 'Until' or end of statement";
    case 1028: return "Expected 'While', 'Until' or end of statement";
    case 1031: return "Invalid number";
    case 1032: return "Invalid character";
    case 1033: return "Unterminated string constant";
    case 1039: return "Invalid 'exit' statement";
    case 1041: return "Name redefined";
    case 1044: return "Cannot use parentheses when calling a Sub";
    case 1045: return "Expected literal constant";
    case 1046: return "Expected 'In'";
    case 1052: return "Cannot have multiple default property/method in a Class";
    case 1053: return "Expression too complex";
    case 9001: return "The script ran longer than its time budget";
    default: return {};
    }
}

// ---------------------------------------------------------------- Variant

namespace {
// A text made during a run: its bytes count against the run's memory budget.
struct ChargedText {
    ChargedText(std::size_t bytes, std::string&& s) : charge(bytes), text(std::move(s)) {}
    MemoryCharge charge;
    std::string text;
};
const std::size_t kInlineCapacity = std::string().capacity();
}  // namespace

Variant::Variant(std::string s) : type_(VarType::String) {
    if (RunLimits::current()) {
        // The shared block (counts, charge and text object) plus the text's own buffer.
        const std::size_t bytes = sizeof(ChargedText) + 2 * sizeof(long) + (s.capacity() > kInlineCapacity ? s.capacity() + 1 : 0);
        auto p = std::make_shared<ChargedText>(bytes, std::move(s));
        ref_ = std::shared_ptr<void>(p, &p->text);
    } else {
        ref_ = std::make_shared<std::string>(std::move(s));
    }
}

Variant::Variant(std::shared_ptr<HostObject> obj) : type_(VarType::Object), ref_(std::move(obj)) {}

Variant Variant::array(std::shared_ptr<ArrayData> a) {
    Variant v;
    v.type_ = VarType::Array;
    v.ref_ = std::move(a);
    return v;
}

Variant Variant::array(std::vector<Variant> items) {
    auto a = std::make_shared<ArrayData>(items.capacity());
    a->dims.push_back({0, static_cast<std::int32_t>(items.size())});
    a->items = std::move(items);
    return array(std::move(a));
}

bool Variant::isNumber() const {
    switch (type_) {
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency: return true;
    default: return false;
    }
}

const std::string& Variant::stringValue() const {
    return type_ == VarType::String ? *static_cast<const std::string*>(ref_.get()) : kEmptyString;
}

std::shared_ptr<HostObject> Variant::objectPtr() const {
    if (type_ != VarType::Object) return nullptr;
    return std::static_pointer_cast<HostObject>(ref_);
}

std::shared_ptr<ArrayData> Variant::arrayPtr() const {
    if (type_ != VarType::Array) return nullptr;
    return std::static_pointer_cast<ArrayData>(ref_);
}

Variant Variant::valueOf() const {
    if (type_ != VarType::Object) return *this;
    HostObject* o = object();
    if (!o) fail(err::ObjectNotSet);
    auto member = o->findMember("");
    if (!member) fail(err::NoSuchMember);
    Variant v = o->invoke(member->id, kInvokePropertyGet | kInvokeMethod, {});
    if (v.isObject()) fail(err::TypeMismatch);
    return v;
}

double Variant::toDouble() const {
    switch (type_) {
    case VarType::Empty: return 0;
    case VarType::Null: fail(err::InvalidNull);
    case VarType::Boolean: return n_.b ? -1 : 0;
    case VarType::Byte: return n_.by;
    case VarType::Integer: return n_.i;
    case VarType::Long: return n_.l;
    case VarType::Single: return n_.f;
    case VarType::Double:
    case VarType::Date: return n_.d;
    case VarType::Currency: return static_cast<double>(n_.cy) / 10000.0;
    case VarType::String: {
        double d;
        if (!parseNumber(stringValue(), d)) fail(err::TypeMismatch);
        return d;
    }
    case VarType::Object: return valueOf().toDouble();
    default: fail(err::TypeMismatch);
    }
}

std::int64_t Variant::toCurrency() const {
    switch (type_) {
    case VarType::Currency: return n_.cy;
    case VarType::Empty: return 0;
    case VarType::Boolean: return n_.b ? -10000 : 0;
    case VarType::Byte: return n_.by * 10000ll;
    case VarType::Integer: return n_.i * 10000ll;
    case VarType::Long: return n_.l * 10000ll;
    case VarType::String: {
        std::int64_t cy;
        if (exactCurrency(stringValue(), cy)) return cy;
        return currencyFromDouble(toDouble());
    }
    default: return currencyFromDouble(toDouble());
    }
}

std::int32_t Variant::toLong() const {
    switch (type_) {
    case VarType::Empty: return 0;
    case VarType::Boolean: return n_.b ? -1 : 0;
    case VarType::Byte: return n_.by;
    case VarType::Integer: return n_.i;
    case VarType::Long: return n_.l;
    case VarType::Currency: {
        // Whole units, half to even, without going through a double.
        std::int64_t q = n_.cy / 10000;
        const std::int64_t r = n_.cy % 10000;
        if (r > 5000 || (r == 5000 && (q & 1))) ++q;
        if (r < -5000 || (r == -5000 && (q & 1))) --q;
        if (q < INT32_MIN || q > INT32_MAX) fail(err::Overflow);
        return static_cast<std::int32_t>(q);
    }
    default: break;
    }
    const double d = bankersRound(toDouble());
    if (!(d >= -2147483648.0 && d <= 2147483647.0)) fail(err::Overflow);
    return static_cast<std::int32_t>(d);
}

std::int16_t Variant::toInteger() const {
    std::int32_t l;
    if (type_ == VarType::Long) {
        l = n_.l;
    } else {
        const double d = bankersRound(toDouble());
        if (!(d >= -32768.0 && d <= 32767.0)) fail(err::Overflow);
        l = static_cast<std::int32_t>(d);
    }
    if (l < -32768 || l > 32767) fail(err::Overflow);
    return static_cast<std::int16_t>(l);
}

std::uint8_t Variant::toByte() const {
    if (type_ == VarType::Boolean) return n_.b ? 255 : 0;  // True is all bits set
    const double d = bankersRound(toDouble());
    if (!(d >= 0.0 && d <= 255.0)) fail(err::Overflow);
    return static_cast<std::uint8_t>(d);
}

float Variant::toSingle() const {
    const double d = toDouble();
    if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) fail(err::Overflow);
    return static_cast<float>(d);
}

bool Variant::toBool() const {
    switch (type_) {
    case VarType::Empty: return false;
    case VarType::Null: fail(err::InvalidNull);
    case VarType::Boolean: return n_.b;
    case VarType::String: {
        const std::string l = asciiLower(stringValue());
        std::string_view t = l;
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        if (t == "true" || t == "#true#") return true;
        if (t == "false" || t == "#false#") return false;
        double d;
        if (!parseNumber(t, d)) fail(err::TypeMismatch);
        return d != 0;
    }
    case VarType::Object: return valueOf().toBool();
    case VarType::Array: fail(err::TypeMismatch);
    default: return toDouble() != 0;
    }
}

double Variant::toDate() const {
    switch (type_) {
    case VarType::Date: return n_.d;
    case VarType::String: {
        double d;
        if (parseDate(stringValue(), d)) return d;
        if (!parseNumber(stringValue(), d)) fail(err::TypeMismatch);
        if (!(d >= -657434.0 && d < 2958466.0)) fail(err::Overflow);
        return d;
    }
    case VarType::Object: return valueOf().toDate();
    default: {
        const double d = toDouble();
        if (!(d >= -657434.0 && d < 2958466.0)) fail(err::Overflow);
        return d;
    }
    }
}

std::string Variant::toString() const {
    switch (type_) {
    case VarType::Empty: return {};
    case VarType::Null: fail(err::InvalidNull);
    case VarType::Boolean: return n_.b ? "True" : "False";
    case VarType::Byte: return std::to_string(n_.by);
    case VarType::Integer: return std::to_string(n_.i);
    case VarType::Long: return std::to_string(n_.l);
    case VarType::Single: return formatDouble(n_.f, 7);
    case VarType::Double: return formatDouble(n_.d, 15);
    case VarType::Currency: return formatCurrency(n_.cy);
    case VarType::Date: return formatDate(n_.d);
    case VarType::String: return stringValue();
    case VarType::Object: return valueOf().toString();
    default: fail(err::TypeMismatch);
    }
}

Variant Variant::convertTo(VarType t) const {
    if (t == type_) return *this;
    switch (t) {
    case VarType::Variant: return *this;
    case VarType::Empty: return *this;
    case VarType::Boolean: return Variant(toBool());
    case VarType::Byte: return byte(toByte());
    case VarType::Integer: return integer(toInteger());
    case VarType::Long: return Variant(toLong());
    case VarType::Single: return Variant(toSingle());
    case VarType::Double: return Variant(toDouble());
    case VarType::Currency: return currency(toCurrency());
    case VarType::Date: return date(toDate());
    case VarType::String: return Variant(toString());
    case VarType::Object:
        if (!isObject()) fail(err::ObjectRequired);
        return *this;
    default: fail(err::TypeMismatch);
    }
}

Variant Variant::toNumeric() const {
    switch (type_) {
    case VarType::Empty: return integer(0);
    case VarType::Boolean: return integer(n_.b ? -1 : 0);
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Date:
    case VarType::Null: return *this;
    case VarType::String: return Variant(toDouble());
    case VarType::Object: return valueOf().toNumeric();
    default: fail(err::TypeMismatch);
    }
}

Variant Variant::copyForAssign() const {
    if (type_ != VarType::Array || ref_.use_count() <= 1) return *this;
    auto copy = std::make_shared<ArrayData>(*static_cast<const ArrayData*>(ref_.get()));
    copy->fixed = false;
    return array(std::move(copy));
}

ArrayData::ArrayData(std::size_t items) : charge(items * sizeof(Variant)) { countWork(items); }

ArrayData::ArrayData(const ArrayData& other)
    : charge(other.items.size() * sizeof(Variant)), dims(other.dims), items(other.items), fixed(other.fixed) {
    countWork(other.items.size());
}

ArrayData::~ArrayData() {
    std::vector<std::shared_ptr<void>> pending;
    auto collect = [&pending](std::vector<Variant>& from) {
        for (Variant& item : from)
            if (item.isArray() && item.heap().use_count() == 1) pending.push_back(item.releaseHeap());
    };
    collect(items);
    while (!pending.empty()) {
        std::shared_ptr<void> next = std::move(pending.back());
        pending.pop_back();
        collect(static_cast<ArrayData*>(next.get())->items);
    }
}

// ---------------------------------------------------------------- arrays

std::shared_ptr<ArrayData> ArrayData::make(std::span<const std::int32_t> upper, bool fixed) {
    // A dynamic array not dimensioned yet holds no items.
    std::size_t total = upper.empty() ? 0 : 1;
    for (std::int32_t u : upper) {
        if (u < -1) throw ScriptError::runtime(err::SubscriptOutOfRange);
        const std::size_t n = static_cast<std::size_t>(u) + 1;
        if (n != 0 && total > kMaxItems / n) throw ScriptError::runtime(err::OutOfMemory);
        total *= n;
    }
    if (total > kMaxItems) throw ScriptError::runtime(err::OutOfMemory);
    auto a = std::make_shared<ArrayData>(total);
    for (std::int32_t u : upper) a->dims.push_back({0, u + 1});
    a->items.resize(total);
    a->fixed = fixed;
    return a;
}

std::size_t ArrayData::offset(std::span<const std::int32_t> index) const {
    if (index.size() != dims.size()) throw ScriptError::runtime(err::SubscriptOutOfRange);
    std::size_t off = 0;
    std::size_t stride = 1;
    for (std::size_t k = 0; k < dims.size(); ++k) {
        const long long i = static_cast<long long>(index[k]) - dims[k].lower;
        if (i < 0 || i >= dims[k].count) throw ScriptError::runtime(err::SubscriptOutOfRange);
        off += static_cast<std::size_t>(i) * stride;
        stride *= static_cast<std::size_t>(dims[k].count);
    }
    return off;
}

// ---------------------------------------------------------------- numbers

bool parseNumber(std::string_view s, double& out) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    if (s.empty()) return false;
    bool neg = false;
    std::string_view body = s;
    if (body.front() == '-' || body.front() == '+') {
        neg = body.front() == '-';
        body.remove_prefix(1);
        while (!body.empty() && body.front() == ' ') body.remove_prefix(1);
    }
    if (body.size() >= 2 && body[0] == '&' && (body[1] == 'H' || body[1] == 'h' || body[1] == 'O' || body[1] == 'o')) {
        const int base = (body[1] == 'H' || body[1] == 'h') ? 16 : 8;
        body.remove_prefix(2);
        if (!body.empty() && body.back() == '&') body.remove_suffix(1);
        if (body.empty() || body.size() > 11) return false;
        unsigned long long v = 0;
        auto [p, ec] = std::from_chars(body.data(), body.data() + body.size(), v, base);
        if (ec != std::errc() || p != body.data() + body.size() || v > 0xFFFFFFFFull) return false;
        double d = v <= 0xFFFF && body.size() <= (base == 16 ? 4u : 6u) ? static_cast<double>(static_cast<std::int16_t>(v))
                                                                       : static_cast<double>(static_cast<std::int32_t>(v));
        out = neg ? -d : d;
        return true;
    }
    // Digits, an optional fraction and exponent; nothing else.
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return false;
    std::string text(body.substr(0, i));
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E' || body[i] == 'd' || body[i] == 'D')) {
        std::size_t j = i + 1;
        if (j < body.size() && (body[j] == '+' || body[j] == '-')) ++j;
        std::size_t expStart = j;
        while (j < body.size() && body[j] >= '0' && body[j] <= '9') ++j;
        if (j == expStart) return false;
        text += 'e';
        text += body.substr(i + 1, j - i - 1);
        i = j;
    }
    if (i != body.size()) return false;
    double d = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), d);
    if (ec == std::errc::result_out_of_range) {
        // Too small to represent is 0; too large is no number. The digits before
        // the exponent and the exponent tell which.
        const std::size_t e = text.find('e');
        double mantissa = 0;
        long long exponent = 0;
        std::from_chars(text.data(), text.data() + (e == std::string::npos ? text.size() : e), mantissa);
        if (e != std::string::npos) {
            std::string_view digits = std::string_view(text).substr(e + 1);
            const bool negative = !digits.empty() && digits.front() == '-';
            if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
            for (char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 100000000ll);
            if (negative) exponent = -exponent;
        }
        if (mantissa != 0 && std::log10(mantissa) + static_cast<double>(exponent) > 0) return false;
        d = 0;
    } else if (ec != std::errc() || p != text.data() + text.size()) {
        return false;
    }
    out = neg ? -d : d;
    return true;
}

std::int64_t currencyFromDouble(double d) {
    const double scaled = bankersRound(d * 10000.0);
    if (!(scaled > -9223372036854775808.0 && scaled < 9223372036854775807.0)) fail(err::Overflow);
    return static_cast<std::int64_t>(scaled);
}

std::string formatCurrency(std::int64_t cy) {
    const std::uint64_t magnitude = cy < 0 ? 0 - static_cast<std::uint64_t>(cy) : static_cast<std::uint64_t>(cy);
    std::string out = (cy < 0 ? "-" : "") + std::to_string(magnitude / 10000);
    std::uint64_t frac = magnitude % 10000;
    if (frac != 0) {
        std::string digits = std::to_string(frac + 10000).substr(1);
        while (digits.back() == '0') digits.pop_back();
        out += "." + digits;
    }
    return out;
}

std::string formatDouble(double d, int significant) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-Infinity" : "Infinity";
    if (d == 0) return "0";
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, significant);
    std::string s(buf, ec == std::errc() ? p : buf);
    const auto e = s.find('e');
    if (e != std::string::npos) s[e] = 'E';  // 1E+20, 1.5E-07
    return s;
}

// ---------------------------------------------------------------- text

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::u32string toCodePoints(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            out += static_cast<char32_t>(c);
            ++i;
            continue;
        }
        char32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            const unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out += static_cast<char32_t>(c);
            ++i;
            continue;
        }
        out += cp;
        i += len;
    }
    return out;
}

std::string fromCodePoints(std::u32string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char32_t c : s) appendUtf8(out, c);
    return out;
}

std::size_t codePointCount(std::string_view s) {
    std::size_t n = 0;
    bool ascii = true;
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii) return s.size();
    n = toCodePoints(s).size();
    return n;
}

char32_t toUpper(char32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c < 0x80) return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 32;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

char32_t toLower(char32_t c) {
    if (c >= 'A' && c <= 'Z') return c + 32;
    if (c < 0x80) return c;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

std::string upperCase(std::string_view s) {
    std::u32string cps = toCodePoints(s);
    for (auto& c : cps) c = toUpper(c);
    return fromCodePoints(cps);
}

std::string lowerCase(std::string_view s) {
    std::u32string cps = toCodePoints(s);
    for (auto& c : cps) c = toLower(c);
    return fromCodePoints(cps);
}

std::string asciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

}  // namespace orv::script
