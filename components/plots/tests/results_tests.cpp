// Where the plots write their results files: the path rule, the save dialog
// behind an empty name, the folder made for a new file, and what a written
// file reads back as.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFileDialog>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "components/plots/common/results/resultspath.h"
#include "framework/testing/dialogs.h"
#include "platform/dtu/dtu.h"

namespace fs = std::filesystem;
using orv::plots::MakeDtuPath;
using orv::plots::ResolveResultsPath;
using orv::testing::WhenModalShows;

namespace {

// A folder of the test's own, made the current folder for the test's span.
class ResultsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("plots_results_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "work");
        previous_ = fs::current_path();
        fs::current_path(root_ / "work");
    }
    void TearDown() override {
        fs::current_path(previous_);
        fs::remove_all(root_);
    }
    std::string work() const { return (root_ / "work").string(); }
    std::string root() const { return root_.string(); }

    fs::path root_, previous_;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

TEST_F(ResultsFolder, NamesBecomeAbsoluteResultsPaths) {
    const struct {
        std::string name, expected;
    } cases[] = {
        {"test", work() + "/test.dtu"},
        {"..\\data\\run1", root() + "/data/run1.dtu"},
        {"../data/run1", root() + "/data/run1.dtu"},
        {"/abs/x.dtu", "/abs/x.dtu"},
        {"a.dtu.bak", work() + "/a.dtu.bak"},  // holds ".dtu" already: no second one
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(MakeDtuPath(c.name), c.expected) << c.name;
}

TEST_F(ResultsFolder, AFolderIsMadeForANewFileOnly) {
    const std::string path = ResolveResultsPath("..\\deep\\er\\run", "osc.dtu");
    EXPECT_EQ(path, root() + "/deep/er/run.dtu");
    EXPECT_TRUE(fs::is_directory(root() + "/deep/er"));
    EXPECT_FALSE(fs::exists(path));  // the folder, not the file
}

TEST_F(ResultsFolder, AnEmptyNameAsksAndACancelWritesNothing) {
    bool offered = false;
    WhenModalShows<QFileDialog>([&](QFileDialog& dialog) {
        offered = dialog.acceptMode() == QFileDialog::AcceptSave && dialog.defaultSuffix() == "dtu" &&
                  dialog.nameFilters().size() == 2 &&
                  dialog.nameFilters().front() == QString::fromUtf8("Файл результатов (*.dtu)");
        dialog.reject();
    });
    EXPECT_EQ(ResolveResultsPath("", "osc.dtu"), "");
    EXPECT_TRUE(offered);
    orv::dtu::Writer writer;
    EXPECT_FALSE(writer.open(""));
    EXPECT_TRUE(fs::is_empty(work()));
}

TEST_F(ResultsFolder, TheDialogsChoiceIsThePath) {
    WhenModalShows<QFileDialog>([&](QFileDialog& dialog) {
        orv::testing::TypeFileName(dialog, QString::fromStdString(work() + "/chosen"));
        orv::testing::Accept(dialog);
    });
    EXPECT_EQ(ResolveResultsPath("", "osc.dtu"), work() + "/chosen.dtu");
}

TEST_F(ResultsFolder, AppendedRecordsShareOneMark) {
    const std::string path = MakeDtuPath("log");
    for (int record = 0; record < 2; ++record) {
        orv::dtu::Writer writer;
        ASSERT_TRUE(writer.open(path, orv::dtu::Writer::Mode::Append));
        writer.line("Данные эксперимента");
        const double row[] = {double(record), 0.5};
        writer.numbers(row);
        EXPECT_TRUE(writer.close());
    }
    EXPECT_EQ(ReadAll(path), "\xEF\xBB\xBF"
                             "Данные эксперимента\r\n0.000000\t0.500000\r\n"
                             "Данные эксперимента\r\n1.000000\t0.500000\r\n");
}

// A record whose X runs from -2 to 2 reads back whole: a row that starts with
// a minus sign is a data row, not a header line.
TEST_F(ResultsFolder, NegativeXRoundTripsThroughTheReader) {
    const std::string path = MakeDtuPath("round");
    orv::dtu::Writer writer;
    ASSERT_TRUE(writer.open(path));
    writer.line("Реализация сигнала");
    const std::string names[] = {"x", "a", "b"};
    writer.fields(names);
    for (int i = -2; i <= 2; ++i) {
        const double row[] = {double(i), 10.0 + i, 20.0 + i};
        writer.numbers(row);
    }
    ASSERT_TRUE(writer.close());

    const struct {
        int column;
        double firstY;
    } cases[] = {{1, 8.0}, {2, 18.0}, {5, 8.0} /* no such column: column 1 */, {0, -2.0} /* Y = X */};
    for (const auto& c : cases) {
        std::string error;
        const auto xy = orv::dtu::ReadXY(path, c.column, &error);
        ASSERT_TRUE(xy) << c.column << ": " << error;
        ASSERT_EQ(xy->x.size(), 5u) << c.column;
        EXPECT_EQ(xy->x.front(), -2.0);
        EXPECT_EQ(xy->x.back(), 2.0);
        EXPECT_EQ(xy->y.front(), c.firstY) << c.column;
    }
}
