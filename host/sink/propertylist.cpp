#include "host/sink/propertylist.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>

#include "framework/protocol.h"
#include "host/model/common.h"
#include "platform/win/window.h"

using orv::com::DispId;
using orv::com::Variant;
using orv::com::VarType;

namespace orv::sink {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool contains(const std::string& text, std::string_view word) { return text.find(word) != std::string::npos; }

// Whether a value slot of the type is read from the control.
bool hasSlot(VarType vt) {
    using namespace orv::com;
    switch (vt) {
    case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_BSTR: case VT_BOOL: case VT_UI2:
    case VT_UI4: case VT_I8: case VT_UI8: case VT_INT: case VT_UINT: return true;
    default: return false;
    }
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

// ---- entries ------------------------------------------------------------------------------

Variant PropertyEntry::typedValue() const {
    using namespace orv::com;
    if (typeName == "VARIANT_BOOL") return Variant(boolValue);
    if (typeName == "OLE_COLOR" || typeName == "long") return Variant(longValue);
    if (typeName == "LPCOLESTR") return Variant(textValue);
    if (typeName == "short") return Variant(shortValue);
    if (typeName == "float") return Variant(floatValue);
    if (typeName == "double") return Variant(doubleValue);
    // The variant has no 16-bit or native unsigned kinds: a WORD and a UINT
    // travel as a 32-bit unsigned value.
    if (typeName == "WORD") return Variant(wordValue);
    if (typeName == "LONGLONG") return Variant(static_cast<long long>(longlongValue));
    if (typeName == "ULONGLONG") return Variant(static_cast<unsigned long long>(ulonglongValue));
    if (typeName == "int") return Variant::ofType(VT_INT, intValue);
    if (typeName == "UINT") return Variant(uintValue);
    return {};
}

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

const std::vector<ComponentPropertyList::Member>& ComponentPropertyList::membersOf(orv::com::Dispatch* object) {
    const orv::com::DispatchTable* table = object->dispatchTable();
    auto it = classes_.find(table);
    if (it != classes_.end()) return it->second;
    std::vector<Member> members;
    // The catalogue in ascending id order: the component's own properties,
    // then the framework's, of which only the published ones are listed.
    for (const orv::com::MemberInfo& m : object->members()) {
        if (m.kind != orv::com::MemberKind::Property) continue;
        std::string name = m.name;
        if (m.id >= kFirstFrameworkDispId) {
            const char* published = PublishedFrameworkName(m.id);
            if (!published) continue;
            name = published;
        }
        members.push_back({std::move(name), m.type, m.id});
    }
    return classes_.emplace(table, std::move(members)).first->second;
}

void ComponentPropertyList::Load(int index, COleControl* control, const std::string& progId) {
    if (!control) return;
    entries_.clear();
    control_ = control;
    progId_ = progId;
    if (!control->handle() || !orv::win::IsWindow(control->handle())) return;
    Variant me;
    if (control->getProperty(orv::proto::DISPID_meDispatch, me) < 0 || me.type() != orv::com::VT_DISPATCH ||
        !me.dispatch())
        return;
    const std::vector<Member>& members = membersOf(me.dispatch());

    const bool single = model_.selection.size() == 1 && model_.selection.front() != kNoIndex;
    const ComponentRecord* record = model_.Record(index);
    const bool onDesignCanvas = record && !record->operatorView;
    entries_.reserve(members.size());
    for (const Member& m : members) {
        const std::string lowered = lower(m.name);
        std::string typeName = m.vartype == orv::com::VT_I4 && contains(lowered, "color")
                                   ? std::string("OLE_COLOR")
                                   : TypeNameOfVarType(m.vartype);
        if (typeName.empty()) continue;
        if (m.dispid >= kFirstFrameworkDispId && !single) continue;
        // Declared by every component and answered by none.
        if (m.vartype == orv::com::VT_BOOL && m.dispid == kCaptionVisibleDispId) continue;

        PropertyEntry& e = entries_.emplace_back();
        e.name = m.name;
        e.typeName = std::move(typeName);
        e.vartype = m.vartype;
        e.dispid = m.dispid;
        e.componentIndex = index;
        const bool dimension = contains(lowered, "width") || contains(lowered, "left") || contains(lowered, "top") ||
                               contains(lowered, "height");
        if (m.vartype == orv::com::VT_UI4 && dimension && onDesignCanvas) {
            // The design canvas keeps the component's place in its record.
            const ModelRect& r = record->startRect;
            std::int32_t v = 0;
            if (lowered == "width") v = r.width();
            else if (lowered == "height") v = r.height();
            else if (lowered == "left") v = r.left;
            else if (lowered == "top") v = r.top;
            e.longValue = v;
            e.dwordValue = std::uint32_t(v);
        } else if (hasSlot(m.vartype)) {
            Variant v;
            if (control->getProperty(m.dispid, v) >= 0) e.storeValue(v);
        }
    }
}

void ComponentPropertyList::LoadGroupBox(int index) {
    if (index < 0 || index >= model_.RecordCount()) return;
    const ComponentRecord& r = model_.components[std::size_t(index)];
    entries_.clear();
    control_ = nullptr;
    progId_ = r.progId;
    PropertyEntry& name = entries_.emplace_back();
    name.name = "GroupName";
    name.description = "Название группировки";
    name.typeName = "LPCOLESTR";
    name.vartype = orv::com::VT_BSTR;
    name.textValue = r.caption;
    name.componentIndex = index;
    PropertyEntry& color = entries_.emplace_back();
    color.name = "GroupColor";
    color.description = "Цвет группировки";
    color.typeName = "OLE_COLOR";
    color.vartype = orv::com::VT_I4;
    color.longValue = std::int32_t(r.backColor);
    color.componentIndex = index;
}

void ComponentPropertyList::LoadPage(int pageIndex) {
    if (pageIndex < 0 || std::size_t(pageIndex) >= model_.pages.size()) return;
    const PageRecord& page = model_.pages[std::size_t(pageIndex)];
    progId_.clear();
    control_ = nullptr;
    entries_.clear();
    auto add = [&](const char* name, const char* description, const char* typeName, VarType vt) -> PropertyEntry& {
        PropertyEntry& e = entries_.emplace_back();
        e.name = name;
        e.description = description;
        e.typeName = typeName;
        e.vartype = vt;
        return e;
    };
    add("Name", "Название страницы", "LPCOLESTR", orv::com::VT_BSTR).textValue = page.name;
    add("Back color", "Цвет фона", "OLE_COLOR", orv::com::VT_I4).longValue = std::int32_t(page.backColor);
    add("Grid color", "Цвет сетки", "OLE_COLOR", orv::com::VT_I4).longValue = std::int32_t(page.foreColor);
    add("Visible grid", "Отображать сетку", "VARIANT_BOOL", orv::com::VT_BOOL).boolValue = page.grid;
    add("Visible on start", "Отображать страницу при старте", "VARIANT_BOOL", orv::com::VT_BOOL).boolValue =
        page.startVisible;
}

std::string ComponentPropertyList::FormatValue(int entry) const {
    if (entry < 0 || std::size_t(entry) >= entries_.size()) return {};
    return FormatValue(entries_[std::size_t(entry)]);
}

std::string ComponentPropertyList::FormatValue(const PropertyEntry& e) {
    using namespace orv::com;
    char buffer[64];
    switch (e.vartype) {
    case VT_I2: std::snprintf(buffer, sizeof buffer, "%d", int(e.shortValue)); return buffer;
    case VT_I4: std::snprintf(buffer, sizeof buffer, "%d", int(e.longValue)); return buffer;
    case VT_INT: std::snprintf(buffer, sizeof buffer, "%d", int(e.intValue)); return buffer;
    case VT_UI2: std::snprintf(buffer, sizeof buffer, "%u", unsigned(e.wordValue)); return buffer;
    case VT_UI4: std::snprintf(buffer, sizeof buffer, "%u", unsigned(e.dwordValue)); return buffer;
    case VT_UINT: std::snprintf(buffer, sizeof buffer, "%u", unsigned(e.uintValue)); return buffer;
    case VT_I8: std::snprintf(buffer, sizeof buffer, "%" PRId64, e.longlongValue); return buffer;
    case VT_UI8: std::snprintf(buffer, sizeof buffer, "%" PRIu64, e.ulonglongValue); return buffer;
    case VT_R4: std::snprintf(buffer, sizeof buffer, "%g", double(e.floatValue)); return buffer;
    case VT_R8: std::snprintf(buffer, sizeof buffer, "%g", e.doubleValue); return buffer;
    case VT_BSTR: return e.textValue;
    case VT_BOOL: return e.boolValue ? "true" : "false";
    default: return {};
    }
}

// ---- property-manager services ------------------------------------------------------------

namespace {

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
        return c->putProperty(dispid, value) >= 0;
    } catch (...) {
        return false;
    }
}

std::optional<Variant> GetComponentProperty(CCommon& model, std::int32_t window, DispId dispid, VarType type) {
    COleControl* c = managedControl(model, window);
    if (!c) return std::nullopt;
    Variant v, out;
    try {
        if (c->getProperty(dispid, v) < 0 || v.convertTo(type, out) < 0) return std::nullopt;
    } catch (...) {
        return std::nullopt;
    }
    return out;
}

}  // namespace orv::sink
