#pragma once
// A script engine of its own that runs one named function of a short piece
// of VBScript with one text argument: the program editor asks the user for a
// name through it (the script's InputBox). Every call starts from a reset
// engine, in the engine's sandbox and time budget; a failing call shows its
// error in a box and gives Empty.

#include <memory>
#include <string>
#include <string_view>

#include "components/scripting/common/prompts.h"
#include "platform/script/script_control.h"

class QWidget;

namespace orv::scripting {

class CScriptControlHost {
public:
    static constexpr const char* kDefaultCode =
        "Function Initialization(param)\nDim Input\nInput = InputBox(\"\",param,\"Текст комментария\")\n"
        "Initialization = Input\nend Function\n";
    static constexpr const char* kErrorCaption = "Orv.Assistant";

    // owner: the window the boxes belong to (may be null).
    explicit CScriptControlHost(QWidget* owner = nullptr);
    ~CScriptControlHost();
    CScriptControlHost(const CScriptControlHost&) = delete;
    CScriptControlHost& operator=(const CScriptControlHost&) = delete;

    // The text added before every call; the owner may replace it.
    std::string code = kDefaultCode;

    // Discards all code and named items of the engine.
    void Reset();
    // Runs the function of `code` with the argument. While a call runs (the
    // script's dialog lets window messages through) a call gives "" at once.
    script::Variant CallFunction(std::string_view name, std::string_view argument);

    bool busy() const { return busy_; }

private:
    QWidget* owner_;
    DialogPrompts prompts_;
    std::unique_ptr<script::ScriptControl> control_;
    bool busy_ = false;
};

}  // namespace orv::scripting
