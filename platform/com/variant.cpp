/*
 * Implements a tagged value whose vt_ decides which storage counts: numbers, pointers and objects
 * sit in the union s_, strings and arrays in h_. The copy and move operations keep object
 * reference counts in step with the number of variants holding the object. Conversion runs through
 * convertTo, which first resolves references with value(), then sends integer targets to
 * convertInt and handles floating-point and empty sources itself. setReferenced relies on
 * convertTo to get the exact target type before it stores through the pointer. The remaining
 * functions compare values and turn types, values and result codes into text.
 */
#include "platform/com/variant.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/com/dispatch.h"

namespace orv::com {

// Takes a reference of its own, so the caller keeps, and must still release, the one it has. A
// null pointer is allowed and yields a VT_DISPATCH variant without an object.
Variant::Variant(Dispatch* v) noexcept : vt_(VT_DISPATCH) {
    s_.disp = v;
    addRefDispatch();
}

// Kept out of the header, where Dispatch is only forward-declared, because release and addRef need
// the complete type.
void Variant::releaseDispatch() noexcept {
    if (s_.disp) s_.disp->release();
}
void Variant::addRefDispatch() noexcept {
    if (s_.disp) s_.disp->addRef();
}

// Copying s_ duplicates the raw pointer, so a held object needs one more count. A by-reference
// variant has the VT_BYREF bit set and fails this test: it borrows the caller's slot and counts
// nothing.
Variant::Variant(const Variant& o) : vt_(o.vt_), s_(o.s_), h_(o.h_) {
    if (vt_ == VT_DISPATCH) addRefDispatch();
}

// The object's count moves along with the pointer, so there is no addRef. The source must become
// VT_EMPTY, or its destructor would release the same reference again; h_ is reset too because a
// moved-from string would still occupy it.
Variant::Variant(Variant&& o) noexcept : vt_(o.vt_), s_(o.s_), h_(std::move(o.h_)) {
    o.vt_ = VT_EMPTY;
    o.s_.i = 0;
    o.h_ = std::monostate{};
}

Variant& Variant::operator=(const Variant& o) {
    if (this != &o) {
        // The copy is made before the old value is touched, so if copying a string or array
        // throws, this variant is unchanged.
        Variant copy(o);
        *this = std::move(copy);
    }
    return *this;
}

Variant& Variant::operator=(Variant&& o) noexcept {
    if (this != &o) {
        // Must come before s_ is overwritten, since the old object pointer would otherwise be lost
        // with its reference still counted.
        if (vt_ == VT_DISPATCH) releaseDispatch();
        vt_ = o.vt_;
        s_ = o.s_;
        h_ = std::move(o.h_);
        o.vt_ = VT_EMPTY;
        o.s_.i = 0;
        o.h_ = std::monostate{};
    }
    return *this;
}

// Cuts value to the width of vt and extends it back to 64 bits, the same form the constructors
// store and operator== compares. There is no range check: 300 as VT_UI1 becomes 44, and 40000 as
// VT_I2 becomes -25536. A type that is not listed gives an empty variant instead of an error.
Variant Variant::ofType(VarType vt, std::int64_t value) {
    Variant v;
    v.vt_ = vt;
    v.s_.i = value;
    switch (vt) {
    case VT_I2: v.s_.i = static_cast<std::int16_t>(value); break;
    case VT_I4:
    case VT_INT: v.s_.i = static_cast<std::int32_t>(value); break;
    case VT_UI1: v.s_.u = static_cast<std::uint8_t>(value); break;
    case VT_UI4: v.s_.u = static_cast<std::uint32_t>(value); break;
    case VT_BOOL: v.s_.i = value ? VARIANT_TRUE : VARIANT_FALSE; break;
    case VT_I8:
    case VT_UI8:
    case VT_INT_PTR: break;
    default: return Variant();
    }
    return v;
}

Variant Variant::value() const {
    if (!isByRef()) return *this;
    const VarType base = vt_ & ~VT_BYREF;
    // A null reference reads as empty, which convertTo then turns into 0, an empty string and so
    // on.
    if (!s_.p) return Variant();
    switch (base) {
    case VT_I2: return Variant(*static_cast<std::int16_t*>(s_.p));
    case VT_I4: return Variant(*static_cast<std::int32_t*>(s_.p));
    // The std::int32_t constructor would label the result VT_I4, so ofType is used to keep VT_INT.
    case VT_INT: return ofType(VT_INT, *static_cast<std::int32_t*>(s_.p));
    case VT_UI4: return Variant(*static_cast<std::uint32_t*>(s_.p));
    case VT_UI1: return Variant(*static_cast<std::uint8_t*>(s_.p));
    case VT_I8: return Variant(*static_cast<std::int64_t*>(s_.p));
    case VT_UI8: return Variant(*static_cast<std::uint64_t*>(s_.p));
    case VT_R4: return Variant(*static_cast<float*>(s_.p));
    case VT_R8: return Variant(*static_cast<double*>(s_.p));
    case VT_BOOL: return Variant(*static_cast<VariantBool*>(s_.p));
    case VT_INT_PTR: return Variant(*static_cast<IntPtr*>(s_.p));
    case VT_BSTR: return Variant(*static_cast<std::string*>(s_.p));
    case VT_DISPATCH: return Variant(*static_cast<Dispatch**>(s_.p));
    // The slot may itself be a reference, so this recurses until it reaches a by-value variant.
    case VT_VARIANT: return static_cast<Variant*>(s_.p)->value();
    case VT_ARRAY | VT_R4: return Variant(*static_cast<FloatArray*>(s_.p));
    case VT_ARRAY | VT_I4: return Variant(*static_cast<IntArray*>(s_.p));
    default: return Variant();
    }
}

namespace {

// Describes a type code as an integer kind; the defaults mean "not an integer".
struct IntInfo {
    bool isInt = false;
    bool isSigned = true;
    int bits = 0;
};

IntInfo intInfo(VarType vt) {
    switch (vt) {
    // Empty counts as an integer source so that it converts to 0. convertTo has to exclude it as a
    // target for the same reason.
    case VT_EMPTY: return {true, true, 64};
    case VT_I2: return {true, true, 16};
    case VT_BOOL: return {true, true, 16};
    case VT_I4:
    case VT_INT: return {true, true, 32};
    case VT_I8:
    case VT_INT_PTR: return {true, true, 64};
    case VT_UI1: return {true, false, 8};
    case VT_UI4: return {true, false, 32};
    case VT_UI8: return {true, false, 64};
    default: return {};
    }
}

// Integer target from an integer source: the value must fit, except that a
// source of the same width and the other signedness converts bit for bit.
HRESULT convertInt(const Variant& src, const IntInfo& from, VarType to, Variant& out) {
    const IntInfo target = intInfo(to);
    // Handled before the range checks because a boolean target accepts every integer: 5 becomes
    // true, stored as -1.
    if (to == VT_BOOL) {
        const bool nonZero = from.isSigned ? src.i8() != 0 : src.u8() != 0;
        out = Variant(nonZero);
        return S_OK;
    }
    // Limits of the target width; for 16 bits they are -32768, 32767 and 65535. The 64-bit case is
    // separate because shifting a 64-bit value by 64 is undefined.
    const std::int64_t smin = target.bits == 64 ? std::numeric_limits<std::int64_t>::min()
                                                : -(std::int64_t(1) << (target.bits - 1));
    const std::int64_t smax = target.bits == 64 ? std::numeric_limits<std::int64_t>::max()
                                                : (std::int64_t(1) << (target.bits - 1)) - 1;
    const std::uint64_t umax = target.bits == 64 ? std::numeric_limits<std::uint64_t>::max()
                                                 : (std::uint64_t(1) << target.bits) - 1;
    // Lets -1 as VT_I4 become 0xFFFFFFFF as VT_UI4, while -1 to VT_UI8 overflows because 32 and 64
    // bits differ.
    const bool sameWidth = from.bits == target.bits && src.type() != VT_EMPTY;
    std::int64_t bits = 0;
    if (from.isSigned) {
        const std::int64_t v = src.type() == VT_EMPTY ? 0 : src.i8();
        if (target.isSigned) {
            if (v < smin || v > smax) return DISP_E_OVERFLOW;
        } else if ((v < 0 || static_cast<std::uint64_t>(v) > umax) && !sameWidth) {
            return DISP_E_OVERFLOW;
        }
        bits = v;
    } else {
        const std::uint64_t v = src.u8();
        if (target.isSigned) {
            // With equal widths a value above smax passes and turns negative: 0xC0000000 from
            // VT_UI4 becomes -1073741824 as VT_I4, once ofType reinterprets the low 32 bits.
            if (v > static_cast<std::uint64_t>(smax) && !sameWidth) return DISP_E_OVERFLOW;
        } else if (v > umax) {
            return DISP_E_OVERFLOW;
        }
        bits = static_cast<std::int64_t>(v);
    }
    out = Variant::ofType(to, bits);
    return S_OK;
}

}  // namespace

// Writes out only on success, so a caller's variable survives a failed conversion. The result is
// by value when the source is a reference, and a by-reference target code then ends in
// DISP_E_TYPEMISMATCH.
HRESULT Variant::convertTo(VarType to, Variant& out) const {
    if (isByRef()) return value().convertTo(to, out);
    if (to == vt_ || to == VT_VARIANT) {
        out = *this;
        return S_OK;
    }
    const IntInfo from = intInfo(vt_);
    const IntInfo target = intInfo(to);
    if (target.isInt && to != VT_EMPTY) {
        if (from.isInt) return convertInt(*this, from, to, out);
        // Floating-point values are not rounded or truncated to integers; even 2.0 to VT_I4 is a
        // mismatch, as is a string of digits.
        return DISP_E_TYPEMISMATCH;
    }
    if (to == VT_R4 || to == VT_R8) {
        // Both targets go through double, which holds every float and 32-bit integer exactly;
        // 64-bit integers beyond 2^53 may be rounded.
        double d = 0;
        if (from.isInt) {
            if (vt_ == VT_EMPTY) d = 0;
            else d = from.isSigned ? static_cast<double>(s_.i) : static_cast<double>(s_.u);
        } else if (vt_ == VT_R4) {
            d = s_.r4;
        } else if (vt_ == VT_R8) {
            d = s_.r8;
        } else {
            return DISP_E_TYPEMISMATCH;
        }
        if (to == VT_R4) {
            // Only finite values can overflow, such as 1e300; infinities and NaN exist in float
            // too and pass through.
            if (std::isfinite(d) && std::fabs(d) > FLT_MAX) return DISP_E_OVERFLOW;
            out = Variant(static_cast<float>(d));
        } else {
            out = Variant(d);
        }
        return S_OK;
    }
    // Strings, arrays and objects convert only to their own type, which has already been handled
    // above.
    if (vt_ != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    // An empty variant reads as the empty value of every kind.
    switch (to) {
    case VT_BSTR: out = Variant(std::string()); return S_OK;
    case VT_DISPATCH: out = Variant(static_cast<Dispatch*>(nullptr)); return S_OK;
    case VT_ARRAY | VT_R4: out = Variant(FloatArray{}); return S_OK;
    case VT_ARRAY | VT_I4: out = Variant(IntArray{}); return S_OK;
    case VT_EMPTY: out = Variant(); return S_OK;
    default: return DISP_E_TYPEMISMATCH;
    }
}

// Const because only the pointed-at storage changes, not the variant itself.
HRESULT Variant::setReferenced(const Variant& v) const {
    if (!isByRef() || !s_.p) return E_POINTER;
    const VarType base = vt_ & ~VT_BYREF;
    // Stores v.value() so that the slot receives a by-value variant, even when v is itself a
    // reference. The slot's previous type does not matter.
    if (base == VT_VARIANT) {
        *static_cast<Variant*>(s_.p) = v.value();
        return S_OK;
    }
    Variant c;
    // Converting into a temporary first means that a failure leaves the caller's storage as it
    // was.
    if (HRESULT h = v.convertTo(base, c); h < 0) return h;
    switch (base) {
    case VT_I2: *static_cast<std::int16_t*>(s_.p) = static_cast<std::int16_t>(c.i8()); break;
    case VT_I4:
    case VT_INT: *static_cast<std::int32_t*>(s_.p) = static_cast<std::int32_t>(c.i8()); break;
    case VT_UI4: *static_cast<std::uint32_t*>(s_.p) = static_cast<std::uint32_t>(c.u8()); break;
    case VT_UI1: *static_cast<std::uint8_t*>(s_.p) = static_cast<std::uint8_t>(c.u8()); break;
    case VT_I8: *static_cast<std::int64_t*>(s_.p) = c.i8(); break;
    case VT_UI8: *static_cast<std::uint64_t*>(s_.p) = c.u8(); break;
    case VT_R4: *static_cast<float*>(s_.p) = c.r4(); break;
    case VT_R8: *static_cast<double*>(s_.p) = c.r8(); break;
    case VT_BOOL: *static_cast<VariantBool*>(s_.p) = static_cast<VariantBool>(static_cast<std::int16_t>(c.i8())); break;
    case VT_INT_PTR: *static_cast<IntPtr*>(s_.p) = static_cast<IntPtr>(c.i8()); break;
    case VT_BSTR: *static_cast<std::string*>(s_.p) = c.str(); break;
    // The slot needs its own count because c drops its reference on return. The old pointer is
    // released, so the slot must hold null or a counted object before the call; an uninitialized
    // pointer would be released as well.
    case VT_DISPATCH: {
        auto** slot = static_cast<Dispatch**>(s_.p);
        Dispatch* d = c.dispatch();
        if (d) d->addRef();
        if (*slot) (*slot)->release();
        *slot = d;
        break;
    }
    case VT_ARRAY | VT_R4: *static_cast<FloatArray*>(s_.p) = c.floatArray(); break;
    case VT_ARRAY | VT_I4: *static_cast<IntArray*>(s_.p) = c.intArray(); break;
    default: return DISP_E_TYPEMISMATCH;
    }
    return S_OK;
}

// No coercion takes place: 5 as VT_I4 and 5 as VT_UI4 are unequal. Objects compare by identity,
// and a NaN is not equal even to itself.
bool operator==(const Variant& a, const Variant& b) {
    if (a.vt_ != b.vt_) return false;
    if (a.isByRef()) return a.s_.p == b.s_.p;
    switch (a.vt_) {
    case VT_EMPTY: return true;
    // A float fills only four bytes of the union, so it is compared through its own member and not
    // through the 64-bit one.
    case VT_R4: return a.s_.r4 == b.s_.r4;
    case VT_R8: return a.s_.r8 == b.s_.r8;
    case VT_DISPATCH: return a.s_.disp == b.s_.disp;
    case VT_BSTR:
    case VT_ARRAY | VT_R4:
    case VT_ARRAY | VT_I4: return a.h_ == b.h_;
    default: return a.s_.i == b.s_.i;
    }
}

// The flags are masked off to name the base type and then appended as suffixes, so 0x6003 gives
// "I4[]*". An unlisted code keeps its number, as in "VT13".
std::string varTypeName(VarType vt) {
    std::string base;
    switch (vt & VT_TYPEMASK) {
    case VT_EMPTY: base = "EMPTY"; break;
    case VT_I2: base = "I2"; break;
    case VT_I4: base = "I4"; break;
    case VT_R4: base = "R4"; break;
    case VT_R8: base = "R8"; break;
    case VT_BSTR: base = "BSTR"; break;
    case VT_DISPATCH: base = "DISPATCH"; break;
    case VT_BOOL: base = "BOOL"; break;
    case VT_VARIANT: base = "VARIANT"; break;
    case VT_UI1: base = "UI1"; break;
    case VT_UI4: base = "UI4"; break;
    case VT_I8: base = "I8"; break;
    case VT_UI8: base = "UI8"; break;
    case VT_INT: base = "INT"; break;
    case VT_VOID: base = "VOID"; break;
    case VT_INT_PTR: base = "INT_PTR"; break;
    default: base = "VT" + std::to_string(vt & VT_TYPEMASK); break;
    }
    if (vt & VT_ARRAY) base += "[]";
    if (vt & VT_BYREF) base += "*";
    return base;
}

// A reference prints as "ref" without being followed, so a dangling pointer is not read here.
// Arrays show only their element count, and true appears as "BOOL:-1".
std::string Variant::toDebugString() const {
    std::string s = varTypeName(vt_) + ":";
    if (isByRef()) return s + "ref";
    switch (vt_) {
    case VT_EMPTY: return s;
    case VT_R4: return s + std::to_string(s_.r4);
    case VT_R8: return s + std::to_string(s_.r8);
    case VT_BSTR: return s + "\"" + str() + "\"";
    case VT_UI1:
    case VT_UI4:
    case VT_UI8: return s + std::to_string(s_.u);
    case VT_DISPATCH: return s + (s_.disp ? "object" : "null");
    case VT_ARRAY | VT_R4: return s + std::to_string(floatArray().size());
    case VT_ARRAY | VT_I4: return s + std::to_string(intArray().size());
    default: return s + std::to_string(s_.i);
    }
}

std::string hresultText(HRESULT h) {
    // "0x", eight digits and the terminator need 11 bytes.
    char code[16];
    std::snprintf(code, sizeof code, "0x%08X", static_cast<std::uint32_t>(h));
    const char* text = nullptr;
    switch (h) {
    case S_OK: text = "success"; break;
    case S_FALSE: text = "false"; break;
    case E_NOTIMPL: text = "not implemented"; break;
    case E_NOINTERFACE: text = "interface not supported"; break;
    case E_POINTER: text = "invalid pointer"; break;
    case E_FAIL: text = "unspecified failure"; break;
    case E_OUTOFMEMORY: text = "out of memory"; break;
    case E_INVALIDARG: text = "invalid argument"; break;
    case DISP_E_MEMBERNOTFOUND: text = "member not found"; break;
    case DISP_E_TYPEMISMATCH: text = "type mismatch"; break;
    case DISP_E_UNKNOWNNAME: text = "unknown name"; break;
    case DISP_E_EXCEPTION: text = "exception in the member"; break;
    case DISP_E_OVERFLOW: text = "value out of range"; break;
    case DISP_E_BADPARAMCOUNT: text = "wrong number of arguments"; break;
    case CLASS_E_CLASSNOTAVAILABLE: text = "class not available from the library"; break;
    case REGDB_E_CLASSNOTREG: text = "class not registered"; break;
    case SELFREG_E_TYPELIB: text = "type library registration failed"; break;
    case SELFREG_E_CLASS: text = "class registration failed"; break;
    case CO_E_CLASSSTRING: text = "invalid class string"; break;
    case CO_E_DLLNOTFOUND: text = "component library not found"; break;
    case CO_E_ERRORINDLL: text = "component library cannot be used"; break;
    default: break;
    }
    // A code without a known text is returned as the bare hex number.
    return text ? std::string(code) + " (" + text + ")" : std::string(code);
}

}  // namespace orv::com
