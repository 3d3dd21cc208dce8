// The database table's report view and printing through its plugin on
// SQLite: the HTML file it writes (UTF-8, said so, local time, a folder of
// each instance's own), the buttons of the two views, and the print preview
// printing to a PDF file.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "components/io/tests/dbtable/dbtable_testing.h"
#include "framework/testing/dialogs.h"

namespace dbtabletest {
namespace {

// The process's time zone for as long as it lives.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        // The value is copied before setenv runs, because setenv may invalidate the pointer getenv
        // returned.
        if (const char* was = std::getenv("TZ")) before_ = was;
        setenv("TZ", tz, 1);
        // localtime_r need not look at TZ again by itself, so tzset makes the new zone take
        // effect.
        tzset();
    }
    ~TimeZone() {
        // A TZ that was not set is removed again, since an empty TZ would not mean the same as
        // none.
        if (before_)
            setenv("TZ", before_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    // Holds no value when TZ was not set at all.
    std::optional<std::string> before_;
};

// Reads in binary mode, so the byte order mark and the CR LF pairs arrive as they stand on disk. A
// file that cannot be opened gives an empty text.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// pdfinfo's page count of the file; -1 when it cannot tell.
int PdfPages(const std::string& file) {
    // popen succeeds once the shell starts, even if pdfinfo is not installed; then no line comes
    // and the result stays -1.
    FILE* pipe = popen(("pdfinfo '" + file + "' 2>/dev/null").c_str(), "r");
    if (!pipe) return -1;
    char line[512];
    int pages = -1;
    // Lines that do not match leave pages untouched, and the blank in the format takes any run of
    // spaces before the number.
    while (std::fgets(line, sizeof line, pipe))
        if (std::sscanf(line, "Pages: %d", &pages) == 1) break;
    pclose(pipe);
    return pages;
}

class ReportTest : public TableTest {
protected:
    // The file the report view shows.
    std::string ShownFile() { return c().report() ? c().report()->source().toLocalFile().toStdString() : ""; }
};
INSTANTIATE_TEST_SUITE_P(Drivers, ReportTest, ::testing::Values(std::string(orv::io::kSqliteDriver)), DriverCaseName);

TEST_P(ReportTest, TheReportHoldsAHeaderRowAndEveryStoredRowOnItsColour) {
    // POSIX counts the offset westward, so NOV-7 is seven hours ahead of UTC. It stands first, so
    // the report's time and the mktime calls below use the same zone.
    const TimeZone novosibirsk("NOV-7");
    // This row has each character the report must escape, and its second cell matches the warning
    // keyword set below.
    Add({"1 < 2 & \"3\" > 0", "warn"});
    Add({"plain", "text"});
    Add({"third", "row"});
    c().put("WarningKey1", Variant(std::string("warn")));
    c().run();
    SwitchOn();
    c().viewButton()->click();
    ASSERT_NE(c().report(), nullptr);
    EXPECT_TRUE(c().report()->isVisibleTo(c().panel));
    EXPECT_FALSE(c().list()->isVisibleTo(c().panel));
    const std::string file = ShownFile();
    ASSERT_FALSE(file.empty());
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);

    const std::string text = FileText(file);
    // rfind from position 0 can match only at the very start, so the byte order mark has to be the
    // first thing in the file.
    ASSERT_EQ(text.rfind("\xEF\xBB\xBF<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
                         "charset=UTF-8\"/><body>\r\n",
                         0),
              0u)
        << text.substr(0, 200);
    EXPECT_EQ(text.find('\n') - 1, text.find("\r\n")) << "line ends are CR LF";
    const std::string header = "<tr bgcolor=#AAAAAA>\r\n<td width=200>a</td>\r\n<td>b</td>\r\n</tr>";
    // The matching row takes the warning colour 0xFFFF, whose low byte is red: red 255, green 255,
    // blue 0 gives #FFFF00. The other two alternate by their place in the list, so the second row
    // is grey and the third white.
    const std::string rows = "<tr bgcolor=#FFFF00>\r\n<td>1 &lt; 2 &amp; &quot;3&quot; &gt; 0</td>\r\n<td>warn</td>\r\n</tr>\r\n"
                             "<tr bgcolor=#F8F8F8>\r\n<td>plain</td>\r\n<td>text</td>\r\n</tr>\r\n"
                             "<tr bgcolor=#FFFFFF>\r\n<td>third</td>\r\n<td>row</td>\r\n</tr>\r\n"
                             "</table></body></html>";
    EXPECT_NE(text.find(header + rows), std::string::npos) << text;

    // The title's time is the local time of the stand (here seven hours ahead of UTC).
    const std::string title = "Дата и время составления отчета - ";
    const std::size_t at = text.find(title);
    ASSERT_NE(at, std::string::npos);
    // "<body>" and CR LF make 8 bytes, so the title follows them directly.
    EXPECT_EQ(text.find("<body>\r\n"), at - 8) << "the title stands before the table";
    EXPECT_LT(at, text.find("<table"));
    EXPECT_NE(c().report()->toPlainText().indexOf(QString::fromStdString(title)), -1) << "the view shows it";
    std::tm shown{};
    ASSERT_EQ(std::sscanf(text.c_str() + at + title.size(), "%d-%d-%d, %d:%d:%d", &shown.tm_year, &shown.tm_mon,
                          &shown.tm_mday, &shown.tm_hour, &shown.tm_min, &shown.tm_sec),
              6);
    // tm counts years from 1900 and months from 0, so 2024-05 becomes 124 and 4; -1 leaves
    // daylight saving to mktime.
    shown.tm_year -= 1900;
    shown.tm_mon -= 1;
    shown.tm_isdst = -1;
    // The clock was read after the report was written, so a small difference is allowed. A title
    // in UTC would be 25200 seconds off and fail.
    EXPECT_LE(std::llabs(static_cast<long long>(std::mktime(&shown) - std::mktime(&local))), 120)
        << text.substr(at, 80);

    // The report view's buttons, and back; their texts fit them.
    auto fits = [](QPushButton* b) {
        return QFontMetrics(b->font()).horizontalAdvance(b->text()) < b->width();
    };
    EXPECT_EQ(c().viewButton()->text(), "X");
    EXPECT_TRUE(fits(c().searchButton()) && fits(c().viewButton()));
    EXPECT_EQ(c().searchButton()->text(), "Печать...");
    EXPECT_FALSE(c().searchButton()->icon().isNull());
    for (QWidget* w : {static_cast<QWidget*>(c().picker(0)), static_cast<QWidget*>(c().picker(1)),
                       static_cast<QWidget*>(c().searchLine())})
        EXPECT_FALSE(w->isEnabled());
    // A search for this text would leave one row, so three items show that none ran.
    c().enter("plain");
    EXPECT_EQ(c().items().size(), 3u) << "Enter does not search in the report view";
    c().viewButton()->click();
    EXPECT_FALSE(c().report()->isVisibleTo(c().panel));
    EXPECT_TRUE(c().list()->isVisibleTo(c().panel));
    EXPECT_EQ(c().viewButton()->text(), "Просмотр") << "the button says what it does next time too";
    EXPECT_TRUE(fits(c().searchButton()) && fits(c().viewButton()));
    EXPECT_EQ(c().searchButton()->text(), "Поиск");
    EXPECT_TRUE(c().searchButton()->icon().isNull());
    EXPECT_TRUE(c().picker(0)->isEnabled() && c().searchLine()->isEnabled());

    // Each entry writes the report anew, from the rows now read.
    c().pushText(kSearch, "*plain*");
    c().viewButton()->click();
    // The path stays the same from one entry to the next, so the new report replaces the old one
    // and the view has to load an unchanged address again.
    EXPECT_EQ(ShownFile(), file);
    const std::string again = FileText(file);
    EXPECT_NE(again.find("<td>plain</td>"), std::string::npos);
    EXPECT_EQ(again.find("<td>third</td>"), std::string::npos);
    EXPECT_NE(c().report()->toPlainText().indexOf("plain"), -1) << "the view shows the new file";

    // Another instance writes into a folder of its own.
    TableComponent other;
    ASSERT_TRUE(other.ok()) << other.error();
    other.viewButton()->click();
    const std::string otherFile = other.report()->source().toLocalFile().toStdString();
    EXPECT_NE(otherFile, file);
    // Both instances use the same file name, so only the folder keeps their reports apart.
    EXPECT_NE(std::filesystem::path(otherFile).parent_path(), std::filesystem::path(file).parent_path());
    EXPECT_EQ(std::filesystem::path(otherFile).filename(), "orvdatabase_temp.html");
}

TEST_P(ReportTest, PrintingTwentyRowsGivesOnePage) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const int count : {20, 200}) {
        SCOPED_TRACE(count);
        // The second pass keeps the 20 rows of the first and adds only rows 21 to 200.
        for (int i = static_cast<int>(Stored().size()); i < count; ++i) Add({"row " + std::to_string(i + 1), "x"});
        // The default limit of 100 would cut the second pass to half its rows.
        c().put("Limit", Variant(std::int32_t(count)));
        SwitchOn();
        ASSERT_EQ(c().items().size(), static_cast<std::size_t>(count));
        c().viewButton()->click();
        const std::string pdf = folder.filePath(QString("report-%1.pdf").arg(count)).toStdString();
        bool printed = false;
        // The handler has to be in place before the click below, which does not return until the
        // preview is closed; accept() closes it.
        orv::testing::WhenModalShows<QPrintPreviewDialog>([&](QPrintPreviewDialog& preview) {
            // The output goes to a file before print() is called, so no real printer is needed.
            preview.printer()->setOutputFormat(QPrinter::PdfFormat);
            preview.printer()->setOutputFileName(QString::fromStdString(pdf));
            if (auto* widget = preview.findChild<QPrintPreviewWidget*>()) {
                widget->print();
                printed = true;
            }
            preview.accept();
        });
        c().searchButton()->click();  // "Печать..." opens the preview; back once it closed
        // Stays false if the preview did not open or had no preview widget, which would otherwise
        // show only as a missing PDF.
        ASSERT_TRUE(printed);
        // The -1 of a page count that could not be read fails both branches.
        if (count == 20)
            EXPECT_EQ(PdfPages(pdf), 1) << pdf;
        else
            EXPECT_GT(PdfPages(pdf), 1) << pdf << ": the rows are what is printed";
        // Back to the list, or the next pass's click would leave the report view instead of
        // entering it.
        c().viewButton()->click();
    }
}

}  // namespace
}  // namespace dbtabletest
