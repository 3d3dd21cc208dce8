#pragma once
// MsgBox and InputBox of the scripts as the user's dialogs: a message box
// with the buttons and icon the script asks for, and a text input box.

#include <optional>
#include <string>

#include "platform/script/host_object.h"

class QWidget;

namespace orv::scripting {

class DialogPrompts : public script::PromptService {
public:
    // parent: the window the dialogs belong to (may be null).
    explicit DialogPrompts(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    int messageBox(const std::string& prompt, int buttons, const std::string& title) override;
    std::optional<std::string> inputBox(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText) override;

private:
    QWidget* parent_;
};

// A message box with OK (the scripting components' error and information box).
void ShowMessage(QWidget* parent, const std::string& text, const std::string& caption);

}  // namespace orv::scripting
