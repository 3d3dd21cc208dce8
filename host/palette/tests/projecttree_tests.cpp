// The project tree: placed components under their classes, removed, selected.
#include <gtest/gtest.h>

#include <QDockWidget>
#include <QLineEdit>
#include <QMimeData>

#include "host/pages/pagecontext.h"
#include "host/palette/palettedrag.h"
#include "host/palette/palettepanes.h"
#include "platform/win/clock.h"
#include "palettetest.h"

using namespace orv::palette;
using namespace palettetest;

namespace {

// Keeps the calls as text in the order they came, so a test can compare a whole sequence at once,
// for example "top 0" followed by "switch 0".
class FakeFrames : public PageFrames {
public:
    std::vector<std::string> calls;
    bool operate = false;
    void BringToTop(int page) override { calls.push_back("top " + std::to_string(page)); }
    bool ShowsOperate(int) override { return operate; }
    // Flips the flag that ShowsOperate answers with, so code that asks again after a switch sees
    // the other side of the page, as it would with a real frame.
    void SwitchInterface(int page) override {
        operate = !operate;
        calls.push_back("switch " + std::to_string(page));
    }
    void SelectOnView(int page, bool designView, int index, int lParam, bool highlight) override {
        calls.push_back("select " + std::to_string(page) + (designView ? " design " : " operate ") +
                        std::to_string(index) + " " + std::to_string(lParam) + (highlight ? " highlight" : ""));
    }
};

class ProjectTree : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(registerTestComponents(&error)) << error;
        folder.write("_IgnoreInfo.inf", "");
        // The gauge's ProgID stands in two classes on two pages, which lets a test tell which
        // class a placed gauge goes to. The relay is allowed on both interfaces, so one drop makes
        // two copies of it. The class "Индикатор" is for the design side alone, so its drop makes
        // one.
        folder.write("_LibInfo.xml", R"(<Library>
  <Page root="Блоки">
    <Component name="Реле" ProgID="CVPAL.Relay.1"><Property inOperate="True" InDesign="True"/></Component>
    <Component name="Индикатор" ProgID="CVPAL.Gauge.1"><Property InDesign="True"/></Component>
  </Page>
  <Page root="Приборы">
    <Component name="Индикатор оператора" ProgID="CVPAL.Gauge.1"><Property inOperate="True"/></Component>
  </Page>
</Library>)");
        // The catalogue needs its folder, and the panes their links, before LoadComponentLibrary
        // below reads the two files just written.
        catalogue.SetScadaFolder(folder.path());
        palette.SetCatalogue(&catalogue);
        project.SetPalette(&palette);
        project.SetPageFrames(&frames);
        project.resetProperties = [this] { ++resets; };
        catalogue.LoadComponentLibrary();
        PageRecord page;
        page.name = "Страница 1";
        page.designView = &design;
        page.operatorView = &oper;
        model.pages.push_back(page);
        // The drag state is shared by the whole process, so it is emptied here. Otherwise a
        // selection left by an earlier test would still be in it.
        paletteDrag() = {};
    }
    // Drops the palette class with that caption on the design view and names the new copies.
    CCommon::Drop place(const char* caption, const std::string& name) {
        // Goes the way of a real drag: OnBeginDrag fills the shared drag state, its selection
        // becomes the mime data, and the drop makes the records from that. A caption the palette
        // lacks fails the expectation.
        EXPECT_TRUE(palette.OnBeginDrag(FindItem(palette.tree(), QString::fromUtf8(caption))));
        const auto data = MakeDragData(paletteDrag().selection);
        const CCommon::Drop d = DropPaletteComponent(model, data.get(), &design, &oper, 100, 100, 0, 0);
        // A negative index means the drop made no copy for that side, so it must not be used to
        // reach into the components.
        for (int i : {d.operatorIndex, d.designIndex})
            if (i >= 0) model.components[std::size_t(i)].caption = name;
        return d;
    }
    // Finds the leaf of the visible project tree that stands for a record, with a stack in place
    // of recursion. The tag must be checked as well as the number: in a "VI_COMPONENTS" item
    // paletteIndex counts palette entries, so entry 2 could pass for record 2. The result is null
    // when the record is not in the tree, for example while a search hides it.
    QTreeWidgetItem* itemOf(int index) {
        std::vector<QTreeWidgetItem*> stack;
        for (int i = 0; i < project.tree().topLevelItemCount(); ++i) stack.push_back(project.tree().topLevelItem(i));
        while (!stack.empty()) {
            QTreeWidgetItem* item = stack.back();
            stack.pop_back();
            const PaletteItemData* data = CViewTree::DataOf(item);
            if (item->childCount() == 0 && data && data->paletteIndex == index && data->tag != "VI_COMPONENTS")
                return item;
            for (int i = 0; i < item->childCount(); ++i) stack.push_back(item->child(i));
        }
        return nullptr;
    }

    Folder folder;
    // Members are built in the order of their declaration, so the model, the host and the palette
    // must stay above the project view and the catalogue that are constructed from them.
    CCommon model;
    TestHost host;
    CClassView palette;
    CProjectView project{model};
    LibraryCatalogue catalogue{model, host, &palette};
    TestView design{true};
    TestView oper{false};
    FakeFrames frames;
    int resets = 0;
};

// With nothing placed, the pages and classes the palette holds are all left out and the root item
// alone stays, in the visible tree and in the full copy alike.
TEST_F(ProjectTree, AnEmptyProjectShowsNoPageAndNoClass) {
    project.FillTree(palette.tree());
    EXPECT_EQ(Shape(project.tree()), "Компоненты ВП Corvane\n");
    EXPECT_EQ(Shape(project.fullCopy()), "Компоненты ВП Corvane\n");
}

TEST_F(ProjectTree, ComponentsSortedUnderTheirFirstClass) {
    // B is placed before A, so the expected order below shows sorting by caption and not by record
    // index.
    place("Индикатор", "B");
    place("Индикатор", "A");
    place("Реле", "R");
    // A removed record and a link record are not listed.
    const CCommon::Drop gone = place("Индикатор", "C");
    model.RemoveRecord(gone.designIndex);
    project.FillTree(palette.tree());
    // Both copies of the relay are placed components; the gauges go to the
    // first class of their ProgID, so the second one and its page are left out.
    EXPECT_EQ(Shape(project.tree()),
              "Компоненты ВП Corvane\n"
              "  Блоки\n"
              "    Реле\n"
              "      R\n"
              "      R\n"
              "    Индикатор\n"
              "      A\n"
              "      B\n");
    EXPECT_EQ(Shape(project.fullCopy()), Shape(project.tree()));
    // The component items carry their record index and ProgID.
    const PaletteItemData* a = CViewTree::DataOf(FindItem(project.tree(), "A"));
    ASSERT_NE(a, nullptr);
    // The tag tells what paletteIndex counts: with a ProgID there, it is an index into the model's
    // components.
    EXPECT_EQ(a->tag, kGaugeProgId);
    EXPECT_EQ(model.components[std::size_t(a->paletteIndex)].caption, "A");
    // The palette itself is untouched.
    EXPECT_EQ(FindItem(palette.tree(), "A"), nullptr);
}

TEST_F(ProjectTree, RemovedComponentsLeaveTheTreeAndTheSearch) {
    const int a = place("Индикатор", "A").designIndex;
    const int b = place("Индикатор", "B").designIndex;
    project.FillTree(palette.tree());

    // The record goes first and the tree is told afterwards, so RemoveComponentItem has to find
    // the item by its index alone.
    model.RemoveRecord(a);
    project.RemoveComponentItem(a);
    EXPECT_EQ(Shape(project.tree()), "Компоненты ВП Corvane\n  Блоки\n    Индикатор\n      B\n");
    // A search starts again from the full copy: the removed component stays away.
    orv::win::ManualClock clock;
    // The search runs when its delay has passed, hence the clock steps. No caption left contains
    // "a", so clearing the box has to bring the tree back from the full copy, where a stale A
    // would show up.
    project.searchBox().setText("a");
    clock.advance(CProjectView::kSearchDelayMs);
    project.searchBox().clear();
    clock.advance(CProjectView::kSearchDelayMs);
    EXPECT_EQ(Shape(project.tree()), "Компоненты ВП Corvane\n  Блоки\n    Индикатор\n      B\n");

    // The last one takes its class and page with it.
    model.RemoveRecord(b);
    project.RemoveComponentItem(b);
    EXPECT_EQ(Shape(project.tree()), "Компоненты ВП Corvane\n");
    // An index already removed, a negative one and one past the end of the records must each leave
    // the tree as it is.
    project.RemoveComponentItem(b);
    project.RemoveComponentItem(-1);
    project.RemoveComponentItem(1000);
    EXPECT_EQ(Shape(project.tree()), "Компоненты ВП Corvane\n");
}

TEST_F(ProjectTree, SelectingAComponentShowsItsPageSide) {
    const CCommon::Drop relay = place("Реле", "R");
    const int gauge = place("Индикатор", "G").designIndex;
    project.FillTree(palette.tree());
    Recorder frame;
    model.mainFrame = frame.handle();

    // A class item selects nothing.
    project.tree().setCurrentItem(FindItem(project.tree(), "Индикатор"));
    // Delivers what is waiting in the message queue, so that an empty frame.got below means
    // nothing was posted.
    orv::win::processPostedMessages();
    EXPECT_TRUE(frames.calls.empty());
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(frame.got.empty());

    // One choice in the tree: the record chosen, the side its page shows beforehand, and the exact
    // calls expected. The page switches when the side shown differs from the kind of the copy: the
    // design gauge switches a page showing its operator side, and the operator relay a page
    // showing its design side.
    struct Case {
        int index;
        bool pageShowsOperate;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // A design copy on a page that shows its operator interface: the page switches.
        {gauge, true,
         {"top 0", "switch 0", "select 0 operate " + std::to_string(gauge) + " 1"}},
        {gauge, false, {"top 0", "select 0 operate " + std::to_string(gauge) + " 1"}},
        // An operator copy is sent to the design view with its highlight flag set.
        {relay.operatorIndex, false,
         {"top 0", "switch 0", "select 0 design " + std::to_string(relay.operatorIndex) + " 0 highlight"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        frames.calls.clear();
        frames.operate = c.pageShowsOperate;
        frame.got.clear();
        // The counter runs on through the cases, so each one is measured against its own starting
        // value.
        const int before = resets;
        // Another component is selected beforehand, so the case also proves that the old selection
        // and its flag are cleared.
        model.selection = {relay.designIndex};
        model.components[std::size_t(relay.designIndex)].selected = true;
        // Qt reports a change of the current item only when it really changes. The first two cases
        // choose the same gauge, so without this step the second would report nothing.
        project.tree().setCurrentItem(nullptr);
        project.tree().setCurrentItem(itemOf(c.index));
        orv::win::processPostedMessages();
        EXPECT_EQ(frames.calls, c.calls);
        EXPECT_EQ(resets, before + 1);
        EXPECT_EQ(model.selection, std::vector<std::int32_t>{c.index});
        EXPECT_TRUE(model.components[std::size_t(c.index)].selected);
        if (c.index != relay.designIndex) {
            EXPECT_FALSE(model.components[std::size_t(relay.designIndex)].selected);
        }
        // The main frame hears of the component, and of nothing after it.
        ASSERT_EQ(frame.got.size(), 1u);
        EXPECT_EQ(frame.got[0].message, WM_ORV_COMPONENT_SELECTED);
        EXPECT_EQ(int(frame.got[0].wParam), c.index);
        EXPECT_EQ(frame.got[0].lParam, 0);
    }
    // The recorder is a local of this test while the model belongs to the fixture, so the handle
    // is taken back before the recorder goes.
    model.mainFrame = 0;
}

TEST_F(ProjectTree, ASearchOrARemovalSelectsNothing) {
    const int a = place("Индикатор", "A").designIndex;
    const int b = place("Индикатор", "B").designIndex;
    const int c = place("Индикатор", "C").designIndex;
    const int r = place("Реле", "R").designIndex;
    project.FillTree(palette.tree());
    project.tree().setCurrentItem(itemOf(a));
    frames.calls.clear();
    // The relay serves as a marker: if a removal or a search counted as a choice, this selection
    // would be replaced.
    model.selection = {r};
    // Taken after A was chosen, so that choice is not counted. The choice of B further down is the
    // one that adds to it.
    const int before = resets;

    // The current item goes: the tree moves to a neighbour without the user.
    model.RemoveRecord(a);
    project.RemoveComponentItem(a);
    orv::win::ManualClock clock;
    // The search text is matched without regard to case: "b" keeps B and the path above it, and
    // drops C and the relay.
    project.searchBox().setText("b");
    clock.advance(CProjectView::kSearchDelayMs);
    EXPECT_EQ(Shape(project.tree()), "Компоненты ВП Corvane +\n  Блоки +\n    Индикатор +\n      B\n");
    project.tree().setCurrentItem(itemOf(b));
    // Choosing B rightly made calls and changed the selection, so both are set back before the
    // removal that must do neither.
    frames.calls.clear();
    model.selection = {r};
    // B is the only item the search left, so its removal empties the filtered tree. Clearing the
    // box must then show C again without selecting it.
    model.RemoveRecord(b);
    project.RemoveComponentItem(b);
    project.searchBox().clear();
    clock.advance(CProjectView::kSearchDelayMs);
    EXPECT_NE(itemOf(c), nullptr);
    EXPECT_TRUE(frames.calls.empty());
    EXPECT_EQ(resets, before + 1);  // the one choice made above
    EXPECT_EQ(model.selection, std::vector<std::int32_t>{r});
}

TEST_F(ProjectTree, InstalledInTheDocks) {
    QDockWidget paletteDock, projectDock;
    FakeFrames otherFrames;
    orv::pages::PageContext context(model);
    const PalettePanes panes = InstallPalettePanes(&paletteDock, &projectDock, model, &context, &otherFrames);
    ASSERT_NE(panes.palette, nullptr);
    ASSERT_NE(panes.project, nullptr);
    EXPECT_EQ(paletteDock.widget(), static_cast<QWidget*>(panes.palette));
    EXPECT_EQ(projectDock.widget(), static_cast<QWidget*>(panes.project));

    // The frame's library load gives the palette its catalogue; the project tree reads it there.
    LibraryCatalogue frameCatalogue{model, host, panes.palette};
    frameCatalogue.SetScadaFolder(folder.path());
    panes.palette->SetCatalogue(&frameCatalogue);
    frameCatalogue.LoadComponentLibrary();
    // The drag starts from the fixture's own palette, but the records go into the shared model,
    // which is where the installed project tree finds them.
    place("Реле", "R");
    panes.project->FillTree(panes.palette->tree());
    EXPECT_EQ(Shape(panes.project->tree()), "Компоненты ВП Corvane\n  Блоки\n    Реле\n      R\n      R\n");
}

TEST_F(ProjectTree, StartsNoDrag) {
    place("Индикатор", "A");
    project.FillTree(palette.tree());
    // CViewTree::startDrag does nothing without this callback, so leaving it empty blocks a drag
    // even if Qt asks for one.
    EXPECT_FALSE(static_cast<bool>(project.tree().beginDrag));
    EXPECT_FALSE(project.tree().dragEnabled());
}

}  // namespace
