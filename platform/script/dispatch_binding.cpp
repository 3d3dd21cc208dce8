/*
 * Carries script calls to component objects and brings results back. bindDispatch wraps a
 * component in a DispatchObject; findMember describes a member from the dispatch table, and invoke
 * takes the id found there, converts the arguments, makes the call and copies by-reference values
 * back. toComVariant and fromComVariant translate single values and meet the wrapper again: a
 * component returned by a call is wrapped, and a wrapper passed as an argument is unwrapped.
 * Failed calls and values that cannot cross leave as ScriptError.
 */
#include "platform/script/dispatch_binding.h"

#include "platform/com/class_registry.h"


namespace orv::script {
namespace {

VarType scriptType(com::VarType vt) {
    // Tested before the mask below drops the flag, or an array of VT_R4 would be declared as a
    // Single.
    if (vt & com::VT_ARRAY) return VarType::Variant;
    switch (vt & com::VT_TYPEMASK) {
    case com::VT_I2: return VarType::Integer;
    case com::VT_I4:
    case com::VT_INT: return VarType::Long;
    case com::VT_R4: return VarType::Single;
    case com::VT_R8: return VarType::Double;
    case com::VT_BSTR: return VarType::String;
    case com::VT_BOOL: return VarType::Boolean;
    case com::VT_UI1: return VarType::Byte;
    case com::VT_DISPATCH: return VarType::Object;
    // Types without a script counterpart, such as VT_UI4 or VT_I8, are declared as Variant; for
    // by-reference parameters refTo does the exact conversion later.
    default: return VarType::Variant;
    }
}

// A failed component call as the language reports it: the status codes the
// language knows become its error numbers (member not found 438, type
// mismatch 13, out of memory 7, ...); any other code is itself the error number.
ScriptError failure(com::HRESULT hr, const char* member) {
    const std::string name = member ? member : "";
    const std::int32_t number = errorNumberFor(static_cast<std::uint32_t>(hr));
    // A failing HRESULT has its top bit set, so a code that was not translated is still negative
    // here and needs its own text. 0x80004005 as a signed number is -2147467259.
    if (number > 0) return ScriptError::runtime(number, name);
    std::string text;
    switch (hr) {
    case com::DISP_E_EXCEPTION: text = "Exception occurred"; break;
    case com::E_FAIL: text = "Unspecified error"; break;
    case com::E_UNEXPECTED: text = "Catastrophic failure"; break;
    default: text = "Automation error " + com::hresultText(hr); break;
    }
    ScriptError e(number, std::move(text), std::string(kRuntimeSource));
    e.detail = name;
    return e;
}

// Storage of one by-reference argument, of the parameter's declared type.
struct RefSlot {
    std::int16_t i2 = 0;
    std::int32_t i4 = 0;
    std::uint32_t u4 = 0;
    std::uint8_t u1 = 0;
    std::int64_t i8 = 0;
    std::uint64_t u8 = 0;
    float r4 = 0;
    double r8 = 0;
    com::VariantBool b = com::VariantBool::False;
    com::IntPtr p{};
    std::string s;
    com::Variant v;
    com::FloatArray fa;
    com::IntArray ia;
};

// An empty result from the conversion becomes error 13 with the member's name as detail, so a bad
// by-reference argument stops the call before the component runs.
template <class T>
T read(const com::Variant& v, const char* member) {
    auto r = v.to<T>();
    if (!r) throw ScriptError::runtime(err::TypeMismatch, member ? member : "");
    return *r;
}

// A by-reference variant to slot storage filled from value; VT_VARIANT and unknown kinds pass a variant.
com::Variant refTo(com::VarType base, const com::Variant& value, RefSlot& slot, const char* member) {
    // base comes without VT_BYREF but keeps VT_ARRAY, which the array cases match. Each case
    // converts first and then points at the slot, so the component writes through a pointer of
    // exactly the declared type.
    switch (base) {
    case com::VT_I2: slot.i2 = read<std::int16_t>(value, member); return com::Variant::ref(&slot.i2);
    case com::VT_I4:
    case com::VT_INT: slot.i4 = read<std::int32_t>(value, member); return com::Variant::ref(&slot.i4);
    case com::VT_UI4: slot.u4 = read<std::uint32_t>(value, member); return com::Variant::ref(&slot.u4);
    case com::VT_UI1: slot.u1 = read<std::uint8_t>(value, member); return com::Variant::ref(&slot.u1);
    case com::VT_I8: slot.i8 = read<std::int64_t>(value, member); return com::Variant::ref(&slot.i8);
    case com::VT_UI8: slot.u8 = read<std::uint64_t>(value, member); return com::Variant::ref(&slot.u8);
    case com::VT_R4: slot.r4 = read<float>(value, member); return com::Variant::ref(&slot.r4);
    case com::VT_R8: slot.r8 = read<double>(value, member); return com::Variant::ref(&slot.r8);
    case com::VT_BOOL: slot.b = read<com::VariantBool>(value, member); return com::Variant::ref(&slot.b);
    case com::VT_INT_PTR: slot.p = read<com::IntPtr>(value, member); return com::Variant::ref(&slot.p);
    case com::VT_BSTR: slot.s = read<std::string>(value, member); return com::Variant::ref(&slot.s);
    case com::VT_ARRAY | com::VT_R4: slot.fa = read<com::FloatArray>(value, member); return com::Variant::ref(&slot.fa);
    case com::VT_ARRAY | com::VT_I4: slot.ia = read<com::IntArray>(value, member); return com::Variant::ref(&slot.ia);
    default: slot.v = value; return com::Variant::ref(&slot.v);
    }
}

class DispatchObject final : public HostObject {
public:
    explicit DispatchObject(com::Dispatch* d) : d_(d) {}

    std::optional<MemberInfo> findMember(std::string_view name) override {
        const com::DispatchTable* table = d_->dispatchTable();
        // An empty name asks for the default member, which has id 0.
        const com::DispatchEntry* e = name.empty() ? table->find(0) : table->findName(name);
        // Events are listed in the same table but cannot be called, so they count as not found.
        if (!e || e->kind == com::MemberKind::Event) return std::nullopt;
        MemberInfo m;
        m.id = e->id;
        for (std::uint16_t i = 0; i < e->paramCount; ++i)
            m.params.push_back({scriptType(e->params[i]), (e->params[i] & com::VT_BYREF) != 0});
        // It lies past e->paramCount, so invoke treats the value as a plain by-value variant.
        if (e->kind == com::MemberKind::Property) m.params.push_back({scriptType(e->type), false});  // the put's value
        return m;
    }

    Variant invoke(int id, unsigned flags, std::span<Variant> args) override {
        const com::DispatchEntry* e = d_->dispatchTable()->find(id);
        if (!e) throw ScriptError::runtime(err::NoSuchMember);
        std::uint16_t kind = 0;
        // Both kinds of put become one; the component is not told whether the script used Set.
        if (flags & (kInvokePropertyPut | kInvokePropertyPutRef)) kind = com::DISPATCH_PROPERTYPUT;
        // Method and get may be combined, for an expression such as x = obj.Name, where the syntax
        // does not tell which is meant.
        if (flags & kInvokeMethod) kind |= com::DISPATCH_METHOD;
        if (flags & kInvokePropertyGet) kind |= com::DISPATCH_PROPERTYGET;
        std::vector<com::Variant> passed(args.size());
        // Sized once and not resized afterwards: passed holds pointers into these slots, and they
        // must stay valid until the write-back below.
        std::vector<RefSlot> slots(args.size());
        for (std::size_t i = 0; i < args.size(); ++i) {
            // Arguments beyond the declared list go by value as they are, and the component
            // decides about their number.
            const com::VarType declared = i < e->paramCount ? e->params[i] : com::VT_VARIANT;
            com::Variant value = toComVariant(args[i]);
            passed[i] = (declared & com::VT_BYREF) ? refTo(declared & ~com::VT_BYREF, value, slots[i], e->name) : std::move(value);
        }
        com::Variant result;
        unsigned argError = 0;
        const com::HRESULT hr = d_->invoke(id, kind, passed, &result, &argError);
        // Only negative codes are failures; other success codes than zero pass. Throwing here
        // skips the write-back, so the script's arguments keep their values.
        if (hr < 0) throw failure(hr, e->name);
        // Reads each slot through its reference, so the argument comes back in the parameter's
        // type: an Integer passed to a by-reference VT_R8 returns as a Double.
        for (std::size_t i = 0; i < args.size() && i < e->paramCount; ++i)
            if (e->params[i] & com::VT_BYREF) args[i] = fromComVariant(passed[i].value());
        // A result type the script cannot hold raises error 13 here, after the component has
        // already done its work.
        return fromComVariant(result);
    }

    std::string typeName() const override { return "Object"; }
    // toComVariant casts this pointer back to com::Dispatch*, so it must stay the Dispatch pointer
    // itself and not that of the wrapper or another base.
    const void* identity() const override { return d_.get(); }

private:
    com::Ref<com::Dispatch> d_;
};

}  // namespace

Variant bindDispatch(com::Dispatch* object) {
    if (!object) return Variant::nothing();
    // Each call makes a new wrapper, even for a component already bound; identity is what makes
    // two of them equal.
    return Variant(std::static_pointer_cast<HostObject>(std::make_shared<DispatchObject>(object)));
}

ObjectFactory classRegistryObjects() {
    return [](std::string_view progId) -> Variant {
        com::Ref<com::Dispatch> object;
        std::string why;
        // A call that succeeds but yields no object also counts as a failure.
        if (com::failed(com::createInstance(progId, object, &why)) || !object) {
            ScriptError e(429, "ActiveX component can't create object: '" + std::string(progId) + "'",
                          std::string(kRuntimeSource));
            throw e;
        }
        // The wrapper takes its own reference, so the object outlives the local one released on
        // return.
        return bindDispatch(object.get());
    };
}

com::Variant toComVariant(const Variant& v) {
    switch (v.type()) {
    // Empty and Null both become an empty variant, so a Null that makes the round trip returns as
    // Empty.
    case VarType::Empty:
    case VarType::Null: return com::Variant();
    case VarType::Boolean: return com::Variant(v.boolValue());
    case VarType::Byte: return com::Variant(v.byteValue());
    case VarType::Integer: return com::Variant(v.integerValue());
    case VarType::Long: return com::Variant(v.longValue());
    case VarType::Single: return com::Variant(v.singleValue());
    case VarType::Double:
    // A date crosses as its day number and comes back as a Double, not a Date.
    case VarType::Date: return com::Variant(v.doubleValue());
    case VarType::String: return com::Variant(v.stringValue());
    case VarType::Object: {
        HostObject* h = v.object();
        // Nothing stays an object value with a null pointer, distinct from the empty variant
        // above.
        if (!h) return com::Variant(static_cast<com::Dispatch*>(nullptr));
        // Only wrappers made by this binding have a component behind them; any other host object
        // is refused.
        if (auto* d = dynamic_cast<DispatchObject*>(h))
            return com::Variant(static_cast<com::Dispatch*>(const_cast<void*>(d->identity())));
        throw ScriptError::runtime(err::TypeMismatch, "this object cannot be given to a component");
    }
    case VarType::Array: {
        const ArrayData* a = v.arrayData();
        // Arrays cross as 32-bit floats whatever their items are, so whole numbers above 16777216
        // may lose their last digits. Null items become 0, while strings, objects and nested
        // arrays raise error 13.
        com::FloatArray out;
        out.reserve(a->items.size());
        for (const Variant& item : a->items) {
            if (item.isArray() || item.isObject() || item.isString()) throw ScriptError::runtime(err::TypeMismatch);
            out.push_back(item.isNull() ? 0.0f : item.toSingle());
        }
        return com::Variant(std::move(out));
    }
    default: throw ScriptError::runtime(err::TypeMismatch);
    }
}

Variant fromComVariant(const com::Variant& v0) {
    // Unwrapped first, so the switch sees the type of the value referred to.
    const com::Variant v = v0.isByRef() ? v0.value() : v0;
    // Wide integers become a Long when they fit and a Double otherwise: 3000000000 exceeds
    // INT32_MAX and comes out as a Double.
    auto integer = [](std::int64_t x) {
        if (x >= INT32_MIN && x <= INT32_MAX) return Variant(static_cast<std::int32_t>(x));
        return Variant(static_cast<double>(x));
    };
    switch (v.type()) {
    case com::VT_EMPTY: return {};
    case com::VT_I2: return Variant::integer(static_cast<std::int16_t>(v.i8()));
    case com::VT_I4:
    case com::VT_INT: return Variant(v.i4());
    case com::VT_UI1: return Variant::byte(static_cast<std::uint8_t>(v.u8()));
    case com::VT_UI4: return integer(static_cast<std::int64_t>(v.u8() & 0xFFFFFFFFu));
    case com::VT_I8:
    case com::VT_INT_PTR: return integer(v.i8());
    // Converted to Double whatever its size, unlike VT_I8, where 5 comes back as a Long.
    case com::VT_UI8: return Variant(static_cast<double>(v.u8()));
    case com::VT_R4: return Variant(v.r4());
    case com::VT_R8: return Variant(v.r8());
    // Any nonzero value is True, which covers the usual -1 of a variant boolean.
    case com::VT_BOOL: return Variant(v.i8() != 0);
    case com::VT_BSTR: return Variant(v.str());
    // A null pointer comes back as Nothing.
    case com::VT_DISPATCH: return bindDispatch(v.dispatch());
    case com::VT_ARRAY | com::VT_R4: {
        std::vector<Variant> items;
        items.reserve(v.floatArray().size());
        // Items return as Singles, so an array of Integers sent out and returned does not keep its
        // item type.
        for (float f : v.floatArray()) items.emplace_back(f);
        return Variant::array(std::move(items));
    }
    case com::VT_ARRAY | com::VT_I4: {
        std::vector<Variant> items;
        items.reserve(v.intArray().size());
        for (std::int32_t i : v.intArray()) items.emplace_back(i);
        return Variant::array(std::move(items));
    }
    // Array types other than the two above end here too.
    default: throw ScriptError::runtime(err::TypeMismatch);
    }
}

}  // namespace orv::script
