#pragma once
// The properties of one component as the project writer saves them: read at
// save time from the component's own dispatch interface (its member
// catalogue gives every property's name, type and dispatch id), each with its
// type name and current value. The property pane has a fuller list of its
// own (editors, methods, the framework's properties for a single selection);
// this one holds what a project file keeps, and it holds the same properties
// whatever is selected: the component's own ones (dispatch ids below 200)
// whose type has a name. The framework's properties (ids 200 and above) are
// saved as the standard attributes instead.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/ole/olecontrol.h"

struct ComponentRecord;

namespace persistence {

inline constexpr orv::com::DispId kFirstFrameworkDispId = 200;

struct PropertyEntry {
    std::string name;
    std::string typeName;  // "short", "long", "OLE_COLOR", "LPCOLESTR", ...
    orv::com::VarType vartype = 0;
    orv::com::DispId dispid = 0;
    orv::com::Variant value;
    bool read = false;    // false: the control did not answer the read
    bool secret = false;  // the component keeps it as a secret
    // The name is one of the standard attributes of a Component element or
    // came earlier in the list: its attribute replaces the earlier one.
    bool repeatsName = false;
};

class ComponentPropertyList {
public:
    // The saved properties of the control with their current values. A read
    // that fails leaves its entry unread (read false) and the rest go on.
    void Load(COleControl* control);
    // The two properties of a group box: GroupName (its caption) and
    // GroupColor (its group colour).
    void LoadGroupBox(const ComponentRecord& record);

    const std::vector<PropertyEntry>& entries() const { return entries_; }
    // Whether some entry could not be read.
    bool anyUnread() const;

private:
    struct Member {
        std::string name;
        std::string typeName;
        orv::com::VarType vartype;
        orv::com::DispId dispid;
        bool repeatsName;
    };
    struct ClassMembers {
        std::vector<Member> members;
        bool secretsKnown = false;
        std::vector<bool> secret;  // by member
    };
    // The saved members of a class: a class's members and the ones its
    // property exchange marks secret do not change, so they are worked out
    // once per dispatch table for the life of the list.
    ClassMembers& membersOf(orv::com::Dispatch* object);

    std::vector<PropertyEntry> entries_;
    std::unordered_map<const orv::com::DispatchTable*, ClassMembers> classes_;
};

}  // namespace persistence
