// The texts of an item: its value, the name of its type, its quality and
// the local time of its last value.
#include <cstdio>
#include <ctime>

#include "host/opc/kelo/client.h"

namespace kelo {

namespace {

// Type codes of OPC values that the component layer's variant names no constant for.
constexpr VarType VT_NULL = 1, VT_CY = 6, VT_DATE = 7, VT_ERROR = 10, VT_UNKNOWN = 13, VT_DECIMAL = 14,
                  VT_I1 = 16, VT_UI2 = 18, VT_UINT = 23, VT_HRESULT = 25, VT_PTR = 26, VT_SAFEARRAY = 27,
                  VT_CARRAY = 28, VT_USERDEFINED = 29, VT_LPSTR = 30, VT_LPWSTR = 31, VT_RECORD = 36,
                  VT_UINT_PTR = 38, VT_FILETIME = 64, VT_BLOB = 65, VT_STREAM = 66, VT_STORAGE = 67,
                  VT_STREAMED_OBJECT = 68, VT_STORED_OBJECT = 69, VT_BLOB_OBJECT = 70, VT_CF = 71, VT_CLSID = 72,
                  VT_VERSIONED_STREAM = 73, VT_BSTR_BLOB = 0xFFF, VT_VECTOR = 0x1000;

// One row of a table that NameOf scans; name points to a string literal, which lets the tables be
// constexpr.
struct Named {
    unsigned code;
    const char* name;
};

// Codes are compared whole: VT_ARRAY on its own has a row, but VT_ARRAY combined with VT_I2
// matches none and is named undefined.
constexpr Named kTypeNames[] = {
    {orv::com::VT_EMPTY, "VT_EMPTY"}, {VT_NULL, "VT_NULL"}, {orv::com::VT_I2, "VT_I2"},
    {orv::com::VT_I4, "VT_I4"}, {orv::com::VT_R4, "VT_R4"}, {orv::com::VT_R8, "VT_R8"}, {VT_CY, "VT_CY"},
    {VT_DATE, "VT_DATE"}, {orv::com::VT_BSTR, "VT_BSTR"}, {orv::com::VT_DISPATCH, "VT_DISPATCH"},
    {VT_ERROR, "VT_ERROR"}, {orv::com::VT_BOOL, "VT_BOOL"}, {orv::com::VT_VARIANT, "VT_VARIANT"},
    {VT_UNKNOWN, "VT_UNKNOWN"}, {VT_DECIMAL, "VT_DECIMAL"}, {VT_I1, "VT_I1"}, {orv::com::VT_UI1, "VT_UI1"},
    {VT_UI2, "VT_UI2"}, {orv::com::VT_UI4, "VT_UI4"}, {orv::com::VT_I8, "VT_I8"}, {orv::com::VT_UI8, "VT_UI8"},
    {orv::com::VT_INT, "VT_INT"}, {VT_UINT, "VT_UINT"}, {orv::com::VT_VOID, "VT_VOID"},
    {VT_HRESULT, "VT_HRESULT"}, {VT_PTR, "VT_PTR"}, {VT_SAFEARRAY, "VT_SAFEARRAY"}, {VT_CARRAY, "VT_CARRAY"},
    {VT_USERDEFINED, "VT_USERDEFINED"}, {VT_LPSTR, "VT_LPSTR"}, {VT_LPWSTR, "VT_LPWSTR"},
    {VT_RECORD, "VT_RECORD"}, {orv::com::VT_INT_PTR, "VT_INT_PTR"}, {VT_UINT_PTR, "VT_UINT_PTR"},
    {VT_FILETIME, "VT_FILETIME"}, {VT_BLOB, "VT_BLOB"}, {VT_STREAM, "VT_STREAM"}, {VT_STORAGE, "VT_STORAGE"},
    {VT_STREAMED_OBJECT, "VT_STREAMED_OBJECT"}, {VT_STORED_OBJECT, "VT_STORED_OBJECT"},
    {VT_BLOB_OBJECT, "VT_BLOB_OBJECT"}, {VT_CF, "VT_CF"}, {VT_CLSID, "VT_CLSID"},
    {VT_VERSIONED_STREAM, "VT_VERSIONED_STREAM"}, {VT_BSTR_BLOB, "VT_BSTR_BLOB"}, {VT_VECTOR, "VT_VECTOR"},
    {orv::com::VT_ARRAY, "VT_ARRAY"}, {orv::com::VT_BYREF, "VT_BYREF"},
};

// Also matched whole, with no masking of bits: 192 gives GOOD, while 193 has no row and gives
// undefined.
constexpr Named kQualityNames[] = {
    {0, "BAD"},          {4, "CONFIG_ERROR"},   {8, "NOT_CONNECTED"},
    {12, "DEVICE_FAILURE"}, {16, "SENSOR_FAILURE"}, {20, "LAST_KNOWN"},
    {24, "COMM_FAILURE"}, {28, "OUT_OF_SERVICE"}, {32, "WAITING_FOR_INITIAL_DATA"},
    {64, "UNCERTAIN"},   {68, "LAST_USABLE"},   {80, "SENSOR_CAL"},
    {84, "EGU_EXCEEDED"}, {88, "SUB_NORMAL"},   {192, "GOOD"},
    {216, "LOCAL_OVERRIDE"},
};

// A linear scan of [begin, end) in which the first row with the code wins.
std::string NameOf(const Named* begin, const Named* end, unsigned code) {
    for (const Named* n = begin; n != end; ++n)
        if (n->code == code) return n->name;
    return "undefined";
}

// digits fills the star in format, so the format must take an int and then a double. The longest
// text of 17 significant digits, such as -1.2345678901234567e-308, has 24 characters and fits the
// buffer. The decimal separator follows the C locale.
std::string Printed(const char* format, int digits, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, digits, value);
    return buffer;
}

}  // namespace

// The type argument picks the form of the text; the variant's own type only decides how its number
// is read.
std::string value_text(VarType type, const Variant& value) {
    using namespace orv::com;
    // These are flags that can be joined to a base type, so they are tested as bits, before the
    // value is read as a number.
    if (type & (VT_ARRAY | VT_BYREF | VT_VECTOR)) return "unsupported";
    // An integer of its own width and sign, whatever width the variant carries it in.
    const std::int64_t bits = value.type() == VT_R4 ? std::int64_t(value.r4())
                              : value.type() == VT_R8 ? std::int64_t(value.r8())
                                                      : value.i8();
    // Each cast keeps the low bits of its width: 65535 prints as -1 for VT_I2 but as 65535 for
    // VT_UI2. The 8-bit results are promoted to int by to_string, so they print as numbers and not
    // as characters.
    switch (type) {
    case VT_EMPTY: return {};
    case VT_I1: return std::to_string(std::int8_t(bits));
    case VT_UI1: return std::to_string(std::uint8_t(bits));
    case VT_I2: return std::to_string(std::int16_t(bits));
    case VT_UI2: return std::to_string(std::uint16_t(bits));
    case VT_I4:
    case VT_INT: return std::to_string(std::int32_t(bits));
    case VT_UI4:
    case VT_UINT: return std::to_string(std::uint32_t(bits));
    case VT_I8: return std::to_string(bits);
    case VT_UI8: return std::to_string(std::uint64_t(bits));
    // Nine significant digits bring a float back exactly, and 17 do so for a double. The price is
    // visible rounding: 0.1 as a float prints as 0.100000001. A value that does not convert prints
    // as 0.
    case VT_R4: return Printed("%.*g", 9, value.to<double>().value_or(0));
    case VT_R8: return Printed("%.*lg", 17, value.to<double>().value_or(0));
    // No conversion is tried: a variant holding anything but a string gives an empty text.
    case VT_BSTR: return value.type() == VT_BSTR ? value.str() : std::string();
    case VT_BOOL: return bits != 0 ? "true" : "false";
    default: return "unsupported";
    }
}

std::string type_text(VarType type) { return NameOf(std::begin(kTypeNames), std::end(kTypeNames), type); }

std::string quality_text(Quality quality) {
    return NameOf(std::begin(kQualityNames), std::end(kQualityNames), quality);
}

std::string time_text(FileTime stamp) {
    if (stamp <= 0) return {};
    const std::int64_t unixMs = orv::opc::UnixMsFromFileTime(stamp);
    // Rounds down, also before 1970, where plain division would round towards zero: -1 ms gives
    // (-1 - 999) / 1000 = -1, and -1000 ms gives -1999 / 1000 = -1 as well.
    const std::time_t seconds = std::time_t(unixMs >= 0 ? unixMs / 1000 : (unixMs - 999) / 1000);
    std::tm local{};
    // The result goes into the caller's own tm, so threads formatting times at once do not
    // overwrite each other's.
    if (!localtime_r(&seconds, &local)) return {};
    char date[255], time[255];
    // strftime returns 0 when the text does not fit, and the buffer's content is then unspecified,
    // so it must not be used. Both formats follow the C locale's time settings.
    if (std::strftime(date, sizeof date, "%x", &local) == 0) return {};
    if (std::strftime(time, sizeof time, "%X", &local) == 0) return {};
    return std::string(date) + " " + time;
}

}  // namespace kelo
