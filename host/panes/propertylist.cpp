#include "host/panes/propertylist.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>

#include "framework/protocol.h"
#include "host/model/common.h"

using orv::com::DispId;
using orv::com::Variant;
using orv::com::VarType;

namespace orv::panes {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool contains(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

// A zero of the type, for a property whose read failed.
Variant zeroOf(VarType vt) {
    using namespace orv::com;
    switch (vt) {
    case VT_I2: return Variant(std::int16_t(0));
    case VT_I4: return Variant(std::int32_t(0));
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

// Whether the value slot of the type is read from the control.
bool readable(VarType vt) {
    using namespace orv::com;
    switch (vt) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_BSTR: case VT_BOOL: case VT_UI2:
    case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: return true;
    default: return false;
    }
}

// The value read, kept in the entry's own type: a control that answers a
// long where a short is declared still gives a short.
Variant asType(const Variant& v, VarType vt) {
    using namespace orv::com;
    VarType to = vt;
    if (vt == VT_UI2 || vt == VT_UINT) to = VT_UI4;
    Variant out;
    if (v.convertTo(to, out) < 0) return zeroOf(vt);
    return out;
}

}  // namespace

std::string TypeNameOfVarType(VarType vt) {
    using namespace orv::com;
    switch (vt) {
    case VT_I2: return "short";
    case VT_I4: return "long";
    case VT_R4: return "float";
    case VT_R8: return "double";
    case VT_BSTR: return "LPCOLESTR";
    case VT_BOOL: return "VARIANT_BOOL";
    case VT_UI2: return "WORD";
    case VT_UI4: return "DWORD";
    case VT_I8: return "LONGLONG";
    case VT_UI8: return "ULONGLONG";
    case VT_INT: return "int";
    case VT_UINT: return "UINT";
    case VT_LPSTR: return "VT_LPSTR";
    case VT_LPWSTR: return "VT_LPWSTR";
    default: return {};
    }
}

const char* ComponentPropertyList::PublishedFrameworkName(DispId id) {
    switch (id) {
    case orv::proto::DISPID_Caption: return "Caption";
    case kCaptionVisibleDispId: return "CaptionVisible";
    case orv::proto::DISPID_IsVisibleAtRunTime: return "VisibleInRun";
    case orv::proto::DISPID_sHelpString: return "m_sHelpString";
    case orv::proto::DISPID_Width: return "Width";
    case orv::proto::DISPID_Height: return "Height";
    case orv::proto::DISPID_Left: return "Left";
    case orv::proto::DISPID_Top: return "Top";
    default: return nullptr;
    }
}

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
    if (!CCommon::IsValidWindow(control)) return;

    Variant me;
    if (control->getProperty(orv::proto::DISPID_meDispatch, me) < 0 || me.type() != orv::com::VT_DISPATCH ||
        !me.dispatch())
        return;
    orv::com::Ref<orv::com::Dispatch> object(me.dispatch());
    const bool single = model_.selection.size() == 1;
    const ComponentRecord* record = model_.Record(index);
    const bool onDesignCanvas = record && !record->operatorView;

    for (const orv::com::MemberInfo& m : object->members()) {
        if (m.kind != orv::com::MemberKind::Property) continue;
        std::string name = m.name;
        if (m.id >= kFirstFrameworkDispId) {
            const char* published = PublishedFrameworkName(m.id);
            if (!published) continue;
            name = published;
        }
        const std::string lowered = lower(name);
        std::string typeName = m.type == orv::com::VT_I4 && contains(lowered, "color") ? std::string("OLE_COLOR")
                                                                                        : TypeNameOfVarType(m.type);
        if (typeName.empty()) continue;
        if (m.id >= kFirstFrameworkDispId && !single) continue;
        if (m.type == orv::com::VT_BOOL && m.id == kCaptionVisibleDispId) continue;

        PropertyEntry e;
        e.name = std::move(name);
        e.typeName = std::move(typeName);
        e.vartype = m.type;
        e.dispid = m.id;
        e.componentIndex = index;
        const bool dimension = contains(lowered, "width") || contains(lowered, "left") || contains(lowered, "top") ||
                               contains(lowered, "height");
        if (m.type == orv::com::VT_UI4 && dimension && onDesignCanvas) {
            const ModelRect& r = record->startRect;
            e.fromRecord = true;
            if (lowered == "width") e.value = Variant(r.width());
            else if (lowered == "height") e.value = Variant(r.height());
            else if (lowered == "left") e.value = Variant(r.left);
            else if (lowered == "top") e.value = Variant(r.top);
            else {
                e.fromRecord = false;
                e.value = Variant(std::uint32_t(0));
            }
        } else if (readable(m.type)) {
            Variant v;
            e.value = m.readable && control->getProperty(m.id, v) >= 0 ? asType(v, m.type) : zeroOf(m.type);
        }
        entries_.push_back(std::move(e));
    }
}

void ComponentPropertyList::LoadGroupBox(int index) {
    if (index < 0 || index >= model_.RecordCount()) return;
    const ComponentRecord& r = model_.components[std::size_t(index)];
    entries_.clear();
    progId_ = r.progId;
    control_ = nullptr;
    PropertyEntry name;
    name.name = "GroupName";
    name.description = "Название группировки";
    name.typeName = "LPCOLESTR";
    name.vartype = orv::com::VT_BSTR;
    name.value = Variant(r.caption);
    name.componentIndex = index;
    entries_.push_back(std::move(name));
    PropertyEntry color;
    color.name = "GroupColor";
    color.description = "Цвет группировки";
    color.typeName = "OLE_COLOR";
    color.vartype = orv::com::VT_I4;
    color.value = Variant(static_cast<std::int32_t>(r.backColor));
    color.componentIndex = index;
    entries_.push_back(std::move(color));
}

void ComponentPropertyList::LoadPage(int pageIndex) {
    if (pageIndex < 0 || std::size_t(pageIndex) >= model_.pages.size()) return;
    const PageRecord& page = model_.pages[std::size_t(pageIndex)];
    progId_.clear();
    control_ = nullptr;
    entries_.clear();
    auto add = [&](const char* name, const char* description, const char* typeName, VarType vt, Variant value) {
        PropertyEntry e;
        e.name = name;
        e.description = description;
        e.typeName = typeName;
        e.vartype = vt;
        e.value = std::move(value);
        entries_.push_back(std::move(e));
    };
    add("Name", "Название страницы", "LPCOLESTR", orv::com::VT_BSTR, Variant(page.name));
    add("Back color", "Цвет фона", "OLE_COLOR", orv::com::VT_I4, Variant(static_cast<std::int32_t>(page.backColor)));
    add("Grid color", "Цвет сетки", "OLE_COLOR", orv::com::VT_I4, Variant(static_cast<std::int32_t>(page.foreColor)));
    add("Visible grid", "Отображать сетку", "VARIANT_BOOL", orv::com::VT_BOOL, Variant(page.grid));
    add("Visible on start", "Отображать страницу при старте", "VARIANT_BOOL", orv::com::VT_BOOL,
        Variant(page.startVisible));
}

bool ComponentPropertyList::IsPageList() const { return entries_.size() == 5 && progId_.empty(); }

std::string ComponentPropertyList::FormatValue(int entry) const {
    if (entry < 0 || std::size_t(entry) >= entries_.size()) return {};
    return FormatValue(entries_[std::size_t(entry)]);
}

std::string ComponentPropertyList::FormatValue(const PropertyEntry& e) {
    using namespace orv::com;
    const Variant& v = e.value;
    char buffer[64];
    auto integer = [&](VarType to) -> std::string {
        Variant out;
        if (v.convertTo(to, out) < 0) return {};
        if (to == VT_I8) std::snprintf(buffer, sizeof buffer, "%" PRId64, out.i8());
        else std::snprintf(buffer, sizeof buffer, "%" PRIu64, out.u8());
        return buffer;
    };
    if (v.isEmpty()) return {};
    // A design-canvas position is held as a long whatever the declared type.
    if (e.fromRecord) return integer(VT_I8);
    switch (e.vartype) {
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
        std::snprintf(buffer, sizeof buffer, "%g", *d);
        return buffer;
    }
    case VT_BSTR: return v.type() == VT_BSTR ? v.str() : std::string();
    case VT_BOOL: {
        auto b = v.to<bool>();
        return b && *b ? "true" : "false";
    }
    default: return {};
    }
}

}  // namespace orv::panes
