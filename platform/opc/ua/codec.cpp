/*
 * Turns OPC UA built-in values into their binary wire form and back. Encoder appends to a caller's
 * buffer, while Decoder moves a read position forward over its input, so a Put and its Get must
 * handle the same fields in the same order. Variants, data values and diagnostic records can nest,
 * which makes both directions recursive. While decoding, the position, the nesting depth and the
 * memory spent are shared by that whole recursion. Lengths are checked against this state before
 * storage is allocated for them, and a failed check throws and so ends the decode.
 */
#include "platform/opc/ua/codec.h"

#include <limits>

namespace orv::opc::ua {

namespace {

// The low six bits choose the layout of the body. The two flags share the same byte and announce
// fields that follow the body of an expanded id.
enum NodeIdEncoding : std::uint8_t {
    kTwoByte = 0x00,
    kFourByte = 0x01,
    kNumeric = 0x02,
    kString = 0x03,
    kGuid = 0x04,
    kOpaque = 0x05,
    kServerIndexFlag = 0x40,
    kNamespaceUriFlag = 0x80,
};

// One byte holds the type id in its low six bits and the two array flags above them. An array of
// Int32 (type 6) is 0x86, and 0xC6 when dimensions follow its elements.
enum VariantMask : std::uint8_t { kTypeMask = 0x3F, kDimensionsFlag = 0x40, kArrayFlag = 0x80 };

enum LocalizedTextMask : std::uint8_t { kLocale = 0x01, kText = 0x02 };

// What a decoded value in its box takes, at most, beside its strings.
constexpr std::size_t kBoxedBytes = 256;
// GetScalar charges this flat amount for a boxed value. If one of these types outgrew it, the
// memory budget would count too little, so the build stops instead.
static_assert(sizeof(DataValue) <= kBoxedBytes && sizeof(ExpandedNodeId) <= kBoxedBytes &&
              sizeof(DiagnosticInfo) <= kBoxedBytes);

}  // namespace

// ---- encoding ------------------------------------------------------------------------------------

void Encoder::Bytes(std::string_view s) {
    // Writes length 0 for an empty string, not the null length -1. Callers that want null for
    // empty go through Put(const std::string&) instead.
    Number<std::int32_t>(static_cast<std::int32_t>(s.size()));
    Raw(s.data(), s.size());
}

// The three integers go through Number and so become little-endian; the last part is a plain byte
// sequence and keeps its order on every machine.
void Encoder::Put(const Guid& g) {
    Number(g.data1);
    Number(g.data2);
    Number(g.data3);
    Raw(g.data4.data(), g.data4.size());
}

namespace {

// The encoding byte and body of a node id, the flags of an expanded one added.
void PutNodeId(Encoder& e, const NodeId& id, std::uint8_t flags) {
    switch (id.kind) {
    case NodeId::Kind::Numeric:
        // The shortest form that holds the id is chosen. Namespace 0 with id 85 takes two bytes,
        // 00 55, and the namespace is implied by the form.
        if (id.ns == 0 && id.numeric <= 0xFF) {
            e.Number<std::uint8_t>(kTwoByte | flags);
            e.Number<std::uint8_t>(static_cast<std::uint8_t>(id.numeric));
        } else if (id.ns <= 0xFF && id.numeric <= 0xFFFF) {
            // One byte of namespace and two of id: namespace 2 with id 1000 becomes 01 02 E8 03.
            // Both limits must hold, or the casts below would cut off high bits.
            e.Number<std::uint8_t>(kFourByte | flags);
            e.Number<std::uint8_t>(static_cast<std::uint8_t>(id.ns));
            e.Number<std::uint16_t>(static_cast<std::uint16_t>(id.numeric));
        } else {
            // The general form takes seven bytes, with the namespace in two and the id in four.
            e.Number<std::uint8_t>(kNumeric | flags);
            e.Number(id.ns);
            e.Number(id.numeric);
        }
        return;
    case NodeId::Kind::String:
        e.Number<std::uint8_t>(kString | flags);
        e.Number(id.ns);
        e.Bytes(id.text);  // an empty string id stays the empty string
        return;
    case NodeId::Kind::Guid:
        e.Number<std::uint8_t>(kGuid | flags);
        e.Number(id.ns);
        e.Put(id.guid);
        return;
    case NodeId::Kind::Opaque:
        e.Number<std::uint8_t>(kOpaque | flags);
        e.Number(id.ns);
        e.Bytes(id.text);
        return;
    }
}

}  // namespace

void Encoder::Put(const NodeId& id) { PutNodeId(*this, id, 0); }

// The flags must be known before the id is written, because they sit in its first byte, while the
// fields they announce come after its body: the URI first, then the server index.
void Encoder::Put(const ExpandedNodeId& x) {
    std::uint8_t flags = 0;
    if (!x.namespaceUri.empty()) flags |= kNamespaceUriFlag;
    if (x.serverIndex != 0) flags |= kServerIndexFlag;
    PutNodeId(*this, x.id, flags);
    if (flags & kNamespaceUriFlag) Bytes(x.namespaceUri);
    if (flags & kServerIndexFlag) Number(x.serverIndex);
}

void Encoder::Put(const QualifiedName& q) {
    Number(q.ns);
    Put(q.name);
}

void Encoder::Put(const LocalizedText& t) {
    // Empty parts are left out altogether rather than sent as null strings, so a text with neither
    // part is the single byte 0.
    const std::uint8_t mask = (t.locale.empty() ? 0 : kLocale) | (t.text.empty() ? 0 : kText);
    Number(mask);
    if (mask & kLocale) Bytes(t.locale);
    if (mask & kText) Bytes(t.text);
}

void Encoder::Put(const ExtensionObject& x) {
    Put(x.typeId);
    Number(x.encoding);
    // Without a body not even a length is written. An empty body under another encoding still
    // sends length 0, and the decoder relies on this difference to stay in step.
    if (x.encoding != ExtensionObject::kNoBody) Bytes(x.body);
}

void Encoder::Put(const DiagnosticInfo& d) {
    // The bit for the inner record follows from whether there is one, whatever the caller's mask
    // says. This keeps front() below from being called on an empty vector.
    std::uint8_t mask = d.mask & ~DiagnosticInfo::kInnerDiagnosticInfo;
    if (!d.inner.empty()) mask |= DiagnosticInfo::kInnerDiagnosticInfo;
    Number(mask);
    if (mask & DiagnosticInfo::kSymbolicId) Number(d.symbolicId);
    if (mask & DiagnosticInfo::kNamespaceUri) Number(d.namespaceUri);
    if (mask & DiagnosticInfo::kLocale) Number(d.locale);
    if (mask & DiagnosticInfo::kLocalizedText) Number(d.localizedText);
    if (mask & DiagnosticInfo::kAdditionalInfo) Bytes(d.additionalInfo);
    if (mask & DiagnosticInfo::kInnerStatusCode) Put(d.innerStatusCode);
    if (mask & DiagnosticInfo::kInnerDiagnosticInfo) Put(d.inner.front());
}

// The mask alone decides what is sent: a field that holds a value but has its bit clear is
// dropped. The order of the tests is the wire order that Decoder::Get expects.
void Encoder::Put(const DataValue& v) {
    Number(v.mask);
    if (v.mask & DataValue::kValue) Put(v.value);
    if (v.mask & DataValue::kStatus) Put(v.status);
    if (v.mask & DataValue::kSourceTimestamp) Put(v.sourceTimestamp);
    if (v.mask & DataValue::kSourcePicoseconds) Number(v.sourcePicoseconds);
    if (v.mask & DataValue::kServerTimestamp) Put(v.serverTimestamp);
    if (v.mask & DataValue::kServerPicoseconds) Number(v.serverPicoseconds);
}

void Encoder::PutScalar(const Scalar& s) {
    // Strings are taken out before the visit because Put would send an empty one as null, and a
    // variant has to keep the two apart on the wire.
    if (const auto* text = std::get_if<std::string>(&s)) {
        Bytes(*text);
        return;
    }
    // A null value has no body, as the type id in the variant's mask already says everything. The
    // constexpr test also spares Put an overload for monostate.
    std::visit(
        [this](const auto& v) {
            if constexpr (!std::is_same_v<std::decay_t<decltype(v)>, std::monostate>) Put(v);
        },
        s);
}

void Encoder::Put(const Variant& v) {
    if (!v.isArray) {
        // The position of the alternative within Scalar serves as the type id, so the alternatives
        // must stay in the order of the BuiltinType values.
        Number<std::uint8_t>(static_cast<std::uint8_t>(v.scalar.index()));
        PutScalar(v.scalar);
        return;
    }
    // The type is written once for the whole array and PutScalar adds none of its own. Each
    // element must therefore hold the alternative that arrayType names, or the reader loses its
    // place.
    std::uint8_t mask = static_cast<std::uint8_t>(v.arrayType) | kArrayFlag;
    if (!v.dimensions.empty()) mask |= kDimensionsFlag;
    Number(mask);
    Number<std::int32_t>(static_cast<std::int32_t>(v.array.size()));
    for (const Scalar& s : v.array) PutScalar(s);
    if (!v.dimensions.empty()) Put(v.dimensions);
}

// ---- decoding ------------------------------------------------------------------------------------

void Decoder::Charge(std::size_t bytes) {
    // Comparing with what is left, rather than adding first, cannot overflow, since spent_ never
    // passes the limit. With 60 MiB spent, a request of 5 MiB fails. Nothing is given back during
    // a decode, so the budget bounds the sum of all charges.
    if (bytes > kMaxDecodedBytes - spent_) Fail(status::BadEncodingLimitsExceeded, "the message takes too much memory");
    spent_ += bytes;
}

std::size_t Decoder::ArrayLength(std::size_t elementBytes) {
    const std::int32_t n = Number<std::int32_t>();
    if (n < -1) Fail(status::BadDecodingError, "a negative array length");
    // A null array (-1) and an empty one (0) both read as no elements.
    if (n <= 0) return 0;
    const auto count = static_cast<std::size_t>(n);
    if (count > kMaxArrayLength) Fail(status::BadEncodingLimitsExceeded, "an array longer than allowed");
    // Every element takes at least one byte of input.
    if (count > remaining()) Fail(status::BadDecodingError, "an array longer than its message");
    // The count is already capped here, which keeps the product small: 100,000 elements of 40
    // bytes charge 4,000,000. Callers resize only after this returns, so an array over budget is
    // never allocated.
    Charge(count * elementBytes);
    return count;
}

std::string Decoder::Bytes(std::size_t max) {
    const std::int32_t n = Number<std::int32_t>();
    if (n < -1) Fail(status::BadDecodingError, "a negative string length");
    if (n <= 0) return {};
    const auto count = static_cast<std::size_t>(n);
    // This comes before the check of the remaining input, so an overlong length is reported as a
    // broken limit even when the input is also cut short.
    if (count > max) Fail(status::BadEncodingLimitsExceeded, "a string longer than allowed");
    Need(count);
    // Charged before the string is built, so the copy below is made only within both the input and
    // the budget.
    Charge(count);
    std::string s(reinterpret_cast<const char*>(in_.data() + pos_), count);
    pos_ += count;
    return s;
}

void Decoder::Get(Guid& g) {
    g.data1 = Number<std::uint32_t>();
    g.data2 = Number<std::uint16_t>();
    g.data3 = Number<std::uint16_t>();
    // These bytes are copied without Number, which would check the input itself, so the check is
    // made by hand.
    Need(g.data4.size());
    std::memcpy(g.data4.data(), in_.data() + pos_, g.data4.size());
    pos_ += g.data4.size();
}

namespace {

// Reads either kind of node id and hands back the flag bits, since the fields they announce come
// after the body and are left to the caller. A plain node id has no place for such fields, so
// there a flag is an error.
std::uint8_t GetNodeId(Decoder& d, NodeId& id, bool expanded) {
    const auto encoding = d.Number<std::uint8_t>();
    const std::uint8_t flags = encoding & (kServerIndexFlag | kNamespaceUriFlag);
    if (flags && !expanded) Decoder::Fail(status::BadDecodingError, "a node id with the flags of an expanded one");
    // Clears what a reused id held before. The numeric forms below also depend on it, as they do
    // not set the kind themselves.
    id = NodeId{};
    switch (encoding & 0x3F) {
    case kTwoByte: id.numeric = d.Number<std::uint8_t>(); break;
    case kFourByte:
        id.ns = d.Number<std::uint8_t>();
        id.numeric = d.Number<std::uint16_t>();
        break;
    case kNumeric:
        id.ns = d.Number<std::uint16_t>();
        id.numeric = d.Number<std::uint32_t>();
        break;
    case kString:
        id.ns = d.Number<std::uint16_t>();
        id.kind = NodeId::Kind::String;
        id.text = d.Bytes();
        break;
    case kGuid:
        id.ns = d.Number<std::uint16_t>();
        id.kind = NodeId::Kind::Guid;
        d.Get(id.guid);
        break;
    case kOpaque:
        id.ns = d.Number<std::uint16_t>();
        id.kind = NodeId::Kind::Opaque;
        id.text = d.Bytes();
        break;
    default: Decoder::Fail(status::BadDecodingError, "an unknown node id encoding");
    }
    return flags;
}

}  // namespace

void Decoder::Get(NodeId& id) { GetNodeId(*this, id, false); }

// The flags come from the first byte of the id. A field that is not announced is reset, so nothing
// remains from an earlier decode into the same object.
void Decoder::Get(ExpandedNodeId& x) {
    const std::uint8_t flags = GetNodeId(*this, x.id, true);
    x.namespaceUri = (flags & kNamespaceUriFlag) ? Bytes() : std::string();
    x.serverIndex = (flags & kServerIndexFlag) ? Number<std::uint32_t>() : 0;
}

void Decoder::Get(QualifiedName& q) {
    q.ns = Number<std::uint16_t>();
    q.name = Bytes();
}

void Decoder::Get(LocalizedText& t) {
    const auto mask = Number<std::uint8_t>();
    t.locale = (mask & kLocale) ? Bytes() : std::string();
    t.text = (mask & kText) ? Bytes() : std::string();
}

void Decoder::Get(ExtensionObject& x) {
    Get(x.typeId);
    x.encoding = Number<std::uint8_t>();
    // Checked before the body, because the encoding decides whether a length follows at all.
    if (x.encoding > ExtensionObject::kXml) Fail(status::BadDecodingError, "an unknown extension object encoding");
    // A body is a structure of its own (a notification of many values, say),
    // bounded by the message it came in rather than as one string.
    x.body = x.encoding == ExtensionObject::kNoBody ? std::string() : Bytes(kMaxMessageBytes);
}

void Decoder::Get(DiagnosticInfo& d) {
    // Each inner record takes one more level, so a chain of 32 records decodes when nothing
    // encloses it and the 33rd throws. This bounds the recursion however long the input is.
    Nest nest(*this);
    d = DiagnosticInfo{};
    d.mask = Number<std::uint8_t>();
    if (d.mask & DiagnosticInfo::kSymbolicId) d.symbolicId = Number<std::int32_t>();
    if (d.mask & DiagnosticInfo::kNamespaceUri) d.namespaceUri = Number<std::int32_t>();
    if (d.mask & DiagnosticInfo::kLocale) d.locale = Number<std::int32_t>();
    if (d.mask & DiagnosticInfo::kLocalizedText) d.localizedText = Number<std::int32_t>();
    if (d.mask & DiagnosticInfo::kAdditionalInfo) d.additionalInfo = Bytes();
    if (d.mask & DiagnosticInfo::kInnerStatusCode) Get(d.innerStatusCode);
    if (d.mask & DiagnosticInfo::kInnerDiagnosticInfo) {
        // The inner record is new heap storage that no length accounts for, so it is charged
        // explicitly before the resize.
        Charge(sizeof(DiagnosticInfo));
        d.inner.resize(1);
        Get(d.inner.front());
    }
}

void Decoder::Get(DataValue& v) {
    // The variant inside takes a level of its own, so a data value with a value uses two levels of
    // the nesting limit.
    Nest nest(*this);
    v.mask = Number<std::uint8_t>();
    v.value = Variant{};
    if (v.mask & DataValue::kValue) Get(v.value);
    // From here on, a field whose bit is clear takes its default and consumes no input.
    v.status = (v.mask & DataValue::kStatus) ? static_cast<StatusCode>(Number<std::uint32_t>()) : StatusCode{};
    v.sourceTimestamp = (v.mask & DataValue::kSourceTimestamp) ? DateTime{Number<std::int64_t>()} : DateTime{};
    v.sourcePicoseconds = (v.mask & DataValue::kSourcePicoseconds) ? Number<std::uint16_t>() : 0;
    v.serverTimestamp = (v.mask & DataValue::kServerTimestamp) ? DateTime{Number<std::int64_t>()} : DateTime{};
    v.serverPicoseconds = (v.mask & DataValue::kServerPicoseconds) ? Number<std::uint16_t>() : 0;
}

// Works in two steps: small values are read and assigned directly, and larger ones are built
// inside the scalar. The type comes from the caller, as array elements carry none of their own.
void Decoder::GetScalar(BuiltinType type, Scalar& s) {
    switch (type) {
    case BuiltinType::Null: s = std::monostate{}; return;
    case BuiltinType::Boolean: s = Number<bool>(); return;
    case BuiltinType::SByte: s = Number<std::int8_t>(); return;
    case BuiltinType::Byte: s = Number<std::uint8_t>(); return;
    case BuiltinType::Int16: s = Number<std::int16_t>(); return;
    case BuiltinType::UInt16: s = Number<std::uint16_t>(); return;
    case BuiltinType::Int32: s = Number<std::int32_t>(); return;
    case BuiltinType::UInt32: s = Number<std::uint32_t>(); return;
    case BuiltinType::Int64: s = Number<std::int64_t>(); return;
    case BuiltinType::UInt64: s = Number<std::uint64_t>(); return;
    case BuiltinType::Float: s = Number<float>(); return;
    case BuiltinType::Double: s = Number<double>(); return;
    case BuiltinType::String: s = Bytes(); return;
    case BuiltinType::DateTime: s = DateTime{Number<std::int64_t>()}; return;
    case BuiltinType::StatusCode: s = StatusCode{Number<std::uint32_t>()}; return;
    default: break;
    }
    // The larger kinds are decoded in place, in their box.
    auto boxed = [&]<class T>(std::in_place_type_t<T>) {
        // Charged before emplace makes room for the value. The flat amount leaves out strings and
        // arrays inside it, which add their own charges as they are read.
        Charge(kBoxedBytes);
        Get(s.template emplace<T>());
    };
    switch (type) {
    case BuiltinType::Guid: boxed(std::in_place_type<Guid>); return;
    case BuiltinType::ByteString: boxed(std::in_place_type<ByteString>); return;
    case BuiltinType::XmlElement: boxed(std::in_place_type<XmlElement>); return;
    case BuiltinType::NodeId: boxed(std::in_place_type<Box<NodeId>>); return;
    case BuiltinType::ExpandedNodeId: boxed(std::in_place_type<Box<ExpandedNodeId>>); return;
    case BuiltinType::QualifiedName: boxed(std::in_place_type<Box<QualifiedName>>); return;
    case BuiltinType::LocalizedText: boxed(std::in_place_type<Box<LocalizedText>>); return;
    case BuiltinType::ExtensionObject: boxed(std::in_place_type<Box<ExtensionObject>>); return;
    case BuiltinType::DataValue: boxed(std::in_place_type<Box<DataValue>>); return;
    case BuiltinType::Variant: boxed(std::in_place_type<Box<Variant>>); return;
    case BuiltinType::DiagnosticInfo: boxed(std::in_place_type<Box<DiagnosticInfo>>); return;
    default: Fail(status::BadDecodingError, "an unknown built-in type");
    }
}

void Decoder::Get(Variant& v) {
    Nest nest(*this);
    const auto mask = Number<std::uint8_t>();
    const std::uint8_t typeId = mask & kTypeMask;
    // Six bits can hold ids up to 63, more than there are built-in types, so the range is checked
    // before the cast.
    if (typeId > kLastBuiltinType) Fail(status::BadDecodingError, "an unknown built-in type");
    const auto type = static_cast<BuiltinType>(typeId);
    // The caller may pass in a variant already used; both branches below leave no elements,
    // dimensions or scalar from before.
    v.dimensions.clear();
    v.array.clear();
    if (!(mask & kArrayFlag)) {
        if (mask & kDimensionsFlag) Fail(status::BadDecodingError, "dimensions of a scalar");
        v.isArray = false;
        v.arrayType = BuiltinType::Null;
        GetScalar(type, v.scalar);
        return;
    }
    v.isArray = true;
    v.arrayType = type;
    v.scalar = std::monostate{};
    // Pays for the scalar slots of the array. Elements of the larger kinds are charged again, one
    // by one, in GetScalar.
    const std::size_t n = ArrayLength(sizeof(Scalar));
    // Null elements take no input: an array of them is no value at all.
    if (type == BuiltinType::Null && n != 0) Fail(status::BadDecodingError, "an array of null values");
    v.array.resize(n);
    for (Scalar& s : v.array) GetScalar(type, s);
    // Dimensions follow the elements on the wire, so they can only be compared once the array is
    // read. Dimensions 2 and 3 go with six elements: the product runs 1, 2, 6. An empty list
    // starts from 0 and goes only with an empty array.
    if (mask & kDimensionsFlag) {
        Get(v.dimensions);
        // The dimensions must describe the elements there are.
        std::uint64_t product = v.dimensions.empty() ? 0 : 1;
        for (std::int32_t d : v.dimensions) {
            if (d < 0) Fail(status::BadDecodingError, "a negative array dimension");
            product = std::min<std::uint64_t>(product * static_cast<std::uint64_t>(d), std::uint64_t(1) << 40);
        }
        if (product != n) Fail(status::BadDecodingError, "array dimensions that do not match its length");
    }
}

}  // namespace orv::opc::ua
