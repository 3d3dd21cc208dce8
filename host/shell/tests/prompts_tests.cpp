#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include "host/shell/prompts.h"

namespace orv::shell {
namespace {

// What the box that showed looked like.
struct SeenBox {
    QWidget* parent = nullptr;
    bool onTop = false;
    bool modal = false;
};

TEST(MessageBoxPrompts, AQuestionAskedOverTheBackdropIsItsOwnAndStaysAboveIt) {
    QWidget frame;
    frame.show();
    QWidget backdrop(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool);
    backdrop.show();
    MessageBoxPrompts prompts;
    SeenBox seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = {box->parentWidget(), box->windowFlags().testFlag(Qt::WindowStaysOnTopHint),
                box->windowModality() == Qt::ApplicationModal};
        box->button(QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(prompts.show(0, "Вы действительно хотите удалить страницу из проекта ?", "Внимание", 0x31), 2);
    EXPECT_EQ(seen.parent, &backdrop);
    EXPECT_TRUE(seen.onTop);
    EXPECT_TRUE(seen.modal);

    // Without the backdrop the box is an ordinary one.
    backdrop.hide();
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        seen = {box->parentWidget(), box->windowFlags().testFlag(Qt::WindowStaysOnTopHint), true};
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(prompts.show(0, "текст", "Corvane", 0), 1);
    EXPECT_NE(seen.parent, &backdrop);
    EXPECT_FALSE(seen.onTop);
}

}  // namespace
}  // namespace orv::shell
