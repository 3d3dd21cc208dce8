/*
 * Checks the grid control mainly through its dispatch interface and compares the answers with the
 * Qt table behind it. The fixture gives each of its tests a fresh control in a frame window, so
 * sizes and texts set in one test do not reach the next. Presses are imitated by emitting the
 * table's own signal, without a mouse. The last test needs no fixture: it loads the library,
 * registers it and creates the control by class id.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include "platform/com/class_registry.h"
#include "platform/grid/grid_control.h"

using namespace orv;
using namespace orv::grid;
using com::Variant;

namespace {

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(frame.create(0, {0, 0, 600, 400}, 0));
        frame.attachWidget(new QWidget);
        grid = com::Ref<GridControl>(new GridControl());
        ASSERT_TRUE(grid->CreateControlWindow(frame.handle(), {10, 10, 410, 310}, 1));
        grid->showWindow(true);
    }
    // The order is the reverse of SetUp: the control closes while its parent frame still exists,
    // the reference is dropped next, and the frame goes last.
    void TearDown() override {
        grid->Close();
        grid.reset();
        frame.destroy();
    }
    Variant get(com::DispId id, std::vector<Variant> args = {}) {
        Variant r;
        EXPECT_EQ(grid->invoke(id, com::DISPATCH_PROPERTYGET, args, &r), com::S_OK) << id;
        return r;
    }
    // Indexes come first in args and the new value last. The result is returned unchecked, so that
    // a test can expect success or an exception.
    com::HRESULT put(com::DispId id, std::vector<Variant> args) {
        return grid->invoke(id, com::DISPATCH_PROPERTYPUT, args);
    }
    win::Window frame;
    com::Ref<GridControl> grid;
};

TEST_F(GridTest, HasThePublishedDefaultsAndSizesByItsProperties) {
    EXPECT_EQ(get(DISPID_Rows).i4(), 2);
    EXPECT_EQ(get(DISPID_Cols).i4(), 2);
    EXPECT_EQ(get(DISPID_FixedRows).i4(), 1);
    EXPECT_EQ(get(DISPID_FixedCols).i4(), 1);
    EXPECT_EQ(put(DISPID_Rows, {Variant(std::int32_t(5))}), com::S_OK);
    EXPECT_EQ(put(DISPID_Cols, {Variant(std::int32_t(3))}), com::S_OK);
    EXPECT_EQ(grid->table()->rowCount(), 5);
    EXPECT_EQ(put(DISPID_Rows, {Variant(std::int32_t(-1))}), com::DISP_E_EXCEPTION);
    EXPECT_EQ(put(DISPID_FixedRows, {Variant(std::int32_t(9))}), com::DISP_E_EXCEPTION);
    // The table shows inside the control's widget.
    EXPECT_EQ(grid->table()->parentWidget(), grid->widget());
}

TEST_F(GridTest, TextMatrixReadsAndWritesCellsInsideTheGridOnly) {
    // A new grid is 2 by 2, so cell (2, 1) exists only once there are three rows.
    put(DISPID_Rows, {Variant(std::int32_t(3))});
    put(DISPID_Cols, {Variant(std::int32_t(3))});
    EXPECT_EQ(get(DISPID_TextMatrix, {Variant(std::int32_t(2)), Variant(std::int32_t(1))}).str(), "");
    ASSERT_EQ(put(DISPID_TextMatrix, {Variant(std::int32_t(2)), Variant(std::int32_t(1)), Variant("12,5")}), com::S_OK);
    EXPECT_EQ(get(DISPID_TextMatrix, {Variant(std::int32_t(2)), Variant(std::int32_t(1))}).str(), "12,5");
    EXPECT_EQ(grid->TextMatrix(2, 1), "12,5");
    Variant r;
    // Rows run from 0 to 2 here, so row 3 is the first past the end; column 0 is valid, which
    // leaves the row as the only cause.
    EXPECT_EQ(grid->invoke(DISPID_TextMatrix, com::DISPATCH_PROPERTYGET,
                           std::vector<Variant>{Variant(std::int32_t(3)), Variant(std::int32_t(0))}, &r),
              com::DISP_E_EXCEPTION);
    EXPECT_EQ(put(DISPID_TextMatrix, {Variant(std::int32_t(0)), Variant(std::int32_t(-1)), Variant("x")}),
              com::DISP_E_EXCEPTION);
}

TEST_F(GridTest, APressSetsTheMouseCellAndMovesTheCurrentCellOutsideTheFixedOnes) {
    put(DISPID_Rows, {Variant(std::int32_t(4))});
    put(DISPID_Cols, {Variant(std::int32_t(4))});
    emit grid->table()->cellPressed(2, 3);
    EXPECT_EQ(get(DISPID_MouseRow).i4(), 2);
    EXPECT_EQ(get(DISPID_MouseCol).i4(), 3);
    EXPECT_EQ(get(DISPID_Row).i4(), 2);
    EXPECT_EQ(get(DISPID_Col).i4(), 3);
    emit grid->table()->cellPressed(0, 1);  // the header row: the current cell stays
    EXPECT_EQ(get(DISPID_MouseRow).i4(), 0);
    EXPECT_EQ(get(DISPID_Row).i4(), 2);
}

TEST_F(GridTest, CellGeometryIsInTwipsOfTheCurrentCell) {
    put(DISPID_Rows, {Variant(std::int32_t(4))});
    put(DISPID_Cols, {Variant(std::int32_t(4))});
    const int tpp = grid->twipsPerPixel();
    // The division is whole: 96 dots per inch give 15, 144 give 10. The widths below are multiples
    // of it, so converting to pixels and back loses nothing.
    EXPECT_EQ(tpp, 1440 / grid->table()->logicalDpiX());
    put(DISPID_ColWidth, {Variant(std::int32_t(0)), Variant(std::int32_t(60 * tpp))});
    put(DISPID_ColWidth, {Variant(std::int32_t(1)), Variant(std::int32_t(80 * tpp))});
    EXPECT_EQ(get(DISPID_ColWidth, {Variant(std::int32_t(1))}).i4(), 80 * tpp);
    put(DISPID_Row, {Variant(std::int32_t(2))});
    put(DISPID_Col, {Variant(std::int32_t(2))});
    EXPECT_EQ(get(DISPID_CellLeft).i4(), 140 * tpp);
    // Rows 0 and 1 lie above row 2; doubling the height of row 0 relies on both being equally
    // high.
    EXPECT_EQ(get(DISPID_CellTop).i4(), 2 * grid->table()->rowHeight(0) * tpp);
    EXPECT_EQ(get(DISPID_CellHeight).i4(), grid->table()->rowHeight(2) * tpp);
    put(DISPID_ColAlignment, {Variant(std::int32_t(1)), Variant(std::int32_t(4))});
    EXPECT_EQ(get(DISPID_ColAlignment, {Variant(std::int32_t(1))}).i4(), 4);
}

TEST(GridLibrary, TheControlIsCreatedByTheGridsClassId) {
    // The library stays loaded to the end of the process, since the object's code lives in it and
    // must still be there when the reference is released.
    void* library = dlopen(GRID_LIBRARY, RTLD_NOW);
    ASSERT_NE(library, nullptr) << dlerror();
    auto reg = reinterpret_cast<com::HRESULT (*)()>(dlsym(library, "DllRegisterServer"));
    ASSERT_EQ(reg(), com::S_OK);
    com::Ref<com::Dispatch> object;
    std::string error;
    ASSERT_EQ(com::createInstance(kGridClsidText, object, &error), com::S_OK) << error;
    Variant rows;
    EXPECT_EQ(object->getProperty(DISPID_Rows, rows), com::S_OK);
    EXPECT_EQ(rows.i4(), 2);
}

}  // namespace
