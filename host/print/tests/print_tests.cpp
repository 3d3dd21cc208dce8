// Printing from the real program with the demo open: the page shown goes to
// a PDF file, which poppler's tools read back; print, quick print and the
// preview through the frame's commands.

#include <gtest/gtest.h>

#include <QDialog>
#include <QDir>
#include <QImage>
#include <QMdiArea>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QStandardPaths>

#include "host/app/application.h"
#include "host/app/tests/programtest.h"
#include "host/pages/childframe.h"
#include "host/pages/pagearea.h"
#include "host/print/pageprinter.h"
#include "host/ribbon/commandids.h"
#include "host/ribbon/framecommands.h"

namespace orv::print {
namespace {

namespace cmd = orv::ribbon::cmd;
using orv::pages::CChildFrame;

class RecordingPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned) override {
        shown.push_back(text);
        return kIdOk;
    }
    std::vector<std::string> shown;
};

// The share of the first page's pixels that are not white, at 40 dpi; -1 when it cannot be read.
double InkOnFirstPage(const QString& pdf) {
    const QString stem = pdf + "-page";
    if (QProcess::execute("pdftoppm", {"-png", "-r", "40", "-f", "1", "-l", "1", "-singlefile", pdf, stem}) != 0)
        return -1;
    const QImage page(stem + ".png");
    if (page.isNull()) return -1;
    int ink = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (QColor(page.pixel(x, y)).lightness() < 245) ++ink;
    return double(ink) / double(page.width() * page.height());
}

QString TextOf(const QString& pdf) {
    QProcess p;
    p.start("pdftotext", {"-layout", pdf, "-"});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PrintTest : public orv::app::testing::ProgramTest {
protected:
    void SetUp() override {
#ifndef COMPONENT_DIR
        GTEST_SKIP() << "the logic component libraries are not part of this build";
#else
        if (QStandardPaths::findExecutable("pdftoppm").isEmpty() || QStandardPaths::findExecutable("pdftotext").isEmpty())
            GTEST_SKIP() << "poppler-utils (pdftoppm, pdftotext) are not installed";
        ProgramTest::SetUp();
        for (const char* block : {"OrvTimer", "OrvIncrement", "ORVConst", "OrvSum", "OrvComparison", "OrvFloatToStr"})
            orv::app::testing::registerLibrary((std::string(COMPONENT_DIR) + "/lib" + block + ".so").c_str());
        const auto file = root() / "demo.cvp";
        std::filesystem::copy_file(DEMO_PROJECT, file);
        app = std::make_unique<orv::app::CCorvane2App>(model, prompts, designer(), std::vector<std::string>{file.string()});
        ASSERT_TRUE(app->DetectStartMode());
        ASSERT_TRUE(app->InitInstance());
        orv::win::processPostedMessages();
        ASSERT_EQ(model.pages.size(), 2u);
        app->frame()->resize(1180, 760);
        app->frame()->show();
        QDir().mkpath(PRINT_ARTEFACTS);
#endif
    }
    void TearDown() override {
        if (app) app->ExitInstance();
        app.reset();
        ProgramTest::TearDown();
    }
    // Page n made the current page, showing its design or its operator interface.
    CChildFrame& show(int n, const char* kind) {
        CChildFrame* page = orv::pages::PageFrame(model, n);
        EXPECT_NE(page, nullptr);
        app->frame()->mdiArea()->setActiveSubWindow(page);
        page->SetKind(kind);
        QApplication::processEvents();
        return *page;
    }
    QString pdf(const char* name) const { return QString(PRINT_ARTEFACTS) + "/" + name + ".pdf"; }
    // Page n, showing kind, printed to the PDF file of name; the file.
    QString printed(int n, const char* kind, const char* name) {
        CChildFrame& page = show(n, kind);
        QPrinter printer(QPrinter::HighResolution);
        const QString file = pdf(name);
        ToPdf(printer, file);
        EXPECT_TRUE(PrintPage(printer, page, model));
        return file;
    }
    static void ToPdf(QPrinter& printer, const QString& file) {
        QFile::remove(file);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file);
    }

    RecordingPrompts prompts;
    std::unique_ptr<orv::app::CCorvane2App> app;
};

TEST_F(PrintTest, TheDemosDesignPagePrintsWithItsComponentsAndTheirCaptions) {
    const QString file = printed(0, CChildFrame::kDesign, "design-page");
    EXPECT_GT(InkOnFirstPage(file), 0.01);
    const QString text = TextOf(file);
    // The blocks' captions, and on the markers of the links to the other page the captions of their ends there.
    for (const char* caption : {"Инкрементирование_1", "Константа_1", "Константа_2", "Таймер_1", "Сложение_1"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(caption))) << caption << "\n" << text.toStdString();
    // The operator copies are not on the design page.
    EXPECT_FALSE(text.contains(QString::fromUtf8("Таймер_0")));
}

TEST_F(PrintTest, TheOperatorPagePrintsAsItShows) {
    const QString file = printed(1, CChildFrame::kOperate, "operator-page");
    // The page's grid on its background.
    EXPECT_GT(InkOnFirstPage(file), 0.05);
}

TEST_F(PrintTest, TheFramesCommandsPrintTheCurrentPage) {
    show(0, CChildFrame::kDesign);
    PagePrinter& printer = *app->printer();
    orv::ribbon::CommandTable& table = app->frame()->commands().table();
    for (int id : {cmd::kPrint, cmd::kQuickPrint, cmd::kPrintPreview}) EXPECT_TRUE(table.State(id).enabled) << id;

    // Print (Ctrl+P): the dialog's choice, a PDF file here.
    const QString file = pdf("print-command");
    printer.askPrinter = [&](QPrinter& p) {
        ToPdf(p, file);
        return true;
    };
    ASSERT_TRUE(table.Execute(cmd::kPrint));
    EXPECT_TRUE(TextOf(file).contains(QString::fromUtf8("Константа_1")));
    // A cancelled dialog prints nothing.
    QFile::remove(file);
    printer.askPrinter = [](QPrinter&) { return false; };
    table.Execute(cmd::kPrint);
    EXPECT_FALSE(QFile::exists(file));

    // The preview shows the page; the command is checked while it shows.
    int pages = -1;
    bool checked = false;
    printer.previewShownHook = [&](QWidget& preview) {
        if (auto* widget = preview.findChild<QPrintPreviewWidget*>()) {
            widget->updatePreview();
            pages = widget->pageCount();
        }
        checked = printer.previewShown();
        static_cast<QDialog&>(preview).reject();
    };
    ASSERT_TRUE(table.Execute(cmd::kPrintPreview));
    EXPECT_EQ(pages, 1);
    EXPECT_TRUE(checked);
    EXPECT_FALSE(printer.previewShown());

    // Quick print goes to the default printer; without one the user is told.
    if (!QPrinterInfo::defaultPrinter().isNull()) GTEST_SKIP() << "this machine has a default printer";
    table.Execute(cmd::kQuickPrint);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0], kNoPrinterText);
}

TEST_F(PrintTest, WithoutAPageNothingIsOffered) {
    orv::ribbon::CommandTable& table = app->frame()->commands().table();
    orv::pages::DeleteAllPages(app->frame()->pages()->context());
    QApplication::processEvents();
    for (int id : {cmd::kPrint, cmd::kQuickPrint, cmd::kPrintPreview}) EXPECT_FALSE(table.State(id).enabled) << id;
}

}  // namespace
}  // namespace orv::print
