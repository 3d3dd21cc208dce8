#pragma once
// The program's text control: VBScript coloured as it is typed, words put
// into the case their list writes them in, an undo of its own (snapshots of
// the whole text taken before each key), the context menu of channels,
// objects, statement templates and new functions, and the word at the caret
// handed to the dialog for the member tree and the hints.

#include <QPlainTextEdit>

#include <memory>
#include <string>
#include <vector>

#include "components/scripting/common/editor/words.h"
#include "components/scripting/common/libinfo.h"

class QSyntaxHighlighter;

namespace orv::scripting {

class ProgramOwner;

// The snapshots; they outlive the editor's window, from one opening to the next.
struct UndoStack {
    struct Step {
        QString text;
        int selStart = 0;
        int selEnd = 0;
    };
    std::vector<Step> steps;
    int position = 0;  // the steps in force
    QString lastText;
    bool enabled = true;
};

// The context menu's commands.
enum EditCommand {
    kChannelCommand = 1024,
    kObjectCommand = 1224,
    kIfThen = 2224,
    kIfThenElse = 2225,
    kIfThenElseIf = 2226,
    kDoWhile = 2234,
    kDoUntil = 2235,
    kForNext = 2236,
    kForFor = 2237,
    kAddFunction = 2334,
};

// What the editor tells its dialog.
class EditListener {
public:
    virtual ~EditListener() = default;
    // The user changed the text (not the colouring or the case correction).
    virtual void edited() = 0;
    // The word before the caret: a name followed by a full stop (member) or a word typed.
    virtual void wordNoted(const QString& word, bool member) = 0;
    virtual void hideHint() = 0;
    virtual void hideTree() = 0;
    virtual bool treeVisible() const = 0;
    virtual void focusTree() = 0;
    // Timer 6 again (Ctrl+Space, the full stop).
    virtual void restartHintTimer() = 0;
};

class ScriptEdit : public QPlainTextEdit {
public:
    ScriptEdit(ProgramOwner& owner, UndoStack& undo, EditListener& listener, QWidget* parent);
    ~ScriptEdit() override;

    WordLists& lists() { return lists_; }
    // Colours the whole text again (after the lists changed).
    void Recolour();
    void PushUndo();
    void Undo();
    // Inserts at the caret, replacing the selection, as the user's own edit.
    void InsertText(const QString& text);
    // Runs a context-menu command.
    void RunCommand(int id);
    // The popup the right button opens.
    void ShowContextMenu();
    // The name for a new function, asked with a script's input box; "MyFunc"
    // when the box cannot be shown, empty when the user cancelled.
    QString AskFunctionName();
    // The library groups that hold neighbours, and (neighbour name, group) pairs.
    const std::vector<RootInfoS>& groups() const { return groups_; }
    void GroupNeighbours();

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void CorrectCase(int fromBlock, int toBlock);
    void AfterEdit(int fromPos, int toPos);
    void NoteWord();
    void Restore(const UndoStack::Step& step);

    ProgramOwner& owner_;
    UndoStack& undo_;
    EditListener& listener_;
    WordLists lists_;
    QSyntaxHighlighter* highlighter_;
    bool quiet_ = false;  // our own changes are no edits
    std::vector<RootInfoS> groups_;
    std::vector<RootInfoS> pairs_;
    std::vector<QString> objectItems_;
};

}  // namespace orv::scripting
