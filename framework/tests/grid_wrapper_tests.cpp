// The grid wrapper with its in-place editor, against the grid control
// stand-in (libGridCtrl.so), and the font-style lookup.

#include <gtest/gtest.h>

#include <QTableWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

#include "framework/fontstyle.h"
#include "framework/msflexgrid.h"
#include "framework/tests/outside_controls.h"
#include "platform/win/window.h"

namespace {

// Gives each test a fresh page holding a grid of 4 rows and 3 columns. A cell's text is its own
// position, so "r2c1" read back proves which cell it came from; only (3, 2) is empty. The control
// is registered once for the whole suite.
class GridWrapperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registration() = orv::testing::registerOutsideControl("libGridCtrl.so"); }
    // A function-local static, so SetUpTestSuite can fill it and each SetUp can read it; an empty
    // string means the registration worked.
    static std::string& registration() {
        static std::string error;
        return error;
    }
    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test runs on a grid that was
        // never created.
        ASSERT_TRUE(registration().empty()) << registration();
        ASSERT_TRUE(page.create(0, {0, 0, 640, 480}, 0));
        page.attachWidget(new QWidget);
        ASSERT_TRUE(grid.Create("", true, {5, 5, 505, 405}, page.handle(), 1));
        grid.SetProperty(GRID_Rows, 4);
        grid.SetProperty(GRID_Cols, 3);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) grid.SetCellText(r, c, "r" + std::to_string(r) + "c" + std::to_string(c));
        grid.SetCellText(3, 2, "");
    }
    void TearDown() override { page.destroy(); }

    // The user presses a cell of the grid.
    void press(int row, int column) {
        // Emits the table's own signal instead of sending a mouse event, so pixel positions play
        // no part. A failed ASSERT returns from this helper only; the calling test goes on.
        auto* table = grid.Control()->widget()->findChild<QTableWidget*>();
        ASSERT_NE(table, nullptr);
        emit table->cellPressed(row, column);
    }
    std::string editorText() const { return grid.Editor()->toPlainText().toStdString(); }

    // TearDown destroys the page's window before either member is destructed, so the wrapper has
    // to outlive its grid in each test.
    orv::win::Window page;
    CMSFlexGrid grid;
};

// Row 0 is a header as long as GRID_FixedRows is not set to 0, and its column makes no difference.
TEST_F(GridWrapperTest, APressOnTheHeaderRowOpensNoEditor) {
    for (int column : {0, 1, 2}) {
        press(0, column);
        grid.BeginCellEdit();
        EXPECT_FALSE(grid.IsEditing()) << column;
    }
    EXPECT_EQ(grid.GetCellText(0, 1), "r0c1");
}

TEST_F(GridWrapperTest, TheEditorOpensOverThePressedCellWithItsTextSelected) {
    press(1, 1);
    grid.BeginCellEdit();
    ASSERT_TRUE(grid.IsEditing());
    EXPECT_EQ(editorText(), "r1c1");
    EXPECT_EQ(grid.Editor()->textCursor().selectedText().toStdString(), "r1c1");
    EXPECT_EQ(grid.Editor()->font().family(), "Curier New");
    EXPECT_EQ(grid.Editor()->font().pixelSize(), 14);
    EXPECT_EQ(grid.EditRow(), 1);
    EXPECT_EQ(grid.EditColumn(), 1);
    // A child window of the grid with control id 2, placed over the cell less 3 pixels.
    orv::win::Window* editor = grid.EditorWindow();
    EXPECT_EQ(orv::win::GetDlgItem(grid.Control()->handle(), 2), editor->handle());
    EXPECT_TRUE(editor->isVisible());
    // Cell geometry comes in twips, 1440 to the inch, and the window's in pixels. At 96 dpi tpp is
    // 15, so a cell left of 990 twips is pixel 66 and the editor starts at 63. Only the position
    // is shifted by 3; the size stays the cell's.
    const int tpp = 1440 / grid.Control()->widget()->logicalDpiX();
    EXPECT_EQ(editor->rect().left, grid.GetProperty(GRID_CellLeft) / tpp - 3);
    EXPECT_EQ(editor->rect().top, grid.GetProperty(GRID_CellTop) / tpp - 3);
    EXPECT_EQ(editor->rect().width(), grid.GetProperty(GRID_CellWidth) / tpp);
    EXPECT_EQ(editor->rect().height(), grid.GetProperty(GRID_CellHeight) / tpp);

    grid.Editor()->setPlainText("12,5");
    grid.EndCellEdit();
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(grid.GetCellText(1, 1), "12,5");
    // The id finds nothing again, so the editor's window is gone and not merely hidden.
    EXPECT_TRUE(orv::win::GetDlgItem(grid.Control()->handle(), 2) == 0);
}

TEST_F(GridWrapperTest, PressingASecondCellWritesTheFirstBackBeforeTheNewEditorOpens) {
    press(1, 1);
    grid.BeginCellEdit();
    grid.Editor()->setPlainText("first");
    // No EndCellEdit stands between the two edits: pressing and beginning anew has to write
    // "first" back by itself.
    press(2, 2);
    grid.BeginCellEdit();
    EXPECT_EQ(grid.GetCellText(1, 1), "first");
    ASSERT_TRUE(grid.IsEditing());
    EXPECT_EQ(editorText(), "r2c2");
    // One child means the first editor's window did not stay behind. A grid without a handle
    // counts as 0 and fails.
    EXPECT_EQ(grid.Control()->handle() ? grid.Control()->children().size() : 0u, 1u);

    // A press on the header column ends the edit and opens none.
    grid.Editor()->setPlainText("second");
    press(3, 0);
    grid.BeginCellEdit();
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(grid.GetCellText(2, 2), "second");
}

TEST_F(GridWrapperTest, EmptyAndUntouchedCellsAndTheLossOfFocus) {
    press(3, 2);
    grid.BeginCellEdit();
    EXPECT_EQ(editorText(), "");
    // Losing the focus ends the edit just as EndCellEdit does; an empty text goes back as empty.
    grid.OnKillFocus();
    EXPECT_FALSE(grid.IsEditing());
    EXPECT_EQ(grid.GetCellText(3, 2), "");
    press(2, 1);
    grid.BeginCellEdit();
    grid.EndCellEdit();
    EXPECT_EQ(grid.GetCellText(2, 1), "r2c1");
    grid.EndCellEdit();  // nothing open: nothing happens
}

TEST_F(GridWrapperTest, WithoutFixedRowsOrColumnsEveryCellEdits) {
    grid.SetProperty(GRID_FixedRows, 0);
    grid.SetProperty(GRID_FixedCols, 0);
    press(0, 0);
    grid.BeginCellEdit();
    ASSERT_TRUE(grid.IsEditing());
    EXPECT_EQ(editorText(), "r0c0");
    grid.Editor()->setPlainText("corner");
    grid.EndCellEdit();
    EXPECT_EQ(grid.GetCellText(0, 0), "corner");
}

TEST_F(GridWrapperTest, TheGridGoingFirstLeavesTheWrapperSafe) {
    press(1, 2);
    grid.BeginCellEdit();
    // The edit is still open here, so the EndCellEdit below has neither an editor to read nor a
    // cell to write. TearDown destroys the page a second time.
    page.destroy();  // the page takes the grid and the editor with it
    grid.EndCellEdit();
    EXPECT_FALSE(grid.IsEditing());
}

// The match is exact: other case, a trailing blank or a shortened name gives 0. That is also the
// value of "FontStyleRegular", so a caller cannot tell an unknown name from the regular style.
// Bold and italic combine as bits, 1 + 2 = 3.
TEST(FontStyleFromName, GivesTheStyleOfEachExactName) {
    struct Case {
        const char* name;
        int style;
    } cases[] = {{"FontStyleRegular", 0},   {"FontStyleBold", 1},       {"FontStyleItalic", 2},
                 {"FontStyleBoldItalic", 3}, {"FontStyleUnderline", 4},  {"FontStyleStrikeout", 8},
                 {"fontstylebold", 0},       {"FONTSTYLEITALIC", 0},     {"", 0},
                 {"FontStyleBold ", 0},      {"Bold", 0}};
    for (const auto& c : cases) EXPECT_EQ(FontStyleFromName(c.name), c.style) << '"' << c.name << '"';
}

}  // namespace
