#pragma once
// Dispatch by id: an object answers members (methods and properties) by their
// dispatch id, with positional arguments in Variants. Each class declares its
// members once in a static table chained to its base class's table; a derived
// entry with the id of a base entry replaces it. The same tables give the name
// lookup and the member catalogue that scripts use, and the event tables list
// the events a class fires.
//
//     class Counter : public orv::com::Dispatch {
//         ORV_DECLARE_DISPATCH_MAP()
//         ORV_DECLARE_EVENT_MAP()
//     public:
//         std::int32_t Add(std::int32_t a, std::int32_t b) { return a + b; }
//         std::int32_t value = 0;
//     };
//     ORV_BEGIN_DISPATCH_MAP(Counter, orv::com::Dispatch)
//         ORV_DISP_METHOD(1, "Add", Add)
//         ORV_DISP_PROPERTY(2, "Value", value)
//     ORV_END_DISPATCH_MAP()
//     ORV_BEGIN_EVENT_MAP(Counter, orv::com::Dispatch)
//         ORV_EVENT(103, "defineView", VT_BYREF | VT_I4)
//     ORV_END_EVENT_MAP()
//
// Arguments are given in their natural order (the first argument first). A member
// declared with T* receives a by-reference argument and writes through it.
// Events go to the container's sink, itself a Dispatch, as a method call with the
// event's id and the firing control's id before the event's own parameters.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/com/unknown.h"
#include "platform/com/variant.h"

namespace orv::com {

using DispId = std::int32_t;
inline constexpr DispId DISPID_UNKNOWN = -1;
inline constexpr DispId DISPID_ABOUTBOX = -552;

// Invoke kinds; a method may also be read as a property get, as scripts do.
inline constexpr std::uint16_t DISPATCH_METHOD = 1;
inline constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
inline constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;

class Dispatch;

// A member's code: calls the member with the arguments, stores the result when
// result is not null, and names the failing argument in argError.
using MemberFn = HRESULT (*)(Dispatch* self, std::span<const Variant> args, Variant* result, unsigned* argError);

enum class MemberKind : std::uint8_t { Method, Property, Event };

struct DispatchEntry {
    DispId id = 0;
    const char* name = nullptr;
    MemberKind kind = MemberKind::Method;
    VarType type = VT_VOID;  // result of a method, type of a property
    const VarType* params = nullptr;
    std::uint16_t paramCount = 0;
    MemberFn call = nullptr;  // the method, or the property's get
    MemberFn put = nullptr;   // the property's put
    const char* doc = nullptr;  // the member's documentation string, as a type library gives it
    bool secret = false;        // a property whose value is never kept or shown in the clear
    // The member's name in the class's type library where it differs from the
    // name the table answers (one with a space, which no project file can hold
    // as an attribute). The catalogue gives this name; both names are answered.
    const char* libraryName = nullptr;
    // A property the component mirrors from its device: it shows, and a
    // project keeps, what the device last said, which a copy made later
    // may not have heard yet.
    bool mirrored = false;
};

// The ids a table answers, built once on first use: ids from 0 below
// kDenseIds straight by id, the others (negative and large ids) by search.
struct DispatchIndex {
    static constexpr DispId kDenseIds = 1024;
    std::vector<const DispatchEntry*> dense;  // by id, up to the largest small id
    std::vector<DispId> ids;                  // every answered id, ascending
    std::vector<const DispatchEntry*> byId;   // the entries of ids

    const DispatchEntry* lookup(DispId id) const {
        const auto slot = static_cast<std::uint32_t>(id);
        if (slot < dense.size()) return dense[slot];
        if (id >= 0 && id < kDenseIds) return nullptr;
        return search(id);
    }
    const DispatchEntry* search(DispId id) const;
};

// One class's entries and the table of its base class.
class DispatchTable {
public:
    using BaseFn = const DispatchTable& (*)();
    // Constant-initialized and trivially destroyed: reaching a table costs no
    // guard, and no table goes away before the objects that use it.
    constexpr DispatchTable(BaseFn base, const DispatchEntry* entries, std::size_t count)
        : base_(base), entries_(entries), count_(count) {}

    const DispatchTable* base() const { return base_ ? &base_() : nullptr; }
    std::span<const DispatchEntry> ownEntries() const { return {entries_, count_}; }

    // The entry that answers the id: the most derived table's first.
    const DispatchEntry* find(DispId id) const {
        const DispatchIndex* index = index_.load(std::memory_order_acquire);
        if (!index) [[unlikely]]
            index = buildIndex();
        return index->lookup(id);
    }
    // Names compare without regard to ASCII case, as dispatch names always have.
    const DispatchEntry* findName(std::string_view name) const;
    // Every answered entry once, in ascending id order.
    std::vector<const DispatchEntry*> entries() const;

private:
    const DispatchIndex* buildIndex() const;

    BaseFn base_;
    const DispatchEntry* entries_;
    std::size_t count_;
    // Built once and kept for the life of the process (see buildIndex).
    mutable std::atomic<const DispatchIndex*> index_{nullptr};
};

// One line of the member catalogue.
struct MemberInfo {
    DispId id = 0;
    std::string name;
    MemberKind kind = MemberKind::Method;
    VarType type = VT_VOID;
    std::vector<VarType> params;
    bool readable = false;  // methods: callable; properties: get
    bool writable = false;  // properties: put
    std::string doc;        // the documentation string; empty when none was given
    bool secret = false;    // properties: never kept or shown in the clear
    bool mirrored = false;  // properties: the value comes from the component's device
};

class Dispatch : public Unknown {
public:
    void* queryInterface(const Iid& iid) noexcept override;

    // Calls a member. kind is DISPATCH_METHOD, DISPATCH_PROPERTYGET or
    // DISPATCH_PROPERTYPUT (the put takes its value as the one argument).
    // DISP_E_MEMBERNOTFOUND for an id no table answers in that kind,
    // DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH (argError names the argument),
    // DISP_E_EXCEPTION when the member threw: nothing is thrown out of here.
    virtual HRESULT invoke(DispId id, std::uint16_t kind, std::span<const Variant> args, Variant* result = nullptr,
                           unsigned* argError = nullptr);

    // DISPID_UNKNOWN when no member has the name.
    DispId idOfName(std::string_view name) const;
    std::vector<MemberInfo> members() const;
    std::vector<MemberInfo> events() const;

    virtual const DispatchTable* dispatchTable() const { return &staticDispatchMap(); }
    virtual const DispatchTable* eventTable() const { return &staticEventMap(); }
    static const DispatchTable& staticDispatchMap();
    static const DispatchTable& staticEventMap();

    // Conveniences for callers.
    template <class... A>
    HRESULT callMethod(DispId id, Variant* result, A&&... args);
    HRESULT getProperty(DispId id, Variant& out) { return invoke(id, DISPATCH_PROPERTYGET, {}, &out); }
    HRESULT putProperty(DispId id, const Variant& v) { return invoke(id, DISPATCH_PROPERTYPUT, {&v, 1}); }

    // The container's event sink and the control id it knows this object by.
    // The sink is not reference-counted: the container outlives its controls.
    void advise(Dispatch* sink, std::int32_t controlId) {
        sink_ = sink;
        controlId_ = controlId;
    }
    void unadvise() { sink_ = nullptr; }
    Dispatch* eventSink() const { return sink_; }
    std::int32_t controlId() const { return controlId_; }

    // Fires an event by id: the sink is invoked as a method with the control id
    // and then params. Without a sink, or when the sink does not answer the id,
    // nothing is delivered (S_FALSE or the sink's error) and out-parameters keep
    // what the firing code gave them.
    HRESULT fireEvent(DispId id, std::span<const Variant> params);
    // Pointer arguments are passed by reference (out-parameters).
    template <class... A>
    HRESULT fire(DispId id, A&&... args);

protected:
    Dispatch() = default;

private:
    Dispatch* sink_ = nullptr;
    std::int32_t controlId_ = 0;
};

namespace detail {

template <class T>
Variant toArg(T&& a) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_pointer_v<D> && !std::is_same_v<D, Dispatch*> && !std::is_same_v<D, const char*> &&
                  !std::is_base_of_v<Dispatch, std::remove_pointer_t<D>>)
        return Variant::ref(a);
    else if constexpr (std::is_pointer_v<D> && std::is_base_of_v<Dispatch, std::remove_pointer_t<D>>)
        return Variant(static_cast<Dispatch*>(a));
    else
        return Variant(std::forward<T>(a));
}

// ---- member signatures -------------------------------------------------------

template <class F>
struct MemberTraits;
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    using Args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) const> : MemberTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) noexcept> : MemberTraits<R (C::*)(A...)> {};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) const noexcept> : MemberTraits<R (C::*)(A...)> {};

// The type code of a parameter type as the catalogue shows it.
template <class P>
constexpr VarType paramType() {
    using D = std::remove_cvref_t<P>;
    if constexpr (std::is_same_v<D, Dispatch*>) return VT_DISPATCH;
    else if constexpr (std::is_same_v<D, Variant>) return VT_VARIANT;
    else if constexpr (std::is_pointer_v<D>) return VT_BYREF | VarTypeOf<std::remove_cv_t<std::remove_pointer_t<D>>>::value;
    else return VarTypeOf<D>::value;
}

template <class... A>
struct ParamTypes {
    static constexpr VarType value[sizeof...(A) + 1] = {paramType<A>()..., VT_EMPTY};
};

// Holds one argument converted to the declared parameter type for the call.
template <class P, class = void>
struct ArgHolder;

// Plain values: integers, floats, booleans, addresses, objects.
template <class P>
struct ArgHolder<P, std::enable_if_t<std::is_arithmetic_v<std::remove_cvref_t<P>> || std::is_enum_v<std::remove_cvref_t<P>> ||
                                     std::is_same_v<std::remove_cvref_t<P>, Dispatch*>>> {
    using T = std::remove_cvref_t<P>;
    T v{};
    [[gnu::always_inline]] HRESULT load(const Variant& a) {
        if (a.type() == VarTypeOf<T>::value) {
            v = readAs<T>(a);
            return S_OK;
        }
        // The common case of peer calls: an unsigned 32-bit value where a signed
        // one is declared (or the reverse), which converts bit for bit.
        if constexpr (std::is_integral_v<T> && sizeof(T) == 4) {
            if (a.type() == VT_I4 || a.type() == VT_UI4 || a.type() == VT_INT) {
                v = static_cast<T>(a.i4());
                return S_OK;
            }
        }
        return convert(a);
    }
    [[gnu::noinline]] HRESULT convert(const Variant& a) {
        Variant c;
        if (HRESULT h = a.convertTo(VarTypeOf<T>::value, c); h < 0) return h;
        v = readAs<T>(c);
        return S_OK;
    }
    T get() { return v; }
    void writeBack() {}
};

// Text, arrays: read in place when the argument already has the type.
template <class P>
struct ArgHolder<P, std::enable_if_t<std::is_same_v<std::remove_cvref_t<P>, std::string> ||
                                     std::is_same_v<std::remove_cvref_t<P>, FloatArray> ||
                                     std::is_same_v<std::remove_cvref_t<P>, IntArray>>> {
    using T = std::remove_cvref_t<P>;
    const T* p = nullptr;
    std::optional<T> tmp;
    [[gnu::always_inline]] HRESULT load(const Variant& a) {
        constexpr VarType vt = VarTypeOf<T>::value;
        if (a.type() == vt) {
            p = &readRef(a);
            return S_OK;
        }
        if (a.type() == (VT_BYREF | vt) && a.refPointer()) {
            p = static_cast<const T*>(a.refPointer());
            return S_OK;
        }
        return convert(a);
    }
    [[gnu::noinline]] HRESULT convert(const Variant& a) {
        Variant c;
        if (HRESULT h = a.convertTo(VarTypeOf<T>::value, c); h < 0) return h;
        tmp.emplace(readAs<T>(c));
        p = &*tmp;
        return S_OK;
    }
    static const T& readRef(const Variant& a) {
        if constexpr (std::is_same_v<T, std::string>) return a.str();
        else if constexpr (std::is_same_v<T, FloatArray>) return a.floatArray();
        else return a.intArray();
    }
    const T& get() { return *p; }
    void writeBack() {}
};

// A VARIANT parameter: the argument as it was passed.
template <class P>
struct ArgHolder<P, std::enable_if_t<std::is_same_v<std::remove_cvref_t<P>, Variant>>> {
    const Variant* p = nullptr;
    HRESULT load(const Variant& a) {
        p = &a;
        return S_OK;
    }
    const Variant& get() { return *p; }
    void writeBack() {}
};

// Out-parameters (T*): the caller's storage when the types match, otherwise a
// converted copy that is written back after the call.
template <class P>
struct ArgHolder<P, std::enable_if_t<std::is_pointer_v<P> && !std::is_same_v<P, Dispatch*>>> {
    using T = std::remove_pointer_t<P>;
    T* direct = nullptr;
    T tmp{};
    const Variant* arg = nullptr;
    HRESULT load(const Variant& a) {
        if (!a.isByRef() || !a.refPointer()) return DISP_E_TYPEMISMATCH;
        if constexpr (std::is_same_v<T, Variant>) {
            if (a.type() == (VT_BYREF | VT_VARIANT)) {
                direct = static_cast<Variant*>(a.refPointer());
                return S_OK;
            }
            tmp = a.value();
            arg = &a;
            return S_OK;
        } else {
            constexpr VarType vt = VarTypeOf<T>::value;
            if (a.type() == (VT_BYREF | vt) && !std::is_same_v<T, Dispatch*>) {
                direct = static_cast<T*>(a.refPointer());
                return S_OK;
            }
            Variant c;
            if (HRESULT h = a.convertTo(vt, c); h < 0) return h;
            tmp = readAs<T>(c);
            arg = &a;
            return S_OK;
        }
    }
    T* get() { return direct ? direct : &tmp; }
    void writeBack() {
        if (arg) arg->setReferenced(Variant(tmp));
    }
};

template <class T>
decltype(auto) toResult(T&& r) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_pointer_v<D> && std::is_base_of_v<Dispatch, std::remove_pointer_t<D>>)
        return Variant(static_cast<Dispatch*>(r));
    else
        return std::forward<T>(r);
}

// The call itself and its result, once the arguments are in place.
template <auto Fn, class... G>
[[gnu::always_inline]] inline HRESULT callMember(Dispatch* self, Variant* result, G&&... a) {
    using Traits = MemberTraits<decltype(Fn)>;
    using C = typename Traits::Class;
    using R = typename Traits::Result;
    try {
        auto* obj = static_cast<C*>(self);
        if constexpr (std::is_void_v<R>) {
            (obj->*Fn)(std::forward<G>(a)...);
            if (result) *result = Variant();
        } else {
            if (result) result->assign(toResult((obj->*Fn)(std::forward<G>(a)...)));
            else (void)(obj->*Fn)(std::forward<G>(a)...);
        }
    } catch (...) {
        return DISP_E_EXCEPTION;
    }
    return S_OK;
}

// The general path: every argument converted to its declared type as needed,
// the first that does not convert named in argError, out-parameters written
// back after the call.
template <auto Fn, class... A, std::size_t... I>
[[gnu::noinline]] HRESULT callWith(Dispatch* self, std::span<const Variant> args, Variant* result, unsigned* argError,
                                   std::index_sequence<I...>) {
    std::tuple<ArgHolder<A>...> h;
    (void)args;
    unsigned bad = 0;
    HRESULT status = S_OK;
    ((status = status < 0 ? status : std::get<I>(h).load(args[I]), bad = status < 0 && bad == 0 ? unsigned(I) + 1 : bad), ...);
    if (status < 0) {
        if (argError) *argError = bad - 1;
        return status;
    }
    if (HRESULT h2 = callMember<Fn>(self, result, std::get<I>(h).get()...); h2 < 0) return h2;
    (std::get<I>(h).writeBack(), ...);
    return S_OK;
}

// The common path: every argument already has its declared type (or is a
// 32-bit integer of the other signedness) and is read in place, with no
// storage for conversions. Anything else takes the general path.
template <class P, class = void>
struct ExactArg;

template <class P>
struct ExactArg<P, std::enable_if_t<std::is_arithmetic_v<std::remove_cvref_t<P>> || std::is_enum_v<std::remove_cvref_t<P>> ||
                                    std::is_same_v<std::remove_cvref_t<P>, Dispatch*>>> {
    using T = std::remove_cvref_t<P>;
    T v{};
    bool load(const Variant& a) {
        if (a.type() == VarTypeOf<T>::value) {
            v = readAs<T>(a);
            return true;
        }
        if constexpr (std::is_integral_v<T> && sizeof(T) == 4) {
            if (a.type() == VT_I4 || a.type() == VT_UI4 || a.type() == VT_INT) {
                v = static_cast<T>(a.i4());
                return true;
            }
        }
        return false;
    }
    T get() { return v; }
};

template <class P>
struct ExactArg<P, std::enable_if_t<std::is_same_v<std::remove_cvref_t<P>, std::string> ||
                                    std::is_same_v<std::remove_cvref_t<P>, FloatArray> ||
                                    std::is_same_v<std::remove_cvref_t<P>, IntArray>>> {
    using T = std::remove_cvref_t<P>;
    const T* p = nullptr;
    bool load(const Variant& a) {
        constexpr VarType vt = VarTypeOf<T>::value;
        if (a.type() == vt) {
            p = &ArgHolder<P>::readRef(a);
            return true;
        }
        if (a.type() == (VT_BYREF | vt) && a.refPointer()) {
            p = static_cast<const T*>(a.refPointer());
            return true;
        }
        return false;
    }
    const T& get() { return *p; }
};

template <class P>
struct ExactArg<P, std::enable_if_t<std::is_same_v<std::remove_cvref_t<P>, Variant>>> {
    const Variant* p = nullptr;
    bool load(const Variant& a) {
        p = &a;
        return true;
    }
    const Variant& get() { return *p; }
};

template <class P>
struct ExactArg<P, std::enable_if_t<std::is_pointer_v<P> && !std::is_same_v<P, Dispatch*>>> {
    using T = std::remove_pointer_t<P>;
    T* p = nullptr;
    bool load(const Variant& a) {
        if (!a.isByRef() || !a.refPointer()) return false;
        if constexpr (std::is_same_v<T, Variant>) {
            if (a.type() != (VT_BYREF | VT_VARIANT)) return false;
        } else {
            if (std::is_same_v<T, Dispatch*> || a.type() != (VT_BYREF | VarTypeOf<T>::value)) return false;
        }
        p = static_cast<T*>(a.refPointer());
        return true;
    }
    T* get() { return p; }
};

template <auto Fn, class... A, std::size_t... I>
[[gnu::always_inline]] inline HRESULT callExact(Dispatch* self, std::span<const Variant> args, Variant* result,
                                                unsigned* argError, std::index_sequence<I...> order) {
    std::tuple<ExactArg<A>...> h;
    (void)args;
    if (!(std::get<I>(h).load(args[I]) && ...)) return callWith<Fn, A...>(self, args, result, argError, order);
    return callMember<Fn>(self, result, std::get<I>(h).get()...);
}

template <auto Fn, class Tuple>
struct MethodThunk;
template <auto Fn, class... A>
struct MethodThunk<Fn, std::tuple<A...>> {
    static HRESULT call(Dispatch* self, std::span<const Variant> args, Variant* result, unsigned* argError) {
        if (args.size() != sizeof...(A)) return DISP_E_BADPARAMCOUNT;
        return callExact<Fn, A...>(self, args, result, argError, std::index_sequence_for<A...>{});
    }
    static constexpr const VarType* params() { return ParamTypes<A...>::value; }
    static constexpr std::uint16_t count = sizeof...(A);
};

template <auto Fn>
constexpr DispatchEntry method(DispId id, const char* name, const char* doc = nullptr) {
    using T = MemberTraits<decltype(Fn)>;
    using Th = MethodThunk<Fn, typename T::Args>;
    return DispatchEntry{id, name, MemberKind::Method, paramType<typename T::Result>(), Th::params(), Th::count,
                         &Th::call, nullptr, doc};
}

template <auto Get, auto Put>
constexpr DispatchEntry property(DispId id, const char* name, const char* doc = nullptr) {
    DispatchEntry e{id, name, MemberKind::Property, VT_EMPTY, nullptr, 0, nullptr, nullptr, doc};
    if constexpr (!std::is_same_v<decltype(Get), std::nullptr_t>) {
        using T = MemberTraits<decltype(Get)>;
        static_assert(std::tuple_size_v<typename T::Args> == 0, "a property get takes no arguments");
        e.type = paramType<typename T::Result>();
        e.call = &MethodThunk<Get, typename T::Args>::call;
    }
    if constexpr (!std::is_same_v<decltype(Put), std::nullptr_t>) {
        using T = MemberTraits<decltype(Put)>;
        static_assert(std::tuple_size_v<typename T::Args> == 1, "a property put takes one argument");
        if (e.type == VT_EMPTY) e.type = paramType<std::tuple_element_t<0, typename T::Args>>();
        e.put = &MethodThunk<Put, typename T::Args>::call;
    }
    return e;
}

template <class M>
struct DataMemberTraits;
template <class C, class T>
struct DataMemberTraits<T C::*> {
    using Class = C;
    using Type = T;
};

// A data member as a property; Notify (a member function with no arguments, or
// nullptr) runs after every put.
template <auto Member, auto Notify>
struct DataThunk {
    using C = typename DataMemberTraits<decltype(Member)>::Class;
    using T = typename DataMemberTraits<decltype(Member)>::Type;
    static HRESULT get(Dispatch* self, std::span<const Variant> args, Variant* result, unsigned*) {
        if (!args.empty()) return DISP_E_BADPARAMCOUNT;
        if (result) *result = toResult(static_cast<C*>(self)->*Member);
        return S_OK;
    }
    static HRESULT put(Dispatch* self, std::span<const Variant> args, Variant*, unsigned* argError) {
        if (args.size() != 1) return DISP_E_BADPARAMCOUNT;
        ArgHolder<T> h;
        if (HRESULT st = h.load(args[0]); st < 0) {
            if (argError) *argError = 0;
            return st;
        }
        auto* obj = static_cast<C*>(self);
        try {
            obj->*Member = h.get();
            if constexpr (!std::is_same_v<decltype(Notify), std::nullptr_t>) (obj->*Notify)();
        } catch (...) {
            return DISP_E_EXCEPTION;
        }
        return S_OK;
    }
};

template <auto Member, auto Notify>
constexpr DispatchEntry dataProperty(DispId id, const char* name, const char* doc = nullptr) {
    using Th = DataThunk<Member, Notify>;
    return DispatchEntry{id, name, MemberKind::Property, VarTypeOf<typename Th::T>::value, nullptr, 0, &Th::get,
                         &Th::put, doc};
}

// The entry marked as a secret property.
constexpr DispatchEntry secretEntry(DispatchEntry e) {
    e.secret = true;
    return e;
}
constexpr DispatchEntry mirroredEntry(DispatchEntry e) {
    e.mirrored = true;
    return e;
}
constexpr DispatchEntry libraryNamed(DispatchEntry e, const char* libraryName) {
    e.libraryName = libraryName;
    return e;
}

template <VarType... P>
struct EventParams {
    static constexpr VarType value[sizeof...(P) + 1] = {P..., VT_EMPTY};
};

template <VarType... P>
constexpr DispatchEntry event(DispId id, const char* name) {
    return DispatchEntry{id, name, MemberKind::Event, VT_VOID, EventParams<P...>::value, sizeof...(P), nullptr, nullptr};
}

}  // namespace detail

template <class... A>
HRESULT Dispatch::callMethod(DispId id, Variant* result, A&&... args) {
    Variant v[sizeof...(A) + 1] = {detail::toArg(std::forward<A>(args))...};
    return invoke(id, DISPATCH_METHOD, std::span<const Variant>(v, sizeof...(A)), result);
}

template <class... A>
HRESULT Dispatch::fire(DispId id, A&&... args) {
    Variant v[sizeof...(A) + 1] = {detail::toArg(std::forward<A>(args))...};
    return fireEvent(id, std::span<const Variant>(v, sizeof...(A)));
}

}  // namespace orv::com

// ---- table macros ---------------------------------------------------------------

// In the class body; leaves the following declarations public.
#define ORV_DECLARE_DISPATCH_MAP()                                                          \
public:                                                                                     \
    static const ::orv::com::DispatchTable& staticDispatchMap();                            \
    const ::orv::com::DispatchTable* dispatchTable() const override { return &staticDispatchMap(); }

#define ORV_DECLARE_EVENT_MAP()                                                          \
public:                                                                                  \
    static const ::orv::com::DispatchTable& staticEventMap();                            \
    const ::orv::com::DispatchTable* eventTable() const override { return &staticEventMap(); }

#define ORV_BEGIN_DISPATCH_MAP(Class, Base)                                  \
    const ::orv::com::DispatchTable& Class::staticDispatchMap() {            \
        using ThisClass [[maybe_unused]] = Class;                            \
        using BaseMap [[maybe_unused]] = Base;                               \
        static constexpr ::orv::com::DispatchEntry entries[] = {

// Each entry may end with its documentation string: ORV_DISP_METHOD(2, "Execute", Execute, "Запуск").
#define ORV_DISP_METHOD(id, name, fn, ...) ::orv::com::detail::method<&ThisClass::fn>(id, name __VA_OPT__(, ) __VA_ARGS__),
#define ORV_DISP_PROPERTY_EX(id, name, getter, setter, ...) \
    ::orv::com::detail::property<&ThisClass::getter, &ThisClass::setter>(id, name __VA_OPT__(, ) __VA_ARGS__),
// A property whose type library calls it otherwise: ORV_DISP_PROPERTY_EX_NAMED(1, "Serial number", "Ser_number", ...).
#define ORV_DISP_PROPERTY_EX_NAMED(id, name, libraryName, getter, setter) \
    ::orv::com::detail::libraryNamed(::orv::com::detail::property<&ThisClass::getter, &ThisClass::setter>(id, name), \
                                     libraryName),
// A property mirrored from the component's device (see DispatchEntry::mirrored).
#define ORV_DISP_MIRRORED_PROPERTY_EX(id, name, getter, setter) \
    ::orv::com::detail::mirroredEntry(::orv::com::detail::property<&ThisClass::getter, &ThisClass::setter>(id, name)),
#define ORV_DISP_MIRRORED_PROPERTY_EX_NAMED(id, name, libraryName, getter, setter) \
    ::orv::com::detail::mirroredEntry(::orv::com::detail::libraryNamed( \
        ::orv::com::detail::property<&ThisClass::getter, &ThisClass::setter>(id, name), libraryName)),
#define ORV_DISP_PROPERTY_GET(id, name, getter, ...) \
    ::orv::com::detail::property<&ThisClass::getter, nullptr>(id, name __VA_OPT__(, ) __VA_ARGS__),
#define ORV_DISP_PROPERTY_PUT(id, name, setter, ...) \
    ::orv::com::detail::property<nullptr, &ThisClass::setter>(id, name __VA_OPT__(, ) __VA_ARGS__),
#define ORV_DISP_PROPERTY(id, name, member, ...) \
    ::orv::com::detail::dataProperty<&ThisClass::member, nullptr>(id, name __VA_OPT__(, ) __VA_ARGS__),
// A property whose value is never kept or shown in the clear (a password).
#define ORV_DISP_SECRET_PROPERTY(id, name, member) \
    ::orv::com::detail::secretEntry(::orv::com::detail::dataProperty<&ThisClass::member, nullptr>(id, name)),
#define ORV_DISP_SECRET_PROPERTY_EX(id, name, getter, setter) \
    ::orv::com::detail::secretEntry(::orv::com::detail::property<&ThisClass::getter, &ThisClass::setter>(id, name)),
#define ORV_DISP_PROPERTY_NOTIFY(id, name, member, notify, ...) \
    ::orv::com::detail::dataProperty<&ThisClass::member, &ThisClass::notify>(id, name __VA_OPT__(, ) __VA_ARGS__),

#define ORV_END_DISPATCH_MAP()                                                                                 \
    ::orv::com::DispatchEntry{}                                                                                \
    }                                                                                                          \
    ;                                                                                                          \
    static constinit const ::orv::com::DispatchTable table(&BaseMap::staticDispatchMap, entries, std::size(entries) - 1); \
    return table;                                                                                              \
    }

#define ORV_BEGIN_EVENT_MAP(Class, Base)                                  \
    const ::orv::com::DispatchTable& Class::staticEventMap() {            \
        using namespace ::orv::com;                                       \
        using BaseMap [[maybe_unused]] = Base;                            \
        static constexpr ::orv::com::DispatchEntry entries[] = {

// ORV_EVENT(id, "name", parameter type codes...)
#define ORV_EVENT(id, name, ...) ::orv::com::detail::event<__VA_ARGS__>(id, name),

#define ORV_END_EVENT_MAP()                                                                                 \
    ::orv::com::DispatchEntry{}                                                                             \
    }                                                                                                       \
    ;                                                                                                       \
    static constinit const ::orv::com::DispatchTable table(&BaseMap::staticEventMap, entries, std::size(entries) - 1); \
    return table;                                                                                           \
    }
