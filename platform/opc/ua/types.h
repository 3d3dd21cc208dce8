/*
 * Defines plain value types that own their contents and compare by value, with small helpers that
 * classify a status code by its bits. Scalar brings the built-in types together in one
 * std::variant, and Variant adds arrays on top of it. Since a DataValue holds a Variant and a
 * Variant may hold a DataValue, the cycle is broken by Box, which keeps such an alternative on the
 * heap. NodeId, Variant, DataValue and DiagnosticInfo each carry a kind, flag or mask that says
 * which of their fields count, and whoever fills one must keep it in step with the fields.
 */
#pragma once
// The built-in types of OPC UA as the client holds them: status codes, node
// identifiers, names, texts, extension objects, data values and variants.
// A Variant's scalar is a std::variant whose index is the built-in type's
// number (1 Boolean ... 25 DiagnosticInfo; 0 is the null value), so the type
// of a value is its index.

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/com/guid.h"

namespace orv::opc::ua {

// ---- status codes --------------------------------------------------------------------------------

// Severity in bits 30-31 (00 good, 01 uncertain, 10 bad), the sub-code in
// bits 16-29, info bits below.
enum class StatusCode : std::uint32_t {};
constexpr std::uint32_t Code(StatusCode s) { return static_cast<std::uint32_t>(s); }
// Looks at the severity alone, so 0x002D0000 is good although it is not zero.
constexpr bool IsGood(StatusCode s) { return (Code(s) & 0xC0000000u) == 0; }
constexpr bool IsUncertain(StatusCode s) { return (Code(s) & 0xC0000000u) == 0x40000000u; }
// Tests only the top bit, so the unassigned severity 11 counts as bad too. That way exactly one of
// IsGood, IsUncertain and IsBad holds for any code.
constexpr bool IsBad(StatusCode s) { return (Code(s) & 0x80000000u) != 0; }
// The code without its info bits.
constexpr StatusCode SubCode(StatusCode s) { return StatusCode{Code(s) & 0xFFFF0000u}; }
// The server no longer knows the session (it closed it, or never had it).
constexpr bool IsSessionGone(StatusCode s) {
    // Info bits are masked off first, so 0x80250480 still matches 0x80250000.
    const std::uint32_t sub = Code(s) & 0xFFFF0000u;
    return sub == 0x80250000u || sub == 0x80260000u || sub == 0x80270000u;  // SessionIdInvalid, Closed, NotActivated
}
// "0x80AE0000", as the log says a status.
std::string StatusText(StatusCode s);
// The info bits of a data value say that the server's queue of the item
// overflowed: values before this one were thrown away.
constexpr bool HasOverflow(StatusCode s) { return (Code(s) & 0x0C00u) == 0x0400u && (Code(s) & 0x0080u) != 0; }

namespace status {
// These constants have no info bits. A code off the wire may have some, and 0x00000480 is not
// equal to Good though IsGood accepts it; compare through SubCode, or use the severity tests,
// where that matters.
inline constexpr StatusCode Good{0x00000000};
inline constexpr StatusCode GoodSubscriptionTransferred{0x002D0000};
inline constexpr StatusCode GoodLocalOverride{0x00960000};
inline constexpr StatusCode Uncertain{0x40000000};
inline constexpr StatusCode UncertainLastUsableValue{0x40900000};
inline constexpr StatusCode UncertainSensorNotAccurate{0x40930000};
inline constexpr StatusCode UncertainEngineeringUnitsExceeded{0x40940000};
inline constexpr StatusCode UncertainSubNormal{0x40950000};
inline constexpr StatusCode Bad{0x80000000};
inline constexpr StatusCode BadUnexpectedError{0x80010000};
inline constexpr StatusCode BadInternalError{0x80020000};
inline constexpr StatusCode BadOutOfMemory{0x80030000};
inline constexpr StatusCode BadCommunicationError{0x80050000};
inline constexpr StatusCode BadEncodingError{0x80060000};
inline constexpr StatusCode BadDecodingError{0x80070000};
inline constexpr StatusCode BadEncodingLimitsExceeded{0x80080000};
inline constexpr StatusCode BadUnknownResponse{0x80090000};
inline constexpr StatusCode BadTimeout{0x800A0000};
inline constexpr StatusCode BadServiceUnsupported{0x800B0000};
inline constexpr StatusCode BadShutdown{0x800C0000};
inline constexpr StatusCode BadServerHalted{0x800E0000};
inline constexpr StatusCode BadNothingToDo{0x800F0000};
inline constexpr StatusCode BadTooManyOperations{0x80100000};
inline constexpr StatusCode BadUserAccessDenied{0x801F0000};
inline constexpr StatusCode BadIdentityTokenInvalid{0x80200000};
inline constexpr StatusCode BadIdentityTokenRejected{0x80210000};
inline constexpr StatusCode BadSecureChannelIdInvalid{0x80220000};
inline constexpr StatusCode BadSessionIdInvalid{0x80250000};
inline constexpr StatusCode BadSessionClosed{0x80260000};
inline constexpr StatusCode BadSessionNotActivated{0x80270000};
inline constexpr StatusCode BadSubscriptionIdInvalid{0x80280000};
inline constexpr StatusCode BadWaitingForInitialData{0x80320000};
inline constexpr StatusCode BadNodeIdInvalid{0x80330000};
inline constexpr StatusCode BadNodeIdUnknown{0x80340000};
inline constexpr StatusCode BadAttributeIdInvalid{0x80350000};
inline constexpr StatusCode BadNotReadable{0x803A0000};
inline constexpr StatusCode BadNotWritable{0x803B0000};
inline constexpr StatusCode BadOutOfRange{0x803C0000};
inline constexpr StatusCode BadNotSupported{0x803D0000};
inline constexpr StatusCode BadMonitoredItemIdInvalid{0x80420000};
inline constexpr StatusCode BadContinuationPointInvalid{0x804A0000};
inline constexpr StatusCode BadSecurityPolicyRejected{0x80550000};
inline constexpr StatusCode BadWriteNotSupported{0x80730000};
inline constexpr StatusCode BadTypeMismatch{0x80740000};
inline constexpr StatusCode BadTooManySubscriptions{0x80770000};
inline constexpr StatusCode BadTooManyPublishRequests{0x80780000};
inline constexpr StatusCode BadNoSubscription{0x80790000};
inline constexpr StatusCode BadSequenceNumberUnknown{0x807A0000};
inline constexpr StatusCode BadMessageNotAvailable{0x807B0000};
inline constexpr StatusCode BadTcpMessageTypeInvalid{0x807E0000};
inline constexpr StatusCode BadTcpSecureChannelUnknown{0x807F0000};
inline constexpr StatusCode BadTcpMessageTooLarge{0x80800000};
inline constexpr StatusCode BadTcpInternalError{0x80820000};
inline constexpr StatusCode BadTcpEndpointUrlInvalid{0x80830000};
inline constexpr StatusCode BadSecureChannelClosed{0x80860000};
inline constexpr StatusCode BadSequenceNumberInvalid{0x80880000};
inline constexpr StatusCode BadConfigurationError{0x80890000};
inline constexpr StatusCode BadNotConnected{0x808A0000};
inline constexpr StatusCode BadDeviceFailure{0x808B0000};
inline constexpr StatusCode BadSensorFailure{0x808C0000};
inline constexpr StatusCode BadOutOfService{0x808D0000};
inline constexpr StatusCode BadConnectionClosed{0x80AE0000};
}  // namespace status

// ---- the scalar types ----------------------------------------------------------------------------

// 100 ns ticks since 1601-01-01 00:00 UTC, as a FILETIME.
enum class DateTime : std::int64_t {};
// One second is 10,000,000 ticks, and 1970-01-01 is 116444736000000000. A default DateTime is 0,
// the start of 1601.
constexpr std::int64_t Ticks(DateTime t) { return static_cast<std::int64_t>(t); }

using Guid = orv::com::Guid;

// A type of its own around the string, so that bytes and text are different alternatives of Scalar
// and a ByteString is never taken for a String.
struct ByteString {
    std::string bytes;
    friend bool operator==(const ByteString&, const ByteString&) = default;
};
struct XmlElement {
    std::string xml;
    friend bool operator==(const XmlElement&, const XmlElement&) = default;
};

// The kind says which one of numeric, text and guid holds the identifier. The factories leave the
// other two at their defaults.
struct NodeId {
    enum class Kind : std::uint8_t { Numeric, String, Guid, Opaque };
    std::uint16_t ns = 0;
    Kind kind = Kind::Numeric;
    std::uint32_t numeric = 0;
    std::string text;  // a string identifier, or the bytes of an opaque one
    Guid guid;

    static NodeId Numeric(std::uint16_t ns, std::uint32_t id) { return NodeId{ns, Kind::Numeric, id, {}, {}}; }
    static NodeId String(std::uint16_t ns, std::string id) { return NodeId{ns, Kind::String, 0, std::move(id), {}}; }
    // True for a default NodeId. Numeric 0 in another namespace is not null.
    bool IsNull() const { return ns == 0 && kind == Kind::Numeric && numeric == 0; }
    // Compares only the field that the kind selects, so leftovers in the others do not matter.
    // String and Opaque share text and the default case; the check of the kind before it keeps
    // them apart when their bytes are the same.
    friend bool operator==(const NodeId& a, const NodeId& b) {
        if (a.ns != b.ns || a.kind != b.kind) return false;
        switch (a.kind) {
        case Kind::Numeric: return a.numeric == b.numeric;
        case Kind::Guid: return a.guid == b.guid;
        default: return a.text == b.text;
        }
    }
};

// "ns=2;s=Line1.Temp", "i=85", "ns=1;g=…", "ns=1;b=<base64>"; namespace 0 without "ns=".
std::string ToText(const NodeId& id);
// Gives nullopt for text in none of these forms. "ns=0;i=85" is accepted too, and ToText writes it
// back as "i=85", so the text may change on a round trip while the identifier does not.
std::optional<NodeId> ParseNodeId(std::string_view text);

// Equality goes field by field: a node named by its namespace URI and the same node named by its
// index compare unequal until one is translated.
struct ExpandedNodeId {
    NodeId id;
    std::string namespaceUri;  // empty: the namespace index of id holds
    std::uint32_t serverIndex = 0;
    friend bool operator==(const ExpandedNodeId&, const ExpandedNodeId&) = default;
};

struct QualifiedName {
    std::uint16_t ns = 0;
    std::string name;
    friend bool operator==(const QualifiedName&, const QualifiedName&) = default;
};

struct LocalizedText {
    std::string locale;
    std::string text;
    friend bool operator==(const LocalizedText&, const LocalizedText&) = default;
};

// An encoded structure: its type's encoding id and its body as sent.
struct ExtensionObject {
    // The field below is a plain byte and not this enum, so it can hold a number that is not
    // listed here.
    enum Encoding : std::uint8_t { kNoBody = 0, kBinary = 1, kXml = 2 };
    NodeId typeId;
    std::uint8_t encoding = kNoBody;
    // Kept undecoded; two objects are equal only when these bytes are the same, along with the
    // type and encoding.
    std::string body;
    friend bool operator==(const ExtensionObject&, const ExtensionObject&) = default;
};

struct DiagnosticInfo {
    // Bits to be combined: a symbolic id with a localized text is 0x01 | 0x04 = 0x05. The bit of
    // the localized text comes before that of the locale, while the fields below stand the other
    // way round.
    enum Mask : std::uint8_t {
        kSymbolicId = 0x01,
        kNamespaceUri = 0x02,
        kLocalizedText = 0x04,
        kLocale = 0x08,
        kAdditionalInfo = 0x10,
        kInnerStatusCode = 0x20,
        kInnerDiagnosticInfo = 0x40,
    };
    std::uint8_t mask = 0;
    // The four numbers are indexes into the string table of the response's header, not texts; -1
    // means no entry.
    std::int32_t symbolicId = -1;
    std::int32_t namespaceUri = -1;
    std::int32_t locale = -1;
    std::int32_t localizedText = -1;
    std::string additionalInfo;
    StatusCode innerStatusCode{};
    // A vector because a struct cannot contain itself by value, and a vector may be declared with
    // a type that is still incomplete.
    std::vector<DiagnosticInfo> inner;  // none or one
    friend bool operator==(const DiagnosticInfo&, const DiagnosticInfo&) = default;
};

// A value held by pointer, copied deeply: the recursive alternatives of a
// scalar and the larger ones, so that a scalar stays small.
template <class T>
class Box {
public:
    // Allocates even for a default value, so a Box has a T to point to until it is moved from.
    Box() : p_(std::make_unique<T>()) {}
    // Deliberately usable as an implicit conversion: through it Variant::Of takes a bare NodeId
    // and stores it as Box<NodeId>.
    Box(T v) : p_(std::make_unique<T>(std::move(v))) {}
    // Reads through the other's pointer, so the source must not have been moved from.
    Box(const Box& o) : p_(std::make_unique<T>(*o.p_)) {}
    // Leaves the source with a null pointer. After that it may only be destroyed or assigned to;
    // reading, copying or comparing it would dereference null.
    Box(Box&&) noexcept = default;
    Box& operator=(const Box& o) {
        // The new T is made before the old one is released, so a copy that throws leaves this Box
        // as it was. It also refills a Box that was moved from.
        if (this != &o) p_ = std::make_unique<T>(*o.p_);
        return *this;
    }
    Box& operator=(Box&&) noexcept = default;
    ~Box() = default;
    T& operator*() { return *p_; }
    const T& operator*() const { return *p_; }
    T* operator->() { return p_.get(); }
    const T* operator->() const { return p_.get(); }
    // Compares the values and not the pointers, so a copy equals its source.
    friend bool operator==(const Box& a, const Box& b) { return *a.p_ == *b.p_; }

private:
    std::unique_ptr<T> p_;
};

// Scalar names both inside a Box before they are defined, which works because a Box holds only a
// pointer to them.
struct DataValue;
struct Variant;

// The built-in types' numbers.
enum class BuiltinType : std::uint8_t {
    // Each number must equal the position of its type in Scalar below, because TypeOf casts the
    // index straight to this enum. Double is 11, so double stands twelfth in the list, after
    // monostate at 0.
    Null = 0,
    Boolean = 1,
    SByte = 2,
    Byte = 3,
    Int16 = 4,
    UInt16 = 5,
    Int32 = 6,
    UInt32 = 7,
    Int64 = 8,
    UInt64 = 9,
    Float = 10,
    Double = 11,
    String = 12,
    DateTime = 13,
    Guid = 14,
    ByteString = 15,
    XmlElement = 16,
    NodeId = 17,
    ExpandedNodeId = 18,
    StatusCode = 19,
    QualifiedName = 20,
    LocalizedText = 21,
    ExtensionObject = 22,
    DataValue = 23,
    Variant = 24,
    DiagnosticInfo = 25,
};
inline constexpr std::uint8_t kLastBuiltinType = 25;

using Scalar = std::variant<std::monostate, bool, std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                            std::uint32_t, std::int64_t, std::uint64_t, float, double, std::string, DateTime, Guid,
                            ByteString, XmlElement, Box<NodeId>, Box<ExpandedNodeId>, StatusCode, Box<QualifiedName>,
                            Box<LocalizedText>, Box<ExtensionObject>, Box<DataValue>, Box<Variant>, Box<DiagnosticInfo>>;
// Checks the count only, 26 alternatives for the numbers 0 to 25. Two alternatives swapped by
// mistake would still compile and give values the wrong type.
static_assert(std::variant_size_v<Scalar> == kLastBuiltinType + 1);

inline BuiltinType TypeOf(const Scalar& s) { return static_cast<BuiltinType>(s.index()); }

// Holds either one scalar or one array, as isArray says. The array's type is kept apart from its
// elements, so that an empty array still has one.
struct Variant {
    Scalar scalar;                        // when !isArray
    std::vector<Scalar> array;            // when isArray, every element of arrayType
    // The elements themselves lie flat in array: dimensions {2, 3} go with six elements.
    std::vector<std::int32_t> dimensions;  // of a multi-dimensional array
    BuiltinType arrayType = BuiltinType::Null;
    bool isArray = false;

    Variant() = default;
    // The C++ type of the argument picks the alternative, so pass exactly the type the server
    // expects: std::int32_t{5} becomes Int32 and std::uint32_t{5} becomes UInt32.
    template <class T>
    static Variant Of(T value) {
        Variant v;
        v.scalar = Scalar(std::move(value));
        return v;
    }
    // For an array this is the type of its elements, so callers must look at isArray as well to
    // tell an Int32 from an array of them.
    BuiltinType type() const { return isArray ? arrayType : TypeOf(scalar); }
    // An array is never null here, not even an empty one.
    bool IsNull() const { return !isArray && scalar.index() == 0; }
    // Compares all fields, also those isArray rules out. A Float or Double holding NaN is unequal
    // even to itself.
    friend bool operator==(const Variant&, const Variant&) = default;
};

// The mask tells which fields are present. A default status is 0, which is Good, in line with the
// standard's rule that a status left out means Good.
struct DataValue {
    // Bits to be combined: a value with its source timestamp and no status is 0x01 | 0x04 = 0x05.
    enum Mask : std::uint8_t {
        kValue = 0x01,
        kStatus = 0x02,
        kSourceTimestamp = 0x04,
        kServerTimestamp = 0x08,
        kSourcePicoseconds = 0x10,
        kServerPicoseconds = 0x20,
    };
    std::uint8_t mask = 0;
    Variant value;
    StatusCode status{};
    DateTime sourceTimestamp{};
    // Counts steps of 10 ps within the timestamp's 100 ns tick, so it runs from 0 to 9999.
    std::uint16_t sourcePicoseconds = 0;
    DateTime serverTimestamp{};
    std::uint16_t serverPicoseconds = 0;
    // Includes the mask and both timestamps: the same value sampled at another time is unequal. To
    // ask whether the value changed, compare the value fields.
    friend bool operator==(const DataValue&, const DataValue&) = default;
};

}  // namespace orv::opc::ua
