#pragma once
// The binary encoding of the built-in types and of structures made of them.
//
// A structure lists its fields once, in wire order, in a static member
//   template <class A, class S> static void Fields(A& a, S& s) { a(s.x, s.y); }
// which both the Encoder and the Decoder walk; enumerations travel as their
// underlying integer, std::vector<T> as an array (an Int32 length, -1 for none).
//
// The Decoder trusts nothing it reads: every length is checked against what is
// left of the input and against the bounds below before anything is allocated,
// the nesting of variants, data values and diagnostic records is bounded, and
// so is the memory one message may take once decoded. A violation throws
// DecodeError with the status that names it.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/opc/ua/types.h"

namespace orv::opc::ua {

inline constexpr std::size_t kMaxMessageBytes = std::size_t(16) << 20;
inline constexpr std::uint32_t kMaxChunkCount = 64;
inline constexpr std::size_t kMaxStringBytes = std::size_t(1) << 20;
inline constexpr std::size_t kMaxArrayLength = 100'000;
inline constexpr int kMaxNestingDepth = 32;
// What one decoded message may take in memory, its strings and arrays added up.
inline constexpr std::size_t kMaxDecodedBytes = std::size_t(64) << 20;

// A structure's fields, in wire order: ORV_UA_FIELDS(a, b, c) defines
// Fields(A& a, S& s) as a(s.a, s.b, s.c) (up to 12 fields).
#define ORV_UA_FIELDS(...)                      \
    template <class A, class S>                 \
    static void Fields(A& a, S& s) {            \
        ORV_UA_APPLY(a, s, __VA_ARGS__);        \
    }
// a(s.f1, s.f2, ...) for up to 12 fields.
#define ORV_UA_S(x) s.x
#define ORV_UA_MAP1(f, x) f(x)
#define ORV_UA_MAP2(f, x, ...) f(x), ORV_UA_MAP1(f, __VA_ARGS__)
#define ORV_UA_MAP3(f, x, ...) f(x), ORV_UA_MAP2(f, __VA_ARGS__)
#define ORV_UA_MAP4(f, x, ...) f(x), ORV_UA_MAP3(f, __VA_ARGS__)
#define ORV_UA_MAP5(f, x, ...) f(x), ORV_UA_MAP4(f, __VA_ARGS__)
#define ORV_UA_MAP6(f, x, ...) f(x), ORV_UA_MAP5(f, __VA_ARGS__)
#define ORV_UA_MAP7(f, x, ...) f(x), ORV_UA_MAP6(f, __VA_ARGS__)
#define ORV_UA_MAP8(f, x, ...) f(x), ORV_UA_MAP7(f, __VA_ARGS__)
#define ORV_UA_MAP9(f, x, ...) f(x), ORV_UA_MAP8(f, __VA_ARGS__)
#define ORV_UA_MAP10(f, x, ...) f(x), ORV_UA_MAP9(f, __VA_ARGS__)
#define ORV_UA_MAP11(f, x, ...) f(x), ORV_UA_MAP10(f, __VA_ARGS__)
#define ORV_UA_MAP12(f, x, ...) f(x), ORV_UA_MAP11(f, __VA_ARGS__)
#define ORV_UA_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, name, ...) name
#define ORV_UA_APPLY(a, s, ...)                                                                              \
    a(ORV_UA_PICK(__VA_ARGS__, ORV_UA_MAP12, ORV_UA_MAP11, ORV_UA_MAP10, ORV_UA_MAP9, ORV_UA_MAP8, ORV_UA_MAP7, \
                  ORV_UA_MAP6, ORV_UA_MAP5, ORV_UA_MAP4, ORV_UA_MAP3, ORV_UA_MAP2, ORV_UA_MAP1)(ORV_UA_S, __VA_ARGS__))

class DecodeError : public std::runtime_error {
public:
    DecodeError(StatusCode status, const char* what) : std::runtime_error(what), status_(status) {}
    StatusCode status() const { return status_; }

private:
    StatusCode status_;
};

class Encoder;
class Decoder;

template <class T>
concept HasFields = requires(Encoder& e, const T& t) { T::Fields(e, t); };

class Encoder {
public:
    explicit Encoder(std::vector<std::uint8_t>& out) : out_(out) {}

    void Raw(const void* data, std::size_t n) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        out_.insert(out_.end(), p, p + n);
    }
    template <class T>
        requires std::is_arithmetic_v<T>
    void Number(T v) {
        if constexpr (std::is_same_v<T, bool>) {
            out_.push_back(v ? 1 : 0);
        } else {
            static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
            std::uint8_t b[sizeof(T)];
            std::memcpy(b, &v, sizeof(T));
            if constexpr (std::endian::native == std::endian::big)
                for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
            Raw(b, sizeof(T));
        }
    }
    // A string or byte string: Int32 length and the bytes.
    void Bytes(std::string_view s);
    void Null() { Number<std::int32_t>(-1); }

    // Everything by its type.
    template <class... T>
    void operator()(const T&... v) {
        (Put(v), ...);
    }

    std::size_t size() const { return out_.size(); }
    std::vector<std::uint8_t>& buffer() { return out_; }

    // An empty string or byte string goes as the null one (a server may read
    // an empty index range, say, as one that selects nothing); a String
    // value in a variant keeps its empty text (see PutScalar).
    void Put(const std::string& s) { s.empty() ? Null() : Bytes(s); }
    void Put(const ByteString& s) { s.bytes.empty() ? Null() : Bytes(s.bytes); }
    void Put(const XmlElement& s) { s.xml.empty() ? Null() : Bytes(s.xml); }
    void Put(const Guid& g);
    void Put(const NodeId& id);
    void Put(const ExpandedNodeId& id);
    void Put(const QualifiedName& q);
    void Put(const LocalizedText& t);
    void Put(const ExtensionObject& x);
    void Put(const DiagnosticInfo& d);
    void Put(const DataValue& v);
    void Put(const Variant& v);
    template <class T>
    void Put(const Box<T>& b) {
        Put(*b);
    }
    template <class T>
        requires std::is_arithmetic_v<T>
    void Put(T v) {
        Number(v);
    }
    template <class T>
        requires std::is_enum_v<T>
    void Put(T v) {
        Number(static_cast<std::underlying_type_t<T>>(v));
    }
    template <class T>
    void Put(const std::vector<T>& items) {
        Number<std::int32_t>(static_cast<std::int32_t>(items.size()));
        for (const T& item : items) Put(item);
    }
    template <class T>
        requires HasFields<T>
    void Put(const T& s) {
        T::Fields(*this, s);
    }

private:
    void PutScalar(const Scalar& s);

    std::vector<std::uint8_t>& out_;
};

class Decoder {
public:
    explicit Decoder(std::span<const std::uint8_t> in) : in_(in) {}

    std::size_t position() const { return pos_; }
    std::size_t remaining() const { return in_.size() - pos_; }
    bool AtEnd() const { return pos_ == in_.size(); }
    std::span<const std::uint8_t> Rest() const { return in_.subspan(pos_); }

    template <class T>
        requires std::is_arithmetic_v<T>
    T Number() {
        Need(sizeof(T));
        T v;
        if constexpr (std::is_same_v<T, bool>) {
            v = in_[pos_] != 0;
        } else {
            std::uint8_t b[sizeof(T)];
            std::memcpy(b, in_.data() + pos_, sizeof(T));
            if constexpr (std::endian::native == std::endian::big)
                for (std::size_t i = 0; i < sizeof(T) / 2; ++i) std::swap(b[i], b[sizeof(T) - 1 - i]);
            std::memcpy(&v, b, sizeof(T));
        }
        pos_ += sizeof(T);
        return v;
    }
    // A string or byte string (null reads as empty), at most max bytes.
    std::string Bytes(std::size_t max = kMaxStringBytes);
    void Skip(std::size_t n) {
        Need(n);
        pos_ += n;
    }

    template <class... T>
    void operator()(T&... v) {
        (Get(v), ...);
    }

    void Get(std::string& s) { s = Bytes(); }
    void Get(ByteString& s) { s.bytes = Bytes(); }
    void Get(XmlElement& s) { s.xml = Bytes(); }
    void Get(Guid& g);
    void Get(NodeId& id);
    void Get(ExpandedNodeId& id);
    void Get(QualifiedName& q);
    void Get(LocalizedText& t);
    void Get(ExtensionObject& x);
    void Get(DiagnosticInfo& d);
    void Get(DataValue& v);
    void Get(Variant& v);
    template <class T>
    void Get(Box<T>& b) {
        Get(*b);
    }
    template <class T>
        requires std::is_arithmetic_v<T>
    void Get(T& v) {
        v = Number<T>();
    }
    template <class T>
        requires std::is_enum_v<T>
    void Get(T& v) {
        v = static_cast<T>(Number<std::underlying_type_t<T>>());
    }
    template <class T>
    void Get(std::vector<T>& items) {
        const std::size_t n = ArrayLength(sizeof(T));
        items.clear();
        items.resize(n);
        for (T& item : items) Get(item);
    }
    template <class T>
        requires HasFields<T>
    void Get(T& s) {
        T::Fields(*this, s);
    }

    // An array's length (-1 reads as 0), checked against the bounds, what is
    // left of the input and the memory budget (elementBytes a decoded element).
    std::size_t ArrayLength(std::size_t elementBytes);
    [[noreturn]] static void Fail(StatusCode status, const char* what) { throw DecodeError(status, what); }

private:
    void Need(std::size_t n) const {
        if (n > in_.size() - pos_) Fail(status::BadDecodingError, "the input ends inside a value");
    }
    void Charge(std::size_t bytes);
    void GetScalar(BuiltinType type, Scalar& s);

    // Counts a level of nesting for as long as it lives.
    struct Nest {
        explicit Nest(Decoder& d) : d_(d) {
            if (++d_.depth_ > kMaxNestingDepth) Fail(status::BadEncodingLimitsExceeded, "values nested too deeply");
        }
        ~Nest() { --d_.depth_; }
        Decoder& d_;
    };

    std::span<const std::uint8_t> in_;
    std::size_t pos_ = 0;
    int depth_ = 0;
    std::size_t spent_ = 0;
};

// The whole encoding of a value.
template <class T>
std::vector<std::uint8_t> Encode(const T& value) {
    std::vector<std::uint8_t> out;
    Encoder e(out);
    e(value);
    return out;
}

// A value from the whole of the input: input left over is an error.
template <class T>
T DecodeAll(std::span<const std::uint8_t> in) {
    Decoder d(in);
    T value{};
    d(value);
    if (!d.AtEnd()) Decoder::Fail(status::BadDecodingError, "bytes left over after the value");
    return value;
}

}  // namespace orv::opc::ua
