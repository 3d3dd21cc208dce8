// Selection and dragging, geometry pushed back to a control, and the users of
// the virtual channels that placing registers.

#include <gtest/gtest.h>

#include "modeltest.h"

using namespace orv::proto;
using namespace modeltest;
using orv::com::Variant;

namespace {

// A main frame that keeps the messages posted to it.
class Frame : public orv::win::Window {
public:
    std::vector<std::pair<orv::win::UINT, orv::win::WPARAM>> received;
    orv::win::LRESULT defaultHandler(orv::win::UINT m, orv::win::WPARAM w, orv::win::LPARAM l) override {
        // Ordinary window messages, such as those from creating the frame, are left out of the
        // list so that tests can count the application's own. All messages still go on to the base
        // handler.
        if (m >= orv::win::WM_USER) received.emplace_back(m, w);
        return Window::defaultHandler(m, w, l);
    }
};

class Users : public VirtualChannelUsers {
public:
    std::vector<orv::win::HWND> filters, formulas;
    void addFilterUser(orv::win::HWND w) override { filters.push_back(w); }
    void addFormulaUser(orv::win::HWND w) override { formulas.push_back(w); }
};

class SelectionTest : public ::testing::Test {
protected:
    SelectionTest() {
        model.SetComponentClasses(&classes);
        // The frame must exist before its handle is given to the model.
        frame.create(0, {0, 0, 10, 10}, 0);
        model.mainFrame = frame.handle();
    }
    // Registers a new class under the name on each call and drops it for one view only, on that
    // view. The palette flags and the drop target must agree, or no copy is made. Returns the
    // record's index.
    int place(const std::string& progId, bool operatorCopy = false) {
        model.currentClsid = addPart(classes, {progId, inputsAndOutputs(1, 1)});
        model.paletteInOperate = operatorCopy;
        model.paletteInDesign = !operatorCopy;
        const auto d = model.DropComponent(&design, &oper, !operatorCopy, 0, 0, 0, 0);
        return operatorCopy ? d.operatorIndex : d.designIndex;
    }
    std::int32_t property(int index, orv::com::DispId id) {
        Variant v;
        model.components[std::size_t(index)].control->getProperty(id, v);
        // A property that can't be read as an integer comes back as -1.
        return v.to<std::int32_t>().value_or(-1);
    }

    // The views keep a reference to the model, so it is declared before them and destroyed after
    // them.
    CCommon model;
    TestClasses classes;
    Frame frame;
    ModelView design{model, true};
    ModelView oper{model, false};
};

TEST_F(SelectionTest, BeginDragGrabsTheSelectedRecordUnderThePointer) {
    const int a = place("Test.A.1"), b = place("Test.B.1");
    const int box = model.AddGroupBox(&design, 500, 500);
    model.components[std::size_t(a)].rect = {100, 100, 162, 152};
    model.components[std::size_t(b)].rect = {300, 100, 362, 152};
    model.components[std::size_t(b)].startRect = {0, 0, 62, 52};
    // grabbedSelectionIndex counts positions in this list, not records: b is at 3 and a at 2. The
    // kNoIndex entry must be passed over.
    model.selection = {kNoIndex, box, a, b};
    design.sx = 10;
    design.sy = 20;

    // (345, 85) lies in b's window rectangle (290, 80, 352, 132).
    model.BeginDrag(345, 85, &design, true);
    EXPECT_TRUE(model.grabbed);
    EXPECT_EQ(model.grabbedSelectionIndex, 3);
    const ComponentRecord& rb = model.components[std::size_t(b)];
    EXPECT_EQ(rb.dragRect, (ModelRect{290, 80, 352, 132}));
    // Offsets 0 and 1 run from the window's left and top to the pointer, 345 - 290 and 85 - 80; 4
    // and 5 run from the pointer to its right and bottom, 352 - 345 and 132 - 85.
    EXPECT_EQ(rb.grabOffsets[0], 55);
    EXPECT_EQ(rb.grabOffsets[1], 5);
    EXPECT_EQ(rb.grabOffsets[4], 7);
    EXPECT_EQ(rb.grabOffsets[5], 47);

    // Ten pixels around the window still grab; further out nothing does.
    model.BeginDrag(80, 75, &design, true);
    EXPECT_TRUE(model.grabbed);
    EXPECT_EQ(model.grabbedSelectionIndex, 2);
    model.BeginDrag(75, 75, &design, true);
    EXPECT_FALSE(model.grabbed);
    EXPECT_EQ(model.grabbedSelectionIndex, kNoIndex);

    // From the start rectangles instead.
    model.BeginDrag(5, -15, &design, false);
    // The scroll is taken off here too: b's start rectangle (0, 0, 62, 52) becomes (-10, -20, 52,
    // 32), which holds the pointer.
    EXPECT_EQ(model.grabbedSelectionIndex, 3);
    EXPECT_EQ(rb.dragRect, (ModelRect{-10, -20, 52, 32}));
}

TEST_F(SelectionTest, ClearSelectionTellsTheMainFrame) {
    const int a = place("Test.A.1");
    model.components[std::size_t(a)].selected = true;
    // No record 77 exists; clearing has to get past such an index.
    model.selection = {a, 77};
    model.ClearSelection();
    // The notice is posted, not sent, so the frame sees it only once the queue is run. One message
    // covers the whole selection.
    orv::win::processPostedMessages();
    EXPECT_TRUE(model.selection.empty());
    EXPECT_FALSE(model.components[std::size_t(a)].selected);
    ASSERT_EQ(frame.received.size(), 1u);
    EXPECT_EQ(frame.received[0].first, WM_ORV_COMPONENT_SELECTED);
    EXPECT_EQ(frame.received[0].second, orv::win::WPARAM(-1));
}

TEST_F(SelectionTest, UpdatePushesTheRecordsGeometry) {
    const int d = place("Test.A.1");
    // The size is worked out from the edges: 102 - 40 = 62 wide and -30 - -90 = 60 high.
    model.components[std::size_t(d)].rect = {40, -90, 102, -30};
    model.UpdateComponentControl(d, &design, kNoBackColor);
    EXPECT_EQ(property(d, DISPID_LeftX), 40);
    EXPECT_EQ(property(d, DISPID_LeftY), -90);
    EXPECT_EQ(property(d, DISPID_CompWidth), 62);
    EXPECT_EQ(property(d, DISPID_CompHeight), 60);

    const int o = place("Test.B.1", true);
    ComponentRecord& r = model.components[std::size_t(o)];
    // An operator copy takes its position from startRect but its size from the stored width and
    // height; the zero right and bottom edges would show if they were used.
    r.startRect = {7, 8, 0, 0};
    r.storedWidth = 320;
    r.storedHeight = 240;
    model.UpdateComponentControl(o, &oper, kNoBackColor);
    EXPECT_EQ(property(o, DISPID_LeftX), 7);
    EXPECT_EQ(property(o, DISPID_CompWidth), 320);
    EXPECT_EQ(property(o, DISPID_CompHeight), 240);

    // Another view, or no such record, changes nothing.
    r.storedWidth = 1;
    model.UpdateComponentControl(o, &design, kNoBackColor);
    model.UpdateComponentControl(999, &oper, kNoBackColor);
    EXPECT_EQ(property(o, DISPID_CompWidth), 320);
}

TEST_F(SelectionTest, FilterAndFormulaComponentsJoinTheirVirtualChannels) {
    Users users;
    // The users are set before anything is placed, because components join while they are being
    // placed.
    model.SetVirtualChannelUsers(&users);
    const int filter = place("ORV.Filter.1");
    const int formula = place("ORV.FormulaChannel.1");
    // A component of another class joins neither list, so each must hold exactly one window.
    place("Test.A.1");
    EXPECT_EQ(users.filters, std::vector<orv::win::HWND>{model.components[std::size_t(filter)].window()});
    EXPECT_EQ(users.formulas, std::vector<orv::win::HWND>{model.components[std::size_t(formula)].window()});
}

}  // namespace
