// The combo box through its plugin and its widget: filled from the Data
// property at a run start, from a text or a string array on pin 2, chosen by
// the operator.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>

#include <string>
#include <vector>

#include "framework/helptext.h"
#include "framework/testing/harness.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;

namespace {

struct Combo : orv::testing::ComponentBench {
    Combo() : ComponentBench("OrvComboBox", true) {
        if (!ok()) return;
        capture(1, IN_ALL, VALUE_INT);
        feed(2, OUT_STRING, VALUE_TEXT);
        feeder_ = page().count() - 1;
        orv::win::processPostedMessages();
        auto* child = orv::win::FromHandle(orv::win::GetDlgItem(control()->handle(), 1));
        box = child ? qobject_cast<QComboBox*>(child->widget()) : nullptr;
    }
    std::vector<std::string> items() const {
        std::vector<std::string> out;
        for (int i = 0; i < box->count(); ++i) out.push_back(box->itemText(i).toStdString());
        return out;
    }
    void strings(std::vector<std::string> s) {
        page().component(feeder_)->SendArrayToLinks(1, "", s.data(), static_cast<std::int32_t>(s.size()),
                                                    VALUE_TEXT_ARRAY);
    }
    QComboBox* box = nullptr;

private:
    int feeder_ = -1;
};

TEST(ComboBox, ARunStartFillsItFromTheDataWithTheStoredItemChosen) {
    const struct {
        const char* data;
        std::int32_t position;
        std::vector<std::string> items;
        int chosen;
    } cases[] = {
        {"a;;b", 0, {"a", "b"}, 0},
        {"a;b;c", 7, {"a", "b", "c"}, 2},
        {"x;y", 1, {"x", "y"}, 1},
        {"", 3, {}, -1},
    };
    for (const auto& c : cases) {
        Combo b;
        ASSERT_TRUE(b.ok()) << b.error();
        ASSERT_NE(b.box, nullptr);
        b.put("Data", std::string(c.data));
        b.put("CurrentPosition", c.position);
        EXPECT_FALSE(b.box->isEnabled());
        EXPECT_EQ(b.box->count(), 0) << "in edit mode the list is empty";
        b.run();
        EXPECT_TRUE(b.box->isEnabled());
        EXPECT_EQ(b.items(), c.items) << c.data;
        EXPECT_EQ(b.box->currentIndex(), c.chosen) << c.data;
        EXPECT_EQ(b.get("CurrentPosition"), Variant(std::int32_t(c.chosen))) << c.data;
        EXPECT_TRUE(b.sent(1).empty()) << "a run start sends nothing";
        b.run(false);
        EXPECT_EQ(b.box->count(), 0);
    }
}

TEST(ComboBox, TheOperatorsChoiceGoesOutByTheKindOfList) {
    const struct {
        const char* type;
        int valueType;
        std::string text;
        float number;
    } cases[] = {
        {"Строки", VALUE_TEXT, "12.7", 0},
        {"Численные значения", VALUE_FLOAT, "", 12.7f},
        {"Индексы", VALUE_FLOAT, "", 1},
        {"что-то ещё", VALUE_FLOAT, "", 1},
    };
    for (const auto& c : cases) {
        Combo b;
        ASSERT_TRUE(b.ok()) << b.error();
        b.put("Type", std::string(c.type));
        b.put("Data", std::string("abc;12.7;"));
        b.put("sHelpString", std::string("#7"));
        b.run();
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        QCoreApplication::sendEvent(b.box, &down);  // the operator chooses the next item
        ASSERT_EQ(b.sent(1).size(), 1u) << c.type;
        const auto& s = b.sent(1)[0];
        EXPECT_EQ(s.valueType, c.valueType) << c.type;
        if (c.valueType == VALUE_TEXT) {
            EXPECT_EQ(s.text, orv::WithHelpText(c.text, "#7"));
        } else {
            EXPECT_EQ(s.asFloat(), c.number) << c.type;
            EXPECT_EQ(s.text, "#7");
        }
        EXPECT_EQ(b.call("GetElement"), Variant(std::string("12.7")));
    }
}

TEST(ComboBox, ATextOrAStringArrayOnPin2FillsItAndSends) {
    Combo b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("sHelpString", std::string("#7"));
    b.run();
    // A position past the end chooses the last item the pin brings.
    b.put("CurrentPosition", std::int32_t(5));
    EXPECT_TRUE(b.sent(1).empty());
    b.pushText(2, "red;;green;blue");
    EXPECT_EQ(b.items(), (std::vector<std::string>{"red", "green", "blue"}));
    EXPECT_EQ(b.get("Data"), Variant(std::string("red;green;blue;")));
    ASSERT_EQ(b.sent(1).size(), 1u);
    EXPECT_EQ(b.sent(1)[0].text, orv::WithHelpText("blue", "#7"));

    b.clearSent();
    b.strings({"one", "two"});
    EXPECT_EQ(b.items(), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(b.box->currentIndex(), 1);
    ASSERT_EQ(b.sent(1).size(), 1u);

    // A position set while running chooses and sends; one past the end clears the choice.
    b.clearSent();
    b.put("CurrentPosition", std::int32_t(0));
    ASSERT_EQ(b.sent(1).size(), 1u);
    EXPECT_EQ(b.sent(1)[0].text, orv::WithHelpText("one", "#7"));
    b.clearSent();
    b.call("SetPosition", {Variant(std::int32_t(9))});
    EXPECT_TRUE(b.sent(1).empty());
    EXPECT_EQ(b.box->currentIndex(), -1);
}

}  // namespace
