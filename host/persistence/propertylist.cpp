/*
 * Turns a component's dispatch members into property lists, both for showing in panes and for
 * saving in a project file. The catalogue works out the member list once per dispatch table, so
 * later controls of the same class reuse it. ShownProperties takes values from the control, or
 * sizes and places from the record on the design canvas, and FormatValue makes text of typed
 * values. Saving takes two steps: Prepare lays out the entries for the control's class, then Read
 * fetches their values. The entries are one shared store that the next load overwrites.
 */
#include "host/persistence/propertylist.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <set>

#include "framework/protocol.h"
#include "host/model/common.h"
#include "host/model/records.h"
#include "host/persistence/projectformat.h"
#include "platform/xml/xmldocument.h"

using orv::com::DispId;
using orv::com::Dispatch;
using orv::com::Variant;
using orv::com::VarType;

namespace persistence {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast is needed because std::tolower is undefined for negative values, and bytes above
    // 0x7F are negative where char is signed.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool contains(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

// Whether a value of the type is read from the control.
bool hasValue(VarType vt) {
    using namespace orv::com;
    // A type outside this list leaves the shown value empty, which FormatValue turns into an empty
    // text.
    switch (vt) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_BSTR: case VT_BOOL: case VT_UI2:
    case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: return true;
    default: return false;
    }
}

// A zero of the type, for a property whose read failed.
Variant zeroOf(VarType vt) {
    using namespace orv::com;
    // The kinds here match what asType yields, so a failed read and a good one give the same kind:
    // VT_UI2 and VT_UINT both become a VT_UI4 zero, as TravelKind says.
    switch (vt) {
    case VT_I2: return Variant(std::int16_t(0));
    case VT_I4: return Variant(std::int32_t(0));
    // Made with ofType so that the value is tagged VT_INT; the plain 32-bit constructor serves
    // VT_I4 above.
    case VT_INT: return Variant::ofType(VT_INT, 0);
    case VT_R4: return Variant(0.0f);
    case VT_R8: return Variant(0.0);
    case VT_BSTR: return Variant(std::string());
    case VT_BOOL: return Variant(false);
    case VT_UI2:
    case VT_UINT:
    case VT_UI4: return Variant(std::uint32_t(0));
    case VT_I8: return Variant(static_cast<long long>(0));
    case VT_UI8: return Variant(static_cast<unsigned long long>(0));
    default: return Variant();
    }
}

// The value read, kept in the type's own kind.
Variant asType(const Variant& v, VarType vt) {
    Variant out;
    // A value that can't be converted is replaced by the type's zero, so the caller gets a typed
    // value either way.
    if (v.convertTo(TravelKind(vt), out) < 0) return zeroOf(vt);
    return out;
}

// The standard attributes of a Component element.
const std::string_view kStandardNames[] = {cvp::kGUID,     cvp::kProgID,  cvp::kCLSID,  cvp::kIsOperatorView,
                                           cvp::kCaption,  cvp::kIsVisibleLable, cvp::kIsDebug,
                                           cvp::kIsVisibleAtRunTime, cvp::kHelpString, cvp::kWidth, cvp::kHeight,
                                           cvp::kLeft,     cvp::kTop,     cvp::kSortIndex};

// The names the component marks as secret in its persisted properties.
std::set<std::string> secretNames(COleControl* control) {
    std::set<std::string> names;
    CPropertyBag bag;
    try {
        // Runs the control's own Save into a temporary bag, of which just the secret marks are
        // used. The names are kept in lower case, so whoever looks one up must lower it first.
        control->Save(bag);
    } catch (...) {
        return names;
    }
    for (const CPropertyBag::Entry& e : bag.entries())
        if (e.secret) names.insert(lower(e.name));
    return names;
}

PropertyValue fixed(const char* name, const char* description, const char* typeName, VarType vt, Variant value) {
    PropertyValue p;
    p.name = name;
    p.description = description;
    p.typeName = typeName;
    p.vartype = vt;
    p.value = std::move(value);
    return p;
}

}  // namespace

// ---- the catalogue ------------------------------------------------------------------------

std::string TypeNameOfVarType(VarType vt) { return cvp::TypeNameOf(vt, {}); }

// Gives the name under which a framework member is listed, which can differ from the member's own:
// DISPID_IsVisibleAtRunTime is listed as VisibleInRun. Null means the member isn't published, and
// the catalogue then leaves it out.
const char* PublishedFrameworkName(DispId id) {
    using namespace orv::proto;
    switch (id) {
    case DISPID_Caption: return "Caption";
    case kCaptionVisibleDispId: return "CaptionVisible";
    case DISPID_IsVisibleAtRunTime: return "VisibleInRun";
    case DISPID_sHelpString: return "m_sHelpString";
    case DISPID_Width: return "Width";
    case DISPID_Height: return "Height";
    case DISPID_Left: return "Left";
    case DISPID_Top: return "Top";
    default: return nullptr;
    }
}

// The two unsigned types that are carried in a wider kind: a VT_UI2 property holding 5 is kept as
// a VT_UI4 of 5, while its declared type stays VT_UI2 for naming and formatting.
VarType TravelKind(VarType vt) { return vt == VT_UI2 || vt == VT_UINT ? orv::com::VT_UI4 : vt; }

// The dispatch table's address is the key, so the first object of a class settles the list for the
// later ones. An empty result is stored too and isn't worked out again.
const std::vector<PropertyMember>& PropertyCatalogue::Of(Dispatch* object) {
    const orv::com::DispatchTable* table = object->dispatchTable();
    auto it = classes_.find(table);
    if (it != classes_.end()) return it->second;
    std::vector<PropertyMember> members;
    for (const orv::com::MemberInfo& m : object->members()) {
        if (m.kind != orv::com::MemberKind::Property) continue;
        // A property that takes arguments (a gain by channel) is no setting
        // of the component: it has no one value to show or keep.
        if (!m.params.empty()) continue;
        std::string name = m.name;
        // Ids from kFirstFrameworkDispId upwards belong to the framework and need a published
        // name; below it the component's own name is kept.
        if (m.id >= kFirstFrameworkDispId) {
            const char* published = PublishedFrameworkName(m.id);
            if (!published) continue;
            name = published;
        }
        std::string typeName = cvp::TypeNameOf(m.type, name);
        // An empty type name means the format has no name for this type, so the property is
        // neither shown nor saved.
        if (typeName.empty()) continue;
        members.push_back({std::move(name), std::move(typeName), m.type, m.id, m.readable});
    }
    return classes_.emplace(table, std::move(members)).first->second;
}

// Asked of the first control of a class and then remembered, because finding the marks costs a
// full Save of that control.
const std::set<std::string>& PropertyCatalogue::SecretNames(COleControl* control, Dispatch* object) {
    const orv::com::DispatchTable* table = object->dispatchTable();
    auto it = secrets_.find(table);
    if (it != secrets_.end()) return it->second;
    return secrets_.emplace(table, secretNames(control)).first->second;
}

// Asks the control for its own dispatch object. A null control, a failed read or an answer of
// another type all give null, which callers must check.
orv::com::Ref<Dispatch> ComponentDispatch(COleControl* control) {
    Variant me;
    if (!control || control->getProperty(orv::proto::DISPID_meDispatch, me) < 0 ||
        me.type() != orv::com::VT_DISPATCH)
        return nullptr;
    return orv::com::Ref<Dispatch>(me.dispatch());
}

// ---- fixed lists --------------------------------------------------------------------------

std::vector<PropertyValue> GroupBoxProperties(const ComponentRecord& record) {
    std::vector<PropertyValue> out;
    out.push_back(fixed(cvp::kGroupName, "Название группировки", "LPCOLESTR", orv::com::VT_BSTR, Variant(record.caption)));
    // The colour's bits are carried in a signed VT_I4, so one with the top bit set, such as
    // 0x80000005, appears as -2147483643.
    out.push_back(fixed(cvp::kGroupColor, "Цвет группировки", "OLE_COLOR", orv::com::VT_I4,
                        Variant(static_cast<std::int32_t>(record.backColor))));
    return out;
}

std::vector<PropertyValue> PageProperties(const PageRecord& page) {
    using orv::com::VT_BOOL;
    using orv::com::VT_BSTR;
    using orv::com::VT_I4;
    std::vector<PropertyValue> out;
    out.push_back(fixed("Name", "Название страницы", "LPCOLESTR", VT_BSTR, Variant(page.name)));
    out.push_back(fixed("Back color", "Цвет фона", "OLE_COLOR", VT_I4, Variant(static_cast<std::int32_t>(page.backColor))));
    out.push_back(fixed("Grid color", "Цвет сетки", "OLE_COLOR", VT_I4, Variant(static_cast<std::int32_t>(page.foreColor))));
    out.push_back(fixed("Visible grid", "Отображать сетку", "VARIANT_BOOL", VT_BOOL, Variant(page.grid)));
    out.push_back(fixed("Visible on start", "Отображать страницу при старте", "VARIANT_BOOL", VT_BOOL,
                        Variant(page.startVisible)));
    return out;
}

// ---- what the panes show ------------------------------------------------------------------

std::vector<ShownProperty> ShownProperties(PropertyCatalogue& catalogue, COleControl* control,
                                           const ComponentRecord* record, bool withFramework) {
    std::vector<ShownProperty> out;
    if (!CCommon::IsValidWindow(control)) return out;
    const orv::com::Ref<Dispatch> object = ComponentDispatch(control);
    if (!object) return out;
    // Without a record, or for one on the operator view, sizes and places are read from the
    // control like other properties.
    const bool onDesignCanvas = record && !record->operatorView;
    const std::vector<PropertyMember>& members = catalogue.Of(object.get());
    const std::set<std::string>& secrets = catalogue.SecretNames(control, object.get());
    out.reserve(members.size());
    for (const PropertyMember& m : members) {
        if (m.framework() && !withFramework) continue;
        // Declared by every component and answered by none.
        if (m.vartype == orv::com::VT_BOOL && m.dispid == kCaptionVisibleDispId) continue;

        ShownProperty& e = out.emplace_back();
        e.name = m.name;
        e.typeName = m.typeName;
        e.vartype = m.vartype;
        e.dispid = m.dispid;
        const std::string lowered = lower(m.name);
        // Framework members are never marked secret, even if the component marks a property of the
        // same name.
        e.secret = !m.framework() && secrets.count(lowered) > 0;
        const bool dimension = contains(lowered, "width") || contains(lowered, "left") || contains(lowered, "top") ||
                               contains(lowered, "height");
        if (m.vartype == orv::com::VT_UI4 && dimension && onDesignCanvas) {
            // The design canvas keeps the component's place in its record; its
            // top is shown as the file keeps it, counted downwards on the page.
            const ModelRect& r = record->startRect;
            // Tells FormatValue to print the number as signed, although the declared type is
            // VT_UI4, since a place on the canvas can be negative.
            e.fromRecord = true;
            if (lowered == "width") e.value = Variant(r.width());
            else if (lowered == "height") e.value = Variant(r.height());
            else if (lowered == "left") e.value = Variant(r.left);
            else if (lowered == "top") e.value = Variant(-r.top);
            else {
                e.fromRecord = false;
                e.value = Variant(std::uint32_t(0));
            }
        } else if (hasValue(m.vartype)) {
            Variant v;
            // An unreadable member or a failed read still gets a row, with the type's zero. Saving
            // differs: there a failed read stays empty and is flagged.
            e.value = m.readable && control->getProperty(m.dispid, v) >= 0 ? asType(v, m.vartype) : zeroOf(m.vartype);
        }
    }
    return out;
}

std::string FormatValue(VarType vt, const Variant& v, bool fromRecord) {
    using namespace orv::com;
    char buffer[64];
    auto integer = [&](VarType to) -> std::string {
        Variant out;
        // A failed conversion gives an empty text, so that it can't be taken for a real 0.
        if (v.convertTo(to, out) < 0) return {};
        if (to == VT_I8) std::snprintf(buffer, sizeof buffer, "%" PRId64, out.i8());
        else std::snprintf(buffer, sizeof buffer, "%" PRIu64, out.u8());
        return buffer;
    };
    if (v.isEmpty()) return {};
    if (fromRecord) return integer(VT_I8);
    switch (vt) {
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8: return integer(VT_I8);
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_UI8: return integer(VT_UI8);
    case VT_R4:
    case VT_R8: {
        auto d = v.to<double>();
        if (!d) return {};
        // %g keeps six significant digits, so 0.25 gives 0.25 but 1234567 gives 1.23457e+06.
        std::snprintf(buffer, sizeof buffer, "%g", *d);
        return buffer;
    }
    case VT_BSTR: return v.type() == VT_BSTR ? v.str() : std::string();
    case VT_BOOL: {
        auto b = v.to<bool>();
        // A value that can't be read as a boolean counts as false.
        return b && *b ? "true" : "false";
    }
    default: return {};
    }
}

// ---- what a project file saves ------------------------------------------------------------

ComponentPropertyList::SavedClass& ComponentPropertyList::savedOf(Dispatch* object,
                                                                  const std::vector<PropertyMember>& members) {
    const orv::com::DispatchTable* table = object->dispatchTable();
    auto it = classes_.find(table);
    if (it != classes_.end()) return it->second;
    SavedClass c;
    for (std::size_t i = 0; i < members.size(); ++i) {
        const PropertyMember& m = members[i];
        if (m.framework() || !m.readable) continue;
        // A name repeats when it equals a standard attribute or an earlier saved member, compared
        // with case. Of two members called Gain, the first is unmarked, the second is marked and
        // anyRepeats becomes true.
        bool repeats = std::find(std::begin(kStandardNames), std::end(kStandardNames), m.name) != std::end(kStandardNames);
        for (const Saved& earlier : c.saved) repeats = repeats || members[earlier.member].name == m.name;
        // The secret flag is a placeholder here; Prepare fills it in, since that takes a control
        // and not just its member list.
        c.saved.push_back({i, repeats, false, IsXmlName(m.name)});
        c.anyRepeats = c.anyRepeats || repeats;
    }
    return classes_.emplace(table, std::move(c)).first->second;
}

// Both steps at once, for callers that don't need to know about repeated names before the values
// are read.
void ComponentPropertyList::Load(COleControl* control) {
    Prepare(control);
    Read();
}

bool ComponentPropertyList::Prepare(COleControl* control) {
    // Forgets a control that was prepared but never read, so after an early return Read finds no
    // object and does nothing.
    me_ = nullptr;
    object_ = nullptr;
    if (!control) {
        clearEntries();
        return false;
    }
    me_ = ComponentDispatch(control);
    // A component that gives no dispatch object of its own is read through the control itself. me_
    // holds the reference until Read is done with the raw pointer.
    Dispatch* object = me_ ? me_.get() : control;

    const std::vector<PropertyMember>& members = catalogue_.Of(object);
    SavedClass& c = savedOf(object, members);
    if (c.saved.empty()) {
        me_ = nullptr;
        clearEntries();
        return false;
    }
    if (!c.secretsKnown) {
        const std::set<std::string> secrets = secretNames(control);
        for (Saved& s : c.saved) s.secret = secrets.count(lower(members[s.member].name)) > 0;
        c.secretsKnown = true;
    }
    // Names, types and flags depend on the class alone, so a run of components of one class lays
    // them out once.
    if (entriesOf_ != &c) {
        entries_.resize(c.saved.size());
        for (std::size_t i = 0; i < c.saved.size(); ++i) {
            const Saved& s = c.saved[i];
            const PropertyMember& m = members[s.member];
            PropertyEntry& e = entries_[i];
            e.name = m.name;
            e.description.clear();
            e.typeName = m.typeName;
            e.vartype = m.vartype;
            e.dispid = m.dispid;
            e.secret = s.secret;
            e.repeatsName = s.repeatsName;
            e.xmlName = s.xmlName;
        }
        entriesOf_ = &c;
    }
    // Values belong to the single control, so they are cleared even when the layout is reused;
    // otherwise the previous component's values would show until Read.
    for (PropertyEntry& e : entries_) {
        e.value.clear();
        e.read = false;
    }
    object_ = object;
    // The result says whether a name repeats, not whether preparing worked: false is also returned
    // for a null control or a class with nothing to save.
    return c.anyRepeats;
}

void ComponentPropertyList::Read() {
    if (!object_) return;
    for (PropertyEntry& e : entries_) {
        // A call that succeeds but leaves the value empty counts as unread, just like a failed
        // one.
        e.read = object_->getProperty(e.dispid, e.value) >= 0 && !e.value.isEmpty();
        if (!e.read) e.value.clear();
    }
    // Read works once per Prepare; a second call returns at once and keeps the values already
    // fetched.
    object_ = nullptr;
    me_ = nullptr;
}

void ComponentPropertyList::clearEntries() {
    entries_.clear();
    // Must be reset along with the entries, or the next Prepare for the same class would take the
    // layout as still in place and skip filling it.
    entriesOf_ = nullptr;
}

void ComponentPropertyList::LoadGroupBox(const ComponentRecord& record) {
    object_ = nullptr;
    me_ = nullptr;
    clearEntries();
    for (PropertyValue& p : GroupBoxProperties(record)) {
        PropertyEntry& e = entries_.emplace_back();
        static_cast<PropertyValue&>(e) = std::move(p);
        // The values come from the record, not from a control, so they count as read and anyUnread
        // stays false for a group box.
        e.read = true;
        e.xmlName = IsXmlName(e.name);
    }
}

bool ComponentPropertyList::anyUnread() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const PropertyEntry& e) { return !e.read; });
}

}  // namespace persistence
