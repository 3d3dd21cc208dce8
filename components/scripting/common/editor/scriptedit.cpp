/*
 * Edits VBScript text by one common route: a snapshot for undo, the change itself, then case
 * correction of the touched lines, a notice to the listener and a look at the word before the
 * caret. Typing, pasting and menu insertions call PushUndo before the change and AfterEdit behind
 * it, and a new way of editing has to do the same. ScanLine with lists_ decides both the colours
 * and the corrected spelling, so the two agree on what a word is. The owner, the undo stack and
 * the listener are held by reference and must outlive the control.
 */
#include "components/scripting/common/editor/scriptedit.h"

#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSyntaxHighlighter>
#include <QTextBlock>

#include <algorithm>

#include "components/scripting/common/editor/owner.h"
#include "components/scripting/common/scripthost.h"
#include "platform/win/window.h"

namespace orv::scripting {

namespace {

class Highlighter : public QSyntaxHighlighter {
public:
    Highlighter(QTextDocument* doc, const WordLists& lists) : QSyntaxHighlighter(doc), lists_(lists) {}

protected:
    // Each block is scanned alone with no state carried over, which suffices because VBScript
    // strings and comments end with their line. Words without a token keep the default format.
    void highlightBlock(const QString& text) override {
        for (const Token& t : ScanLine(text, lists_)) {
            QTextCharFormat f;
            f.setForeground(ClassColour(t.kind));
            if (ClassBold(t.kind)) f.setFontWeight(QFont::Bold);
            setFormat(t.start, t.length, f);
        }
    }

private:
    // A reference, so words added later are seen at the next scan; lines already coloured stay as
    // they are until Recolour.
    const WordLists& lists_;
};

struct Template {
    int id;
    const char* text;
};
// Looked up by id in RunCommand. The words to be replaced stand behind apostrophes, so they count
// as comments until the user fills them in.
constexpr Template kTemplates[] = {
    {kIfThen, "\n\tIf .. Then\n\t\t'Выражение\n\tEnd If\n\t"},
    {kIfThenElse, "\n\tIf .. Then\n\t\t'Выражение1\n\tElse\n\t\t'Выражение2\n\tEnd If\n\t"},
    {kIfThenElseIf,
     "\n\tIf .. Then\n\t\t'Выражение1\n\tElseIF .. Then\n\t\t'Выражение2\n\tElse\n\t\t'Выражение3\n\tEnd If\n\t"},
    {kDoWhile, "\n\tDo While 'Условие\n\t\t'Выражение\n\tLoop\n\t"},
    {kDoUntil, "\n\tDo\n\t\t'Выражение1\n\tLoop Until 'Условие\n\t"},
    {kForNext, "\n\tFor I = 1 To 10\n\t\t'Выражение\n\tNext\n\t"},
    {kForFor, "\n\tFor I = 1 To 10\n\t\tFor J = 1 To 10\n\t\t\t'Выражение\n\t\tNext\n\tNext\n\t"},
};

bool WordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

}  // namespace

ScriptEdit::ScriptEdit(ProgramOwner& owner, UndoStack& undo, EditListener& listener, QWidget* parent)
    : QPlainTextEdit(parent), owner_(owner), undo_(undo), listener_(listener) {
    QFont font(QStringLiteral("Courier New"));
    font.setStyleHint(QFont::Monospace);
    font.setPointSize(10);
    setFont(font);
    // Measured with the font set just above, so that a tab is as wide as four spaces.
    setTabStopDistance(QFontMetricsF(font).horizontalAdvance(u' ') * 4);
    // Qt's own history is off because undo_ keeps whole-text snapshots; otherwise the case
    // corrections would be recorded there as edits too.
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    highlighter_ = new Highlighter(document(), lists_);
    GroupNeighbours();
}

ScriptEdit::~ScriptEdit() = default;

void ScriptEdit::Recolour() { highlighter_->rehighlight(); }

// Records the text as it stands before a change. The first call after Undo only switches recording
// back on, and text equal to the last snapshot adds nothing, so caret keys do not fill the stack.
void ScriptEdit::PushUndo() {
    if (!undo_.enabled) {
        undo_.enabled = true;
        return;
    }
    const QString text = toPlainText();
    if (text == undo_.lastText) return;
    // Steps beyond position were undone, so a new snapshot drops them. With 5 steps and position
    // 3, two are cut and the new one becomes the fourth. The clamp keeps resize from adding empty
    // steps.
    undo_.steps.resize(static_cast<std::size_t>(std::clamp(undo_.position, 0, static_cast<int>(undo_.steps.size()))));
    undo_.steps.push_back({text, textCursor().selectionStart(), textCursor().selectionEnd()});
    undo_.position = static_cast<int>(undo_.steps.size());
    undo_.lastText = text;
}

// Steps back to the snapshot before the one in force: with "a", "ab" and position 2, position
// becomes 1 and "a" returns. The first snapshot has nothing before it, hence the lower bound of 2.
void ScriptEdit::Undo() {
    if (undo_.position < 2 || undo_.position > static_cast<int>(undo_.steps.size())) return;
    undo_.enabled = false;
    --undo_.position;
    Restore(undo_.steps[static_cast<std::size_t>(undo_.position - 1)]);
}

void ScriptEdit::Restore(const UndoStack::Step& step) {
    quiet_ = true;
    setPlainText(step.text);
    // Taken after setPlainText, which resets the caret. The offsets are limited to the text's
    // length because setPosition rejects positions out of range.
    QTextCursor c = textCursor();
    const int size = static_cast<int>(step.text.size());
    c.setPosition(std::min(step.selStart, size));
    c.setPosition(std::min(step.selEnd, size), QTextCursor::KeepAnchor);
    setTextCursor(c);
    quiet_ = false;
    listener_.edited();
}

// Rewrites listed words in their list's spelling, such as "end if" to "End If", in the blocks from
// fromBlock to toBlock inclusive. Comments, strings and numbers carry no written form and stay as
// typed.
void ScriptEdit::CorrectCase(int fromBlock, int toBlock) {
    QTextCursor main = textCursor();
    const int anchor = main.anchor(), position = main.position();
    bool changed = false;
    for (QTextBlock b = document()->findBlockByNumber(fromBlock); b.isValid() && b.blockNumber() <= toBlock;
         b = b.next()) {
        const QString line = b.text();
        for (const Token& t : ScanLine(line, lists_)) {
            if (t.written.isEmpty() || QStringView(line).mid(t.start, t.length) == t.written) continue;
            QTextCursor c(document());
            // Token offsets count from the start of the line, so the block's position is added.
            // They come from a copy of the line and stay valid as long as a replacement is as long
            // as the word it replaces.
            c.setPosition(b.position() + t.start);
            c.setPosition(b.position() + t.start + t.length, QTextCursor::KeepAnchor);
            c.insertText(t.written);
            changed = true;
        }
    }
    if (changed) {
        // Replacing text can shift the caret, so both ends are put back; setting the anchor first
        // keeps the direction of a selection.
        main.setPosition(anchor);
        main.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(main);
    }
}

// The positions may come in either order, since Backspace leaves the caret before its starting
// point. Case is corrected before edited() so that the listener reads the final text. After Enter
// the range covers both the line left and the new one.
void ScriptEdit::AfterEdit(int fromPos, int toPos) {
    quiet_ = true;
    const QTextBlock a = document()->findBlock(std::min(fromPos, toPos));
    const QTextBlock b = document()->findBlock(std::max(fromPos, toPos));
    // After a deletion the old position may lie past the end and have no block; the correction
    // then runs to the last line.
    CorrectCase(a.isValid() ? a.blockNumber() : 0, b.isValid() ? b.blockNumber() : document()->blockCount());
    quiet_ = false;
    listener_.edited();
    NoteWord();
}

// Reads back from the caret over letters, digits and underscores. "Pump." gives "Pump" as a member
// request, "Pum" gives a plain word, and "10." gives an empty word because a name cannot start
// with a digit.
void ScriptEdit::NoteWord() {
    const QTextCursor c = textCursor();
    const QString line = c.block().text().left(c.positionInBlock());
    int end = static_cast<int>(line.size());
    const bool member = end > 0 && line[end - 1] == u'.';
    if (member) --end;
    int start = end;
    while (start > 0 && WordChar(line[start - 1])) --start;
    const QString word = line.mid(start, end - start);
    if (word.isEmpty() || word[0].isDigit()) {
        listener_.wordNoted(QString(), false);
        return;
    }
    listener_.wordNoted(word, member);
}

void ScriptEdit::InsertText(const QString& text) {
    PushUndo();
    // The selection's start is where the new text begins, since inserting replaces the selection.
    const int from = textCursor().selectionStart();
    textCursor().insertText(text);
    AfterEdit(from, textCursor().position());
}

void ScriptEdit::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    const bool ctrl = e->modifiers().testFlag(Qt::ControlModifier);
    const bool ctrlZ = ctrl && key == Qt::Key_Z;
    // The snapshot has to precede the key's effect. Ctrl+Z is left out, as recording there would
    // disturb the position Undo is about to use.
    if (key != Qt::Key_Shift && key != Qt::Key_Control && !ctrlZ) PushUndo();
    // Down moves into the visible member tree and must not reach the base class, which would move
    // the caret.
    if (key == Qt::Key_Down && listener_.treeVisible()) {
        listener_.focusTree();
        return;
    }
    listener_.hideHint();
    if ((ctrl && key == Qt::Key_Space) || key == Qt::Key_Period) listener_.restartHintTimer();
    if (ctrlZ) {
        Undo();
        return;
    }
    if (ctrl && (key == Qt::Key_Y || (key == Qt::Key_Z && e->modifiers().testFlag(Qt::ShiftModifier)))) return;
    if (!ctrl && (key == Qt::Key_Space || key == Qt::Key_ParenRight)) listener_.hideTree();
    const QString before = toPlainText();
    const int from = textCursor().selectionStart();
    QPlainTextEdit::keyPressEvent(e);
    // Comparing the whole text tells edits from caret movement, so arrow keys cause neither a
    // correction nor an edited() notice.
    if (toPlainText() != before) AfterEdit(from, textCursor().position());
}

void ScriptEdit::insertFromMimeData(const QMimeData* source) {
    PushUndo();
    const int from = textCursor().selectionStart();
    QPlainTextEdit::insertFromMimeData(source);
    AfterEdit(from, textCursor().position());
}

void ScriptEdit::mousePressEvent(QMouseEvent* e) {
    listener_.hideTree();
    QPlainTextEdit::mousePressEvent(e);
}

void ScriptEdit::mouseReleaseEvent(QMouseEvent* e) {
    QPlainTextEdit::mouseReleaseEvent(e);
    if (e->button() == Qt::RightButton) ShowContextMenu();
}

// Swallows the event so that Qt's standard menu does not appear; the right button's release opens
// ours.
void ScriptEdit::contextMenuEvent(QContextMenuEvent* e) { e->accept(); }

void ScriptEdit::GroupNeighbours() {
    groups_.clear();
    pairs_.clear();
    const std::string folder = owner_.ownerInstallFolder();
    // The qualifier is needed because the member function hides the free one of the same name.
    // With no install folder both lists stay empty, and the menu shows the neighbours ungrouped.
    if (!folder.empty()) scripting::GroupNeighbours(folder, owner_.ownerNeighbours(), groups_, pairs_);
}

void ScriptEdit::ShowContextMenu() {
    QMenu menu(this);
    auto insertAction = [this](QMenu* m, const QString& text, const QString& inserted) {
        // The text is captured by value because the strings passed in are temporaries that are
        // gone by the time an action fires.
        QObject::connect(m->addAction(text), &QAction::triggered, this, [this, inserted] { InsertText(inserted); });
    };
    QMenu* channels = menu.addMenu(QStringLiteral("Каналы"));
    for (const std::string& ch : owner_.ownerChannels())
        insertAction(channels, QString::fromStdString(ch), u'\'' + QString::fromStdString(ch));
    QMenu* objects = menu.addMenu(QStringLiteral("Объекты"));
    const auto& neighbours = owner_.ownerNeighbours();
    if (!neighbours.empty()) {
        QMenu* components = objects->addMenu(QStringLiteral("Компоненты"));
        for (const RootInfoS& g : groups_) {
            QMenu* group = components->addMenu(QString::fromStdString(g.name));
            for (const RootInfoS& p : pairs_)
                if (p.group == g.group) insertAction(group, QString::fromStdString(p.name), QString::fromStdString(p.name));
        }
        for (const naibInfoS& n : neighbours) {
            if (n.name == "This" || n.name == "Unit") continue;
            // A neighbour already paired with a group is offered under its component group and is
            // not repeated here.
            if (std::any_of(pairs_.begin(), pairs_.end(), [&](const RootInfoS& p) { return p.name == n.name; })) continue;
            insertAction(objects, QString::fromStdString(n.name), QString::fromStdString(n.name));
        }
    }
    QMenu* language = menu.addMenu(QStringLiteral("Конструкции языка"));
    auto command = [this](QMenu* m, const char* text, int id) {
        QObject::connect(m->addAction(QString::fromUtf8(text)), &QAction::triggered, this, [this, id] { RunCommand(id); });
    };
    QMenu* ifs = language->addMenu(QStringLiteral("If Statement"));
    command(ifs, "If..Then Statement", kIfThen);
    command(ifs, "If..Then..Else..Statement", kIfThenElse);
    command(ifs, "If..Then..ElseIf..Else..Statement", kIfThenElseIf);
    QMenu* dos = language->addMenu(QStringLiteral("Do Statement"));
    command(dos, "Do..While..Loop", kDoWhile);
    command(dos, "Do..Loop..Until", kDoUntil);
    QMenu* fors = language->addMenu(QStringLiteral("For Statement"));
    command(fors, "For..To..Next", kForNext);
    command(fors, "For..For..", kForFor);
    QMenu* procedures = menu.addMenu(QStringLiteral("Процедуры и функции"));
    command(procedures, "Добавить функцию", kAddFunction);
    // Opens 10 pixels below the caret, not at the mouse, because insertion happens at the caret.
    // exec blocks, so the local menu outlives the choice.
    menu.exec(viewport()->mapToGlobal(cursorRect().bottomLeft() + QPoint(0, 10)));
}

void ScriptEdit::RunCommand(int id) {
    for (const Template& t : kTemplates)
        if (t.id == id) {
            InsertText(QString::fromUtf8(t.text));
            return;
        }
    if (id != kAddFunction) return;
    const QString name = AskFunctionName();
    if (name.isEmpty()) return;
    // InsertText takes the one snapshot for this command. The function's head goes in below
    // without another, so call and definition are undone together.
    InsertText(QStringLiteral("\n\tres = ") + name + QStringLiteral("(\"Параметр\", ..)\n\t"));
    const QString head = QStringLiteral("\nFunction ") + name + QStringLiteral("(param1, ..)\n\t\t") + name +
                         QStringLiteral("= param1 'Возвращаемое значение\nEnd Function\n");
    const int caret = textCursor().position();
    QTextCursor top(document());
    top.setPosition(0);
    quiet_ = true;
    top.insertText(head);
    quiet_ = false;
    AfterEdit(0, static_cast<int>(head.size()));
    QTextCursor c = textCursor();
    // The head was inserted at the very start, so the earlier caret offset grows by its length:
    // caret 40 and a head of 60 characters give 100, still just behind the inserted call.
    c.setPosition(caret + static_cast<int>(head.size()));
    setTextCursor(c);
}

QString ScriptEdit::AskFunctionName() {
    CScriptControlHost host(this);
    host.code =
        "Function Initialization(param)\nDim Input\nInput = InputBox(\"\",param,\"MyFunc\")\nInitialization = Input\n"
        "end Function\n";
    const script::Variant answer = host.CallFunction("Initialization", "Название добавляемой вкладки:");
    // An answer that is not a string falls back to the default name, while a blank one trims to
    // empty and makes RunCommand insert nothing.
    if (!answer.isString()) return QStringLiteral("MyFunc");
    return QString::fromStdString(answer.toString()).trimmed();
}

}  // namespace orv::scripting
