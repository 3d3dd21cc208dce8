/*
 * Translates values, types, timestamps and status codes between OPC UA and the COM variants and
 * qualities of classic OPC. VarTypeOf is the hub for values: it names the variant type that stands
 * for a built-in type, or VT_EMPTY if there is none. Going to COM, values are widened where that
 * type is wider. Coming back, a variant is first converted to that type, then checked against the
 * narrower range and only then cast down, and this order keeps the casts from changing a value. No
 * state is kept between calls.
 */
#include "platform/opc/ua/convert.h"

#include <cmath>
#include <limits>

namespace orv::opc::ua {

using namespace orv::com;

namespace {

struct QualityEntry {
    StatusCode status;
    Quality quality;
};
// Read in both directions, with the first match winning. Each status and each quality appears
// once, so a listed pair survives a round trip. Qualities must have their two low bits clear,
// because StatusFromQuality masks those off before it searches.
constexpr QualityEntry kQualities[] = {
    {status::Good, 0xC0},
    {status::GoodLocalOverride, 0xD8},
    {status::Uncertain, 0x40},
    {status::UncertainLastUsableValue, 0x44},
    {status::UncertainSensorNotAccurate, 0x50},
    {status::UncertainEngineeringUnitsExceeded, 0x54},
    {status::UncertainSubNormal, 0x58},
    {status::Bad, 0x00},
    {status::BadConfigurationError, 0x04},
    {status::BadNotConnected, 0x08},
    {status::BadDeviceFailure, 0x0C},
    {status::BadSensorFailure, 0x10},
    {status::BadCommunicationError, 0x18},
    {status::BadOutOfService, 0x1C},
    {status::BadWaitingForInitialData, 0x20},
};

// Days from 1601-01-01 to 1899-12-30, and FILETIME ticks a day.
constexpr double kDateEpochDays = 109'205;
// 86,400 seconds of 10,000,000 ticks each, a tick being 100 nanoseconds.
constexpr double kTicksPerDay = 864'000'000'000.0;

}  // namespace

// Looks for an exact entry first and falls back on the severity, so a status outside the table
// still comes out as plain good, uncertain or bad.
Quality QualityFromStatus(StatusCode s) {
    const StatusCode sub = SubCode(s);
    for (const QualityEntry& e : kQualities)
        if (e.status == sub) return e.quality;
    if (IsGood(s)) return OPC_QUALITY_GOOD;
    if (IsUncertain(s)) return OPC_QUALITY_UNCERTAIN;
    return OPC_QUALITY_BAD;
}

StatusCode StatusFromQuality(Quality quality) {
    const Quality q = quality & 0xFC;  // the limit bits have no status of their own
    for (const QualityEntry& e : kQualities)
        if (e.quality == q) return e.status;
    // Qualities outside the table keep only their top two bits. For example 0x14 has none of them
    // set and becomes Bad, as does the unused pattern 0x80.
    switch (q & 0xC0) {
    case 0xC0: return status::Good;
    case 0x40: return status::Uncertain;
    default: return status::Bad;
    }
}

// Only a good status whose code is zero becomes S_OK. Other good codes go through hr as the
// failures do, so their code is not lost.
HRESULT HresultFromStatus(StatusCode s) { return IsGood(s) && Code(s) == 0 ? S_OK : hr(Code(s)); }

// Arrays have just two counterparts, of floats and of 32-bit integers, so only element types that
// fit one of them without loss are accepted. Among scalars, SByte and UInt16 travel in a wider
// signed type, which is why Fits has to check them on the way back.
VarType VarTypeOf(BuiltinType type, bool array) {
    if (array) {
        switch (type) {
        case BuiltinType::Float: return VT_ARRAY | VT_R4;
        case BuiltinType::SByte:
        case BuiltinType::Byte:
        case BuiltinType::Int16:
        case BuiltinType::UInt16:
        case BuiltinType::Int32: return VT_ARRAY | VT_I4;
        default: return VT_EMPTY;
        }
    }
    switch (type) {
    case BuiltinType::Boolean: return VT_BOOL;
    case BuiltinType::SByte: return VT_I2;
    case BuiltinType::Byte: return VT_UI1;
    case BuiltinType::Int16: return VT_I2;
    case BuiltinType::UInt16: return VT_I4;
    case BuiltinType::Int32: return VT_I4;
    case BuiltinType::UInt32: return VT_UI4;
    case BuiltinType::Int64: return VT_I8;
    case BuiltinType::UInt64: return VT_UI8;
    case BuiltinType::Float: return VT_R4;
    case BuiltinType::Double: return VT_R8;
    case BuiltinType::String: return VT_BSTR;
    case BuiltinType::DateTime: return VT_R8;
    default: return VT_EMPTY;
    }
}

BuiltinType BuiltinOfDataType(const NodeId& dataType) {
    // Null stands for a type with no known counterpart; VarTypeOf turns it into VT_EMPTY, and
    // FromComVariant then refuses the write as a bad type.
    if (dataType.ns != 0 || dataType.kind != NodeId::Kind::Numeric) return BuiltinType::Null;
    const std::uint32_t n = dataType.numeric;
    // In namespace 0 the data type ids 1 to 13, Boolean to DateTime, equal the built-in type ids,
    // so the number can be cast directly.
    if (n >= 1 && n <= 13) return static_cast<BuiltinType>(n);
    switch (n) {
    case 290: return BuiltinType::Double;    // Duration
    case 294: return BuiltinType::DateTime;  // UtcTime
    case 288: return BuiltinType::UInt32;    // IntegerId
    case 289: return BuiltinType::UInt32;    // Counter
    case 295: return BuiltinType::String;    // LocaleId
    case 291: return BuiltinType::String;    // NumericRange
    default: return BuiltinType::Null;
    }
}

// Gives days since 1899-12-30 with the time of day as the fraction. Tick 0 becomes -109205, and
// 109205.5 days' worth of ticks becomes 0.5, noon of the first day.
double DateOf(DateTime t) { return static_cast<double>(Ticks(t)) / kTicksPerDay - kDateEpochDays; }

DateTime DateTimeOf(double days) {
    // Rounded rather than cut off, because the division in DateOf can leave a result slightly
    // below the whole tick.
    const double ticks = std::round((days + kDateEpochDays) * kTicksPerDay);
    // Written as a negation so that NaN, which fails every comparison, also ends up as 0 along
    // with dates before 1601.
    if (!(ticks > 0)) return DateTime{0};
    // The largest int64 becomes 2^63 as a double, which no longer fits the type. Hence >= and not
    // >: the cast below is reached only by values that fit.
    if (ticks >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) return DateTime{std::numeric_limits<std::int64_t>::max()};
    return DateTime{static_cast<std::int64_t>(ticks)};
}

namespace {

// The type chosen for each kind must agree with VarTypeOf. Kinds without a counterpart, such as
// Guid or NodeId, return false and leave out untouched.
bool ScalarToCom(const Scalar& s, orv::com::Variant& out) {
    switch (TypeOf(s)) {
    case BuiltinType::Null: out = orv::com::Variant(); return true;
    case BuiltinType::Boolean: out = orv::com::Variant(std::get<bool>(s)); return true;
    case BuiltinType::SByte: out = orv::com::Variant(static_cast<std::int16_t>(std::get<std::int8_t>(s))); return true;
    case BuiltinType::Byte: out = orv::com::Variant(std::get<std::uint8_t>(s)); return true;
    case BuiltinType::Int16: out = orv::com::Variant(std::get<std::int16_t>(s)); return true;
    case BuiltinType::UInt16: out = orv::com::Variant(static_cast<std::int32_t>(std::get<std::uint16_t>(s))); return true;
    case BuiltinType::Int32: out = orv::com::Variant(std::get<std::int32_t>(s)); return true;
    case BuiltinType::UInt32: out = orv::com::Variant(std::get<std::uint32_t>(s)); return true;
    // std::int64_t is long on some platforms and long long on others; the cast settles which
    // constructor is meant.
    case BuiltinType::Int64: out = orv::com::Variant(static_cast<long long>(std::get<std::int64_t>(s))); return true;
    case BuiltinType::UInt64:
        out = orv::com::Variant(static_cast<unsigned long long>(std::get<std::uint64_t>(s)));
        return true;
    case BuiltinType::Float: out = orv::com::Variant(std::get<float>(s)); return true;
    case BuiltinType::Double: out = orv::com::Variant(std::get<double>(s)); return true;
    case BuiltinType::String: out = orv::com::Variant(std::get<std::string>(s)); return true;
    case BuiltinType::DateTime: out = orv::com::Variant(DateOf(std::get<DateTime>(s))); return true;
    default: return false;
    }
}

// Covers just the element types that VarTypeOf maps to an array of 32-bit integers, so the result
// fits an int32. Other kinds give 0.
std::int64_t IntOf(const Scalar& s) {
    switch (TypeOf(s)) {
    case BuiltinType::SByte: return std::get<std::int8_t>(s);
    case BuiltinType::Byte: return std::get<std::uint8_t>(s);
    case BuiltinType::Int16: return std::get<std::int16_t>(s);
    case BuiltinType::UInt16: return std::get<std::uint16_t>(s);
    case BuiltinType::Int32: return std::get<std::int32_t>(s);
    default: return 0;
    }
}

// The kinds that travel in a wider variant type must fit their own width.
bool Fits(const orv::com::Variant& v, BuiltinType type) {
    // A value of 200 converts to VT_I2 without trouble but is no SByte, so it is refused here. The
    // other types have a variant type of their own width and need no second check.
    switch (type) {
    case BuiltinType::SByte: return v.i8() >= -128 && v.i8() <= 127;
    case BuiltinType::UInt16: return v.i8() >= 0 && v.i8() <= 65535;
    default: return true;
    }
}

// Meant for failed results only: an overflow means the value was out of range, and other failures
// mean the type was wrong.
HRESULT FromConversion(HRESULT h) { return h == DISP_E_OVERFLOW ? OPC_E_RANGE : OPC_E_BADTYPE; }

// A converted variant (of VarTypeOf(type)) as the scalar of that type.
Scalar ScalarOf(const orv::com::Variant& v, BuiltinType type) {
    // The casts do not check anything, so Fits must have passed first; 200 cast to SByte would
    // come out as -56.
    switch (type) {
    case BuiltinType::Boolean: return v.i8() != 0;
    case BuiltinType::SByte: return static_cast<std::int8_t>(v.i8());
    case BuiltinType::Byte: return static_cast<std::uint8_t>(v.u8());
    case BuiltinType::Int16: return static_cast<std::int16_t>(v.i8());
    case BuiltinType::UInt16: return static_cast<std::uint16_t>(v.u8());
    case BuiltinType::Int32: return static_cast<std::int32_t>(v.i8());
    case BuiltinType::UInt32: return static_cast<std::uint32_t>(v.u8());
    case BuiltinType::Int64: return v.i8();
    case BuiltinType::UInt64: return v.u8();
    case BuiltinType::Float: return v.r4();
    case BuiltinType::Double: return v.r8();
    case BuiltinType::String: return v.str();
    case BuiltinType::DateTime: return DateTimeOf(v.r8());
    default: return std::monostate{};
    }
}

}  // namespace

bool ToComVariant(const Variant& value, orv::com::Variant& out) {
    // Cleared first, so a false return leaves an empty variant and not the caller's earlier value.
    out.clear();
    if (!value.isArray) return ScalarToCom(value.scalar, out);
    const VarType vt = VarTypeOf(value.arrayType, true);
    if (vt == (VT_ARRAY | VT_R4)) {
        FloatArray a;
        a.reserve(value.array.size());
        // Elements must hold the alternative that arrayType names; std::get throws
        // std::bad_variant_access for one that does not.
        for (const Scalar& s : value.array) a.push_back(std::get<float>(s));
        out = orv::com::Variant(std::move(a));
        return true;
    }
    if (vt == (VT_ARRAY | VT_I4)) {
        IntArray a;
        a.reserve(value.array.size());
        for (const Scalar& s : value.array) a.push_back(static_cast<std::int32_t>(IntOf(s)));
        out = orv::com::Variant(std::move(a));
        return true;
    }
    return false;
}

// The result in out counts only when S_OK is returned, since an array may fail partway through its
// elements.
HRESULT FromComVariant(const orv::com::Variant& in, BuiltinType type, bool array, Variant& out) {
    out = Variant{};
    const orv::com::Variant value = in.value();
    if (array) {
        const VarType vt = VarTypeOf(type, true);
        if (vt == VT_EMPTY) return OPC_E_BADTYPE;
        out.isArray = true;
        out.arrayType = type;
        // Floats are copied as they are, and only from a float array; there is no conversion
        // between float and integer arrays.
        if (value.type() == (VT_ARRAY | VT_R4) && type == BuiltinType::Float) {
            for (float f : value.floatArray()) out.array.emplace_back(f);
            return S_OK;
        }
        if (value.type() == (VT_ARRAY | VT_I4) && vt == (VT_ARRAY | VT_I4)) {
            // Each 32-bit element takes the same path as a single value: convert, check, cast. For
            // UInt16, an element of 70000 passes the conversion to VT_I4 and is then stopped by
            // Fits with OPC_E_RANGE.
            const VarType element = VarTypeOf(type, false);
            for (std::int32_t i : value.intArray()) {
                orv::com::Variant c;
                if (const HRESULT h = orv::com::Variant(i).convertTo(element, c); failed(h)) return FromConversion(h);
                if (!Fits(c, type)) return OPC_E_RANGE;
                out.array.push_back(ScalarOf(c, type));
            }
            return S_OK;
        }
        // The array flag and element type were already set above, so they are undone before
        // reporting the mismatch.
        out = Variant{};
        return OPC_E_BADTYPE;
    }
    const VarType vt = VarTypeOf(type, false);
    if (vt == VT_EMPTY) return OPC_E_BADTYPE;
    orv::com::Variant c;
    if (const HRESULT h = value.convertTo(vt, c); failed(h)) return FromConversion(h);
    // Catches what the wider type let through: -1 meant for a UInt16 is a valid VT_I4 but gives
    // OPC_E_RANGE here.
    if (!Fits(c, type)) return OPC_E_RANGE;
    out.scalar = ScalarOf(c, type);
    return S_OK;
}

}  // namespace orv::opc::ua
