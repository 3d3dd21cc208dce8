// The language's built-in functions and vb* constants.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "platform/script/datetime.h"
#include "platform/script/engine.h"

namespace orv::script {
namespace {

using Args = std::span<Variant>;

// Raises a runtime error by its number, with an optional detail such as the function's name. Being
// noreturn, it may end a chain of choices: in fnDateAdd the last else calls it, so `seconds` has a
// value on each path that goes on.
[[noreturn]] void fail(int number, std::string_view detail = {}) { throw ScriptError::runtime(number, detail); }

// Functions that call this keep their rows in kBuiltins, so a script that uses one gets a
// permission error with the function's name in it. ScriptError is built directly here because the
// message is composed on the spot and not taken from an error number.
[[noreturn]] void refuse(const char* what) {
    throw ScriptError(err::PermissionDenied,
                      std::string("Permission denied: ") + what + " is not available to project scripts",
                      std::string(kRuntimeSource));
}

// An optional argument counts as left out when the list is too short and also when Empty was
// passed, so both give the default. The size is tested first, which makes this usable with any
// index.
bool given(Args a, std::size_t i) { return a.size() > i && !a[i].isEmpty(); }
// Reads the argument without a bounds check: the index must be a required argument, or the caller
// must have tested the size or given() before.
Variant val(Args a, std::size_t i) { return a[i].valueOf(); }

double bankers(double d) {
    double r = std::round(d);
    if (std::fabs(d - std::trunc(d)) == 0.5) r = 2.0 * std::round(d / 2.0);
    return r;
}

// Reads back a number printed by formatDouble (independent of the C locale).
double decimal(const std::string& s) {
    double d = 0;
    // The success flag is dropped because both callers pass text that formatDouble printed from a
    // value they had tested to be finite.
    parseNumber(s, d);
    return d;
}

// Only the value 1 (vbTextCompare) selects the compare that ignores case; an omitted argument or
// another number means an exact compare.
bool textCompare(Args a, std::size_t i) { return given(a, i) && a[i].toLong() == 1; }

std::string limited(std::string s) {
    // The limit counts UTF-8 bytes, not characters, so a Cyrillic text reaches it with half as
    // many letters as an English one.
    if (s.size() > kMaxStringBytes) fail(err::OutOfMemory);
    return s;
}

// ---------------------------------------------------------------- prompts

struct PromptPause {
    // Stands on the stack while a dialog is open and takes the time it lived off the run's time
    // budget. The work is in the destructor, so the wait is also excluded when the prompt throws.
    // It holds a reference, so the engine must outlive it.
    explicit PromptPause(Engine& e) : e(e), start(std::chrono::steady_clock::now()) {}
    ~PromptPause() { e.excludeFromBudget(std::chrono::steady_clock::now() - start); }
    Engine& e;
    std::chrono::steady_clock::time_point start;
};

PromptService& prompt(Engine& e, const char* what) {
    // The pointer is null for a script that runs without a user interface; the error then names
    // the function the script called.
    PromptService* p = e.promptService();
    if (!p)
        throw ScriptError(err::PermissionDenied, std::string("Permission denied: ") + what + " needs a user interface, and this script has none",
                          std::string(kRuntimeSource));
    return *p;
}

Variant fnMsgBox(Engine& e, Args a) {
    // The arguments are converted before the pause begins, so that only the wait for the user is
    // excluded from the budget. It also means that a bad argument is reported before a missing
    // user interface.
    const std::string text = val(a, 0).toString();
    const int buttons = given(a, 1) ? a[1].toLong() : 0;
    const std::string title = given(a, 2) ? val(a, 2).toString() : std::string();
    PromptService& p = prompt(e, "MsgBox");
    PromptPause pause(e);
    return Variant(static_cast<std::int32_t>(p.messageBox(text, buttons, title)));
}

Variant fnInputBox(Engine& e, Args a) {
    const std::string text = val(a, 0).toString();
    const std::string title = given(a, 1) ? val(a, 1).toString() : std::string();
    const std::string def = given(a, 2) ? val(a, 2).toString() : std::string();
    PromptService& p = prompt(e, "InputBox");
    // The pause starts only once a prompt service is known to exist and ends when the function
    // returns.
    PromptPause pause(e);
    auto answer = p.inputBox(text, title, def);
    // No answer becomes an empty text, so a script can't tell it from an answer that was left
    // empty.
    return Variant(answer ? *answer : std::string());
}

// ---------------------------------------------------------------- arrays and types

const ArrayData& arrayArg(Args a, std::size_t i) {
    // A null pointer means the argument isn't an array. The reference handed back points into the
    // argument's own data, so callers use it only during the call.
    const ArrayData* d = a[i].arrayData();
    if (!d) fail(err::TypeMismatch);
    return *d;
}

// Serves UBound and LBound. Dimensions are numbered from 1 in scripts and from 0 in dims. The
// upper bound comes from the count: lower 0 with 11 items gives 10, and an empty dimension with
// lower 0 gives -1. An array without dimensions fails the range test even for dimension 1.
Variant bound(Args a, bool upper) {
    const ArrayData& d = arrayArg(a, 0);
    const std::int32_t dim = a.size() > 1 ? a[1].toLong() : 1;
    if (dim < 1 || static_cast<std::size_t>(dim) > d.dims.size()) fail(err::SubscriptOutOfRange);
    const ArrayBound& b = d.dims[static_cast<std::size_t>(dim - 1)];
    return Variant(upper ? b.lower + b.count - 1 : b.lower);
}
Variant fnUBound(Engine&, Args a) { return bound(a, true); }
Variant fnLBound(Engine&, Args a) { return bound(a, false); }

Variant fnArray(Engine&, Args a) {
    std::vector<Variant> items;
    items.reserve(a.size());
    for (auto& v : a) items.push_back(v.copyForAssign());
    return Variant::array(std::move(items));
}

Variant fnIsArray(Engine&, Args a) { return Variant(a[0].isArray()); }
Variant fnIsEmpty(Engine&, Args a) { return Variant(a[0].isEmpty()); }
Variant fnIsNull(Engine&, Args a) { return Variant(a[0].isNull()); }
Variant fnIsObject(Engine&, Args a) { return Variant(a[0].isObject()); }

// Answers whether a value can be used as a number. Empty counts as numeric, while Null, dates and
// arrays end in the default case and give False. A text is numeric when parseNumber accepts it,
// and the parsed number itself is thrown away.
Variant fnIsNumeric(Engine&, Args a) {
    Variant v = a[0];
    if (v.isObject()) {
        try {
            // An object is judged by its default value. Reading that may fail, and a question such
            // as this should answer False then and not stop the script.
            v = v.valueOf();
        } catch (const ScriptError&) {
            return Variant(false);
        }
    }
    switch (v.type()) {
    case VarType::Empty:
    case VarType::Boolean:
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Currency: return Variant(true);
    case VarType::String: {
        double d;
        return Variant(parseNumber(v.stringValue(), d));
    }
    default: return Variant(false);
    }
}

// The argument is looked at as it stands, without valueOf, so an object gives False even if its
// default value is a date.
Variant fnIsDate(Engine&, Args a) {
    const Variant& v = a[0];
    if (v.type() == VarType::Date) return Variant(true);
    if (v.isString()) {
        double d;
        return Variant(parseDate(v.stringValue(), d));
    }
    return Variant(false);
}

Variant fnTypeName(Engine&, Args a) {
    const Variant& v = a[0];
    switch (v.type()) {
    case VarType::Empty: return Variant("Empty");
    case VarType::Null: return Variant("Null");
    case VarType::Boolean: return Variant("Boolean");
    case VarType::Byte: return Variant("Byte");
    case VarType::Integer: return Variant("Integer");
    case VarType::Long: return Variant("Long");
    case VarType::Single: return Variant("Single");
    case VarType::Double: return Variant("Double");
    case VarType::Currency: return Variant("Currency");
    case VarType::Date: return Variant("Date");
    case VarType::String: return Variant("String");
    // An object variable may hold no object; the null pointer must be tested before typeName is
    // called on it.
    case VarType::Object: return Variant(v.object() ? v.object()->typeName() : std::string("Nothing"));
    case VarType::Array: return Variant("Variant()");
    default: return Variant("Unknown");
    }
}

// An Integer, as the language gives its subtype codes.
Variant fnVarType(Engine&, Args a) {
    const Variant& v = a[0];
    // Arrays report vbArray + vbVariant, 8192 + 12 = 8204, whatever their items hold.
    if (v.isArray()) return Variant::integer(0x2000 | 12);
    // The enumerator's own number goes out to the script, so the values of VarType must stay equal
    // to the constants in findConstant, such as vbString = 8.
    return Variant::integer(static_cast<std::int16_t>(v.type()));
}

// ---------------------------------------------------------------- conversions

Variant fnCInt(Engine&, Args a) { return Variant::integer(a[0].toInteger()); }
Variant fnCLng(Engine&, Args a) { return Variant(a[0].toLong()); }
Variant fnCSng(Engine&, Args a) { return Variant(a[0].toSingle()); }
Variant fnCDbl(Engine&, Args a) { return Variant(a[0].toDouble()); }
Variant fnCStr(Engine&, Args a) { return Variant(a[0].toString()); }
Variant fnCBool(Engine&, Args a) { return Variant(a[0].toBool()); }
// Byte, Date and Currency need named factories, because the plain constructor picks the subtype
// from the C++ type: an int32 becomes a Long and a double a Double.
Variant fnCByte(Engine&, Args a) { return Variant::byte(a[0].toByte()); }
Variant fnCDate(Engine&, Args a) { return Variant::date(a[0].toDate()); }
Variant fnCCur(Engine&, Args a) { return Variant::currency(a[0].toCurrency()); }

// ---------------------------------------------------------------- mathematics

// Applies f keeping whole-number subtypes as they are.
template <class F>
Variant roundLike(const Variant& v0, F f) {
    // Shared by Int and Fix, which differ only in f. The default value is read first and Null is
    // passed through before toNumeric is asked for a number.
    const Variant v = v0.valueOf();
    if (v.isNull()) return Variant::null();
    const Variant n = v.toNumeric();
    switch (n.type()) {
    case VarType::Byte:
    case VarType::Integer:
    case VarType::Long: return n;
    case VarType::Single: return Variant(static_cast<float>(f(n.singleValue())));
    case VarType::Date: return Variant::date(f(n.doubleValue()));
    case VarType::Currency: {
        // Whole units of a Currency: f decides between the two whole numbers around it.
        const std::int64_t cy = n.currencyValue();
        // Currency is held in ten-thousandths. C++ division goes toward zero, so a negative
        // remainder takes one more off to get the whole number below: -1.5 is -15000, the quotient
        // is -1, the remainder -5000, and down is -2.
        const std::int64_t down = cy / 10000 - (cy % 10000 < 0 ? 1 : 0);
        const double whole = f(static_cast<double>(down) + static_cast<double>(cy - down * 10000) / 10000.0);
        // The result of f only picks a side, and the value is rebuilt from whole numbers. For
        // -1.5, floor gives -2, which equals down; trunc gives -1, so down + 1 is taken and -10000
        // is stored.
        return Variant::currency((whole == static_cast<double>(down) ? down : down + 1) * 10000);
    }
    default: return Variant(f(n.doubleValue()));
    }
}

// Int goes to the lower whole number and Fix toward zero: Int(-2.5) is -3 and Fix(-2.5) is -2.
Variant fnInt(Engine&, Args a) { return roundLike(a[0], [](double d) { return std::floor(d); }); }
Variant fnFix(Engine&, Args a) { return roundLike(a[0], [](double d) { return std::trunc(d); }); }

Variant fnAbs(Engine&, Args a) {
    const Variant v = val(a, 0);
    if (v.isNull()) return Variant::null();
    const Variant n = v.toNumeric();
    switch (n.type()) {
    case VarType::Byte: return n;
    case VarType::Integer:
        // The lowest Integer has no positive twin in 16 bits, so the result widens to a Long. The
        // Long case below does the same by moving to a Double.
        if (n.integerValue() == -32768) return Variant(static_cast<std::int32_t>(32768));
        return Variant::integer(static_cast<std::int16_t>(std::abs(n.integerValue())));
    case VarType::Long:
        if (n.longValue() == INT32_MIN) return Variant(2147483648.0);
        return Variant(std::abs(n.longValue()));
    case VarType::Single: return Variant(std::fabs(n.singleValue()));
    case VarType::Currency:
        // Currency has no wider subtype to move to, so its lowest value is an overflow. The test
        // must come before std::abs, which is undefined for that value.
        if (n.currencyValue() == INT64_MIN) fail(err::Overflow);
        return Variant::currency(std::abs(n.currencyValue()));
    default: return Variant(std::fabs(n.toDouble()));
    }
}

Variant fnSgn(Engine&, Args a) {
    const Variant v = val(a, 0);
    if (v.isNull()) return Variant::null();
    const double d = v.toDouble();
    return Variant::integer(static_cast<std::int16_t>(d > 0 ? 1 : d < 0 ? -1 : 0));
}

// Rounds halves to the even digit and keeps the subtype where it can: whole numbers come back
// untouched, Single and Currency are converted back at the end, and everything else leaves as a
// Double.
Variant fnRound(Engine&, Args a) {
    const Variant v = val(a, 0);
    if (v.isNull()) return Variant::null();
    const std::int32_t digits = a.size() > 1 ? a[1].toLong() : 0;
    if (digits < 0) fail(err::InvalidCall, "Round");
    const Variant n = v.toNumeric();
    if (n.type() == VarType::Byte || n.type() == VarType::Integer || n.type() == VarType::Long) return n;
    const double d = n.toDouble();
    double r;
    if (digits == 0) {
        r = bankers(d);
    } else if (digits > 15) {
        // Beyond 15 decimals the scaling would add more error than the rounding removes, so the
        // value is returned as it is.
        r = d;
    } else {
        const double scale = std::pow(10.0, digits);
        // The scaled value is rounded to 15 significant digits first, so that
        // 2.675 (stored as 2.67499999...) rounds as it is written.
        if (std::isfinite(d * scale)) {
            // For 2.675 with two digits the product 267.49999999999997 prints as 267.5, bankers
            // turns that into 268, and the result is 2.68. Without the trip through text the half
            // would be lost and the result would be 2.67.
            const double scaled = decimal(formatDouble(d * scale, 15));
            r = bankers(scaled) / scale;
        } else {
            // Reached when scaling overflows to infinity. A double that large has no decimals left
            // to round.
            r = d;
        }
    }
    if (n.type() == VarType::Single) return Variant(static_cast<float>(r));
    if (n.type() == VarType::Currency) return Variant::currency(currencyFromDouble(r));
    return Variant(r);
}

double number(Args a, std::size_t i) { return val(a, i).toDouble(); }

// Keeps NaN and infinity out of scripts by turning them into errors: Exp(1000) is infinite in a
// double and so raises Overflow.
Variant mathResult(double r) {
    if (std::isnan(r)) fail(err::InvalidCall);
    if (std::isinf(r)) fail(err::Overflow);
    return Variant(r);
}

Variant fnSqr(Engine&, Args a) {
    const double d = number(a, 0);
    // Tested before the call so that the error can name Sqr; mathResult would report the NaN
    // without saying where it came from.
    if (d < 0) fail(err::InvalidCall, "Sqr");
    return Variant(std::sqrt(d));
}
Variant fnExp(Engine&, Args a) { return mathResult(std::exp(number(a, 0))); }
Variant fnLog(Engine&, Args a) {
    const double d = number(a, 0);
    // Zero is refused along with the negatives, as its logarithm would be minus infinity.
    if (d <= 0) fail(err::InvalidCall, "Log");
    return Variant(std::log(d));
}
Variant fnSin(Engine&, Args a) { return mathResult(std::sin(number(a, 0))); }
Variant fnCos(Engine&, Args a) { return mathResult(std::cos(number(a, 0))); }
Variant fnTan(Engine&, Args a) { return mathResult(std::tan(number(a, 0))); }
Variant fnAtn(Engine&, Args a) { return mathResult(std::atan(number(a, 0))); }

// One step of a linear congruential generator with 24 bits of state. The product may wrap at 32
// bits without harm, because the mask keeps only the low 24 bits and those don't depend on what
// was lost.
std::uint32_t nextRnd(std::uint32_t s) { return (s * 0x43FD43FDu + 0xC39EC3u) & 0xFFFFFFu; }

Variant fnRnd(Engine& e, Args a) {
    if (!a.empty()) {
        // The sign of the argument picks the behaviour: zero repeats the current number without
        // moving on, a negative number reseeds first, and a positive one acts like no argument.
        const float x = static_cast<float>(a[0].toDouble());
        // The last number given, which before the first call is the seed's own value.
        if (x == 0) return Variant(static_cast<float>(e.rndState) / 16777216.0f);
        if (x < 0) {
            std::uint32_t bits;
            std::memcpy(&bits, &x, sizeof bits);
            // The new state depends on the argument alone, so the same negative number restarts
            // the same sequence each time. The top byte is added in because the mask would
            // otherwise drop it.
            e.rndState = (bits + (bits >> 24)) & 0xFFFFFFu;
        }
    }
    e.rndState = nextRnd(e.rndState);
    // A state of 24 bits fits a Single exactly, so the largest result is 16777215 / 16777216 and 1
    // is not reached.
    return Variant(static_cast<float>(e.rndState) / 16777216.0f);
}

Variant fnRandomize(Engine& e, Args a) {
    double seed;
    if (!a.empty()) {
        seed = a[0].toDouble();
    } else {
        const auto now = std::chrono::system_clock::now().time_since_epoch();
        // Without an argument the seed is the number of seconds into the current UTC day, with
        // microseconds as the fraction.
        seed = static_cast<double>(std::chrono::duration_cast<std::chrono::microseconds>(now).count() % 86400000000LL) / 1e6;
    }
    std::uint64_t bits;
    std::memcpy(&bits, &seed, sizeof bits);
    // Only the upper half of the double's bits is used, folded to 16 bits by the XOR on the next
    // line.
    std::uint32_t hi = static_cast<std::uint32_t>(bits >> 32);
    hi = (hi ^ (hi >> 16)) & 0xFFFFu;
    // The 16 seed bits replace the upper part of the state and the low 8 bits stay. The same seed
    // therefore repeats a sequence only from the same earlier state; calling Rnd with a negative
    // number just before Randomize fixes that state.
    e.rndState = (e.rndState & 0xFFu) | (hi << 8);
    return {};
}

// Common to Hex and Oct. Negative numbers are shown as their two's complement bits, which is why
// the width of the subtype matters. Null gives Null and Empty gives "0".
Variant radix(Args a, int base) {
    const Variant v = val(a, 0);
    if (v.isNull()) return Variant::null();
    if (v.isEmpty()) return Variant("0");
    const Variant n = v.toNumeric();
    std::uint32_t bits;
    if (n.type() == VarType::Integer || n.type() == VarType::Byte) {
        // Small subtypes are cut to 16 bits, so an Integer -1 gives FFFF in Hex, while a Long -1
        // takes the other branch and gives FFFFFFFF.
        bits = static_cast<std::uint16_t>(n.toInteger());
    } else {
        bits = static_cast<std::uint32_t>(n.toLong());
    }
    // The loop below would leave an empty text for zero.
    if (bits == 0) return Variant("0");
    std::string out;
    while (bits) {
        const unsigned d = bits % static_cast<unsigned>(base);
        out += static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
        bits /= static_cast<unsigned>(base);
    }
    // Digits come out lowest first: 26 in base 16 yields "A" and then "1", and reversing makes it
    // "1A".
    std::reverse(out.begin(), out.end());
    return Variant(std::move(out));
}
Variant fnHex(Engine&, Args a) { return radix(a, 16); }
Variant fnOct(Engine&, Args a) { return radix(a, 8); }

// ---------------------------------------------------------------- text

// The text of an argument, or nullopt for Null.
std::optional<std::string> text(Args a, std::size_t i) {
    const Variant v = val(a, i);
    if (v.isNull()) return std::nullopt;
    return v.toString();
}

// Reads a length argument and refuses negatives, so that callers can cast the result to size_t
// without it turning into a huge number.
std::int32_t count(Args a, std::size_t i, const char* fn) {
    const std::int32_t n = a[i].toLong();
    if (n < 0) fail(err::InvalidCall, fn);
    return n;
}

Variant fnLen(Engine&, Args a) {
    auto s = text(a, 0);
    if (!s) return Variant::null();
    // Lengths and positions are counted in code points, so a character outside the 16-bit range
    // counts as one. Left, Mid, InStr and the others use the same unit through Text32.
    return Variant(static_cast<std::int32_t>(codePointCount(*s)));
}

// The code points of a text (upper-cased for a text compare), charged to the
// run's memory budget while they live.
struct Text32 {
    // The number of code points can't exceed the number of UTF-8 bytes, so the byte size gives an
    // upper bound for the charge before anything is converted. Folding replaces each code point by
    // exactly one other, so positions in a folded text also hold for the original.
    explicit Text32(std::string_view s, bool folded = false)
        : charge((s.size() + 1) * sizeof(char32_t)), cp(toCodePoints(s)) {
        countWork(s.size());
        if (folded)
            for (auto& c : cp) c = toUpper(c);
    }
    // Must stay declared before cp: members are initialised in this order, so the memory is
    // charged before the buffer is allocated.
    MemoryCharge charge;
    std::u32string cp;
};

// The largest size_t, which can't be a real position. Callers must test for it before they add 1
// to make a script position.
constexpr std::size_t kNotFound = std::size_t(-1);

// The first position at or after `from` (backward: the last at or before it)
// where needle starts in hay, or kNotFound. The characters compared count
// against the time budget, so a search that would take long ends at the deadline.
template <class C>
std::size_t search(std::basic_string_view<C> hay, std::basic_string_view<C> needle, std::size_t from, bool backward = false) {
    // An empty needle matches at `from` without any comparing. Callers that loop over matches must
    // rule it out first, since they would find the same place again and again.
    const std::size_t m = needle.size();
    if (m == 0) return from <= hay.size() ? from : kNotFound;
    // This test must come before the subtraction below, which would wrap round for a needle longer
    // than the text.
    if (hay.size() < m) return kNotFound;
    const std::size_t last = hay.size() - m;
    if (backward) from = std::min(from, last);
    else if (from > last) return kNotFound;
    // The number of starting places to try. With 10 characters, a needle of 3 and from = 5, last
    // is 7: forward tries 5, 6 and 7, and backward tries the six places from 5 down to 0.
    const std::size_t positions = backward ? from + 1 : last - from + 1;
    std::size_t work = 0, found = kNotFound;
    for (std::size_t n = 0; n < positions; ++n) {
        const std::size_t p = backward ? from - n : from + n;
        std::size_t k = 0;
        while (k < m && hay[p + k] == needle[k]) ++k;
        // One is added for each starting place, so that places where the first character already
        // differs are charged too.
        work += k + 1;
        if (k == m) {
            found = p;
            break;
        }
        // Work is reported in portions, which keeps the inner loop free of a call for each
        // position while a long search still notices the deadline. The rest is reported after the
        // loop.
        if (work >= 65536) {
            countWork(work);
            work = 0;
        }
    }
    countWork(work);
    return found;
}

Variant fnLeft(Engine&, Args a) {
    auto s = text(a, 0);
    // The count is checked before Null is returned, so Left(Null, -1) is an error and not Null.
    // Right and Mid keep the same order.
    const std::int32_t n = count(a, 1, "Left");
    if (!s) return Variant::null();
    const Text32 t(*s);
    // A count beyond the end is fine, since substr cuts it to what is there.
    return Variant(fromCodePoints(std::u32string_view(t.cp).substr(0, static_cast<std::size_t>(n))));
}

Variant fnRight(Engine&, Args a) {
    auto s = text(a, 0);
    const std::int32_t n = count(a, 1, "Right");
    if (!s) return Variant::null();
    const Text32 t(*s);
    // The minimum is needed here, as the start is computed by subtraction and a count above the
    // length would wrap round.
    const std::size_t k = std::min(t.cp.size(), static_cast<std::size_t>(n));
    return Variant(fromCodePoints(std::u32string_view(t.cp).substr(t.cp.size() - k)));
}

Variant fnMid(Engine&, Args a) {
    auto s = text(a, 0);
    const std::int32_t start = a[1].toLong();
    if (start < 1) fail(err::InvalidCall, "Mid");
    // -1 marks a missing length and can't clash with a given one, because count() refuses
    // negatives.
    std::int32_t n = -1;
    if (a.size() > 2) n = count(a, 2, "Mid");
    if (!s) return Variant::null();
    const Text32 t(*s);
    // A start past the end gives an empty text. It also protects substr, which throws when the
    // position lies beyond the size.
    if (static_cast<std::size_t>(start) > t.cp.size()) return Variant(std::string());
    const std::size_t len = n < 0 ? std::u32string::npos : static_cast<std::size_t>(n);
    // Script positions start at 1: Mid("abcdef", 2, 3) takes 3 characters from offset 1 and gives
    // "bcd".
    return Variant(fromCodePoints(std::u32string_view(t.cp).substr(static_cast<std::size_t>(start - 1), len)));
}

Variant fnInStr(Engine&, Args a) {
    std::size_t base = 0;
    std::int32_t start = 1;
    // With three or more arguments the first one is the start position and the texts move up by
    // one, which `base` accounts for. The compare mode is therefore read only when all four are
    // given.
    if (a.size() >= 3) {
        const Variant s0 = val(a, 0);
        if (s0.isNull()) fail(err::InvalidNull, "InStr");
        start = s0.toLong();
        if (start < 1) fail(err::InvalidCall, "InStr");
        base = 1;
    }
    auto hay = text(a, base);
    auto needle = text(a, base + 1);
    const bool textMode = a.size() == 4 && textCompare(a, 3);
    if (!hay || !needle) return Variant::null();
    const Text32 h(*hay, textMode), n(*needle, textMode);
    if (static_cast<std::size_t>(start) > h.cp.size() + 1) return Variant(0);
    // Positions go down by one on the way in and up by one on the way out, which leaves 0 free for
    // "not found". InStr("banana", "an") finds offset 1 and returns 2.
    const std::size_t p = search<char32_t>(h.cp, n.cp, static_cast<std::size_t>(start) - 1);
    return Variant(p == kNotFound ? 0 : static_cast<std::int32_t>(p + 1));
}

Variant fnInStrRev(Engine&, Args a) {
    auto hay = text(a, 0);
    auto needle = text(a, 1);
    // -1 stands for the end of the text and is the only negative number allowed; it is replaced by
    // the length once the text has been converted.
    std::int32_t start = a.size() > 2 ? a[2].toLong() : -1;
    if (start == 0 || start < -1) fail(err::InvalidCall, "InStrRev");
    const bool textMode = a.size() > 3 && textCompare(a, 3);
    if (!hay || !needle) return Variant::null();
    const Text32 h(*hay, textMode), n(*needle, textMode);
    if (start == -1) start = static_cast<std::int32_t>(h.cp.size());
    if (static_cast<std::size_t>(start) > h.cp.size()) return Variant(0);
    if (n.cp.empty()) return Variant(start);
    // Needed before the subtraction below, which would wrap round if the needle didn't fit into
    // the first `start` characters.
    if (n.cp.size() > static_cast<std::size_t>(start)) return Variant(0);
    // `start` is the last character a match may cover, so the search begins a needle's length
    // before it. For "banana", "an" and start 4 it begins at offset 2, finds "na" there, moves
    // back to offset 1 and returns 2.
    const std::size_t p = search<char32_t>(h.cp, n.cp, static_cast<std::size_t>(start) - n.cp.size(), true);
    return Variant(p == kNotFound ? 0 : static_cast<std::int32_t>(p + 1));
}

// Finds each match in one text and copies the stretches between them from another: the two differ
// only in a text compare, where the search runs on an upper-cased copy and the result still has
// its original letters.
Variant fnReplace(Engine&, Args a) {
    auto s = text(a, 0);
    auto find = text(a, 1);
    auto with = text(a, 2);
    const std::int32_t start = a.size() > 3 ? a[3].toLong() : 1;
    const std::int32_t limit = a.size() > 4 ? a[4].toLong() : -1;
    const bool textMode = a.size() > 5 && textCompare(a, 5);
    if (start < 1 || limit < -1) fail(err::InvalidCall, "Replace");
    if (!s || !find || !with) return Variant::null();
    const Text32 src(*s);
    if (static_cast<std::size_t>(start) > src.cp.size()) return Variant(std::string());
    // The result begins at `start`, and what lies before it is dropped: Replace("abcabc", "b",
    // "X", 3) works on "cabc" and gives "caXc".
    const std::u32string_view h = std::u32string_view(src.cp).substr(static_cast<std::size_t>(start - 1));
    const Text32 f(*find, textMode), w(*with);
    // An empty search text must leave here. search() would report a match at `pos` each time, pos
    // would not move, and the loop below would not end on its own.
    if (f.cp.empty() || limit == 0) return Variant(fromCodePoints(h));
    std::optional<Text32> folded;
    if (textMode) folded.emplace(*s, true);
    const std::u32string_view hf = textMode ? std::u32string_view(folded->cp).substr(static_cast<std::size_t>(start - 1)) : h;
    std::u32string out;
    std::size_t pos = 0;
    std::int32_t done = 0;
    for (;;) {
        if (limit >= 0 && done >= limit) break;
        const std::size_t p = search<char32_t>(hf, f.cp, pos);
        if (p == kNotFound) break;
        out.append(h, pos, p - pos);
        out += w.cp;
        // Tested within the loop so that a long replacement can't grow the buffer far past the
        // limit. Code points are compared with a byte limit here, which is a looser test;
        // limited() checks the exact byte size at the end.
        if (out.size() > kMaxStringBytes) fail(err::OutOfMemory);
        // The search goes on behind the match in the source, so inserted text is not searched
        // again.
        pos = p + f.cp.size();
        ++done;
    }
    out.append(h, pos, std::u32string::npos);
    countWork(out.size());
    return Variant(limited(fromCodePoints(out)));
}

Variant fnSplit(Engine&, Args a) {
    auto s = text(a, 0);
    if (!s) fail(err::InvalidNull, "Split");
    const std::string delim = a.size() > 1 ? val(a, 1).toString() : std::string(" ");
    const std::int32_t limit = a.size() > 2 ? a[2].toLong() : -1;
    const bool textMode = a.size() > 3 && textCompare(a, 3);
    if (limit < -1) fail(err::InvalidCall, "Split");
    std::vector<Variant> parts;
    // An empty text or a limit of 0 gives an array without items, not an array with one empty
    // text.
    if (s->empty() || limit == 0) return Variant::array(std::move(parts));
    // With no delimiter the whole text is the only part. This also keeps an empty needle out of
    // the loop below, where it would match on the spot each time.
    if (delim.empty()) {
        parts.emplace_back(*s);
        return Variant::array(std::move(parts));
    }
    const std::string hay = textMode ? upperCase(*s) : *s;
    const std::string d = textMode ? upperCase(delim) : delim;
    // Upper-casing keeps byte lengths for the letters folded here, so positions agree.
    const bool sameLength = hay.size() == s->size() && d.size() == delim.size();
    // Matches found in the folded text are used to cut the original, which works only if byte
    // positions agree in both. If a length changed, the original texts are searched instead.
    const std::string_view where = sameLength ? std::string_view(hay) : std::string_view(*s);
    const std::string_view what = sameLength ? std::string_view(d) : std::string_view(delim);
    std::size_t pos = 0;
    for (;;) {
        // Stops one part early, so that the last part takes all that remains: Split("a,b,c", ",",
        // 2) cuts off "a" and then adds "b,c".
        if (limit > 0 && static_cast<std::int32_t>(parts.size()) == limit - 1) break;
        const std::size_t p = search<char>(where, what, pos);
        if (p == kNotFound) break;
        parts.emplace_back(s->substr(pos, p - pos));
        pos = p + delim.size();
    }
    // The text after the last delimiter is a part too, even when it is empty: "a," gives "a" and
    // "".
    parts.emplace_back(s->substr(pos));
    return Variant::array(std::move(parts));
}

Variant fnJoin(Engine&, Args a) {
    const ArrayData& d = arrayArg(a, 0);
    if (d.dims.size() > 1) fail(err::InvalidCall, "Join");
    const std::string delim = a.size() > 1 ? val(a, 1).toString() : std::string(" ");
    std::string out;
    for (std::size_t i = 0; i < d.items.size(); ++i) {
        const std::size_t before = out.size();
        if (i) out += delim;
        // A Null item adds no text but keeps its delimiter, so the number of fields in the result
        // still matches the array.
        if (!d.items[i].isNull()) out += d.items[i].toString();
        if (out.size() > kMaxStringBytes) fail(err::OutOfMemory);
        // The extra 1 makes items that add no text count as well, so a huge array of empty texts
        // still uses up the time budget.
        countWork(out.size() - before + 1);
    }
    return Variant(std::move(out));
}

// The texts of a one-dimensional array that hold (or, with Include False, lack) a value.
Variant fnFilter(Engine&, Args a) {
    // Kept in a local variable because d points into its data for the rest of the function.
    const Variant list = val(a, 0);
    if (list.isNull()) fail(err::InvalidNull, "Filter");
    const ArrayData* d = list.arrayData();
    if (!d || d->dims.size() != 1) fail(err::TypeMismatch);
    auto what = text(a, 1);
    if (!what) fail(err::InvalidNull, "Filter");
    const bool include = !given(a, 2) || val(a, 2).toBool();
    const bool textMode = textCompare(a, 3);
    // The needle is converted once, before the loop, while each item is converted in turn and
    // released again, so that only one item's code points are charged at a time.
    const Text32 needle(*what, textMode);
    std::vector<Variant> kept;
    for (const Variant& item : d->items) {
        if (item.isNull()) fail(err::InvalidNull, "Filter");
        std::string s = item.toString();
        const Text32 hay(s, textMode);
        // An empty needle is found at position 0 of any text, so Filter(list, "") keeps each item,
        // and with Include False it keeps none.
        const bool found = search<char32_t>(hay.cp, needle.cp, 0) != kNotFound;
        if (found == include) kept.emplace_back(std::move(s));
    }
    return Variant::array(std::move(kept));
}

// Removes spaces only; tabs and line breaks stay. The ends are moved on a view, and a new text is
// made once at the end.
Variant trim(Args a, bool left, bool right) {
    auto s = text(a, 0);
    if (!s) return Variant::null();
    std::string_view v = *s;
    while (left && !v.empty() && v.front() == ' ') v.remove_prefix(1);
    while (right && !v.empty() && v.back() == ' ') v.remove_suffix(1);
    return Variant(std::string(v));
}
Variant fnTrim(Engine&, Args a) { return trim(a, true, true); }
Variant fnLTrim(Engine&, Args a) { return trim(a, true, false); }
Variant fnRTrim(Engine&, Args a) { return trim(a, false, true); }

// Escape: letters, digits and @*_+-./ stay; other characters up to 255 become
// %XX and the rest %uXXXX (one per UTF-16 unit). Unescape reads both back;
// a % that starts neither is kept as it is.
Variant fnEscape(Engine&, Args a) {
    // Works on code points, because the form written depends on the character's number: one plain
    // character, two hex digits, four, or a pair of four.
    auto s = text(a, 0);
    if (!s) return Variant::null();
    static constexpr char kHex[] = "0123456789ABCDEF";
    const Text32 t(*s);
    std::string out;
    auto unit = [&](char32_t u) {
        out += "%u";
        // Writes four hex digits from the highest down, with leading zeros, since Unescape reads
        // exactly four after %u.
        for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(u >> shift) & 0xF];
    };
    for (const char32_t c : t.cp) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           (c < 0x80 && std::string_view("@*_+-./").find(static_cast<char>(c)) != std::string_view::npos);
        if (plain) {
            out += static_cast<char>(c);
        } else if (c < 0x100) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else if (c < 0x10000) {
            unit(c);
        } else {
            // Characters above U+FFFF are split into two UTF-16 halves. For U+1F600 the offset is
            // 0xF600, its upper part 0x3D gives D83D and its low ten bits 0x200 give DE00, so the
            // text is %uD83D%uDE00.
            unit(0xD800 + ((c - 0x10000) >> 10));
            unit(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        if (out.size() > kMaxStringBytes) fail(err::OutOfMemory);
    }
    return Variant(std::move(out));
}

// Works in two passes: the first turns escapes and plain characters into code points, and the
// second joins UTF-16 halves. They can't be joined in the first, as each half comes from an escape
// of its own.
Variant fnUnescape(Engine&, Args a) {
    auto s = text(a, 0);
    if (!s) return Variant::null();
    auto hexAt = [&](std::size_t at, std::size_t digits, char32_t& v) {
        // An escape cut short by the end of the text is refused here, so the loop never reads past
        // it. v may be left half filled on failure, and callers use it only after true.
        if (at + digits > s->size()) return false;
        v = 0;
        for (std::size_t k = at; k < at + digits; ++k) {
            const char c = (*s)[k];
            // Setting bit 0x20 turns A-F into a-f, so both cases of hex digits are read.
            const int d = c >= '0' && c <= '9' ? c - '0' : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10 : -1;
            if (d < 0) return false;
            v = v * 16 + static_cast<char32_t>(d);
        }
        return true;
    };
    std::u32string cps;
    std::size_t i = 0;
    while (i < s->size()) {
        char32_t v = 0;
        // The long form is tried first. If its digits are bad, the short form fails too, because
        // "u" is no hex digit, and the % is then copied as an ordinary character.
        if ((*s)[i] == '%' && i + 1 < s->size() && ((*s)[i + 1] == 'u' || (*s)[i + 1] == 'U') && hexAt(i + 2, 4, v)) {
            cps += v;
            i += 6;
        } else if ((*s)[i] == '%' && hexAt(i + 1, 2, v)) {
            cps += v;
            i += 3;
        } else {
            // One UTF-8 character as it stands.
            std::size_t n = 1;
            while (i + n < s->size() && (static_cast<unsigned char>((*s)[i + n]) & 0xC0) == 0x80) ++n;
            const std::u32string one = toCodePoints(s->substr(i, n));
            cps += one;
            i += n;
        }
    }
    // Pairs of UTF-16 halves make one character; a lone half becomes U+FFFD.
    std::u32string joined;
    for (std::size_t k = 0; k < cps.size(); ++k) {
        const char32_t c = cps[k];
        if (c >= 0xD800 && c <= 0xDBFF && k + 1 < cps.size() && cps[k + 1] >= 0xDC00 && cps[k + 1] <= 0xDFFF) {
            // Reverses the split made by Escape: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The next line skips the second half, which has been used up.
            joined += 0x10000 + ((c - 0xD800) << 10) + (cps[k + 1] - 0xDC00);
            ++k;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            joined += 0xFFFD;
        } else {
            joined += c;
        }
    }
    return Variant(fromCodePoints(joined));
}

Variant fnUCase(Engine&, Args a) {
    auto s = text(a, 0);
    return s ? Variant(upperCase(*s)) : Variant::null();
}
Variant fnLCase(Engine&, Args a) {
    auto s = text(a, 0);
    return s ? Variant(lowerCase(*s)) : Variant::null();
}

Variant fnSpace(Engine&, Args a) {
    const std::int32_t n = count(a, 0, "Space");
    // Checked before the text is built, so that a huge count ends in a script error without the
    // memory being asked for.
    if (static_cast<std::size_t>(n) > kMaxStringBytes) fail(err::OutOfMemory);
    return Variant(std::string(static_cast<std::size_t>(n), ' '));
}

// Windows-1251 letters for Chr and Asc: the Cyrillic alphabet and Ё/ё.
char32_t ansiToUnicode(std::int32_t c) {
    // Codes C0 to FF map onto U+0410 to U+044F in one unbroken run, so an offset is enough. Codes
    // other than these and the two below pass through unchanged. The argument must lie in 0 to
    // 255: fnChr checks that, and fnString masks it.
    if (c >= 0xC0) return static_cast<char32_t>(0x410 + (c - 0xC0));
    if (c == 0xA8) return 0x401;
    if (c == 0xB8) return 0x451;
    return static_cast<char32_t>(c);
}
std::int32_t unicodeToAnsi(char32_t c) {
    if (c >= 0x410 && c <= 0x44F) return static_cast<std::int32_t>(c - 0x410 + 0xC0);
    if (c == 0x401) return 0xA8;
    if (c == 0x451) return 0xB8;
    // Accepts only the codes that ansiToUnicode leaves as they are, so that Asc and Chr undo each
    // other. U+00A8 and U+00B8 are left out because those two codes stand for other letters here;
    // they become "?" like any character without a code.
    if (c < 0xC0 && c != 0xA8 && c != 0xB8) return static_cast<std::int32_t>(c);
    return '?';
}

Variant fnString(Engine&, Args a) {
    const std::int32_t n = count(a, 0, "String");
    const Variant c = val(a, 1);
    if (c.isNull()) return Variant::null();
    char32_t ch;
    if (c.isString()) {
        const std::u32string cp = toCodePoints(c.stringValue());
        if (cp.empty()) fail(err::InvalidCall, "String");
        // Only the first character of the text is repeated; the rest is ignored.
        ch = cp[0];
    } else {
        // A number is cut to its low byte before the lookup: 321 is 256 + 65 and gives the
        // character with code 65, "A".
        ch = ansiToUnicode(c.toLong() & 0xFF);
    }
    std::string one;
    appendUtf8(one, ch);
    // The size is computed in bytes before anything is reserved, as a Cyrillic letter takes two
    // bytes in UTF-8. The product is taken in size_t, where these numbers fit.
    if (one.size() * static_cast<std::size_t>(n) > kMaxStringBytes) fail(err::OutOfMemory);
    std::string out;
    out.reserve(one.size() * static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) out += one;
    countWork(out.size());
    return Variant(std::move(out));
}

Variant fnStrComp(Engine&, Args a) {
    const Variant x = val(a, 0), y = val(a, 1);
    if (x.isNull() || y.isNull()) return Variant::null();
    const bool textMode = a.size() > 2 && textCompare(a, 2);
    // Both values are turned into texts first, so that numbers and dates reach the comparison as
    // strings too.
    const int c = compareValues(Variant(x.toString()), Variant(y.toString()), false, false, textMode);
    return Variant::integer(static_cast<std::int16_t>(c));
}

Variant fnStrReverse(Engine&, Args a) {
    auto s = text(a, 0);
    if (!s) fail(err::InvalidNull, "StrReverse");
    // Reversed by code points and not by bytes, which would tear the UTF-8 sequences of other
    // letters apart. Null is an error here, whereas most text functions hand it on.
    std::u32string cp = toCodePoints(*s);
    std::reverse(cp.begin(), cp.end());
    return Variant(fromCodePoints(cp));
}

Variant fnChr(Engine&, Args a) {
    const std::int32_t c = a[0].toLong();
    if (c < 0 || c > 255) fail(err::InvalidCall, "Chr");
    std::string out;
    appendUtf8(out, ansiToUnicode(c));
    return Variant(std::move(out));
}

Variant fnChrW(Engine&, Args a) {
    std::int32_t c = a[0].toLong();
    if (c < -32768 || c > 65535) fail(err::InvalidCall, "ChrW");
    // AscW returns an Integer, so codes from 0x8000 up come out negative. Adding 65536 takes them
    // back: -3 becomes 65533, which is U+FFFD.
    if (c < 0) c += 65536;
    std::string out;
    appendUtf8(out, static_cast<char32_t>(c));
    return Variant(std::move(out));
}

// Shared by Asc and AscW. Neither has a result for a text without characters, so Null and an empty
// text are both errors, with different numbers.
char32_t firstChar(Args a, const char* fn) {
    auto s = text(a, 0);
    if (!s) fail(err::InvalidNull, fn);
    const std::u32string cp = toCodePoints(*s);
    if (cp.empty()) fail(err::InvalidCall, fn);
    return cp[0];
}
Variant fnAsc(Engine&, Args a) { return Variant::integer(static_cast<std::int16_t>(unicodeToAnsi(firstChar(a, "Asc")))); }
Variant fnAscW(Engine&, Args a) {
    const char32_t c = firstChar(a, "AscW");
    // A code above 0xFFFF doesn't fit an Integer even as a negative number, so it leaves as a
    // Long.
    if (c > 0xFFFF) return Variant(static_cast<std::int32_t>(c));
    return Variant::integer(static_cast<std::int16_t>(static_cast<std::uint16_t>(c)));
}

// ---------------------------------------------------------------- dates

Variant fnNow(Engine&, Args) { return Variant::date(nowDate()); }
Variant fnDate(Engine&, Args) { return Variant::date(std::floor(nowDate())); }
Variant fnTime(Engine&, Args) {
    // The clock is read once and both parts are taken from that reading; two readings could fall
    // on either side of midnight.
    const double n = nowDate();
    return Variant::date(n - std::floor(n));
}
Variant fnTimer(Engine&, Args) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    // The fraction comes from the same reading as the whole seconds, so the two belong together.
    // The result is a Single, which late in the day can only step by 1/128 of a second.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1000000;
    const double secs = tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + static_cast<double>(us) / 1e6;
    return Variant(static_cast<float>(secs));
}

// The field is a template argument, so each of Year to Second becomes a plain function that fits
// the table. Only int members of CivilTime can be used.
template <int CivilTime::*Field>
Variant datePart(Engine&, Args a) {
    const Variant v = val(a, 0);
    if (v.isNull()) return Variant::null();
    return Variant::integer(static_cast<std::int16_t>(toCivil(v.toDate()).*Field));
}

Variant fnWeekday(Engine&, Args a) {
    const Variant v = val(a, 0);
    if (v.isNull()) return Variant::null();
    int first = a.size() > 1 ? a[1].toLong() : 1;
    if (first == 0) first = 1;
    if (first < 1 || first > 7) fail(err::InvalidCall, "Weekday");
    const int w = weekday(v.toDate());
    // Renumbers the day so that `first` becomes 1. Sunday is 1 from weekday(); with Monday first
    // this gives (1 - 2 + 7) % 7 + 1 = 7. The 7 keeps the remainder from being negative.
    return Variant::integer(static_cast<std::int16_t>((w - first + 7) % 7 + 1));
}

Variant checkedDate(double d) {
    // Written as a negated range so that NaN, which fails each comparison, is refused as well. The
    // upper end is exclusive, which still admits any time on the last day.
    if (!(d >= -657434.0 && d < 2958466.0)) fail(err::Overflow);
    return Variant::date(d);
}

Variant fnDateSerial(Engine&, Args a) {
    int y = a[0].toInteger();
    const int m = a[1].toInteger(), d = a[2].toInteger();
    // Two-digit years are spread over two centuries: 29 means 2029 and 30 means 1930. Negative
    // years and those from 100 up are left alone.
    if (y >= 0 && y < 30) y += 2000;
    else if (y >= 30 && y < 100) y += 1900;
    return checkedDate(dateSerial(y, m, d));
}

Variant fnTimeSerial(Engine&, Args a) {
    const double t = timeSerial(a[0].toInteger(), a[1].toInteger(), a[2].toInteger());
    return checkedDate(t);
}

int daysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Leap years are those divisible by 4, except full centuries not divisible by 400: 2000 has 29
    // days in February and 1900 has 28. The month must be 1 to 12, as it indexes the table.
    if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
    return days[m - 1];
}

// Whole seconds of a date counted from day 0 (the date part as a day number,
// the fraction as the time of that day).
std::int64_t totalSeconds(double d) {
    // In a negative date the fraction still counts forward from midnight, so it is taken without
    // its sign: -1.25 is day -1 at 06:00 and gives -86400 + 21600 = -64800. Rounding to whole
    // seconds removes the small errors of the binary fraction.
    const double ip = std::trunc(d);
    const double frac = std::fabs(d - ip);
    return static_cast<std::int64_t>(ip) * 86400 + std::llround(frac * 86400.0);
}

// Years, quarters and months are added on the calendar, because their length varies; the other
// intervals have a fixed length and are added as seconds. The interval's name is matched without
// regard to case.
Variant fnDateAdd(Engine&, Args a) {
    const std::string interval = asciiLower(val(a, 0).toString());
    const Variant nv = val(a, 1), dv = val(a, 2);
    if (dv.isNull()) return Variant::null();
    const double n = std::trunc(nv.toDouble());
    // Limits the number before it is cast and multiplied, so that the month count and the seconds
    // stay within their types.
    if (std::fabs(n) > 1e9) fail(err::InvalidCall, "DateAdd");
    const double date = dv.toDate();
    const auto k = static_cast<long long>(n);
    if (interval == "yyyy" || interval == "q" || interval == "m") {
        const long long months = interval == "yyyy" ? k * 12 : interval == "q" ? k * 3 : k;
        CivilTime c = toCivil(date);
        // Counts months from year 0 with January as 0. For 31 January 2024 plus one month that is
        // 24289, which divides into year 2024 and remainder 1, so February.
        long long total = static_cast<long long>(c.year) * 12 + (c.month - 1) + months;
        if (total < 100 * 12 || total > 9999 * 12 + 11) fail(err::InvalidCall, "DateAdd");
        c.year = static_cast<int>(total / 12);
        c.month = static_cast<int>(total % 12) + 1;
        // Keeps the day within the new month, so that 31 January plus one month is 29 February in
        // 2024 and doesn't run over into March.
        c.day = std::min(c.day, daysInMonth(c.year, c.month));
        return checkedDate(fromCivil(c));
    }
    double seconds;
    if (interval == "y" || interval == "d" || interval == "w") seconds = n * 86400.0;
    else if (interval == "ww") seconds = n * 7 * 86400.0;
    else if (interval == "h") seconds = n * 3600.0;
    else if (interval == "n") seconds = n * 60.0;
    else if (interval == "s") seconds = n;
    else fail(err::InvalidCall, "DateAdd");
    const double total = static_cast<double>(totalSeconds(date)) + seconds;
    if (!(std::fabs(total) < 1e12)) fail(err::InvalidCall, "DateAdd");
    const auto t = static_cast<std::int64_t>(total);
    // Division goes toward zero, so a time before day 0 leaves a negative remainder. It is moved
    // up by one day: -64800 starts as day 0 with -64800 and becomes day -1 with 21600, which is
    // 06:00.
    std::int64_t days = t / 86400, rest = t % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Back to the language's form: negative days keep a positive time of day.
    const double frac = static_cast<double>(rest) / 86400.0;
    const double result = days >= 0 ? static_cast<double>(days) + frac
                                    : (rest == 0 ? static_cast<double>(days) : static_cast<double>(days + 1) - frac);
    return checkedDate(result);
}

// Counts the interval boundaries between two dates and not the time that passed: from 23:59 to
// 00:01 is one day. The result is negative when the second date is earlier. Interval "w" is the
// exception, as it counts whole spans of seven days.
Variant fnDateDiff(Engine&, Args a) {
    const std::string interval = asciiLower(val(a, 0).toString());
    const Variant v1 = val(a, 1), v2 = val(a, 2);
    if (v1.isNull() || v2.isNull()) return Variant::null();
    const double d1 = v1.toDate(), d2 = v2.toDate();
    const CivilTime c1 = toCivil(d1), c2 = toCivil(d2);
    const std::int64_t s1 = totalSeconds(d1), s2 = totalSeconds(d2);
    // Rounds toward the lower number, so that each hour or day before day 0 gets a number of its
    // own. Plain division would give 0 for -64800 / 86400 and so put day -1 together with day 0;
    // this gives -1.
    auto floorDiv = [](std::int64_t x, std::int64_t y) {
        std::int64_t q = x / y;
        if ((x % y != 0) && ((x < 0) != (y < 0))) --q;
        return q;
    };
    const std::int64_t day1 = floorDiv(s1, 86400), day2 = floorDiv(s2, 86400);
    std::int64_t r;
    // Years, quarters and months compare calendar fields only, so 31 December to 1 January is one
    // of each.
    if (interval == "yyyy") r = c2.year - c1.year;
    else if (interval == "q") r = (c2.year * 4 + (c2.month - 1) / 3) - (c1.year * 4 + (c1.month - 1) / 3);
    else if (interval == "m") r = (c2.year * 12 + c2.month) - (c1.year * 12 + c1.month);
    else if (interval == "y" || interval == "d") r = day2 - day1;
    else if (interval == "w") r = (day2 - day1) / 7;
    else if (interval == "ww") {
        // Sundays crossed: weeks between the Sundays that start each date's week.
        const std::int64_t w1 = day1 - (weekday(static_cast<double>(day1)) - 1);
        // Each day is moved back to the Sunday of its week. A Saturday, day 7 of its week, goes
        // back 6 days, and the Sunday after it stays, so the two are 7 days apart and count as one
        // week.
        const std::int64_t w2 = day2 - (weekday(static_cast<double>(day2)) - 1);
        r = (w2 - w1) / 7;
    } else if (interval == "h") r = floorDiv(s2, 3600) - floorDiv(s1, 3600);
    else if (interval == "n") r = floorDiv(s2, 60) - floorDiv(s1, 60);
    else if (interval == "s") r = s2 - s1;
    else fail(err::InvalidCall, "DateDiff");
    // Seconds over more than about 68 years don't fit a Long, so the result becomes a Double then.
    if (r >= INT32_MIN && r <= INT32_MAX) return Variant(static_cast<std::int32_t>(r));
    return Variant(static_cast<double>(r));
}

// ---------------------------------------------------------------- formats and the locale

// The locale's names and formats: Russian (the default) or English (United States).
bool english(const Engine& e) { return e.locale == 1033; }

const char* const kMonthsEn[] = {"January", "February", "March",     "April",   "May",      "June",
                                 "July",    "August",   "September", "October", "November", "December"};
const char* const kMonthsRu[] = {"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                 "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
// Month names in a date ("5 марта 2024 г.").
const char* const kMonthsRuOf[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                   "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
// Spelled out and not cut from the full names: a Cyrillic letter takes two bytes, so the
// three-byte cut used for the English names would split one in half.
const char* const kMonthsShortRu[] = {"янв", "фев", "мар", "апр", "май", "июн", "июл", "авг", "сен", "окт", "ноя", "дек"};
// Sunday comes first to match weekday(), whose result less 1 is the index.
const char* const kDaysEn[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kDaysRu[] = {"воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"};
const char* const kDaysShortRu[] = {"Вс", "Пн", "Вт", "Ср", "Чт", "Пт", "Сб"};

// The first day of the week an argument gives (1 Sunday ... 7 Saturday); 0 is the locale's.
int firstDayOfWeek(const Engine& e, Args a, std::size_t i, const char* fn) {
    // A missing argument means Sunday in both locales; only an explicit 0 asks the locale, which
    // gives Monday for Russian.
    const std::int32_t first = given(a, i) ? a[i].toLong() : 1;
    if (first < 0 || first > 7) fail(err::InvalidCall, fn);
    if (first == 0) return english(e) ? 1 : 2;
    return first;
}

Variant fnMonthName(Engine& e, Args a) {
    const std::int32_t m = a[0].toLong();
    if (m < 1 || m > 12) fail(err::InvalidCall, "MonthName");
    const bool shortName = given(a, 1) && a[1].toBool();
    const auto k = static_cast<std::size_t>(m - 1);
    if (english(e)) return Variant(shortName ? std::string(kMonthsEn[k], 3) : std::string(kMonthsEn[k]));
    return Variant(shortName ? kMonthsShortRu[k] : kMonthsRu[k]);
}

Variant fnWeekdayName(Engine& e, Args a) {
    const std::int32_t w = a[0].toLong();
    if (w < 1 || w > 7) fail(err::InvalidCall, "WeekdayName");
    const bool shortName = given(a, 1) && a[1].toBool();
    // Takes both numbers down to a base of 0 and wraps at the end of the week: day 1 with Monday
    // (2) as the first day gives (0 + 1) % 7 = 1, the entry for Monday.
    const auto k = static_cast<std::size_t>((w - 1 + firstDayOfWeek(e, a, 2, "WeekdayName") - 1) % 7);
    if (english(e)) return Variant(shortName ? std::string(kDaysEn[k], 3) : std::string(kDaysEn[k]));
    return Variant(shortName ? kDaysShortRu[k] : kDaysRu[k]);
}

Variant fnGetLocale(Engine& e, Args) { return Variant(e.locale); }

Variant fnSetLocale(Engine& e, Args a) {
    // The old locale is returned so that a script can put it back later.
    const std::int32_t previous = e.locale;
    std::int32_t id = Engine::kDefaultLocale;
    if (given(a, 0)) {
        const Variant v = val(a, 0);
        if (v.isString()) {
            const std::string tag = asciiLower(v.stringValue());
            if (tag == "ru" || tag == "ru-ru" || tag == "russian") id = 1049;
            else if (tag == "en" || tag == "en-us" || tag == "english") id = 1033;
            else fail(err::InvalidCall, "SetLocale");
        } else {
            id = v.toLong();
            if (id == 0) id = Engine::kDefaultLocale;
            if (id != 1049 && id != 1033) fail(err::InvalidCall, "SetLocale");
        }
    }
    // Assigned only after the checks, so a failed call leaves the locale as it was. The value
    // lives in the engine and steers each function that asks english(); since only 1049 and 1033
    // get through, "not English" means Russian there.
    e.locale = id;
    return Variant(previous);
}

// The common part of FormatNumber, FormatCurrency and FormatPercent: the
// magnitude with `digits` decimals (default 2), grouped with ",", and the
// mark for negatives ("(...)" or "-") as the arguments ask.
struct NumberText {
    // Holds the digits without any sign. The sign is left to signed_, so that a currency mark or a
    // percent sign can be added first and end up inside the parentheses.
    std::string text;
    bool negative = false;
    bool parens = false;
};

NumberText numberText(double d, Args a, const char* fn, bool defaultParens) {
    std::int32_t digits = given(a, 1) ? a[1].toLong() : -1;
    // -1 asks for the default, just as a missing argument does.
    if (digits == -1) digits = 2;
    if (digits < 0 || digits > 255) fail(err::InvalidCall, fn);
    // -2 (vbUseDefault) also stands for a missing argument in the next three. The leading zero and
    // the grouping are dropped only for an explicit 0, so the default keeps both.
    const std::int32_t leading = given(a, 2) ? a[2].toLong() : -2;
    const std::int32_t parens = given(a, 3) ? a[3].toLong() : -2;
    const std::int32_t group = given(a, 4) ? a[4].toLong() : -2;
    const double scale = std::pow(10.0, std::min(digits, 15));
    double r = std::fabs(d);
    // Halves go away from zero here, unlike in fnRound: FormatNumber(2.5, 0) gives 3 and
    // Round(2.5) gives 2. With more than 15 decimals, or if scaling overflows, the rounding is
    // left to snprintf.
    if (digits <= 15 && std::isfinite(r * scale)) r = std::round(decimal(formatDouble(r * scale, 15))) / scale;
    // The first snprintf only measures. A large number with up to 255 decimals has no handy fixed
    // size, and the 1 is for the closing zero byte.
    std::vector<char> buf(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.*f", digits, r)) + 1);
    std::snprintf(buf.data(), buf.size(), "%.*f", digits, r);
    std::string num = buf.data();
    // snprintf may use the locale's decimal mark; the language here always uses '.'.
    for (char& c : num)
        if (c == ',') c = '.';
    std::string intPart = num.substr(0, num.find('.'));
    std::string frac = num.find('.') == std::string::npos ? std::string() : num.substr(num.find('.'));
    if (group != 0) {
        std::string g;
        for (std::size_t i = 0; i < intPart.size(); ++i) {
            // A comma goes in wherever the digits still to come are a multiple of three, but not
            // at the very start: "1234567" gets one before the 2 and one before the 5.
            if (i && (intPart.size() - i) % 3 == 0) g += ',';
            g += intPart[i];
        }
        intPart = g;
    }
    // Turns "0.50" into ".50". Without decimals the zero stays, as the text would otherwise be
    // empty.
    if (leading == 0 && intPart == "0" && !frac.empty()) intPart.clear();
    NumberText out;
    out.text = intPart + frac;
    // A number that rounds to zero loses its sign: -0.001 with two decimals gives "0.00" and not
    // "-0.00".
    out.negative = d < 0 && r != 0;
    out.parens = parens == -1 || parens == 1 || (parens == -2 && defaultParens);
    return out;
}

std::string signed_(const NumberText& n, const std::string& text) {
    if (!n.negative) return text;
    return n.parens ? "(" + text + ")" : "-" + text;
}

Variant fnFormatNumber(Engine&, Args a) {
    const Variant v = val(a, 0);
    if (v.isNull()) return Variant::null();
    const NumberText n = numberText(v.toDouble(), a, "FormatNumber", false);
    return Variant(signed_(n, n.text));
}

Variant fnFormatPercent(Engine&, Args a) {
    const Variant v = val(a, 0);
    if (v.isNull()) return Variant::null();
    // Multiplied before the rounding, so that the decimals asked for are those of the percentage:
    // 0.12345 gives 12.35% or, with one decimal, 12.3%.
    const NumberText n = numberText(v.toDouble() * 100.0, a, "FormatPercent", false);
    return Variant(signed_(n, n.text + "%"));
}

// "$1,234.50" and "($1,234.50)" in English, "1,234.50 ₽" and "-1,234.50 ₽" in Russian.
Variant fnFormatCurrency(Engine& e, Args a) {
    const Variant v = val(a, 0);
    if (v.isNull()) return Variant::null();
    const bool en = english(e);
    const NumberText n = numberText(v.toDouble(), a, "FormatCurrency", en);
    return Variant(signed_(n, en ? "$" + n.text : n.text + " \u20BD"));
}

std::string twoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

std::string shortDate(const Engine& e, const CivilTime& c) {
    // The American form has no leading zeros (3/5/2024 for 5 March), while the Russian one pads
    // day and month (05.03.2024).
    if (english(e)) return std::to_string(c.month) + "/" + std::to_string(c.day) + "/" + std::to_string(c.year);
    return twoDigits(c.day) + "." + twoDigits(c.month) + "." + std::to_string(c.year);
}

std::string longTime(const Engine& e, const CivilTime& c) {
    if (!english(e)) return std::to_string(c.hour) + ":" + twoDigits(c.minute) + ":" + twoDigits(c.second);
    // On a 12-hour clock hours 0 and 12 are both written as 12; the AM or PM added below tells
    // them apart, and 13 becomes 1 PM.
    const int h12 = c.hour % 12 == 0 ? 12 : c.hour % 12;
    return std::to_string(h12) + ":" + twoDigits(c.minute) + ":" + twoDigits(c.second) + (c.hour < 12 ? " AM" : " PM");
}

Variant fnFormatDateTime(Engine& e, Args a) {
    const Variant v = val(a, 0);
    if (v.isNull()) return Variant::null();
    const std::int32_t format = given(a, 1) ? a[1].toLong() : 0;
    if (format < 0 || format > 4) fail(err::InvalidCall, "FormatDateTime");
    const double d = v.toDate();
    const CivilTime c = toCivil(d);
    switch (format) {
    case 1:  // vbLongDate
        if (english(e))
            return Variant(std::string(kDaysEn[weekday(d) - 1]) + ", " + kMonthsEn[c.month - 1] + " " + std::to_string(c.day) + ", " +
                           std::to_string(c.year));
        return Variant(std::to_string(c.day) + " " + kMonthsRuOf[c.month - 1] + " " + std::to_string(c.year) + " г.");
    case 2: return Variant(shortDate(e, c));  // vbShortDate
    case 3: return Variant(longTime(e, c));   // vbLongTime
    case 4: return Variant(twoDigits(c.hour) + ":" + twoDigits(c.minute));  // vbShortTime
    default: {                                                              // vbGeneralDate
        // The general format leaves out the part that says nothing: a date at midnight is shown
        // without a time, and a time on day 0 without a date. Zero itself is both, and the order
        // of the tests below makes it a date.
        const bool hasTime = d != std::trunc(d);
        const bool hasDate = std::trunc(d) != 0;
        if (!hasTime) return Variant(shortDate(e, c));
        if (!hasDate) return Variant(longTime(e, c));
        return Variant(shortDate(e, c) + " " + longTime(e, c));
    }
    }
}

// The week of the year a day falls in, counted from the first day of the week
// `first` (1 Sunday ... 7 Saturday); `rule` says which week is the first:
// 1 the one with 1 January, 2 the first with four days of the year, 3 the first whole one.
int weekOfYear(double day, int first, int rule) {
    // For 1 January 2021, a Friday, with Monday first and rule 2, the offset is 4. Only 3 days of
    // that week lie in the year, so week 1 starts on 4 January. The day falls before it, and 31
    // December 2020 is asked instead, which gives 53.
    const int year = toCivil(day).year;
    const double jan1 = dateSerial(year, 1, 1);
    const int offset = (weekday(jan1) - first + 7) % 7;  // days of the week before 1 January
    double week1 = jan1 - offset;
    if ((rule == 2 && 7 - offset < 4) || (rule == 3 && offset != 0)) week1 += 7;
    // Goes at most one step deep: week 1 starts by 7 January at the latest, so 31 December can't
    // lie before it.
    if (day < week1) return weekOfYear(jan1 - 1, first, rule);  // the last week of the year before
    return static_cast<int>((day - week1) / 7) + 1;
}

Variant fnDatePart(Engine& e, Args a) {
    const std::string interval = asciiLower(val(a, 0).toString());
    const Variant dv = val(a, 1);
    if (dv.isNull()) return Variant::null();
    const double d = dv.toDate();
    const int first = firstDayOfWeek(e, a, 2, "DatePart");
    std::int32_t rule = given(a, 3) ? a[3].toLong() : 1;
    if (rule < 0 || rule > 3) fail(err::InvalidCall, "DatePart");
    // A rule of 0 asks the locale: the week with 1 January for English, the first week with four
    // days for Russian.
    if (rule == 0) rule = english(e) ? 1 : 2;
    const CivilTime c = toCivil(d);
    const double day = std::floor(d);
    int r;
    if (interval == "yyyy") r = c.year;
    else if (interval == "q") r = (c.month - 1) / 3 + 1;
    else if (interval == "m") r = c.month;
    else if (interval == "y") r = static_cast<int>(day - dateSerial(c.year, 1, 1)) + 1;
    else if (interval == "d") r = c.day;
    else if (interval == "w") r = (weekday(day) - first + 7) % 7 + 1;
    else if (interval == "ww") r = weekOfYear(day, first, rule);
    else if (interval == "h") r = c.hour;
    else if (interval == "n") r = c.minute;
    else if (interval == "s") r = c.second;
    else fail(err::InvalidCall, "DatePart");
    return Variant::integer(static_cast<std::int16_t>(r));
}

// RGB(red, green, blue): a colour as a Long; parts above 255 count as 255.
Variant fnRGB(Engine&, Args a) {
    std::int32_t rgb = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::int32_t part = a[i].toLong();
        if (part < 0) fail(err::InvalidCall, "RGB");
        // Red takes the low byte and blue the third: RGB(255, 0, 0) is 0xFF, the same as vbRed,
        // and RGB(0, 0, 255) is 0xFF0000, the same as vbBlue.
        rgb |= std::min(part, 255) << (8 * i);
    }
    return Variant(rgb);
}

Variant fnScriptEngine(Engine&, Args) { return Variant("VBScript"); }
Variant fnScriptEngineMajorVersion(Engine&, Args) { return Variant(5); }
Variant fnScriptEngineMinorVersion(Engine&, Args) { return Variant(8); }
Variant fnScriptEngineBuildVersion(Engine&, Args) { return Variant(16384); }

// ---------------------------------------------------------------- refused and special

Variant fnErr(Engine& e, Args) { return e.errVariant(); }
Variant fnCreateObject(Engine& e, Args a) {
    // Only a call whose first argument is a text reaches the engine, which decides about that
    // name; anything else is refused here.
    if (a.empty() || !val(a, 0).isString()) refuse("CreateObject");
    return e.createObject(val(a, 0).stringValue());
}
// No return is needed in these, as refuse() is noreturn.
Variant fnGetObject(Engine&, Args) { refuse("GetObject"); }
Variant fnExecute(Engine&, Args) { refuse("Execute"); }
Variant fnExecuteGlobal(Engine&, Args) { refuse("ExecuteGlobal"); }
Variant fnEval(Engine&, Args) { refuse("Eval"); }
Variant fnGetRef(Engine&, Args) { refuse("GetRef"); }

// Stands for "no practical limit" in the table. The refused functions use it with a minimum of 0,
// so that their rows put no real limit on the arguments.
constexpr int kMany = 1 << 20;

// Each row gives the name, the fewest and the most arguments, and the function. The functions read
// their required arguments without testing the size, so a minimum must not be lowered alone:
// fnDateSerial uses a[0] to a[2] and relies on its 3.
const Builtin kBuiltins[] = {
    {"MsgBox", 1, 5, fnMsgBox},
    {"InputBox", 1, 7, fnInputBox},
    {"UBound", 1, 2, fnUBound},
    {"LBound", 1, 2, fnLBound},
    {"Array", 0, kMany, fnArray},
    {"IsArray", 1, 1, fnIsArray},
    {"IsEmpty", 1, 1, fnIsEmpty},
    {"IsNull", 1, 1, fnIsNull},
    {"IsNumeric", 1, 1, fnIsNumeric},
    {"IsObject", 1, 1, fnIsObject},
    {"IsDate", 1, 1, fnIsDate},
    {"TypeName", 1, 1, fnTypeName},
    {"VarType", 1, 1, fnVarType},
    {"CInt", 1, 1, fnCInt},
    {"CLng", 1, 1, fnCLng},
    {"CSng", 1, 1, fnCSng},
    {"CDbl", 1, 1, fnCDbl},
    {"CStr", 1, 1, fnCStr},
    {"CBool", 1, 1, fnCBool},
    {"CByte", 1, 1, fnCByte},
    {"CDate", 1, 1, fnCDate},
    {"CCur", 1, 1, fnCCur},
    {"Int", 1, 1, fnInt},
    {"Fix", 1, 1, fnFix},
    {"Abs", 1, 1, fnAbs},
    {"Sgn", 1, 1, fnSgn},
    {"Round", 1, 2, fnRound},
    {"Sqr", 1, 1, fnSqr},
    {"Exp", 1, 1, fnExp},
    {"Log", 1, 1, fnLog},
    {"Sin", 1, 1, fnSin},
    {"Cos", 1, 1, fnCos},
    {"Tan", 1, 1, fnTan},
    {"Atn", 1, 1, fnAtn},
    {"Rnd", 0, 1, fnRnd},
    {"Randomize", 0, 1, fnRandomize},
    {"Hex", 1, 1, fnHex},
    {"Oct", 1, 1, fnOct},
    {"Len", 1, 1, fnLen},
    {"Left", 2, 2, fnLeft},
    {"Right", 2, 2, fnRight},
    {"Mid", 2, 3, fnMid},
    {"InStr", 2, 4, fnInStr},
    {"InStrRev", 2, 4, fnInStrRev},
    {"Replace", 3, 6, fnReplace},
    {"Split", 1, 4, fnSplit},
    {"Join", 1, 2, fnJoin},
    {"Filter", 2, 4, fnFilter},
    {"Escape", 1, 1, fnEscape},
    {"Unescape", 1, 1, fnUnescape},
    {"Trim", 1, 1, fnTrim},
    {"LTrim", 1, 1, fnLTrim},
    {"RTrim", 1, 1, fnRTrim},
    {"UCase", 1, 1, fnUCase},
    {"LCase", 1, 1, fnLCase},
    {"Space", 1, 1, fnSpace},
    {"String", 2, 2, fnString},
    {"StrComp", 2, 3, fnStrComp},
    {"StrReverse", 1, 1, fnStrReverse},
    {"Chr", 1, 1, fnChr},
    {"ChrW", 1, 1, fnChrW},
    {"Asc", 1, 1, fnAsc},
    {"AscW", 1, 1, fnAscW},
    {"Now", 0, 0, fnNow},
    {"Date", 0, 0, fnDate},
    {"Time", 0, 0, fnTime},
    {"Timer", 0, 0, fnTimer},
    {"Year", 1, 1, datePart<&CivilTime::year>},
    {"Month", 1, 1, datePart<&CivilTime::month>},
    {"Day", 1, 1, datePart<&CivilTime::day>},
    {"Hour", 1, 1, datePart<&CivilTime::hour>},
    {"Minute", 1, 1, datePart<&CivilTime::minute>},
    {"Second", 1, 1, datePart<&CivilTime::second>},
    {"Weekday", 1, 2, fnWeekday},
    {"DateSerial", 3, 3, fnDateSerial},
    {"TimeSerial", 3, 3, fnTimeSerial},
    {"DateAdd", 3, 3, fnDateAdd},
    {"DateDiff", 3, 5, fnDateDiff},
    {"FormatNumber", 1, 5, fnFormatNumber},
    {"FormatCurrency", 1, 5, fnFormatCurrency},
    {"FormatPercent", 1, 5, fnFormatPercent},
    {"FormatDateTime", 1, 2, fnFormatDateTime},
    {"DatePart", 2, 4, fnDatePart},
    {"MonthName", 1, 2, fnMonthName},
    {"WeekdayName", 1, 3, fnWeekdayName},
    {"GetLocale", 0, 0, fnGetLocale},
    {"SetLocale", 0, 1, fnSetLocale},
    {"RGB", 3, 3, fnRGB},
    {"ScriptEngine", 0, 0, fnScriptEngine},
    {"ScriptEngineMajorVersion", 0, 0, fnScriptEngineMajorVersion},
    {"ScriptEngineMinorVersion", 0, 0, fnScriptEngineMinorVersion},
    {"ScriptEngineBuildVersion", 0, 0, fnScriptEngineBuildVersion},
    {"Err", 0, 0, fnErr},
    {"CreateObject", 0, kMany, fnCreateObject},
    {"GetObject", 0, kMany, fnGetObject},
    {"Execute", 0, kMany, fnExecute},
    {"ExecuteGlobal", 0, kMany, fnExecuteGlobal},
    {"Eval", 0, kMany, fnEval},
    {"GetRef", 0, kMany, fnGetRef},
};

}  // namespace

// Looks a function up by its name, which the caller must have lower-cased, since the keys are
// stored that way and compared exactly. The map is built on the first call. Pointers lead into
// kBuiltins and stay valid for the whole run; an unknown name gives null.
const Builtin* findBuiltin(std::string_view lower) {
    static const auto table = [] {
        std::unordered_map<std::string, const Builtin*> m;
        for (const Builtin& b : kBuiltins) m.emplace(asciiLower(b.name), &b);
        return m;
    }();
    auto it = table.find(std::string(lower));
    return it == table.end() ? nullptr : it->second;
}

// Works like findBuiltin, but the pointer leads into the map itself. That is sound because the map
// is constant once built, so its entries don't move or change.
const Variant* findConstant(std::string_view lower) {
    static const auto table = [] {
        std::unordered_map<std::string, Variant> m;
        // The language's constants are Integers, but for the colours and vbObjectError, which are Longs.
        auto num = [&](const char* name, std::int16_t v) { m.emplace(asciiLower(name), Variant::integer(v)); };
        auto lng = [&](const char* name, std::int32_t v) { m.emplace(asciiLower(name), Variant(v)); };
        auto str = [&](const char* name, std::string v) { m.emplace(asciiLower(name), Variant(std::move(v))); };
        str("vbCrLf", "\r\n");
        str("vbNewLine", "\r\n");
        str("vbCr", "\r");
        str("vbLf", "\n");
        str("vbTab", "\t");
        str("vbFormFeed", "\f");
        str("vbVerticalTab", "\v");
        str("vbNullString", "");
        // Built with an explicit length, since a literal "\0" would be read as a C string and end
        // up empty.
        str("vbNullChar", std::string(1, '\0'));
        // True is -1, with all bits set, as the language has it, and not the 1 of C++.
        num("vbTrue", -1);
        num("vbFalse", 0);
        num("vbUseDefault", -2);
        // The MsgBox values come in groups meant to be added up: vbYesNo + vbQuestion +
        // vbDefaultButton2 is 4 + 32 + 256 = 292. fnMsgBox hands the sum to the prompt service
        // unchanged.
        num("vbOKOnly", 0);
        num("vbOKCancel", 1);
        num("vbAbortRetryIgnore", 2);
        num("vbYesNoCancel", 3);
        num("vbYesNo", 4);
        num("vbRetryCancel", 5);
        num("vbCritical", 16);
        num("vbQuestion", 32);
        num("vbExclamation", 48);
        num("vbInformation", 64);
        num("vbDefaultButton1", 0);
        num("vbDefaultButton2", 256);
        num("vbDefaultButton3", 512);
        num("vbDefaultButton4", 768);
        num("vbApplicationModal", 0);
        num("vbSystemModal", 4096);
        // From here to vbNo are the answers a script compares with the result of MsgBox.
        num("vbOK", 1);
        num("vbCancel", 2);
        num("vbAbort", 3);
        num("vbRetry", 4);
        num("vbIgnore", 5);
        num("vbYes", 6);
        num("vbNo", 7);
        num("vbBinaryCompare", 0);
        // The one value that textCompare looks for.
        num("vbTextCompare", 1);
        // The subtype codes that VarType returns. An array is reported as a sum, so scripts have
        // to compare it with vbArray + vbVariant.
        num("vbEmpty", 0);
        num("vbNull", 1);
        num("vbInteger", 2);
        num("vbLong", 3);
        num("vbSingle", 4);
        num("vbDouble", 5);
        num("vbCurrency", 6);
        num("vbDate", 7);
        num("vbString", 8);
        num("vbObject", 9);
        num("vbError", 10);
        num("vbBoolean", 11);
        num("vbVariant", 12);
        num("vbDataObject", 13);
        num("vbDecimal", 14);
        num("vbByte", 17);
        num("vbArray", 8192);
        // Zero makes firstDayOfWeek ask the locale. The days after it follow the numbering of
        // weekday().
        num("vbUseSystemDayOfWeek", 0);
        num("vbSunday", 1);
        num("vbMonday", 2);
        num("vbTuesday", 3);
        num("vbWednesday", 4);
        num("vbThursday", 5);
        num("vbFriday", 6);
        num("vbSaturday", 7);
        num("vbUseSystem", 0);
        // These three are the rules that weekOfYear knows; vbUseSystem is replaced by one of them
        // before it is called.
        num("vbFirstJan1", 1);
        num("vbFirstFourDays", 2);
        num("vbFirstFullWeek", 3);
        // These five must match the cases in fnFormatDateTime.
        num("vbGeneralDate", 0);
        num("vbLongDate", 1);
        num("vbShortDate", 2);
        num("vbLongTime", 3);
        num("vbShortTime", 4);
        // The constant has its top bit set, so as a Long it is negative: -2147221504. The cast
        // goes through an unsigned literal because the number doesn't fit a signed 32-bit one.
        lng("vbObjectError", static_cast<std::int32_t>(0x80040000u));
        lng("vbBlack", 0);
        // Colours keep red in the low byte, as fnRGB does, so they read in reverse to the usual
        // RRGGBB order.
        lng("vbRed", 0xFF);
        lng("vbGreen", 0xFF00);
        lng("vbYellow", 0xFFFF);
        lng("vbBlue", 0xFF0000);
        lng("vbMagenta", 0xFF00FF);
        lng("vbCyan", 0xFFFF00);
        lng("vbWhite", 0xFFFFFF);
        return m;
    }();
    auto it = table.find(std::string(lower));
    return it == table.end() ? nullptr : &it->second;
}

}  // namespace orv::script
