// The multichannel generator's settings sheet: its channel table in the grid,
// the menus of its cells, and what OK and Cancel leave behind.
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <memory>

#include "components/generators/tests/gentest.h"
#include "framework/msflexgrid.h"
#include "framework/testing/dialogs.h"
#include "framework/tests/outside_controls.h"
#include "platform/win/window.h"

using namespace gentest;
using namespace orv::proto;

namespace {

COleControl* Grid(QDialog& d) {
    const auto host = static_cast<orv::win::HWND>(d.property("gridHost").toULongLong());
    return dynamic_cast<COleControl*>(orv::win::FromHandle(orv::win::GetDlgItem(host, 1)));
}
std::string Cell(QDialog& d, int row, int column) {
    Variant r;
    const Variant args[] = {Variant(std::int32_t(row)), Variant(std::int32_t(column))};
    if (auto* g = Grid(d)) g->invoke(GRID_TextMatrix, orv::com::DISPATCH_PROPERTYGET, args, &r);
    return r.to<std::string>().value_or("?");
}
void Type(QDialog& d, int row, int column, const std::string& text) {
    const Variant args[] = {Variant(std::int32_t(row)), Variant(std::int32_t(column)), Variant(text)};
    Grid(d)->invoke(GRID_TextMatrix, orv::com::DISPATCH_PROPERTYPUT, args);
}
// The next menu that pops up over the sheet (a modal dialog stands under it,
// so it is looked for among the popups); one that never comes is given up.
void WhenMenuShows(std::function<void(QMenu&)> answer) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, answer = std::move(answer)] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu && ++*tries < 300) return;
        timer->stop();
        timer->deleteLater();
        if (menu) answer(*menu);
    });
    timer->start(10);
}
// A right click on a cell: its menu opens, answer picks from it.
void RightClick(QDialog& d, int row, int column, std::function<void(QMenu&)> answer) {
    WhenMenuShows(std::move(answer));
    Grid(d)->putProperty(GRID_Row, Variant(std::int32_t(row)));
    Grid(d)->putProperty(GRID_Col, Variant(std::int32_t(column)));
    Grid(d)->fire(-607, std::int16_t(2), std::int16_t(0), std::int32_t(0), std::int32_t(0));
}
// The sheet's table is the grid control: its stand-in goes into the stand's settings store.
class MultiGenSheet : public GenTest {
protected:
    void SetUp() override {
        GenTest::SetUp();
        ASSERT_EQ(orv::testing::registerOutsideControl("libGridCtrl.so"), "");
    }
};

// Opens the settings; answer runs in the sheet and closes it.
bool Settings(Gen& g, std::function<void(QDialog&)> answer) {
    bool shown = false;
    orv::testing::WhenModalShows<QDialog>([&](QDialog& d) {
        shown = true;
        answer(d);
    });
    EXPECT_EQ(orv::win::SendMessage(g.control()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0), 1);
    return shown;
}

TEST_F(MultiGenSheet, TheSettingsSheetShowsTheChannelsAndItsMenusNameTheStandsOutputs) {
    Gen g(&host, "OrvMultiGen");
    g.bench.put(kQuantity, Variant(std::int32_t(2)));
    g.bench.put(kGenList, Variant(std::string("0\t0\t0\t1.5\t0\t0\t0\t0\n1\t1\t2\t0\t0\t0\t0\t0\n")));
    const std::string before = asText(g.bench.get(kGenList));
    ASSERT_TRUE(Settings(g, [&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), "Многоканальный генератор - настройка параметров");
        if (!Grid(d)) {
            ADD_FAILURE() << "no grid";
            return Close(d, false);
        }
        EXPECT_EQ(Cell(d, 0, 0), "Канал генератора");
        EXPECT_EQ(Cell(d, 1, 2), "Генератор 2");
        EXPECT_EQ(Cell(d, 2, 2), "меандр");
        EXPECT_EQ(Cell(d, 3, 2), "6/12");
        EXPECT_EQ(Cell(d, 4, 1), "1.5000");
        EXPECT_EQ(d.findChild<QComboBox*>("201")->count(), 2);  // the stand's two DAC outputs
        // The output menu names each output by its device; an output another channel drives is not taken.
        QStringList items;
        RightClick(d, 1, 2, [&](QMenu& menu) {
            for (QAction* a : menu.actions()) items << a->text();
            orv::testing::ChooseAction(menu, items.value(0));
        });
        EXPECT_EQ(items, (QStringList{"Генератор 1 OrvM3 №4097", "Генератор 2 OrvM3 №4097"}));
        EXPECT_EQ(Cell(d, 1, 2), "Генератор 2");
        RightClick(d, 2, 1, [](QMenu& menu) { orv::testing::ChooseAction(menu, "меандр"); });
        EXPECT_EQ(Cell(d, 2, 1), "меандр");
        Type(d, 5, 1, "45");
        Close(d, false);
    }));
    // Cancel: nothing of the sheet's edits stays.
    EXPECT_EQ(asText(g.bench.get(kGenList)), before);
}

TEST_F(MultiGenSheet, OkTakesTypedCellsAndTheCountChosen) {
    Gen g(&host, "OrvMultiGen");
    g.control()->SetModifiedFlag(false);
    ASSERT_TRUE(Settings(g, [&](QDialog& d) {
        if (!Grid(d)) {
            ADD_FAILURE() << "no grid";
            return Close(d, false);
        }
        auto* count = d.findChild<QComboBox*>("201");
        count->setCurrentIndex(1);
        emit count->activated(1);
        EXPECT_EQ(Cell(d, 0, 2), "Канал 2");
        Type(d, 4, 2, "2.5");  // typed, no click in the grid after it
        RightClick(d, 3, 2, [](QMenu& menu) { orv::testing::ChooseAction(menu, "1/8"); });
        Type(d, 8, 1, "30");
        Close(d, true);
    }));
    EXPECT_EQ(asInt(g.bench.get(kQuantity)), 2);
    EXPECT_EQ(g.bench.component()->m_pins.size(), 3u);
    const std::string text = asText(g.bench.get(kGenList));
    EXPECT_EQ(text.substr(0, text.find('\n', text.find('\n') + 1) + 1),
              "0\t0\t0\t0.000000\t0.000000\t0.000000\t0.000000\t30.000000\n"
              "1\t0\t1\t2.500000\t0.000000\t0.000000\t0.000000\t0.000000\n");
    EXPECT_TRUE(g.control()->IsModified());
}

TEST_F(MultiGenSheet, WithoutADataServerTheSheetOffersAllTenChannels) {
    Gen g(nullptr, "OrvMultiGen");
    ASSERT_TRUE(Settings(g, [&](QDialog& d) {
        EXPECT_EQ(d.findChild<QComboBox*>("201")->count(), 10);
        Close(d, false);
    }));
}

}  // namespace
