// The component palette: filled from the library description, searched, dragged from.
#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>

#include <set>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>

#include "host/palette/componenticon.h"
#include "host/palette/palettedrag.h"
#include "platform/win/clock.h"
#include "palettetest.h"

using namespace orv::palette;
using namespace palettetest;

namespace {

// Fixture that loads a real catalogue into a real pane: four classes registered against files in a
// temporary folder, one more named by the description but registered nowhere. Tests compare the
// tree with kFullTree through Shape, so a change to the XML below has to be matched there.
class Palette : public ::testing::Test {
protected:
    void SetUp() override {
        // Only this class gets the red picture; the other three have an empty icon section and
        // fall back to the default icon. The id is created anew on registration, so it is kept for
        // comparing with the palette entry.
        sum = folder.registerClass("CVPALT.Sum.1", true);
        folder.registerClass("CVPALT.Diff.1", false);
        folder.registerClass("CVPALT.Meter.1", false);
        folder.registerClass("CVPALT.Lamp.1", false);
        folder.write("_IgnoreInfo.inf", "");
        folder.write("_LibInfo.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Library>
  <Page root="Логика">
    <Component name="Сумма" ProgID="CVPALT.Sum.1"><Property inOperate="False" InDesign="True" help="Складывает"/></Component>
    <Component name="Незарегистрированный" ProgID="CVPALT.Missing.1"/>
    <Component name="Разность" ProgID="CVPALT.Diff.1"><Property InDesign="True"/></Component>
  </Page>
  <Page root="Индикаторы">
    <Component name="Стрелочный прибор" ProgID="CVPALT.Meter.1"/>
    <Component name="Лампа СУММЫ" ProgID="CVPALT.Lamp.1"/>
  </Page>
</Library>)");
        // The folder, its files and the link from view to catalogue have to be in place before the
        // load, which fills the view from them.
        catalogue.SetScadaFolder(folder.path());
        view.SetCatalogue(&catalogue);
        view.resize(260, 400);
        catalogue.LoadComponentLibrary();
        // The drag state outlives a test, so it is reset here; otherwise a drag begun in one test
        // would show up in the next one's checks.
        paletteDrag() = {};
    }

    // Declaration order matters: catalogue is built from model, host and view, so it comes after
    // them and is destroyed before them.
    Folder folder;
    CCommon model;
    TestHost host;
    CClassView view;
    LibraryCatalogue catalogue{model, host, &view};
    orv::com::Guid sum;
};

// What Shape gives after a load. No line ends in "+", so the items start collapsed, and
// CVPALT.Missing.1 has no line at all.
const char* const kFullTree =
    "Компоненты ВП Corvane\n"
    "  Логика\n"
    "    Сумма\n"
    "    Разность\n"
    "  Индикаторы\n"
    "    Стрелочный прибор\n"
    "    Лампа СУММЫ\n";

TEST_F(Palette, FilledFromTheLibraryDescription) {
    EXPECT_EQ(Shape(view.tree()), kFullTree);
    EXPECT_EQ(Shape(view.fullCopy()), kFullTree);
    EXPECT_FALSE(view.fullCopy().isVisible());
    // The unregistered class is left out and said so.
    EXPECT_EQ(host.log, std::vector<std::string>{"2 Внимание. Компонент не зарегистрирован: CVPALT.Missing.1"});
    view.show();
    // The pane is 260 x 400. The box takes the top 21 pixels, and the tree keeps one pixel free on
    // its sides: 260 - 2 = 258 wide, 400 - 22 - 1 = 377 high.
    EXPECT_EQ(view.searchBox().geometry(), QRect(0, 0, 260, 21));
    EXPECT_EQ(view.tree().geometry(), QRect(1, 22, 258, 377));

    // Group n owns image n; each component appends its own image after the groups.
    QTreeWidgetItem* logic = FindItem(view.tree(), "Логика");
    QTreeWidgetItem* meters = FindItem(view.tree(), "Индикаторы");
    EXPECT_EQ(CViewTree::ImageOf(logic), 1);
    EXPECT_EQ(CViewTree::ImageOf(meters), 2);
    QTreeWidgetItem* sumItem = FindItem(view.tree(), "Сумма");
    QTreeWidgetItem* diffItem = FindItem(view.tree(), "Разность");
    // Three images for the root and the two groups, then four for the registered components. The
    // unregistered one takes no image, so the numbering has no gap.
    ASSERT_EQ(view.images().size(), 3u + 4u);
    EXPECT_EQ(CViewTree::ImageOf(sumItem), 3);
    // The library that carries an icon shows it, the other the default one.
    EXPECT_EQ(view.images()[3].pixmap(16, 16).toImage().pixelColor(2, 2), QColor(255, 0, 0));
    EXPECT_EQ(view.images()[std::size_t(CViewTree::ImageOf(diffItem))].pixmap(32, 32).toImage(),
              DefaultComponentIcon().pixmap(32, 32).toImage());

    // Component items point to their palette entries; groups carry no data.
    const PaletteItemData* data = CViewTree::DataOf(sumItem);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->tag, "VI_COMPONENTS");
    ASSERT_NE(view.EntryAt(data->paletteIndex), nullptr);
    EXPECT_EQ(view.EntryAt(data->paletteIndex)->clsid, sum);
    EXPECT_EQ(view.EntryAt(data->paletteIndex)->help, "Складывает");
    EXPECT_EQ(CViewTree::DataOf(logic), nullptr);
    // An index past the end gives null instead of reading beyond the entries.
    EXPECT_EQ(view.EntryAt(99), nullptr);
}

// Three ways a group gets its picture: 386 is a number HostIcon knows, 9999 is one it returns a
// null icon for, and the last page has no icon attribute. The last two both end at the default
// group icon.
TEST_F(Palette, GroupsShowTheProgramsIconOfTheirNumber) {
    Folder other;
    other.registerClass("CVPALT.Other.1", false);
    other.write("_IgnoreInfo.inf", "");
    other.write("_LibInfo.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<Library>
  <Page root="Логика" icon="386"><Component name="Прочее" ProgID="CVPALT.Other.1"/></Page>
  <Page root="Без картинки" icon="9999"/>
  <Page root="Без номера"/>
</Library>)");
    // A second pane and catalogue, apart from the fixture's, so that this description does not mix
    // with the one loaded in SetUp.
    CClassView pane;
    LibraryCatalogue own{model, host, &pane};
    own.SetScadaFolder(other.path());
    pane.SetCatalogue(&own);
    own.LoadComponentLibrary();
    auto drawn = [&](const char* item) {
        return FindItem(pane.tree(), QString::fromUtf8(item))->icon(0).pixmap(32, 32).toImage();
    };
    EXPECT_EQ(drawn("Логика"), HostIcon(386).pixmap(32, 32).toImage());
    EXPECT_EQ(drawn("Без картинки"), DefaultGroupIcon().pixmap(32, 32).toImage());
    EXPECT_EQ(drawn("Без номера"), DefaultGroupIcon().pixmap(32, 32).toImage());
    EXPECT_NE(drawn("Логика"), drawn("Без номера"));
    EXPECT_EQ(drawn("Прочее"), DefaultComponentIcon().pixmap(32, 32).toImage());
}

TEST_F(Palette, TheDesignPageGetsEachClasssIconOnce) {
    const auto summed = view.ClassIconImage("CVPALT.Sum.1");
    ASSERT_TRUE(summed);
    ASSERT_EQ(summed->width, 32);
    // Four bytes a pixel, 32 * 32 * 4 = 4096 in all, in the order red, green, blue, alpha.
    ASSERT_EQ(summed->rgba.size(), 32u * 32u * 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(summed->rgba.begin(), summed->rgba.begin() + 4),
              (std::vector<std::uint8_t>{255, 0, 0, 255}));
    // Asked again: the same pixels, not made anew.
    EXPECT_EQ(view.ClassIconImage("CVPALT.Sum.1"), summed);
    // A class without an icon of its own, and one the palette does not list: the default icon.
    const auto plain = view.ClassIconImage("CVPALT.Diff.1");
    const auto unknown = view.ClassIconImage("CVPALT.Nowhere.1");
    ASSERT_TRUE(plain && unknown);
    EXPECT_EQ(plain->rgba, unknown->rgba);
    EXPECT_NE(plain->rgba, summed->rgba);
    IconPixels fallback;
    IconToPixels(DefaultComponentIcon(), fallback, 32);
    // Equality with IconToPixels holds only if the page's pixels use the same layout, bottom row
    // first.
    EXPECT_EQ(plain->rgba, fallback.bytes);
    // A registered class the palette does not list shows the icon its library carries.
    folder.registerClass("CVPALT.Unlisted.1", true);
    // The class was registered after the palette was filled, so its icon can only be found by way
    // of the registry.
    const auto unlisted = view.ClassIconImage("CVPALT.Unlisted.1");
    ASSERT_TRUE(unlisted);
    EXPECT_EQ(unlisted->rgba, summed->rgba);
}

TEST_F(Palette, ALibrarysIconIsReadWhenItIsFirstShownAndThenKept) {
    // Filling the palette read no library file: what the files hold when their
    // icons are first drawn is what shows, in the palette and on the design page.
    folder.write("libCVPALT_Diff_1.so", LibraryFileWithIcon(kRedIcon));
    // The two files swap roles compared with SetUp: Diff had no picture and now has the red one,
    // Sum the reverse. Had the load read the files, both checks below would show the old pictures.
    folder.write("libCVPALT_Sum_1.so", LibraryFileWithIcon(""));
    auto drawn = [&](const char* caption, int size) {
        return FindItem(view.tree(), QString::fromUtf8(caption))->icon(0).pixmap(size, size).toImage();
    };
    EXPECT_EQ(drawn("Разность", 32).pixelColor(2, 2), QColor(255, 0, 0));
    EXPECT_EQ(drawn("Сумма", 32), DefaultComponentIcon().pixmap(32, 32).toImage());
    const auto page = view.ClassIconImage("CVPALT.Diff.1");
    ASSERT_TRUE(page);
    EXPECT_EQ(std::vector<std::uint8_t>(page->rgba.begin(), page->rgba.begin() + 4),
              (std::vector<std::uint8_t>{255, 0, 0, 255}));
    // Read once: what the files hold later shows nowhere, at no size.
    folder.write("libCVPALT_Diff_1.so", LibraryFileWithIcon(""));
    folder.write("libCVPALT_Sum_1.so", LibraryFileWithIcon(kRedIcon));
    // Asked for at 16 after being drawn at 32, so a pixmap cached for one size cannot explain the
    // result; the picture itself must have been kept, and so must the fallback to the default.
    EXPECT_EQ(drawn("Разность", 16).pixelColor(2, 2), QColor(255, 0, 0));
    EXPECT_EQ(drawn("Сумма", 16), DefaultComponentIcon().pixmap(16, 16).toImage());
    // The page menu shows the same icon.
    const PaletteItemData* sumData = CViewTree::DataOf(FindItem(view.tree(), "Сумма"));
    ASSERT_NE(sumData, nullptr);
    EXPECT_EQ(view.EntryIcon(sumData->paletteIndex).pixmap(32, 32).toImage(),
              DefaultComponentIcon().pixmap(32, 32).toImage());
}

TEST_F(Palette, ALongCaptionGoesOnInASecondLineInsteadOfBeingCut) {
    folder.registerClass("CVPALT.Long.1", false);
    QTreeWidgetItem* group = FindItem(view.tree(), "Логика");
    const auto image = view.AppendComponentIcon("");
    QTreeWidgetItem* longItem =
        view.AddComponentItem(group, QString::fromUtf8("Преобразование координат в полярные и обратно"), int(image), 0);
    view.show();
    view.tree().expandAll();
    // Rows have a rectangle only once they are expanded and laid out, so the tree is shown, opened
    // and given its events before visualItemRect is asked.
    QApplication::processEvents();
    const QRect shortRow = view.tree().visualItemRect(FindItem(view.tree(), "Сумма"));
    const QRect longRow = view.tree().visualItemRect(longItem);
    EXPECT_GT(longRow.height(), shortRow.height());
    // The whole caption is inside the tree's width.
    EXPECT_LE(longRow.right(), view.tree().viewport()->width());
}

TEST_F(Palette, AtItsCaptionWidthThePaneShowsEveryWordOfEveryCaption) {
    QTreeWidgetItem* group = FindItem(view.tree(), "Логика");
    view.AddComponentItem(group, QString::fromUtf8("Среднеарифметическое значение массива"), view.AppendComponentIcon(""), 0);
    view.Finish();
    const int narrow = view.CaptionWidth();
    EXPECT_GT(narrow, 260);  // the default width of the pane cuts that word
    // The low height forces a vertical scroll bar, which narrows the viewport. CaptionWidth has to
    // have left room for it, and the last check makes sure the bar really was there.
    view.resize(narrow, 300);  // a scroll bar too
    view.show();
    view.tree().expandAll();
    QApplication::processEvents();
    int checked = 0;
    for (QTreeWidgetItemIterator it(&view.tree()); *it; ++it) {
        const QRect row = view.tree().visualItemRect(*it);
        const QVariant own = (*it)->data(0, Qt::FontRole);
        // An item may carry a font of its own that sets only some attributes; resolve takes the
        // rest from the tree's font, so the word is measured as it is drawn.
        const QFontMetrics metrics(own.isValid() ? own.value<QFont>().resolve(view.tree().font()) : view.tree().font());
        for (const QString& word : (*it)->text(0).split(' ', Qt::SkipEmptyParts)) {
            // A caption may wrap between words but a single word cannot, so the limit is
            // indentation plus icon plus one word.
            EXPECT_LE(row.left() + view.tree().iconSize().width() + metrics.horizontalAdvance(word),
                      view.tree().viewport()->width())
                << word.toStdString();
            ++checked;
        }
    }
    // Guards against a loop that checked nothing: the captions here hold 14 words in all.
    EXPECT_GT(checked, 8);
    EXPECT_TRUE(view.tree().verticalScrollBar()->isVisible());
}

TEST_F(Palette, SearchTable) {
    struct Case {
        const char* text;
        const char* tree;
    };
    // Matching ignores case and finds text anywhere in a caption; groups without a match
    // disappear, and those left are expanded. The cases run on one pane in this order, so the
    // empty text at the end must bring back the collapsed tree after a search that had emptied it.
    const Case cases[] = {
        {"сум",
         "Компоненты ВП Corvane +\n  Логика +\n    Сумма\n  Индикаторы +\n    Лампа СУММЫ\n"},
        {"СУМ",
         "Компоненты ВП Corvane +\n  Логика +\n    Сумма\n  Индикаторы +\n    Лампа СУММЫ\n"},
        {"Прибор", "Компоненты ВП Corvane +\n  Индикаторы +\n    Стрелочный прибор\n"},
        {"ость", "Компоненты ВП Corvane +\n  Логика +\n    Разность\n"},
        // A group's own name is not searched, only the classes under it.
        {"логика", ""},
        {"zzz", ""},
        {"", kFullTree},
    };
    orv::win::ManualClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        view.searchBox().setText(QString::fromUtf8(c.text));
        // Moves the manual clock by the whole delay, so the search runs at once and the test never
        // sleeps.
        clock.advance(CClassView::kSearchDelayMs);
        EXPECT_EQ(Shape(view.tree()), c.tree);
        // The search never changes the full copy.
        EXPECT_EQ(Shape(view.fullCopy()), kFullTree);
    }
}

TEST_F(Palette, SearchWaitsForTheLastKey) {
    orv::win::ManualClock clock;
    const std::string lamp = "Компоненты ВП Corvane +\n  Индикаторы +\n    Лампа СУММЫ\n";
    view.searchBox().setText("л");
    clock.advance(300);
    view.searchBox().setText("ла");
    clock.advance(300);
    view.searchBox().setText("лам");
    // 300 + 300 + 499 = 1099 ms after the first key, but only 499 after the last. The tree is
    // still whole because a new key starts the 500 ms wait again.
    clock.advance(499);
    EXPECT_EQ(Shape(view.tree()), kFullTree);
    clock.advance(1);
    EXPECT_EQ(Shape(view.tree()), lamp);
    // The search ran once: the timer is not left armed.
    view.tree().clear();
    clock.advance(2000);
    EXPECT_EQ(Shape(view.tree()), "");

    // Clearing the box restores the whole tree 500 ms after the last key.
    view.searchBox().setText("лампа");
    clock.advance(500);
    // The items are back although the visible tree had been cleared, so a search does not depend
    // on what that tree held before.
    EXPECT_EQ(Shape(view.tree()), lamp);
    view.searchBox().clear();
    clock.advance(499);
    EXPECT_EQ(Shape(view.tree()), lamp);
    clock.advance(1);
    EXPECT_EQ(Shape(view.tree()), kFullTree);
}

TEST_F(Palette, DraggingAGroupStartsNothing) {
    PaletteDrag& drag = paletteDrag();
    // Marks left in the shared drag state: a refused drag must not touch it, not even to reset it.
    drag.format = "before";
    drag.selection.name = "earlier";
    for (const char* text : {"Логика", "Компоненты ВП Corvane"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(view.OnBeginDrag(FindItem(view.tree(), QString::fromUtf8(text))));
        EXPECT_EQ(drag.format, "before");
        EXPECT_EQ(drag.selection.name, "earlier");
        EXPECT_FALSE(drag.dragging);
        EXPECT_FALSE(drag.pending);
    }
    EXPECT_FALSE(view.OnBeginDrag(nullptr));
    EXPECT_FALSE(drag.dragging);
}

TEST_F(Palette, DraggingAClassMakesItTheSelection) {
    QTreeWidgetItem* item = FindItem(view.tree(), "Разность");
    ASSERT_TRUE(view.OnBeginDrag(item));
    // A reference to the live state, not a copy, so the checks after the button release see what
    // the release changed.
    const PaletteDrag& drag = paletteDrag();
    EXPECT_EQ(drag.format, "VI_COMPONENTS");
    EXPECT_EQ(drag.selection.name, "Разность");
    EXPECT_EQ(drag.selection.progId, "CVPALT.Diff.1");
    EXPECT_TRUE(drag.selection.InDesign);
    // The description gives Разность no inOperate attribute, and a missing one reads as false.
    EXPECT_FALSE(drag.selection.inOperate);
    EXPECT_TRUE(drag.dragging);
    EXPECT_TRUE(drag.pending);
    EXPECT_EQ(view.tree().currentItem(), item);

    // Releasing the button over the tree ends the drag; the placement still waits.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // Sent to the viewport, since that is the widget of an item view that receives mouse events.
    QApplication::sendEvent(view.tree().viewport(), &release);
    EXPECT_FALSE(drag.dragging);
    EXPECT_TRUE(drag.pending);
}

TEST_F(Palette, ClearItemsLeavesNoItemPointingAtThem) {
    // Both trees must be emptied together with the data, because their component items hold
    // pointers to it.
    view.ClearItems();
    EXPECT_EQ(view.tree().topLevelItemCount(), 0);
    EXPECT_EQ(view.fullCopy().topLevelItemCount(), 0);
}

}  // namespace
