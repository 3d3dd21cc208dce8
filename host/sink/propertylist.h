#pragma once
// ComponentPropertyList: the properties of one placed component, group box or
// page as twin synchronisation copies them: the host's property list
// (host/persistence/propertylist.h) with the framework's published properties
// while exactly one component is selected, each value held in a slot of its
// type.
//
// The property-manager services below set or read one property of a
// component named by its window, for components that drive others.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/persistence/propertylist.h"
#include "platform/com/dispatch.h"
#include "platform/ole/olecontrol.h"

class CCommon;

namespace orv::sink {

struct PropertyEntry : persistence::PropertyInfo {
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
    int componentIndex = -1;

    // The value of the entry's slot as a variant of the kind a write sends;
    // empty for a type without a slot.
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
    PropertyEntry& add(const persistence::PropertyValue& property, int index);

    CCommon& model_;
    COleControl* control_ = nullptr;
    std::string progId_;
    std::vector<PropertyEntry> entries_;
    persistence::PropertyCatalogue catalogue_;
};

// ---- property-manager services -------------------------------------------------------------
// The target is a component's window; nothing happens unless it exists and
// belongs to a component record with a control. Errors of the control are
// swallowed: a read then gives nothing.
bool SetComponentProperty(CCommon& model, std::int32_t window, orv::com::DispId dispid, const orv::com::Variant& value);
std::optional<orv::com::Variant> GetComponentProperty(CCommon& model, std::int32_t window, orv::com::DispId dispid,
                                                      orv::com::VarType type);

}  // namespace orv::sink
