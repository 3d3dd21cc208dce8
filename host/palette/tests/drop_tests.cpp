// Dropping a palette item on a design page places the component through the model.
#include <gtest/gtest.h>

#include <QMimeData>

#include "host/pages/pagecontext.h"
#include "host/palette/palettedrag.h"
#include "palettetest.h"

using namespace orv::palette;
using namespace palettetest;

namespace {

// Runs drops against registered test components, a library description written to a folder and two
// test views, without a real mouse drag. Each test gets its own model, palette and catalogue, but
// the palette drag is shared by the process. A test calls drag() to start one and then drop() to
// place its data.
class Drop : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(registerTestComponents(&error)) << error;
        // Both files have to exist before LoadComponentLibrary below.
        folder.write("_IgnoreInfo.inf", "");
        folder.write("_LibInfo.xml", R"(<Library>
  <Page root="Блоки">
    <Component name="Реле" ProgID="CVPAL.Relay.1"><Property inOperate="True" InDesign="True"/></Component>
    <Component name="Индикатор" ProgID="CVPAL.Gauge.1"><Property InDesign="True"/></Component>
    <Component name="Индикатор оператора" ProgID="CVPAL.Gauge.1"><Property inOperate="True"/></Component>
  </Page>
</Library>)");
        catalogue.SetScadaFolder(folder.path());
        palette.SetCatalogue(&catalogue);
        catalogue.LoadComponentLibrary();
        // Three entries from two ProgIDs: the gauge is listed twice with different flags, so its
        // entries differ by index and not by class. A failure prints the first line of the host's
        // log.
        ASSERT_EQ(catalogue.entries().size(), 3u) << (host.log.empty() ? "" : host.log.front());
        // The drag is a static that outlives the fixture, so what an earlier test left in it is
        // cleared here.
        paletteDrag() = {};
    }
    // Starts a drag of the palette class with that caption; its drag data.
    std::unique_ptr<QMimeData> drag(const char* caption) {
        QTreeWidgetItem* item = FindItem(palette.tree(), QString::fromUtf8(caption));
        // OnBeginDrag fills the process's drag, from which the next line takes the entry. The
        // order matters: before it, the selection is still that of the previous drag.
        EXPECT_TRUE(palette.OnBeginDrag(item));
        return MakeDragData(paletteDrag().selection);
    }
    CCommon::Drop drop(const QMimeData* data, int x = 200, int y = 150) {
        return DropPaletteComponent(model, data, &design, &oper, x, y, 0, 0);
    }

    Folder folder;
    CCommon model;
    TestHost host;
    CClassView palette;
    // Built from references to the model, the host and the palette, so it is declared after them;
    // it is also destroyed before them.
    LibraryCatalogue catalogue{model, host, &palette};
    TestView design{true};
    TestView oper{false};
};

TEST_F(Drop, PlacesTheCopiesTheDescriptionNames) {
    struct Case {
        const char* caption;
        const char* progId;
        bool operatorCopy, designCopy;
    };
    const Case cases[] = {
        {"Реле", kRelayProgId, true, true},
        {"Индикатор", kGaugeProgId, false, true},
        // A class for the operator page only is not placed on a design page.
        {"Индикатор оператора", kGaugeProgId, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        // The model is kept through all the cases, so the records are counted as a difference: 2
        // for the relay, 1 for the design gauge and 0 for the operator gauge.
        const int before = model.RecordCount();
        const auto data = drag(c.caption);
        const CCommon::Drop d = drop(data.get());
        EXPECT_EQ(d.operatorIndex >= 0, c.operatorCopy);
        EXPECT_EQ(d.designIndex >= 0, c.designCopy);
        EXPECT_EQ(model.RecordCount() - before, int(c.operatorCopy) + int(c.designCopy));
        if (c.operatorCopy) {
            const ComponentRecord& op = model.components[std::size_t(d.operatorIndex)];
            EXPECT_EQ(op.progId, c.progId);
            EXPECT_TRUE(op.operatorView);
            EXPECT_EQ(op.view, &oper);
        }
        if (c.designCopy) {
            const ComponentRecord& de = model.components[std::size_t(d.designIndex)];
            EXPECT_EQ(de.progId, c.progId);
            EXPECT_FALSE(de.operatorView);
            EXPECT_EQ(de.view, &design);
            ASSERT_NE(de.control, nullptr);
            // The newest record alone is selected.
            EXPECT_EQ(model.selection, std::vector<std::int32_t>{d.designIndex});
            // The comparison above is with the whole selection, so it also shows that the drop
            // cleared what the previous case had selected. For the relay it shows that the design
            // copy is added after the operator copy.
            EXPECT_TRUE(de.selected);
        }
        if (c.operatorCopy && c.designCopy) {
            // Twins: one GUID, each pointing at the other's control.
            const ComponentRecord& op = model.components[std::size_t(d.operatorIndex)];
            const ComponentRecord& de = model.components[std::size_t(d.designIndex)];
            EXPECT_EQ(op.guid, de.guid);
            EXPECT_EQ(de.twin, op.control.get());
            EXPECT_EQ(op.twin, de.control.get());
        }
        // The drop ends the drag: the same data does not place again.
        EXPECT_FALSE(paletteDrag().dragging);
        EXPECT_EQ(drop(data.get()).designIndex, -1);
    }
}

// A relay drag stays under way through the loop, so each refusal there comes from the data and not
// from the flags.
TEST_F(Drop, OnlyThePalettesOwnDragIsTaken) {
    const auto relay = drag("Реле");
    // Emptied so that the check after the loop can tell whether a refused drop wrote a CLSID to
    // the model.
    model.currentClsid = orv::com::Guid{};

    // Data of another drag, or another application's data under the same format.
    QMimeData text;
    text.setText("CVPAL.Relay.1");
    QMimeData forged;
    forged.setData("VI_COMPONENTS", "1 " + QByteArray::fromStdString(orv::com::Guid::create().toString()));
    QMimeData stale;
    // The relay's real CLSID behind an index that is not the relay's. The CLSID alone would match,
    // so this shows that the index is compared too.
    stale.setData("VI_COMPONENTS", "1 " + QByteArray::fromStdString(paletteDrag().selection.clsid.toString()));
    for (const QMimeData* data : std::vector<const QMimeData*>{nullptr, &text, &forged, &stale}) {
        EXPECT_FALSE(IsPaletteDrop(data));
        const CCommon::Drop d = drop(data);
        EXPECT_EQ(d.operatorIndex, -1);
        EXPECT_EQ(d.designIndex, -1);
    }
    EXPECT_EQ(model.RecordCount(), 0);
    EXPECT_EQ(model.currentClsid, orv::com::Guid{});

    // A drag whose button was released over the tree is over.
    paletteDrag().dragging = false;
    // The data still matches and pending is still set; the cleared dragging flag is enough to
    // refuse it.
    EXPECT_FALSE(IsPaletteDrop(relay.get()));
    EXPECT_EQ(drop(relay.get()).designIndex, -1);
    EXPECT_EQ(model.RecordCount(), 0);
}

// Covers the first half of a drop alone: the entry and its flags reach the model and the page
// context, and no record is made. This gauge entry names InDesign and not inOperate, hence the
// true and false expected below.
TEST_F(Drop, PrepareHandsTheEntryToTheModelAndThePages) {
    orv::pages::PageContext context(model);
    const auto data = drag("Индикатор");
    EXPECT_FALSE(context.placementPending);
    ASSERT_TRUE(PreparePaletteDrop(model, data.get(), &context));
    // The design view places it as a pending palette placement.
    EXPECT_TRUE(context.placementPending);
    EXPECT_EQ(context.dragFormat, "VI_COMPONENTS");
    // The selection can still be read here because taking a drop clears the two flags and leaves
    // the entry.
    EXPECT_EQ(model.currentClsid, paletteDrag().selection.clsid);
    EXPECT_TRUE(model.paletteInDesign);
    EXPECT_FALSE(model.paletteInOperate);
    EXPECT_FALSE(paletteDrag().dragging);
    EXPECT_FALSE(paletteDrag().pending);
    EXPECT_EQ(model.RecordCount(), 0);  // the view places

    // Only once.
    orv::pages::PageContext other(model);
    // The refusal comes before anything is written, so the second context must keep its initial
    // values.
    EXPECT_FALSE(PreparePaletteDrop(model, data.get(), &other));
    EXPECT_FALSE(other.placementPending);
    EXPECT_TRUE(other.dragFormat.empty());
}

}  // namespace
