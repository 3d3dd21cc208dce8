/*
 * Loads a BIFF8 workbook stream out of a compound file as raw records, answers cell queries from
 * them, and writes them back with changes merged in. Loading goes from the globals and shared
 * strings to the sheets, where indexCells maps places to records; a LoadError on the way ends up
 * in error_ through loadBytes. Setters leave the records alone and put an Override into the
 * sheet's changed map, which cell() consults first. Saving renumbers the shared strings as the
 * sheets use them, so the sheets are written before the globals and their offsets are patched in
 * afterwards.
 */
#include "platform/office/workbook.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "platform/office/compound.h"
#include "platform/office/files.h"
#include "platform/office/textcodec.h"

namespace orv::office {

namespace {

// Record types.
constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kBoundSheet = 0x0085;
constexpr std::uint16_t kSst = 0x00FC;
constexpr std::uint16_t kExtSst = 0x00FF;
// Carries on the data of the record before it. Only the continuations of the SST are joined here;
// others are copied in place like any other record.
constexpr std::uint16_t kContinue = 0x003C;
constexpr std::uint16_t kCodePage = 0x0042;
// INDEX and DBCELL help a reader find rows by offset. They are optional, so writeSheet can drop
// them from a changed sheet.
constexpr std::uint16_t kIndex = 0x020B;
constexpr std::uint16_t kDbCell = 0x00D7;
constexpr std::uint16_t kDimensions = 0x0200;
constexpr std::uint16_t kRow = 0x0208;
// The cell holds only a 4-byte index into the shared strings, so it has to be rewritten whenever
// the table is renumbered.
constexpr std::uint16_t kLabelSst = 0x00FD;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kNumber = 0x0203;
constexpr std::uint16_t kRk = 0x027E;
constexpr std::uint16_t kMulRk = 0x00BD;
constexpr std::uint16_t kBoolErr = 0x0205;
constexpr std::uint16_t kBlank = 0x0201;
constexpr std::uint16_t kMulBlank = 0x00BE;
constexpr std::uint16_t kFormula = 0x0006;
constexpr std::uint16_t kString = 0x0207;
// SHRFMLA, ARRAY and TABLE may stand between a FORMULA and the STRING with its text, so valueOf
// steps over them.
constexpr std::uint16_t kShrFmla = 0x04BC;
constexpr std::uint16_t kArray = 0x0221;
constexpr std::uint16_t kTable = 0x0236;
constexpr std::uint16_t kWindow2 = 0x023E;

// The BIFF8 limit for the data of one record, not counting its 4-byte header. writeSst starts a
// continuation when it is reached.
constexpr std::size_t kMaxRecordData = 8224;
// The format of a cell at a place that had no record. In a workbook from create() it is the last
// of the 16 XF records, the one cell XF.
constexpr std::uint16_t kDefaultCellXf = 15;
// A sheet may hold further BOF to EOF blocks, such as embedded charts; readRecords refuses more
// than 16 open at once.
constexpr int kMaxNesting = 16;

struct Record {
    std::uint16_t type = 0;
    std::string data;
};

// The caller makes sure that two bytes exist at this offset. The casts keep a char above 0x7F from
// being extended with sign bits that would spoil the OR. The bytes 09 08 give 0x0809.
std::uint16_t rd16(std::string_view d, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(d[at]) | (static_cast<std::uint8_t>(d[at + 1]) << 8));
}
std::uint32_t rd32(std::string_view d, std::size_t at) { return rd16(d, at) | (std::uint32_t(rd16(d, at + 2)) << 16); }
// Puts the bits together from little-endian halves, so the result does not depend on the host's
// byte order, and copies them with memcpy because a pointer cast would break the aliasing rules.
double rdDouble(std::string_view d, std::size_t at) {
    std::uint64_t bits = rd32(d, at) | (std::uint64_t(rd32(d, at + 4)) << 32);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
void put16(std::string& d, std::uint16_t v) {
    d.push_back(static_cast<char>(v & 0xFF));
    d.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& d, std::uint32_t v) {
    put16(d, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(d, static_cast<std::uint16_t>(v >> 16));
}
void putDouble(std::string& d, double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof v);
    put32(d, static_cast<std::uint32_t>(bits));
    put32(d, static_cast<std::uint32_t>(bits >> 32));
}
// Overwrites four bytes that must already exist. It serves values that change or become known
// after the bytes were written, such as sheet offsets.
void set32(std::string& d, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Bit 0 asks for a division by 100 and bit 1 marks a 30-bit signed integer. For example 0x134B has
// both bits set: shifted right by 2 it is 1234, and divided by 100 it gives 12.34.
double rkValue(std::uint32_t rk) {
    double v;
    if (rk & 2) {
        v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
    } else {
        // Without bit 1 the value is the upper 30 bits of a double whose other 34 bits are zero,
        // so 0x3FF00000 gives 1.0.
        const std::uint64_t bits = std::uint64_t(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&v, &bits, sizeof v);
    }
    return (rk & 1) ? v / 100 : v;
}

// Thrown by the parsing code and caught in loadBytes, which passes the text on as error_. It does
// not derive from std::exception, so a handler has to name it.
struct LoadError {
    std::string what;
};

// Reads over the data of a record and its continuations; a character run
// that crosses into a continuation starts there with a new option byte.
class SegmentReader {
public:
    // Keeps views, not copies, so the records behind the segments must stay where they are while
    // the reader is in use.
    explicit SegmentReader(std::vector<std::string_view> segs) : segs_(std::move(segs)) {
        for (auto s : segs_) left_ += s.size();
    }
    std::size_t left() const { return left_; }
    std::uint8_t u8() {
        // The check comes first: it proves that some segment still holds a byte, which skipEmpty
        // needs in order to stop.
        need(1);
        skipEmpty();
        --left_;
        return static_cast<std::uint8_t>(segs_[seg_][pos_++]);
    }
    std::uint16_t u16() {
        // The low byte is read in a statement of its own because the order of two calls within one
        // expression is not fixed.
        const std::uint16_t lo = u8();
        return static_cast<std::uint16_t>(lo | (u8() << 8));
    }
    std::uint32_t u32() {
        const std::uint32_t lo = u16();
        return lo | (std::uint32_t(u16()) << 16);
    }
    // Crosses segment borders without looking for an option byte, since formatting runs and
    // phonetic data have none. Checking the size first keeps a false length from reserving memory.
    std::string bytes(std::size_t n) {
        need(n);
        std::string out;
        out.reserve(n);
        while (n > 0) {
            skipEmpty();
            const std::size_t take = std::min(n, segs_[seg_].size() - pos_);
            out.append(segs_[seg_].substr(pos_, take));
            pos_ += take;
            left_ -= take;
            n -= take;
        }
        return out;
    }
    // cch characters, 8-bit or 16-bit as the option byte says, switching at each continuation.
    std::u16string chars(std::size_t cch, bool wide, bool& anyWide) {
        std::u16string out;
        anyWide = wide;
        // With 5 characters wanted, 2 narrow ones left and a continuation that starts with option
        // byte 1, two are read as single bytes and three as pairs. Once cch is 0 the loop ends
        // without entering the next segment, so a string that ends at a border leaves the next
        // segment's first byte to the next string's header.
        while (cch > 0) {
            if (pos_ == segs_[seg_].size()) {
                // A continuation: its first byte gives the width of the rest.
                if (seg_ + 1 >= segs_.size()) fail();
                ++seg_;
                pos_ = 0;
                if (segs_[seg_].empty()) fail();
                wide = (static_cast<std::uint8_t>(segs_[seg_][pos_++]) & 1) != 0;
                --left_;
                anyWide = anyWide || wide;
            }
            const std::size_t avail = (segs_[seg_].size() - pos_) / (wide ? 2 : 1);
            // A 16-bit character may not be split between segments, so one leftover byte is an
            // error. Without this check take would be 0 and the loop would not end.
            if (avail == 0) fail();
            const std::size_t take = std::min(cch, avail);
            for (std::size_t i = 0; i < take; ++i) {
                if (wide) {
                    out.push_back(static_cast<char16_t>(rd16(segs_[seg_], pos_)));
                    pos_ += 2;
                    left_ -= 2;
                } else {
                    out.push_back(static_cast<char16_t>(static_cast<std::uint8_t>(segs_[seg_][pos_++])));
                    --left_;
                }
            }
            cch -= take;
        }
        return out;
    }

private:
    void need(std::size_t n) const {
        if (n > left_) fail();
    }
    [[noreturn]] static void fail() { throw LoadError{"the shared-string table is shorter than it claims"}; }
    // May be called only while left_ is above 0; otherwise it would run past the last segment. The
    // loop copes with several empty continuations in a row.
    void skipEmpty() {
        while (pos_ == segs_[seg_].size()) {
            ++seg_;
            pos_ = 0;
        }
    }
    std::vector<std::string_view> segs_;
    // seg_ and pos_ mark the next unread byte, and left_ counts the unread bytes of all segments
    // together. Every read must lower left_ by what it consumes, option bytes included, because
    // need() trusts it.
    std::size_t seg_ = 0, pos_ = 0, left_ = 0;
};

// The text is UTF-16 either way; wide records how it was stored. It is set as soon as one segment
// was 16-bit, so a narrow entry holds no character above 0xFF and can be written back as single
// bytes.
struct SstEntry {
    std::u16string text;
    bool wide = false;
    std::string runs;  // formatting runs, 4 bytes each
    std::string ext;   // phonetic data
};

// XLUnicodeString of a cell record: cch (2 bytes), options, characters.
std::u16string readCellString(std::string_view d, std::size_t at, bool& wide, std::size_t* end = nullptr) {
    if (at + 3 > d.size()) throw LoadError{"a text cell is cut short"};
    const std::size_t cch = rd16(d, at);
    const std::uint8_t flags = static_cast<std::uint8_t>(d[at + 2]);
    wide = flags & 1;
    std::size_t p = at + 3;
    if (flags & 8) p += 2;  // rich-text run count (LABEL never has one)
    if (flags & 4) p += 4;
    const std::size_t need = cch * (wide ? 2 : 1);
    // The first comparison protects the second: with p beyond the data, the unsigned subtraction
    // would wrap to a huge number.
    if (p > d.size() || need > d.size() - p) throw LoadError{"a text cell is cut short"};
    std::u16string out;
    out.reserve(cch);
    for (std::size_t i = 0; i < cch; ++i)
        out.push_back(wide ? static_cast<char16_t>(rd16(d, p + 2 * i)) : static_cast<char16_t>(static_cast<std::uint8_t>(d[p + i])));
    if (end) *end = p + need;
    return out;
}

// The types that start with a row and a column, 2 bytes each. A type added here also needs an
// entry in kMinSize in indexCells, where a missing one makes at() throw.
bool isCellRecord(std::uint16_t t) {
    switch (t) {
    case kLabelSst:
    case kLabel:
    case kRString:
    case kNumber:
    case kRk:
    case kMulRk:
    case kBoolErr:
    case kBlank:
    case kMulBlank:
    case kFormula: return true;
    default: return false;
    }
}

// The records that make up a sheet's cell area. writeSheet puts new rows and cells behind the last
// of them.
bool isCellAreaRecord(std::uint16_t t) {
    return isCellRecord(t) || t == kDimensions || t == kRow || t == kDbCell || t == kString || t == kShrFmla ||
           t == kArray || t == kTable;
}

using Place = std::pair<int, int>;  // row, column

// The record number counts within Sheet::records, which is not altered after loading, so it stays
// valid for the life of the sheet.
struct CellRef {
    std::size_t record = 0;
    int sub = -1;  // the cell's place inside a MULRK or MULBLANK
};

// The setters store just two kinds, WideText with text or Number with number; the other field
// keeps its empty value.
struct Override {
    CellKind kind = CellKind::WideText;
    std::u16string text;
    double number = 0;
};

struct Sheet {
    std::string name;
    std::size_t boundSheet = 0;    // its BOUNDSHEET among the globals
    std::uint32_t oldOffset = 0;   // where its BOF stood in the loaded stream
    // False for other sheet types. Their records are kept and written back, but their cells are
    // not indexed and the setters refuse them.
    bool worksheet = true;
    std::vector<Record> records;
    // Sorted by row and then column, which rowCount relies on. When two records name the same
    // place, the later one wins.
    std::map<Place, CellRef> cells;
    // Takes precedence over cells at the same place. Saving does not clear it, so a second save
    // applies the same changes again to the untouched records.
    std::map<Place, Override> changed;
    int columns = 0;  // one past the last column holding a cell
};

}  // namespace

struct Workbook::Impl {
    // The whole container. Saving swaps only the "Workbook" stream in a copy, so the other streams
    // go along.
    CompoundFile file;
    bool fromFile = false;
    std::vector<Record> globals;  // without the SST, its continuations and the EXTSST
    std::size_t sstAt = 0;        // where the SST goes among the globals
    int codePage = 1252;
    std::vector<SstEntry> sst;
    std::vector<Sheet> sheets;  // in BOUNDSHEET order

    // ---- loading
    static std::vector<Record> readRecords(std::string_view stream, std::size_t at, std::size_t& end) {
        std::vector<Record> out;
        // Goes up at each BOF and down at each EOF; the list ends when it is back at 0. BOF BOF
        // EOF EOF counts 1, 2, 1, 0, so a nested block stays inside its sheet.
        int depth = 0;
        for (;;) {
            if (at + 4 > stream.size()) throw LoadError{"the workbook stream ends inside a sheet"};
            Record r;
            r.type = rd16(stream, at);
            const std::size_t len = rd16(stream, at + 2);
            // The check above guarantees that the header fits, so this subtraction cannot wrap.
            if (len > stream.size() - at - 4) throw LoadError{"a record runs past the end of the workbook stream"};
            r.data.assign(stream.substr(at + 4, len));
            at += 4 + len;
            if (r.type == kBof) {
                if (++depth > kMaxNesting) throw LoadError{"sheets nested too deep"};
            }
            // The short circuit matters: depth goes down only when the record is an EOF.
            const bool last = r.type == kEof && --depth == 0;
            out.push_back(std::move(r));
            // Tested from the first record on, so no EOF can be met while depth is still 0.
            if (out.front().type != kBof) throw LoadError{"a sheet does not start with BOF"};
            if (last) break;
        }
        end = at;
        return out;
    }

    // Appends the strings in file order, because a LABELSST cell names its string by position.
    void parseSst(const std::vector<std::string_view>& segs) {
        SegmentReader in(segs);
        if (in.left() < 8) throw LoadError{"the shared-string table is cut short"};
        in.u32();  // total references
        const std::uint32_t unique = in.u32();
        for (std::uint32_t i = 0; i < unique; ++i) {
            // Every string takes at least three bytes: a claim beyond the data ends here, before any allocation.
            if (in.left() < 3) throw LoadError{"the shared-string table claims more strings than it holds"};
            SstEntry e;
            const std::size_t cch = in.u16();
            const std::uint8_t flags = in.u8();
            // The run count and the phonetic size stand in the header, but their data follows the
            // characters, so both are kept until the text has been read.
            std::size_t runs = 0, ext = 0;
            if (flags & 8) runs = in.u16();
            if (flags & 4) ext = in.u32();
            e.text = in.chars(cch, flags & 1, e.wide);
            // Compares by subtraction, so a large claimed size cannot overflow a sum.
            if (runs * 4 > in.left() || ext > in.left() - runs * 4)
                throw LoadError{"the shared-string table is shorter than it claims"};
            e.runs = in.bytes(runs * 4);
            e.ext = in.bytes(ext);
            sst.push_back(std::move(e));
        }
    }

    // Must run after parseSst, since it compares string numbers with the size of the table. The
    // size checks here are what lets valueOf, xfOf and writeSheet read fixed offsets without
    // checking again.
    void indexCells(Sheet& s) {
        for (std::size_t i = 0; i < s.records.size(); ++i) {
            const Record& r = s.records[i];
            if (!isCellRecord(r.type)) continue;
            const std::string_view d = r.data;
            if (d.size() < 6) throw LoadError{"a cell record is cut short"};
            const int row = rd16(d, 0);
            const int col = rd16(d, 2);
            auto add = [&](int c, int sub) {
                if (c >= kMaxColumns) throw LoadError{"a cell lies beyond column 256"};
                s.cells[{row, c}] = CellRef{i, sub};
                s.columns = std::max(s.columns, c + 1);
            };
            if (r.type == kMulRk || r.type == kMulBlank) {
                // A MULRK cell is a 2-byte format and a 4-byte RK, a MULBLANK cell a format alone.
                // Row, first column and last column take the other 6 bytes, so 24 bytes of MULRK
                // hold (24 - 6) / 6 = 3 cells.
                const std::size_t width = r.type == kMulRk ? 6 : 2;
                if (d.size() < 6 + width || (d.size() - 6) % width != 0)
                    throw LoadError{"a cell record is cut short"};
                const std::size_t n = (d.size() - 6) / width;
                const int last = rd16(d, d.size() - 2);
                // The order of the tests keeps a negative difference from being cast to a huge
                // count. With first column 2 and 3 cells, the last column must be 4.
                if (last < col || std::size_t(last - col + 1) != n) throw LoadError{"a cell record does not add up"};
                for (std::size_t k = 0; k < n; ++k) add(col + int(k), int(k));
                continue;
            }
            // The least data that the fixed reads need: 6 bytes of row, column and format, then
            // for example 4 for a string number or 8 for a double.
            static const std::unordered_map<std::uint16_t, std::size_t> kMinSize = {
                {kLabelSst, 10}, {kLabel, 9}, {kRString, 9}, {kNumber, 14}, {kRk, 10},
                {kBoolErr, 8},   {kBlank, 6}, {kFormula, 20}};
            if (d.size() < kMinSize.at(r.type)) throw LoadError{"a cell record is cut short"};
            if (r.type == kLabelSst && rd32(d, 6) >= sst.size())
                throw LoadError{"a cell names a shared string that does not exist"};
            if (r.type == kLabel || r.type == kRString) {
                bool wide = false;
                // The result is dropped on purpose. Reading the text once makes a damaged cell
                // fail the load rather than throw later from valueOf.
                readCellString(d, 6, wide);
            }
            add(col, -1);
        }
    }

    // Expects a fresh Impl, since it appends to the globals, strings and sheets. A throw can leave
    // them half filled; loadBytes then discards them.
    void load(const std::string& bytes) {
        std::string why;
        std::optional<CompoundFile> parsed = parseCompoundFile(bytes, why);
        if (!parsed) throw LoadError{why};
        file = std::move(*parsed);
        fromFile = true;
        const CompoundEntry* stream = file.stream("Workbook");
        if (!stream) {
            if (file.stream("Book")) throw LoadError{"a workbook of an older format than BIFF8"};
            throw LoadError{"the file holds no workbook"};
        }
        // A view into the container held in file, which must not change until the sheets have been
        // read.
        const std::string_view ws = stream->data;
        std::size_t end = 0;
        std::vector<Record> all = readRecords(ws, 0, end);
        const Record& bof = all.front();
        // The first BOF names the version, 0x0600 for BIFF8, and then the kind of the block,
        // 0x0005 for the workbook globals.
        if (bof.data.size() < 4 || rd16(bof.data, 0) != 0x0600) throw LoadError{"not a BIFF8 workbook"};
        if (rd16(bof.data, 2) != 0x0005) throw LoadError{"the workbook stream does not start with its globals"};
        bool haveSst = false;
        for (std::size_t i = 0; i < all.size(); ++i) {
            Record& r = all[i];
            if (r.type == kSst) {
                if (haveSst) throw LoadError{"the workbook has two shared-string tables"};
                haveSst = true;
                std::vector<std::string_view> segs{r.data};
                std::size_t k = i + 1;
                while (k < all.size() && all[k].type == kContinue) segs.push_back(all[k++].data);
                // The table itself is not kept among the globals, so this is the number of the
                // record that will follow it.
                sstAt = globals.size();
                parseSst(segs);
                // The loop's own step then moves on to the first record behind the continuations.
                // With the SST at 10 and continuations at 11 and 12, k is 13 and i becomes 12.
                i = k - 1;
                continue;
            }
            // Its offsets describe the table as loaded; writeSst makes a new one.
            if (r.type == kExtSst) continue;
            if (r.type == kCodePage && r.data.size() >= 2) codePage = rd16(r.data, 0);
            if (r.type == kBoundSheet) {
                if (r.data.size() < 8) throw LoadError{"a sheet entry is cut short"};
                Sheet s;
                // Taken before the record is appended below, so it is that record's number.
                s.boundSheet = globals.size();
                s.oldOffset = rd32(r.data, 0);
                s.worksheet = static_cast<std::uint8_t>(r.data[5]) == 0;
                const std::size_t cch = static_cast<std::uint8_t>(r.data[6]);
                const bool wide = r.data[7] & 1;
                if (8 + cch * (wide ? 2 : 1) > r.data.size()) throw LoadError{"a sheet name is cut short"};
                std::u16string name;
                for (std::size_t c = 0; c < cch; ++c)
                    name.push_back(wide ? static_cast<char16_t>(rd16(r.data, 8 + 2 * c))
                                        : static_cast<char16_t>(static_cast<std::uint8_t>(r.data[8 + c])));
                s.name = utf8FromUtf16(name);
                sheets.push_back(std::move(s));
            }
            globals.push_back(std::move(r));
        }
        // readRecords ends its list with the closing EOF and the loop keeps that record, so the
        // last global is the EOF.
        if (!haveSst) sstAt = globals.size() - 1;  // before the EOF
        std::set<std::uint32_t> offsets;
        for (const Sheet& s : sheets)
            if (!offsets.insert(s.oldOffset).second) throw LoadError{"two sheets start at one position"};
        // Sheets never share bytes: together they fit in the stream, however many the globals list.
        std::size_t sheetBytes = end;
        for (Sheet& s : sheets) {
            // The globals fill the stream from 0 to end, so no sheet can start there. An offset
            // beyond the stream is caught by readRecords.
            if (s.oldOffset < end)
                throw LoadError{"a sheet's position lies inside another part of the workbook"};
            std::size_t sheetEnd = 0;
            s.records = readRecords(ws, s.oldOffset, sheetEnd);
            sheetBytes += sheetEnd - s.oldOffset;
            // Tested after each sheet, so a list of overlapping sheets stops early and does not
            // copy the same bytes again and again.
            if (sheetBytes > ws.size()) throw LoadError{"the workbook's sheets overlap"};
            if (s.worksheet) indexCells(s);
        }
    }

    // ---- cells
    const Sheet* sheet(int i) const { return i >= 0 && i < int(sheets.size()) ? &sheets[i] : nullptr; }
    // Gives nullptr for a number out of range, so the public methods need no range check of their
    // own.
    Sheet* sheet(int i) { return i >= 0 && i < int(sheets.size()) ? &sheets[i] : nullptr; }

    // Decodes a cell from its record on each call. It depends on the sizes and string numbers that
    // indexCells has checked.
    CellValue valueOf(const Sheet& s, const CellRef& ref) const {
        const Record& r = s.records[ref.record];
        const std::string_view d = r.data;
        CellValue v;
        switch (r.type) {
        case kLabelSst: {
            const SstEntry& e = sst[rd32(d, 6)];
            v.kind = e.wide ? CellKind::WideText : CellKind::Text;
            v.text = e.text;
            break;
        }
        case kLabel:
        case kRString: {
            bool wide = false;
            v.text = readCellString(d, 6, wide);
            v.kind = wide ? CellKind::WideText : CellKind::Text;
            break;
        }
        case kNumber:
            v.kind = CellKind::Number;
            v.number = rdDouble(d, 6);
            break;
        case kRk:
            v.kind = CellKind::Number;
            v.number = rkValue(rd32(d, 6));
            break;
        case kMulRk:
            v.kind = CellKind::Number;
            // Skips row and column (4 bytes), the pairs before this one and this pair's format, so
            // cell 0 is read at byte 6 and cell 1 at byte 12.
            v.number = rkValue(rd32(d, 4 + 6 * ref.sub + 2));
            break;
        case kBoolErr:
            // Byte 7 tells whether byte 6 is an error code or a truth value.
            if (d[7]) {
                v.kind = CellKind::Error;
                v.error = static_cast<std::uint8_t>(d[6]);
            } else {
                v.kind = CellKind::Boolean;
                v.boolean = d[6] != 0;
            }
            break;
        case kBlank:
        case kMulBlank: v.kind = CellKind::Blank; break;
        case kFormula: {
            v.kind = CellKind::Formula;
            // The cached result fills bytes 6 to 13. 0xFFFF in its last two bytes marks a result
            // that is not a number; byte 6 then gives its type and byte 8 a boolean or error
            // value.
            if (rd16(d, 12) != 0xFFFF) {
                v.cached = CellKind::Number;
                v.number = rdDouble(d, 6);
                break;
            }
            switch (static_cast<std::uint8_t>(d[6])) {
            case 0: {
                v.cached = CellKind::WideText;
                // Its text is in the STRING record behind it.
                for (std::size_t k = ref.record + 1; k < s.records.size(); ++k) {
                    const Record& n = s.records[k];
                    // Any record other than these and STRING ends the search, so a formula without
                    // a text of its own cannot pick up that of a later one.
                    if (n.type == kShrFmla || n.type == kArray || n.type == kTable) continue;
                    if (n.type == kString) {
                        // STRING records are not checked at loading, so a short one is met here
                        // first. The text then stays empty and the cell is still reported as a
                        // formula.
                        try {
                            bool wide = false;
                            v.text = readCellString(n.data, 0, wide);
                        } catch (const LoadError&) {
                        }
                    }
                    break;
                }
                break;
            }
            case 1:
                v.cached = CellKind::Boolean;
                v.boolean = d[8] != 0;
                break;
            case 2:
                v.cached = CellKind::Error;
                v.error = static_cast<std::uint8_t>(d[8]);
                break;
            default: v.cached = CellKind::WideText; break;  // an empty text
            }
            break;
        }
        default: break;
        }
        return v;
    }

    // A pending change hides the record beneath it. A bad sheet number or a place without a cell
    // gives a default CellValue.
    CellValue cell(int si, int row, int col) const {
        const Sheet* s = sheet(si);
        if (!s) return {};
        if (auto it = s->changed.find({row, col}); it != s->changed.end()) {
            CellValue v;
            v.kind = it->second.kind;
            v.text = it->second.text;
            v.number = it->second.number;
            return v;
        }
        auto it = s->cells.find({row, col});
        if (it == s->cells.end()) return {};
        return valueOf(*s, it->second);
    }

    // A changed cell keeps the format of the record it replaces, also when that cell is one of a
    // MULRK or MULBLANK.
    std::uint16_t xfOf(const Sheet& s, Place p) const {
        auto it = s.cells.find(p);
        if (it == s.cells.end()) return kDefaultCellXf;
        const Record& r = s.records[it->second.record];
        if (r.type == kMulRk) return rd16(r.data, 4 + 6 * it->second.sub);
        if (r.type == kMulBlank) return rd16(r.data, 4 + 2 * it->second.sub);
        return rd16(r.data, 4);
    }

    // ---- saving
    struct SstBuilder {
        const std::vector<SstEntry>& old;
        // A string's position here is its number in the new table. The entries are pointers into
        // old and added, so neither may move its elements before writeSst is done.
        std::vector<const SstEntry*> order;
        std::vector<SstEntry> added;  // stable storage: reserved by the caller
        std::unordered_map<std::uint32_t, std::uint32_t> fromOld;
        std::unordered_map<std::u16string, std::uint32_t> fromText;
        // Counts every use, repeated ones included, for the total in the SST header.
        std::uint32_t references = 0;

        std::uint32_t useOld(std::uint32_t i) {
            ++references;
            // The next free number is offered and taken only when the string is new. Cells that
            // use old strings 7, 2 and 7 get 0, 1 and 0 with three references; strings that no
            // cell uses drop out of the table.
            auto [it, fresh] = fromOld.try_emplace(i, std::uint32_t(order.size()));
            if (fresh) order.push_back(&old[i]);
            return it->second;
        }
        std::uint32_t useText(const std::u16string& text) {
            ++references;
            auto [it, fresh] = fromText.try_emplace(text, std::uint32_t(order.size()));
            if (fresh) {
                // Stored as 16-bit, so the cell reads as WideText again after a reload. Equal new
                // texts share one entry, but an equal old string is not reused, as it may be
                // narrow or carry formatting.
                added.push_back(SstEntry{text, true, {}, {}});
                order.push_back(&added.back());
            }
            return it->second;
        }
    };

    static Record labelSst(int row, int col, std::uint16_t xf, std::uint32_t isst) {
        Record r{kLabelSst, {}};
        put16(r.data, static_cast<std::uint16_t>(row));
        put16(r.data, static_cast<std::uint16_t>(col));
        put16(r.data, xf);
        put32(r.data, isst);
        return r;
    }
    static Record numberRecord(int row, int col, std::uint16_t xf, double v) {
        Record r{kNumber, {}};
        put16(r.data, static_cast<std::uint16_t>(row));
        put16(r.data, static_cast<std::uint16_t>(col));
        put16(r.data, xf);
        putDouble(r.data, v);
        return r;
    }
    // Call it once per changed place in a save, because each text adds to the reference count.
    Record overrideRecord(const Sheet& s, Place p, const Override& o, SstBuilder& b) const {
        const std::uint16_t xf = xfOf(s, p);
        if (o.kind == CellKind::Number) return numberRecord(p.first, p.second, xf, o.number);
        return labelSst(p.first, p.second, xf, b.useText(o.text));
    }

    // The length field has 16 bits. Loaded records fit because their own length came from such a
    // field, and writeSst keeps to kMaxRecordData.
    static void emit(std::string& out, const Record& r) {
        put16(out, r.type);
        put16(out, static_cast<std::uint16_t>(r.data.size()));
        out += r.data;
    }

    // One sheet's records with its changes; indexPos gets where its INDEX record's data starts (npos when none).
    std::string writeSheet(const Sheet& s, SstBuilder& b, std::size_t& indexPos) const {
        std::vector<Record> out;
        out.reserve(s.records.size() + s.changed.size());
        // An untouched sheet is copied with nothing altered but its string numbers, so every
        // record keeps its size and its INDEX can stay.
        const bool touched = !s.changed.empty();
        std::set<Place> pending;  // changed places without a record of their own
        for (const auto& [p, o] : s.changed)
            if (!s.cells.count(p)) pending.insert(p);
        std::set<int> rowsWithRecord;
        std::size_t insertAt = 0;
        for (std::size_t i = 0; i < s.records.size(); ++i) {
            const Record& r = s.records[i];
            if (touched && (r.type == kIndex || r.type == kDbCell)) continue;  // their offsets no longer hold
            if (r.type == kRow && r.data.size() >= 2) rowsWithRecord.insert(rd16(r.data, 0));
            // Done even on an untouched sheet, because the table is renumbered for the whole
            // workbook. The number is overwritten in place and the record keeps its length.
            if (r.type == kLabelSst && !s.changed.count({rd16(r.data, 0), rd16(r.data, 2)})) {
                Record copy = r;
                set32(copy.data, 6, b.useOld(rd32(r.data, 6)));
                out.push_back(std::move(copy));
            } else if (touched && isCellRecord(r.type) && (r.type == kMulRk || r.type == kMulBlank)) {
                const int row = rd16(r.data, 0), first = rd16(r.data, 2);
                const std::size_t width = r.type == kMulRk ? 6 : 2;
                const std::size_t n = (r.data.size() - 6) / width;
                bool any = false;
                for (std::size_t k = 0; k < n; ++k) any = any || s.changed.count({row, first + int(k)});
                // With a MULRK over columns 2 to 4 and a change at column 3, the result is an RK
                // at 2, the changed cell at 3 and an RK at 4, in column order.
                if (!any) {
                    out.push_back(r);
                } else {
                    // Split into single cells around the changed ones.
                    for (std::size_t k = 0; k < n; ++k) {
                        const Place p{row, first + int(k)};
                        const std::uint16_t xf = rd16(r.data, 4 + width * k);
                        if (auto it = s.changed.find(p); it != s.changed.end()) {
                            out.push_back(overrideRecord(s, p, it->second, b));
                        } else {
                            Record one{r.type == kMulRk ? kRk : kBlank, {}};
                            put16(one.data, static_cast<std::uint16_t>(p.first));
                            put16(one.data, static_cast<std::uint16_t>(p.second));
                            put16(one.data, xf);
                            // The RK value is copied as its four raw bytes, which avoids a round
                            // trip through double.
                            if (r.type == kMulRk) one.data += r.data.substr(4 + width * k + 2, 4);
                            out.push_back(std::move(one));
                        }
                    }
                }
            } else if (touched && isCellRecord(r.type) && s.changed.count({rd16(r.data, 0), rd16(r.data, 2)})) {
                const Place p{rd16(r.data, 0), rd16(r.data, 2)};
                out.push_back(overrideRecord(s, p, s.changed.at(p), b));
            } else {
                out.push_back(r);
            }
            // Ends up behind the last cell-area record that was written. Counting in out, not in
            // s.records, allows for dropped and split records.
            if (isCellAreaRecord(r.type)) insertAt = out.size();
        }
        if (!pending.empty()) {
            // New cells go behind the sheet's cell area, each row behind a ROW record of its own.
            std::vector<Record> add;
            // The bounds start out reversed, so the first place seen sets all four.
            int minRow = kMaxRows, maxRow = -1, minCol = kMaxColumns, maxCol = -1;
            for (const auto& [p, o] : s.cells) {
                minRow = std::min(minRow, p.first), maxRow = std::max(maxRow, p.first);
                minCol = std::min(minCol, p.second), maxCol = std::max(maxCol, p.second);
            }
            for (const Place& p : pending) {
                minRow = std::min(minRow, p.first), maxRow = std::max(maxRow, p.first);
                minCol = std::min(minCol, p.second), maxCol = std::max(maxCol, p.second);
            }
            std::map<int, std::pair<int, int>> rowSpan;  // first and last new column of each row
            for (const Place& p : pending) {
                // The set is sorted, so the first place of a row has its lowest column; later ones
                // can only move the end.
                auto [it, fresh] = rowSpan.try_emplace(p.first, p.second, p.second);
                if (!fresh) it->second.second = std::max(it->second.second, p.second);
            }
            int lastRow = -1;
            for (const Place& p : pending) {
                // Cells of one row are neighbours in the set, so comparing with the previous row
                // is enough. For new cells (5,1), (5,3) and (9,0), where only row 9 has a ROW
                // record, the output is a ROW for 5, its two cells, then the cell in row 9.
                if (p.first != lastRow && !rowsWithRecord.count(p.first)) {
                    const auto [first, last] = rowSpan.at(p.first);
                    Record row{kRow, {}};
                    put16(row.data, static_cast<std::uint16_t>(p.first));
                    put16(row.data, static_cast<std::uint16_t>(first));
                    // The end column is exclusive: new cells in columns 1 to 3 give 1 and 4.
                    put16(row.data, static_cast<std::uint16_t>(last + 1));
                    put16(row.data, 0x00FF);
                    put16(row.data, 0);
                    put16(row.data, 0);
                    put32(row.data, 0x000F0100);
                    add.push_back(std::move(row));
                }
                lastRow = p.first;
                add.push_back(overrideRecord(s, p, s.changed.at(p), b));
            }
            out.insert(out.begin() + static_cast<std::ptrdiff_t>(insertAt), add.begin(), add.end());
            // DIMENSIONS must take in the new cells. Its ends are exclusive, so cells in rows 2 to
            // 5 plus a new one in row 9 give 2 and 10.
            for (Record& r : out) {
                if (r.type != kDimensions || r.data.size() < 12) continue;
                r.data.clear();
                put32(r.data, static_cast<std::uint32_t>(minRow));
                put32(r.data, static_cast<std::uint32_t>(maxRow + 1));
                put16(r.data, static_cast<std::uint16_t>(minCol));
                put16(r.data, static_cast<std::uint16_t>(maxCol + 1));
                put16(r.data, 0);
            }
        }
        std::string bytes;
        indexPos = std::string::npos;
        for (const Record& r : out) {
            // Counts from the start of this sheet's bytes, with 4 added for the record header;
            // writeStream uses it to correct the offsets.
            if (r.type == kIndex && !touched) indexPos = bytes.size() + 4;
            emit(bytes, r);
        }
        return bytes;
    }

    // The SST with its continuations and the EXTSST, for an SST starting at stream offset `at`.
    static std::string writeSst(const SstBuilder& b, std::size_t at) {
        // The first element becomes the SST and the others its continuations; their headers are
        // added at the end by emit.
        std::vector<std::string> records(1);
        put32(records[0], b.references);
        put32(records[0], static_cast<std::uint32_t>(b.order.size()));
        const std::size_t cst = b.order.size();
        // EXTSST lists every perBucket-th string. The size is at least 8 and grows to keep the
        // list within 128 entries: 2000 strings give (2000 + 127) / 128 = 16 per bucket and 125
        // buckets.
        const std::size_t perBucket = std::max<std::size_t>(8, (cst + 127) / 128);
        std::string ext;
        put16(ext, static_cast<std::uint16_t>(perBucket));
        std::size_t recordStart = at;  // stream offset of the current record's header
        auto room = [&] { return kMaxRecordData - records.back().size(); };
        auto next = [&] {
            // Must be worked out before the new record is appended, because it adds the size of
            // the one being closed and its 4-byte header.
            recordStart += 4 + records.back().size();
            records.emplace_back();
        };
        for (std::size_t i = 0; i < cst; ++i) {
            const SstEntry& e = *b.order[i];
            std::size_t header = 3 + (e.runs.empty() ? 0 : 2) + (e.ext.empty() ? 0 : 4);
            // A string's header and first character are never split.
            if (room() < header + (e.wide ? 2 : 1)) next();
            if (i % perBucket == 0) {
                // Each entry holds the string's offset in the stream, its offset from the start of
                // its record, and two zero bytes. For a table at 1000 the first string lies behind
                // a 4-byte header and 8 bytes of counts, which gives 1012 and 12.
                put32(ext, static_cast<std::uint32_t>(recordStart + 4 + records.back().size()));
                put16(ext, static_cast<std::uint16_t>(4 + records.back().size()));
                put16(ext, 0);
            }
            std::string& r = records.back();
            put16(r, static_cast<std::uint16_t>(e.text.size()));
            // The same bits that parseSst reads: 1 for 16-bit characters, 4 for phonetic data, 8
            // for formatting runs. The two sizes must follow in the order runs, phonetic data.
            r.push_back(static_cast<char>((e.wide ? 1 : 0) | (e.runs.empty() ? 0 : 8) | (e.ext.empty() ? 0 : 4)));
            if (!e.runs.empty()) put16(r, static_cast<std::uint16_t>(e.runs.size() / 4));
            if (!e.ext.empty()) put32(r, static_cast<std::uint32_t>(e.ext.size()));
            (void)header;
            std::size_t c = 0;
            while (c < e.text.size()) {
                const std::size_t width = e.wide ? 2 : 1;
                // A 16-bit character is not split: with one byte of room the record ends short. A
                // continuation within the characters starts with an option byte, which
                // SegmentReader::chars expects.
                if (room() < width) {
                    next();
                    records.back().push_back(e.wide ? 1 : 0);
                }
                const std::size_t take = std::min(e.text.size() - c, room() / width);
                std::string& cur = records.back();
                for (std::size_t k = 0; k < take; ++k) {
                    if (e.wide) put16(cur, e.text[c + k]);
                    else cur.push_back(static_cast<char>(e.text[c + k]));
                }
                c += take;
            }
            for (std::size_t k = 0; k < e.runs.size(); k += 4) {
                // A run of 4 bytes stays whole, and a continuation here gets no option byte
                // because the characters are finished.
                if (room() < 4) next();
                records.back() += e.runs.substr(k, 4);
            }
            std::size_t k = 0;
            while (k < e.ext.size()) {
                // Phonetic data may be cut at any byte, so records are filled to the limit.
                if (room() == 0) next();
                const std::size_t take = std::min(e.ext.size() - k, room());
                records.back() += e.ext.substr(k, take);
                k += take;
            }
        }
        std::string out;
        for (std::size_t i = 0; i < records.size(); ++i) emit(out, Record{i == 0 ? kSst : kContinue, records[i]});
        // At most 128 entries of 8 bytes and a 2-byte head, so this record needs no continuation.
        emit(out, Record{kExtSst, ext});
        return out;
    }

    std::string writeStream() const {
        SstBuilder b{sst, {}, {}, {}, {}, 0};
        // An upper bound on new strings, since each changed place adds at most one.
        std::size_t newTexts = 0;
        for (const Sheet& s : sheets) newTexts += s.changed.size();
        b.added.reserve(newTexts);  // the order keeps pointers into it
        std::vector<std::string> sheetBytes(sheets.size());
        std::vector<std::size_t> indexPos(sheets.size());
        // Has to come before the globals: only after the last sheet does the builder know every
        // string and its number.
        for (std::size_t i = 0; i < sheets.size(); ++i) sheetBytes[i] = writeSheet(sheets[i], b, indexPos[i]);
        std::string out;
        std::vector<std::size_t> boundPos(sheets.size());
        for (std::size_t g = 0; g <= globals.size(); ++g) {
            // The globals open the stream, so the current length is also the stream offset that
            // EXTSST needs.
            if (g == sstAt) out += writeSst(b, out.size());
            if (g == globals.size()) break;
            for (std::size_t i = 0; i < sheets.size(); ++i)
                if (sheets[i].boundSheet == g) boundPos[i] = out.size() + 4;
            emit(out, globals[g]);
        }
        for (std::size_t i = 0; i < sheets.size(); ++i) {
            const std::uint32_t start = static_cast<std::uint32_t>(out.size());
            // The sheet's position is known only now, after the globals and the sheets before it
            // have been written.
            set32(out, boundPos[i], start);
            if (indexPos[i] != std::string::npos) {
                // The INDEX's stream offsets move with the sheet.
                std::string& d = sheetBytes[i];
                // The record's length field stands in the two bytes before its data.
                const std::size_t len = rd16(d, indexPos[i] - 2);
                const std::size_t at = indexPos[i];
                if (len >= 16) {
                    // Every offset moves as far as the sheet did: for a sheet moved from 5000 to
                    // 4200, the offset 5600 becomes 4800. Unsigned arithmetic wraps, so a move in
                    // either direction comes out right.
                    auto shift = [&](std::size_t p) { set32(d, p, rd32(d, p) - sheets[i].oldOffset + start); };
                    shift(at + 12);
                    // The offset at byte 12 and the list from byte 16 are stream positions; the
                    // row bounds before them must stay as they are.
                    for (std::size_t p = at + 16; p + 4 <= at + len; p += 4) shift(p);
                }
            }
            out += sheetBytes[i];
        }
        return out;
    }

    // ---- a new workbook
    void create(const std::vector<std::string>& names) {
        *this = Impl{};
        auto rec = [&](std::uint16_t type, std::string data) { globals.push_back(Record{type, std::move(data)}); };
        std::string d;
        // The BOF must be the first record; its first two values are the version and block type
        // that load() checks.
        put16(d, 0x0600), put16(d, 0x0005), put16(d, 0x0DBB), put16(d, 0x07CC), put32(d, 0), put32(d, 0x06);
        rec(kBof, d);
        // Code page 1200 stands for UTF-16.
        d.clear(), put16(d, 1200), rec(kCodePage, d);
        d.clear();
        put16(d, 0), put16(d, 0), put16(d, 0x4000), put16(d, 0x2000), put16(d, 0x0038), put16(d, 0), put16(d, 0),
            put16(d, 1), put16(d, 0x0258);
        rec(0x003D, d);  // WINDOW1
        for (int f = 0; f < 4; ++f) {
            d.clear();
            // The height counts in twentieths of a point, so 200 is 10 point; 400 is the normal
            // weight.
            put16(d, 200), put16(d, 0), put16(d, 0x7FFF), put16(d, 400), put16(d, 0);
            d.push_back(0), d.push_back(0), d.push_back(0), d.push_back(0);
            d.push_back(5), d.push_back(0);  // "Arial", 8-bit characters
            d += "Arial";
            rec(0x0031, d);  // FONT
        }
        // XF numbers are positions, so number 15, the cell format, is the one that kDefaultCellXf
        // names. Adding or moving records here means changing that constant too.
        for (int x = 0; x < 16; ++x) {
            d.clear();
            put16(d, 0), put16(d, 0);
            put16(d, x < 15 ? 0xFFF5 : 0x0001);  // style XFs, then the one cell XF
            put16(d, 0x0020), put16(d, 0), put32(d, 0), put32(d, 0), put16(d, 0x20C0);
            rec(0x00E0, d);  // XF
        }
        d.clear(), put16(d, 0x8000), d.push_back(0), d.push_back(char(0xFF)), rec(0x0293, d);  // STYLE "Normal"
        for (const std::string& name : names) {
            // Excel allows 31 characters in a sheet name. The cut also keeps the length within the
            // single byte it gets below.
            std::u16string n = utf16FromUtf8(name).substr(0, 31);
            d.clear();
            // The leading zero is the sheet's offset, which writeStream fills in on saving. The
            // last byte marks the name as 16-bit.
            put32(d, 0), d.push_back(0), d.push_back(0), d.push_back(static_cast<char>(n.size())), d.push_back(1);
            for (char16_t c : n) put16(d, c);
            Sheet s;
            // Taken from the shortened name, so sheetName() returns what the file will hold.
            s.name = utf8FromUtf16(n);
            s.boundSheet = globals.size();
            rec(kBoundSheet, d);
            std::string bof;
            put16(bof, 0x0600), put16(bof, 0x0010), put16(bof, 0x0DBB), put16(bof, 0x07CC), put32(bof, 0),
                put32(bof, 0x06);
            s.records.push_back(Record{kBof, bof});
            std::string dim;
            // All zeros stand for an empty sheet. writeSheet replaces them when cells are added.
            put32(dim, 0), put32(dim, 0), put16(dim, 0), put16(dim, 0), put16(dim, 0);
            s.records.push_back(Record{kDimensions, dim});
            std::string w2;
            put16(w2, 0x06B6), put16(w2, 0), put16(w2, 0), put16(w2, 0x40), put16(w2, 0), put16(w2, 0), put16(w2, 0),
                put32(w2, 0);
            s.records.push_back(Record{kWindow2, w2});
            s.records.push_back(Record{kEof, {}});
            sheets.push_back(std::move(s));
        }
        // The EOF appended next gets this number, so the shared strings are written just before
        // it.
        sstAt = globals.size();
        rec(kEof, {});
    }
};

Workbook::Workbook() : impl_(std::make_unique<Impl>()) {}
Workbook::~Workbook() = default;
// A workbook that was moved from has no Impl, so before any other use it must be loaded or
// assigned to again.
Workbook::Workbook(Workbook&&) noexcept = default;
Workbook& Workbook::operator=(Workbook&&) noexcept = default;

// The previous contents are gone even when the file cannot be read. loadBytes knows no path, so
// its message gets the path here.
bool Workbook::load(const std::filesystem::path& path) {
    std::string bytes;
    impl_ = std::make_unique<Impl>();
    if (!readOfficeFile(path, bytes, error_)) return false;
    if (!loadBytes(bytes)) {
        error_ = path.string() + ": " + error_;
        return false;
    }
    return true;
}

bool Workbook::loadBytes(const std::string& bytes) {
    impl_ = std::make_unique<Impl>();
    error_.clear();
    try {
        impl_->load(bytes);
        return true;
    } catch (const LoadError& e) {
        error_ = e.what;
    } catch (const std::bad_alloc&) {
        error_ = "the workbook does not fit in memory";
    } catch (const std::length_error&) {
        error_ = "the workbook does not fit in memory";
    }
    // Drops whatever was parsed before the failure, so a failed load leaves an empty workbook
    // without sheets and not half of one.
    impl_ = std::make_unique<Impl>();
    return false;
}

// A workbook needs at least one sheet, so an empty list gives a single "Sheet1".
void Workbook::create(const std::vector<std::string>& sheetNames) {
    error_.clear();
    impl_->create(sheetNames.empty() ? std::vector<std::string>{"Sheet1"} : sheetNames);
}

bool Workbook::saveBytes(std::string& out) {
    if (impl_->sheets.empty()) {
        error_ = "the workbook has no sheet";
        return false;
    }
    // Works on a copy, so the loaded container stays as it was and further edits and saves start
    // from the same state.
    CompoundFile file = impl_->file;
    const std::string stream = impl_->writeStream();
    if (CompoundEntry* e = file.stream("Workbook")) {
        e->data = stream;
    } else {
        file.root.storage = true;
        file.root.children.push_back(CompoundEntry{"Workbook", false, stream, {}, std::nullopt});
    }
    return serializeCompoundFile(file, out, error_);
}

bool Workbook::save(const std::filesystem::path& path) {
    std::string bytes;
    // The target is not touched until the complete file has been built in memory.
    if (!saveBytes(bytes)) return false;
    return replaceFile(path, bytes, error_);
}

int Workbook::sheetCount() const { return static_cast<int>(impl_->sheets.size()); }

std::string Workbook::sheetName(int sheet) const {
    const Sheet* s = impl_->sheet(sheet);
    return s ? s->name : std::string();
}

int Workbook::rowCount(int sheet) const {
    const Sheet* s = impl_->sheet(sheet);
    if (!s) return 0;
    // The last key of the sorted map has the highest row, so a sheet whose only cell is in row 9
    // has 10 rows. Empty rows in between count too.
    int n = s->cells.empty() ? 0 : s->cells.rbegin()->first.first + 1;
    if (!s->changed.empty()) n = std::max(n, s->changed.rbegin()->first.first + 1);
    return n;
}

int Workbook::columnCount(int sheet) const {
    const Sheet* s = impl_->sheet(sheet);
    if (!s) return 0;
    // A running maximum kept by indexCells and the setters, because the last key of a map sorted
    // by row need not have the highest column.
    return s->columns;
}

CellKind Workbook::kind(int sheet, int row, int column) const { return impl_->cell(sheet, row, column).kind; }

CellValue Workbook::cell(int sheet, int row, int column) const { return impl_->cell(sheet, row, column); }

// Numbers, booleans, errors and blanks give an empty string; nothing is formatted. A formula gives
// its text only when its cached result is a text.
std::string Workbook::text(int sheet, int row, int column) const {
    const CellValue v = impl_->cell(sheet, row, column);
    if (v.kind == CellKind::Text || v.kind == CellKind::WideText ||
        (v.kind == CellKind::Formula && v.cached == CellKind::WideText))
        return utf8FromUtf16(v.text);
    return {};
}

bool Workbook::setWideText(int sheet, int row, int column, const std::string& utf8) {
    Sheet* s = impl_->sheet(sheet);
    if (!s || !s->worksheet || row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns) {
        error_ = "no such cell";
        return false;
    }
    // Asked through cell(). The setters refuse such places, so writeSheet does not have to replace
    // a FORMULA and deal with the STRING behind it.
    if (impl_->cell(sheet, row, column).kind == CellKind::Formula) {
        error_ = "a formula cell keeps its formula";
        return false;
    }
    std::u16string text = utf16FromUtf8(utf8);
    // Counts UTF-16 units, so a character outside the basic plane counts as two. The limit also
    // keeps the length within the 16-bit field that writeSst fills.
    if (text.size() > kMaxCellChars) {
        error_ = "a cell holds at most 32767 characters";
        return false;
    }
    s->changed[{row, column}] = Override{CellKind::WideText, std::move(text), 0};
    // columnCount does not look at changed, so a new cell to the right has to be recorded here.
    s->columns = std::max(s->columns, column + 1);
    return true;
}

bool Workbook::setNumber(int sheet, int row, int column, double value) {
    Sheet* s = impl_->sheet(sheet);
    if (!s || !s->worksheet || row < 0 || row >= kMaxRows || column < 0 || column >= kMaxColumns) {
        error_ = "no such cell";
        return false;
    }
    if (impl_->cell(sheet, row, column).kind == CellKind::Formula) {
        error_ = "a formula cell keeps its formula";
        return false;
    }
    // A later change of the same place replaces the earlier one, whichever setter made it.
    s->changed[{row, column}] = Override{CellKind::Number, {}, value};
    s->columns = std::max(s->columns, column + 1);
    return true;
}

}  // namespace orv::office
