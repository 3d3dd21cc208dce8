// Pin declarations: the design box from the pin count, hit rectangles by
// direction, colours, and the link ends that follow the box.

#include <gtest/gtest.h>

#include "host/model/common.h"

using namespace orv::proto;

namespace {

class RecordTest : public ::testing::Test {
protected:
    RecordTest() {
        // The record stands outside model.components and reaches the model through this pointer.
        // Its links find it by GUID, so it needs one of its own.
        record.model = &model;
        record.guid = orv::com::Guid::create();
        record.rect = {100, 200, 162, 250};
    }
    void declare(int id, int direction, int type = IN_SIGNAL, float x = 0, float y = 0.5f) {
        record.SetPin(id, "p", "c", x, y, direction, type, VALUE_FLOAT, false, false);
    }
    CCommon model;
    ComponentRecord record;
};

// The heights fit 20 + 16 * n for the longer side n, with 52 as the least: 3 pins give 68, 10 give
// 180, and 0 to 2 give 52. The wide flag changes the width to 180 and leaves the height rule
// alone.
TEST_F(RecordTest, BoxHeightFollowsTheLongerSide) {
    struct Case {
        int inputs, outputs;
        bool wide;
        int height, width;
    };
    const Case cases[] = {
        {0, 0, false, 52, 62}, {1, 0, false, 52, 62}, {2, 2, false, 52, 62}, {3, 0, false, 68, 62},
        {1, 3, false, 68, 62}, {0, 10, false, 180, 62}, {2, 1, true, 52, 180}, {10, 4, true, 180, 180},
    };
    for (const Case& c : cases) {
        ComponentRecord r;
        r.model = &model;
        r.rect = {10, -300, 72, -250};
        r.wideBox = c.wide;
        // Ids run on from the inputs into the outputs without a gap, because a gap would end the
        // pin count early.
        int id = 1;
        for (int i = 0; i < c.inputs; ++i) r.SetPin(id++, "", "", 0, 0.5f, PIN_INPUT, IN_SIGNAL, 1, false, false);
        for (int i = 0; i < c.outputs; ++i) r.SetPin(id++, "", "", 1, 0.5f, PIN_OUTPUT, OUT_SIGNAL, 1, false, false);
        // With no pins nothing has called SetPin, so the layout has to be asked for directly.
        if (id == 1) r.UpdateLayout();
        EXPECT_EQ(r.rect.height(), c.height) << c.inputs << "/" << c.outputs;
        EXPECT_EQ(r.rect.width(), c.width) << c.inputs << "/" << c.outputs;
        // The top edge stays put, so a change of height moves the bottom edge.
        EXPECT_EQ(r.rect.top, -300);
        EXPECT_EQ(r.startRect, r.rect);
    }
}

TEST_F(RecordTest, PinsAreCountedUpToTheFirstUndeclared) {
    declare(1, PIN_INPUT);
    declare(2, PIN_INPUT);
    declare(4, PIN_INPUT);
    // Id 3 is missing, so only pins 1 and 2 count. Once it is declared, pin 4 counts too, and four
    // inputs give 20 + 16 * 4 = 84.
    EXPECT_EQ(record.rect.height(), 52);  // three inputs would give 68
    declare(3, PIN_INPUT);
    EXPECT_EQ(record.rect.height(), 84);
}

TEST_F(RecordTest, HitRectanglesByDirection) {
    // Box 62 x 50 at (100, 200); the rectangle is worked out from the box
    // before the declaration lays it out again.
    struct Case {
        int direction;
        float x, y;
        ModelRect hit;
    };
    // Each rectangle runs 10 inwards from the pin's edge and 4 to either side of its centre. For
    // the input, Y = (1 - 0.5) * 50 = 25, so it spans 221 to 229 and x 100 to 110.
    const Case cases[] = {
        {PIN_INPUT, 0.0f, 0.5f, {100, 221, 110, 229}},           // Y = 25
        {PIN_OUTPUT, 1.0f, 0.5f, {152, 221, 162, 229}},          // X = 62
        {PIN_MANAGER_OUTPUT, 0.5f, 1.0f, {127, 200, 135, 210}},  // X = 31, at the top
        {PIN_MANAGER_INPUT, 0.5f, 0.0f, {127, 240, 135, 250}},   // Y = 50
    };
    for (const Case& c : cases) {
        // Each case needs a fresh record: a declaration leaves the box 52 high instead of 50,
        // which would shift the next case's Y.
        ComponentRecord r;
        r.model = &model;
        r.rect = {100, 200, 162, 250};
        r.SetPin(1, "", "", c.x, c.y, c.direction, IN_SIGNAL, 1, false, false);
        EXPECT_EQ(r.pin(1)->hitRect, c.hit) << c.direction;
        // The pin keeps y flipped, measured from the top of the box, while callers pass it
        // measured from the bottom.
        EXPECT_FLOAT_EQ(r.pin(1)->y, 1.0f - c.y);
    }
    // Another direction leaves the rectangle as it was.
    declare(1, PIN_OUTPUT, OUT_SIGNAL, 1.0f, 0.5f);
    const ModelRect before = record.pin(1)->hitRect;
    declare(1, 3, OUT_SIGNAL, 0.2f, 0.2f);
    EXPECT_EQ(record.pin(1)->hitRect, before);
}

TEST_F(RecordTest, DeclarationStoresThePinAndItsColours) {
    // Declaring the highest id first stretches the list to 250 entries; those below exist but stay
    // undeclared.
    declare(250, PIN_INPUT, IN_BOOL, 0.0f, 0.25f);
    const PinRecord* p = record.pin(250);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->id, 250);
    EXPECT_EQ(p->spare, 0xFFFF);
    EXPECT_TRUE(p->declared);
    EXPECT_EQ(p->lineColor, 0x000080u);
    EXPECT_EQ(p->fillColor, 0xA6A6FFu);
    EXPECT_EQ(p->normalFillColor, 0xA6A6FFu);
    EXPECT_EQ(p->letter, "B");

    // Ids outside 1 to 250 are ignored.
    declare(0, PIN_INPUT);
    declare(251, PIN_INPUT);
    EXPECT_EQ(record.pins.size(), 250u);

    // Types 25 and 26 keep the colours the pin had; the letter is cleared.
    declare(250, PIN_INPUT, IN_DOUBLE);
    EXPECT_EQ(record.pin(250)->lineColor, 0x000080u);
    EXPECT_EQ(record.pin(250)->fillColor, 0xA6A6FFu);
    EXPECT_EQ(record.pin(250)->letter, "");

    // Direction 0 with type 0 is not a declaration.
    declare(5, 0, 0);
    EXPECT_FALSE(record.pin(5)->declared);
}

TEST_F(RecordTest, WhileLoadingTheBoxKeepsItsGeometry) {
    record.startRect = {1, 2, 3, 4};
    model.loading = true;
    // Five inputs would make the box 100 high if the layout ran; while loading, only the pins are
    // stored.
    for (int id = 1; id <= 5; ++id) declare(id, PIN_INPUT);
    EXPECT_EQ(record.rect, (ModelRect{100, 200, 162, 250}));
    EXPECT_EQ(record.startRect, (ModelRect{1, 2, 3, 4}));
    EXPECT_TRUE(record.pin(5)->declared);
}

TEST_F(RecordTest, LayoutMovesTheSecondEndsOfItsLinks) {
    const int in = model.AddLinkRecord(nullptr), out = model.AddLinkRecord(nullptr);
    model.components[std::size_t(in)].link.secondHostGuid = record.guid;
    model.components[std::size_t(in)].link.secondPin = 2;
    model.components[std::size_t(out)].link.firstHostGuid = record.guid;
    model.components[std::size_t(out)].link.firstPin = 2;
    // The GUIDs were written straight into the fields, so the lookup has to be refreshed before
    // the record can find its links.
    model.Reindex(in);
    model.Reindex(out);

    declare(1, PIN_INPUT, IN_SIGNAL, 0.0f, 0.25f);
    declare(2, PIN_INPUT, IN_SIGNAL, 0.0f, 0.75f);
    // Box (100, 200) 62 x 52: pin 2 at x 0, y 1 - 0.75.
    const auto& p = model.components[std::size_t(in)].link.secondPoint;
    EXPECT_FLOAT_EQ(p[0], 100.0f);
    EXPECT_FLOAT_EQ(p[1], 0.25f * 52 + 200);
    // This link has the record at its first end, so its second point keeps its initial zero.
    EXPECT_FLOAT_EQ(model.components[std::size_t(out)].link.secondPoint[0], 0.0f);
}

}  // namespace
