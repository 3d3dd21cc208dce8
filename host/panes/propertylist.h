#pragma once
// The host's view of the properties of one placed component, group box or
// page, as the property pane edits them and the watch pane shows them. A
// component's properties come from the member catalogue of its own dispatch
// interface (its meDispatch): every name, type and dispatch id is read at run
// time; every value is read and written by dispatch id on the control.
//
// The project writer keeps a list of its own (host/persistence): it holds what
// a project file saves, whatever is selected; this one holds what the panes
// show, with the framework's published properties for a single selection, a
// design-canvas component's position from its record, and the editors the
// property pane made for each entry.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/ole/olecontrol.h"

class CCommon;

namespace orv::panes {

class GridProperty;

// Automation types the catalogue never carries but the type-name table knows.
inline constexpr orv::com::VarType VT_UI2 = 18;
inline constexpr orv::com::VarType VT_UINT = 23;
inline constexpr orv::com::VarType VT_LPSTR = 30;
inline constexpr orv::com::VarType VT_LPWSTR = 31;

// Framework properties a component publishes (dispatch ids 200 and above).
inline constexpr orv::com::DispId kFirstFrameworkDispId = 200;
inline constexpr orv::com::DispId kCaptionVisibleDispId = 224;

// "short", "long", ... ; empty for a type the panes do not name.
std::string TypeNameOfVarType(orv::com::VarType vt);

struct PropertyEntry {
    std::string name;
    std::string description;
    std::string typeName;
    orv::com::VarType vartype = 0;
    orv::com::DispId dispid = 0;
    // The value as read (or as last written from the pane); empty when the
    // type has no value slot. A design-canvas component's position and size
    // are held as a long taken from its record.
    orv::com::Variant value;
    bool fromRecord = false;
    // The editors the property pane made for the entry (owned by the grid).
    GridProperty* editor = nullptr;
    GridProperty* dimensionGroup = nullptr;
    GridProperty* colorEditor = nullptr;
    GridProperty* fileEditor = nullptr;
    int componentIndex = -1;
};

class ComponentPropertyList {
public:
    explicit ComponentPropertyList(CCommon& model) : model_(model) {}

    // The properties of the component at index, read from control. Nothing
    // happens without a control; a control without a window or without a
    // dispatch interface gives an empty list.
    void Load(int index, COleControl* control, const std::string& progId);
    // GroupName and GroupColor of the group box at index.
    void LoadGroupBox(int index);
    // The five properties of the page at pageIndex.
    void LoadPage(int pageIndex);
    void Clear();

    // The entry's value as text.
    std::string FormatValue(int entry) const;
    static std::string FormatValue(const PropertyEntry& entry);

    // The page list is recognised by its five entries.
    bool IsPageList() const;

    std::vector<PropertyEntry>& entries() { return entries_; }
    const std::vector<PropertyEntry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    const std::string& progId() const { return progId_; }
    COleControl* control() const { return control_; }

    // The published name of a framework property (dispatch id 200 and above);
    // null for a framework member that is not published.
    static const char* PublishedFrameworkName(orv::com::DispId id);
    // Names of the text properties that are edited by the component's own
    // dialogs and never written from the grid.
    static bool IsDialogEditedText(const std::string& name);

private:
    CCommon& model_;
    COleControl* control_ = nullptr;
    std::string progId_;
    std::vector<PropertyEntry> entries_;
};

}  // namespace orv::panes
