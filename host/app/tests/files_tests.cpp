// The program's file commands through its main frame: Save As in the frame's
// own file dialog, Ctrl+S, the close question, opening over a modified
// project, the autosave timer, close all and the one recent list.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>

#include "host/app/application.h"
#include "host/app/framefiles.h"
#include "host/app/tests/filedialog.h"
#include "host/app/tests/programtest.h"
#include "host/compile/payload.h"
#include "host/files/filecommands.h"
#include "host/pages/pagearea.h"
#include "host/ribbon/commandids.h"
#include "host/ribbon/framecommands.h"
#include "host/ribbon/ribbonbar.h"
#include "platform/dataserver/process_stand.h"
#include "platform/dataserver/stand.h"
#include "platform/registry/store.h"
#include "platform/win/window.h"

namespace orv::app {
namespace {

namespace cmd = orv::ribbon::cmd;
using orv::files::kIdCancel;
using orv::files::kIdNo;
using orv::files::kIdYes;
using testing::writeBytes;

// Answers the save question from a queue (Cancel when it is empty); every other box OK.
class QuestionPrompts : public PromptService {
public:
    // Every text is recorded before it is told apart, so shown holds the other boxes too, while
    // questions counts the save question alone. Only the save question uses up a queued answer.
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned) override {
        shown.push_back(text);
        if (text != orv::files::kSaveQuestion) return kIdOk;
        ++questions;
        // A question the test did not foresee is cancelled, which neither saves nor closes the
        // project, so it shows up as a failed check and not as a lost file.
        if (answers.empty()) return kIdCancel;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<int> answers;
    std::vector<std::string> shown;
    int questions = 0;
};

// A project of one page.
std::string project(const std::string& page) {
    return testing::project("{00000000-0000-0000-0000-000000000021}", page, false, false);
}

// The page names a project file holds, in order.
std::vector<std::string> pagesOf(const std::filesystem::path& file) {
    // A file that cannot be opened reads as empty text and gives an empty list, which fails the
    // comparison with the expected pages. The space in the searched tag keeps out longer tag names
    // that begin the same way.
    std::vector<std::string> names;
    std::ifstream in(file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::size_t at = text.find("<Page "); at != std::string::npos; at = text.find("<Page ", at + 1)) {
        // The 6 is the length of name=" so the index lands on the first character of the value,
        // which then runs to the next quote. Each page tag must carry that attribute, and the
        // value is taken raw, with XML escapes left as they are.
        const std::size_t name = text.find("name=\"", at) + 6;
        names.push_back(text.substr(name, text.find('"', name) - name));
    }
    return names;
}

class ProgramFiles : public testing::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // The recent list lives in the stored profile, so files opened by an earlier test would
        // otherwise still be in it, and the recent list test expects exactly its own two.
        orv::registry::Store::instance().deleteKey(std::string(orv::registry::kProfileKey));
    }
    // The designer with the project file open (a page named page).
    std::unique_ptr<CCorvane2App> start(CCommon& m, const std::filesystem::path& file, const std::string& page) {
        // The file has to exist before the program starts, because its path is the program's
        // argument and InitInstance is expected to open it. The checks are EXPECT and not ASSERT
        // because a fatal check cannot be used in a function that returns a value. The model must
        // outlive the returned program.
        writeBytes(file, project(page));
        auto app = std::make_unique<CCorvane2App>(m, prompts, designer(), std::vector<std::string>{file.string()});
        EXPECT_TRUE(app->DetectStartMode());
        EXPECT_TRUE(app->InitInstance());
        orv::win::processPostedMessages();
        EXPECT_EQ(m.pages.size(), 1u);
        return app;
    }
    // The user's change: a group box on the first page.
    static void change(CCommon& m) {
        // A failed ASSERT here leaves only this helper and not the test that called it.
        ASSERT_FALSE(m.pages.empty());
        ASSERT_GE(m.AddGroupBox(m.pages[0].designView, 120, 80), 0);
        // Set directly, so that the tests start from a modified project whatever AddGroupBox does
        // with the flag.
        m.modified = true;
    }

    // Shared by every program a test starts. A test fills the answers before the action that asks,
    // and must reset the count itself when it starts several programs.
    QuestionPrompts prompts;
};

TEST_F(ProgramFiles, SaveAsGoesThroughTheFramesOwnDialog) {
    auto app = start(model, root() / "Stand.cvp", "Стенд");
    CCorvaneFrame* frame = app->frame();
    change(model);
    ASSERT_TRUE(frame->commands().table().State(cmd::kSaveAs).enabled);

    // Cancelled: nothing written, nothing changed.
    std::string title;
    // The answer is armed before the command, since a modal dialog keeps Execute from returning
    // until it is closed; the helper's timer fires inside the dialog's own event loop. For the
    // same reason the locals captured by reference are still alive when it runs.
    WhenFileDialogShows([&](QFileDialog& d) {
        title = d.windowTitle().toStdString();
        d.reject();
    });
    // A cancelled dialog still counts as an executed command, so the result says nothing about
    // whether a file was written.
    EXPECT_TRUE(frame->commands().table().Execute(cmd::kSaveAs));
    EXPECT_EQ(title, "Сохранение файла");
    EXPECT_EQ(model.projectPath, (root() / "Stand.cvp").string());

    // A name without the extension gets it.
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    WhenFileDialogShows([&](QFileDialog& d) {
        mode = d.acceptMode();
        TypeFileName(d, QString::fromStdString((root() / "Copy").string()));
        Accept(d);
    });
    EXPECT_TRUE(frame->commands().table().Execute(cmd::kSaveAs));
    // The variable began as AcceptOpen, so this can hold only if the handler really met a dialog
    // and read its mode.
    EXPECT_EQ(mode, QFileDialog::AcceptSave);
    const auto copy = root() / "Copy.cvp";
    EXPECT_EQ(model.projectPath, copy.string());
    EXPECT_EQ(frame->windowTitle().toStdString(), copy.string());
    EXPECT_EQ(pagesOf(copy), std::vector<std::string>{"Стенд"});
    EXPECT_TRUE(model.modified);  // Save As leaves the flag alone
    // The next dialog starts at the file chosen last.
    QString start;
    WhenFileDialogShows([&](QFileDialog& d) {
        start = d.directory().absolutePath();
        d.reject();
    });
    frame->files().OnFileSaveAs();
    EXPECT_EQ(start.toStdString(), root().string());
    app->ExitInstance();
}

TEST_F(ProgramFiles, CtrlSWritesTheProjectAndClearsTheModifiedFlag) {
    const auto file = root() / "Stand.cvp";
    auto app = start(model, file, "Стенд");
    CCorvaneFrame* frame = app->frame();
    frame->activateWindow();
    // Window activation is asynchronous in Qt. Without the wait, the first key click might miss
    // the frame, and the check that nothing was written would pass for the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    const auto before = std::filesystem::last_write_time(file);
    // Nothing changed: Ctrl+S is not offered.
    QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(std::filesystem::last_write_time(file), before);

    change(model);
    // The new name tells the saved file from the one already on disk; with the old name the page
    // list would be the same before and after the save.
    model.pages[0].name = "Изменённая";
    QTest::keyClick(frame, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(model.modified);
    EXPECT_EQ(pagesOf(file), std::vector<std::string>{"Изменённая"});
    EXPECT_FALSE(frame->commands().table().State(cmd::kSave).enabled);
    app->ExitInstance();
}

// The cases differ in two ways: whether the frame closes and whether the file on disk changes.
// Cancel does neither, No only closes, and Yes does both.
TEST_F(ProgramFiles, TheCloseQuestionYesNoAndCancel) {
    struct Case {
        int answer;
        bool closes;
        bool written;
    };
    for (const Case c : {Case{kIdCancel, false, false}, Case{kIdNo, true, false}, Case{kIdYes, true, true}}) {
        SCOPED_TRACE(c.answer);
        CCommon m;
        // Each case has its own model, program and file, the file named after the answer's number,
        // so the outcome of one cannot be seen in the next.
        const auto file = root() / ("Close" + std::to_string(c.answer) + ".cvp");
        auto app = start(m, file, "Стенд");
        CCorvaneFrame* frame = app->frame();
        change(m);
        m.pages[0].name = "Изменённая";
        // The prompts object is the one thing the cases share, so its count starts again from zero
        // and its queue is replaced.
        prompts.questions = 0;
        prompts.answers = {c.answer};
        frame->close();
        EXPECT_EQ(prompts.questions, 1);
        EXPECT_EQ(frame->isVisible(), !c.closes);
        EXPECT_EQ(frame->closeCount(), c.closes ? 1 : 0);
        EXPECT_EQ(pagesOf(file), std::vector<std::string>{c.written ? "Изменённая" : "Стенд"});
        // After No the flag stays set although the frame has closed: only a save clears it, and
        // closing just leaves the change behind.
        EXPECT_EQ(m.modified, !c.written);
        app->ExitInstance();
    }
    // An unchanged project closes without the question; the exit command is the same close.
    CCommon m;
    auto app = start(m, root() / "Quiet.cvp", "Стенд");
    prompts.questions = 0;
    // The queue is empty by now, so a question asked by mistake would be cancelled and the frame
    // would stay visible, failing both checks below.
    EXPECT_TRUE(app->frame()->commands().table().Execute(cmd::kExit));
    EXPECT_EQ(prompts.questions, 0);
    EXPECT_FALSE(app->frame()->isVisible());
    app->ExitInstance();
}

TEST_F(ProgramFiles, AShellOpenReplacesTheProjectOnlyAfterTheQuestion) {
    const auto first = root() / "First.cvp";
    auto app = start(model, first, "Первый");
    CCorvaneFrame* frame = app->frame();
    const auto second = root() / "Second.cvp";
    writeBytes(second, project("Второй"));
    change(model);

    prompts.answers = {kIdCancel};
    EXPECT_FALSE(app->document()->OnOpenDocument(second.string()));
    // Posted messages are handled after the refusal too, so that an open left waiting in the queue
    // would show in the checks that follow.
    orv::win::processPostedMessages();
    EXPECT_EQ(model.pages[0].name, "Первый");
    EXPECT_EQ(model.projectPath, first.string());
    EXPECT_TRUE(model.modified);

    // The cancelled open left the project modified, so the second attempt asks again; that makes
    // the two questions counted below. No drops the change, and the opened project starts
    // unmodified.
    prompts.answers = {kIdNo};
    EXPECT_TRUE(app->document()->OnOpenDocument(second.string()));
    orv::win::processPostedMessages();
    ASSERT_EQ(model.pages.size(), 1u);
    EXPECT_EQ(model.pages[0].name, "Второй");
    EXPECT_EQ(model.projectPath, second.string());
    EXPECT_EQ(frame->windowTitle().toStdString(), second.string());
    EXPECT_FALSE(model.modified);
    EXPECT_EQ(prompts.questions, 2);
    // The first file was not touched by the No.
    EXPECT_EQ(pagesOf(first), std::vector<std::string>{"Первый"});
    app->ExitInstance();
}

TEST_F(ProgramFiles, OneRecentListForTheMenuTheProfileAndTheApplication) {
    const auto first = root() / "First.cvp";
    auto app = start(model, first, "Первый");
    CCorvaneFrame* frame = app->frame();
    const auto second = root() / "Second.cvp";
    writeBytes(second, project("Второй"));
    EXPECT_TRUE(app->document()->OnOpenDocument(second.string()));
    orv::win::processPostedMessages();

    // The newest file comes first: Second.cvp was opened last and so stands before First.cvp.
    const std::vector<std::string> expected{second.string(), first.string()};
    EXPECT_EQ(app->recentProjects().entries(), expected);
    ASSERT_TRUE(frame->ribbon());
    ASSERT_EQ(frame->ribbon()->recentFiles().size(), 2);
    EXPECT_EQ(frame->ribbon()->recentFiles()[0].toStdString(), app->recentProjects().MenuText(0));
    orv::registry::Profile profile;
    EXPECT_EQ(profile.getString("Last Projects", "File1"), second.string());
    EXPECT_EQ(profile.getString("Last Projects", "File2"), first.string());

    // The menu's entry opens through the same road.
    EXPECT_TRUE(frame->commands().table().Invoke(cmd::kRecentFileFirst + 1));
    orv::win::processPostedMessages();
    // The entry at offset 1 is the second in the list, which is First.cvp. Opening it moves it to
    // the front, so File1 and File2 have changed places when they are read again after the exit.
    EXPECT_EQ(model.pages[0].name, "Первый");
    app->ExitInstance();
    // The application's write at the end keeps what the commands wrote.
    EXPECT_EQ(profile.getString("Last Projects", "File1"), first.string());
    EXPECT_EQ(profile.getString("Last Projects", "File2"), second.string());
}

TEST_F(ProgramFiles, TheAutosaveTimerWritesTheAutosaveFile) {
    auto app = start(model, root() / "Stand.cvp", "Стенд");
    CCorvaneFrame* frame = app->frame();
    const std::string autosave = frame->files().AutosaveFile();
    ASSERT_FALSE(autosave.empty());
    EXPECT_FALSE(std::filesystem::exists(autosave));
    // No autosave is written while the project runs. The timer message is sent by hand, and
    // SendMessage returns only once it is handled, so the file can be looked for at once.
    model.running = true;
    orv::win::SendMessage(frame->handle(), orv::win::WM_TIMER, orv::files::kAutosaveTimer, 0);
    EXPECT_FALSE(std::filesystem::exists(autosave));
    model.running = false;
    orv::win::SendMessage(frame->handle(), orv::win::WM_TIMER, orv::files::kAutosaveTimer, 0);
    EXPECT_EQ(pagesOf(autosave), std::vector<std::string>{"Стенд"});
    // The autosave is a copy on the side: the project keeps its own path, and a later save still
    // goes there.
    EXPECT_EQ(model.projectPath, (root() / "Stand.cvp").string());
    app->ExitInstance();
}

TEST_F(ProgramFiles, CloseAllEmptiesTheProjectAndStartsTheProgramAnew) {
    auto app = start(model, root() / "Stand.cvp", "Стенд");
    CCorvaneFrame* frame = app->frame();
    int restarts = 0;
    // The callback takes the place of a real restart and must be set before the command runs. The
    // project is unmodified, so no save question comes in between.
    frame->filesHost().SetRestart([&] { ++restarts; });
    EXPECT_TRUE(frame->commands().table().Execute(cmd::kCloseAllPages));
    EXPECT_EQ(restarts, 1);
    EXPECT_TRUE(model.pages.empty());
    EXPECT_EQ(model.projectPath, orv::files::kUntitled);
    app->ExitInstance();
}

}  // namespace
}  // namespace orv::app
