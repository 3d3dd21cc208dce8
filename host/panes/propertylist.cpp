#include "host/panes/propertylist.h"

#include "host/model/common.h"

namespace orv::panes {

namespace {

// The entries of a fixed list.
void fill(std::vector<PropertyEntry>& entries, std::vector<persistence::PropertyValue> values, int index) {
    entries.clear();
    for (persistence::PropertyValue& v : values) {
        PropertyEntry& e = entries.emplace_back();
        static_cast<persistence::PropertyValue&>(e) = std::move(v);
        e.componentIndex = index;
    }
}

}  // namespace

bool ComponentPropertyList::IsDialogEditedText(const std::string& name) {
    static const char* const names[] = {"ScriptText",  "GenList",       "VariableList", "TableArray",
                                        "FormulaList", "CollumnWidth",  "GraphColors"};
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

void ComponentPropertyList::Clear() {
    entries_.clear();
}

void ComponentPropertyList::Load(int index, COleControl* control, const std::string& progId) {
    if (!control) return;
    entries_.clear();
    control_ = control;
    progId_ = progId;
    const bool single = model_.selection.size() == 1;
    for (persistence::ShownProperty& p : persistence::ShownProperties(catalogue_, control, model_.Record(index), single)) {
        PropertyEntry& e = entries_.emplace_back();
        static_cast<persistence::ShownProperty&>(e) = std::move(p);
        e.componentIndex = index;
        // The panes never hold a secret, only its mask.
        if (e.secret) e.value = orv::com::Variant(std::string(persistence::kSecretMask));
    }
}

void ComponentPropertyList::LoadGroupBox(int index) {
    if (index < 0 || index >= model_.RecordCount()) return;
    const ComponentRecord& r = model_.components[std::size_t(index)];
    progId_ = r.progId;
    control_ = nullptr;
    fill(entries_, persistence::GroupBoxProperties(r), index);
}

void ComponentPropertyList::LoadPage(int pageIndex) {
    if (pageIndex < 0 || std::size_t(pageIndex) >= model_.pages.size()) return;
    progId_.clear();
    control_ = nullptr;
    fill(entries_, persistence::PageProperties(model_.pages[std::size_t(pageIndex)]), -1);
}

bool ComponentPropertyList::IsPageList() const { return entries_.size() == 5 && progId_.empty(); }

std::string ComponentPropertyList::FormatValue(int entry) const {
    if (entry < 0 || std::size_t(entry) >= entries_.size()) return {};
    return FormatValue(entries_[std::size_t(entry)]);
}

std::string ComponentPropertyList::FormatValue(const PropertyEntry& e) {
    return persistence::FormatValue(e.vartype, e.value, e.fromRecord);
}

}  // namespace orv::panes
