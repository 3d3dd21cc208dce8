#pragma once
// The name under which a script knows a component: its caption in lower case
// (Latin and Cyrillic letters, as the system's 8-bit code page knew them),
// Cyrillic letters spelled in Latin ones, spaces as '_', a leading digit
// after an 'm'. The generations of the component base differ in two points,
// which the caller gives.

#include <string>

namespace orv {

struct ScriptNameRules {
    // A space at the start becomes '_' too (otherwise it is left out).
    bool leadingSpace = false;
    // A character with no Latin spelling stays as it is (otherwise it is left out).
    bool keepOthers = true;
};

std::string TransliterateScriptName(const std::string& name, ScriptNameRules rules = {});

// The caption in lower case with spaces as '_', nothing spelled anew.
std::string PlainScriptName(const std::string& name);

}  // namespace orv
