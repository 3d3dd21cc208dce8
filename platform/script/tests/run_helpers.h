#pragma once
// Running a code text in a fresh script control for the tests.

#include <string>

#include "platform/script/script_control.h"

namespace orv::script::testing {

// The result of the function `T` of a code text, as text, or "error N" when
// adding the text or running T fails with error N. The default time budget only
// keeps a runaway script from hanging the run; tests of the budget give their own.
inline std::string outcome(const std::string& code, int timeoutMs = 120000) {
    ScriptControl sc;
    sc.setTimeout(timeoutMs);
    try {
        sc.addCode(code);
        return sc.run("T").toString();
    } catch (const ScriptError& e) {
        return "error " + std::to_string(e.number);
    }
}

// The same for a text that is only the body of T.
inline std::string bodyOutcome(const std::string& body, int timeoutMs = 120000) {
    return outcome("Function T()\n" + body + "\nEnd Function\n", timeoutMs);
}

}  // namespace orv::script::testing
