#pragma once
// The component kit: what a component says about itself, said once.
//
// A component declares
//   - its shape: display name, the sides that carry pins, its standard size,
//     the version of its persisted properties, its pins and whether the
//     property-manager pin follows them (a Shape handed to the base's
//     constructor; the base makes the window, the caption, the size and the
//     pins from it when the window is created, then calls OnCreateBlock);
//   - its members: one row per property gives the dispatch id, the script
//     name, the member, the name it is persisted under, its default, the
//     version from which it is stored and whether it is secret; the dispatch
//     entry and the exchange are both made from that row.
//
//     ORV_BEGIN_MEMBERS(CORVConstCtrl, CLogicBlock)
//     ORV_PROPERTY_NOTIFY(1, "Value", value_, "Значение константы", 0.0f, OnValueSet, .since = 0x10000)
//     ORV_END_MEMBERS()
//
// Rows of a class's bases are exchanged before its own, in declaration
// order; ORV_EXCHANGE(fn) runs a member function of the class at its place in
// that order for what a row cannot say. Plain dispatch entries
// (ORV_DISP_METHOD, ORV_DISP_PROPERTY_EX, ...) may stand among the rows.
//
// Nothing here needs Qt.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "framework/protocol.h"
#include "platform/com/dispatch.h"
#include "platform/ole/propexchange.h"

class COrvBasicOle;

namespace orv::kit {

// ---- pins ------------------------------------------------------------------------------

// One pin as a component declares it. Ids run 1, 2, 3 … in declaration order.
struct PinSpec {
    int id = 0;
    std::string_view name;
    std::string_view comment;
    float x = 0;  // along the width, as a fraction of it
    float y = 0;  // along the height, as a fraction of it
    proto::PinDirection direction = proto::PIN_INPUT;
    proto::PinType type = proto::IN_SIGNAL;
    proto::ValueType value = proto::VALUE_FLOAT;
    // Flag A: the pin takes more than one link (the design page marks such an
    // input, and a linked pin may still start a link).
    bool multiLink = false;
    // Flag B: a mark the host keeps in its pin record as it is given.
    bool hostMark = false;
};

// What is wrong with declaring pin after `declared` pins (ids are 1-based
// positions; the property-manager pin, once declared, is the last; an input
// has an even pin type, an output an odd one). Empty when the pin may follow.
std::string PinFault(int declared, bool managerDeclared, const PinSpec& pin);

// ---- shape -----------------------------------------------------------------------------

// The sides of the component that carry a strip for pins.
struct Sides {
    bool left = false;
    bool right = false;
    bool top = false;
    bool bottom = false;
};

struct Shape {
    std::string_view displayName;  // the stem of default captions
    Sides sides;
    int width = 0;  // standard size
    int height = 0;
    std::uint32_t version = 0x10000;  // of the persisted properties
    std::span<const PinSpec> pins;
    bool managerPin = true;     // the property-manager pin follows the pins
    bool serverClient = false;  // reads the data server: registers as its client
    std::int32_t queOnRun = 0;  // run-start pass; 0 keeps the framework's
    // After an exchange the base properties are not exchanged again and the
    // control is marked modified. A component whose exchange keeps neither
    // (the base properties at every exchange, the modified flag untouched)
    // says false.
    bool exchangeBookkeeping = true;
};

// ---- members -----------------------------------------------------------------------------

struct PropertyRow;
using ExchangeFn = void (*)(COrvBasicOle& self, CPropExchange& px, const PropertyRow& row);

// One persisted property (or an exchange hook) of a component.
struct PropertyRow {
    std::string_view persisted;  // its name in the property bag; empty for a hook
    std::uint32_t since = 0;     // stored from this version of the properties on
    bool secret = false;         // never kept in the clear
    ExchangeFn exchange = nullptr;
    double number = 0;      // the default of a number
    std::string_view text;  // the default of a text
};

// A row of a class's member list: a dispatch entry, a persisted property, or both.
struct Member {
    // What a row holds is kept in flags set here: comparing a function's
    // address with null is no constant expression for every compiler setting
    // (the sanitizer builds refuse it), a name's address always is.
    constexpr Member() = default;
    constexpr Member(const com::DispatchEntry& e)  // plain dispatch entries stand among the rows
        : entry(e), hasEntry(e.name != nullptr) {}
    constexpr Member(const com::DispatchEntry& e, const PropertyRow& r)
        : entry(e), row(r), hasEntry(e.name != nullptr), hasRow(true) {}
    com::DispatchEntry entry{};
    PropertyRow row{};
    bool hasEntry = false;
    bool hasRow = false;
    constexpr bool dispatches() const { return hasEntry; }
    constexpr bool persists() const { return hasRow; }
};

struct Options {
    std::uint32_t since = 0;
    bool secret = false;
    const char* doc = nullptr;  // the documentation string the member catalogue shows
};

// A class's members: its dispatch table (chained to its base's) and its own
// persisted rows, with the nearest base class that has rows.
struct MemberTable {
    com::DispatchTable dispatch;
    const PropertyRow* rows;
    std::size_t rowCount;
    const MemberTable* (*base)();
};

namespace detail {

template <class T>
constexpr bool kText = std::is_same_v<T, std::string>;

template <class T>
T defaultOf(const PropertyRow& row) {
    if constexpr (kText<T>)
        return std::string(row.text);
    else if constexpr (std::is_same_v<T, bool>)
        return row.number != 0;
    else
        return static_cast<T>(row.number);
}

// Loads or saves one member. Loading a bag older than the row's version
// gives the member its default.
template <class C, auto M>
void exchangeMember(COrvBasicOle& self, CPropExchange& px, const PropertyRow& row) {
    auto& value = static_cast<C&>(self).*M;
    using T = std::remove_cvref_t<decltype(value)>;
    if (px.IsLoading() && px.GetVersion() < row.since) {
        value = defaultOf<T>(row);
        return;
    }
    if constexpr (kText<T>) {
        if (row.secret) {
            if (!px.ExchangeSecret(row.persisted, value) && px.IsLoading()) value = defaultOf<T>(row);
            return;
        }
    }
    px.Exchange(row.persisted, value, defaultOf<T>(row));
}

template <class C, auto Fn>
void exchangeHook(COrvBasicOle& self, CPropExchange& px, const PropertyRow&) {
    (static_cast<C&>(self).*Fn)(&px);
}

template <class Default>
constexpr PropertyRow row(std::string_view persisted, const Default& def, const Options& o, ExchangeFn fn) {
    PropertyRow r{persisted, o.since, o.secret, fn, 0, {}};
    if constexpr (std::is_convertible_v<Default, std::string_view>)
        r.text = def;
    else
        r.number = static_cast<double>(def);
    return r;
}

// A data member as a property: get reads it; put stores it, runs Notify (a
// member function without arguments, or nullptr) and marks the control modified.
template <class C, auto M, auto Notify>
struct PropertyThunk {
    using T = std::remove_cvref_t<decltype(std::declval<C&>().*M)>;
    static com::HRESULT get(com::Dispatch* self, std::span<const com::Variant> args, com::Variant* result,
                            unsigned*) {
        if (!args.empty()) return com::DISP_E_BADPARAMCOUNT;
        if (result) *result = com::detail::toResult(static_cast<C*>(self)->*M);
        return com::S_OK;
    }
    static com::HRESULT put(com::Dispatch* self, std::span<const com::Variant> args, com::Variant*,
                            unsigned* argError) {
        if (args.size() != 1) return com::DISP_E_BADPARAMCOUNT;
        com::detail::ArgHolder<T> h;
        if (com::HRESULT st = h.load(args[0]); st < 0) {
            if (argError) *argError = 0;
            return st;
        }
        auto* obj = static_cast<C*>(self);
        try {
            obj->*M = h.get();
            if constexpr (!std::is_same_v<decltype(Notify), std::nullptr_t>) (obj->*Notify)();
            obj->SetModifiedFlag();
        } catch (...) {
            return com::DISP_E_EXCEPTION;
        }
        return com::S_OK;
    }
};

template <class C, auto M, auto Notify>
constexpr com::DispatchEntry dataEntry(com::DispId id, const char* name) {
    using Th = PropertyThunk<C, M, Notify>;
    return com::DispatchEntry{id,      name,     com::MemberKind::Property, com::VarTypeOf<typename Th::T>::value,
                              nullptr, 0,        &Th::get,                  &Th::put};
}

// The entry with the documentation string of the options.
constexpr com::DispatchEntry documented(com::DispatchEntry e, const Options& o) {
    e.doc = o.doc;
    return e;
}

template <std::size_t N>
constexpr std::size_t countDispatch(const Member (&rows)[N]) {
    std::size_t n = 0;
    for (const auto& m : rows) n += m.dispatches() ? 1 : 0;
    return n;
}
template <std::size_t N>
constexpr std::size_t countRows(const Member (&rows)[N]) {
    std::size_t n = 0;
    for (const auto& m : rows) n += m.persists() ? 1 : 0;
    return n;
}
// The dispatch entries of the rows, and an empty entry after them.
template <std::size_t K, std::size_t N>
constexpr std::array<com::DispatchEntry, K + 1> dispatchEntries(const Member (&rows)[N]) {
    std::array<com::DispatchEntry, K + 1> out{};
    std::size_t i = 0;
    for (const auto& m : rows)
        if (m.dispatches()) out[i++] = m.entry;
    return out;
}
template <std::size_t K, std::size_t N>
constexpr std::array<PropertyRow, K + 1> propertyRows(const Member (&rows)[N]) {
    std::array<PropertyRow, K + 1> out{};
    std::size_t i = 0;
    for (const auto& m : rows)
        if (m.persists()) out[i++] = m.row;
    return out;
}

// The nearest base class's member table, if any base declares members.
template <class Base>
constexpr auto baseMembers() -> const MemberTable* (*)() {
    if constexpr (requires { Base::staticMembers(); })
        return +[]() -> const MemberTable* { return &Base::staticMembers(); };
    else
        return nullptr;
}

}  // namespace detail
}  // namespace orv::kit

// ---- declaring members ---------------------------------------------------------------------

// In the class body, in place of ORV_DECLARE_DISPATCH_MAP(); leaves the
// following declarations public.
#define ORV_DECLARE_MEMBERS()                                                                            \
public:                                                                                                  \
    static const ::orv::kit::MemberTable& staticMembers();                                               \
    static const ::orv::com::DispatchTable& staticDispatchMap() { return staticMembers().dispatch; }     \
    const ::orv::com::DispatchTable* dispatchTable() const override { return &staticDispatchMap(); }    \
    const ::orv::kit::MemberTable* memberTable() const override { return &staticMembers(); }

#define ORV_BEGIN_MEMBERS(Class, Base)                                 \
    const ::orv::kit::MemberTable& Class::staticMembers() {            \
        using ThisClass [[maybe_unused]] = Class;                      \
        using BaseMap [[maybe_unused]] = Base;                         \
        static constexpr ::orv::kit::Member rows[] = {

// A data member as a property: ORV_PROPERTY(id, "ScriptName", member_, "Имя", default, options...)
// where options are designated initialisers of orv::kit::Options (.since = 0x10000, .secret = true,
// .doc = "Уровень срабатывания").
#define ORV_PROPERTY(id, script, member, persisted, def, ...)                                                 \
    ::orv::kit::Member{::orv::kit::detail::documented(                                                        \
                           ::orv::kit::detail::dataEntry<ThisClass, &ThisClass::member, nullptr>(id, script), \
                           ::orv::kit::Options{__VA_ARGS__}),                                                 \
                       ::orv::kit::detail::row(persisted, def, ::orv::kit::Options{__VA_ARGS__},              \
                                               &::orv::kit::detail::exchangeMember<ThisClass, &ThisClass::member>)},
// The same, running notify() after every put.
#define ORV_PROPERTY_NOTIFY(id, script, member, persisted, def, notify, ...)                                  \
    ::orv::kit::Member{                                                                                       \
        ::orv::kit::detail::documented(                                                                       \
            ::orv::kit::detail::dataEntry<ThisClass, &ThisClass::member, &ThisClass::notify>(id, script),     \
            ::orv::kit::Options{__VA_ARGS__}),                                                                \
        ::orv::kit::detail::row(persisted, def, ::orv::kit::Options{__VA_ARGS__},                             \
                                &::orv::kit::detail::exchangeMember<ThisClass, &ThisClass::member>)},
// A property reached through its accessors (the setter marks the control
// modified itself) and persisted from its member.
#define ORV_PROPERTY_EX(id, script, getter, setter, member, persisted, def, ...)                               \
    ::orv::kit::Member{::orv::kit::detail::documented(                                                        \
                           ::orv::com::detail::property<&ThisClass::getter, &ThisClass::setter>(id, script),  \
                           ::orv::kit::Options{__VA_ARGS__}),                                                 \
                       ::orv::kit::detail::row(persisted, def, ::orv::kit::Options{__VA_ARGS__},              \
                                               &::orv::kit::detail::exchangeMember<ThisClass, &ThisClass::member>)},
// A persisted member that is no dispatch property.
#define ORV_PERSISTED(member, persisted, def, ...)                                                            \
    ::orv::kit::Member{::orv::com::DispatchEntry{},                                                           \
                       ::orv::kit::detail::row(persisted, def, ::orv::kit::Options{__VA_ARGS__},              \
                                               &::orv::kit::detail::exchangeMember<ThisClass, &ThisClass::member>)},
// Runs fn(CPropExchange*) at this place of the exchange.
#define ORV_EXCHANGE(fn)                                                                  \
    ::orv::kit::Member{::orv::com::DispatchEntry{},                                       \
                       ::orv::kit::PropertyRow{{}, 0, false, &::orv::kit::detail::exchangeHook<ThisClass, &ThisClass::fn>, 0, {}}},

#define ORV_END_MEMBERS()                                                                                      \
    ::orv::kit::Member{}                                                                                       \
    }                                                                                                          \
    ;                                                                                                          \
    static constexpr std::size_t dispatchCount = ::orv::kit::detail::countDispatch(rows);                      \
    static constexpr std::size_t rowCount = ::orv::kit::detail::countRows(rows);                               \
    static constexpr auto entries = ::orv::kit::detail::dispatchEntries<dispatchCount>(rows);                  \
    static constexpr auto persisted = ::orv::kit::detail::propertyRows<rowCount>(rows);                        \
    static constinit const ::orv::kit::MemberTable table{                                                      \
        ::orv::com::DispatchTable(&BaseMap::staticDispatchMap, entries.data(), dispatchCount), persisted.data(), \
        rowCount, ::orv::kit::detail::baseMembers<BaseMap>()};                                                 \
    return table;                                                                                              \
    }
