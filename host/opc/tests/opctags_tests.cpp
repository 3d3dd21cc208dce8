// The OPC tag browser and its connect dialog on the simulated stand, with a
// real page and the real OPC input component, and the host ping dialog on
// the client library's ping.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include <chrono>
#include <thread>

#include "framework/protocol.h"
#include "framework/testing/dialogs.h"
#include "framework/testing/harness.h"
#include "host/dialogs/rpcpingdlg.h"
#include "host/opc/kelopinger.h"
#include "host/opc/opcconnectdlg.h"
#include "host/opc/opctagsdlg.h"
#include "host/opc/tests/kelotest.h"
#include "host/pages/basic.h"
#include "host/pages/childframe.h"
#include "host/treelist/treelistview.h"
#include "platform/com/class_registry.h"
#include "platform/win/window.h"

using namespace kelotest;
using orv::opc::COPCConnectDlg;
using orv::opc::COPCTagsTreeListDlg;
using orv::treelist::HTREEITEM;

namespace {

using Clock = std::chrono::steady_clock;

// Runs the window thread's queue until done() holds (a generous bound only).
template <class Done>
bool PumpUntil(Done done) {
    // A steady clock is used so that a change of the system time can neither shorten nor stretch
    // the wait.
    const auto bound = Clock::now() + std::chrono::seconds(60);
    // The condition is tested before any message is handled, so one that already holds returns
    // true without pumping.
    while (!done()) {
        if (Clock::now() > bound) return false;
        // Both queues are run in each round, the posted window messages first and Qt's events
        // after them; the short sleep leaves time for other threads to deliver their answers.
        orv::win::processPostedMessages();
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// One message box as it was asked for. RecordingPrompts fills the fields by position, so their
// order has to match its push_back.
struct Shown {
    std::string text, caption;
    unsigned buttons;
};

// Takes the place of real message boxes: each call is kept in order and answered with OK at once,
// so a test never blocks on a box.
class RecordingPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string& caption, unsigned buttons) override {
        shown.push_back({text, caption, buttons});
        return kIdOk;
    }
    std::vector<Shown> shown;
};

// Types the two names into the connect dialog and presses OK, as the engineer does.
int Answer(QDialog& dialog, const std::string& host, const std::string& server) {
    // The cast is to a reference, so a dialog of another type throws std::bad_cast instead of
    // being answered wrongly.
    auto& connect = dynamic_cast<COPCConnectDlg&>(dialog);
    connect.hostCombo()->setEditText(QString::fromStdString(host));
    connect.serverCombo()->setEditText(QString::fromStdString(server));
    // A click on a disabled button does nothing. With a name left empty the result therefore stays
    // 0, which equals Rejected, and the caller gets IDCANCEL.
    connect.okButton()->click();
    return connect.result() == QDialog::Accepted ? orv::dialogs::IDOK : orv::dialogs::IDCANCEL;
}

// ---- the connect dialog -----------------------------------------------------------------------------

class ConnectDialog : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so a server refused or restarted in one test
    // is whole again in the next.
    Stand stand;
    RecordingPrompts prompts;
};

// Covers the start state, the rule for enabling OK, and a direct call of the OK handler while a
// name is missing.
TEST_F(ConnectDialog, OffersItsDefaultsAndOkOnlyWithBothNames) {
    COPCConnectDlg dialog(stand.spy, prompts, "stand-7");
    EXPECT_EQ(dialog.windowTitle(), "Connect to OPC server");
    EXPECT_EQ(dialog.hostText(), "stand-7");
    EXPECT_EQ(dialog.serverText(), "Orv.OPC.1");
    // The defaults are only edit text; neither combo box has a list entry yet.
    EXPECT_EQ(dialog.hostCombo()->count(), 0);
    EXPECT_EQ(dialog.serverCombo()->count(), 0);
    EXPECT_TRUE(dialog.okButton()->isEnabled());
    struct Case {
        const char* host;
        const char* server;
        bool ok;
    } const cases[] = {{"", "S", false}, {"h", "", false}, {"", "", false}, {"h", "S", true}};
    // The complete pair comes last, after three incomplete ones, so the button must also come back
    // from its disabled state.
    for (const Case& c : cases) {
        dialog.hostCombo()->setEditText(c.host);
        dialog.serverCombo()->setEditText(c.server);
        EXPECT_EQ(dialog.okButton()->isEnabled(), c.ok) << c.host << "/" << c.server;
    }
    // Without both names OK asks nobody.
    dialog.hostCombo()->setEditText("");
    // The handler is called directly because a click on the disabled button would not reach it. At
    // this point the server is still "S" from the last case and only the host is empty.
    dialog.OnOK();
    EXPECT_EQ(stand.spy->probesDone.load(), 0);
    // 0 is both the starting result of a QDialog and the value of Rejected, so this proves that OK
    // did not accept the dialog.
    EXPECT_EQ(dialog.result(), 0);
}

// Walks through each way a connection attempt can end and checks the message, the dialog's result
// and the connection it leaves.
TEST_F(ConnectDialog, EachOutcomeEndsAsTheEngineerExpects) {
    // Only kSecond is refused, so the "refused" row gets as far as creating the server while the
    // rows with kServer are unaffected.
    stand.sim->RefuseServerCreation(kStand, kSecond, CO_E_SERVER_EXEC_FAILURE);
    // A closed dialog does not mean a connection: a silent host, a missing enumerator and a
    // refusal also end with IDOK but leave connection() empty. Only "Сервер не найден." keeps the
    // dialog open for another try.
    struct Case {
        const char* what;
        const char* host;
        const char* server;
        const char* message;  // "" for none
        bool closed;
        const char* progId;  // of the connection; "" for none
    } const cases[] = {
        {"by ProgID", kStand, kServer, "", true, kServer},
        {"by description", kStand, kServerDescription, "", true, kServer},
        {"not offered", kStand, "Vendor.Nope.1", "Сервер не найден.", false, ""},
        {"by another case", kStand, "vendor.sim.1", "Сервер не найден.", false, ""},
        {"silent host", "down", kServer, "Компьютер не доступен", true, ""},
        {"no enumerator", "bare", kServer, "OpcEnum недоступен. Проверьте установку OPC Core components.", true, ""},
        {"refused", kStand, kSecond, "Невозможно подключиться к серверу.", true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The recorder belongs to the fixture and is shared by the rows, so it is emptied for the
        // count below to concern this row alone.
        prompts.shown.clear();
        // Each row gets its own dialog, so no result or connection carries over from the row
        // before.
        COPCConnectDlg dialog(stand.spy, prompts, "");
        const int result = Answer(dialog, c.host, c.server);
        if (*c.message) {
            // The assertion ends the test before shown[0] could index an empty vector.
            ASSERT_EQ(prompts.shown.size(), 1u);
            EXPECT_EQ(prompts.shown[0].text, c.message);
            EXPECT_EQ(prompts.shown[0].caption, "Ошибка соединения");
            // The mask keeps only the icon bits of the message box style, so the choice of buttons
            // in the low four bits is not compared.
            EXPECT_EQ(prompts.shown[0].buttons & 0xF0, 0x10u);  // the error icon
        } else {
            EXPECT_TRUE(prompts.shown.empty());
        }
        EXPECT_EQ(result == orv::dialogs::IDOK, c.closed);
        EXPECT_EQ(bool(dialog.connection()), *c.progId != 0);
        if (*c.progId) {
            // For the row "by description" the typed text differs from the result: the description
            // goes in and the ProgID comes out.
            EXPECT_EQ(dialog.server()->progid(), c.progId);
            EXPECT_EQ(dialog.connection()->host_name(), c.host);
        }
    }
}

// ---- the tag browser --------------------------------------------------------------------------------

class TagBrowser : public ::testing::Test {
protected:
    // Registers the real OPC input component, describes it in a palette entry, adds a page and
    // builds the browser last, on top of them.
    void SetUp() override {
        // A skip leaves SetUp at once and the test body is not run, but TearDown still is.
        if (!CORVANE_COMPONENTS_BUILT) GTEST_SKIP() << "the component libraries are not built";
        std::string error;
        const std::string clsid = orv::testing::registerComponentLibrary("OrvOPCInput", {}, &error);
        ASSERT_FALSE(clsid.empty()) << error;
        orv::com::Guid guid;
        ASSERT_TRUE(orv::com::succeeded(orv::com::clsidFromString(clsid.c_str(), guid)));
        entry.group = 1;
        entry.name = "Вход (OPC)";
        entry.progId = kOpcInputProgId;
        entry.clsid = guid;
        entry.inDesign = true;
        page = orv::pages::PageFrame(model, orv::pages::AddPageFrame(context, "P"));
        ASSERT_NE(page, nullptr);
        browser = std::make_unique<COPCTagsTreeListDlg>(model, prompts, services());
    }
    void TearDown() override {
        // The browser goes first because its services reach into the page and the model. It may
        // still be null here, since TearDown also follows a skipped or failed SetUp, and reset()
        // accepts that.
        browser.reset();
        orv::pages::DeleteAllPages(context);
        model.RemoveAllRecords();
        // Messages still queued are handled now, so that none is left for the next test.
        orv::win::processPostedMessages();
    }
    // The callbacks capture the fixture and read its flags when they are called. A test can
    // therefore change withPage, withOpcInput or modal after the browser was built.
    orv::opc::TagBrowserServices services() {
        orv::opc::TagBrowserServices s;
        s.transport = [this] { return std::static_pointer_cast<OpcTransport>(stand.spy); };
        s.palette = [this] {
            return withOpcInput ? std::vector<orv::pages::MenuPaletteEntry>{entry}
                                : std::vector<orv::pages::MenuPaletteEntry>{};
        };
        // Null stands for the state in which no design page is active.
        s.activeDesignView = [this] { return withPage ? page->designView() : nullptr; };
        s.defaultHost = [] { return std::string("localhost"); };
        s.runModal = [this](QDialog& d) { return modal(d); };
        return s;
    }
    // Connects through the connect dialog, as button 1004 does.
    HTREEITEM Connect(const std::string& host, const std::string& server) {
        // The names are captured by value because the runner stays in modal after this method has
        // returned.
        modal = [host, server](QDialog& d) { return Answer(d, host, server); };
        const auto before = browser->ServerNodes();
        browser->connectButton()->click();
        const auto after = browser->ServerNodes();
        // Exactly one more server node means success, and the newest is taken from the back of the
        // list. Anything else gives 0, which no real node has.
        return after.size() == before.size() + 1 ? after.back() : 0;
    }
    // True when the tree agreed to open the node; a branch that could not be read gives false.
    bool Expand(HTREEITEM node) {
        return browser->tree().Send(orv::treelist::TVM_EXPAND, orv::treelist::TVE_EXPAND, node) != 0;
    }
    // A node of 0 takes the selection away, which the "nothing selected" case relies on.
    void Select(HTREEITEM node) { browser->tree().Send(orv::treelist::TVM_SELECTITEM, orv::treelist::TVGN_CARET, node); }
    // Goes from the first child along its siblings, one level deep and in tree order. The results
    // are node handles, so comparing two lists tells whether the very same nodes are still there,
    // not just equal texts.
    std::vector<HTREEITEM> Children(HTREEITEM node) {
        std::vector<HTREEITEM> out;
        auto& t = browser->tree();
        for (HTREEITEM n = t.GetNextItem(node, orv::treelist::TVGN_CHILD); n; n = t.GetNextItem(n, orv::treelist::TVGN_NEXT))
            out.push_back(n);
        return out;
    }
    QString Text(HTREEITEM node, int column) { return browser->tree().GetItemText(node, column); }
    // Asks the live control rather than the record, and gives "?" when the value has no text form.
    // The index has to name a record with a control, as nothing is checked here.
    std::string Property(int index, orv::com::DispId id) {
        orv::com::Variant v;
        model.Record(index)->control->getProperty(id, v);
        return v.to<std::string>().value_or("?");
    }
    // The OPC inputs placed on the page, by record index.
    std::vector<int> Inputs() {
        std::vector<int> out;
        for (int i = 0; i < model.RecordCount(); ++i)
            if (const ComponentRecord* r = model.Record(i); r && r->progId == kOpcInputProgId) out.push_back(i);
        return out;
    }

    // The order of declaration matters: context is built from model, and browser, declared last,
    // is destroyed first, while all that its services refer to still exists.
    Stand stand;
    CCommon model;
    orv::pages::PageContext context{model};
    RecordingPrompts prompts;
    orv::pages::MenuPaletteEntry entry;
    orv::pages::CChildFrame* page = nullptr;
    bool withOpcInput = true;
    bool withPage = true;
    // Until a test sets its own runner, each dialog counts as cancelled without being shown.
    orv::dialogs::ModalRunner modal = [](QDialog&) { return orv::dialogs::IDCANCEL; };
    std::unique_ptr<COPCTagsTreeListDlg> browser;
};

TEST_F(TagBrowser, IsBuiltHiddenWithItsSixColumnsAndClosingOnlyHidesIt) {
    EXPECT_FALSE(browser->isVisible());
    EXPECT_EQ(browser->size(), QSize(1060, 680));
    EXPECT_EQ(browser->tree().columnCount(), 6);
    const char* names[] = {"Дерево", "Полное имя", "Значение", "Тип", "Качество", "Временная метка"};
    const int widths[] = {240, 300, 80, 100, 140, 140};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(browser->tree().columnText(i), QString::fromUtf8(names[i]));
        EXPECT_EQ(browser->tree().columnNominalWidth(i), widths[i]) << i;
    }
    // The view leaves 32 pixels above for the buttons and 4 on the other sides: 4 + 1052 = 1056 of
    // 1060 across, and 32 + 644 = 676 of 680 down.
    EXPECT_EQ(browser->view()->geometry(), QRect(4, 32, 1060 - 8, 680 - 36));
    EXPECT_EQ(browser->connectButton()->text(), "Подключиться");
    EXPECT_EQ(browser->disconnectButton()->text(), "Отключиться");
    EXPECT_EQ(browser->pingButton()->text(), "RPC PING");

    // The tree and the connections outlive a close.
    const HTREEITEM server = Connect(kStand, kServer);
    ASSERT_NE(server, 0u);
    ASSERT_TRUE(Expand(server));
    // The handles are kept so that the check after reopening finds the same nodes, not a tree that
    // was built anew.
    const auto shown = Children(server);
    browser->ShowBrowser();
    EXPECT_TRUE(browser->isVisible());
    browser->close();
    EXPECT_FALSE(browser->isVisible());
    browser->ShowBrowser();
    EXPECT_TRUE(browser->isVisible());
    EXPECT_EQ(browser->ServerNodes(), std::vector<HTREEITEM>{server});
    EXPECT_EQ(Children(server), shown);
    EXPECT_EQ(browser->connectionCount(), 1u);
}

TEST_F(TagBrowser, ExpandingShowsOneLevelOfBranchesAndTags) {
    const HTREEITEM server = Connect(kStand, kServerDescription);
    ASSERT_NE(server, 0u);
    EXPECT_EQ(Text(server, 0), QString::fromUtf8(kServerDescription));
    EXPECT_EQ(browser->NodeKindOf(server), COPCTagsTreeListDlg::kServerNode);
    EXPECT_TRUE(Children(server).empty());  // nothing is browsed before the node opens

    ASSERT_TRUE(Expand(server));
    std::vector<QString> texts;
    std::vector<int> kinds;
    for (HTREEITEM n : Children(server)) {
        texts.push_back(Text(n, 0));
        kinds.push_back(browser->NodeKindOf(n));
    }
    // Branches come before tags: kind 1 for the three branches, kind 2 for the tag.
    EXPECT_EQ(texts, (std::vector<QString>{"Line1", "Line2", "Empty", "Top"}));
    EXPECT_EQ(kinds, (std::vector<int>{1, 1, 1, 2}));
    // A tag directly under the server has no branch in front, so its full name equals its short
    // one.
    EXPECT_EQ(Text(Children(server).back(), 1), "Top");

    // A branch of leaves only gives tags, each with its full name.
    const HTREEITEM line1 = browser->ChildNamed(server, "Line1");
    ASSERT_TRUE(Expand(line1));
    ASSERT_EQ(Children(line1).size(), 2u);
    for (HTREEITEM n : Children(line1)) EXPECT_EQ(browser->NodeKindOf(n), COPCTagsTreeListDlg::kTagNode);
    EXPECT_EQ(Text(browser->ChildNamed(line1, "Temp"), 1), "Line1.Temp");
    // A branch with neither gets no children; a node expanded again is not browsed again.
    const HTREEITEM empty = browser->ChildNamed(server, "Empty");
    // The answer is not checked, because only the missing children matter for a branch with
    // nothing in it.
    Expand(empty);
    EXPECT_TRUE(Children(empty).empty());
    // Closing and opening again would show a second browse in two ways: more than two children
    // under Line1, or client handles beyond 3 in the list below.
    browser->tree().Send(orv::treelist::TVM_EXPAND, orv::treelist::TVE_COLLAPSE, line1);
    ASSERT_TRUE(Expand(line1));
    EXPECT_EQ(Children(line1).size(), 2u);
    // The tags were subscribed once each: client handles 1 (Top), 2 and 3.
    EXPECT_EQ(stand.spy->clientHandles(), (std::vector<orv::opc::OPCHANDLE>{1, 2, 3}));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(TagBrowser, EveryConnectedServerShowsItsOwnValuesAndPlacesComponentsNamingItsOwnHost) {
    // S1 on "stand", chosen by its description; S2, of the same ProgID, on "other", connected last.
    const HTREEITEM s1 = Connect(kStand, kServerDescription);
    // Both servers offer the same ProgID and the same item names, so only the connection a row
    // belongs to can keep their values and hosts apart.
    const HTREEITEM s2 = Connect("other", kServer);
    ASSERT_NE(s1, 0u);
    ASSERT_NE(s2, 0u);
    for (HTREEITEM s : {s1, s2}) ASSERT_TRUE(Expand(s));
    const HTREEITEM line1a = browser->ChildNamed(s1, "Line1");
    const HTREEITEM line1b = browser->ChildNamed(s2, "Line1");
    ASSERT_TRUE(Expand(line1a));
    ASSERT_TRUE(Expand(line1b));
    const HTREEITEM tempA = browser->ChildNamed(line1a, "Temp");
    const HTREEITEM tempB = browser->ChildNamed(line1b, "Temp");
    ASSERT_NE(tempA, 0u);
    ASSERT_NE(tempB, 0u);

    // Another client writes each server's Temp.
    ASSERT_EQ(WriteThroughOwnGroup(*stand.sim, kStand, kStandClsid, "Line1.Temp", Variant(21.5f)), S_OK);
    ASSERT_EQ(WriteThroughOwnGroup(*stand.sim, "other", kSecondClsid, "Line1.Temp", Variant(-3.25f)), S_OK);
    ASSERT_TRUE(PumpUntil([&] { return Text(tempA, 2) == "21.5" && Text(tempB, 2) == "-3.25"; }));
    EXPECT_EQ(Text(tempA, 2), "21.5");
    EXPECT_EQ(Text(tempB, 2), "-3.25");
    for (HTREEITEM t : {tempA, tempB}) {
        EXPECT_EQ(Text(t, 1), "Line1.Temp");
        // The type follows from the float that was written.
        EXPECT_EQ(Text(t, 3), "VT_R4");
        EXPECT_EQ(Text(t, 4), "GOOD");
        EXPECT_FALSE(Text(t, 5).isEmpty());
    }
    // A tag that never changes shows the value it has, as the server sent it when it was added.
    const HTREEITEM press = browser->ChildNamed(line1a, "Press");
    EXPECT_TRUE(PumpUntil([&] { return !Text(press, 2).isEmpty(); }));
    EXPECT_EQ(Text(press, 2), "1.5");
    EXPECT_EQ(Text(press, 4), "GOOD");

    // "ADD TAG" on S1's tag: the component names S1's own ProgID and host.
    Select(tempA);
    browser->OnAddTag();
    ASSERT_EQ(Inputs().size(), 1u);
    const int placed = Inputs().front();
    EXPECT_EQ(model.Record(placed)->caption, "Line1.Temp");
    EXPECT_EQ(Property(placed, orv::proto::DISPID_Caption), "Line1.Temp");
    // By the values expected here, property 9 holds the tag, 10 the server's ProgID and 12 the
    // host. S1 was chosen by its description, yet the component gets the ProgID.
    EXPECT_EQ(Property(placed, 9), "Line1.Temp");
    EXPECT_EQ(Property(placed, 10), kServer);
    EXPECT_EQ(Property(placed, 12), kStand);
    EXPECT_FALSE(model.Record(placed)->operatorView);
    // The new input is the selection, shown on its page.
    EXPECT_EQ(model.selection, std::vector<std::int32_t>{placed});

    // "EDIT TAG" retargets the first selected OPC input to S2's tag.
    model.ClearSelection();
    model.selection.push_back(placed);
    Select(tempB);
    browser->OnEditTag();
    // The two servers share a ProgID and a tag name, so the host is the one property that tells
    // the old target from the new.
    EXPECT_EQ(Property(placed, 12), "other");
    EXPECT_EQ(Property(placed, 10), kServer);
    EXPECT_EQ(Inputs().size(), 1u);
}

TEST_F(TagBrowser, TheTagMenuOffersBothCommandsOnATagOnly) {
    const HTREEITEM server = Connect(kStand, kServer);
    ASSERT_TRUE(Expand(server));
    const HTREEITEM top = browser->ChildNamed(server, "Top");
    std::vector<QString> offered;
    // The hook has to be set before OnRightClick, which does not return while the menu is open. It
    // reads the commands first, since choosing one closes the menu.
    orv::testing::WhenModalShows<QMenu>([&](QMenu& menu) {
        for (QAction* a : menu.actions()) offered.push_back(a->text());
        orv::testing::ChooseAction(menu, "ADD TAG");
    });
    Select(top);
    browser->OnRightClick();
    EXPECT_EQ(offered, (std::vector<QString>{"ADD TAG", "EDIT TAG"}));
    ASSERT_EQ(Inputs().size(), 1u);
    EXPECT_EQ(Property(Inputs().front(), 9), "Top");
    // On a branch or a server no menu opens.
    for (HTREEITEM n : {server, browser->ChildNamed(server, "Line1")}) {
        Select(n);
        browser->OnRightClick();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
}

TEST_F(TagBrowser, PlacingAndRetargetingNeedWhatTheyWorkOn) {
    const HTREEITEM server = Connect(kStand, kServer);
    ASSERT_TRUE(Expand(server));
    const HTREEITEM top = browser->ChildNamed(server, "Top");
    // Each row takes away one thing that placing a tag needs and leaves the others in place, so
    // each condition is tested alone.
    struct Case {
        const char* what;
        bool opcInput, page, running;
        HTREEITEM selected;
    } const cases[] = {
        {"no OPC input in the palette", false, true, false, top},
        {"no design page", true, false, false, top},
        {"the project runs", true, true, true, top},
        {"a branch selected", true, true, false, browser->ChildNamed(server, "Line1")},
        {"nothing selected", true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        withOpcInput = c.opcInput;
        withPage = c.page;
        model.running = c.running;
        Select(c.selected);
        // All records are counted, not just the OPC inputs, so a stray record of another kind
        // would be noticed too.
        const int before = model.RecordCount();
        browser->OnAddTag();
        EXPECT_EQ(model.RecordCount(), before);
    }
    // The conditions are restored, or the placing below would be refused for the reasons just
    // tested.
    model.running = false;
    withOpcInput = withPage = true;
    // "EDIT TAG" leaves alone a selection that is no OPC input.
    Select(top);
    browser->OnAddTag();
    ASSERT_EQ(Inputs().size(), 1u);
    model.ClearSelection();
    browser->OnEditTag();
    const HTREEITEM line2 = browser->ChildNamed(server, "Line2");
    ASSERT_TRUE(Expand(line2));
    // The input already names "Top", so a retarget to it could not be seen. With "Mode" as the
    // chosen tag, a wrong retarget would change property 9.
    Select(browser->ChildNamed(line2, "Mode"));
    browser->OnEditTag();
    EXPECT_EQ(Property(Inputs().front(), 9), "Top");
}

TEST_F(TagBrowser, AServerThatWentAwayLeavesTheTreeAsItWasAndIsToldOnce) {
    const HTREEITEM server = Connect(kStand, kServer);
    ASSERT_TRUE(Expand(server));
    const auto before = Children(server);
    const HTREEITEM line1 = browser->ChildNamed(server, "Line1");
    // The restart comes after the server was opened but before Line1 was, so opening Line1 has to
    // ask over a connection that no longer holds.
    stand.sim->RestartServer(kStand, kServer);
    EXPECT_FALSE(Expand(line1));
    EXPECT_TRUE(Children(line1).empty());
    EXPECT_EQ(Children(server), before);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Сервер «Имитатор стенда» не отвечает: ветвь не прочитана.");
    EXPECT_EQ(prompts.shown[0].caption, "Ошибка соединения");
    // Another server of the host is not touched by it.
    const HTREEITEM second = Connect(kStand, kSecond);
    ASSERT_TRUE(Expand(second));
    EXPECT_EQ(Children(second).size(), 1u);
    EXPECT_EQ(prompts.shown.size(), 1u);
    // A server that cannot be browsed at all is told and not added.
    EXPECT_EQ(Connect(kStand, kFlat), 0u);
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[1].text, "Сервер «Плоский сервер» не даёт просматривать свои теги.");
    // The server that went away still counts, as does the second one; only the flat server was
    // never added.
    EXPECT_EQ(browser->connectionCount(), 2u);
}

TEST_F(TagBrowser, DisconnectingRemovesTheSelectedServerAndItsGroup) {
    const HTREEITEM s1 = Connect(kStand, kServer);
    const HTREEITEM s2 = Connect(kStand, kSecond);
    ASSERT_TRUE(Expand(s1));
    ASSERT_TRUE(Expand(browser->ChildNamed(s1, "Line1")));
    std::shared_ptr<OpcServer> watcher;
    // A second connection without any group of its own, so the group count it reads is that of the
    // browser alone: 1 now and 0 after the disconnect.
    ASSERT_EQ(stand.sim->ConnectServer(kStand, kStandClsid, watcher), S_OK);
    ServerStatus status;
    ASSERT_EQ(watcher->GetStatus(status), S_OK);
    EXPECT_EQ(status.groupCount, 1u);

    // Not a server node: nothing goes.
    Select(browser->ChildNamed(s1, "Line1"));
    browser->OnDisconnect();
    EXPECT_EQ(browser->ServerNodes().size(), 2u);

    Select(s1);
    browser->disconnectButton()->click();
    EXPECT_EQ(browser->ServerNodes(), std::vector<HTREEITEM>{s2});
    EXPECT_EQ(browser->connectionCount(), 1u);
    // A handle whose node was removed has no kind and gives -1.
    EXPECT_EQ(browser->NodeKindOf(s1), -1);
    ASSERT_EQ(watcher->GetStatus(status), S_OK);
    EXPECT_EQ(status.groupCount, 0u);
    // A value written now reaches no row of the gone server.
    ASSERT_EQ(WriteThroughOwnGroup(*stand.sim, kStand, kStandClsid, "Line1.Temp", Variant(5.0f)), S_OK);
    // The queue is run so that a late value for the removed rows would be handled while the test
    // can still fail on it.
    orv::win::processPostedMessages();
}

TEST_F(TagBrowser, ConnectsThroughTheModalDialogAsTheEngineerDoes) {
    // Here the dialog runs in a real modal loop, so the hook that answers it must be set before
    // OnConnect blocks.
    modal = orv::dialogs::ExecRunner();
    orv::testing::WhenModalShows<QDialog>([](QDialog& d) {
        auto& connect = dynamic_cast<COPCConnectDlg&>(d);
        EXPECT_EQ(connect.hostText(), "localhost");
        Answer(d, kStand, kServer);
    });
    browser->OnConnect();
    ASSERT_EQ(browser->ServerNodes().size(), 1u);
    // Cancel adds nothing.
    orv::testing::WhenModalShows<QDialog>([](QDialog& d) { d.reject(); });
    browser->OnConnect();
    EXPECT_EQ(browser->ServerNodes().size(), 1u);
}

// ---- the ping ----------------------------------------------------------------------------------------

TEST_F(TagBrowser, ThePingButtonPingsTheHostTypedIn) {
    QString status, result;
    modal = [&](QDialog& d) {
        auto& ping = dynamic_cast<orv::dialogs::CRpcPingDlg&>(d);
        ping.computerEdit()->setText(kStand);
        ping.checkButton()->click();
        // The answer arrives later through the window thread's queue, so the texts are read only
        // once the dialog is no longer busy.
        EXPECT_TRUE(PumpUntil([&] { return !ping.busy(); }));
        // The texts are copied out while the dialog is certain to exist.
        status = ping.statusLabel()->text();
        result = ping.resultEdit()->toPlainText();
        return orv::dialogs::IDOK;
    };
    browser->pingButton()->click();
    EXPECT_EQ(status, "Доступен");
    EXPECT_EQ(result, "0x00000000: Операция успешно завершена.");
}

TEST(KeloPinger, ClosingThePingDialogDuringAPingNeitherWaitsNorIsReachedByTheAnswer) {
    Stand stand;
    orv::opc::KeloRpcPinger pinger(stand.spy);
    // With the probes held, the ping cannot finish before the dialog is gone, whatever the speed
    // of the machine.
    stand.spy->HoldProbes();
    auto dialog = std::make_unique<orv::dialogs::CRpcPingDlg>(pinger);
    dialog->computerEdit()->setText(kStand);
    // The long timeout rules out that the ping ends by itself during the close.
    dialog->timeoutEdit()->setText("60000");
    dialog->OnCheck();
    dialog.reset();
    // The dialog went while its ping was still held: the close did not wait for it.
    EXPECT_EQ(stand.spy->probesDone.load(), 0);
    stand.spy->Release();
    EXPECT_TRUE(PumpUntil([&] { return stand.spy->probesDone == 1; }));
    // An answer posted for the destroyed dialog would be delivered here, so the queue is run to
    // its end. The pinger and the stand were declared before the dialog and are still alive.
    orv::win::processPostedMessages();
}

}  // namespace
