#pragma once
// The member catalogue of a component: its methods and properties with
// their type names and documentation strings, read from the component's
// dispatch tables each time it is asked (nothing is cached). The scenario
// editor offers it for a step's target and checks steps against it; the
// type names are the ones a step stores and the argument builder reads.

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/guid.h"

namespace orv::scripting {

// One catalogue entry.
struct functionInfoS {
    std::string name;
    std::string kind;        // "method" or "property"
    std::string returnType;  // a method's result type; "void" for a property; empty for "Wait"
    std::string argTypes;    // a method's parameter types joined by ", " ("void" for none); a property's type
    std::string description;
};

// The scenario component's class: the catalogue of such a target never
// offers "FillNeighbourList".
inline constexpr com::Guid kScenarioClassId{0x28E8B929, 0x4712, 0x43A1, {0xB7, 0xF4, 0x1B, 0xF9, 0x97, 0x24, 0x07, 0x20}};

// The name of a VARIANT type code; empty for a code or flag combination the
// table does not know.
std::string VarTypeName(unsigned code);

// The catalogue of target as seen from the component self: the component
// itself offers the pseudo-method "Wait" first and never "Execute". A null
// target gives at most "Wait".
std::vector<functionInfoS> BuildFunctionList(com::Dispatch* target, com::Dispatch* self);

// The documentation string of target's property of that name (compared
// case-sensitively); empty when there is none.
std::string GetPropertyDescription(com::Dispatch* target, std::string_view property);

// 1 when a step's member and types fit the catalogue (an empty member fits),
// 2 when the member exists with other types, 0 when no member has that name.
// Both compare in lower case.
int CheckStep(const std::vector<functionInfoS>& catalogue, std::string_view function, std::string_view argTypes);

// The values a property's description offers: the texts after its first ':'
// that are each ended by ';'.
std::vector<std::string> PropertyValues(std::string_view description);

// Lower case of a UTF-8 text (Latin and Cyrillic letters).
std::string LowerText(std::string_view text);

}  // namespace orv::scripting
