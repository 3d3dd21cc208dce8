#pragma once
// The shell's message boxes: every prompt of the host is shown here, as a
// modal box over the active window.

#include "host/model/services.h"

namespace orv::shell {

class MessageBoxPrompts : public PromptService {
public:
    int show(orv::win::HWND owner, const std::string& text, const std::string& caption,
             unsigned buttons = kOk) override;
};

}  // namespace orv::shell
