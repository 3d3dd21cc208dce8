// The script host: a function of a short program run with one text
// argument, its errors shown in a box, a nested call refused.
#include <gtest/gtest.h>

#include <QInputDialog>
#include <QMessageBox>
#include <QRegularExpression>

#include "components/scripting/common/scripthost.h"
#include "framework/testing/dialogs.h"

using orv::scripting::CScriptControlHost;
using orv::testing::WhenModalShows;
using orv::script::VarType;

namespace {

// The text of the next message box, answered with OK.
std::shared_ptr<QString> answerBox(QString* caption = nullptr) {
    auto text = std::make_shared<QString>();
    WhenModalShows<QMessageBox>([text, caption](QMessageBox& box) {
        *text = box.text();
        if (caption) *caption = box.windowTitle();
        orv::testing::ClickButton(box, QMessageBox::Ok);
    });
    return text;
}

}  // namespace

TEST(ScriptHost, TheDefaultCodeAsksAndReturnsTheAnswer) {
    CScriptControlHost host;
    QString title, label, def;
    orv::script::Variant nested;
    WhenModalShows<QInputDialog>([&](QInputDialog& d) {
        title = d.windowTitle();
        label = d.labelText();
        def = d.textValue();
        // A call while this one waits for the user: refused at once, nothing shown.
        nested = host.CallFunction("Initialization", "again");
        d.setTextValue("Ответ");
        d.accept();
    });
    const auto result = host.CallFunction("Initialization", "Название");
    EXPECT_EQ(title, "Название");
    EXPECT_EQ(label, "");
    EXPECT_EQ(def, "Текст комментария");
    EXPECT_EQ(result.type(), VarType::String);
    EXPECT_EQ(result.toString(), "Ответ");
    EXPECT_EQ(nested.type(), VarType::String);
    EXPECT_EQ(nested.toString(), "");
    EXPECT_FALSE(host.busy());
}

TEST(ScriptHost, ErrorsShowInABoxAndTheNextCallWorks) {
    CScriptControlHost host;
    host.code = "Function F(p)\nF = (1 +\nEnd Function\n";
    QString caption;
    auto text = answerBox(&caption);
    EXPECT_TRUE(host.CallFunction("F", "x").isEmpty());
    EXPECT_EQ(caption, "Orv.Assistant");
    EXPECT_TRUE(QRegularExpression("^Error \\([0-9a-f]{8}\\)\\t.+\\t Строка 2$").match(*text).hasMatch()) << text->toStdString();

    // A function the code does not define: the engine names no source.
    host.code = CScriptControlHost::kDefaultCode;
    text = answerBox();
    EXPECT_TRUE(host.CallFunction("Missing", "x").isEmpty());
    EXPECT_TRUE(text->startsWith("Ошибка выполнения сценария:\n")) << text->toStdString();
    EXPECT_TRUE(text->endsWith("функцию- Missing")) << text->toStdString();

    // A run-time error carries its line too; every call starts from a reset engine.
    host.code = "Function G(p)\nDim a\na = 1\nG = a / 0\nEnd Function\n";
    text = answerBox();
    EXPECT_TRUE(host.CallFunction("G", "x").isEmpty());
    EXPECT_TRUE(text->endsWith("\t Строка 4")) << text->toStdString();

    host.code = "Function G(p)\nG = p & \"!\"\nEnd Function\n";
    EXPECT_EQ(host.CallFunction("G", "ok").toString(), "ok!");
}
