#pragma once
// The properties of one placed component, group box or page as the property
// pane edits them and the watch pane shows them: the host's property list
// (host/persistence/propertylist.h) with the framework's published properties
// while one component is selected, and the editors the property pane made for
// each entry. A property the component keeps as a secret holds the fixed mask
// in place of its value.

#include <string>
#include <vector>

#include "host/persistence/propertylist.h"
#include "platform/com/dispatch.h"
#include "platform/ole/olecontrol.h"

class CCommon;

namespace orv::panes {

class GridProperty;

using persistence::kFirstFrameworkDispId;
using persistence::TypeNameOfVarType;
using persistence::VT_LPSTR;
using persistence::VT_UI2;
using persistence::VT_UINT;

// A property with the editors the property pane made for it.
struct PropertyEntry : persistence::ShownProperty {
    // Owned by the grid.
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

    // Names of the text properties that are edited by the component's own
    // dialogs and never written from the grid.
    static bool IsDialogEditedText(const std::string& name);

private:
    CCommon& model_;
    COleControl* control_ = nullptr;
    std::string progId_;
    std::vector<PropertyEntry> entries_;
    persistence::PropertyCatalogue catalogue_;
};

}  // namespace orv::panes
