/*
 * Runs one script function per call on a private engine. CallFunction resets the engine, adds the
 * current code and runs the function, so nothing defined by an earlier call is left over. A script
 * error is turned into a message box and an Empty result, while a call made during another call
 * gets an empty string.
 */
#include "components/scripting/common/scripthost.h"

#include <cstdio>

namespace orv::scripting {

CScriptControlHost::CScriptControlHost(QWidget* owner)
    : owner_(owner), prompts_(owner), control_(std::make_unique<script::ScriptControl>()) {
    control_->setLanguage("VBScript");
    // The engine keeps a pointer to prompts_, which is declared before control_ and therefore
    // destroyed after it.
    control_->setPromptService(&prompts_);
}

CScriptControlHost::~CScriptControlHost() = default;

void CScriptControlHost::Reset() {
    control_->setLanguage("VBScript");
    control_->reset();
    control_->setLanguage("VBScript");
}

script::Variant CScriptControlHost::CallFunction(std::string_view name, std::string_view argument) {
    if (busy_) return script::Variant(std::string());
    busy_ = true;
    try {
        Reset();
        control_->addCode(code);
        script::Variant result = control_->run(name, {script::Variant(std::string(argument))});
        busy_ = false;
        return result;
    } catch (const script::ScriptError&) {
        const script::ErrorInfo& e = control_->error();
        std::string message;
        if (e.source.empty()) {
            message = "Ошибка выполнения сценария:\nВозможно, что при вызове неправильно указано название "
                      "функции.\nВы пытаетесь вызвать функцию- " +
                      std::string(name);
        } else {
            char head[32];
            std::snprintf(head, sizeof head, "Error (%08x)\t", static_cast<unsigned>(e.hresult()));
            message = head + e.description + "\t Строка " + std::to_string(e.line);
        }
        // busy_ is still set while this box is open, so a call arriving meanwhile returns at once.
        ShowMessage(owner_, message, kErrorCaption);
    }
    busy_ = false;
    return script::Variant();
}

}  // namespace orv::scripting
