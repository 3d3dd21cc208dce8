// BIFF8 workbooks: the fixture written by xlwt is read cell by cell, texts are
// written back as wide text and the saved file is read again by libfreexl;
// damaged and hostile files end in a load failure with a message.

#include <gtest/gtest.h>

#include <random>

#include "platform/fileio/testing/mutate.h"
#include "platform/office/compound.h"
#include "platform/office/workbook.h"
#include "platform/office/tests/office_test.h"

namespace {

using orv::office::CellKind;
using orv::office::Workbook;
using officetest::TempFolder;

// Replaces every placeholder as the report's Excel writer does.
std::string fillPlaceholders(std::string text, const std::map<std::string, std::string>& values) {
    // Names are taken in the map's key order, and each is replaced throughout the text before the
    // next one. The search goes on behind the inserted value, so a value that itself contains the
    // placeholder is not expanded again and the loop ends. With T = 5, "&T/&x" becomes "5x".
    for (const auto& [name, value] : values) {
        const std::string ph = "&" + name + "/&";
        for (std::size_t at = text.find(ph); at != std::string::npos; at = text.find(ph, at + value.size()))
            text.replace(at, ph.size(), value);
    }
    return text;
}

// The Workbook stream of a file and a way to put a changed one back.
std::string workbookStream(const std::string& file) {
    // EXPECT_TRUE records a failure but does not stop the function, so the return below tests cf
    // again and gives an empty string for a file that cannot be parsed.
    std::string why;
    auto cf = orv::office::parseCompoundFile(file, why);
    EXPECT_TRUE(cf) << why;
    return cf ? cf->stream("Workbook")->data : std::string();
}

// Parses the container, swaps the bytes of its Workbook stream and serializes the whole container
// again, so a changed stream may be longer or shorter than the old one.
std::string withWorkbookStream(const std::string& file, const std::string& stream,
                               const std::string& extraStream = {}) {
    std::string why, out;
    auto cf = orv::office::parseCompoundFile(file, why);
    EXPECT_TRUE(cf) << why;
    cf->stream("Workbook")->data = stream;
    // With the default empty argument no entry is added; otherwise the bytes become a stream
    // called Notes directly under the root.
    if (!extraStream.empty())
        cf->root.children.push_back(orv::office::CompoundEntry{"Notes", false, extraStream, {}, std::nullopt});
    EXPECT_TRUE(orv::office::serializeCompoundFile(*cf, out, why)) << why;
    return out;
}

// Offset of the first record of that type in a BIFF stream.
std::size_t findRecord(const std::string& s, std::uint16_t type) {
    // A record is a 4-byte head, type and length both 16-bit little-endian, followed by its body.
    // FD 00 0A 00 is type 0x00FD with 10 bytes, so the next head lies 14 bytes on. The loop needs
    // 4 readable bytes for a head; a length that runs past the end leaves the loop and gives npos.
    for (std::size_t at = 0; at + 4 <= s.size();) {
        const std::uint16_t t = std::uint8_t(s[at]) | (std::uint8_t(s[at + 1]) << 8);
        const std::size_t len = std::uint8_t(s[at + 2]) | (std::uint8_t(s[at + 3]) << 8);
        if (t == type) return at;
        at += 4 + len;
    }
    return std::string::npos;
}

// Compares kind, text and value of chosen cells, with at least one for each kind of cell and two
// places that hold no cell.
TEST(Workbook, ReadsEveryKindOfCellOfTheFixture) {
    Workbook book;
    ASSERT_TRUE(book.load(officetest::fixture("two_sheets.xls"))) << book.error();
    ASSERT_EQ(book.sheetCount(), 2);
    EXPECT_EQ(book.sheetName(0), "Данные");
    EXPECT_EQ(book.sheetName(1), "Итог");
    EXPECT_EQ(book.rowCount(0), 3);
    EXPECT_EQ(book.columnCount(0), 6);

    // The text is compared for all cases, so cells that are not text must give an empty string.
    // The number is compared for Number cells alone; the 0 of the other rows is a filler.
    struct Case {
        int sheet, row, col;
        CellKind kind;
        std::string text;
        double number;
    } cases[] = {
        {0, 0, 0, CellKind::WideText, "Имя", 0},
        {0, 0, 1, CellKind::Text, "&T/&x", 0},
        {0, 0, 2, CellKind::Number, "", 1},  // MULRK
        {0, 0, 4, CellKind::Number, "", 3},
        {0, 0, 5, CellKind::Number, "", 3.14159},  // NUMBER
        {0, 1, 0, CellKind::Formula, "", 0},
        {0, 1, 1, CellKind::Boolean, "", 0},
        {0, 1, 3, CellKind::Text, "plain", 0},
        {0, 2, 1, CellKind::Empty, "", 0},
        {1, 0, 1, CellKind::Text, "&T/&", 0},
        {1, 4, 0, CellKind::Boolean, "", 0},
        {1, 9, 9, CellKind::Empty, "", 0},
    };
    for (const Case& c : cases) {
        // Names the cell in a failure message, for example "0!0,2" for the first sheet, row 0,
        // column 2.
        SCOPED_TRACE(std::to_string(c.sheet) + "!" + std::to_string(c.row) + "," + std::to_string(c.col));
        EXPECT_EQ(book.kind(c.sheet, c.row, c.col), c.kind);
        EXPECT_EQ(book.text(c.sheet, c.row, c.col), c.text);
        if (c.kind == CellKind::Number) EXPECT_DOUBLE_EQ(book.cell(c.sheet, c.row, c.col).number, c.number);
    }
    // The table has no column for boolean values, so one true and one false cell are checked here.
    EXPECT_TRUE(book.cell(0, 1, 1).boolean);
    EXPECT_FALSE(book.cell(1, 4, 0).boolean);
    // The long text runs over the shared-string table's continuation records.
    std::string longText;
    // 5000 characters of 16 bits take 10000 bytes, more than the 8224 a BIFF8 record body can
    // hold, so the reader has to join the text from several records.
    for (int i = 0; i < 5000; ++i) longText += "Я";
    EXPECT_EQ(book.text(1, 3, 4), longText);
}

TEST(Workbook, ReportPassWritesTextCellsBackAsWideTextAndLeavesTheRest) {
    TempFolder tmp;
    const auto source = officetest::fixture("two_sheets.xls");
    officetest::FreexlCells before, after;
    std::string why;
    // libfreexl reads the untouched fixture first; its cells are the baseline that the saved file
    // is compared with.
    ASSERT_TRUE(officetest::readWithFreexl(source, before, why)) << why;

    Workbook book;
    ASSERT_TRUE(book.load(source)) << book.error();
    const std::map<std::string, std::string> values = {{"T", "5"}, {"Name", "Иванов"}};
    for (int s = 0; s < book.sheetCount(); ++s)
        for (int r = 0; r < book.rowCount(s); ++r)
            for (int c = 0; c < book.columnCount(s); ++c) {
                const CellKind k = book.kind(s, r, c);
                // Formula, number, boolean and empty cells are left alone. Each text cell is
                // written back, even one without a placeholder, so the save turns them all into
                // wide text.
                if (k == CellKind::Text || k == CellKind::WideText)
                    ASSERT_TRUE(book.setWideText(s, r, c, fillPlaceholders(book.text(s, r, c), values)));
            }
    const auto saved = tmp / "report.xls";
    ASSERT_TRUE(book.save(saved)) << book.error();

    ASSERT_TRUE(officetest::readWithFreexl(saved, after, why)) << why;
    // Just the three cells that hold a placeholder may differ from the baseline. The comparison
    // covers the whole map, so a lost, added or altered cell elsewhere fails the test too.
    officetest::FreexlCells expected = before;
    expected["0!0,1"] = "text:5x";
    expected["0!2,0"] = "text:Иванов и 5";
    expected["1!0,1"] = "text:5";
    EXPECT_EQ(after, expected);

    Workbook again;
    ASSERT_TRUE(again.load(saved)) << again.error();
    // libfreexl reports "plain" the same way before and after, so the change from Text to WideText
    // shows up only when our own reader loads the file.
    EXPECT_EQ(again.kind(0, 0, 1), CellKind::WideText);
    EXPECT_EQ(again.text(0, 0, 1), "5x");
    EXPECT_EQ(again.kind(0, 1, 3), CellKind::WideText);
    EXPECT_EQ(again.text(0, 1, 3), "plain");
    EXPECT_EQ(again.text(1, 0, 2), "Имя");
    EXPECT_EQ(again.kind(0, 1, 0), CellKind::Formula);
    EXPECT_EQ(again.kind(0, 1, 1), CellKind::Boolean);
    EXPECT_DOUBLE_EQ(again.cell(0, 0, 5).number, 3.14159);
    EXPECT_EQ(again.text(1, 3, 4), book.text(1, 3, 4));
}

TEST(Workbook, TextInsideARunOfNumbersSplitsTheRunAndKeepsItsNeighbours) {
    TempFolder tmp;
    Workbook book;
    ASSERT_TRUE(book.load(officetest::fixture("two_sheets.xls"))) << book.error();
    // Columns 2 to 4 of this row are numbers kept in one MULRK record. A text in column 3 cannot
    // stay in it, so the neighbours 1 and 3 must come out in records of their own.
    ASSERT_TRUE(book.setWideText(0, 0, 3, "два"));
    ASSERT_TRUE(book.setWideText(0, 5, 7, "новая строка"));  // no cell and no row there yet
    ASSERT_TRUE(book.save(tmp / "split.xls")) << book.error();

    officetest::FreexlCells cells;
    std::string why;
    ASSERT_TRUE(officetest::readWithFreexl(tmp / "split.xls", cells, why)) << why;
    EXPECT_EQ(cells["0!0,2"], "int:1");
    EXPECT_EQ(cells["0!0,3"], "text:два");
    EXPECT_EQ(cells["0!0,4"], "int:3");
    EXPECT_EQ(cells["0!5,7"], "text:новая строка");
    Workbook again;
    ASSERT_TRUE(again.load(tmp / "split.xls")) << again.error();
    // The counts follow the furthest cell: row 5 makes 6 rows where there were 3, and column 7
    // makes 8 columns where there were 6.
    EXPECT_EQ(again.rowCount(0), 6);
    EXPECT_EQ(again.columnCount(0), 8);
}

TEST(Workbook, OtherStreamsOfTheFileAreCopiedUnchanged) {
    TempFolder tmp;
    const std::string original = officetest::slurp(officetest::fixture("two_sheets.xls"));
    // The compound format keeps streams below 4096 bytes in the mini stream, in sectors of 64
    // bytes. 3000 bytes need 47 of them, so a whole chain of sectors has to survive the copy.
    const std::string notes(3000, 'n');  // larger than a mini-stream sector run
    // The Workbook stream goes back in unchanged; the input differs from the fixture by the added
    // Notes stream.
    officetest::spit(tmp / "in.xls", withWorkbookStream(original, workbookStream(original), notes));
    Workbook book;
    ASSERT_TRUE(book.load(tmp / "in.xls")) << book.error();
    ASSERT_TRUE(book.setWideText(1, 0, 1, "x"));
    ASSERT_TRUE(book.save(tmp / "out.xls")) << book.error();
    std::string why;
    auto cf = orv::office::parseCompoundFile(officetest::slurp(tmp / "out.xls"), why);
    ASSERT_TRUE(cf) << why;
    ASSERT_NE(cf->stream("Notes"), nullptr);
    EXPECT_EQ(cf->stream("Notes")->data, notes);
    officetest::FreexlCells cells;
    ASSERT_TRUE(officetest::readWithFreexl(tmp / "out.xls", cells, why)) << why;
    // The edit must arrive while its neighbour in column 0 keeps its number; a save that merely
    // copied the old file would pass the Notes check but fail here.
    EXPECT_EQ(cells["1!0,1"], "text:x");
    EXPECT_EQ(cells["1!0,0"], "int:42");
}

TEST(Workbook, ANewWorkbookIsReadByAnotherReader) {
    TempFolder tmp;
    Workbook book;
    // No file is loaded here, so the globals, sheet list and formats that libfreexl needs all have
    // to come from create and save.
    book.create({"Отчет", "Second"});
    ASSERT_TRUE(book.setWideText(0, 0, 0, "Заголовок"));
    ASSERT_TRUE(book.setNumber(0, 1, 0, 2.5));
    // Row 65535 and column 255 are the last ones of a BIFF8 sheet, which has 65536 rows and 256
    // columns.
    ASSERT_TRUE(book.setWideText(1, 65535, 255, "last"));
    ASSERT_TRUE(book.save(tmp / "new.xls")) << book.error();

    officetest::FreexlCells cells;
    std::string why;
    ASSERT_TRUE(officetest::readWithFreexl(tmp / "new.xls", cells, why)) << why;
    EXPECT_EQ(cells["0!0,0"], "text:Заголовок");
    EXPECT_EQ(cells["0!1,0"], "double:2.5");
    EXPECT_EQ(cells["1!65535,255"], "text:last");

    Workbook again;
    ASSERT_TRUE(again.load(tmp / "new.xls")) << again.error();
    EXPECT_EQ(again.sheetName(0), "Отчет");
    EXPECT_EQ(again.text(1, 65535, 255), "last");
}

TEST(Workbook, CellsOfTextRecordsOfTheirOwnAreReadAndRewritten) {
    // LABEL and RSTRING hold their text in the cell record; a workbook with one
    // sheet gets them in place of its shared-string cell (the sheet's offset stays).
    Workbook made;
    made.create({"S"});
    ASSERT_TRUE(made.setWideText(0, 0, 0, "x"));
    ASSERT_TRUE(made.setWideText(0, 0, 1, "y"));
    std::string file;
    ASSERT_TRUE(made.saveBytes(file)) << made.error();
    std::string stream = workbookStream(file);
    // Type 0x00FD is the cell that refers to the shared-string table. The first one in the stream
    // is cell 0,0.
    const std::size_t at = findRecord(stream, 0x00FD);
    ASSERT_NE(at, std::string::npos);
    // Builds a record in the layout findRecord reads: type and body length, low byte first, then
    // the body.
    auto rec = [](std::uint16_t type, const std::string& body) {
        std::string r;
        r += char(type & 0xFF), r += char(type >> 8), r += char(body.size() & 0xFF), r += char(body.size() >> 8);
        return r + body;
    };
    // Each cell body begins with row, column and format index, 16 bits each. The explicit length 6
    // is needed because the literals contain zero bytes, at which a plain conversion would stop.
    const std::string cell00("\x00\x00\x00\x00\x0F\x00", 6), cell01("\x00\x00\x01\x00\x0F\x00", 6);
    // The text is a 16-bit character count, a flag byte where 0 means 8-bit characters, and the
    // characters. The body has 6 + 3 + 5 = 14 bytes, the record 18.
    const std::string label = rec(0x0204, cell00 + std::string("\x05\x00\x00", 3) + "Hello");
    // The rich text adds its formatting behind the characters: one run, which starts at character
    // 1 and uses font 0. That makes a body of 19 bytes and a record of 23.
    const std::string rich = rec(0x00D6, cell01 + std::string("\x04\x00\x00", 3) + "Rich" +
                                             std::string("\x01\x00\x01\x00\x00\x00", 6));
    // A shared-string cell takes 4 + 10 = 14 bytes. The replacement below cuts 28 bytes, which is
    // right only if the two cells touch.
    ASSERT_EQ(findRecord(stream.substr(at + 14), 0x00FD), 0u);  // the second cell right behind the first
    // The stream grows from 28 to 41 bytes at this place. It lies behind the start of the sheet,
    // so the offset stored in the globals still holds.
    stream.replace(at, 28, label + rich);

    officetest::TempFolder tmp;
    officetest::spit(tmp / "labels.xls", withWorkbookStream(file, stream));
    Workbook book;
    ASSERT_TRUE(book.load(tmp / "labels.xls")) << book.error();
    EXPECT_EQ(book.kind(0, 0, 0), CellKind::Text);
    EXPECT_EQ(book.text(0, 0, 0), "Hello");
    EXPECT_EQ(book.kind(0, 0, 1), CellKind::Text);
    EXPECT_EQ(book.text(0, 0, 1), "Rich");
    // Cell 0,0 changes from a LABEL to wide text, while the RSTRING beside it has to pass through
    // the save unedited.
    ASSERT_TRUE(book.setWideText(0, 0, 0, "Привет"));
    ASSERT_TRUE(book.save(tmp / "out.xls")) << book.error();
    officetest::FreexlCells cells;
    std::string why;
    ASSERT_TRUE(officetest::readWithFreexl(tmp / "out.xls", cells, why)) << why;
    EXPECT_EQ(cells["0!0,0"], "text:Привет");
    // libfreexl does not read RSTRING cells: the record is checked by reading it here again.
    Workbook again;
    ASSERT_TRUE(again.load(tmp / "out.xls")) << again.error();
    EXPECT_EQ(again.text(0, 0, 1), "Rich");
    EXPECT_EQ(again.kind(0, 0, 0), CellKind::WideText);
}

TEST(Workbook, RefusesCellsBeyondTheFormatAndFormulas) {
    Workbook book;
    ASSERT_TRUE(book.load(officetest::fixture("two_sheets.xls"))) << book.error();
    // Rows end at 65535, columns at 255, and the fixture has sheets 0 and 1, so each of these
    // three calls is one step too far.
    EXPECT_FALSE(book.setWideText(0, 65536, 0, "x"));
    EXPECT_FALSE(book.setWideText(0, 0, 256, "x"));
    EXPECT_FALSE(book.setWideText(2, 0, 0, "x"));
    // 32767 characters is the longest text a cell takes; both sides of the limit are tried on the
    // same cell.
    EXPECT_FALSE(book.setWideText(0, 0, 0, std::string(32768, 'a')));
    EXPECT_TRUE(book.setWideText(0, 0, 0, std::string(32767, 'a')));
    EXPECT_FALSE(book.setWideText(0, 1, 0, "x"));  // the formula stays
    EXPECT_EQ(book.kind(0, 1, 0), CellKind::Formula);
}

TEST(Workbook, DamagedFilesEndInALoadFailureWithAMessage) {
    TempFolder tmp;
    const std::string original = officetest::slurp(officetest::fixture("two_sheets.xls"));
    const std::string stream = workbookStream(original);

    std::string hugeSst = stream;  // an SST that claims 2^31 strings
    const std::size_t sst = findRecord(hugeSst, 0x00FC);
    ASSERT_NE(sst, std::string::npos);
    // The string count of the table is a little-endian 32-bit value at bytes 8 to 11 of the
    // record, behind the 4-byte head and another count. 00 00 00 80 reads as 0x80000000. A reader
    // that reserved memory for this count before looking at the data would fail here.
    hugeSst[sst + 8] = 0, hugeSst[sst + 9] = 0, hugeSst[sst + 10] = 0, hugeSst[sst + 11] = char(0x80);

    std::string badIndex = stream;  // a text cell naming string 0xFFFFFF
    const std::size_t label = findRecord(badIndex, 0x00FD);
    ASSERT_NE(label, std::string::npos);
    // The string index follows head, row, column and format, so it starts at byte 10. Setting its
    // three low bytes gives at least 0xFFFFFF, far beyond the fixture's table.
    badIndex[label + 10] = char(0xFF), badIndex[label + 11] = char(0xFF), badIndex[label + 12] = char(0xFF);

    std::string biff5 = stream;  // an older BOF version
    // The stream opens with the BOF record, whose version is the 16-bit value at bytes 4 and 5.
    // Changing the high byte turns 0x0600 into 0x0500.
    biff5[5] = 0x05;

    std::string sheetOffset = stream;  // a sheet said to start inside the globals
    const std::size_t bound = findRecord(sheetOffset, 0x0085);
    // A sheet's record holds the 32-bit stream offset of the sheet at byte 4. Clearing the low
    // half makes any offset below 65536 zero, which is where the globals begin.
    sheetOffset[bound + 4] = 0, sheetOffset[bound + 5] = 0;

    std::string sameSheet = stream;  // the second sheet said to be the first
    // The next record starts after the 4-byte head and the body length of the first; the assertion
    // makes sure that it is a sheet record as well.
    const std::size_t second = bound + 4 + (std::uint8_t(stream[bound + 2]) | (std::uint8_t(stream[bound + 3]) << 8));
    ASSERT_EQ(stream.substr(second, 2), std::string("\x85\x00", 2));
    sameSheet.replace(second + 4, 4, stream.substr(bound + 4, 4));

    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"one sheet twice", withWorkbookStream(original, sameSheet)},
        {"text", "hello, workbook"},
        {"truncated container", original.substr(0, original.size() / 2)},
        {"truncated stream", withWorkbookStream(original, stream.substr(0, stream.size() / 2))},
        {"no stream", withWorkbookStream(original, "")},
        {"huge SST", withWorkbookStream(original, hugeSst)},
        {"string index", withWorkbookStream(original, badIndex)},
        {"BIFF5", withWorkbookStream(original, biff5)},
        {"sheet offset", withWorkbookStream(original, sheetOffset)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        officetest::spit(tmp / "bad.xls", c.bytes);
        Workbook book;
        EXPECT_FALSE(book.load(tmp / "bad.xls"));
        EXPECT_NE(book.error(), "");
        // A failed load must leave no sheets behind, even when the damage lies after the point
        // where sheet names were read.
        EXPECT_EQ(book.sheetCount(), 0);
    }
    Workbook folder;
    // A path that exists but is a folder has to fail with a message as well.
    EXPECT_FALSE(folder.load(tmp.path()));
    EXPECT_NE(folder.error(), "");
}

TEST(Workbook, RandomAndMutatedInputsNeverCrash) {
    const std::string original = officetest::slurp(officetest::fixture("two_sheets.xls"));
    const std::string stream = workbookStream(original);
    // Several tokens are record heads as findRecord reads them, such as FC 00 FF FF for type
    // 0x00FC with a length of 65535. The explicit length 4 keeps the zero bytes, which would
    // otherwise end the literal.
    const std::vector<std::string> tokens = {
        std::string("\xFC\x00\xFF\xFF", 4), std::string("\x3C\x00\x00\x20", 4), std::string("\xFD\x00\x0A\x00", 4),
        std::string("\xBD\x00\x06\x00", 4), std::string("\x09\x08\x10\x00", 4), std::string("\xFF\xFF\xFF\x7F", 4),
        std::string("\x0A\x00\x00\x00", 4)};
    // The fixed seed gives the same inputs in each run, so a failure can be repeated.
    std::mt19937 rng(20261218);
    for (int i = 0; i < 300; ++i) {
        // The stream is mutated inside an intact container, so the damage reaches the record
        // reader and is not stopped by the container parser.
        std::string mutated = orv::fileio::testing::Mutate(stream, tokens, rng, 6);
        Workbook book;
        if (book.loadBytes(withWorkbookStream(original, mutated))) {
            // A mutated workbook may still load. Its cells are then read and saved to drive those
            // paths; the results don't matter, as long as nothing crashes. Ten rows per sheet keep
            // the run short when a damaged cell claims a high row.
            for (int s = 0; s < book.sheetCount(); ++s)
                for (int r = 0; r < std::min(book.rowCount(s), 10); ++r)
                    for (int c = 0; c < book.columnCount(s); ++c) (void)book.text(s, r, c);
            std::string out;
            (void)book.saveBytes(out);
        } else {
            EXPECT_NE(book.error(), "");
        }
    }
    for (int i = 0; i < 100; ++i) {
        Workbook book;
        // Here the whole file is mutated, container structures included. Loading may succeed, but
        // a refusal has to carry a message.
        if (!book.loadBytes(orv::fileio::testing::Mutate(original, tokens, rng, 4))) {
            EXPECT_NE(book.error(), "");
        }
        std::string noise(1 + rng() % 4096, '\0');
        for (char& ch : noise) ch = char(rng());
        // Every second noise starts with the file's first 8 bytes, the container signature, so
        // that it gets past a signature check. The min handles noise shorter than that: 3 bytes
        // are replaced entirely and become 8.
        if (i % 2 == 0) noise.replace(0, std::min<std::size_t>(8, noise.size()), original.substr(0, 8));
        EXPECT_FALSE(book.loadBytes(noise));
    }
}

}  // namespace
