/*
 * Turns the properties of a component, group box or page into typed entries, and reads or writes
 * single properties of a component found by its window. Each Load method replaces the list's
 * content through add, which copies the description and lets storeValue pick the slot by vartype.
 * Reading goes the other way: typedValue takes the value from that same slot and FormatValue turns
 * it into text. The two window services don't touch the list; they share managedControl for the
 * lookup and report failure through their result.
 */
#include "host/sink/propertylist.h"

#include <cmath>

#include "host/model/common.h"
#include "platform/win/window.h"

using orv::com::DispId;
using orv::com::Variant;
using orv::com::VarType;
using persistence::VT_UI2;
using persistence::VT_UINT;

namespace orv::sink {

// ---- entries ------------------------------------------------------------------------------

Variant PropertyEntry::typedValue() const {
    using namespace orv::com;
    // Must name the same slot for a type as storeValue does, otherwise an entry reads back a slot
    // that was never filled.
    switch (vartype) {
    case VT_BOOL: return Variant(boolValue);
    case VT_I4: return Variant(longValue);
    case VT_BSTR: return Variant(textValue);
    case VT_I2: return Variant(shortValue);
    case VT_R4: return Variant(floatValue);
    case VT_R8: return Variant(doubleValue);
    // The variant has no 16-bit or native unsigned kinds: a WORD and a UINT
    // travel as a 32-bit unsigned value.
    case VT_UI2: return Variant(wordValue);
    case VT_UI4: return Variant(dwordValue);
    case VT_I8: return Variant(static_cast<long long>(longlongValue));
    case VT_UI8: return Variant(static_cast<unsigned long long>(ulonglongValue));
    // intValue has the same C++ type as longValue, so the plain constructor could not tell the two
    // apart; the kind has to be given explicitly.
    case VT_INT: return Variant::ofType(VT_INT, intValue);
    case VT_UINT: return Variant(uintValue);
    default: return {};
    }
}

// Converts into a temporary first, so a value that does not convert leaves the slot as it was.
// Only the slot of vartype is written.
bool PropertyEntry::storeValue(const Variant& v) {
    using namespace orv::com;
    auto as = [&](VarType to, Variant& out) { return v.convertTo(to, out) >= 0; };
    Variant c;
    switch (vartype) {
    case VT_I2: if (!as(VT_I2, c)) return false; shortValue = std::int16_t(c.i8()); return true;
    case VT_I4: if (!as(VT_I4, c)) return false; longValue = c.i4(); return true;
    case VT_R4: if (!as(VT_R4, c)) return false; floatValue = c.r4(); return true;
    case VT_R8: if (!as(VT_R8, c)) return false; doubleValue = c.r8(); return true;
    case VT_BSTR: if (!as(VT_BSTR, c)) return false; textValue = c.str(); return true;
    case VT_BOOL: if (!as(VT_BOOL, c)) return false; boolValue = c.i8() != 0; return true;
    // Converts as 32 bits and keeps the low 16, so 70000 is stored as 4464 and not refused.
    case VT_UI2: if (!as(VT_UI4, c)) return false; wordValue = std::uint32_t(c.u8()) & 0xFFFFu; return true;
    case VT_UI4: if (!as(VT_UI4, c)) return false; dwordValue = std::uint32_t(c.u8()); return true;
    case VT_I8: if (!as(VT_I8, c)) return false; longlongValue = c.i8(); return true;
    case VT_UI8: if (!as(VT_UI8, c)) return false; ulonglongValue = c.u8(); return true;
    case VT_INT: if (!as(VT_I4, c)) return false; intValue = c.i4(); return true;
    case VT_UINT: if (!as(VT_UI4, c)) return false; uintValue = std::uint32_t(c.u8()); return true;
    default: return false;
    }
}

// ---- the list -------------------------------------------------------------------------------

void ComponentPropertyList::Clear() { entries_.clear(); }

// The description has to be copied before storeValue, which reads vartype from it. A value that
// does not convert still leaves an entry, with its slot at the default. The returned reference
// holds only until the next add, as the vector may move its elements.
PropertyEntry& ComponentPropertyList::add(const persistence::PropertyValue& property, int index) {
    PropertyEntry& e = entries_.emplace_back();
    static_cast<persistence::PropertyInfo&>(e) = property;
    e.componentIndex = index;
    e.storeValue(property.value);
    return e;
}

// A null control returns before anything is cleared, so the previous list, control and progId stay
// in place.
void ComponentPropertyList::Load(int index, COleControl* control, const std::string& progId) {
    if (!control) return;
    entries_.clear();
    control_ = control;
    progId_ = progId;
    // A lone kNoIndex in the selection does not count as a selected component.
    const bool single = model_.selection.size() == 1 && model_.selection.front() != kNoIndex;
    for (const persistence::ShownProperty& p :
         persistence::ShownProperties(catalogue_, control, model_.Record(index), single)) {
        PropertyEntry& e = add(p, index);
        if (p.fromRecord) {
            // A place from the record is held as a long whatever the declared type.
            const std::int32_t v = p.value.to<std::int32_t>().value_or(0);
            // Written on top of the slot add has filled, so both slots can be read whatever
            // vartype says. A place of -5 gives -5 here and 4294967291 in dwordValue; one that
            // does not convert gives 0 in both.
            e.longValue = v;
            e.dwordValue = std::uint32_t(v);
        }
    }
}

// An index out of range keeps the previous content. A group box is loaded from its record alone,
// so control() is null afterwards.
void ComponentPropertyList::LoadGroupBox(int index) {
    if (index < 0 || index >= model_.RecordCount()) return;
    const ComponentRecord& r = model_.components[std::size_t(index)];
    entries_.clear();
    control_ = nullptr;
    progId_ = r.progId;
    for (const persistence::PropertyValue& p : persistence::GroupBoxProperties(r)) add(p, index);
}

void ComponentPropertyList::LoadPage(int pageIndex) {
    if (pageIndex < 0 || std::size_t(pageIndex) >= model_.pages.size()) return;
    progId_.clear();
    control_ = nullptr;
    entries_.clear();
    // A page is no component, hence the index -1 on its entries.
    for (const persistence::PropertyValue& p : persistence::PageProperties(model_.pages[std::size_t(pageIndex)]))
        add(p, -1);
}

std::string ComponentPropertyList::FormatValue(int entry) const {
    if (entry < 0 || std::size_t(entry) >= entries_.size()) return {};
    return FormatValue(entries_[std::size_t(entry)]);
}

std::string ComponentPropertyList::FormatValue(const PropertyEntry& e) {
    return persistence::FormatValue(e.vartype, e.typedValue());
}

// ---- property-manager services ------------------------------------------------------------

namespace {

// Goes from window to record index to record to control, and gives null as soon as one step fails.
// The control still belongs to its record, so the pointer must not be kept beyond it.
COleControl* managedControl(CCommon& model, std::int32_t window) {
    const auto w = static_cast<orv::win::HWND>(window);
    if (!w || !orv::win::IsWindow(w)) return nullptr;
    ComponentRecord* r = model.Record(model.FindRecordByWindow(w));
    return r && r->control ? r->control.get() : nullptr;
}

}  // namespace

bool SetComponentProperty(CCommon& model, std::int32_t window, DispId dispid, const Variant& value) {
    COleControl* c = managedControl(model, window);
    if (!c) return false;
    try {
        const orv::com::HRESULT h = c->putProperty(dispid, value);
        if (h >= 0) return true;
        // A whole number sent as a float (the property manager truncates a
        // float for an integer property) sets an integer property too.
        if (h != orv::com::DISP_E_TYPEMISMATCH || value.type() != orv::com::VT_R4) return false;
        // The fallback 0.5 is not whole, so a value that does not convert is turned down by the
        // next test.
        const double d = value.to<double>().value_or(0.5);
        // Written as a negated condition so that NaN, which fails the comparison, is refused too.
        // Infinity falls to the range limits, which also keep the cast below defined. So 3.0 goes
        // on as the integer 3, while 2.5 is refused.
        if (!(d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0)) return false;
        return c->putProperty(dispid, Variant(static_cast<std::int32_t>(d))) >= 0;
    } catch (...) {
        return false;
    }
}

std::optional<Variant> GetComponentProperty(CCommon& model, std::int32_t window, DispId dispid, VarType type) {
    COleControl* c = managedControl(model, window);
    if (!c) return std::nullopt;
    Variant v, out;
    try {
        // Reading and converting to the type asked for must both succeed; otherwise the caller
        // gets no value, not a default one.
        if (c->getProperty(dispid, v) < 0 || v.convertTo(type, out) < 0) return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    return out;
}

}  // namespace orv::sink
