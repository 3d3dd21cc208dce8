#include "host/persistence/propertylist.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "framework/protocol.h"
#include "host/model/records.h"
#include "host/persistence/projectformat.h"

using orv::com::Dispatch;
using orv::com::Variant;

namespace persistence {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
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
        control->Save(bag);
    } catch (...) {
        return names;
    }
    for (const CPropertyBag::Entry& e : bag.entries())
        if (e.secret) names.insert(lower(e.name));
    return names;
}

}  // namespace

ComponentPropertyList::ClassMembers& ComponentPropertyList::membersOf(Dispatch* object) {
    const orv::com::DispatchTable* table = object->dispatchTable();
    auto it = classes_.find(table);
    if (it != classes_.end()) return it->second;
    ClassMembers c;
    for (const orv::com::MemberInfo& m : object->members()) {
        if (m.kind != orv::com::MemberKind::Property || !m.readable || m.id >= kFirstFrameworkDispId) continue;
        std::string typeName = cvp::TypeNameOf(m.type, m.name);
        if (typeName.empty()) continue;
        bool repeats = std::find(std::begin(kStandardNames), std::end(kStandardNames), m.name) != std::end(kStandardNames);
        for (const Member& earlier : c.members) repeats = repeats || earlier.name == m.name;
        c.members.push_back({m.name, std::move(typeName), m.type, m.id, repeats});
    }
    return classes_.emplace(table, std::move(c)).first->second;
}

void ComponentPropertyList::Load(COleControl* control) {
    entries_.clear();
    if (!control) return;
    // The component's own dispatch interface; the control itself when it
    // does not give one.
    Dispatch* object = control;
    Variant me;
    if (control->getProperty(orv::proto::DISPID_meDispatch, me) >= 0 && me.type() == orv::com::VT_DISPATCH &&
        me.dispatch())
        object = me.dispatch();

    ClassMembers& c = membersOf(object);
    if (c.members.empty()) return;
    if (!c.secretsKnown) {
        const std::set<std::string> secrets = secretNames(control);
        c.secret.clear();
        for (const Member& m : c.members) c.secret.push_back(secrets.count(lower(m.name)) > 0);
        c.secretsKnown = true;
    }
    entries_.reserve(c.members.size());
    for (std::size_t i = 0; i < c.members.size(); ++i) {
        const Member& m = c.members[i];
        PropertyEntry& e = entries_.emplace_back();
        e.name = m.name;
        e.typeName = m.typeName;
        e.vartype = m.vartype;
        e.dispid = m.dispid;
        e.read = object->getProperty(m.dispid, e.value) >= 0 && !e.value.isEmpty();
        if (!e.read) e.value = Variant();
        e.secret = c.secret[i];
        e.repeatsName = m.repeatsName;
    }
}

void ComponentPropertyList::LoadGroupBox(const ComponentRecord& record) {
    entries_.clear();
    PropertyEntry name;
    name.name = cvp::kGroupName;
    name.typeName = "LPCOLESTR";
    name.vartype = orv::com::VT_BSTR;
    name.value = Variant(record.caption);
    name.read = true;
    entries_.push_back(std::move(name));
    PropertyEntry color;
    color.name = cvp::kGroupColor;
    color.typeName = "OLE_COLOR";
    color.vartype = orv::com::VT_I4;
    color.value = Variant(static_cast<std::int32_t>(record.backColor));
    color.read = true;
    entries_.push_back(std::move(color));
}

bool ComponentPropertyList::anyUnread() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const PropertyEntry& e) { return !e.read; });
}

}  // namespace persistence
