/*
 * Checks the results text from both sides: the exact bytes the writer produces, and the values the
 * reader gets from text built in the test or written to disk. Tests that touch files use the
 * DtuFiles fixture, which gives them a scratch folder and removes it afterwards. The others work
 * on strings alone. Sample values are mostly ones that binary floating point holds exactly, so
 * results can be compared with plain equality.
 */
#include "platform/dtu/dtu.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using namespace orv::dtu;

namespace {

// Creates a scratch folder before each test and deletes it with its contents afterwards, so no
// test sees files left by another. The process id in the folder's name keeps test processes
// running at the same time apart.
class DtuFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("dtu_tests_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const char* name) const { return (dir_ / name).string(); }
    // Binary mode keeps CR LF and the byte-order mark as they are on disk, which the layout checks
    // depend on.
    static std::string slurp(const std::string& p) {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static void put(const std::string& p, std::string_view text) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete when the caller goes on to read it.
        std::ofstream(p, std::ios::binary) << text;
    }

    fs::path dir_;
};

// 5 March 2012, 09:07:03. Day, month, hour, minute and second are all single digits, so the
// expected lines show which fields are padded with zeros and which with a blank.
std::tm MarchFifth() {
    std::tm t{};
    t.tm_mday = 5;
    t.tm_mon = 2;
    t.tm_year = 112;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_sec = 3;
    return t;
}

}  // namespace

TEST(DtuFormat, NumbersDateAndTimeLines) {
    EXPECT_EQ(FormatNumber(-0.5), "-0.500000");
    EXPECT_EQ(FormatNumber(0.0), "0.000000");
    EXPECT_EQ(FormatNumber(1234567.25), "1234567.250000");  // no grouping
    EXPECT_EQ(FormatNumber(1.5, "%.2f"), "1.50");
    // "%g" drops the decimals that "%f" would print.
    EXPECT_EQ(FormatNumber(25000, "%g"), "25000");
    EXPECT_EQ(FrequencyRangeLine(1000), "Частотный диапазон - от 0Гц до 1000.000000Гц");

    EXPECT_EQ(DateLine(MarchFifth()), "Дата:   05-03-2012");
    // The hour is padded with a blank, not a zero, hence three blanks before the 9.
    EXPECT_EQ(TimeLine(MarchFifth()), "Время:   9:07:03");
    // No local time: the date prints zeros, the time -1.
    EXPECT_EQ(DateLine(std::nullopt), "Дата:   00-00-   0");
    EXPECT_EQ(TimeLine(std::nullopt), "Время:  -1:-1:-1");
}

TEST_F(DtuFiles, CanonicalRecordLayout) {
    const float a[] = {0.5f, -0.5f, 2.0f, 3.0f};
    const float b[] = {1.0f, 2.0f};  // shorter than the block: its missing samples write 0
    CanonicalRecord record;
    record.rateHz = 4;
    record.interval = 1;
    record.sampleCount = 4;
    record.local = MarchFifth();
    // Columns hold spans, not copies, so the arrays a and b must outlive the record.
    record.columns = {{"A", "V", a}, {"B", "g", b}};
    ASSERT_TRUE(WriteCanonical(path("rec.dtu"), record));

    // The first field is 1 × i / 4, giving 0, 0.25, 0.5 and 0.75. Column B has two samples, so its
    // field is 0 from the third row on.
    EXPECT_EQ(slurp(path("rec.dtu")),
              "\xEF\xBB\xBF"
              "Временная реализация сигнала\r\n"
              "\r\n"
              "Частотный диапазон - от 0Гц до 4.000000Гц\r\n"
              "Дата:   05-03-2012\r\n"
              "Время:   9:07:03\r\n"
              "Время\tA\tB\r\n"
              "c\tV\tg\r\n"
              "0.000000\t0.500000\t1.000000\r\n"
              "0.250000\t-0.500000\t2.000000\r\n"
              "0.500000\t2.000000\t0.000000\r\n"
              "0.750000\t3.000000\t0.000000\r\n");

    // No samples: the seven lines above the data.
    record.sampleCount = 0;
    ASSERT_TRUE(WriteCanonical(path("empty.dtu"), record));
    std::string empty = slurp(path("empty.dtu"));
    EXPECT_EQ(std::count(empty.begin(), empty.end(), '\n'), 7);
    // The first line feed stands right after the first carriage return, so the line end is CR LF
    // and not a bare LF.
    EXPECT_EQ(empty.find('\n'), empty.find("\r\n") + 1);
}

TEST_F(DtuFiles, AppendWritesTheMarkOnlyIntoANewFile) {
    // The first pass creates the file and the second finds it with content, which covers both
    // branches of the append check.
    for (int i = 0; i < 2; ++i) {
        Writer w;
        ASSERT_TRUE(w.open(path("polar.dtu"), Writer::Mode::Append));
        w.line("Данные эксперимента");
        const double row[] = {1, 2};
        w.numbers(row);
        ASSERT_TRUE(w.close());
    }
    std::string text = slurp(path("polar.dtu"));
    EXPECT_TRUE(text.starts_with("\xEF\xBB\xBF"));
    // The search starts past the three bytes of the leading mark, so it would find a second one
    // written by the second pass.
    EXPECT_EQ(text.find("\xEF\xBB\xBF", 3), std::string::npos);
    EXPECT_EQ(text.substr(3), "Данные эксперимента\r\n1.000000\t2.000000\r\nДанные эксперимента\r\n1.000000\t2.000000\r\n");
}

TEST_F(DtuFiles, NothingIsWrittenWhereTheFileCannotBeOpened) {
    Writer w;
    EXPECT_FALSE(w.open(""));
    // Opening a file doesn't create missing folders, so this path fails even though the scratch
    // folder itself is writable.
    EXPECT_FALSE(w.open(path("no/such/folder/x.dtu")));
    w.line("lost");  // harmless on a closed writer
    CanonicalRecord record;
    EXPECT_FALSE(WriteCanonical(path("no/such/folder/x.dtu"), record));
    EXPECT_FALSE(fs::exists(dir_ / "no"));
}

TEST(DtuRead, WhichLinesAreDataRows) {
    struct Case { const char* line; bool data; };
    // Only the first one or two characters decide. ".5" and " 1" hold numbers but don't begin with
    // a digit or a signed digit, while "0" passes without a tab, since the tab is checked
    // elsewhere.
    for (auto c : std::initializer_list<Case>{
             {"1.0\t2.0", true}, {"0", true}, {"-2.000000\t1", true}, {"+3\t1", true},
             {"-", false}, {"-x\t1", false}, {"Время\tA", false}, {"c\tV", false}, {"", false},
             {".5\t1", false}, {" 1\t2", false}})
        EXPECT_EQ(IsDataRow(c.line), c.data) << c.line;
}

TEST(DtuRead, ColumnsAndFormatCheck) {
    // Starts with a mark and holds an empty line; no header line begins with a digit or a signed
    // digit, so the data must be found at "-2.0".
    const std::string header = "\xEF\xBB\xBFTitle\r\n\r\nДата\r\nВремя\tA\tB\r\nc\tV\tg\r\n";
    const std::string rows = "-2.0\t1\t10\r\n-1\t2\t20\r\n0\t3\t30\r\n1\t4\t40\r\n2\t5\t50\r\n";

    // Negative X from -2 to 2: five points.
    auto d = ParseXY(header + rows, 1);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->x, (std::vector<double>{-2, -1, 0, 1, 2}));
    EXPECT_EQ(d->y, (std::vector<double>{1, 2, 3, 4, 5}));

    struct Case { int column; std::vector<double> y; };
    // Columns 5 and -1 take different ways to the same fallback: with 5 the row ends too early,
    // with -1 no field index ever matches.
    for (const auto& c : std::vector<Case>{{0, {-2, -1, 0, 1, 2}},  // column 0: Y = X
                                           {2, {10, 20, 30, 40, 50}},
                                           {5, {1, 2, 3, 4, 5}},  // no such column: column 1
                                           {-1, {1, 2, 3, 4, 5}}}) {
        auto r = ParseXY(header + rows, c.column);
        ASSERT_TRUE(r) << c.column;
        EXPECT_EQ(r->y, c.y) << c.column;
    }

    // "%g", "%.2f" and a field with no number.
    auto mixed = ParseXY("0\t1e3\t2.50\n1\tx\t3.25\n", 2);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->y, (std::vector<double>{2.5, 3.25}));
    // Here the field without a number is the one asked for, so it reads 0 and the row is kept.
    EXPECT_EQ(ParseXY("0\t1e3\n1\tx\n", 1)->y, (std::vector<double>{1000, 0}));

    // A file without a mark and with bare LF line ends reads the same.
    EXPECT_EQ(ParseXY("T\n1\t2\n3\t4", 1)->x, (std::vector<double>{1, 3}));

    // No results file: no data row, a data row without a tab, text after the data.
    EXPECT_FALSE(ParseXY(header, 1));
    // "1.5 2.5" starts with a digit and so counts as the first data row, but it has no tab, which
    // rejects the whole text.
    EXPECT_FALSE(ParseXY("1.5 2.5\n7\n", 1));
    EXPECT_FALSE(ParseXY(header + rows + "end\r\n", 1));
    EXPECT_FALSE(ParseXY("", 1));
}

TEST(DtuRead, RowsParsedInSlicesJoinInOrder) {
    std::string text = "T\n";
    for (int i = 0; i < 100; ++i) text += std::to_string(i) + "\t" + std::to_string(i * 2) + "\n";
    auto start = FindDataStart(text);
    ASSERT_TRUE(start);
    std::string_view rows = std::string_view(text).substr(*start);
    // Moves from the middle to just after the next line feed, so both slices hold whole lines; a
    // cut inside a row would split its numbers.
    std::size_t cut = rows.find('\n', rows.size() / 2) + 1;
    std::vector<double> x, y;
    ParseDataRows(rows.substr(0, cut), 1, x, y);
    // Appends to the same vectors, so x keeps the 50 or so rows of the first slice in front.
    ParseDataRows(rows.substr(cut), 1, x, y);
    ASSERT_EQ(x.size(), 100u);
    // Holds for each index only if no row was lost, doubled or swapped between x and y at the cut.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(y[i], 2 * x[i]);
}

TEST_F(DtuFiles, RoundTripThroughTheReader) {
    const float s[] = {-1.5f, 0.25f, 4.0f};
    CanonicalRecord record;
    record.rateHz = 3;
    record.interval = 3;
    record.sampleCount = 3;
    // The local time is left unset, so the date line prints zeros; the reader must skip it like
    // any other header line.
    record.columns = {{"A", "V", s}};
    ASSERT_TRUE(WriteCanonical(path("osc.dtu"), record));

    std::string error;
    auto d = ReadXY(path("osc.dtu"), 1, &error);
    ASSERT_TRUE(d) << error;
    // X is 3 × i / 3, so the rows read back as exactly 0, 1 and 2. The samples also fit in six
    // decimals, so nothing is lost in the text.
    EXPECT_EQ(d->x, (std::vector<double>{0, 1, 2}));
    EXPECT_EQ(d->y, (std::vector<double>{-1.5, 0.25, 4.0}));

    EXPECT_FALSE(ReadXY(path("missing.dtu"), 1, &error));
    EXPECT_FALSE(error.empty());
    put(path("list.dtu"), "1.5 2.5\n7\n");
    // The same error string still holds the message for the missing file, so this also shows that
    // ReadXY clears it.
    EXPECT_FALSE(ReadXY(path("list.dtu"), 1, &error));
    EXPECT_TRUE(error.empty());  // readable, just no results file
}
