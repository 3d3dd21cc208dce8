// The shared text routines and the signal archive reader.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "components/io/common/signalarchive.h"
#include "components/io/common/text.h"

namespace {

namespace fs = std::filesystem;
using orv::io::SplitString;

// Each text holds its separator n times and must give n + 1 pieces, so "red;green;" ends in an
// empty piece and an empty text is one empty piece. An empty separator splits nothing and gives
// the text back whole.
TEST(SplitString, NSeparatorsGiveNPlusOnePieces) {
    const struct {
        const char* text;
        const char* separator;
        std::vector<std::string> pieces;
    } cases[] = {
        {"red;green;blue", ";", {"red", "green", "blue"}},
        {"red;green;", ";", {"red", "green", ""}},
        {"", ";", {""}},
        {";;", ";", {"", "", ""}},
        {"a\r\nb\r\n", "\r\n", {"a", "b", ""}},
        {"a;b", "", {"a;b"}},
    };
    for (const auto& c : cases) {
        // The old element shows that SplitString replaces the vector: appending to it would give
        // one piece too many in each case.
        std::vector<std::string> pieces{"left over"};
        EXPECT_EQ(SplitString(c.text, c.separator, pieces), c.pieces.size()) << c.text;
        EXPECT_EQ(pieces, c.pieces) << c.text;
    }
}

// The number is read from the front and the rest ignored: "  -3.5e2 V" skips the blanks and stops
// before " V", giving -350, and "12,5" stops at the comma, giving 12. Where no number can be read,
// or it overflows a double as 1e999 does, the result is 0.
TEST(ReadLeadingNumber, ThePointSeparatesWhateverTheLocale) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"12.7", 12.7}, {"  -3.5e2 V", -350}, {"+4", 4}, {"12,5", 12}, {"abc", 0}, {"", 0}, {"- 1", 0},
                 {"1e999", 0}};
    for (const auto& c : cases) EXPECT_EQ(orv::io::ReadLeadingNumber(c.text), c.value) << c.text;
}

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        // The process number keeps test processes that run side by side out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("io-common-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& bytes) {
        // The unnamed stream is destroyed at the end of this statement, so the bytes are in the
        // file before its path is returned.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }
    fs::path dir_;
};

TEST_F(Files, ReadsUtf8TextWholeAndRefusesWhatIsNoFile) {
    const std::string line(5000, 'x');
    std::string text = "left over";
    ASSERT_TRUE(orv::io::ReadUtf8TextFile(write("t.txt", "\xEF\xBB\xBFМатрица\t%d\n" + line), text));
    EXPECT_EQ(text, "Матрица\t%d\n" + line);
    // A missing file, a folder and an empty path must each fail and also clear the old text.
    for (const std::string& path : {(dir_ / "missing.txt").string(), dir_.string(), std::string()}) {
        text = "left over";
        EXPECT_FALSE(orv::io::ReadUtf8TextFile(path, text)) << path;
        EXPECT_EQ(text, "") << path;
    }
}

TEST_F(Files, ArchiveHeaderKeysAndComment) {
    // The text before the COMMENT line is the comment, and keys follow it. Keys match as whole
    // words: FRQUENCY does not replace the value of FRQ, and DCX does not answer for DC.
    const auto h = orv::io::ParseSignalArchiveHeader(
        "Опыт на стенде\nCOMMENT\r\nGAIN 2\r\nFRQ  1000.5\r\nFORMAT f2\r\n  DATE 01.02.2026\r\nFRQUENCY 7\r\nDCX 1\r\n");
    EXPECT_EQ(h.comment, "Опыт на стенде");
    EXPECT_EQ(h.value("GAIN"), "2");
    EXPECT_EQ(h.value("FRQ"), "1000.5");
    EXPECT_EQ(h.value("FORMAT"), "f2");
    EXPECT_EQ(h.value("DATE"), "01.02.2026");
    EXPECT_EQ(h.value("DC"), "");
    EXPECT_EQ(orv::io::SignalArchiveHeaderPath("/d/x.ana"), "/d/x.anp");
    EXPECT_EQ(orv::io::SignalArchiveHeaderPath("/d/X.ANA"), "/d/X.ANP");
    EXPECT_EQ(orv::io::SignalArchiveHeaderPath("/d/x.ana.bak"), "/d/x.ana.bak.anp");
}

TEST_F(Files, ArchiveSamplesUpToTheLimit) {
    // Ten floats and three stray bytes: 43 / 4 leaves 10 whole samples, which the read with a
    // limit of 100 must return.
    std::string bytes(4 * 10 + 3, '\0');
    for (int i = 0; i < 10; ++i) {
        const float v = static_cast<float>(i) - 4.5f;
        std::memcpy(bytes.data() + 4 * i, &v, 4);
    }
    const std::string path = write("a.ana", bytes);
    write("a.anp", "COMMENT\nFRQ 250\nFORMAT f2\n");
    auto a = orv::io::ReadSignalArchive(path, 6);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->frequency, 250.0);
    EXPECT_EQ(a->samples, (std::vector<float>{-4.5f, -3.5f, -2.5f, -1.5f, -0.5f, 0.5f}));
    a = orv::io::ReadSignalArchive(path, 100);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->samples.size(), 10u);

    std::string error;
    // Three bytes are less than one sample, so the read fails although its header is valid.
    write("short.ana", "abc");
    write("short.anp", "COMMENT\nFRQ 250\nFORMAT f2\n");
    EXPECT_FALSE(orv::io::ReadSignalArchive((dir_ / "short.ana").string(), 100, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(orv::io::ReadSignalArchive((dir_ / "none.ana").string(), 100, &error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
