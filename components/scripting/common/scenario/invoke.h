#pragma once
// Performing one scenario step: a method call or a property put on the
// step's target, with arguments converted from the parameter text by the
// type names the catalogue gave the member's parameters.

#include <string>
#include <string_view>
#include <vector>

#include "components/scripting/common/scenario/steps.h"
#include "platform/com/variant.h"

namespace orv::scripting {

// The text with the first listed variable that occurs in it replaced, at its
// first occurrence, by its value.
std::string SubstituteVariable(std::string_view text, const std::vector<varInfoS>& variables);

// count arguments from the text and the types (both cut at ','; a comma
// inside a double-quoted value stays in it), the first parameter last.
std::vector<com::Variant> BuildArguments(int count, std::string_view text, std::string_view types);

// A number of the type from the text: a number, optionally an operator
// (+ - * /) and a second number ("2+3", "2*-3", "1e-3"); "long" and "DWORD"
// also read "0x1F" and "&HFF". A type without a conversion gives Empty.
com::Variant ParseTypedLiteral(std::string_view type, std::string_view text);

// Performs the step: nothing for an unresolved or gone target, a member not
// found by its exact name, or a framework protocol method (ids 200 and up,
// and FillNeighbourList); a failing call is passed over.
void InvokeStep(const ChosenObjectS& step, const std::vector<varInfoS>& variables);

}  // namespace orv::scripting
