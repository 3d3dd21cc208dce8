// The language's operators over Variants.

#include <cmath>
#include <cstdint>
#include <limits>

#include "platform/script/engine.h"

namespace orv::script {
namespace {

[[noreturn]] void fail(int number) { throw ScriptError::runtime(number); }

// Numeric ranks, widest last (Currency is more precise than Double, as the language has it).
enum Rank { RByte = 0, RInteger = 1, RLong = 2, RSingle = 3, RDouble = 4, RCurrency = 5, RDate = 6 };

Rank rankOf(const Variant& v) {
    switch (v.type()) {
    case VarType::Byte: return RByte;
    case VarType::Integer: return RInteger;
    case VarType::Long: return RLong;
    case VarType::Single: return RSingle;
    case VarType::Currency: return RCurrency;
    case VarType::Date: return RDate;
    default: return RDouble;
    }
}

double dblOf(const Variant& v) {
    switch (v.type()) {
    case VarType::Byte: return v.byteValue();
    case VarType::Integer: return v.integerValue();
    case VarType::Long: return v.longValue();
    case VarType::Single: return v.singleValue();
    case VarType::Currency: return static_cast<double>(v.currencyValue()) / 10000.0;
    default: return v.doubleValue();
    }
}

// + - * with a Currency operand: exact in ten-thousandths, error 6 past the range.
Variant currencyArith(Op op, const Variant& a, const Variant& b) {
    const std::int64_t x = a.toCurrency(), y = b.toCurrency();
    std::int64_t r = 0;
    switch (op) {
    case Op::Add:
        if (__builtin_add_overflow(x, y, &r)) fail(err::Overflow);
        return Variant::currency(r);
    case Op::Sub:
        if (__builtin_sub_overflow(x, y, &r)) fail(err::Overflow);
        return Variant::currency(r);
    default: {
        const __int128 p = static_cast<__int128>(x) * y;
        __int128 q = p / 10000;
        const __int128 rest = p % 10000;
        if (rest > 5000 || (rest == 5000 && (q & 1))) ++q;
        if (rest < -5000 || (rest == -5000 && (q & 1))) --q;
        if (q > INT64_MAX || q < INT64_MIN) fail(err::Overflow);
        return Variant::currency(static_cast<std::int64_t>(q));
    }
    }
}

// An integer result in the narrowest type at or above `rank` that holds it.
Variant intResult(std::int64_t r, Rank rank) {
    if (rank == RByte && r >= 0 && r <= 255) return Variant::byte(static_cast<std::uint8_t>(r));
    if (rank <= RInteger && r >= -32768 && r <= 32767) return Variant::integer(static_cast<std::int16_t>(r));
    if (r >= INT32_MIN && r <= INT32_MAX) return Variant(static_cast<std::int32_t>(r));
    return Variant(static_cast<double>(r));
}

Variant floatResult(double r, Rank rank) {
    if (!std::isfinite(r)) fail(err::Overflow);
    if (rank == RSingle) {
        if (std::fabs(r) > std::numeric_limits<float>::max()) return Variant(r);
        return Variant(static_cast<float>(r));
    }
    return Variant(r);
}

Variant dateResult(double r) {
    if (!(r >= -657434.0 && r < 2958466.0)) fail(err::Overflow);
    return Variant::date(r);
}

// Float rank of a mixed operation: Single only when no Long or Double is involved.
Rank floatRank(Rank a, Rank b) {
    if (a == RDouble || b == RDouble || a == RDate || b == RDate) return RDouble;
    if ((a == RSingle && b == RLong) || (a == RLong && b == RSingle)) return RDouble;
    return RSingle;
}

Variant arith(Op op, const Variant& a0, const Variant& b0) {
    const Variant a = a0.toNumeric();
    const Variant b = b0.toNumeric();
    if (a.isNull() || b.isNull()) return Variant::null();
    const Rank ra = rankOf(a), rb = rankOf(b);
    const Rank top = ra > rb ? ra : rb;
    if (top <= RLong) {
        const std::int64_t x = integralValue(a), y = integralValue(b);
        switch (op) {
        case Op::Add: return intResult(x + y, top);
        case Op::Sub: return intResult(x - y, top == RByte ? RInteger : top);
        case Op::Mul: return intResult(x * y, top);
        default: break;
        }
    }
    const double x = dblOf(a), y = dblOf(b);
    if (ra == RDate || rb == RDate) {
        if (op == Op::Add) return dateResult(x + y);
        if (op == Op::Sub) return ra == RDate && rb == RDate ? Variant(x - y) : dateResult(x - y);
    }
    if (ra == RCurrency || rb == RCurrency) return currencyArith(op, a, b);
    const Rank fr = floatRank(ra, rb);
    switch (op) {
    case Op::Add: return floatResult(x + y, fr);
    case Op::Sub: return floatResult(x - y, fr);
    case Op::Mul: return floatResult(x * y, fr);
    default: break;
    }
    fail(err::TypeMismatch);
}

Variant divide(const Variant& a0, const Variant& b0) {
    const Variant a = a0.toNumeric();
    const Variant b = b0.toNumeric();
    if (a.isNull() || b.isNull()) return Variant::null();
    const double x = dblOf(a), y = dblOf(b);
    if (y == 0) fail(x == 0 ? err::Overflow : err::DivisionByZero);
    const Rank ra = rankOf(a), rb = rankOf(b);
    const Rank fr = (ra == RSingle || rb == RSingle) && ra <= RSingle && rb <= RSingle && ra != RLong && rb != RLong ? RSingle : RDouble;
    return floatResult(x / y, fr);
}

// Integer rank of an integer-only operation: Integer unless a Long or wider takes part.
Rank integerRank(const Variant& a, const Variant& b) {
    auto small = [](const Variant& v) {
        return v.type() == VarType::Byte || v.type() == VarType::Integer;
    };
    if (a.type() == VarType::Byte && b.type() == VarType::Byte) return RByte;
    return small(a) && small(b) ? RInteger : RLong;
}

Variant intDivMod(Op op, const Variant& a0, const Variant& b0) {
    const Variant a = a0.toNumeric();
    const Variant b = b0.toNumeric();
    if (a.isNull() || b.isNull()) return Variant::null();
    const std::int64_t x = a.toLong(), y = b.toLong();
    if (y == 0) fail(err::DivisionByZero);
    const Rank r = integerRank(a, b);
    const std::int64_t q = op == Op::IntDiv ? x / y : x % y;
    if (q > INT32_MAX || q < INT32_MIN) fail(err::Overflow);
    return intResult(q, r);
}

Variant power(const Variant& a0, const Variant& b0) {
    const Variant a = a0.toNumeric();
    const Variant b = b0.toNumeric();
    if (a.isNull() || b.isNull()) return Variant::null();
    const double x = dblOf(a), y = dblOf(b);
    const double r = std::pow(x, y);
    if (std::isnan(r)) fail(err::InvalidCall);
    if (!std::isfinite(r)) fail(x == 0 ? err::DivisionByZero : err::Overflow);
    return Variant(r);
}

Variant concat(const Variant& a, const Variant& b) {
    if (a.isNull() && b.isNull()) return Variant::null();
    std::string s = a.isNull() ? std::string() : a.toString();
    const std::string t = b.isNull() ? std::string() : b.toString();
    if (s.size() + t.size() > kMaxStringBytes) fail(err::OutOfMemory);
    s += t;
    countWork(s.size());
    return Variant(std::move(s));
}

bool numericLike(const Variant& v) {
    switch (v.type()) {
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency:
    case VarType::Date:
    case VarType::Boolean:
    case VarType::Empty: return true;
    default: return false;
    }
}

int compareText(const std::string& a, const std::string& b, bool textMode) {
    if (!textMode) {
        const int c = a.compare(b);
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    const std::string ua = upperCase(a), ub = upperCase(b);
    const int c = ua.compare(ub);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int compareNumbers(double x, double y) { return x < y ? -1 : x > y ? 1 : 0; }

bool isFalse(const Variant& v) { return v.type() == VarType::Boolean ? !v.boolValue() : v.toLong() == 0; }
bool isTrue(const Variant& v) { return v.type() == VarType::Boolean ? v.boolValue() : v.toLong() == -1; }

// The logical operators read Empty as a Long 0.
Variant logicalOperand(const Variant& v) { return v.isEmpty() ? Variant(std::int32_t{0}) : v; }

// The type of a logical result: Boolean or Byte when both sides are, Integer
// when both fit one, Long otherwise.
VarType logicalType(const Variant& a, const Variant& b) {
    const VarType x = a.type(), y = b.type();
    if (x == y && (x == VarType::Boolean || x == VarType::Byte)) return x;
    auto small = [](VarType t) { return t == VarType::Boolean || t == VarType::Byte || t == VarType::Integer; };
    return small(x) && small(y) ? VarType::Integer : VarType::Long;
}

Variant logicalResult(std::int32_t r, VarType type) {
    switch (type) {
    case VarType::Boolean: return Variant(r != 0);
    case VarType::Byte: return Variant::byte(static_cast<std::uint8_t>(r));
    case VarType::Integer: return Variant::integer(static_cast<std::int16_t>(r));
    default: return Variant(r);
    }
}

// A logical operator with Null on a side: the other side decides when it can
// (False And Null is False, True Or Null is True, False Imp Null is True,
// Null Imp True is True), else the result is Null.
Variant logicalWithNull(Op op, const Variant& a, const Variant& b) {
    if (a.isNull() && b.isNull()) return Variant::null();
    const Variant& other = a.isNull() ? b : a;
    const VarType type = logicalType(other, other);
    switch (op) {
    case Op::And: return isFalse(other) ? logicalResult(0, type) : Variant::null();
    case Op::Or: return isTrue(other) ? logicalResult(-1, type) : Variant::null();
    case Op::Imp:
        if (a.isNull()) return isTrue(b) ? logicalResult(-1, type) : Variant::null();
        // A Byte keeps its width: the complement of its bits.
        if (a.type() == VarType::Byte) return Variant::byte(static_cast<std::uint8_t>(~a.byteValue()));
        return isFalse(a) ? logicalResult(-1, type) : Variant::null();
    default: return Variant::null();
    }
}

Variant logical(Op op, const Variant& a0, const Variant& b0) {
    if (a0.type() == VarType::Boolean && b0.type() == VarType::Boolean) {
        // The common case of conditions, without conversions.
        const bool x = a0.boolValue(), y = b0.boolValue();
        switch (op) {
        case Op::And: return Variant(x && y);
        case Op::Or: return Variant(x || y);
        case Op::Xor: return Variant(x != y);
        case Op::Eqv: return Variant(x == y);
        default: return Variant(!x || y);
        }
    }
    const Variant a = logicalOperand(a0.valueOf());
    const Variant b = logicalOperand(b0.valueOf());
    if (a.isNull() || b.isNull()) return logicalWithNull(op, a, b);
    const VarType type = logicalType(a, b);
    const std::int32_t x = a.type() == VarType::Boolean ? (a.boolValue() ? -1 : 0) : a.toNumeric().toLong();
    const std::int32_t y = b.type() == VarType::Boolean ? (b.boolValue() ? -1 : 0) : b.toNumeric().toLong();
    std::int32_t r = 0;
    switch (op) {
    case Op::And: r = x & y; break;
    case Op::Or: r = x | y; break;
    case Op::Xor: r = x ^ y; break;
    case Op::Eqv: r = ~(x ^ y); break;
    case Op::Imp: r = ~x | y; break;
    default: fail(err::TypeMismatch);
    }
    return logicalResult(r, type);
}

}  // namespace

int compareValues(const Variant& a0, const Variant& b0, bool aLit, bool bLit, bool textMode) {
    const Variant a = a0.valueOf();
    const Variant b = b0.valueOf();
    if (a.isArray() || b.isArray()) fail(err::TypeMismatch);
    if (a.isString() && b.isString()) return compareText(a.stringValue(), b.stringValue(), textMode);
    if (numericLike(a) && numericLike(b)) {
        if (a.isEmpty() && b.isEmpty()) return 0;
        if (a.type() == VarType::Currency && b.type() == VarType::Currency)
            return a.currencyValue() < b.currencyValue() ? -1 : a.currencyValue() > b.currencyValue() ? 1 : 0;
        return compareNumbers(a.toDouble(), b.toDouble());
    }
    // One side is a text, the other numeric-like. A literal keeps its type and
    // the other side is converted to it ("010" = CInt(10) compares texts, x = 10
    // compares numbers); a literal text wins over a literal number ("" = True
    // compares texts). Between values that are not literals a number is less
    // than a text, as it is when a text does not read as a number.
    const bool aStr = a.isString();
    const Variant& s = aStr ? a : b;
    const Variant& n = aStr ? b : a;
    const bool sLit = aStr ? aLit : bLit;
    const bool nLit = aStr ? bLit : aLit;
    int c = 1;
    double d;
    if (n.isEmpty()) {
        c = compareText(s.stringValue(), std::string(), textMode);
    } else if (sLit) {
        c = compareText(s.stringValue(), n.toString(), textMode);
    } else if (nLit && parseNumber(s.stringValue(), d)) {
        c = compareNumbers(d, n.toDouble());
    }
    return aStr ? c : -c;
}

Variant evalBinary(Op op, const Variant& a, const Variant& b, bool aLit, bool bLit) {
    switch (op) {
    case Op::Add: {
        const Variant x = a.valueOf(), y = b.valueOf();
        if (x.isString() && (y.isString() || y.isEmpty())) return concat(x, y);
        if (y.isString() && x.isEmpty()) return concat(x, y);
        return arith(op, x, y);
    }
    case Op::Sub:
    case Op::Mul: return arith(op, a, b);
    case Op::Div: return divide(a, b);
    case Op::IntDiv:
    case Op::Mod: return intDivMod(op, a, b);
    case Op::Pow: return power(a, b);
    case Op::Concat: return concat(a.valueOf(), b.valueOf());
    case Op::Eq:
    case Op::Ne:
    case Op::Lt:
    case Op::Gt:
    case Op::Le:
    case Op::Ge: {
        if (a.isNull() || b.isNull()) return Variant::null();
        const Variant x = a.valueOf(), y = b.valueOf();
        if (x.isNull() || y.isNull()) return Variant::null();
        const int c = compareValues(x, y, aLit, bLit);
        switch (op) {
        case Op::Eq: return Variant(c == 0);
        case Op::Ne: return Variant(c != 0);
        case Op::Lt: return Variant(c < 0);
        case Op::Gt: return Variant(c > 0);
        case Op::Le: return Variant(c <= 0);
        default: return Variant(c >= 0);
        }
    }
    case Op::Is: {
        if (!a.isObject() || !b.isObject()) fail(err::ObjectRequired);
        const HostObject* x = a.object();
        const HostObject* y = b.object();
        return Variant((x ? x->identity() : nullptr) == (y ? y->identity() : nullptr));
    }
    case Op::And:
    case Op::Or:
    case Op::Xor:
    case Op::Eqv:
    case Op::Imp: return logical(op, a, b);
    default: fail(err::TypeMismatch);
    }
}

Variant evalUnary(Op op, const Variant& a0) {
    const Variant a = a0.valueOf();
    if (a.isNull()) return Variant::null();
    if (op == Op::Not) {
        if (a.type() == VarType::Boolean) return Variant(!a.boolValue());
        if (a.isEmpty()) return Variant(std::int32_t{-1});
        const Variant n = a.toNumeric();
        if (n.type() == VarType::Byte) return Variant::byte(static_cast<std::uint8_t>(~n.byteValue()));
        if (n.type() == VarType::Integer) return Variant::integer(static_cast<std::int16_t>(~n.integerValue()));
        return Variant(~n.toLong());
    }
    const Variant n = a.toNumeric();
    switch (n.type()) {
    case VarType::Byte: return Variant::integer(static_cast<std::int16_t>(-n.byteValue()));
    case VarType::Integer: return intResult(-static_cast<std::int64_t>(n.integerValue()), RInteger);
    case VarType::Long: return intResult(-static_cast<std::int64_t>(n.longValue()), RLong);
    case VarType::Single: return Variant(-n.singleValue());
    case VarType::Currency:
        if (n.currencyValue() == INT64_MIN) fail(err::Overflow);
        return Variant::currency(-n.currencyValue());
    case VarType::Date: return dateResult(-n.doubleValue());
    default: return Variant(-n.doubleValue());
    }
}

}  // namespace orv::script
