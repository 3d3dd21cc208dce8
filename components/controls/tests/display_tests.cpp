// The toggle switch, the label, the static text and the picture through their plugins.
#include <gtest/gtest.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "components/controls/common/switchparts.h"
#include "components/controls/tests/controls_testing.h"
#include "framework/helptext.h"
#include "framework/testing/dialogs.h"

using namespace orv::win;
using controlstest::OnPage;
using orv::com::Variant;

namespace {

// ---- toggle switch ---------------------------------------------------------------------------

TEST(ToggleSwitch, TheGeometryTableAtSeventyPixels) {
    // Both boxes are centred in the 70 pixel square: (70 - 20) / 2 gives 25 for the outer one, (70
    // - 14) / 2 gives 28 for the arc's.
    const auto up = orv::controls::BuildSwitchParts(70, 70, true);
    EXPECT_EQ(up.at("part_1"), (std::vector<float>{25, 25, 20, 20}));
    const auto& arc = up.at("part_3");
    // The arc's first four numbers are its box and are compared as one; the fifth is checked apart
    // because its sign is what changes with the position, -180 up and 180 down.
    EXPECT_EQ(std::vector<float>(arc.begin(), arc.begin() + 4), (std::vector<float>{28, 28, 14, 14}));
    EXPECT_EQ(arc[4], -180);
    const auto down = orv::controls::BuildSwitchParts(70, 70, false);
    EXPECT_EQ(down.at("part_3")[4], 180);
    // The two heights mirror each other about the middle: 70 - 55.51 = 14.49 when up and 55.51
    // when down. They come from float arithmetic, hence the tolerant comparison.
    EXPECT_FLOAT_EQ(up.at("part_2")[1], 70 - 0.793f * 70);
    EXPECT_FLOAT_EQ(down.at("part_2")[1], 0.793f * 70);
}

// The switch on a page. ints() lists the captured values in the order they were sent, so a test
// sees repeats as well as changes.
struct Switch : OnPage {
    explicit Switch(bool operatorView = true) : OnPage("OrvSwitchUpDown", operatorView) {}
    std::vector<int> ints() const {
        std::vector<int> out;
        for (const auto& c : sent(1)) out.push_back(c.value);
        return out;
    }
    void click() {
        // The point is the middle of the 70 by 70 control; press and release at the same spot make
        // one click.
        press(35, 35);
        release(35, 35);
    }
};

TEST(ToggleSwitch, ClicksStatusAndResizeSendThePosition) {
    Switch s;
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_EQ(s.component()->rect().width(), 70);
    // Drops whatever was sent while the control was being set up, so that the list below holds the
    // two clicks alone.
    s.clearSent();
    s.click();
    s.click();
    EXPECT_EQ(s.ints(), (std::vector<int>{1, 0}));
    s.clearSent();
    s.put("Status", std::int32_t(5));
    // A nonzero number is stored as True, not as 5. Putting True afterwards changes nothing in the
    // state, yet it sends again, which is why two ones are expected.
    EXPECT_EQ(s.get("Status"), Variant(orv::com::VariantBool::True));
    s.put("Status", orv::com::VariantBool::True);
    EXPECT_EQ(s.ints(), (std::vector<int>{1, 1}));
    s.clearSent();
    s.put("Color", std::int32_t(0x0000FF));
    // A change of colour concerns the drawing alone and must not reach the output.
    EXPECT_TRUE(s.ints().empty());
    for (bool run : {false, true}) {
        s.run(run);
        s.clearSent();
        // Two real changes of size, 70 to 90 and back, give one send apiece. The value is 1 both
        // times because Status is still True from above, and the result must be the same in edit
        // mode and in a run.
        s.component()->moveWindow({0, 0, 90, 90});
        s.component()->moveWindow({0, 0, 70, 70});
        EXPECT_EQ(s.ints(), (std::vector<int>{1, 1})) << run;
    }
}

TEST(ToggleSwitch, TheLeverStandsUpOrLiesDown) {
    Switch s;
    ASSERT_TRUE(s.ok()) << s.error();
    const QColor page(192, 192, 192);
    s.put("Status", orv::com::VariantBool::True);
    QImage image = s.picture();
    // The first point lies 14 pixels above the centre and the second 18 below it. In either
    // position one of them must be covered by the lever and the other must show bare page, so a
    // lever drawn at both ends fails too.
    EXPECT_FALSE(orv::testing::Near(image.pixelColor(35, 21), page, 10)) << "the lever above the nut";
    EXPECT_TRUE(orv::testing::PixelIs(image, {30, 53}, page)) << "nothing below";
    s.put("Status", orv::com::VariantBool::False);
    image = s.picture();
    EXPECT_TRUE(orv::testing::PixelIs(image, {35, 21}, page)) << "nothing above";
    EXPECT_FALSE(orv::testing::Near(image.pixelColor(30, 53), page, 10)) << "the lever below the nut";
}

// ---- label ---------------------------------------------------------------------------------------

struct Label : OnPage {
    Label() : OnPage("OrvLabelText") {
        // A constructor cannot use ASSERT to stop the test, so a failed set-up just leaves the
        // pins unconnected and the test's own check of ok() reports it.
        if (!ok()) return;
        feed(1, orv::proto::OUT_STRING, orv::proto::VALUE_TEXT);
        capture(2, orv::proto::IN_STRING, orv::proto::VALUE_TEXT);
    }
};

TEST(Label, PassesItsTextOnFollowedByTheHelpText) {
    Label l;
    ASSERT_TRUE(l.ok()) << l.error();
    // Clears the help text first, so that the pushed text can be expected on the output unaltered.
    l.put("sHelpString", std::string());
    l.pushText(1, "Насос");
    // back() on an empty list is undefined, so the test has to stop here if nothing arrived.
    ASSERT_FALSE(l.sent(2).empty());
    EXPECT_EQ(l.sent(2).back().text, "Насос");
    // The pushed text also becomes the property, without the help text that is added on sending.
    EXPECT_EQ(l.get("String"), Variant(std::string("Насос")));
    l.put("sHelpString", std::string("_метка"));
    l.pushText(1, "Клапан");
    EXPECT_EQ(l.sent(2).back().text, "Клапан_метка");
    l.call("SendText");
    EXPECT_EQ(l.sent(2).back().text, "Клапан_метка");
    // A program that sends texts alone leaves the help text off.
    orv::SetHelpTextAppended(false);
    l.call("SendText");
    // The setting is made outside the label and would outlast it, so it is restored straight after
    // the send, before the result is looked at.
    orv::SetHelpTextAppended(true);
    EXPECT_EQ(l.sent(2).back().text, "Клапан");
}

TEST(Label, AlignsFarForAnyOtherTextAndShowsThePageWhenTransparent) {
    Label l;
    ASSERT_TRUE(l.ok()) << l.error();
    ASSERT_EQ(l.component()->rect().width(), 120);
    l.put("String", std::string("ab"));
    // Counts dark pixels as ink. Pure green has a lightness of about 127, above the limit of 100,
    // so the green page used below is never taken for text.
    auto inkIn = [&](const QImage& image, QRect r) {
        return controlstest::count(image, r, [](const QColor& c) { return c.lightness() < 100; });
    };
    // The outer thirds of the 120 pixel width; the middle third is left out because text in it
    // would say nothing about the side.
    const QRect left(0, 0, 40, 30), right(80, 0, 40, 30);
    for (const char* alignment : {"По правому краю", "справа", ""}) {
        l.put("Alignment", std::string(alignment));
        const QImage image = l.picture(0x00FF00);
        EXPECT_EQ(inkIn(image, left), 0) << alignment;
        EXPECT_GT(inkIn(image, right), 0) << alignment;
    }
    l.put("Alignment", std::string("По левому краю"));
    EXPECT_GT(inkIn(l.picture(), left), 0);
    // Transparent: the page's colour, whatever the background; opaque: the background.
    l.put("TextColor", std::int32_t(0x0000FF));
    // Colours carry red in the lowest byte, so 0x0000FF is red. The text is now at the left, which
    // leaves the pixel at x 110 free to show what lies behind it.
    EXPECT_TRUE(orv::testing::PixelIs(l.picture(0x00FF00), {110, 3}, QColor(0, 255, 0)));
    l.put("Transparent", orv::com::VariantBool::False);
    EXPECT_TRUE(orv::testing::PixelIs(l.picture(0x00FF00), {110, 3}, QColor(255, 0, 0)));
}

// ---- static text -----------------------------------------------------------------------------------

TEST(Label, BackgroundsStartAtTheirPersistedDefaultAsMadeAndAsNew) {
    // The label's background is its "TextColor" (white), the static text's
    // its "BackColor" (grey); the value as made is the one a new block loads.
    struct {
        const char* lib;
        // The name differs between the libraries: the same word, "TextColor", is the background in
        // one and the text's colour in the other.
        const char* property;
        std::int32_t colour;
    } cases[] = {{"OrvLabelText", "TextColor", 0xFFFFFF}, {"OrvStdLabelText", "BackColor", 0x808080}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lib);
        std::string error;
        // An empty class id means that registering failed, with the reason in error.
        const std::string clsid = orv::testing::registerComponentLibrary(c.lib, {}, &error);
        ASSERT_FALSE(clsid.empty()) << error;
        auto control = ::createControl(clsid, &error);
        ASSERT_TRUE(control) << error;
        Variant asMade;
        control->getProperty(control->idOfName(c.property), asMade);
        EXPECT_EQ(asMade.to<std::int32_t>(), c.colour);
        // The first reading has to come before this call, since InitNew could overwrite a wrong
        // starting value and hide the difference.
        control->InitNew();
        Variant asNew;
        control->getProperty(control->idOfName(c.property), asNew);
        EXPECT_EQ(asNew.to<std::int32_t>(), c.colour);
    }
}

TEST(StaticText, NoPinsNoRoomOnTheDesignPageAndItsSheet) {
    // The design page is checked separately from the operator page, where the same control takes
    // 140 by 30 pixels.
    OnPage design("OrvStdLabelText", false);
    ASSERT_TRUE(design.ok()) << design.error();
    EXPECT_TRUE(design.component()->m_pins.empty());
    EXPECT_EQ(design.component()->m_standardWidth, 0);
    EXPECT_EQ(design.component()->m_standardHeight, 0);
    OnPage s("OrvStdLabelText");
    ASSERT_TRUE(s.ok()) << s.error();
    EXPECT_EQ(s.component()->rect().width(), 140);
    EXPECT_EQ(s.component()->rect().height(), 30);

    // The answer is arranged before the request is sent: the sheet is modal, so nothing after the
    // send would run until it had been closed.
    orv::testing::WhenModalShows<QDialog>([](QDialog& sheet) {
        EXPECT_EQ(sheet.windowTitle(), "Текст - настройка параметров");
        sheet.findChild<QPlainTextEdit*>()->setPlainText("Давление");
        sheet.accept();
    });
    s.send(orv::proto::WM_ORV_EDIT_SETTINGS);
    EXPECT_EQ(s.get("String"), Variant(std::string("Давление")));
    orv::testing::WhenModalShows<QDialog>([](QDialog& sheet) {
        sheet.findChild<QPlainTextEdit*>()->setPlainText("другое");
        sheet.reject();
    });
    s.send(orv::proto::WM_ORV_EDIT_SETTINGS);
    // The cancelled sheet had its text changed first, so this shows that the edit was discarded
    // and the accepted text kept.
    EXPECT_EQ(s.get("String"), Variant(std::string("Давление")));
}

TEST(StaticText, StyleNamesGiveTheirFontsAndUnknownNamesRegular) {
    OnPage s("OrvStdLabelText");
    ASSERT_TRUE(s.ok()) << s.error();
    s.put("String", std::string("WWWWWW"));
    // Returns the rightmost dark column, or 0 when nothing is drawn. The styles are compared by
    // how far the same text reaches; a blank picture would give 0 for them all and fail the last
    // comparison.
    auto inkWidth = [&](const std::string& style) {
        s.put("TextStyle", style);
        const QImage image = s.picture();
        int right = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).lightness() < 100) right = std::max(right, x);
        return right;
    };
    const int regular = inkWidth("FontStyleRegular");
    // An unknown name falls back to the regular font rather than keeping the style set before or
    // drawing nothing.
    EXPECT_EQ(inkWidth("нет такого"), regular);
    EXPECT_GT(inkWidth("FontStyleBoldItalic"), regular);
}

// ---- picture -----------------------------------------------------------------------------------------

struct Picture : OnPage {
    Picture() : OnPage("OrvPicture") {
        if (ok()) feed(1, orv::proto::OUT_SIGNAL, orv::proto::VALUE_FLOAT);
    }
};

TEST(Picture, ThePinChoosesTheSlot) {
    Picture p;
    ASSERT_TRUE(p.ok()) << p.error();
    // The number is held within the slots 0 to 9: 12 becomes 9 and -3 becomes 0.
    p.pushInt(1, 12);
    EXPECT_EQ(p.get("CurrentPicture"), Variant(std::int32_t(9)));
    p.pushInt(1, -3);
    EXPECT_EQ(p.get("CurrentPicture"), Variant(std::int32_t(0)));
    // The fraction is cut off, not rounded: 2.9 chooses slot 2.
    p.pushFloat(1, 2.9f);
    EXPECT_EQ(p.get("CurrentPicture"), Variant(std::int32_t(2)));
    // A text is ignored even when it reads as a number, so slot 2 from the previous push stays.
    p.pushText(1, "7");
    EXPECT_EQ(p.get("CurrentPicture"), Variant(std::int32_t(2)));
}

TEST(Picture, PureWhiteShowsThePageAndAMissingFileOnlyThePage) {
    QTemporaryDir dir;
    const QString file = dir.filePath("key.png");
    // The left half is pure white and the right half one step off in blue, which shows that the
    // match must be exact. The format has no alpha, so any transparency comes from the colour
    // alone.
    QImage fixture(16, 16, QImage::Format_RGB32);
    fixture.fill(QColor(255, 255, 255));
    for (int y = 0; y < 16; ++y)
        for (int x = 8; x < 16; ++x) fixture.setPixelColor(x, y, QColor(255, 255, 254));
    ASSERT_TRUE(fixture.save(file));
    Picture p;
    ASSERT_TRUE(p.ok()) << p.error();
    ASSERT_EQ(p.component()->rect().width(), 128);
    p.put("pic1_FileName", file.toStdString());
    const QImage image = p.picture(0x0000FF);
    // The 16 pixels are stretched to 128, eight times, which puts the seam at 64. The areas stop 8
    // pixels short of it on both sides, so blending there does not matter. The page colour
    // 0x0000FF is red.
    EXPECT_TRUE(orv::testing::SolidArea(image, QRect(0, 0, 56, 128), QColor(255, 0, 0)));
    EXPECT_TRUE(orv::testing::SolidArea(image, QRect(72, 0, 56, 128), QColor(255, 255, 254)));
    // A picture was showing before, so a solid page also proves that the old one is gone.
    for (const std::string& missing : {std::string(), dir.filePath("none.png").toStdString()}) {
        p.put("pic1_FileName", missing);
        EXPECT_TRUE(orv::testing::SolidArea(p.picture(0x0000FF), QRect(0, 0, 128, 128), QColor(255, 0, 0)));
    }
}

}  // namespace

// ---- stored bags of earlier versions ----------------------------------------------------------

// A bag stored by an earlier version holds values under the names of later
// groups as well (a hand-edited project, a merge): a group newer than the bag
// takes its default, the groups the bag's version knew take the bag's values.
TEST(TextComponents, ABagOfAnEarlierVersionGivesTheLaterGroupsTheirDefaults) {
    struct Property {
        // The name in the bag and the name on the control are separate: "Цвет фона" in the bag is
        // read back as "Transparent".
        const char* persisted;
        const char* name;
        Variant stored;
        Variant fallback;  // the default
        // The first version whose bags are trusted for this property; at an older version the
        // fallback is expected.
        std::uint32_t since;
    };
    struct Case {
        const char* deliverable;
        std::vector<Property> properties;
    };
    // Every stored value differs from its default, such as 30 against 12, so taking the wrong one
    // cannot go unnoticed.
    const std::vector<Case> cases = {
        {"OrvLabelText",
         {{"Размер цифр", "TextSize", Variant(std::int16_t(30)), Variant(std::int16_t(12)), 0x10001},
          {"Надпись в рамке", "Frame", Variant(true), Variant(false), 0x10001}}},
        {"OrvStdLabelText",
         {{"Размер цифр", "TextSize", Variant(std::int16_t(30)), Variant(std::int16_t(12)), 0x10001},
          {"Цвет фона", "Transparent", Variant(false), Variant(true), 0x10001},
          {"Надпись в рамке", "Frame", Variant(true), Variant(false), 0x10002},
          {"Цвет текста", "TextColor", Variant(std::int32_t(255)), Variant(std::int32_t(0)), 0x30001}}},
    };
    for (const Case& c : cases) {
        for (const std::uint32_t version : {0x10000u, 0x10001u, 0x10002u, 0x30001u}) {
            SCOPED_TRACE(std::string(c.deliverable) + " at version " + std::to_string(version));
            // A fresh control for each version, so that nothing loaded in the previous round can
            // pass for a default.
            OnPage s(c.deliverable);
            ASSERT_TRUE(s.ok()) << s.error();
            CPropertyBag bag;
            bag.add(std::string(kVersionProperty), Variant(std::int32_t(version)));
            // All values go in whatever the version, including those of groups the version did not
            // have yet.
            for (const Property& p : c.properties) bag.add(p.persisted, p.stored);
            ASSERT_TRUE(s.control()->Load(bag));
            for (const Property& p : c.properties) {
                // For the static text at 0x10001, the size is the stored 30 and Transparent the
                // stored false, while Frame, since 0x10002, and TextColor, since 0x30001, take
                // their defaults.
                const Variant& want = version >= p.since ? p.stored : p.fallback;
                // Both sides are converted to one integer type, so a single comparison serves the
                // short, boolean and long properties.
                EXPECT_EQ(s.get(p.name).to<std::int32_t>(), want.to<std::int32_t>()) << p.name;
            }
        }
    }
}
