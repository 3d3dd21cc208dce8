#pragma once
// The program editor: the modal dialog "Программа" over a component's
// program. Its procedures are buttons (one can be edited alone), new
// procedures and functions are appended, the text is saved to and loaded
// from ".vbs" files, and the last script error stands in a grid whose row
// leads to the error line. Beside the caret the member tree lists an
// object's members after its name and a full stop, and a hint window shows
// the help entry of a word typed (timer 6, 500 ms after the word).
//
// ProgramEditor lives inside the component; the dialog's window exists only
// while it is open.

#include <QDialog>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/scripting/common/editor/owner.h"
#include "components/scripting/common/editor/programeditor.h"
#include "components/scripting/common/editor/program.h"
#include "components/scripting/common/editor/scriptedit.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;

namespace orv::scripting {

class ProgramDialog : public QDialog, public EditListener {
public:
    ProgramDialog(ProgramEditor& editor, ProgramOwner& owner, UndoStack& undo, QWidget* parent);
    ~ProgramDialog() override;

    ScriptEdit* editor() const { return edit_; }
    QLabel* fileLabel() const { return fileLabel_; }
    QTableWidget* errorTable() const;
    QTreeWidget* memberTree() const;
    QWidget* hintWindow() const;
    // The procedures' name buttons in order.
    std::vector<QPushButton*> procedureButtons() const;
    int shownProcedure() const { return shown_; }
    const std::vector<ProgramPart>& parts() const { return parts_; }
    // The dialog's own window (timer 6, the error messages).
    std::uintptr_t windowHandle() const;

    void Apply();
    void Cancel();
    void ShowAll();
    void NewProcedure(bool function);
    // The n-th procedure (0-based among the procedures) shown alone.
    void ShowProcedure(int n);
    // Asks, and deletes the n-th procedure.
    void DeleteProcedure(int n);
    bool SaveTo(const std::string& path);
    bool LoadFrom(const std::string& path);
    void OnSave();
    void OnLoad();
    void ShowError();
    void GoToLine(int line);
    void OnGridDoubleClick();
    void OnHintTimer();
    void ShowMembers();
    void InsertMember();
    void HideHint();
    void OnHintHideTimer();

    // EditListener
    void edited() override;
    void wordNoted(const QString& word, bool member) override;
    void hideHint() override { HideHint(); }
    void hideTree() override;
    bool treeVisible() const override;
    void focusTree() override;
    void restartHintTimer() override;

protected:
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void moveEvent(QMoveEvent* e) override;

private:
    struct Impl;
    void Sync();
    void SetEditorText(const std::string& text);
    void RebuildButtons();
    void FillWordLists();
    int PartOfProcedure(int n) const;

    ProgramEditor& editor_;
    ProgramOwner& owner_;
    ScriptEdit* edit_ = nullptr;
    QLabel* fileLabel_ = nullptr;
    std::vector<ProgramPart> parts_;
    int shown_ = -1;  // the part shown alone, -1: the whole program
    int subCount_ = 0;
    int functionCount_ = 0;
    bool asked_ = false;
    std::unique_ptr<Impl> d;
};

}  // namespace orv::scripting
