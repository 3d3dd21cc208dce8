#pragma once
// The program editor as its component holds it: the text it opens on, the
// last script error waiting to be shown, and the undo snapshots that carry
// over from one opening to the next. The dialog's window exists only while
// Open runs.

#include <cstdint>
#include <memory>
#include <string>

namespace orv::scripting {

class ProgramOwner;
class ProgramDialog;
struct UndoStack;

// The window messages of the dialog's own window.
inline constexpr std::uint32_t WM_PROG_SHOW_ERROR = 0x4EA;
inline constexpr std::uint32_t WM_PROG_GO_TO_LINE = 0x4E6;
inline constexpr int kHintTimer = 6;
inline constexpr int kHintTimerMs = 500;
inline constexpr int kHintHideTimer = 1;
inline constexpr int kHintMsPerCharacter = 135;

class ProgramEditor {
public:
    explicit ProgramEditor(ProgramOwner& owner);
    ~ProgramEditor();
    ProgramEditor(const ProgramEditor&) = delete;
    ProgramEditor& operator=(const ProgramEditor&) = delete;

    // Shows the dialog modally over `text`; true when it ended with "Применить".
    bool Open(const std::string& title);
    bool IsOpen() const { return dialog_ != nullptr; }
    ProgramDialog* Dialog() const { return dialog_; }
    // Shows the error at once when the dialog is open (else at its next opening).
    void PostError();

    std::string text;
    std::string errorText;  // "\tError (%08x)\t<description>\t Строка <n>"
    int errorLine = 0;
    bool errorPending = false;

private:
    friend class ProgramDialog;
    ProgramOwner& owner_;
    std::unique_ptr<UndoStack> undo_;
    ProgramDialog* dialog_ = nullptr;
};

}  // namespace orv::scripting
