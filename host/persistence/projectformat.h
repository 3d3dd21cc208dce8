#pragma once
// The project file: its element and attribute names, how each kind of value
// is written and read, and how the name of the file follows from the path a
// save is asked for. The project writer and the project loader both go by
// this; so do the configuration file of a compiled project, the autosave
// copy, the project a compiled program carries and the merge work file, which
// share the format.
//
//   <Project ProjectXMLVersion ComponentCount ConnLinkCount CheckConfiguration>
//     <CompileParams AsDialog AsFullWindowMax CX CY SaveConfigOnClose ProjectGUID/>
//     <Page name StartVisibility BackColor ForeColor CoordinateGrid Top Bottom Left Right>
//       <Component GUID ProgID CLSID IsOperatorView Caption IsVisibleLable IsDebug
//                  IsVisibleAtRunTime m_sHelpString Width height Left Top SortIndex
//                  ...one attribute per saved property.../>
//     </Page>
//     <ConnectionLink ownGUID firstContNum firstCont_hostGUID secondContNum
//                     secondCont_hostGUID linkColor isVertical/>
//   </Project>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/guid.h"
#include "platform/com/variant.h"

namespace cvp {

// Elements.
inline constexpr const char* kProject = "Project";
inline constexpr const char* kCompileParams = "CompileParams";
inline constexpr const char* kPage = "Page";
inline constexpr const char* kComponent = "Component";
inline constexpr const char* kConnectionLink = "ConnectionLink";

// Project attributes, in the order they are written.
inline constexpr const char* kProjectXMLVersion = "ProjectXMLVersion";
inline constexpr const char* kComponentCount = "ComponentCount";
inline constexpr const char* kConnLinkCount = "ConnLinkCount";
inline constexpr const char* kCheckConfiguration = "CheckConfiguration";
inline constexpr const char* kCurrentVersion = "1.1";

// CompileParams attributes.
inline constexpr const char* kAsDialog = "AsDialog";
inline constexpr const char* kAsFullWindowMax = "AsFullWindowMax";
inline constexpr const char* kCX = "CX";
inline constexpr const char* kCY = "CY";
inline constexpr const char* kSaveConfigOnClose = "SaveConfigOnClose";
inline constexpr const char* kProjectGUID = "ProjectGUID";
// The ribbon's size boxes when they do not exist.
inline constexpr const char* kDefaultCX = "498";
inline constexpr const char* kDefaultCY = "500";

// Page attributes.
inline constexpr const char* kPageName = "name";
inline constexpr const char* kStartVisibility = "StartVisibility";
inline constexpr const char* kBackColor = "BackColor";
inline constexpr const char* kForeColor = "ForeColor";
inline constexpr const char* kCoordinateGrid = "CoordinateGrid";
inline constexpr const char* kPageTop = "Top";
inline constexpr const char* kPageBottom = "Bottom";
inline constexpr const char* kPageLeft = "Left";
inline constexpr const char* kPageRight = "Right";

// Component standard attributes.
inline constexpr const char* kGUID = "GUID";
inline constexpr const char* kProgID = "ProgID";
inline constexpr const char* kCLSID = "CLSID";
inline constexpr const char* kIsOperatorView = "IsOperatorView";
inline constexpr const char* kCaption = "Caption";
inline constexpr const char* kIsVisibleLable = "IsVisibleLable";
inline constexpr const char* kIsDebug = "IsDebug";
inline constexpr const char* kIsVisibleAtRunTime = "IsVisibleAtRunTime";
inline constexpr const char* kHelpString = "m_sHelpString";
inline constexpr const char* kWidth = "Width";
inline constexpr const char* kHeight = "height";
inline constexpr const char* kLeft = "Left";
inline constexpr const char* kTop = "Top";
inline constexpr const char* kSortIndex = "SortIndex";
// A group box's two properties.
inline constexpr const char* kGroupName = "GroupName";
inline constexpr const char* kGroupColor = "GroupColor";

// ConnectionLink attributes.
inline constexpr const char* kOwnGUID = "ownGUID";
inline constexpr const char* kFirstContNum = "firstContNum";
inline constexpr const char* kFirstContHostGUID = "firstCont_hostGUID";
inline constexpr const char* kSecondContNum = "secondContNum";
inline constexpr const char* kSecondContHostGUID = "secondCont_hostGUID";
inline constexpr const char* kLinkColor = "linkColor";
inline constexpr const char* kIsVertical = "isVertical";

// ---- values ------------------------------------------------------------------------
// Booleans: "True" or "False"; only the exact text "True" reads as true, and
// an empty or missing text keeps the default.
const char* BoolText(bool value);
bool ReadBool(const std::optional<std::string>& text, bool def);
// Integers: the leading decimal integer of the text (leading white space
// skipped, stops at the first non-digit), as a 32-bit signed value (out of
// range values are held at the nearest bound; a text without digits is 0);
// an empty or missing text keeps the default.
std::int32_t ReadInteger(const std::optional<std::string>& text, std::int32_t def);
std::int64_t ReadInt64(const std::optional<std::string>& text, std::int64_t def);
std::uint64_t ReadUInt64(const std::optional<std::string>& text, std::uint64_t def);
// The magnitude of the leading integer: a minus sign is ignored.
std::uint32_t ReadMagnitude(const std::optional<std::string>& text, std::uint32_t def);
// Colours are written as the 32-bit value in signed decimal.
std::string ColorText(std::uint32_t color);
// Floating values: decimal text with a point, read with the C locale's
// conversion whatever the process's locale is.
double ReadFloating(const std::optional<std::string>& text, double def);
// GUIDs: the 38-character registry form, upper-case digits.
std::string GuidText(const orv::com::Guid& guid);
// The same 38 characters written to out, without a terminating zero.
inline constexpr std::size_t kGuidTextSize = 38;
void WriteGuidText(const orv::com::Guid& guid, char* out);
std::optional<orv::com::Guid> ReadGuid(const std::optional<std::string>& text);

// ---- typed component properties --------------------------------------------------
// The type name of a property's value type as the property list names it;
// empty for a type that has none. A 32-bit signed property whose name holds
// "color" (in any case) is an "OLE_COLOR".
std::string TypeNameOf(orv::com::VarType type, std::string_view propertyName);
// The attribute text of a property of that type name; none for the type names
// that are not written ("DWORD", "VT_LPSTR", "VT_LPWSTR", an empty or unknown
// one) and for a value that does not convert to the type.
std::optional<std::string> EncodeProperty(std::string_view typeName, const orv::com::Variant& value);
// The same text appended to out; false, with out as it was, where
// EncodeProperty gives none.
bool AppendProperty(std::string& out, std::string_view typeName, const orv::com::Variant& value);

// ---- file names -----------------------------------------------------------------------
// The name a project asked to be saved at path is written to: a path that
// does not contain ".cvp" has every ".cvl" in it turned into ".cvp"; then a
// path that contains neither ".ccfg" nor ".cvp" gets ".cvp" appended.
// Case-sensitive, anywhere in the path.
std::string ProjectFileName(const std::string& path);

}  // namespace cvp
