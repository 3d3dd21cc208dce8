// How the started program looks: Qt's own boxes and dialogs in Russian, a
// ribbon with pictures (never the numbered squares that stood in for them)
// and every caption whole at the frame's default size.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "host/app/application.h"
#include "host/app/startup.h"
#include "host/app/tests/filedialog.h"
#include "host/app/tests/programtest.h"
#include "host/files/filecommands.h"
#include "host/ribbon/commandids.h"
#include "host/ribbon/framecommands.h"
#include "host/ribbon/ribbonbar.h"

namespace orv::app {
namespace {

namespace cmd = orv::ribbon::cmd;
using testing::RecordingPrompts;

QString Plain(QString text) { return text.remove('&'); }

class ProgramLook : public testing::ProgramTest {
protected:
    std::unique_ptr<CCorvane2App> start() {
        const auto file = root() / "Stand.cvp";
        testing::writeBytes(file, testing::project("{00000000-0000-0000-0000-000000000001}", "Стенд"));
        auto app = std::make_unique<CCorvane2App>(model, prompts, designer(), std::vector<std::string>{file.string()});
        EXPECT_TRUE(app->DetectStartMode());
        EXPECT_TRUE(app->InitInstance());
        orv::win::processPostedMessages();
        return app;
    }
    RecordingPrompts prompts;
};

// The picture that stood in for image `index` of list `resource` before the
// program had pictures: a coloured rounded square with the index on it.
QImage Placeholder(int resource, int size, int index) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = QColor::fromHsv((index * 47 + resource * 13) % 360, 150, 200);
    painter.setBrush(colour);
    painter.setPen(colour.darker(150));
    painter.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 6.0, size / 6.0);
    QFont font = painter.font();
    font.setPixelSize(std::max(6, size / 2));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::number(index));
    painter.end();
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
}

// Whether the opaque pixels of picture show anywhere in shot.
bool Shows(const QImage& shot, const QImage& picture) {
    const QPoint key(2, picture.height() / 2);  // inside the square's fill
    const QRgb fill = picture.pixel(key);
    for (int y = 0; y + picture.height() <= shot.height(); ++y)
        for (int x = 0; x + picture.width() <= shot.width(); ++x) {
            if ((shot.pixel(x + key.x(), y + key.y()) & 0xFFFFFF) != (fill & 0xFFFFFF)) continue;
            bool same = true;
            for (int py = 0; py < picture.height() && same; ++py)
                for (int px = 0; px < picture.width() && same; ++px) {
                    const QRgb p = picture.pixel(px, py);
                    if (qAlpha(p) == 255) same = (shot.pixel(x + px, y + py) & 0xFFFFFF) == (p & 0xFFFFFF);
                }
            if (same) return true;
        }
    return false;
}

TEST(QtTexts, StandardButtonsSpeakRussian) {
    ASSERT_TRUE(InstallQtTranslations());
    QMessageBox box(QMessageBox::Question, QString::fromUtf8("Внимание"), QString::fromUtf8("Сохранить проект?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(Plain(box.button(QMessageBox::Yes)->text()), QString::fromUtf8("Да"));
    EXPECT_EQ(Plain(box.button(QMessageBox::No)->text()), QString::fromUtf8("Нет"));
    EXPECT_EQ(Plain(box.button(QMessageBox::Cancel)->text()), QString::fromUtf8("Отмена"));
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(Plain(buttons.button(QDialogButtonBox::Cancel)->text()), QString::fromUtf8("Отмена"));
}

TEST_F(ProgramLook, TheOpenDialogSpeaksRussian) {
    ASSERT_TRUE(InstallQtTranslations());
    auto app = start();
    QStringList texts;
    WhenFileDialogShows([&](QFileDialog& d) {
        for (QLabel* label : d.findChildren<QLabel*>())
            if (!label->text().isEmpty()) texts << label->text();
        if (auto* box = d.findChild<QDialogButtonBox*>())
            for (QAbstractButton* b : box->buttons()) texts << Plain(b->text());
        d.reject();
    });
    app->frame()->files().OnFileOpen();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Открыть"))) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Отмена"))) << texts.join('|').toStdString();
    // No English label is left.
    for (const char* english : {"Look in:", "File &name:", "Files of type:", "Open", "Cancel"})
        EXPECT_FALSE(texts.contains(QString::fromLatin1(english))) << english;
    app->ExitInstance();
}

TEST_F(ProgramLook, TheRibbonShowsPicturesAndWholeCaptionsAt1180By760) {
    auto app = start();
    CCorvaneFrame& frame = *app->frame();
    frame.resize(1180, 760);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    orv::ribbon::RibbonBar& ribbon = *frame.ribbon();
    QApplication::processEvents();

    for (int c = 0; c < int(ribbon.categories().size()); ++c) {
        ribbon.SetActiveCategory(c);
        QApplication::processEvents();
        SCOPED_TRACE(ribbon.categories()[std::size_t(c)]->name().toStdString());
        // Every button of the ribbon has a picture, and none is a numbered square.
        const QImage shot = ribbon.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        std::vector<QToolButton*> buttons;
        for (QToolButton* b : ribbon.findChildren<QToolButton*>())
            if (b->isVisible() && b != ribbon.minimizeButton() && !b->menu()) buttons.push_back(b);
        for (QToolBar* bar : ribbon.findChildren<QToolBar*>())
            for (QAction* a : bar->actions()) EXPECT_FALSE(a->icon().isNull()) << a->text().toStdString();
        EXPECT_FALSE(buttons.empty());
        for (QToolButton* b : buttons) EXPECT_FALSE(b->icon().isNull()) << b->text().toStdString();
        for (int resource : {110, 111, 112, 113, 114, 115})
            for (int index = 0; index <= 27; ++index)
                for (int size : {16, 32}) EXPECT_FALSE(Shows(shot, Placeholder(resource, size, index))) << resource << ":" << index;
        // Every caption whole, inside its element and the ribbon.
        for (QWidget* w : ribbon.findChildren<QWidget*>()) {
            if (!w->isVisible() || !(qobject_cast<QAbstractButton*>(w) || qobject_cast<QLabel*>(w))) continue;
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_GE(w->width(), w->sizeHint().width());
            EXPECT_GE(w->height(), w->sizeHint().height());
            EXPECT_TRUE(ribbon.rect().contains(QRect(w->mapTo(&ribbon, QPoint(0, 0)), w->size())));
        }
    }
    EXPECT_TRUE(prompts.texts.empty());
    app->ExitInstance();
}

// The check above finds the numbered squares where they are.
TEST(Placeholders, TheSearchFindsAPlaceholderOnAPicture) {
    QImage shot(200, 60, QImage::Format_ARGB32);
    shot.fill(QColor(191, 219, 255));
    {
        QPainter p(&shot);
        p.drawImage(QPoint(77, 21), Placeholder(110, 16, 6));
    }
    EXPECT_TRUE(Shows(shot, Placeholder(110, 16, 6)));
    EXPECT_FALSE(Shows(shot, Placeholder(110, 16, 7)));
}

}  // namespace
}  // namespace orv::app
