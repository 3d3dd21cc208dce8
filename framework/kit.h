#pragma once
// The component kit: what a component says about itself, said once.
//
// A component declares
//   - its pins, each once, as a handle: an input or an output, the C++ type
//     of the value it carries, its name and place, its flags:
//
//       constexpr orv::kit::In<float> kFirst{{.id = 1, .name = "Вход 1", .comment = "…", .multiLink = true}};
//       constexpr orv::kit::Out<float> kResult{{.id = 3, .name = "Выход", .comment = "…", .multiLink = true}};
//
//     A run of pins whose count is a property is one group handle
//     (InGroup, OutGroup: "Вход %d" numbers its pins from 1). Where a pin
//     sits along its side (y) is left to the kit unless the declaration says:
//     the pins of a side are spread evenly along it;
//   - its shape: display name, the sides that carry pins, its standard size,
//     the version of its persisted properties, the handles of its pins in
//     order and whether the property-manager pin follows them (a Shape
//     handed to the base's constructor; the base makes the window, the
//     caption, the size and the pins from it when the window is created,
//     then calls OnCreateBlock);
//   - its members, one row each: a property (dispatch id, script name,
//     member, the name it is persisted under, options: the version from
//     which it is stored, its limits, whether it is secret), or the handler
//     of a pin. The dispatch entry and the exchange are both made from a
//     property's row; a property's default is its member's initialiser. The
//     base decodes a value arriving on a pin to the handle's type and calls
//     the pin's handler with it; the component sends through the handle.
//
//     ORV_BEGIN_MEMBERS(COrvIncrementCtrl, CLogicBlock)
//     ORV_ON(kPulse, OnPulse)
//     ORV_PROP(2, "Step", step_, "Шаг инкрементирования", .since = 0x10000)
//     ORV_END_MEMBERS()
//
// After every load and every put of one of its own properties the kit holds
// the limited members within their limits, declares the pins of a group
// again when its count changed, and calls OnSettingsApplied().
//
// Rows of a class's bases are exchanged before its own, in declaration
// order; ORV_EXCHANGE(fn) runs a member function of the class at its place in
// that order for what a row cannot say. Plain dispatch entries
// (ORV_DISP_METHOD, ORV_DISP_PROPERTY_EX, ...) may stand among the rows.
//
// The earlier forms (PinSpec pins listed in Shape::pins, rows that write
// their default, ORV_PROPERTY and its kin) still build, for the components
// not moved to the handles yet.
//
// Nothing here needs Qt.

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "framework/protocol.h"
#include "platform/com/dispatch.h"
#include "platform/ole/propexchange.h"

class COrvBasicOle;

namespace orv::kit {

// ---- pins, the earlier form ----------------------------------------------------------------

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

// ---- pins as handles -------------------------------------------------------------------------

// What a pin carries, as the handler of an input gets it and a send takes it:
// float, std::int32_t, std::string (a text), Floats and Strings (arrays, lent
// for the call that delivers them) and Any (whatever arrives, as it came).
using Floats = std::span<const float>;
using Strings = std::span<const std::string>;
struct Any {};

// A value as it arrived on a pin: a scalar (text, 32 bits, value type) or an
// array (address and count, text, value type), and the sender's window.
struct Arrival {
    std::int32_t sender = 0;
    const std::string* textPointer = nullptr;
    std::int32_t value = 0;  // a scalar's 32 bits
    std::int32_t valueType = 0;
    const void* data = nullptr;  // an array's elements, valid during the call
    std::int32_t count = 0;      // an array's count, at most kMaxArrayCount
    bool array = false;
    const std::string& text() const { return textPointer ? *textPointer : noText(); }

private:
    static const std::string& noText();
};

// What a send on an output takes: the value, or for Any what arrived.
template <class T>
struct SendType {
    using type = T;
};
template <>
struct SendType<Any> {
    using type = Arrival;
};

// The usual value type and pin types of what a pin carries.
template <class T>
struct Carried;
template <>
struct Carried<float> {
    static constexpr std::int32_t value = proto::VALUE_FLOAT;
    static constexpr proto::PinType in = proto::IN_SIGNAL, out = proto::OUT_SIGNAL;
};
template <>
struct Carried<std::int32_t> {
    static constexpr std::int32_t value = proto::VALUE_INT;
    static constexpr proto::PinType in = proto::IN_BOOL, out = proto::OUT_BOOL;
};
template <>
struct Carried<std::string> {
    static constexpr std::int32_t value = proto::VALUE_TEXT;
    static constexpr proto::PinType in = proto::IN_STRING, out = proto::OUT_STRING;
};
template <>
struct Carried<Floats> {
    static constexpr std::int32_t value = proto::VALUE_FLOAT_ARRAY;
    static constexpr proto::PinType in = proto::IN_PARRAY, out = proto::OUT_PARRAY;
};
template <>
struct Carried<Strings> {
    static constexpr std::int32_t value = proto::VALUE_TEXT_ARRAY;
    static constexpr proto::PinType in = proto::IN_PARRAY_STRING, out = proto::OUT_PARRAY_STRING;
};
template <>
struct Carried<Any> {
    static constexpr std::int32_t value = proto::VALUE_INT;
    static constexpr proto::PinType in = proto::IN_ALL, out = proto::OUT_ALL;
};

// Where a pin sits: x by its direction (inputs on the left edge, outputs on
// the right), y spread with the other pins of its side.
inline constexpr float kByDirection = -1.0f;
inline constexpr float kSpread = -1.0f;

// How a pin is written in its handle.
struct Pin {
    int id = 0;                  // a fixed pin's id: 1, 2, 3 … in the order of the shape
    std::string_view name;       // in a group "%d" stands for the pin's number in it (from 1)
    std::string_view comment;    // the same
    float x = kByDirection;
    float y = kSpread;
    proto::PinType type{};       // 0: the usual pin type of what it carries
    std::int32_t value = -1;     // -1: the usual value type of what it carries
    bool multiLink = false;      // flag A
    bool hostMark = false;       // flag B
};

// A run of pins whose count is a property.
struct Group {
    // The dispatch id of the property that counts the pins; 0: the
    // component's PinCount answers.
    com::DispId countProperty = 0;
    // The block's standard height follows the count when pitch is set:
    // max(least, pitch * count + margin).
    int pitch = 0;
    int margin = 0;
    int least = 0;
    // A block made with this count keeps the shape's height (-1: none does).
    int shapeCount = -1;
};

class PinHandle {
public:
    enum class Kind : std::uint8_t { Fixed, Group, Manager };

    constexpr PinHandle(const Pin& pin, proto::PinDirection direction, proto::PinType usualType,
                        std::int32_t usualValue, Kind kind, const Group& group = {}, bool arrays = false,
                        bool any = false)
        : pin_(pin), direction_(direction), kind_(kind), group_(group), arrays_(arrays), any_(any) {
        if (pin_.type == proto::PinType{}) pin_.type = usualType;
        if (pin_.value < 0) pin_.value = usualValue;
        if (pin_.x == kByDirection) pin_.x = direction == proto::PIN_OUTPUT ? 1.0f : 0.0f;
    }

    constexpr const Pin& pin() const { return pin_; }
    // A fixed pin's id (a group's pins take theirs where the group stands).
    constexpr int id() const { return pin_.id; }
    constexpr proto::PinDirection direction() const { return direction_; }
    constexpr Kind kind() const { return kind_; }
    constexpr bool group() const { return kind_ == Kind::Group; }
    constexpr const Group& groupSpec() const { return group_; }
    // Arrays arrive on it (RefreshData2), or anything at all.
    constexpr bool arrays() const { return arrays_; }
    constexpr bool any() const { return any_; }
    constexpr bool input() const {
        return direction_ == proto::PIN_INPUT || direction_ == proto::PIN_MANAGER_INPUT;
    }

private:
    Pin pin_;
    proto::PinDirection direction_;
    Kind kind_;
    Group group_;
    bool arrays_;
    bool any_;
};

template <class T>
inline constexpr bool kCarriesArrays = std::is_same_v<T, Floats> || std::is_same_v<T, Strings>;

// An input pin: a value that arrives is decoded to T for its handler.
template <class T>
struct In : PinHandle {
    using Value = T;
    static constexpr bool kGroup = false;
    constexpr explicit In(const Pin& p)
        : PinHandle(p, proto::PIN_INPUT, Carried<T>::in, Carried<T>::value, Kind::Fixed, {}, kCarriesArrays<T>,
                    std::is_same_v<T, Any>) {}
};
// An output pin: sends take a T.
template <class T>
struct Out : PinHandle {
    using Value = T;
    static constexpr bool kGroup = false;
    constexpr explicit Out(const Pin& p)
        : PinHandle(p, proto::PIN_OUTPUT, Carried<T>::out, Carried<T>::value, Kind::Fixed, {}, kCarriesArrays<T>,
                    std::is_same_v<T, Any>) {}
};
// A run of inputs whose count is a property; handlers get the pin's index
// in the run (from 0) with the value.
template <class T>
struct InGroup : PinHandle {
    using Value = T;
    static constexpr bool kGroup = true;
    constexpr InGroup(const Pin& p, const Group& g)
        : PinHandle(p, proto::PIN_INPUT, Carried<T>::in, Carried<T>::value, Kind::Group, g, kCarriesArrays<T>,
                    std::is_same_v<T, Any>) {}
};
template <class T>
struct OutGroup : PinHandle {
    using Value = T;
    static constexpr bool kGroup = true;
    constexpr OutGroup(const Pin& p, const Group& g)
        : PinHandle(p, proto::PIN_OUTPUT, Carried<T>::out, Carried<T>::value, Kind::Group, g, kCarriesArrays<T>,
                    std::is_same_v<T, Any>) {}
};

// The property-manager input, for a shape that places it itself
// (.managerPin = false): it takes the id of its place.
inline constexpr PinHandle kManagerPin{
    {.name = "", .comment = "Контакт связи с менеджером свойств", .x = 0.5f, .y = 1.0f},
    proto::PIN_MANAGER_INPUT,
    proto::IN_MANAGE,
    proto::VALUE_MANAGER,
    PinHandle::Kind::Manager};

// The output to the property managers of other components (top edge).
struct ManagerOut : PinHandle {
    constexpr explicit ManagerOut(const Pin& p)
        : PinHandle(Placed(p), proto::PIN_MANAGER_OUTPUT, proto::OUT_MANAGE, proto::VALUE_MANAGER, Kind::Fixed) {}

private:
    static constexpr Pin Placed(Pin p) {
        if (p.x == kByDirection) p.x = 0.5f;
        if (p.y == kSpread) p.y = 0.0f;
        return p;
    }
};

// One pin as the kit declares it, for DescribePin to adjust: a group's pin
// has its numbered name and comment, every pin its place.
struct PinDeclaration {
    int id = 0;
    std::string name;
    std::string comment;
    float x = 0;
    float y = kSpread;
    proto::PinDirection direction = proto::PIN_INPUT;
    proto::PinType type = proto::IN_SIGNAL;
    std::int32_t value = proto::VALUE_FLOAT;
    bool multiLink = false;
    bool hostMark = false;
};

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
    std::span<const PinSpec> pins = {};  // the earlier form of the pins
    bool managerPin = true;     // the property-manager pin follows the pins
    bool serverClient = false;  // reads the data server: registers as its client
    std::int32_t queOnRun = 0;  // run-start pass; 0 keeps the framework's
    // After an exchange the base properties are not exchanged again and the
    // control is marked modified. A component whose exchange keeps neither
    // (the base properties at every exchange, the modified flag untouched)
    // says false.
    bool exchangeBookkeeping = true;
    // The pins as handles, in order (in place of pins).
    std::span<const PinHandle* const> layout = {};
};

// ---- members -----------------------------------------------------------------------------

struct PropertyRow;
using ExchangeFn = void (*)(COrvBasicOle& self, CPropExchange& px, const PropertyRow& row);
// The member of a row as a variant.
using ReadFn = com::Variant (*)(const COrvBasicOle& self);
// Holds the member of a row within the row's limits; true when it changed it.
using ClampFn = bool (*)(COrvBasicOle& self, const PropertyRow& row);
// The address of the member of a row.
using AddressFn = const void* (*)(const COrvBasicOle& self);

inline constexpr double kNoLimit = std::numeric_limits<double>::quiet_NaN();

// One persisted property (or an exchange hook) of a component.
struct PropertyRow {
    std::string_view persisted;  // its name in the property bag; empty for a hook
    std::uint32_t since = 0;     // stored from this version of the properties on
    bool secret = false;         // never kept in the clear
    ExchangeFn exchange = nullptr;
    double number = 0;      // the default of a number (rows that write their default)
    std::string_view text;  // the default of a text (the same)
    // The default is the member's initialiser, as the instance had it before
    // its first exchange (rows of the kit's form); false: number or text.
    bool fromMember = false;
    double min = kNoLimit;  // limits of a number; NaN: none
    double max = kNoLimit;
    com::DispId dispid = 0;  // the property's dispatch id (dispatched rows)
    bool dispatched = false;
    ReadFn read = nullptr;
    ClampFn clamp = nullptr;
    AddressFn address = nullptr;
    constexpr bool limited() const { return min == min || max == max; }
};

// A pin's handler: decodes the arrival to the handle's type and calls the
// component's member function. index: the pin's place in its group (0 for a
// fixed pin).
using PinHandlerFn = void (*)(COrvBasicOle& self, int index, const Arrival& arrival);
// A pull of an output: answers it (index as above).
using PullHandlerFn = void (*)(COrvBasicOle& self, int index);

struct PinRow {
    const PinHandle* pin = nullptr;
    PinHandlerFn handler = nullptr;
    PullHandlerFn pull = nullptr;
};

// A row of a class's member list: a dispatch entry, a persisted property,
// both, or a pin's handler.
struct Member {
    // What a row holds is kept in flags set here: comparing a function's
    // address with null is no constant expression for every compiler setting
    // (the sanitizer builds refuse it), a name's address always is.
    constexpr Member() = default;
    constexpr Member(const com::DispatchEntry& e)  // plain dispatch entries stand among the rows
        : entry(e), hasEntry(e.name != nullptr) {}
    constexpr Member(const com::DispatchEntry& e, const PropertyRow& r)
        : entry(e), row(r), hasEntry(e.name != nullptr), hasRow(true) {}
    constexpr Member(const PinRow& p) : pin(p), hasPin(true) {}
    com::DispatchEntry entry{};
    PropertyRow row{};
    PinRow pin{};
    bool hasEntry = false;
    bool hasRow = false;
    bool hasPin = false;
    constexpr bool dispatches() const { return hasEntry; }
    constexpr bool persists() const { return hasRow; }
    constexpr bool handles() const { return hasPin; }
};

struct Options {
    std::uint32_t since = 0;
    bool secret = false;
    const char* doc = nullptr;  // the documentation string the member catalogue shows
    // Limits of a number: a put or a load outside them is held at the limit
    // (a NaN at the lower one).
    double min = kNoLimit;
    double max = kNoLimit;
};

// A class's members: its dispatch table (chained to its base's), its own
// persisted rows and pin handlers, with the nearest base class that has rows.
struct MemberTable {
    com::DispatchTable dispatch;
    const PropertyRow* rows;
    std::size_t rowCount;
    const MemberTable* (*base)();
    const PinRow* pins = nullptr;
    std::size_t pinCount = 0;
};

// A row of a component as it stands: its member's value and its default.
struct RowValue {
    const PropertyRow* row = nullptr;
    com::Variant member;
    com::Variant defaultValue;
};

namespace detail {

template <class T>
constexpr bool kText = std::is_same_v<T, std::string>;

// The default a row writes, as the member's type.
template <class T>
T writtenDefault(const PropertyRow& row) {
    if constexpr (kText<T>)
        return std::string(row.text);
    else if constexpr (std::is_same_v<T, bool>)
        return row.number != 0;
    else if constexpr (std::is_same_v<T, com::VariantBool>)
        return com::toVariantBool(row.number != 0);
    else
        return static_cast<T>(row.number);
}

// The default a loaded member falls back to (see COrvBasicOle::RowDefault).
com::Variant rowDefault(const COrvBasicOle& self, const PropertyRow& row);

template <class T>
T defaultOf(const COrvBasicOle& self, const PropertyRow& row) {
    if (!row.fromMember) return writtenDefault<T>(row);
    const com::Variant v = rowDefault(self, row);
    if (auto t = v.to<T>()) return *t;
    return T{};
}

template <class T>
com::Variant asVariant(const T& v) {
    if constexpr (std::is_same_v<T, std::int64_t>)
        return com::Variant(static_cast<long long>(v));
    else if constexpr (std::is_same_v<T, std::uint64_t>)
        return com::Variant(static_cast<unsigned long long>(v));
    else
        return com::Variant(v);
}

// Loads or saves one member. Loading a bag older than the row's version
// gives the member its default.
template <class C, auto M>
void exchangeMember(COrvBasicOle& self, CPropExchange& px, const PropertyRow& row) {
    auto& value = static_cast<C&>(self).*M;
    using T = std::remove_cvref_t<decltype(value)>;
    if (px.IsLoading() && px.GetVersion() < row.since) {
        value = defaultOf<T>(self, row);
        return;
    }
    if constexpr (kText<T>) {
        if (row.secret) {
            if (!px.ExchangeSecret(row.persisted, value) && px.IsLoading()) value = defaultOf<T>(self, row);
            return;
        }
    }
    px.Exchange(row.persisted, value, defaultOf<T>(self, row));
}

template <class C, auto M>
com::Variant readMember(const COrvBasicOle& self) {
    return asVariant(static_cast<const C&>(self).*M);
}

template <class C, auto M>
const void* memberAddress(const COrvBasicOle& self) {
    return &(static_cast<const C&>(self).*M);
}

template <class C, auto M>
bool clampMember(COrvBasicOle& self, const PropertyRow& row) {
    auto& value = static_cast<C&>(self).*M;
    using T = std::remove_cvref_t<decltype(value)>;
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) {
        const bool hasMin = row.min == row.min, hasMax = row.max == row.max;
        if constexpr (std::is_floating_point_v<T>) {
            if (std::isnan(value)) {
                if (hasMin) value = static_cast<T>(row.min);
                else if (hasMax) value = static_cast<T>(row.max);
                return hasMin || hasMax;
            }
        }
        const double v = static_cast<double>(value);
        if (hasMin && v < row.min) {
            value = static_cast<T>(row.min);
            return true;
        }
        if (hasMax && v > row.max) {
            value = static_cast<T>(row.max);
            return true;
        }
    }
    return false;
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
    r.min = o.min;
    r.max = o.max;
    return r;
}

// The row of a member: exchange, limits and introspection made from it.
template <class C, auto M>
constexpr PropertyRow memberRow(PropertyRow r, com::DispId id, bool dispatched) {
    r.read = &readMember<C, M>;
    r.clamp = &clampMember<C, M>;
    r.address = &memberAddress<C, M>;
    r.dispid = id;
    r.dispatched = dispatched;
    return r;
}

// A row whose default is its member's initialiser.
constexpr PropertyRow initialisedRow(std::string_view persisted, const Options& o, ExchangeFn fn) {
    PropertyRow r{persisted, o.since, o.secret, fn, 0, {}};
    r.fromMember = true;
    r.min = o.min;
    r.max = o.max;
    return r;
}

// Stores a put value, held within the row's limits (if its member has a row)
// before the notification sees it.
void heldWithinLimits(COrvBasicOle& self, const void* member);

// A data member as a property: get reads it; put stores it, holds it within
// its limits, runs Notify (a member function without arguments, or nullptr)
// and marks the control modified.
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
            heldWithinLimits(*obj, &(obj->*M));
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

// A property reached through its accessors: get calls the getter; put calls
// the setter (which marks the control modified itself), then holds the
// member within its limits.
template <auto Getter, auto Setter, class C, auto M>
struct AccessorThunk {
    static com::HRESULT put(com::Dispatch* self, std::span<const com::Variant> args, com::Variant* result,
                            unsigned* argError) {
        static constexpr com::DispatchEntry plain = com::detail::property<Getter, Setter>(0, "");
        const com::HRESULT st = plain.put(self, args, result, argError);
        if (st >= 0) heldWithinLimits(*static_cast<C*>(self), &(static_cast<C*>(self)->*M));
        return st;
    }
};

template <auto Getter, auto Setter, class C, auto M>
constexpr com::DispatchEntry accessorEntry(com::DispId id, const char* name) {
    com::DispatchEntry e = com::detail::property<Getter, Setter>(id, name);
    e.put = &AccessorThunk<Getter, Setter, C, M>::put;
    return e;
}

// The entry with the documentation string and the secret mark of the options.
constexpr com::DispatchEntry documented(com::DispatchEntry e, const Options& o) {
    e.doc = o.doc;
    e.secret = o.secret;
    return e;
}

// ---- pin handlers ----

// A number that came as a float or an integer is decoded here, on the hop
// itself; a text (or a value type of its own) goes the long way.
float arrivedFloatSlow(const Arrival& a);
std::int32_t arrivedIntSlow(const Arrival& a);
inline float arrivedFloat(const Arrival& a) {
    if (a.valueType == proto::VALUE_FLOAT) return std::bit_cast<float>(a.value);
    if (a.valueType == proto::VALUE_INT) return static_cast<float>(a.value);
    return arrivedFloatSlow(a);
}
inline std::int32_t arrivedInt(const Arrival& a) {
    return a.valueType == proto::VALUE_INT ? a.value : arrivedIntSlow(a);
}
// A text pin takes the text that came with the value, whatever its type.
std::string arrivedText(const Arrival& a);

// Calls the member function with the decoded value; false when the arrival
// is not one the handle's type takes (an array on a scalar pin, a scalar on
// an array pin, an array of another kind).
template <class T, class F>
bool decode(const Arrival& a, F&& call) {
    if constexpr (std::is_same_v<T, Any>) {
        call(a);
        return true;
    } else if constexpr (std::is_same_v<T, Floats>) {
        if (!a.array || a.valueType != proto::VALUE_FLOAT_ARRAY) return false;
        if (a.count > 0 && !a.data) return false;
        call(Floats(static_cast<const float*>(a.data), a.count > 0 ? std::size_t(a.count) : 0));
        return true;
    } else if constexpr (std::is_same_v<T, Strings>) {
        if (!a.array || a.valueType != proto::VALUE_TEXT_ARRAY) return false;
        if (a.count > 0 && !a.data) return false;
        call(Strings(static_cast<const std::string*>(a.data), a.count > 0 ? std::size_t(a.count) : 0));
        return true;
    } else {
        if (a.array) return false;
        if constexpr (std::is_same_v<T, float>) call(arrivedFloat(a));
        else if constexpr (std::is_same_v<T, std::int32_t>) call(arrivedInt(a));
        else if constexpr (std::is_same_v<T, std::string>) call(arrivedText(a));
        else static_assert(sizeof(T) == 0, "a pin carries float, std::int32_t, std::string, Floats, Strings or Any");
        return true;
    }
}

template <class C, auto Fn, class H>
void onPin(COrvBasicOle& self, int index, const Arrival& a) {
    using T = typename H::Value;
    auto& c = static_cast<C&>(self);
    decode<T>(a, [&](const auto& v) {
        if constexpr (H::kGroup) {
            if constexpr (requires { (c.*Fn)(index, v, a); })
                (c.*Fn)(index, v, a);
            else
                (c.*Fn)(index, v);
        } else {
            if constexpr (requires { (c.*Fn)(v, a); })
                (c.*Fn)(v, a);
            else
                (c.*Fn)(v);
        }
    });
}

template <class C, auto Fn, class H>
void onPull(COrvBasicOle& self, int index) {
    auto& c = static_cast<C&>(self);
    if constexpr (H::kGroup)
        (c.*Fn)(index);
    else
        (c.*Fn)();
}

template <class C, auto Fn>
void onOther(COrvBasicOle& self, int, const Arrival& a) {
    (static_cast<C&>(self).*Fn)(a);
}
// The row of the handler of values on pins no handle takes (its pin is null).
template <class C, auto Fn>
constexpr PinRow otherRow() {
    return PinRow{nullptr, &onOther<C, Fn>, nullptr};
}

template <class C, auto Fn, class H>
constexpr PinRow handlerRow(const H& pin) {
    return PinRow{&pin, &onPin<C, Fn, H>, nullptr};
}
template <class C, auto Fn, class H>
constexpr PinRow pullRow(const H& pin) {
    return PinRow{&pin, nullptr, &onPull<C, Fn, H>};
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
template <std::size_t N>
constexpr std::size_t countPins(const Member (&rows)[N]) {
    std::size_t n = 0;
    for (const auto& m : rows) n += m.handles() ? 1 : 0;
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
template <std::size_t K, std::size_t N>
constexpr std::array<PinRow, K + 1> pinRows(const Member (&rows)[N]) {
    std::array<PinRow, K + 1> out{};
    std::size_t i = 0;
    for (const auto& m : rows)
        if (m.handles()) out[i++] = m.pin;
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

// ---- rows of the kit's form: the default is the member's initialiser ----

// A data member as a property: ORV_PROP(id, "ScriptName", member_, "Имя", options...)
// where options are designated initialisers of orv::kit::Options (.since = 0x10000,
// .min = 0, .max = 249, .secret = true, .doc = "Уровень срабатывания").
#define ORV_PROP(id, script, member, persisted, ...)                                                          \
    ::orv::kit::Member{                                                                                       \
        ::orv::kit::detail::documented(                                                                       \
            ::orv::kit::detail::dataEntry<ThisClass, &ThisClass::member, nullptr>(id, script),                \
            ::orv::kit::Options{__VA_ARGS__}),                                                                \
        ::orv::kit::detail::memberRow<ThisClass, &ThisClass::member>(                                         \
            ::orv::kit::detail::initialisedRow(persisted, ::orv::kit::Options{__VA_ARGS__},                   \
                                               &::orv::kit::detail::exchangeMember<ThisClass, &ThisClass::member>), \
            id, true)},
// The same, running notify() after every put (the value already within its limits).
#define ORV_PROP_NOTIFY(id, script, member, persisted, notify, ...)                                           \
    ::orv::kit::Member{                                                                                       \
        ::orv::kit::detail::documented(                                                                       \
            ::orv::kit::detail::dataEntry<ThisClass, &ThisClass::member, &ThisClass::notify>(id, script),     \
            ::orv::kit::Options{__VA_ARGS__}),                                                                \
        ::orv::kit::detail::memberRow<ThisClass, &ThisClass::member>(                                         \
            ::orv::kit::detail::initialisedRow(persisted, ::orv::kit::Options{__VA_ARGS__},                   \
                                               &::orv::kit::detail::exchangeMember<ThisClass, &ThisClass::member>), \
            id, true)},
// A property reached through its accessors and persisted from its member;
// after the setter the member is held within its limits.
#define ORV_PROP_EX(id, script, getter, setter, member, persisted, ...)                                        \
    ::orv::kit::Member{                                                                                        \
        ::orv::kit::detail::documented(                                                                        \
            ::orv::kit::detail::accessorEntry<&ThisClass::getter, &ThisClass::setter, ThisClass,               \
                                              &ThisClass::member>(id, script),                                 \
            ::orv::kit::Options{__VA_ARGS__}),                                                                 \
        ::orv::kit::detail::memberRow<ThisClass, &ThisClass::member>(                                          \
            ::orv::kit::detail::initialisedRow(persisted, ::orv::kit::Options{__VA_ARGS__},                    \
                                               &::orv::kit::detail::exchangeMember<ThisClass, &ThisClass::member>), \
            id, true)},
// A persisted member that is no dispatch property: the property exchange
// keeps it, the project file does not.
#define ORV_KEPT(member, persisted, ...)                                                                      \
    ::orv::kit::Member{                                                                                       \
        ::orv::com::DispatchEntry{},                                                                          \
        ::orv::kit::detail::memberRow<ThisClass, &ThisClass::member>(                                         \
            ::orv::kit::detail::initialisedRow(persisted, ::orv::kit::Options{__VA_ARGS__},                   \
                                               &::orv::kit::detail::exchangeMember<ThisClass, &ThisClass::member>), \
            0, false)},
// A data member as a dispatch property that is not persisted: notify()
// runs after every put (nullptr for none), then the control is marked modified.
#define ORV_DISP_MEMBER(id, script, member, notify) \
    ::orv::kit::Member{::orv::kit::detail::dataEntry<ThisClass, &ThisClass::member, notify>(id, script)},

// The handler of an input pin: ORV_ON(kFirst, OnFirst) calls OnFirst(value)
// (or OnFirst(value, arrival)) with each value that arrives on kFirst,
// decoded to its type; for a group OnX(index, value[, arrival]).
#define ORV_ON(pin, fn) ::orv::kit::Member{::orv::kit::detail::handlerRow<ThisClass, &ThisClass::fn>(pin)},
// The answer to a pull of an output pin: fn() (for a group fn(index)) in
// place of resending what the pin holds.
#define ORV_ON_PULL(pin, fn) ::orv::kit::Member{::orv::kit::detail::pullRow<ThisClass, &ThisClass::fn>(pin)},
// What a value on any other pin does (an output, an id past the pins, not
// below 1): fn(arrival).
#define ORV_ON_OTHER_PINS(fn) ::orv::kit::Member{::orv::kit::detail::otherRow<ThisClass, &ThisClass::fn>()},

// ---- rows that write their default (the earlier form) ----

// A data member as a property: ORV_PROPERTY(id, "ScriptName", member_, "Имя", default, options...).
#define ORV_PROPERTY(id, script, member, persisted, def, ...)                                                 \
    ::orv::kit::Member{::orv::kit::detail::documented(                                                        \
                           ::orv::kit::detail::dataEntry<ThisClass, &ThisClass::member, nullptr>(id, script), \
                           ::orv::kit::Options{__VA_ARGS__}),                                                 \
                       ::orv::kit::detail::memberRow<ThisClass, &ThisClass::member>(                          \
                           ::orv::kit::detail::row(persisted, def, ::orv::kit::Options{__VA_ARGS__},          \
                                                   &::orv::kit::detail::exchangeMember<ThisClass, &ThisClass::member>), \
                           id, true)},
// The same, running notify() after every put.
#define ORV_PROPERTY_NOTIFY(id, script, member, persisted, def, notify, ...)                                  \
    ::orv::kit::Member{                                                                                       \
        ::orv::kit::detail::documented(                                                                       \
            ::orv::kit::detail::dataEntry<ThisClass, &ThisClass::member, &ThisClass::notify>(id, script),     \
            ::orv::kit::Options{__VA_ARGS__}),                                                                \
        ::orv::kit::detail::memberRow<ThisClass, &ThisClass::member>(                                         \
            ::orv::kit::detail::row(persisted, def, ::orv::kit::Options{__VA_ARGS__},                         \
                                    &::orv::kit::detail::exchangeMember<ThisClass, &ThisClass::member>),      \
            id, true)},
// A property reached through its accessors (the setter marks the control
// modified itself) and persisted from its member.
#define ORV_PROPERTY_EX(id, script, getter, setter, member, persisted, def, ...)                               \
    ::orv::kit::Member{::orv::kit::detail::documented(                                                        \
                           ::orv::com::detail::property<&ThisClass::getter, &ThisClass::setter>(id, script),  \
                           ::orv::kit::Options{__VA_ARGS__}),                                                 \
                       ::orv::kit::detail::memberRow<ThisClass, &ThisClass::member>(                          \
                           ::orv::kit::detail::row(persisted, def, ::orv::kit::Options{__VA_ARGS__},          \
                                                   &::orv::kit::detail::exchangeMember<ThisClass, &ThisClass::member>), \
                           id, true)},
// A persisted member that is no dispatch property.
#define ORV_PERSISTED(member, persisted, def, ...)                                                            \
    ::orv::kit::Member{::orv::com::DispatchEntry{},                                                           \
                       ::orv::kit::detail::memberRow<ThisClass, &ThisClass::member>(                          \
                           ::orv::kit::detail::row(persisted, def, ::orv::kit::Options{__VA_ARGS__},          \
                                                   &::orv::kit::detail::exchangeMember<ThisClass, &ThisClass::member>), \
                           0, false)},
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
    static constexpr std::size_t pinCount = ::orv::kit::detail::countPins(rows);                               \
    static constexpr auto entries = ::orv::kit::detail::dispatchEntries<dispatchCount>(rows);                  \
    static constexpr auto persisted = ::orv::kit::detail::propertyRows<rowCount>(rows);                        \
    static constexpr auto pinHandlers = ::orv::kit::detail::pinRows<pinCount>(rows);                           \
    static constinit const ::orv::kit::MemberTable table{                                                      \
        ::orv::com::DispatchTable(&BaseMap::staticDispatchMap, entries.data(), dispatchCount), persisted.data(), \
        rowCount, ::orv::kit::detail::baseMembers<BaseMap>(), pinHandlers.data(), pinCount};                   \
    return table;                                                                                              \
    }
