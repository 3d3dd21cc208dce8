// The program editor: its procedures cut by the lexer, ".vbs" files, the
// colouring and case correction, its own undo, the context menu's inserts,
// the error grid, the member tree and the hint, driven with keys offscreen
// over a fake component.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "components/scripting/common/editor/programdialog.h"
#include "components/scripting/tests/scriptingtest.h"
#include "framework/testing/dialogs.h"
#include "framework/tests/outside_controls.h"
#include "platform/text/cp1251.h"
#include "platform/win/clock.h"
#include "scenario_testing.h"

namespace fs = std::filesystem;
using namespace orv::scripting;
using orv::testing::WhenModalShows;
using scriptingtest::ReadFile;

namespace {

// Implements the owner interface over plain public fields, so a test can set what the editor reads
// and check afterwards what it wrote back. The text given to ownerSetProgram replaces program,
// which starts out as the default program.
class FakeComponent : public ProgramOwner {
public:
    std::string program = kDefaultProgram;
    int ready = 0;
    std::vector<naibInfoS> neighbours;
    std::vector<std::string> channels{"Давление", "T1"};
    std::string folder;
    std::string ownerProgram() const override { return program; }
    void ownerSetProgram(const std::string& text) override { program = text; }
    // Counted rather than flagged, so a test can tell one report from several and from none.
    void ownerSetReady() override { ++ready; }
    std::string ownerCaption() const override { return "Программа 1"; }
    const std::vector<naibInfoS>& ownerNeighbours() const override { return neighbours; }
    std::vector<std::string> ownerChannels() const override { return channels; }
    bool ownerHasUnit() const override { return true; }
    std::string ownerInstallFolder() const override { return folder; }
    orv::com::Dispatch* ownerDispatch() override { return nullptr; }
    QWidget* ownerWidget() const override { return nullptr; }
};

// Keeps the order of the text and skips the parts that hold loose statements or remarks, so a text
// with no procedure gives an empty list.
std::vector<std::string> Names(const std::vector<ProgramPart>& parts) {
    std::vector<std::string> n;
    for (const ProgramPart& p : parts)
        if (p.procedure) n.push_back(p.name);
    return n;
}

// getline drops the line breaks: "a\nb" and "a\nb\n" both give two lines, so a break at the very
// end has to be checked separately.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// Reads the colouring from the block's layout, where a syntax highlighter puts it, since the
// cursor's own character format does not show it. The position counts from the start of the
// document and is turned into an offset within its block. Ranges are half open, and a position
// outside them gives an empty format.
QTextCharFormat FormatAt(QPlainTextEdit* e, int pos) {
    const QTextBlock b = e->document()->findBlock(pos);
    const int p = pos - b.position();
    for (const QTextLayout::FormatRange& r : b.layout()->formats())
        if (p >= r.start && p < r.start + r.length) return r.format;
    return {};
}

}  // namespace

// The size is in UTF-16 units, not UTF-8 bytes. 26 line breaks with none at the end make 27 lines.
TEST(ProgramText, DefaultProgramIsItsOwnTwentySevenLines) {
    const QString text = QString::fromUtf8(kDefaultProgram);
    EXPECT_EQ(text.size(), 834);
    EXPECT_EQ(text.count(u'\n'), 26);
    EXPECT_FALSE(text.endsWith(u'\n'));
}

// The words sub and function open a procedure where a statement begins, and not inside remarks or
// strings, nor after Exit or End.
TEST(ProgramText, ProceduresAreFoundAtStatementStartsOnly) {
    struct Case {
        const char* text;
        std::vector<std::string> names;
    };
    // In the fifth row "Exit Sub" and "End Sub" must not count as openings, while F counts though
    // it has no brackets and is closed on its own line after a colon. The names are then A and F.
    const Case cases[] = {
        {kDefaultProgram, {"Initialization", "NeighborCall", "NeighborCallArr", "onClose"}},
        {"' sub x(1)\nsub A()\nend sub\n", {"A"}},
        {"sub A()\n s = \"sub x( \" ' function y(\nend sub\nRem sub z(\n", {"A"}},
        {"Private Sub A(p)\nEnd Sub\nPublic Function B()\nB = 1\nEnd Function\n", {"A", "B"}},
        {"Sub A()\n Exit Sub\nEnd Sub\nFunction F : F = 1 : End Function\n", {"A", "F"}},
        {"Dim g\ng = 1\n", {}},
        {"Sub A()\n x = 1\n", {"A"}},  // no end: to the end of the text
        {"Sub A()\n s = \"open\nEnd Sub\n", {}},  // refused by the lexer: one part
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parts = SplitProcedures(c.text);
        EXPECT_EQ(Names(parts), c.names);
        // Nothing is lost or moved: the parts give the text back exactly.
        std::string joined;
        // The parts are joined by hand as well as by JoinParts, because JoinParts can add a line
        // break. The plain sum proves that the split itself kept each character.
        for (const ProgramPart& p : parts) joined += p.text;
        EXPECT_EQ(joined, c.text);
        EXPECT_EQ(JoinParts(parts), c.text);
    }
    // With a comment holding "sub x(" the default program still has its four.
    const std::string commented = std::string("' sub x(\n") + kDefaultProgram;
    EXPECT_EQ(Names(SplitProcedures(commented)).size(), 4u);
}

// Loose text before the first procedure and after the last one gets parts of its own. "' head" is
// followed by Dim g, so it stays in the loose part, while "' between" stands directly before Sub B
// and belongs to it. That makes four parts: loose, A, B, loose.
TEST(ProgramText, PartsAroundTheProceduresAreKept) {
    const std::string text = "' head\nDim g\nSub A()\nEnd Sub\n' between\nSub B()\nEnd Sub\n' tail\ng = 2\n";
    const auto parts = SplitProcedures(text);
    ASSERT_EQ(parts.size(), 4u);
    EXPECT_FALSE(parts[0].procedure);
    EXPECT_EQ(parts[0].text, "' head\nDim g\n");
    EXPECT_EQ(parts[2].text, "' between\nSub B()\nEnd Sub\n");  // remarks go with the procedure after them
    EXPECT_FALSE(parts[3].procedure);
    EXPECT_EQ(parts[3].text, "' tail\ng = 2\n");
    // A procedure edited without its last line break still ends its lines.
    auto edited = parts;
    // Without a break put back by JoinParts, "End Sub" and "' between" would run together on one
    // line.
    edited[1].text = "Sub A()\n x = 1\nEnd Sub";
    EXPECT_EQ(JoinParts(edited), "' head\nDim g\nSub A()\n x = 1\nEnd Sub\n' between\nSub B()\nEnd Sub\n' tail\ng = 2\n");
}

// The file starts with the bytes FF FE FF, then a length, then two bytes for each character. The
// length takes one byte when short, FF and two bytes when longer, and FF FF FF and four bytes
// beyond that, low byte first: 300 is 0x012C, written 2C 01, and 70000 is 0x00011170, written 70
// 11 01 00.
TEST(ProgramFile, ArchiveStringOfEveryLengthComesBack) {
    struct Case {
        int characters;
        // The strings in the table are built with an explicit size, because the zero byte in the
        // last row would otherwise end the literal early.
        std::string lengthBytes;
    };
    const Case cases[] = {
        {30, std::string("\x1E", 1)},
        {300, std::string("\xFF\x2C\x01", 3)},
        {70000, std::string("\xFF\xFF\xFF\x70\x11\x01\x00", 7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.characters);
        std::string text;
        // Mixes a two-byte UTF-8 letter, a one-byte letter and a line break, so characters and
        // bytes differ: 30 characters are 40 bytes here, and a length taken from the bytes would
        // fail. It also shows that line breaks pass through unchanged.
        for (int i = 0; i < c.characters; ++i) text += (i % 3 == 0) ? "ж" : (i % 3 == 1 ? "a" : "\n");
        const std::string bytes = ProgramFileBytes(text);
        EXPECT_EQ(bytes.substr(0, 3), "\xFF\xFE\xFF");
        EXPECT_EQ(bytes.substr(3, c.lengthBytes.size()), c.lengthBytes);
        // For 30 characters this is 3 + 1 + 60 = 64 bytes; for 300 it is 3 + 3 + 600 = 606.
        EXPECT_EQ(bytes.size(), 3 + c.lengthBytes.size() + 2u * static_cast<std::size_t>(c.characters));
        EXPECT_EQ(ProgramFromBytes(bytes), text);
        // Cut short: nothing half-read.
        EXPECT_EQ(ProgramFromBytes(bytes.substr(0, bytes.size() - 1)), std::nullopt);
    }
    // An 8-bit string is text of the system code page.
    const std::string ansi = orv::ansi::ToAnsi("Программа");
    // Without the leading mark the first byte is the length itself, here 9 for the nine letters,
    // which take one byte each in this code page.
    EXPECT_EQ(ProgramFromBytes(std::string(1, static_cast<char>(ansi.size())) + ansi), "Программа");
    // Empty input is a failed read, not an empty program.
    EXPECT_EQ(ProgramFromBytes(""), std::nullopt);
}

// Holds one dialog at a time over the fake component. The owner, the editor and the undo stack
// live as long as the test, so a second Open shows what survives the window.
class ProgramEditorTest : public ::testing::Test {
protected:
    // Runs once for the whole suite. The outcome is kept as text, empty on success, and SetUp
    // checks it so that a failed registration stops each test with its message.
    static void SetUpTestSuite() { registration() = orv::testing::registerOutsideControl("libGridCtrl.so"); }
    static std::string& registration() {
        static std::string e;
        return e;
    }
    void SetUp() override {
        ASSERT_TRUE(registration().empty()) << registration();
        // The control's window has to exist before its handle is put in the neighbour list below,
        // which makes the control known to programs as This.
        ASSERT_TRUE(self->CreateControlWindow(0, {0, 0, 10, 10}, 1));
        owner.neighbours = {{self->handle(), "This", "This", self.get()}};
        // The process id keeps test runs going on side by side out of each other's folder.
        dir = fs::temp_directory_path() / ("program-editor-" + std::to_string(getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        // The dialog goes first, since it was built over the owner whose neighbour list points at
        // the control closed next.
        dialog.reset();
        self->Close();
        fs::remove_all(dir);
    }
    // The text comes from editor.text, while owner.program stays as it was until something writes
    // it. A second call destroys the previous dialog, so references and widget pointers taken from
    // it must not be used afterwards.
    ProgramDialog& Open(const std::string& text) {
        editor.text = text;
        dialog = std::make_unique<ProgramDialog>(editor, owner, undo, nullptr);
        dialog->show();
        return *dialog;
    }
    // Fetched anew on each use, so that it belongs to the dialog opened last.
    ScriptEdit* Edit() { return dialog->editor(); }
    // The names come in button order, so an index here is also the index to click in
    // procedureButtons.
    std::vector<std::string> ButtonNames() {
        std::vector<std::string> n;
        for (QPushButton* b : dialog->procedureButtons()) n.push_back(b->text().toStdString());
        return n;
    }
    // Keys as the engineer types them (a line break is the Enter key).
    void Type(const char* text) {
        const QStringList lines = QString::fromUtf8(text).split(u'\n');
        for (int i = 0; i < lines.size(); ++i) {
            // Enter goes between the pieces of the split. A text such as "\nx = 1" has an empty
            // first piece, so it starts with Enter, and a trailing break ends with Enter.
            if (i > 0) QTest::keyClick(Edit(), Qt::Key_Return);
            QTest::keyClicks(Edit(), lines[i]);
        }
    }

    FakeComponent owner;
    orv::com::Ref<scenariotest::Target> self = orv::com::makeRef<scenariotest::Target>();
    ProgramEditor editor{owner};
    // Kept outside the dialog, which takes it by reference, so the snapshots pass from one opening
    // to the next.
    UndoStack undo;
    std::unique_ptr<ProgramDialog> dialog;
    fs::path dir;
};

TEST_F(ProgramEditorTest, OneProcedureEditedAndAppliedChangesOnlyItsLines) {
    ProgramDialog& d = Open(kDefaultProgram);
    EXPECT_EQ(ButtonNames(), (std::vector<std::string>{"Initialization", "NeighborCall", "NeighborCallArr", "onClose"}));
    dialog->procedureButtons()[1]->click();
    EXPECT_TRUE(Edit()->toPlainText().startsWith(QStringLiteral("'****")));  // its remark comes with it
    // The cursor is put at the end of an existing line near the bottom of the procedure, so that
    // Enter opens a new line instead of splitting one. The edit then amounts to one added line.
    QTextCursor c = Edit()->textCursor();
    c.movePosition(QTextCursor::End);
    c.movePosition(QTextCursor::Up);
    c.movePosition(QTextCursor::Up);
    c.movePosition(QTextCursor::EndOfLine);
    Edit()->setTextCursor(c);
    Type("\nx = 1");
    d.Apply();
    EXPECT_EQ(owner.ready, 1);
    const auto before = Lines(kDefaultProgram), after = Lines(owner.program);
    ASSERT_EQ(after.size(), before.size() + 1);
    std::vector<std::string> changed;
    // Walks both texts together, and i moves on only when the lines match. A changed or lost old
    // line would hold i back and put the lines after it into changed, so a single entry proves the
    // rest is the same and in order.
    for (std::size_t i = 0, j = 0; j < after.size(); ++j) {
        if (i < before.size() && before[i] == after[j]) ++i;
        else changed.push_back(after[j]);
    }
    EXPECT_EQ(changed, (std::vector<std::string>{"x = 1"}));
    EXPECT_EQ(owner.program.back(), 'n');  // "end function", no line break added at the end
}

TEST_F(ProgramEditorTest, WholeProgramEditedThenOneProcedureShownKeepsTheEdit) {
    ProgramDialog& d = Open(kDefaultProgram);
    QTextCursor c = Edit()->textCursor();
    c.movePosition(QTextCursor::End);
    Edit()->setTextCursor(c);
    Type("\nsub Extra()\nend sub\n");
    // Switching from the whole program to one procedure has to take in the typed text first: the
    // fifth button shows it was split again, and the Apply below shows nothing was dropped.
    dialog->procedureButtons()[0]->click();
    EXPECT_EQ(ButtonNames().size(), 5u);
    d.Apply();
    // Typed in lower case, so this also shows that the corrected spelling is what reaches the
    // owner.
    EXPECT_NE(owner.program.find("\nSub Extra()\nEnd Sub\n"), std::string::npos);
    // Everything before the last line break of the default program. The last line is left out
    // because the typing went on from its end. The rfind from position 0 below tests that the
    // program starts with this head.
    const std::string head(kDefaultProgram, std::string_view(kDefaultProgram).rfind('\n'));
    EXPECT_EQ(owner.program.rfind(head, 0), 0u);
}

// Subs and functions are numbered separately: after the four default procedures come Sub_1, Sub_2
// and Function_1, at indexes 4, 5 and 6.
TEST_F(ProgramEditorTest, NewProceduresAndDeletion) {
    Open(kDefaultProgram);
    dialog->NewProcedure(false);
    dialog->NewProcedure(false);
    dialog->NewProcedure(true);
    EXPECT_EQ(ButtonNames().back(), "Function_1");
    EXPECT_EQ(ButtonNames()[5], "Sub_2");
    // -1 stands for the whole program being shown rather than one procedure.
    EXPECT_EQ(dialog->shownProcedure(), -1);
    EXPECT_TRUE(Edit()->toPlainText().contains(QStringLiteral("Sub Sub_2()\nEnd Sub\n")));
    Open(kDefaultProgram);  // a new opening counts from 1 again
    dialog->NewProcedure(false);
    EXPECT_EQ(ButtonNames().back(), "Sub_1");

    Open(kDefaultProgram);
    dialog->procedureButtons()[1]->click();
    QString asked;
    // Set up before the call that opens the box, because a modal box holds that call until it is
    // answered.
    WhenModalShows<QMessageBox>([&](QMessageBox& box) {
        asked = box.text();
        orv::testing::ClickButton(box, QMessageBox::Cancel);
    });
    dialog->DeleteProcedure(1);
    EXPECT_EQ(asked, QStringLiteral("Удалить NeighborCall?"));
    EXPECT_EQ(ButtonNames().size(), 4u);
    // Deleting the procedure shown: the whole program is shown, no text lands in another record.
    WhenModalShows<QMessageBox>([](QMessageBox& box) { orv::testing::ClickButton(box, QMessageBox::Ok); });
    dialog->DeleteProcedure(1);
    EXPECT_EQ(ButtonNames(), (std::vector<std::string>{"Initialization", "NeighborCallArr", "onClose"}));
    EXPECT_EQ(dialog->shownProcedure(), -1);
    dialog->Apply();
    // The bracket matters: NeighborCallArr stays in the program and begins with the same letters.
    EXPECT_EQ(owner.program.find("NeighborCall("), std::string::npos);
    EXPECT_EQ(Names(SplitProcedures(owner.program)), (std::vector<std::string>{"Initialization", "NeighborCallArr", "onClose"}));
    // The deletion has reached the owner's program, yet ownerSetReady was not called, unlike after
    // the typed edit in the first dialog test.
    EXPECT_EQ(owner.ready, 0);
}

TEST_F(ProgramEditorTest, SavedFileLoadsBackAndCarriesItsMark) {
    Open(kDefaultProgram);
    // Given without an extension; the save is expected to add ".vbs".
    const fs::path chosen = dir / "program";
    WhenModalShows<QFileDialog>([&](QFileDialog& f) {
        orv::testing::TypeFileName(f, QString::fromStdString(chosen.string()));
        orv::testing::Accept(f);
    });
    dialog->OnSave();
    const fs::path saved = dir / "program.vbs";
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(ReadFile(saved).substr(0, 3), "\xFF\xFE\xFF");
    EXPECT_EQ(dialog->fileLabel()->text().toStdString(), saved.string());
    // Another program is opened first, so that the default text seen after loading can only have
    // come from the file.
    Open("Sub Other()\nEnd Sub\n");
    ASSERT_TRUE(dialog->LoadFrom(saved.string()));
    EXPECT_EQ(Edit()->toPlainText().toStdString(), kDefaultProgram);
    EXPECT_EQ(ButtonNames().size(), 4u);
    // A file cut short leaves the text as it was.
    std::ofstream(dir / "short.vbs", std::ios::binary) << std::string("\xFF\xFE\xFF\x10\x41", 5);
    // The short file announces 0x10, that is 16 characters, but a single byte follows. LoadFrom
    // reports this in a message box, which has to be closed before it can return false.
    WhenModalShows<QMessageBox>([](QMessageBox& box) { box.accept(); });
    EXPECT_FALSE(dialog->LoadFrom((dir / "short.vbs").string()));
    EXPECT_EQ(Edit()->toPlainText().toStdString(), kDefaultProgram);
}

// Each row is typed key by key, then checked for the corrected spelling and for the format at one
// position. Correction changes the case of letters and not their number, so the position is the
// same in the typed and the shown text.
TEST_F(ProgramEditorTest, TypingColoursAndCorrectsCase) {
    Open("");
    struct Case {
        const char* typed;
        const char* shown;
        int at;
        QColor colour;
        bool bold;
    };
    // In "x = 1 ' r" position 4 is the digit, 6 the apostrophe and 8 the remark's letter. In the
    // row with "it's" position 7 is the apostrophe inside the string, which must not start a
    // remark, and 13 is the c of the real remark.
    const Case cases[] = {
        {"dim x", "Dim x", 0, QColor(0, 0, 255), false},
        {"vbred", "vbRed", 0, QColor(0, 0, 0), true},
        {"this.", "This.", 0, QColor(210, 0, 0), false},
        {"x = 1 ' r", "x = 1 ' r", 4, QColor(128, 0, 0), false},
        {"x = 1 ' r", "x = 1 ' r", 6, QColor(0, 128, 0), false},
        {"x = 1 ' r", "x = 1 ' r", 8, QColor(0, 128, 0), false},
        {"Rem a", "Rem a", 4, QColor(0, 128, 0), false},
        {"s = \"it's\" ' c", "s = \"it's\" ' c", 7, QColor(157, 0, 0), false},
        {"s = \"it's\" ' c", "s = \"it's\" ' c", 13, QColor(0, 128, 0), false},
        {"param", "param", 0, QColor(0, 0, 200), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Edit()->clear();
        Type(c.typed);
        EXPECT_EQ(Edit()->toPlainText(), QString::fromUtf8(c.shown));
        const QTextCharFormat f = FormatAt(Edit(), c.at);
        EXPECT_EQ(f.foreground().color(), c.colour);
        // For vbRed the weight is the telling check, since an empty format gives black as well.
        EXPECT_EQ(f.fontWeight() == QFont::Bold, c.bold);
    }
}

// From "abc" the first undo goes back to "a", past "ab", and the second finds nothing older and
// leaves "a" in place.
TEST_F(ProgramEditorTest, UndoTakesSnapshotsBeforeKeys) {
    Open("");
    Type("abc");
    QTest::keyClick(Edit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Edit()->toPlainText(), QStringLiteral("a"));
    QTest::keyClick(Edit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Edit()->toPlainText(), QStringLiteral("a"));
    // Typing after an undo drops the undone snapshot ("ab") at the next snapshot.
    Type("xy");
    ASSERT_EQ(undo.steps.size(), 2u);
    // x and y are typed after "a", so the snapshot taken before y is "ax", and it now stands where
    // "ab" was.
    EXPECT_EQ(undo.steps[1].text, QStringLiteral("ax"));
    QTest::keyClick(Edit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Edit()->toPlainText(), QStringLiteral("a"));
    // The snapshots outlive the window: the next opening undoes into them.
    Open("");
    Type("q");
    // The new opening has not cleared the stack, and one key typed into an empty text has not
    // added to it.
    EXPECT_EQ(undo.steps.size(), 2u);
}

TEST_F(ProgramEditorTest, ContextMenuInsertsTemplatesChannelsAndFunctions) {
    Open("");
    WhenModalShows<QInputDialog>([](QInputDialog& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("Название добавляемой вкладки:"));
        EXPECT_EQ(box.textValue(), QStringLiteral("MyFunc"));
        box.setTextValue(QStringLiteral("Calc"));
        box.accept();
    });
    // The name from the box is used in three places: the function's heading, the assignment of its
    // result, and the call. The function goes to the top of the text and the sample call to the
    // end, where the cursor is left.
    Edit()->RunCommand(kAddFunction);
    const QString text = Edit()->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral(
        "\nFunction Calc(param1, ..)\n\t\tCalc= param1 'Возвращаемое значение\nEnd Function\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n\tres = Calc(\"Параметр\", ..)\n\t")));
    EXPECT_EQ(Edit()->textCursor().position(), text.size());
    // A cancelled box inserts nothing.
    WhenModalShows<QInputDialog>([](QInputDialog& box) { box.reject(); });
    Edit()->RunCommand(kAddFunction);
    EXPECT_EQ(Edit()->toPlainText(), text);

    Edit()->clear();
    // Through the menu, as the right button shows it.
    auto choose = [](QMenu& menu, const QStringList& path) {
        // Goes down one menu level for each title in the path and triggers the action of the last
        // one. A title that is not found triggers nothing, which the comparison of the text then
        // shows.
        QMenu* m = &menu;
        for (int i = 0; i < path.size(); ++i)
            for (QAction* a : m->actions())
                if (a->text() == path[i]) {
                    if (i + 1 < path.size()) m = a->menu();
                    else a->trigger();
                    // Leaves the list of the current level, so the next title is looked up in the
                    // submenu just entered.
                    break;
                }
        // Triggering an action from code does not close the menu, so it is closed here to let the
        // call that shows it return.
        menu.close();
    };
    WhenModalShows<QMenu>([&](QMenu& m) { choose(m, {"Конструкции языка", "For Statement", "For..For.."}); });
    Edit()->ShowContextMenu();
    EXPECT_EQ(Edit()->toPlainText(),
              QStringLiteral("\n\tFor I = 1 To 10\n\t\tFor J = 1 To 10\n\t\t\t'Выражение\n\t\tNext\n\tNext\n\t"));
    Edit()->clear();
    WhenModalShows<QMenu>([&](QMenu& m) { choose(m, {"Каналы", "Давление"}); });
    Edit()->ShowContextMenu();
    // The channel comes from the fake component's list and is inserted with an apostrophe before
    // it.
    EXPECT_EQ(Edit()->toPlainText(), QStringLiteral("'Давление"));
}

TEST_F(ProgramEditorTest, ErrorRowLeadsToItsLine) {
    orv::win::ManualClock clock;
    // The tabs divide the text into columns. The leading tab leaves column 0 empty, so the code,
    // the description and the place land in columns 1, 2 and 3.
    editor.errorText = "\tError (800a000d)\tType mismatch\t Строка 3";
    editor.errorLine = 3;
    editor.errorPending = true;
    Open("a = 1\nb = 2\nc = x + \"\"\n");
    // Two rounds, so that work queued while opening, and work queued by that in turn, is finished
    // before the checks.
    QApplication::processEvents();
    QApplication::processEvents();
    QTableWidget* t = dialog->errorTable();
    ASSERT_TRUE(t);
    // Row 0 holds the column titles and row 1 the error.
    ASSERT_EQ(t->rowCount(), 2);
    // A cell with no item reads as an empty string instead of a null pointer.
    auto cell = [&](int r, int c) { return t->item(r, c) ? t->item(r, c)->text() : QString(); };
    EXPECT_EQ(cell(0, 2), QStringLiteral("Тип ошибки и возможная причина"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("Error (800a000d)"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("Type mismatch"));
    EXPECT_EQ(cell(1, 3), QStringLiteral(" Строка 3"));
    EXPECT_EQ(Edit()->textCursor().position(), 12);  // the start of line 3
    EXPECT_FALSE(editor.errorPending);
    // Moved away from the error line, so that the last check can pass only if the double click
    // brings the cursor back.
    QTextCursor c = Edit()->textCursor();
    c.setPosition(0);
    Edit()->setTextCursor(c);
    // A double click on the row: the grid's press sets its mouse row.
    const QPoint onRow = t->visualItemRect(t->item(1, 2)).center();
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, onRow);
    QTest::mouseDClick(t->viewport(), Qt::LeftButton, {}, onRow);
    QApplication::processEvents();
    EXPECT_EQ(Edit()->textCursor().position(), 12);
}

TEST_F(ProgramEditorTest, MemberTreeAndHintFollowTheWordTyped) {
    orv::win::ManualClock clock;
    Open("");
    Type("this.");
    EXPECT_FALSE(dialog->memberTree()->isVisible());
    // The tree waits for 500 ms after the typing. The manual clock is stopped 1 ms short and then
    // moved on by that one, so the limit is checked exactly and without real waiting.
    clock.advance(499);
    EXPECT_FALSE(dialog->memberTree()->isVisible());
    clock.advance(1);
    QTreeWidget* tree = dialog->memberTree();
    ASSERT_TRUE(tree->isVisible());
    QStringList items;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) items << tree->topLevelItem(i)->text(0);
    EXPECT_TRUE(items.contains(QStringLiteral("Ping")));
    EXPECT_EQ(items.count(QStringLiteral("Level")), 2);  // read and written: both images
    // The choice is made by keys sent to the tree itself. Return closes it and adds the chosen
    // name after the dot already typed.
    tree->setCurrentItem(tree->topLevelItem(static_cast<int>(items.indexOf(QStringLiteral("Ping")))));
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_FALSE(tree->isVisible());
    EXPECT_EQ(Edit()->toPlainText(), QStringLiteral("This.Ping"));
    // Escape leaves the text as it is.
    Type(" : this.");
    clock.advance(500);
    ASSERT_TRUE(tree->isVisible());
    QTest::keyClick(tree, Qt::Key_Escape);
    EXPECT_FALSE(tree->isVisible());
    EXPECT_EQ(Edit()->toPlainText(), QStringLiteral("This.Ping : This."));
    // A word that names no object shows no tree.
    Type("\nnobody.");
    clock.advance(500);
    EXPECT_FALSE(tree->isVisible());

    Type("\nunit");
    // Section -1 is the last line, the one just typed, with its case corrected.
    EXPECT_EQ(Edit()->toPlainText().section(u'\n', -1), QStringLiteral("Unit"));
    clock.advance(500);
    QWidget* hint = dialog->hintWindow();
    ASSERT_TRUE(hint->isVisible());
    const QString shown = hint->findChild<QLabel*>()->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("ActiveX компоненты: \n\nActiveX компонент Unit")));
    EXPECT_EQ(hint->palette().color(QPalette::Window), QColor(0, 145, 0));
    // Compared with a tolerance, as the opacity may be rounded on its way through the window.
    EXPECT_NEAR(hint->windowOpacity(), 20 / 255.0, 0.01);
    // The hint stays for a time proportional to its text, counted from the moment it appeared: it
    // is still there 1 ms before size times kHintMsPerCharacter and gone at that value.
    clock.advance(shown.size() * kHintMsPerCharacter - 1);
    EXPECT_TRUE(hint->isVisible());
    clock.advance(1);
    EXPECT_FALSE(hint->isVisible());
}
