// The deterministic array through its plugin: a table, a formula and files
// read in the background, and its settings sheet.
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <unistd.h>

#include "components/arrays/tests/arrays_testing.h"
#include "framework/testing/dialogs.h"
#include "framework/tests/outside_controls.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;

namespace {

namespace fs = std::filesystem;

struct DetBench : orv::testing::ComponentBench {
    DetBench() : ComponentBench("OrvDetArray") {
        if (!ok()) return;
        feed(1, OUT_BOOL, VALUE_INT);
        capture(2, IN_PARRAY, VALUE_FLOAT_ARRAY);
        capture(3, IN_PARRAY, VALUE_FLOAT_ARRAY);
        capture(4, IN_BOOL, VALUE_INT);
    }
    void pulse(std::int32_t v = 1) { pushInt(1, v); }
    std::vector<std::vector<float>> arrays(int pin) const {
        std::vector<std::vector<float>> out;
        for (const auto& c : sent(pin)) out.push_back(c.array);
        return out;
    }
    std::vector<std::int32_t> states() const {
        std::vector<std::int32_t> out;
        for (const auto& c : sent(4)) out.push_back(c.value);
        return out;
    }
    // Waits (handling the posted messages) until pin 4 went back to 0.
    bool waitRead() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            QCoreApplication::processEvents();
            if (!sent(4).empty() && sent(4).back().value == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
};

TEST(DetArray, TableSendsItsPointsOnAPulseOfOne) {
    DetBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("TableArray", std::string("5\t6\n"));
    b.put("TableArray", std::string("1\t2\n3\t4\n"));
    b.put("TableSize", std::int32_t(2));
    b.run(true);
    b.pulse(0);
    b.pulse(2);
    EXPECT_TRUE(b.sent(2).empty());
    b.pulse();
    EXPECT_EQ(b.arrays(2), (std::vector<std::vector<float>>{{2, 4}}));
    EXPECT_EQ(b.arrays(3), (std::vector<std::vector<float>>{{1, 3}}));

    // More points asked for than the table has: nothing goes out.
    b.clearSent();
    b.put("TableSize", std::int32_t(3));
    b.pulse();
    EXPECT_TRUE(b.sent(2).empty());
    EXPECT_TRUE(b.sent(3).empty());
}

TEST(DetArray, SizesAndNamesAreKeptInRange) {
    DetBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    const struct {
        const char* name;
        Variant put, got;
    } cases[] = {
        {"TableSize", std::int32_t(-3), std::int32_t(0)},
        {"TableSize", std::int32_t(600000), std::int32_t(500000)},
        {"FormulaQuantity", 7.9f, 7.0f},
        {"FormulaType", std::string("Экспоненциальная"), std::string("Экспонента")},
        {"FormulaType", std::string("Квадратичная"), std::string("Квадратичная")},
        {"FormType", std::string("Файл"), std::string("Файл")},
        {"FormType", std::string("что-то"), std::string("Формула")},
        {"ReadChannel", std::string("Канал 6"), std::string("Канал 6")},
        {"ReadChannel", std::string("Канал 7"), std::string("Канал 6")},
    };
    for (const auto& c : cases) {
        b.put(c.name, c.put);
        EXPECT_EQ(b.get(c.name), c.got) << c.name;
    }
}

TEST(DetArray, FormulaIsEvaluatedOnAnEvenGrid) {
    const float e = std::exp(1.0f);
    const struct {
        const char* type;
        std::int32_t count;
        float start, finish;
        std::vector<float> x, y;  // y empty: nothing sent
    } cases[] = {
        {"Линейная", 5, 0, 1, {0, 0.25f, 0.5f, 0.75f, 1}, {1, 1.5f, 2, 2.5f, 3}},
        {"Экспонента", 3, 0, 2, {0, 1, 2}, {1, e, e * e}},
        {"Квадратичная", 3, -1, 1, {-1, 0, 1}, {1, 1, 3}},
        {"Константа", 2, 5, 6, {5, 6}, {7, 7}},
        // One point lies at the start; none send nothing.
        {"Линейная", 1, 4, 9, {4}, {9}},
        {"Линейная", 0, 0, 1, {}, {}},
        {"Линейная", -2, 0, 1, {}, {}},
    };
    for (const auto& c : cases) {
        DetBench b;
        ASSERT_TRUE(b.ok()) << b.error();
        b.put("FormType", std::string("Формула"));
        b.put("FormulaType", std::string(c.type));
        b.put("FormulaQuantity", static_cast<float>(c.count));
        b.put("FormulaStart", c.start);
        b.put("FormulaFinish", c.finish);
        b.put("Klin", 2.0f);
        b.put("Blin", 1.0f);
        b.put("Kexp", 1.0f);
        b.put("Asqr", 1.0f);
        b.put("Bsqr", 1.0f);
        b.put("Csqr", 1.0f);
        b.put("Constant", 7.0f);
        b.pulse();
        if (c.y.empty()) {
            EXPECT_TRUE(b.sent(2).empty()) << c.type << " " << c.count;
            continue;
        }
        ASSERT_EQ(b.sent(2).size(), 1u) << c.type;
        const auto x = b.arrays(3)[0], y = b.arrays(2)[0];
        ASSERT_EQ(x.size(), c.x.size()) << c.type;
        for (std::size_t i = 0; i < x.size(); ++i) {
            EXPECT_FLOAT_EQ(x[i], c.x[i]) << c.type << " " << i;
            EXPECT_FLOAT_EQ(y[i], c.y[i]) << c.type << " " << i;
        }
    }
}

TEST(DetArray, ExponentAndChannelSurviveASaveAndReload) {
    DetBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("Kexp", 2.0f);
    b.put("ReadChannel", std::string("Канал 2"));
    b.put("ColNumber", std::int32_t(3));
    b.put("FileName", std::string("a.dtu"));
    CPropertyBag saved;
    b.control()->Save(saved);
    DetBench again;
    ASSERT_TRUE(again.ok()) << again.error();
    saved.rewind();
    again.control()->Load(saved);
    EXPECT_EQ(again.get("Kexp"), Variant(2.0f));
    EXPECT_EQ(again.get("ReadChannel"), Variant(std::string("Канал 2")));
    EXPECT_EQ(again.get("ColNumber"), Variant(std::int32_t(3)));
    EXPECT_EQ(again.get("FileName"), Variant(std::string("a.dtu")));
}

// Files made by each test in a folder of its own.
class DetArrayFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("detarray-" + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p.string();
    }
    static std::string floats(std::size_t n) {
        std::string out(n * 4, '\0');
        for (std::size_t i = 0; i < n; ++i) {
            const float v = static_cast<float>(i) * 0.5f;
            std::memcpy(out.data() + i * 4, &v, 4);
        }
        return out;
    }
    static std::string wav(int channels, int bits, std::uint32_t rate, const std::string& samples) {
        auto le = [](std::uint32_t v, int n) {
            std::string s;
            for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
            return s;
        };
        const std::uint32_t block = static_cast<std::uint32_t>(channels * bits / 8);
        return "RIFF" + le(36 + static_cast<std::uint32_t>(samples.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
               le(static_cast<std::uint32_t>(channels), 2) + le(rate, 4) + le(rate * block, 4) + le(block, 2) +
               le(static_cast<std::uint32_t>(bits), 2) + "data" + le(static_cast<std::uint32_t>(samples.size()), 4) +
               samples;
    }
    static std::string shorts(std::initializer_list<std::int16_t> values) {
        std::string s;
        for (std::int16_t v : values) {
            s += static_cast<char>(v & 0xFF);
            s += static_cast<char>((static_cast<std::uint16_t>(v) >> 8) & 0xFF);
        }
        return s;
    }

    // Reads the file with the settings given; true when pin 4 came back to 0.
    bool read(DetBench& b, const std::string& path, std::int32_t column = 1, const char* channel = "Канал 1") {
        b.put("FormType", std::string("Файл"));
        b.put("FileName", path);
        b.put("ColNumber", column);
        b.put("ReadChannel", std::string(channel));
        b.clearSent();
        b.pulse();
        return b.waitRead();
    }
    fs::path dir_;
};

TEST_F(DetArrayFiles, ResultsTableGivesTheColumnAskedFor) {
    const std::string path = write("r.dtu",
                                   "\xEF\xBB\xBFЗаголовок\r\nДата:   01-02-2026\r\nt\ta\tb\r\nc\tV\tV\r\n"
                                   "0.5\t1\t10\r\n-1.5\t2\t20\r\n2\t3\t30\r\n");
    const struct {
        std::int32_t column;
        std::vector<float> y;
    } cases[] = {{1, {1, 2, 3}}, {2, {10, 20, 30}}, {9, {1, 2, 3}}, {0, {0.5f, -1.5f, 2}}};
    for (const auto& c : cases) {
        DetBench b;
        ASSERT_TRUE(b.ok()) << b.error();
        ASSERT_TRUE(read(b, path, c.column)) << c.column;
        EXPECT_EQ(b.states(), (std::vector<std::int32_t>{1, 0}));
        ASSERT_EQ(b.sent(2).size(), 1u) << c.column;
        EXPECT_EQ(b.arrays(3)[0], (std::vector<float>{0.5f, -1.5f, 2})) << c.column;
        EXPECT_EQ(b.arrays(2)[0], c.y) << c.column;
    }
}

TEST_F(DetArrayFiles, OtherTextsAreListsOfNumbers) {
    // A line of 100 numbers, far longer than any piece an old reader took at once.
    std::string longLine;
    std::vector<float> hundred;
    for (int i = 1; i <= 100; ++i) {
        longLine += std::to_string(i) + ".25 ";
        hundred.push_back(static_cast<float>(i));
    }
    std::vector<float> hundredValues;
    for (float v : hundred) hundredValues.push_back(v + 0.25f);
    const struct {
        const char* name;
        std::string text;
        std::vector<float> x, y;
    } cases[] = {
        {"n.txt", "1.5 2.5\n7\n", {1, 2, 3}, {1.5f, 2.5f, 7}},
        // The reader goes by the extension, not by a name that holds one.
        {"x.wav.txt", "4\r\n-5\r\n", {1, 2}, {4, -5}},
        {"nolist.dtu", "Заголовок\n3 4\n", {1, 2}, {3, 4}},
        // Lines are read whole, however long.
        {"long.dat", longLine + "\n", hundred, hundredValues},
    };
    for (const auto& c : cases) {
        DetBench b;
        ASSERT_TRUE(b.ok()) << b.error();
        ASSERT_TRUE(read(b, write(c.name, c.text))) << c.name;
        ASSERT_EQ(b.sent(2).size(), 1u) << c.name;
        EXPECT_EQ(b.arrays(3)[0], c.x) << c.name;
        EXPECT_EQ(b.arrays(2)[0], c.y) << c.name;
    }
}

TEST_F(DetArrayFiles, SignalArchiveSendsItsSamplesAndTheirTimes) {
    const std::string path = write("s.ana", floats(100));
    write("s.anp", "Опыт 1\nCOMMENT\nGAIN 1\nFRQ  1000\nFORMAT f2\n");
    DetBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    ASSERT_TRUE(read(b, path));
    ASSERT_EQ(b.sent(2).size(), 1u);
    const auto x = b.arrays(3)[0], y = b.arrays(2)[0];
    ASSERT_EQ(y.size(), 100u);
    EXPECT_FLOAT_EQ(y[99], 49.5f);
    EXPECT_FLOAT_EQ(x[1], 0.001f);
    EXPECT_FLOAT_EQ(x[99], 0.099f);
    EXPECT_EQ(b.get("TableSize"), Variant(std::int32_t(100)));

    // Another format, or no sampling rate: nothing goes out, pin 4 returns to 0.
    for (const char* header : {"COMMENT\nFRQ 1000\nFORMAT f4\n", "COMMENT\nFRQ 0\nFORMAT f2\n", "COMMENT\nFORMAT f2\n"}) {
        write("s.anp", header);
        DetBench other;
        ASSERT_TRUE(other.ok()) << other.error();
        ASSERT_TRUE(read(other, path)) << header;
        EXPECT_TRUE(other.sent(2).empty()) << header;
        EXPECT_EQ(other.states(), (std::vector<std::int32_t>{1, 0})) << header;
    }
}

TEST_F(DetArrayFiles, SoundFilesAreScaledToFullScale) {
    {
        // Mono, 16 bits, 1000 values at 8000 Hz.
        std::string samples;
        for (int i = 0; i < 1000; ++i) samples += shorts({static_cast<std::int16_t>(i == 1 ? -32768 : 16384)});
        DetBench b;
        ASSERT_TRUE(b.ok()) << b.error();
        ASSERT_TRUE(read(b, write("m.wav", wav(1, 16, 8000, samples))));
        ASSERT_EQ(b.sent(2).size(), 1u);
        const auto x = b.arrays(3)[0], y = b.arrays(2)[0];
        ASSERT_EQ(y.size(), 1000u);
        EXPECT_FLOAT_EQ(x[999], 0.124875f);
        EXPECT_FLOAT_EQ(y[0], 0.5f);
        EXPECT_FLOAT_EQ(y[1], -1.0f);
        EXPECT_EQ(b.get("TableSize"), Variant(std::int32_t(1000)));
    }
    const std::string stereo = write("st.wav", wav(2, 16, 100, shorts({100, -200, 300, -400, 500, -600})));
    {
        DetBench b;
        ASSERT_TRUE(b.ok()) << b.error();
        ASSERT_TRUE(read(b, stereo, 1, "Канал 2"));
        ASSERT_EQ(b.sent(2).size(), 1u);
        EXPECT_EQ(b.arrays(2)[0], (std::vector<float>{-200 / 32768.0f, -400 / 32768.0f, -600 / 32768.0f}));
        EXPECT_EQ(b.arrays(3)[0], (std::vector<float>{0, 0.01f, 0.02f}));
    }
    const struct {
        const char* what;
        std::string file;
        const char* channel;
    } refused[] = {
        {"a channel the file lacks", stereo, "Канал 3"},
        {"a rate of 0", write("r0.wav", wav(1, 16, 0, shorts({1, 2}))), "Канал 1"},
        {"24 bits", write("b24.wav", wav(1, 24, 100, std::string(6, '\1'))), "Канал 1"},
        {"a header cut short", write("cut.wav", wav(1, 16, 100, "").substr(0, 40)), "Канал 1"},
    };
    for (const auto& c : refused) {
        DetBench b;
        ASSERT_TRUE(b.ok()) << b.error();
        ASSERT_TRUE(read(b, c.file, 1, c.channel)) << c.what;
        EXPECT_TRUE(b.sent(2).empty()) << c.what;
        EXPECT_EQ(b.states(), (std::vector<std::int32_t>{1, 0})) << c.what;
    }
    {
        // 8 bits are unsigned, centred at 128.
        DetBench b;
        ASSERT_TRUE(b.ok()) << b.error();
        ASSERT_TRUE(read(b, write("u8.wav", wav(1, 8, 100, std::string("\x80\xC0\x00", 3)))));
        EXPECT_EQ(b.arrays(2)[0], (std::vector<float>{0, 0.5f, -1}));
    }
}

TEST_F(DetArrayFiles, OneReadAtATimeAndAMissingFileChangesNothing) {
    std::string rows;
    for (int i = 0; i < 200000; ++i) rows += std::to_string(i) + "\t" + std::to_string(i * 2) + "\r\n";
    const std::string path = write("big.dtu", "Заголовок\r\n" + rows);
    DetBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("FormType", std::string("Файл"));
    b.put("FileName", path);
    b.pulse();
    b.pulse();
    ASSERT_TRUE(b.waitRead());
    EXPECT_EQ(b.states(), (std::vector<std::int32_t>{1, 0}));
    ASSERT_EQ(b.sent(2).size(), 1u);
    ASSERT_EQ(b.arrays(2)[0].size(), 200000u);
    EXPECT_EQ(b.arrays(2)[0][199999], 399998.0f);
    EXPECT_EQ(b.arrays(3)[0][66667], 66667.0f);

    b.clearSent();
    b.put("FileName", (dir_ / "none.dtu").string());
    b.pulse();
    EXPECT_TRUE(b.sent(4).empty());
}

TEST_F(DetArrayFiles, ClosingDuringAReadEndsItAtOnce) {
    std::string rows;
    for (int i = 0; i < 500000; ++i) rows += std::to_string(i) + "\t1.5\t2.5\n";
    const std::string path = write("big.dtu", rows);
    DetBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    b.put("FormType", std::string("Файл"));
    b.put("FileName", path);
    b.pulse();
    ASSERT_EQ(b.states(), (std::vector<std::int32_t>{1}));
    b.page().close(b.index());
    // Whatever the reader posted finds no component and sends nothing.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(b.sent(2).empty());
}

// The process's peak resident memory in kB since it was last reset; -1 when
// the system does not keep it or cannot reset it.
long DetArrayPeakKb(bool reset) {
    if (reset) {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
        if (!clear) return -1;
    }
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// A list of numbers far longer than an array holds: the first 500,000 go out,
// and the file is never held whole (nor a copy of it) on the way.
TEST_F(DetArrayFiles, AHugeNumberListIsReadOnlyAsFarAsAnArrayHolds) {
    std::string line;
    for (int i = 0; i < 1000; ++i) line += "0.25 ";
    line += "\n";
    const fs::path path = dir_ / "huge.txt";
    {
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 13000; ++i) out << line;  // 13 million numbers, 65 MB
    }
    const long fileKb = long(fs::file_size(path) / 1024);
    DetBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    const long before = DetArrayPeakKb(true);
    ASSERT_TRUE(read(b, path.string()));
    const long peak = DetArrayPeakKb(false);
    ASSERT_EQ(b.sent(2).size(), 1u);
    EXPECT_EQ(b.arrays(2)[0].size(), 500000u);
    EXPECT_EQ(b.arrays(3)[0].back(), 500000.0f);
    EXPECT_EQ(b.arrays(2)[0].back(), 0.25f);
    if (before < 0 || peak < 0) GTEST_SKIP() << "the system keeps no resettable peak of the memory";
    EXPECT_LT(peak - before, fileKb * 3 / 4) << "the read took " << (peak - before) << " kB for a file of " << fileKb << " kB";
}

class DetArraySheet : public ::testing::Test {
protected:
    static void SetUpTestSuite() { registration() = orv::testing::registerOutsideControl("libGridCtrl.so"); }
    static std::string& registration() {
        static std::string error;
        return error;
    }
    void SetUp() override { ASSERT_TRUE(registration().empty()) << registration(); }
    static void Edit(DetBench& b, std::function<void(QDialog&)> answer) {
        orv::testing::WhenModalShows<QDialog>([answer](QDialog& d) { answer(d); });
        orv::win::SendMessage(b.component()->handle(), WM_ORV_EDIT_SETTINGS, 0, 0);
    }
    static void Ok(QDialog& d) {
        auto* box = d.findChild<QDialogButtonBox*>();
        ASSERT_NE(box, nullptr);
        box->buttons().front()->click();
    }
    static void Type(QDialog& d, const char* edit, const QString& text) {
        auto* e = d.findChild<QLineEdit*>(edit);
        ASSERT_NE(e, nullptr) << edit;
        e->setText(text);
    }
};

TEST_F(DetArraySheet, FormulaAndTableAreSetInTheSheet) {
    DetBench b;
    ASSERT_TRUE(b.ok()) << b.error();
    Edit(b, [&](QDialog& sheet) {
        orv::testing::ClickButton(sheet, "из формулы");
        orv::testing::WhenModalShows<QDialog>([&](QDialog& formula) {
            Type(formula, "count", "5");
            Type(formula, "finish", "1");
            orv::testing::ClickButton(formula, "Линейная");
            EXPECT_TRUE(formula.findChild<QLineEdit*>("klin")->isEnabled());
            EXPECT_FALSE(formula.findChild<QLineEdit*>("kexp")->isEnabled());
            Type(formula, "klin", "2");
            Type(formula, "blin", "1,5");
            Ok(formula);
        });
        sheet.findChild<QPushButton*>("more2")->click();
        Ok(sheet);
    });
    EXPECT_EQ(b.get("FormType"), Variant(std::string("Формула")));
    EXPECT_EQ(b.get("FormulaQuantity"), Variant(5.0f));
    EXPECT_EQ(b.get("FormulaType"), Variant(std::string("Линейная")));
    b.pulse();
    ASSERT_EQ(b.sent(2).size(), 1u);
    EXPECT_EQ(b.arrays(2)[0], (std::vector<float>{1.5f, 2, 2.5f, 3, 3.5f}));

    // The table editor grows the table with (0, 0) points; OK writes the text anew.
    b.put("FormType", std::string("Таблица"));
    b.put("TableArray", std::string("1\t2\n"));
    b.put("TableSize", std::int32_t(1));
    Edit(b, [&](QDialog& sheet) {
        orv::testing::WhenModalShows<QDialog>([&](QDialog& table) {
            EXPECT_EQ(table.findChild<QLineEdit*>("count")->text(), "1");
            Type(table, "count", "2");
            Ok(table);
        });
        sheet.findChild<QPushButton*>("more0")->click();
        Ok(sheet);
    });
    EXPECT_EQ(b.get("TableArray"), Variant(std::string("1.000000\t2.000000\n0.000000\t0.000000\n")));
    EXPECT_EQ(b.get("TableSize"), Variant(std::int32_t(2)));

    // Cancel changes nothing.
    Edit(b, [&](QDialog& sheet) {
        orv::testing::ClickButton(sheet, "из файла:");
        sheet.reject();
    });
    EXPECT_EQ(b.get("FormType"), Variant(std::string("Таблица")));
}

}  // namespace
