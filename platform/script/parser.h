#pragma once
// Builds a Program from a code text. A syntax error throws ScriptError with
// the compilation source and the 1-based line of the error.

#include <memory>
#include <string_view>

#include "platform/script/ast.h"

namespace orv::script {

std::unique_ptr<Program> parseProgram(std::string_view code);

}  // namespace orv::script
