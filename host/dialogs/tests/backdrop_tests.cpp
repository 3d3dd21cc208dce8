/*
 * Tests the backdrop and its identification and password change dialogs without a user at the
 * screen. A modal runner set by the fixture stands in for the modal loop: it fills the dialog it
 * is given and returns a button code, while the prompt service of the fixture records the message
 * boxes. The tests then compare the result codes, the recorded texts and what the password store
 * holds.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include "host/dialogs/shadowdialog.h"
#include "host/dialogs/tests/dialogstest.h"

using namespace orv::dialogs;

namespace {

// Keeps one backdrop per test on the prompts and password store of ProfileTest. Call answerModals
// or changeWith before the step that opens a dialog, as the runner they set is used from then on.
class Backdrop : public ProfileTest {
protected:
    // The modal runs answer as the test says: fill is called with the dialog,
    // then its answer is returned.
    void answerModals(std::function<int(QDialog&)> answer) {
        // The runner holds this and writes into the fixture; that works because the backdrop that
        // keeps it is itself a member.
        backdrop_.setModalRunner([this, answer](QDialog& d) {
            ++modalRuns_;
            return answer(d);
        });
    }
    // The change dialog is filled and confirmed with OK.
    void changeWith(const char* current, const char* next, const char* confirmation) {
        answerModals([this, current, next, confirmation](QDialog& d) {
            auto& change = dynamic_cast<CChangePassDlg&>(d);
            // The fields are recorded before they are filled, so a test can see what the dialog
            // held when it was opened.
            changeSeen_ = {change.userName().toStdString(), change.currentPassword().toStdString(),
                           change.newPassword().toStdString(), change.confirmation().toStdString()};
            change.setPasswords(QString::fromUtf8(current), QString::fromUtf8(next), QString::fromUtf8(confirmation));
            return IDOK;
        });
    }

    CShadowDialog backdrop_{prompts_, passwords_};
    // Bound to a part of backdrop_, so it has to be declared after it.
    CIdentDlg& ident_ = backdrop_.identDialog();
    int modalRuns_ = 0;
    std::vector<std::string> changeSeen_;
};

// Runs both buttons through DoModal: pressing OK must come back as IDCANCEL and count as
// confirmed, pressing Cancel as IDOK and not confirmed. The backdrop must be hidden after either.
TEST_F(Backdrop, OkInTheQuestionConfirmsWithCancelAndCancelKeepsThePageWithOk) {
    struct Case {
        int pressed;
        int result;
        bool confirmed;
    } cases[] = {{IDOK, IDCANCEL, true}, {IDCANCEL, IDOK, false}};
    for (const Case& c : cases) {
        prompts_.shown.clear();
        prompts_.answers = {c.pressed};
        const int result = backdrop_.DoModal();
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(CShadowDialog::Confirmed(result), c.confirmed);
        ASSERT_EQ(prompts_.shown.size(), 1u);
        EXPECT_EQ(prompts_.shown[0].text, "Вы действительно хотите удалить страницу из проекта ?");
        EXPECT_EQ(prompts_.shown[0].caption, "Внимание");
        EXPECT_EQ(prompts_.shown[0].buttons, MB_OKCANCEL | MB_ICONWARNING);
        EXPECT_FALSE(backdrop_.isVisible());
    }
}

// DoModal hides the backdrop before it returns, so its visibility, geometry and opacity have to be
// read while the question is up. The prompt service does that from inside show.
TEST_F(Backdrop, CoversTheScreenInBlackAndOnTop) {
    QRect covered;
    double opacity = 0;
    bool shownDuringQuestion = false;
    struct Peek : PromptService {
        std::function<void()> seen;
        int show(orv::win::HWND, const std::string&, const std::string&, unsigned) override {
            seen();
            return kIdOk;
        }
    } peek;
    CShadowDialog backdrop(peek, passwords_);
    // Set only now because it refers to the backdrop, which in turn needs the prompt service to be
    // built.
    peek.seen = [&] {
        shownDuringQuestion = backdrop.isVisible();
        covered = backdrop.geometry();
        opacity = backdrop.windowOpacity();
    };
    backdrop.DoModal();
    EXPECT_TRUE(shownDuringQuestion);
    EXPECT_EQ(covered, QGuiApplication::primaryScreen()->virtualGeometry());
    EXPECT_NEAR(opacity, 205.0 / 255.0, 0.01);
    EXPECT_TRUE(backdrop.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(backdrop.palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_EQ(backdrop.mode(), 0);
}

// The user has no stored value yet, so the empty current password satisfies the change rule. The
// login at the end proves that the new password reached the store.
TEST_F(Backdrop, ChangeButtonCopiesTheUserEmptiesThePasswordsAndChangesThroughTheOwner) {
    ident_.setUserName("operator");
    // The fields of an earlier change are emptied before it is shown again.
    ident_.changeDialog().setPasswords("stale", "stale", "stale");
    changeWith("", "Stand-7", "Stand-7");
    ident_.changeButton()->click();

    EXPECT_EQ(modalRuns_, 1);
    EXPECT_EQ(changeSeen_, (std::vector<std::string>{"operator", "", "", ""}));
    EXPECT_FALSE(ident_.changeDialog().userBox()->isEnabled());
    EXPECT_EQ(ident_.changeDialog().newEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(prompts_.shown.empty());  // nothing is shown on success
    EXPECT_EQ(passwords_.Login("operator", "Stand-7"), LoginResult::Accepted);
}

// Each case breaks one rule only: the first has a wrong current password but a matching
// confirmation, the second the right current password and a confirmation that differs in case.
TEST_F(Backdrop, RefusedChangesAreShownAndStoreNothing) {
    ASSERT_EQ(passwords_.Change("operator", "", "Stand-7", "Stand-7"), ChangeResult::Changed);
    const std::string before = passwords_.StoredValue("operator");
    ident_.setUserName("operator");
    struct Case {
        const char* current;
        const char* next;
        const char* confirmation;
        const char* shown;
    } cases[] = {
        {"wrong", "a", "a", "Текущий пароль не соответствует введенному"},
        {"Stand-7", "Neu", "neu", "Подтверждение пароля введено неверно"},
    };
    for (const Case& c : cases) {
        prompts_.shown.clear();
        changeWith(c.current, c.next, c.confirmation);
        ident_.OnChangePassword();
        EXPECT_EQ(prompts_.texts(), std::vector<std::string>{c.shown});
        // Hashing uses a new random salt each time, so an equal value shows that nothing was
        // written, not even the same password again.
        EXPECT_EQ(passwords_.StoredValue("operator"), before);
    }
}

// An empty current password with "x" twice would be accepted for a user without a value. So it is
// the Cancel answer, and in the second half the missing owner, that keeps the store unchanged.
TEST_F(Backdrop, CancelledChangeOrNoOwnerChangesNothing) {
    ident_.setUserName("operator");
    answerModals([](QDialog& d) {
        dynamic_cast<CChangePassDlg&>(d).setPasswords("", "x", "x");
        return IDCANCEL;
    });
    ident_.OnChangePassword();
    EXPECT_FALSE(passwords_.HasUser("operator"));

    // Built without setOwner, so even a change confirmed with OK has nobody to carry it out, and
    // no message is shown.
    CIdentDlg orphan(passwords_, prompts_);
    orphan.setUserName("operator");
    orphan.setModalRunner([](QDialog& d) {
        dynamic_cast<CChangePassDlg&>(d).setPasswords("", "x", "x");
        return IDOK;
    });
    orphan.OnChangePassword();
    EXPECT_FALSE(passwords_.HasUser("operator"));
    EXPECT_TRUE(prompts_.shown.empty());
}

// The input passes the user, current password and confirmation rules, which leaves the write as
// the step that fails. The user must stay unknown afterwards.
TEST_F(Backdrop, FailedWriteOfAChangeIsShown) {
    breakWrites();
    ident_.setUserName("operator");
    changeWith("", "x", "x");
    ident_.OnChangePassword();
    EXPECT_EQ(prompts_.texts(), std::vector<std::string>{kWriteFailedText});
    EXPECT_FALSE(passwords_.HasUser("operator"));
}

// Covers a correct login, a password wrong only in case, an unknown user and an empty name. The
// stranger's empty password must not help: the change rule lets such a user set a first password,
// but a login does not accept him.
TEST_F(Backdrop, IdentificationEndsWithOkOnlyForAKnownUserWithHisPassword) {
    ASSERT_EQ(passwords_.Change("operator", "", "Stand-7", "Stand-7"), ChangeResult::Changed);
    backdrop_.setMode(CShadowDialog::kRegistrationMode);
    struct Case {
        const char* user;
        const char* password;
        bool identified;
    } cases[] = {
        {"operator", "Stand-7", true},
        {"operator", "stand-7", false},
        {"stranger", "", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.user) + "/" + c.password);
        prompts_.shown.clear();
        int result = 0;
        answerModals([&](QDialog& d) {
            auto& ident = dynamic_cast<CIdentDlg&>(d);
            ident.setUserName(QString::fromUtf8(c.user));
            ident.setPassword(QString::fromUtf8(c.password));
            ident.accept();
            result = ident.result();
            // A refused login keeps the dialog open: the user would cancel it.
            return result == QDialog::Accepted ? IDOK : IDCANCEL;
        });
        // A marker value that shows whether Identify wrote to the caller's string; it must do so
        // only on success.
        std::string user = "untouched";
        EXPECT_EQ(backdrop_.Identify(&user), c.identified);
        EXPECT_EQ(user, c.identified ? c.user : "untouched");
        if (c.identified) {
            EXPECT_TRUE(prompts_.shown.empty());
        } else {
            EXPECT_EQ(prompts_.texts(), std::vector<std::string>{kLoginRefusedText});
            // A refused login also empties the password field, so the next try starts from
            // nothing.
            EXPECT_TRUE(ident_.password().isEmpty());
        }
    }
}

// The plain value is stored before writes are broken, so the login matches but its replacement by
// a hash cannot be saved. The dialog must still end as accepted and report the failed write.
TEST_F(Backdrop, LegacyLoginThroughTheDialogReHashesAndReportsAFailedWrite) {
    setStored("legacy", "plain");
    ident_.setUserName("legacy");
    ident_.setPassword("plain");
    breakWrites();
    ident_.accept();
    EXPECT_EQ(ident_.result(), QDialog::Accepted);
    EXPECT_EQ(prompts_.texts(), std::vector<std::string>{kWriteFailedText});
}

// The users are stored out of order and must be listed sorted. Filling the list must keep petrov
// as the current user although ivanov comes first, and the typed password must be selected so that
// new typing replaces it.
TEST_F(Backdrop, IdentificationDialogListsTheUsersAndSelectsThePassword) {
    for (const char* u : {"petrov", "ivanov", "sidorov"}) setStored(u, "x");
    ident_.setUserName("petrov");
    ident_.setPassword("typed");
    ident_.OnInitDialog();
    QStringList listed;
    for (int i = 0; i < ident_.userBox()->count(); ++i) listed << ident_.userBox()->itemText(i);
    EXPECT_EQ(listed, (QStringList{"ivanov", "petrov", "sidorov"}));
    EXPECT_EQ(ident_.userName(), "petrov");
    EXPECT_EQ(ident_.passwordEdit()->selectedText(), "typed");
    EXPECT_EQ(ident_.passwordEdit()->echoMode(), QLineEdit::Password);
}

}  // namespace
