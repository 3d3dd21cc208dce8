#pragma once
// The properties of a component as the host reads them. The member catalogue
// of the component's own dispatch interface (its meDispatch) gives every
// property's name, type and dispatch id at run time; every value is read and
// written by dispatch id. One catalogue serves the project writer, the
// property and watch panes and twin synchronisation, each with its own rules
// over it:
// - the project writer saves the component's own properties (dispatch ids
//   below 200) that can be read, whatever is selected; the framework's
//   properties are saved as the standard attributes instead
//   (ComponentPropertyList below);
// - the panes list, and twin synchronisation copies, the framework's
//   published properties too while one component is selected, and take a
//   design-canvas component's place from its record (ShownProperties).
// Group boxes and pages have fixed lists of their own.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/ole/olecontrol.h"

struct ComponentRecord;
struct PageRecord;

namespace persistence {

// Value types the property lists name that the variant has no constant for.
inline constexpr orv::com::VarType VT_UI2 = 18;
inline constexpr orv::com::VarType VT_UINT = 23;
inline constexpr orv::com::VarType VT_LPSTR = 30;
inline constexpr orv::com::VarType VT_LPWSTR = 31;

// Framework properties a component publishes have dispatch ids 200 and above.
inline constexpr orv::com::DispId kFirstFrameworkDispId = 200;
inline constexpr orv::com::DispId kCaptionVisibleDispId = 224;

// "short", "long", "float", ... ; empty for a type without a name.
std::string TypeNameOfVarType(orv::com::VarType vt);
// The name a framework member is published under; null for one that is not.
const char* PublishedFrameworkName(orv::com::DispId id);
// The kind a value of the type travels as: the variant has no 16-bit or
// native unsigned kinds, so a WORD and a UINT travel as a 32-bit unsigned.
orv::com::VarType TravelKind(orv::com::VarType vt);

// One property a component class lists.
struct PropertyMember {
    std::string name;      // a framework member: the name it is published under
    std::string typeName;  // never empty
    orv::com::VarType vartype = 0;
    orv::com::DispId dispid = 0;
    bool readable = false;
    bool secret = false;  // the component marks it secret in its member catalogue
    bool framework() const { return dispid >= kFirstFrameworkDispId; }
};

// The properties of each class seen: its own ones and then the framework's
// published ones, in ascending dispatch id order; members of a type without a
// name are left out. A class's members do not change, so they are worked out
// once per dispatch table for the life of the catalogue.
class PropertyCatalogue {
public:
    const std::vector<PropertyMember>& Of(orv::com::Dispatch* object);

private:
    std::unordered_map<const orv::com::DispatchTable*, std::vector<PropertyMember>> classes_;
};

// The component's own dispatch interface (its meDispatch); null when the
// control gives none.
orv::com::Ref<orv::com::Dispatch> ComponentDispatch(COleControl* control);

// One property of a component, group box or page with its value.
struct PropertyInfo {
    std::string name;
    std::string description;  // the fixed lists of group boxes and pages
    std::string typeName;     // "short", "long", "OLE_COLOR", "LPCOLESTR", ...
    orv::com::VarType vartype = 0;
    orv::com::DispId dispid = 0;
};
struct PropertyValue : PropertyInfo {
    orv::com::Variant value;
};

// GroupName (its caption) and GroupColor (its group colour) of a group box.
std::vector<PropertyValue> GroupBoxProperties(const ComponentRecord& record);
// Name, Back color, Grid color, Visible grid and Visible on start of a page.
std::vector<PropertyValue> PageProperties(const PageRecord& page);

// A property as the panes show it and twin synchronisation copies it.
struct ShownProperty : PropertyValue {
    // The value is kept in the type's own kind (a control that answers a long
    // where a short is declared still gives a short; a read that fails gives
    // the type's zero); it is empty for a type without a value. A
    // design-canvas component's position and size are taken from its record,
    // as a long.
    bool fromRecord = false;
    // The component keeps it as a secret: whoever shows it shows kSecretMask.
    bool secret = false;
};
// What a secret property shows in place of its value.
inline constexpr const char* kSecretMask = "********";
// The properties of a placed component, read from its control; record (null
// for none) tells whether it sits on the design canvas. The framework's
// published properties are listed only withFramework. A control without a
// window or without a dispatch interface of its own gives none.
std::vector<ShownProperty> ShownProperties(PropertyCatalogue& catalogue, COleControl* control,
                                           const ComponentRecord* record, bool withFramework);
// A value of the type as text: integers in decimal, floating values as "%g",
// flags as "true"/"false"; empty for a value of no kind or one that does not
// convert. A value taken from a record is a signed integer whatever the type.
std::string FormatValue(orv::com::VarType vt, const orv::com::Variant& value, bool fromRecord = false);

// ---- what a project file saves -------------------------------------------------------

struct PropertyEntry : PropertyValue {
    bool read = false;    // false: the control did not answer the read
    bool secret = false;  // the component keeps it as a secret
    // The name is one of the standard attributes of a Component element or
    // came earlier in the list: its attribute replaces the earlier one.
    bool repeatsName = false;
    // The name is an XML name: only such a name is written as an attribute.
    bool xmlName = false;
};

class ComponentPropertyList {
public:
    // The saved properties of the control with their current values, read
    // from its own dispatch interface (the control itself when it gives
    // none). A read that fails leaves its entry unread (read false) and the
    // rest go on.
    void Load(COleControl* control);
    // Load in two steps: Prepare finds the control's class and lists its
    // entries (no values yet) and tells whether some entry repeats a name;
    // Read then reads the values.
    bool Prepare(COleControl* control);
    void Read();
    // The two properties of a group box.
    void LoadGroupBox(const ComponentRecord& record);

    const std::vector<PropertyEntry>& entries() const { return entries_; }
    // Whether some entry could not be read.
    bool anyUnread() const;

private:
    struct Saved {
        std::size_t member;  // in the class's catalogue
        bool repeatsName;
        bool secret;
        bool xmlName;
    };
    struct SavedClass {
        std::vector<Saved> saved;
        bool anyRepeats = false;
    };
    // The saved members of a class, worked out once per dispatch table.
    SavedClass& savedOf(orv::com::Dispatch* object, const std::vector<PropertyMember>& members);
    void clearEntries();

    PropertyCatalogue catalogue_;
    std::vector<PropertyEntry> entries_;
    std::unordered_map<const orv::com::DispatchTable*, SavedClass> classes_;
    // The class the entries were filled for last: a next component of the
    // same class only has its values read again.
    const SavedClass* entriesOf_ = nullptr;
    // Between Prepare and Read: where the values are read.
    orv::com::Ref<orv::com::Dispatch> me_;
    orv::com::Dispatch* object_ = nullptr;
};

}  // namespace persistence
