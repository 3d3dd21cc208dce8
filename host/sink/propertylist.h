#pragma once
// ComponentPropertyList: the properties of one placed component, group box or
// page as the host sees them. A component's properties come from its own
// dispatch interface (meDispatch): the member catalogue gives every name, type
// and dispatch id at run time, and every value is read and written by dispatch
// id on the control. The framework's published properties (dispatch ids 200
// and above: Caption, VisibleInRun, m_sHelpString, Width, Height, Left, Top)
// are listed only while exactly one component is selected; the framework's
// other members are never listed.
//
// The property-manager services below set or read one property of a
// component named by its window, for components that drive others.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/ole/olecontrol.h"

class CCommon;

namespace orv::sink {

// Automation types the type-name table knows beyond the variant's own.
inline constexpr orv::com::VarType VT_UI2 = 18;
inline constexpr orv::com::VarType VT_UINT = 23;
inline constexpr orv::com::VarType VT_LPSTR = 30;
inline constexpr orv::com::VarType VT_LPWSTR = 31;

inline constexpr orv::com::DispId kFirstFrameworkDispId = 200;
inline constexpr orv::com::DispId kCaptionVisibleDispId = 224;

// "short", "long", "float", ... ; empty for a type without a name.
std::string TypeNameOfVarType(orv::com::VarType vt);
// The name a framework member is published under; null for a hidden one.
const char* PublishedFrameworkName(orv::com::DispId id);

struct PropertyEntry {
    std::string name;
    std::string description;
    std::string typeName;
    orv::com::VarType vartype = 0;
    orv::com::DispId dispid = 0;
    // One value slot per type; the slot of the entry's vartype holds its value.
    std::int16_t shortValue = 0;
    std::int32_t longValue = 0;
    float floatValue = 0;
    double doubleValue = 0;
    std::string textValue;
    bool boolValue = false;
    std::uint32_t wordValue = 0;
    std::uint32_t dwordValue = 0;
    std::int64_t longlongValue = 0;
    std::uint64_t ulonglongValue = 0;
    std::int32_t intValue = 0;
    std::uint32_t uintValue = 0;
    // Editors the property grid made for the entry (owned by the grid).
    void* editor = nullptr;
    void* dimensionGroup = nullptr;
    void* colorEditor = nullptr;
    void* fileEditor = nullptr;
    int componentIndex = -1;

    // The value of the slot that typeName names, as a variant of the type a
    // write sends; empty for a type name that is not written.
    orv::com::Variant typedValue() const;
    // Stores v into the slot of vartype; false when it does not convert.
    bool storeValue(const orv::com::Variant& v);
};

class ComponentPropertyList {
public:
    explicit ComponentPropertyList(CCommon& model) : model_(model) {}

    // The properties of the component at index. Nothing happens without a
    // control; a control without a window or without meDispatch gives an
    // empty list.
    void Load(int index, COleControl* control, const std::string& progId);
    // GroupName and GroupColor of the group box at index.
    void LoadGroupBox(int index);
    // The five properties of the page at pageIndex.
    void LoadPage(int pageIndex);
    void Clear();

    std::string FormatValue(int entry) const;
    static std::string FormatValue(const PropertyEntry& entry);

    std::vector<PropertyEntry>& entries() { return entries_; }
    const std::vector<PropertyEntry>& entries() const { return entries_; }
    const std::string& progId() const { return progId_; }
    COleControl* control() const { return control_; }

private:
    struct Member {
        std::string name;
        orv::com::VarType vartype;
        orv::com::DispId dispid;
    };
    // The listed members of a class, worked out once per dispatch table.
    const std::vector<Member>& membersOf(orv::com::Dispatch* object);

    CCommon& model_;
    COleControl* control_ = nullptr;
    std::string progId_;
    std::vector<PropertyEntry> entries_;
    std::unordered_map<const orv::com::DispatchTable*, std::vector<Member>> classes_;
};

// ---- property-manager services -------------------------------------------------------------
// The target is a component's window; nothing happens unless it exists and
// belongs to a component record with a control. Errors of the control are
// swallowed: a read then gives nothing.
bool SetComponentProperty(CCommon& model, std::int32_t window, orv::com::DispId dispid, const orv::com::Variant& value);
std::optional<orv::com::Variant> GetComponentProperty(CCommon& model, std::int32_t window, orv::com::DispId dispid,
                                                      orv::com::VarType type);

}  // namespace orv::sink
