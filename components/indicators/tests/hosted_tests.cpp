// The operator's inputs that host a widget: the check box, the text field,
// the calendar, and the colour choice with its dialog, driven through their
// widgets as the operator drives them.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QDateEdit>
#include <QTest>
#include <QTextEdit>

#include <string>
#include <vector>

#include "components/indicators/tests/indicator_testing.h"
#include "framework/testing/dialogs.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;

namespace {

using indtest::HostedWidget;

// Gives the texts sent on a pin in the order they were sent, so one comparison checks the
// contents, the order and the number of sends together.
std::vector<std::string> Texts(orv::testing::ComponentBench& b, int pin) {
    std::vector<std::string> out;
    for (const auto& c : b.sent(pin)) out.push_back(c.text);
    return out;
}

TEST(CheckBox, ClicksInARunSendTheStateAndAPutSendsAtOnce) {
    orv::testing::ComponentBench b("OrvCheckBox", true);
    ASSERT_TRUE(b.ok()) << b.error();
    // The link must exist before the clicks, because sent() reports what arrived over it.
    b.capture(1, IN_BOOL, VALUE_INT);
    auto* box = HostedWidget<QCheckBox>(b);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Check");
    EXPECT_FALSE(box->isChecked());
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(192, 192, 192));
    EXPECT_FALSE(box->isEnabled()) << "the operator clicks only while the project runs";
    b.run();
    ASSERT_TRUE(box->isEnabled());
    // The click lands 6 px from the left at mid-height, on the box itself rather than on its
    // caption. Two clicks return the box to its first state, so both directions are seen as 1 and
    // then 0.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    ASSERT_EQ(b.sent(1).size(), 2u);
    EXPECT_EQ(b.sent(1)[0].value, 1);
    EXPECT_EQ(b.sent(1)[1].value, 0);
    EXPECT_EQ(b.sent(1)[0].valueType, VALUE_INT);
    b.run(false);
    // Cleared after the run has stopped, so that the single send counted below can come from the
    // put alone.
    b.clearSent();
    b.put("Check", true);
    ASSERT_EQ(b.sent(1).size(), 1u) << "a put sends at once, in edit mode too";
    EXPECT_EQ(b.sent(1)[0].value, 1);
    EXPECT_TRUE(box->isChecked());
}

TEST(CheckBox, TransparentFollowsThePageColour) {
    orv::testing::ComponentBench b("OrvCheckBox", true);
    ASSERT_TRUE(b.ok()) << b.error();
    auto* box = HostedWidget<QCheckBox>(b);
    ASSERT_NE(box, nullptr);
    // Tells the control its page's colour through the message, with red in the low byte: 0x00FF00
    // is green and 0xFF0000 is blue.
    auto page = [&](std::uint32_t colorRef) {
        orv::win::SendMessage(b.control()->handle(), WM_ORV_SET_BACKCOLOR, colorRef, 0);
    };
    page(0x00FF00);
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(192, 192, 192)) << "its own colour without Transparent";
    b.put("Color", std::int32_t(0x0000FF));
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(255, 0, 0));
    b.put("Transparent", true);
    // The green was announced before Transparent was switched on and is not sent again, so the
    // control has to remember the page's colour even while it shows its own.
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(0, 255, 0)) << "the page's colour";
    page(0xFF0000);
    EXPECT_EQ(box->palette().color(QPalette::Window), QColor(0, 0, 255));
}

TEST(CheckBox, OlderBagsLoadTheDefaultsOfLaterGroups) {
    orv::testing::ComponentBench b("OrvCheckBox", true);
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("Name", std::string("Насос"));
    b.put("Check", true);
    b.put("Color", std::int32_t(0x123456));
    b.put("Transparent", true);
    indtest::Reloaded same("OrvCheckBox", indtest::saved(b));
    EXPECT_EQ(same.get("Name"), Variant(std::string("Насос")));
    EXPECT_EQ(same.get("Color"), Variant(std::int32_t(0x123456)));
    // Read as version 0x10000, the data still give Name and Check, but Color and Transparent come
    // from the defaults although both were changed before saving.
    indtest::Reloaded old("OrvCheckBox", indtest::withVersion(indtest::saved(b), 0x10000));
    ASSERT_NE(old.control(), nullptr) << old.error;
    EXPECT_EQ(old.get("Name"), Variant(std::string("Насос")));
    EXPECT_EQ(old.get("Check"), Variant(true));
    EXPECT_EQ(old.get("Color"), Variant(std::int32_t(0xC0C0C0)));
    EXPECT_EQ(old.get("Transparent"), Variant(false));
}

TEST(TextField, TypingSendsTheWholeTextWithTheIdentifier) {
    orv::testing::ComponentBench b("OrvTextField", true);
    ASSERT_TRUE(b.ok()) << b.error();
    b.capture(1, IN_STRING, VALUE_TEXT);
    // The identifier is added to the end of each text sent, so it is emptied here to see the typed
    // text alone.
    b.put("sHelpString", std::string());
    auto* edit = HostedWidget<QTextEdit>(b);
    ASSERT_NE(edit, nullptr);
    // Clears what the setup may have sent: a new link sends the current text by itself.
    b.clearSent();
    b.run();
    QTest::keyClick(edit, Qt::Key_A);
    QTest::keyClick(edit, Qt::Key_B);
    // Each key sends the whole text so far, not just the new character.
    EXPECT_EQ(Texts(b, 1), (std::vector<std::string>{"a", "ab"}));
    b.put("sHelpString", std::string("H"));
    b.put("Text", std::string());
    b.clearSent();
    QTest::keyClick(edit, Qt::Key_X);
    EXPECT_EQ(Texts(b, 1), (std::vector<std::string>{"xH"}));
    // The identifier is part of the message and not of the property: "xH" goes out while Text
    // stays "x".
    EXPECT_EQ(b.get("Text"), Variant(std::string("x")));
}

TEST(TextField, OnCommandOnlyAPulseOfOneSends) {
    orv::testing::ComponentBench b("OrvTextField", true);
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("sHelpString", std::string());
    // In this mode typing only changes the text, and a pulse on pin 2 sends it.
    b.put("Type", std::string("по команде"));
    b.capture(1, IN_STRING, VALUE_TEXT);
    b.feed(2, OUT_BOOL, VALUE_INT);
    b.feed(3, OUT_STRING, VALUE_TEXT);
    auto* edit = HostedWidget<QTextEdit>(b);
    ASSERT_NE(edit, nullptr);
    b.clearSent();
    b.pushText(3, "в правке");
    EXPECT_EQ(b.get("Text"), Variant(std::string())) << "a text on pin 3 in edit mode is ignored";
    b.run();
    QTest::keyClick(edit, Qt::Key_Q);
    EXPECT_TRUE(b.sent(1).empty());
    // Any value but 1 is no command, so a 2 must not send even though it is not zero.
    b.pushInt(2, 2);
    EXPECT_TRUE(b.sent(1).empty());
    b.pushInt(2, 1);
    EXPECT_EQ(Texts(b, 1), (std::vector<std::string>{"q"}));
    // Switching the mode sends nothing by itself: the list below holds just the earlier "q" and
    // the text from pin 3.
    b.put("Type", std::string("по изменению"));
    b.pushText(3, "Новый");
    EXPECT_EQ(edit->toPlainText(), "Новый");
    EXPECT_EQ(Texts(b, 1), (std::vector<std::string>{"q", "Новый"})) << "sent on at once";
}

TEST(TextField, ANewLinkSendsTheTextToEveryPeer) {
    orv::testing::ComponentBench b("OrvTextField", true);
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("sHelpString", std::string());
    b.put("Type", std::string("по команде"));
    // The text is set before the link is made, so the one send seen is caused by the link. It
    // happens in edit mode and although the field otherwise sends on command.
    b.put("Text", std::string("t"));
    b.capture(1, IN_STRING, VALUE_TEXT);
    EXPECT_EQ(Texts(b, 1), (std::vector<std::string>{"t"}));
}

// A text of a megabyte, from the project or from pin 3: kept and sent whole,
// the box shows its start and the operator's keys do not cut it down to that.
TEST(TextField, AMegabyteTextIsKeptWholeAndShownFromItsStart) {
    // The markers at both ends show where a cut would fall: the box must show the first one, and
    // the text sent must still contain the last.
    const std::string text = "Начало " + std::string(1 << 20, 'x') + " конец";
    orv::testing::ComponentBench b("OrvTextField", true);
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("sHelpString", std::string());
    b.capture(1, IN_STRING, VALUE_TEXT);
    b.feed(3, OUT_STRING, VALUE_TEXT);
    auto* edit = HostedWidget<QTextEdit>(b);
    ASSERT_NE(edit, nullptr);
    b.put("Text", text);
    // The widget holds a shortened copy of at most 4097 characters, so for a long text the
    // property and not the widget is the source of what is saved and sent.
    EXPECT_LE(edit->toPlainText().size(), 4097);
    EXPECT_TRUE(edit->toPlainText().startsWith(QStringLiteral("Начало xxx")));
    b.run();
    b.clearSent();
    QTest::keyClick(edit, Qt::Key_Z);
    // The key must not copy the widget's shortened content back into Text, which would lose nearly
    // the whole megabyte. It still causes a send, and that send carries the complete text.
    EXPECT_EQ(b.get("Text"), Variant(text));
    ASSERT_FALSE(b.sent(1).empty());
    EXPECT_EQ(b.sent(1).back().text, text);
    // From the pin while running, the same; a short text makes the box the operator's again.
    b.pushText(3, text + "!");
    EXPECT_EQ(b.get("Text"), Variant(text + "!"));
    EXPECT_LE(edit->toPlainText().size(), 4097);
    b.pushText(3, "кратко");
    EXPECT_EQ(edit->toPlainText(), "кратко");
    // A text that fits the box is shown whole, so typing can again replace the property without
    // loss.
    EXPECT_FALSE(edit->isReadOnly());
}

TEST(Calendar, APickSendsTheDateInItsFormat) {
    orv::testing::ComponentBench b("ORVDateTime", true);
    ASSERT_TRUE(b.ok()) << b.error();
    b.capture(1, IN_STRING, VALUE_TEXT);
    auto* picker = HostedWidget<QDateEdit>(b);
    ASSERT_NE(picker, nullptr);
    EXPECT_TRUE(picker->calendarPopup());
    struct Case {
        const char* format;
        QDate date;
        const char* sent;
    };
    // The first format writes a four-digit year although its name has two year letters. The last
    // is not a known format and sends an empty text, which still counts as one send. The dates
    // differ from case to case because QDateEdit reports a date only when it changes.
    const Case cases[] = {{"ДД.ММ.ГГ", {2014, 3, 5}, "05.03.2014"},
                          {"ГГГГ-ММ-ДД", {2014, 3, 6}, "2014-03-06"},
                          {"ГГ.ММ.ДД", {2014, 3, 7}, ""}};
    for (const Case& c : cases) {
        b.clearSent();
        b.put("DateFormat", std::string(c.format));
        EXPECT_TRUE(b.sent(1).empty()) << "a format change sends nothing";
        picker->setFocus();
        picker->setDate(c.date);
        EXPECT_EQ(Texts(b, 1), (std::vector<std::string>{c.sent})) << c.format;
    }
    // Without the operator page there is no widget to find, so the search gives null.
    orv::testing::ComponentBench design("ORVDateTime", false);
    EXPECT_EQ(HostedWidget<QDateEdit>(design), nullptr) << "the picker lives on the operator page only";
}

// Answers the colour dialog: picks a colour, or cancels with an invalid one.
void Answer(QColor pick, bool* opened = nullptr) {
    orv::testing::WhenModalShows<QColorDialog>([pick, opened](QColorDialog& d) {
        if (opened) *opened = true;
        if (pick.isValid()) {
            d.setCurrentColor(pick);
            d.accept();
        } else {
            d.reject();
        }
    });
}

TEST(ColourChoice, APulseOpensTheDialogAfterItReturnedAndSendsThePick) {
    orv::testing::ComponentBench b("OrvColor", true);
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(1, OUT_BOOL, VALUE_INT);
    b.capture(2);
    b.run();
    struct Case {
        QColor pick;
        float sent;
    };
    // The cases build on each other. After red is picked, the cancelled dialog keeps red and sends
    // 255 again, so a pulse gets an answer either way. Blue is 0xFF0000 as a number, 16711680.
    const Case cases[] = {{Qt::red, 255.0f}, {QColor(), 255.0f}, {Qt::blue, 16711680.0f}};
    for (const Case& c : cases) {
        b.clearSent();
        bool opened = false;
        // The pulse only posts a message. The dialog opens when the messages are processed below,
        // which leaves time to set up the answer and keeps the sender of the pulse from waiting on
        // the operator.
        b.pushInt(1, 1);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the pulse returns before the dialog opens";
        EXPECT_TRUE(b.sent(2).empty());
        Answer(c.pick, &opened);
        orv::win::processPostedMessages();
        EXPECT_TRUE(opened);
        ASSERT_EQ(b.sent(2).size(), 1u);
        EXPECT_EQ(b.sent(2)[0].asFloat(), c.sent);
    }
}

TEST(ColourChoice, OnlyAPulseOfOneInARunOpensItAndTheSettingsSendNothing) {
    orv::testing::ComponentBench b("OrvColor", true);
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(1, OUT_BOOL, VALUE_INT);
    b.capture(2);
    b.pushInt(1, 1);  // edit mode
    b.run();
    b.pushInt(1, 2);
    // 1.0f arrives as the bits 0x3F800000, which is 1065353216 and not 1, so it is no pulse.
    b.pushInt(1, COrvBasicOle::FloatBits(1.0f));
    orv::win::processPostedMessages();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(b.sent(2).empty());
    bool opened = false;
    // The settings message is sent and not posted, so the dialog runs inside SendMessage and the
    // answer has to be ready first.
    Answer(Qt::green, &opened);
    orv::win::SendMessage(b.control()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(b.sent(2).empty()) << "the settings' dialog sends nothing";
    // Cancelling the next dialog makes the component send the colour it already holds, which
    // reveals what the settings stored: green, 0xFF00, is 65280.
    Answer(QColor());
    b.pushInt(1, 1);
    orv::win::processPostedMessages();
    ASSERT_EQ(b.sent(2).size(), 1u);
    EXPECT_EQ(b.sent(2)[0].asFloat(), 65280.0f) << "the colour the settings chose";
}

TEST(ColourChoice, ClosingWhileTheDialogIsOpenLeavesNothing) {
    orv::testing::ComponentBench b("OrvColor", true);
    ASSERT_TRUE(b.ok()) << b.error();
    b.feed(1, OUT_BOOL, VALUE_INT);
    b.capture(2);
    b.run();
    b.pushInt(1, 1);
    // The component is closed from inside its own dialog's event loop. When the dialog returns,
    // the code that opened it resumes after the close, so it may not send a colour or leave the
    // dialog on screen.
    orv::testing::WhenModalShows<QColorDialog>([&b](QColorDialog&) { b.page().close(b.index()); });
    orv::win::processPostedMessages();
    EXPECT_TRUE(b.sent(2).empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace
