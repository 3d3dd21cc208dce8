#pragma once
// The value that travels through dispatch calls and events: the value kinds the
// component protocol uses, by-reference out-parameters, and the coercions callers
// rely on (an unsigned where a signed integer is declared, a double where a float
// is declared). Type codes keep their customary numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "platform/com/hresult.h"

namespace orv::com {

class Dispatch;

using VarType = std::uint16_t;
inline constexpr VarType VT_EMPTY = 0;
inline constexpr VarType VT_I2 = 2;
inline constexpr VarType VT_I4 = 3;
inline constexpr VarType VT_R4 = 4;
inline constexpr VarType VT_R8 = 5;
inline constexpr VarType VT_BSTR = 8;
inline constexpr VarType VT_DISPATCH = 9;
inline constexpr VarType VT_BOOL = 11;
inline constexpr VarType VT_VARIANT = 12;
inline constexpr VarType VT_UI1 = 17;
inline constexpr VarType VT_UI4 = 19;
inline constexpr VarType VT_I8 = 20;
inline constexpr VarType VT_UI8 = 21;
inline constexpr VarType VT_INT = 22;
// A pointer-sized integer: addresses that the protocol once passed as 32-bit integers.
inline constexpr VarType VT_INT_PTR = 37;
inline constexpr VarType VT_ARRAY = 0x2000;
inline constexpr VarType VT_BYREF = 0x4000;
inline constexpr VarType VT_TYPEMASK = 0x0FFF;
// "void": the result type of a member that returns nothing (catalogue only).
inline constexpr VarType VT_VOID = 24;

// The boolean of the protocol: true is -1.
enum class VariantBool : std::int16_t { False = 0, True = -1 };
inline constexpr std::int16_t VARIANT_TRUE = -1;
inline constexpr std::int16_t VARIANT_FALSE = 0;
constexpr VariantBool toVariantBool(bool b) { return b ? VariantBool::True : VariantBool::False; }
constexpr bool fromVariantBool(VariantBool b) { return b != VariantBool::False; }

// A pointer-sized integer (VT_INT_PTR) as a type of its own, so that members can
// declare an address argument distinctly from a 64-bit integer.
enum class IntPtr : std::intptr_t {};
inline IntPtr toIntPtr(const void* p) { return static_cast<IntPtr>(reinterpret_cast<std::intptr_t>(p)); }
template <class T>
T* fromIntPtr(IntPtr v) {
    return reinterpret_cast<T*>(static_cast<std::intptr_t>(v));
}

using FloatArray = std::vector<float>;
using IntArray = std::vector<std::int32_t>;

// A short name of a type code ("I4", "BSTR", "I4*", "R4[]").
std::string varTypeName(VarType vt);

class Variant {
public:
    Variant() noexcept { s_.i = 0; }
    Variant(std::int16_t v) noexcept : vt_(VT_I2) { s_.i = v; }
    Variant(std::int32_t v) noexcept : vt_(VT_I4) { s_.i = v; }
    Variant(std::uint32_t v) noexcept : vt_(VT_UI4) { s_.u = v; }
    Variant(std::uint8_t v) noexcept : vt_(VT_UI1) { s_.u = v; }
    Variant(long v) noexcept : vt_(VT_I8) { s_.i = v; }
    Variant(long long v) noexcept : vt_(VT_I8) { s_.i = v; }
    Variant(unsigned long v) noexcept : vt_(VT_UI8) { s_.u = v; }
    Variant(unsigned long long v) noexcept : vt_(VT_UI8) { s_.u = v; }
    Variant(float v) noexcept : vt_(VT_R4) { s_.r4 = v; }
    Variant(double v) noexcept : vt_(VT_R8) { s_.r8 = v; }
    Variant(bool v) noexcept : vt_(VT_BOOL) { s_.i = v ? VARIANT_TRUE : VARIANT_FALSE; }
    Variant(VariantBool v) noexcept : vt_(VT_BOOL) { s_.i = static_cast<std::int16_t>(v); }
    Variant(IntPtr v) noexcept : vt_(VT_INT_PTR) { s_.i = static_cast<std::intptr_t>(v); }
    Variant(const char* v) : vt_(VT_BSTR), h_(std::string(v ? v : "")) { s_.i = 0; }
    Variant(std::string_view v) : vt_(VT_BSTR), h_(std::string(v)) { s_.i = 0; }
    Variant(std::string v) noexcept : vt_(VT_BSTR), h_(std::move(v)) { s_.i = 0; }
    // Holds a reference to the object (released when the variant lets go).
    Variant(Dispatch* v) noexcept;
    Variant(FloatArray v) noexcept : vt_(VT_ARRAY | VT_R4), h_(std::move(v)) { s_.i = 0; }
    Variant(IntArray v) noexcept : vt_(VT_ARRAY | VT_I4), h_(std::move(v)) { s_.i = 0; }

    // An integer of the given kind (VT_I2, VT_I4, VT_INT, VT_UI1, VT_UI4, VT_I8, VT_UI8, VT_INT_PTR).
    static Variant ofType(VarType vt, std::int64_t value);

    // By-reference out-parameters: the variant points at the caller's storage.
    static Variant ref(std::int16_t* p) { return Variant(VT_BYREF | VT_I2, p); }
    static Variant ref(std::int32_t* p) { return Variant(VT_BYREF | VT_I4, p); }
    static Variant ref(std::uint32_t* p) { return Variant(VT_BYREF | VT_UI4, p); }
    static Variant ref(std::uint8_t* p) { return Variant(VT_BYREF | VT_UI1, p); }
    static Variant ref(std::int64_t* p) { return Variant(VT_BYREF | VT_I8, p); }
    static Variant ref(std::uint64_t* p) { return Variant(VT_BYREF | VT_UI8, p); }
    static Variant ref(float* p) { return Variant(VT_BYREF | VT_R4, p); }
    static Variant ref(double* p) { return Variant(VT_BYREF | VT_R8, p); }
    static Variant ref(VariantBool* p) { return Variant(VT_BYREF | VT_BOOL, p); }
    static Variant ref(IntPtr* p) { return Variant(VT_BYREF | VT_INT_PTR, p); }
    static Variant ref(std::string* p) { return Variant(VT_BYREF | VT_BSTR, p); }
    // The pointed-to slot holds a reference of its own; writing through releases the old one.
    static Variant ref(Dispatch** p) { return Variant(VT_BYREF | VT_DISPATCH, p); }
    static Variant ref(Variant* p) { return Variant(VT_BYREF | VT_VARIANT, p); }
    static Variant ref(FloatArray* p) { return Variant(VT_BYREF | VT_ARRAY | VT_R4, p); }
    static Variant ref(IntArray* p) { return Variant(VT_BYREF | VT_ARRAY | VT_I4, p); }

    Variant(const Variant& o);
    Variant(Variant&& o) noexcept;
    Variant& operator=(const Variant& o);
    Variant& operator=(Variant&& o) noexcept;
    ~Variant() {
        if (vt_ == VT_DISPATCH) releaseDispatch();
    }

    // Replaces the value; integers and floats without a detour through a temporary.
    template <class T>
    [[gnu::always_inline]] void assign(T&& v) {
        using D = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<D, std::int32_t> || std::is_same_v<D, float> || std::is_same_v<D, double> ||
                      std::is_same_v<D, std::int16_t> || std::is_same_v<D, std::uint32_t> ||
                      std::is_same_v<D, std::uint8_t> || std::is_same_v<D, IntPtr> || std::is_same_v<D, long>) {
            if (vt_ == VT_DISPATCH || h_.index() != 0) {
                *this = Variant(v);
                return;
            }
            Variant t(v);
            vt_ = t.vt_;
            s_ = t.s_;
        } else {
            *this = Variant(std::forward<T>(v));
        }
    }

    VarType type() const { return vt_; }
    bool isEmpty() const { return vt_ == VT_EMPTY; }
    bool isByRef() const { return (vt_ & VT_BYREF) != 0; }
    void clear() { *this = Variant(); }

    // Direct reads without coercion; valid only for the matching type().
    std::int32_t i4() const { return static_cast<std::int32_t>(s_.i); }
    std::int64_t i8() const { return s_.i; }
    std::uint64_t u8() const { return s_.u; }
    float r4() const { return s_.r4; }
    double r8() const { return s_.r8; }
    const std::string& str() const { return std::get<std::string>(h_); }
    Dispatch* dispatch() const { return s_.disp; }
    const FloatArray& floatArray() const { return std::get<FloatArray>(h_); }
    const IntArray& intArray() const { return std::get<IntArray>(h_); }
    void* refPointer() const { return s_.p; }

    // The value this variant holds, or for a by-reference variant the value it
    // points at, as a by-value variant.
    Variant value() const;

    // The value converted to another type (by-reference variants are read through).
    // DISP_E_TYPEMISMATCH when the kinds do not convert, DISP_E_OVERFLOW when the
    // value does not fit. Same-width signed and unsigned integers convert bit for bit.
    HRESULT convertTo(VarType to, Variant& out) const;

    // Typed reads with the same coercions.
    template <class T>
    std::optional<T> to() const;

    // Writes through a by-reference variant, converting value to the pointed-at
    // type; a VT_VARIANT reference takes the value as it is.
    HRESULT setReferenced(const Variant& value) const;

    // Same type and same value (by-reference variants compare their pointers).
    friend bool operator==(const Variant& a, const Variant& b);

    std::string toDebugString() const;

private:
    Variant(VarType vt, void* p) noexcept : vt_(vt) { s_.p = p; }
    void releaseDispatch() noexcept;
    void addRefDispatch() noexcept;

    VarType vt_ = VT_EMPTY;
    union {
        std::int64_t i;
        std::uint64_t u;
        double r8;
        float r4;
        void* p;
        Dispatch* disp;
    } s_;
    std::variant<std::monostate, std::string, FloatArray, IntArray> h_;
};

// The type code that stands for a C++ type in member signatures and typed reads.
template <class T>
struct VarTypeOf;
template <> struct VarTypeOf<std::int16_t> { static constexpr VarType value = VT_I2; };
template <> struct VarTypeOf<std::int32_t> { static constexpr VarType value = VT_I4; };
template <> struct VarTypeOf<std::uint32_t> { static constexpr VarType value = VT_UI4; };
template <> struct VarTypeOf<std::uint8_t> { static constexpr VarType value = VT_UI1; };
template <> struct VarTypeOf<std::int64_t> { static constexpr VarType value = VT_I8; };
template <> struct VarTypeOf<std::uint64_t> { static constexpr VarType value = VT_UI8; };
template <> struct VarTypeOf<float> { static constexpr VarType value = VT_R4; };
template <> struct VarTypeOf<double> { static constexpr VarType value = VT_R8; };
template <> struct VarTypeOf<bool> { static constexpr VarType value = VT_BOOL; };
template <> struct VarTypeOf<VariantBool> { static constexpr VarType value = VT_BOOL; };
template <> struct VarTypeOf<IntPtr> { static constexpr VarType value = VT_INT_PTR; };
template <> struct VarTypeOf<std::string> { static constexpr VarType value = VT_BSTR; };
template <> struct VarTypeOf<Dispatch*> { static constexpr VarType value = VT_DISPATCH; };
template <> struct VarTypeOf<Variant> { static constexpr VarType value = VT_VARIANT; };
template <> struct VarTypeOf<FloatArray> { static constexpr VarType value = VT_ARRAY | VT_R4; };
template <> struct VarTypeOf<IntArray> { static constexpr VarType value = VT_ARRAY | VT_I4; };
template <> struct VarTypeOf<void> { static constexpr VarType value = VT_VOID; };

namespace detail {
template <class T>
T readAs(const Variant& v);
}

template <class T>
std::optional<T> Variant::to() const {
    constexpr VarType want = VarTypeOf<T>::value;
    if constexpr (std::is_same_v<T, Variant>) {
        return value();
    } else {
        if (vt_ == want) return detail::readAs<T>(*this);
        Variant tmp;
        if (convertTo(want, tmp) < 0) return std::nullopt;
        return detail::readAs<T>(tmp);
    }
}

namespace detail {
template <class T>
T readAs(const Variant& v) {
    if constexpr (std::is_same_v<T, bool>) return v.i8() != 0;
    else if constexpr (std::is_same_v<T, VariantBool>) return static_cast<VariantBool>(static_cast<std::int16_t>(v.i8()));
    else if constexpr (std::is_same_v<T, IntPtr>) return static_cast<IntPtr>(v.i8());
    else if constexpr (std::is_same_v<T, std::uint64_t> || std::is_same_v<T, std::uint32_t> || std::is_same_v<T, std::uint8_t>)
        return static_cast<T>(v.u8());
    else if constexpr (std::is_integral_v<T>) return static_cast<T>(v.i8());
    else if constexpr (std::is_same_v<T, float>) return v.r4();
    else if constexpr (std::is_same_v<T, double>) return v.r8();
    else if constexpr (std::is_same_v<T, std::string>) return v.str();
    else if constexpr (std::is_same_v<T, Dispatch*>) return v.dispatch();
    else if constexpr (std::is_same_v<T, FloatArray>) return v.floatArray();
    else if constexpr (std::is_same_v<T, IntArray>) return v.intArray();
}
}  // namespace detail

}  // namespace orv::com
