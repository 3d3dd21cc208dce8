#pragma once
// The value every script variable holds: one of the language's subtypes
// (Empty, Null, Boolean, Byte, Integer, Long, Single, Double, Currency, Date,
// String, Object, Array) with the language's coercion rules. Text is UTF-8; the
// string functions count characters, not bytes.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/script/limits.h"

namespace orv::script {

class HostObject;
struct ArrayData;

// Subtype codes as VarType() reports them.
enum class VarType : std::uint16_t {
    Empty = 0,
    Null = 1,
    Integer = 2,
    Long = 3,
    Single = 4,
    Double = 5,
    Currency = 6,
    Date = 7,
    String = 8,
    Object = 9,
    Error = 10,
    Boolean = 11,
    Variant = 12,
    Byte = 17,
    Array = 0x2000,
};

class Variant {
public:
    Variant() = default;
    Variant(bool b) : type_(VarType::Boolean) { n_.b = b; }
    Variant(std::int32_t l) : type_(VarType::Long) { n_.l = l; }
    Variant(double d) : type_(VarType::Double) { n_.d = d; }
    Variant(float f) : type_(VarType::Single) { n_.f = f; }
    Variant(std::string s);
    Variant(std::string_view s) : Variant(std::string(s)) {}
    Variant(const char* s) : Variant(std::string(s)) {}
    // An object reference; a null pointer is Nothing.
    Variant(std::shared_ptr<HostObject> obj);

    static Variant null() { Variant v; v.type_ = VarType::Null; return v; }
    static Variant nothing() { Variant v; v.type_ = VarType::Object; return v; }
    static Variant integer(std::int16_t i) { Variant v; v.type_ = VarType::Integer; v.n_.i = i; return v; }
    static Variant byte(std::uint8_t b) { Variant v; v.type_ = VarType::Byte; v.n_.by = b; return v; }
    static Variant date(double d) { Variant v; v.type_ = VarType::Date; v.n_.d = d; return v; }
    // Currency: a whole number of ten-thousandths.
    static Variant currency(std::int64_t tenThousandths) { Variant v; v.type_ = VarType::Currency; v.n_.cy = tenThousandths; return v; }
    static Variant array(std::shared_ptr<ArrayData> a);
    // A one-dimensional array (lower bound 0) of the given items.
    static Variant array(std::vector<Variant> items);

    VarType type() const { return type_; }
    bool isEmpty() const { return type_ == VarType::Empty; }
    bool isNull() const { return type_ == VarType::Null; }
    bool isString() const { return type_ == VarType::String; }
    bool isObject() const { return type_ == VarType::Object; }
    bool isArray() const { return type_ == VarType::Array; }
    // Byte, Integer, Long, Single, Double, Currency (not Boolean, Date or Empty).
    bool isNumber() const;

    // Raw access; valid only for the matching subtype.
    bool boolValue() const { return n_.b; }
    std::uint8_t byteValue() const { return n_.by; }
    std::int16_t integerValue() const { return n_.i; }
    std::int32_t longValue() const { return n_.l; }
    float singleValue() const { return n_.f; }
    double doubleValue() const { return n_.d; }  // Double and Date
    std::int64_t currencyValue() const { return n_.cy; }
    const std::string& stringValue() const;
    HostObject* object() const { return type_ == VarType::Object ? static_cast<HostObject*>(ref_.get()) : nullptr; }
    std::shared_ptr<HostObject> objectPtr() const;
    ArrayData* arrayData() const { return type_ == VarType::Array ? static_cast<ArrayData*>(ref_.get()) : nullptr; }
    std::shared_ptr<ArrayData> arrayPtr() const;
    const std::shared_ptr<void>& heap() const { return ref_; }
    // Takes the text, object or array out of the value, leaving Empty.
    std::shared_ptr<void> releaseHeap() {
        type_ = VarType::Empty;
        return std::move(ref_);
    }

    // Conversions by the language's rules; each throws ScriptError (13 type
    // mismatch, 6 overflow, 94 invalid use of Null, ...). An object converts
    // through its default member.
    double toDouble() const;
    std::int32_t toLong() const;     // banker's rounding
    std::int16_t toInteger() const;  // banker's rounding
    std::uint8_t toByte() const;
    float toSingle() const;
    bool toBool() const;
    double toDate() const;
    // Ten-thousandths, rounded half to even; error 6 outside the Currency range.
    std::int64_t toCurrency() const;
    std::string toString() const;
    // The value converted to the subtype; Variant and Empty keep the value as it is.
    Variant convertTo(VarType t) const;
    // For objects: the value of the default member; others: itself.
    Variant valueOf() const;
    // A numeric Variant for a value used in arithmetic: strings are parsed to
    // Double, Empty is Integer 0, Boolean is Integer 0/-1; numbers and dates stay.
    Variant toNumeric() const;

    // The value to store on assignment: an array shared with another holder is
    // copied (its items, not the arrays inside them: every write to an array
    // makes the array private to its holder first).
    Variant copyForAssign() const;

private:
    VarType type_ = VarType::Empty;
    union {
        bool b;
        std::uint8_t by;
        std::int16_t i;
        std::int32_t l;
        float f;
        double d;
        std::int64_t cy;
    } n_{};
    std::shared_ptr<void> ref_;
};

struct ArrayBound {
    std::int32_t lower = 0;
    std::int32_t count = 0;
};

// An array's storage. Items are laid out first dimension fastest. The item
// vector is never resized in place: ReDim builds a new ArrayData, so a
// reference into an array stays valid while its holder keeps the array alive.
// The item storage is charged to the memory budget of the run that made it.
struct ArrayData {
    ArrayData() = default;
    // An array about to hold `items` items (charged before they are allocated).
    explicit ArrayData(std::size_t items);
    ArrayData(const ArrayData& other);
    ArrayData& operator=(const ArrayData&) = delete;
    // Releases nested arrays one level at a time, so deep nesting cannot exhaust the stack.
    ~ArrayData();

    MemoryCharge charge;
    std::vector<ArrayBound> dims;  // empty: a dynamic array not dimensioned yet
    std::vector<Variant> items;
    bool fixed = false;  // declared with bounds by Dim: ReDim refuses it

    static constexpr std::size_t kMaxItems = 8u * 1024u * 1024u;
    // New array with the given upper bounds (lower bounds 0); throws when too big.
    static std::shared_ptr<ArrayData> make(std::span<const std::int32_t> upperBounds, bool fixed);
    // Position of an item; throws ScriptError 9 when out of range.
    std::size_t offset(std::span<const std::int32_t> index) const;
};

// Parsing a number the way the language reads numeric text ("  -1.5e3", "&H1F").
bool parseNumber(std::string_view text, double& out);

// Text of a number as the language prints it.
std::string formatDouble(double d, int significant = 15);
// Text of a Currency value (ten-thousandths): "1.5", "-0.3333".
std::string formatCurrency(std::int64_t tenThousandths);
// Ten-thousandths for a number, rounded half to even; error 6 outside the range.
std::int64_t currencyFromDouble(double d);

// UTF-8 helpers: code points of a text and back.
std::u32string toCodePoints(std::string_view s);
std::string fromCodePoints(std::u32string_view s);
void appendUtf8(std::string& out, char32_t c);
std::size_t codePointCount(std::string_view s);
// Case folding for comparisons and UCase/LCase (ASCII, Latin-1 and Cyrillic letters).
char32_t toUpper(char32_t c);
char32_t toLower(char32_t c);
std::string upperCase(std::string_view s);
std::string lowerCase(std::string_view s);
// ASCII-lower-cased copy, for names.
std::string asciiLower(std::string_view s);

}  // namespace orv::script
