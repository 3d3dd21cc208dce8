// The matrix through its plugin: rows and columns picked by a number while the
// project runs, and the table editor over the grid control.
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "components/arrays/tests/arrays_testing.h"
#include "framework/testing/dialogs.h"
#include "framework/tests/outside_controls.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;

namespace {

namespace fs = std::filesystem;

struct MatrixBench : arraytest::AnalyzerBench {
    MatrixBench() : AnalyzerBench("OrvMatrix", {}) {
        if (!ok()) return;
        feed(1, OUT_SIGNAL, VALUE_FLOAT);
        capture(2, IN_PARRAY, VALUE_FLOAT_ARRAY);
        put("VariableList", std::string("1\t2\t3\n4\t5\t6\n"));
    }
    // The number arrives on pin 1; the last array sent, if any.
    std::vector<float> pick(float number) {
        clearSent();
        pushFloat(1, number);
        return arrays().empty() ? std::vector<float>{} : arrays().back();
    }
};

TEST(ArrayMatrix, SendsTheRowOrColumnANumberPicks) {
    MatrixBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.run(true);
    EXPECT_EQ(b.pick(1), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(b.pick(7), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(b.get("Number"), Variant(std::int32_t(1)));

    b.put("OutType", std::string("Выдача столбца по номеру"));
    EXPECT_EQ(b.get("OutType"), Variant(std::string("Выдача столбца по номеру")));
    EXPECT_EQ(b.pick(2), (std::vector<float>{3, 6}));
    EXPECT_EQ(b.pick(-4), (std::vector<float>{1, 4}));
    EXPECT_EQ(b.get("Number"), Variant(std::int32_t(0)));
    EXPECT_EQ(b.pick(1.9f), (std::vector<float>{2, 5}));

    // A column some row lacks sends nothing; empty lines and fields are skipped.
    b.put("VariableList", std::string("1\t2\n\n7\n"));
    b.clearSent();
    b.put("Number", std::int32_t(1));
    EXPECT_TRUE(b.sent(2).empty());
    b.put("VariableList", std::string("1\t\t2\r\n\n x\t-3.5e1\n"));
    EXPECT_EQ(b.pick(1), (std::vector<float>{2, -35}));

    // Outside a run a number changes nothing and sends nothing.
    b.run(false);
    b.clearSent();
    b.pushFloat(1, 0);
    EXPECT_TRUE(b.sent(2).empty());
    EXPECT_EQ(b.get("Number"), Variant(std::int32_t(1)));
}

TEST(ArrayMatrix, AnEmptyMatrixSendsWhatWasTakenLast) {
    MatrixBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.run(true);
    EXPECT_EQ(b.pick(0), (std::vector<float>{1, 2, 3}));
    b.put("VariableList", std::string("\n\n"));
    EXPECT_EQ(b.pick(0), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(b.get("Number"), Variant(std::int32_t(-1)));
}

TEST(ArrayMatrix, SettingsSurviveASaveAndReload) {
    MatrixBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("OutType", std::string("Выдача столбца по номеру"));
    b.put("Number", std::int32_t(2));
    CPropertyBag saved;
    b.control()->Save(saved);
    MatrixBench again;
    ASSERT_TRUE(again.ok()) << again.error();
    again.put("VariableList", std::string("0\n"));
    saved.rewind();
    again.control()->Load(saved);
    EXPECT_EQ(again.get("VariableList"), Variant(std::string("1\t2\t3\n4\t5\t6\n")));
    EXPECT_EQ(again.get("OutType"), Variant(std::string("Выдача столбца по номеру")));
    EXPECT_EQ(again.get("Number"), Variant(std::int32_t(2)));
}

class MatrixEditor : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registration() = orv::testing::registerOutsideControl("libGridCtrl.so"); }
    static std::string& registration() {
        static std::string error;
        return error;
    }
    void SetUp() override {
        ASSERT_TRUE(registration().empty()) << registration();
        dir_ = fs::temp_directory_path() / ("matrix-editor-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Opens the editor; answer runs inside it.
    static void Edit(MatrixBench& b, std::function<void(QDialog&)> answer) {
        orv::testing::WhenModalShows<QDialog>([answer](QDialog& d) { answer(d); });
        orv::win::SendMessage(b.component()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0);
    }
    static void Size(QDialog& d, const char* which, const QString& value) {
        auto* edit = d.findChild<QLineEdit*>(which);
        ASSERT_NE(edit, nullptr);
        edit->setText(value);
        emit edit->textEdited(value);
    }
    static void Ok(QDialog& d) {
        auto* box = d.findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        box->button(QDialogButtonBox::Ok)->click();
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    fs::path dir_;
};

TEST_F(MatrixEditor, GrowingTheTableFillsNewCellsWithZero) {
    MatrixBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("VariableList", std::string("1\t2\t3\n4\t5\t6\n"));
    QString columns, rows;
    Edit(b, [&](QDialog& d) {
        columns = d.findChild<QLineEdit*>("columns")->text();
        rows = d.findChild<QLineEdit*>("rows")->text();
        Size(d, "columns", "4");
        Size(d, "rows", "3");
        Ok(d);
    });
    EXPECT_EQ(columns, "3");
    EXPECT_EQ(rows, "2");
    EXPECT_EQ(b.get("VariableList"), Variant(std::string("1\t2\t3\t0\n4\t5\t6\t0\n0\t0\t0\t0\n")));
    // Shrinking drops what lies beyond; a size of 0 counts as 1.
    Edit(b, [&](QDialog& d) {
        Size(d, "columns", "0");
        Ok(d);
    });
    EXPECT_EQ(b.get("VariableList"), Variant(std::string("1\n4\n0\n")));
}

TEST_F(MatrixEditor, SavesTheTextUnchangedAndLoadsAFileAtOnce) {
    MatrixBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("VariableList", std::string("5%d\t%s\n"));
    const fs::path saved = dir_ / "m.txt";
    Edit(b, [&](QDialog& d) {
        orv::testing::WhenModalShows<QFileDialog>([&](QFileDialog& f) {
            orv::testing::TypeFileName(f, QString::fromStdString(saved.string()));
            static_cast<QDialog&>(f).accept();
        });
        orv::testing::ClickButton(d, "Сохранить...");
        d.reject();
    });
    EXPECT_EQ(Read(saved), "5%d\t%s\n");

    // A load replaces the matrix even when the editor is then cancelled.
    {
        std::ofstream(dir_ / "load.txt") << "7\t8\n9\t10\n";
    }
    Edit(b, [&](QDialog& d) {
        orv::testing::WhenModalShows<QFileDialog>([&](QFileDialog& f) {
            orv::testing::TypeFileName(f, QString::fromStdString((dir_ / "load.txt").string()));
            static_cast<QDialog&>(f).accept();
        });
        orv::testing::ClickButton(d, "Загрузить...");
        EXPECT_EQ(d.findChild<QLineEdit*>("rows")->text(), "2");
        d.reject();
    });
    EXPECT_EQ(b.get("VariableList"), Variant(std::string("7\t8\n9\t10\n")));
}

TEST_F(MatrixEditor, AFileThatCannotBeReadKeepsTheMatrixAndSaysSo) {
    MatrixBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("VariableList", std::string("1\t2\n"));
    QString told;
    Edit(b, [&](QDialog& d) {
        // The chosen file is gone by the time it is read.
        std::ofstream(dir_ / "gone.txt") << "3\n";
        orv::testing::WhenModalShows<QFileDialog>([&](QFileDialog& f) {
            orv::testing::TypeFileName(f, QString::fromStdString((dir_ / "gone.txt").string()));
            QObject::connect(&f, &QFileDialog::accepted, [&] { fs::remove(dir_ / "gone.txt"); });
            orv::testing::WhenModalShows<QMessageBox>([&](QMessageBox& box) {
                told = box.text();
                orv::testing::ClickButton(box, QMessageBox::Ok);
            });
            QMetaObject::invokeMethod(&f, "accept");
        });
        orv::testing::ClickButton(d, "Загрузить...");
        Ok(d);
    });
    EXPECT_TRUE(told.contains("gone.txt") && told.contains("Матрица не изменена")) << told.toStdString();
    EXPECT_EQ(b.get("VariableList"), Variant(std::string("1\t2\n")));
}

}  // namespace
