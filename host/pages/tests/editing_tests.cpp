// Placing (twins from a drop), deleting (twin pairs, links, group boxes,
// rows kept), editing and the components' request to be destroyed.

#include "pagetest.h"

#include "host/pages/linkmaker.h"
#include "host/pages/operateview.h"
#include "platform/win/window.h"

using namespace orv::pages;
using namespace orv::proto;

namespace pagetest {
namespace {

// A window that keeps what it is sent: the main frame of these tests.
class Recorder : public orv::win::Window {
public:
    // Destroys the window while this object is still whole: messages that arrive during the
    // destruction reach the override below and its list. In the base destructor both would already
    // be gone.
    ~Recorder() override { destroy(); }
    LRESULT defaultHandler(orv::win::UINT message, WPARAM wParam, LPARAM lParam) override {
        heard.push_back({message, wParam, lParam});
        return orv::win::Window::defaultHandler(message, wParam, lParam);
    }
    // Returns copies in the order of arrival and leaves the list as it is, so a test may ask
    // several times. A test that wants only later messages clears the list itself.
    std::vector<Part::Heard> of(orv::win::UINT message) const {
        std::vector<Part::Heard> out;
        for (const Part::Heard& h : heard)
            if (h.message == message) out.push_back(h);
        return out;
    }
    std::vector<Part::Heard> heard;
};

class EditingTest : public PageFixture {
protected:
    // The recorder's window stands in the model as the main frame, so whatever the views send or
    // post there can be read back from it.
    void SetUp() override {
        frame = addPage();
        ASSERT_NE(frame, nullptr);
        design = frame->designView();
        operate = frame->operateView();
        mainFrame.create(0, {0, 0, 10, 10}, 0, "main");
        model.mainFrame = mainFrame.handle();
    }
    // Runs before the fixture's members are destroyed, so the model does not keep the handle of a
    // window that is about to go.
    void TearDown() override { model.mainFrame = 0; }
    // Each pin is given as its number, its direction and its signal type; the other arguments of
    // SetPin are the same for all of them.
    int comp(CBasic* view, std::initializer_list<std::array<int, 3>> pins = {}) {
        const int i = place(view, {0, 0, 60, 50});
        for (const auto& p : pins) model.Record(i)->SetPin(p[0], "p", "", 0.5f, 0.5f, p[1], p[2], 0, false, false);
        return i;
    }
    // Makes the operator copy of a design record by hand: the same program id and guid, and each
    // record pointing at the other's control. The copy goes on the operator page, so the index
    // should name a record of the design page.
    int twinOf(int index) {
        const ComponentRecord& r = *model.Record(index);
        const int t = place(operate, {10, 10, 110, 70}, r.progId);
        model.SetRecordGuid(t, r.guid);
        model.Record(t)->twin = r.control.get();
        model.Record(index)->twin = model.Record(t)->control.get();
        return t;
    }
    // Selects without a mouse press. The list and the flag in each record have to agree, and the
    // first index given becomes the grabbed one.
    void select(std::initializer_list<int> indices) {
        model.ClearSelection();
        for (int i : indices) {
            model.selection.push_back(i);
            model.components[std::size_t(i)].selected = true;
        }
        model.grabbedSelectionIndex = 0;
    }
    // The state before a component is dropped: the class to make and the page kinds that may hold
    // it. A drop ends the pending placement, so this is called again before each one.
    void pending(bool inOperate, bool inDesign) {
        model.currentClsid = partClsid;
        model.paletteInOperate = inOperate;
        model.paletteInDesign = inDesign;
        context.placementPending = true;
    }
    orv::win::HWND win(int index) { return model.Record(index)->window(); }
    // Links output pin 2 of the first component to input pin 1 of the second, so both must have
    // been made with those pins. The row is read while the link is still being drawn. A link is a
    // row of the same table as the components, so the result can be selected and deleted like one.
    int link(int a, int b) {
        CLinkMaker maker(model);
        maker.StartAtPin(design, a, 2, {0, 0});
        const int row = model.currentLink;
        EXPECT_EQ(maker.FinishAtPin(b, 1, {0, 0}), CLinkMaker::Result::Linked);
        return row;
    }
    std::vector<Part::Heard> removals(int index) { return part(index)->heardOf(WM_ORV_REMOVE_LINK); }

    CChildFrame* frame = nullptr;
    CBasic* design = nullptr;
    CBasic* operate = nullptr;
    Recorder mainFrame;
};

TEST_F(EditingTest, ADropOnTheDesignPageMakesTheOperatorCopyAtTheTopLeftAndItsDesignTwin) {
    pending(true, true);
    const int before = model.RecordCount();
    design->DropComponent({300, 200});
    EXPECT_FALSE(context.placementPending);
    ASSERT_EQ(model.RecordCount(), before + 2);
    // The operator copy is made first and takes the lower row, the design twin the next one. Both
    // follow from one drop on the design page.
    const int o = before, d = before + 1;
    EXPECT_TRUE(model.Record(o)->operatorView);
    EXPECT_FALSE(model.Record(d)->operatorView);
    EXPECT_EQ(model.Record(o)->control->parent(), operate->handle());
    EXPECT_EQ(model.Record(d)->control->parent(), design->handle());
    EXPECT_EQ(model.FindTwinIndex(d), o);
    EXPECT_EQ(model.Record(d)->twin, model.Record(o)->control.get());
    // The operator copy ignores the drop point (300, 200), which belongs to the design page, and
    // goes to a fixed place.
    EXPECT_EQ(model.Record(o)->rect.left, 0);
    EXPECT_EQ(model.Record(o)->rect.top, 25);
    orv::win::processPostedMessages();
    EXPECT_EQ(mainFrame.of(WM_ORV_REFRESH_PROJECT_TREE).size(), 1u);
}

TEST_F(EditingTest, ADropPlacesOnlyWhatThePageKindMayHold) {
    struct Case {
        bool onDesign, inOperate, inDesign;
        int placed;
    };
    // The page dropped on must be allowed for anything to be placed. A component for the operator
    // page alone gives 0 on the design page and 1 on the operator page; one allowed on both gives
    // the pair.
    const Case cases[] = {
        {true, true, false, 0},  {true, false, true, 1},  {true, false, false, 0},
        {false, false, true, 0}, {false, true, false, 1}, {false, true, true, 2},
    };
    for (const Case& c : cases) {
        pending(c.inOperate, c.inDesign);
        mainFrame.heard.clear();
        const int before = model.RecordCount();
        (c.onDesign ? design : operate)->DropComponent({120, 80});
        EXPECT_EQ(model.RecordCount() - before, c.placed) << c.onDesign << c.inOperate << c.inDesign;
        orv::win::processPostedMessages();
        EXPECT_EQ(mainFrame.of(WM_ORV_REFRESH_PROJECT_TREE).size(), 1u);  // refused or not
    }
}

TEST_F(EditingTest, DeletingATwinPairBlanksBothRowsKeepsEveryIndexAndTellsTheOtherEnds) {
    const int a = comp(design, {{2, PIN_OUTPUT, OUT_SIGNAL}});
    const int b = comp(design, {{1, PIN_INPUT, IN_SIGNAL}});
    const int ta = twinOf(a), tb = twinOf(b);
    const int row = link(a, b);
    // Taken before the deletion, because the rows no longer lead to a control afterwards.
    const orv::win::HWND wa = win(a), wta = win(ta), wb = win(b);
    const int count = model.RecordCount();
    select({a});
    design->DeleteSelection();
    orv::win::processPostedMessages();

    // Rows are blanked and never taken out, so the count stays the same with the link's row
    // included. Removing one would shift the later indices, and the control ids are built from
    // them.
    EXPECT_EQ(model.RecordCount(), count);
    EXPECT_EQ(model.Record(row), nullptr);  // the link goes with the component
    for (int gone : {a, ta}) {
        EXPECT_EQ(model.Record(gone), nullptr) << gone;
        // Record answers null for a blanked row, so the row itself is read from the table.
        EXPECT_TRUE(model.components[std::size_t(gone)].guid.isNull()) << gone;
        EXPECT_EQ(model.components[std::size_t(gone)].control.get(), nullptr) << gone;
    }
    EXPECT_FALSE(orv::win::IsWindow(wa));
    EXPECT_FALSE(orv::win::IsWindow(wta));
    // The other copies keep their rows and control ids.
    EXPECT_EQ(model.FindRecordByWindow(wb), b);
    EXPECT_EQ(orv::win::GetDlgCtrlID(wb), kFirstComponentControlId + b);
    EXPECT_EQ(orv::win::GetDlgCtrlID(win(tb)), kFirstComponentControlId + tb);
    // Both copies of the other end hear about both copies that went.
    for (int end : {b, tb}) {
        // Each message carries the window that went in wParam and the hearing end's own pin, here
        // 1, in lParam. The order of the two windows is left open, so they are searched for.
        std::vector<orv::win::WPARAM> peers;
        for (const Part::Heard& h : removals(end)) {
            peers.push_back(h.wParam);
            EXPECT_EQ(h.lParam, 1);
        }
        EXPECT_NE(std::find(peers.begin(), peers.end(), orv::win::WPARAM(wa)), peers.end());
        EXPECT_NE(std::find(peers.begin(), peers.end(), orv::win::WPARAM(wta)), peers.end());
    }
    EXPECT_TRUE(model.selection.empty());
}

TEST_F(EditingTest, DeletingALinkTellsEachEndAndItsTwinAboutTheOtherEndAndItsTwin) {
    const int a = comp(design, {{2, PIN_OUTPUT, OUT_SIGNAL}});
    const int b = comp(design, {{1, PIN_INPUT, IN_SIGNAL}});
    const int ta = twinOf(a), tb = twinOf(b);
    const int row = link(a, b);
    select({row});
    design->DeleteSelection();
    orv::win::processPostedMessages();
    EXPECT_EQ(model.Record(row), nullptr);
    int total = 0;
    // Each row is the end that hears, its own pin, and the two copies at the other end in the
    // order they are told: the design copy before its operator twin. Four copies hearing of two
    // windows each make the 8 messages counted below.
    for (auto [end, pin, peer1, peer2] : {std::tuple{a, 2, b, tb}, std::tuple{ta, 2, b, tb}, std::tuple{b, 1, a, ta},
                                          std::tuple{tb, 1, a, ta}}) {
        const auto heard = removals(end);
        total += int(heard.size());
        ASSERT_EQ(heard.size(), 2u) << end;
        EXPECT_EQ(heard[0].wParam, orv::win::WPARAM(win(peer1)));
        EXPECT_EQ(heard[1].wParam, orv::win::WPARAM(win(peer2)));
        EXPECT_EQ(heard[0].lParam, pin);
    }
    EXPECT_EQ(total, 8);
    // The components stay.
    for (int i : {a, b, ta, tb}) EXPECT_NE(model.Record(i), nullptr);
}

TEST_F(EditingTest, AGroupBoxIsCentredOnThePointAndItsDeletionLeavesADeletedRow) {
    const int g = design->AddGroupBox({300, 200});
    ASSERT_GE(g, 0);
    const ComponentRecord& r = *model.Record(g);
    EXPECT_EQ(r.progId, kGroupBoxProgId);
    EXPECT_EQ(r.caption, "Компонентформирование");
    // The box is 200 wide and 100 high, and the page's y runs against the window's: the point
    // (300, 200) gives the centre (300, -200), so x spans 200..400 and y spans -250..-150.
    EXPECT_EQ(r.rect, (ModelRect{200, -250, 400, -150}));
    EXPECT_EQ(r.sortIndex, g);
    EXPECT_EQ(r.backColor, COLORREF(0x3CDCDC));
    select({g});
    mainFrame.heard.clear();
    design->DeleteSelection();
    orv::win::processPostedMessages();
    EXPECT_EQ(model.components[std::size_t(g)].progId, "DeletedGroupBox");
    EXPECT_TRUE(model.components[std::size_t(g)].guid.isNull());
    bool cleared = false;
    // The deletion may send more than one selection message, so any of them with -1, which stands
    // for no component, is enough.
    for (const Part::Heard& h : mainFrame.of(WM_ORV_COMPONENT_SELECTED)) cleared |= h.wParam == orv::win::WPARAM(-1);
    EXPECT_TRUE(cleared);
}

TEST_F(EditingTest, ADoubleClickOpensTheSettingsOnlyOnTheOperatorPage) {
    const int o = comp(operate);
    const int d = comp(design);
    select({d});
    design->OnLButtonDblClk(5, 5);
    EXPECT_TRUE(part(d)->heardOf(WM_ORV_EDIT_SETTINGS).empty());
    select({o});
    // Placing the components may already have marked the model as modified. It is reset so that
    // the mark checked below comes from the double click.
    model.modified = false;
    operate->OnLButtonDblClk(5, 5);
    const auto heard = part(o)->heardOf(WM_ORV_EDIT_SETTINGS);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].wParam, 1u);
    EXPECT_TRUE(model.modified);
    EXPECT_EQ(model.selection, std::vector<std::int32_t>{o});
}

TEST_F(EditingTest, AComponentMayDestroyOnlyItselfOrBeDestroyedByTheHost) {
    const int a = comp(operate), b = comp(operate);
    const int d = comp(design);
    // The design record points at the control that will be destroyed. That pointer must be cleared
    // along with it, or it would outlive the control.
    model.Record(d)->twin = model.Record(a)->control.get();
    const orv::win::HWND wa = win(a), wb = win(b);

    // Another component's request is refused.
    orv::win::SendMessage(operate->handle(), WM_ORV_DESTROY_COMPONENT, orv::win::WPARAM(wb), orv::win::LPARAM(wa));
    // wParam names who asks and lParam who is to go. A request that names nobody is refused like
    // that of a stranger, and the queue is run afterwards so that a merely delayed destruction
    // would show.
    orv::win::SendMessage(operate->handle(), WM_ORV_DESTROY_COMPONENT, 0, orv::win::LPARAM(wa));
    orv::win::processPostedMessages();
    EXPECT_TRUE(orv::win::IsWindow(wa));

    // Its own request takes effect once its call has returned.
    orv::win::SendMessage(operate->handle(), WM_ORV_DESTROY_COMPONENT, orv::win::WPARAM(wa), orv::win::LPARAM(wa));
    EXPECT_TRUE(orv::win::IsWindow(wa));
    orv::win::processPostedMessages();
    EXPECT_FALSE(orv::win::IsWindow(wa));
    EXPECT_EQ(model.Record(a)->control.get(), nullptr);
    EXPECT_EQ(model.Record(d)->twin, nullptr);
    EXPECT_EQ(model.RecordCount(), 3);  // the record stays

    // The main frame's request takes effect at once.
    orv::win::SendMessage(operate->handle(), WM_ORV_DESTROY_COMPONENT, orv::win::WPARAM(mainFrame.handle()),
                          orv::win::LPARAM(wb));
    EXPECT_FALSE(orv::win::IsWindow(wb));
}

TEST_F(EditingTest, AScriptHearsOfItsNeighboursOnceAndExternalLinksOfTheOtherDirection) {
    const int script = place(operate, {0, 0, 50, 50}, "ORV.Script.1");
    const int d = place(design, {0, 0, 50, 50});
    const int o = twinOf(d);
    const int hidden = place(operate, {0, 0, 50, 50});
    // This caption keeps a component out of the list a script gets, so its window must be missing
    // from the result below.
    model.Record(hidden)->control->putProperty(DISPID_Caption, orv::com::Variant(std::string("-.-")));
    const int lone = place(design, {0, 0, 50, 50});
    for (int i : {script, d, o, lone})
        model.Record(i)->control->putProperty(DISPID_Caption, orv::com::Variant("C" + std::to_string(i)));
    design->SendComponentObjects(script);
    std::vector<std::int32_t> windows;
    // The first entry, with window 0, is the reset that empties the old list. The design record of
    // the pair is missing because its operator copy speaks for both.
    for (const auto& [w, name] : part(script)->neighbours) windows.push_back(w);
    // Reset first, then itself, the operator copy of the pair and the design-only one.
    EXPECT_EQ(windows, (std::vector<std::int32_t>{0, std::int32_t(win(script)), std::int32_t(win(o)),
                                                  std::int32_t(win(lone))}));

    const int send = place(operate, {0, 0, 50, 50}, "ORV.ExternalConnect.1");
    const int receive = place(operate, {0, 0, 50, 50}, "ORV.ExternalConnect.1");
    const int other = place(operate, {0, 0, 50, 50}, "ORV.ExternalConnect.1");
    part(send)->receiver = 0;
    part(receive)->receiver = -1;  // a boolean true, as the component's property answers it
    part(other)->receiver = 0;
    // A receiver is offered the components that send, and a sender would be offered receivers. The
    // one asking is itself a receiver and so does not appear; the two with 0 follow the reset in
    // the order of their rows.
    operate->FillPartnerList(receive);
    windows.clear();
    for (const auto& [w, name] : part(receive)->neighbours) windows.push_back(w);
    EXPECT_EQ(windows, (std::vector<std::int32_t>{0, std::int32_t(win(send)), std::int32_t(win(other))}));
}

}  // namespace
}  // namespace pagetest
