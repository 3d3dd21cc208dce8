/*
 * Reads, edits and creates ".xlsx" packages, which are zip archives of XML parts tied together by
 * relationship parts. read() opens the bytes with ZipIn, follows the package's relationships to
 * the workbook and from there to its sheets and shared strings, and readSheet() turns each sheet
 * into a map of cells. edit() starts from such a Package: editSheet() patches the XML of changed
 * sheets, one SharedStrings collects their texts and is saved after the last sheet, and the other
 * parts are copied still compressed. write() builds a new book through libxlsxwriter. Failures
 * come back as false with a message for the user in why.
 */
#include "platform/office/xlsx.h"

#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <strings.h>
#include <algorithm>
#include <list>
#include <optional>
#include <pugixml.hpp>
#include <string_view>
#include <unordered_map>

#include "platform/office/files.h"
#include "platform/office/textcodec.h"

namespace orv::office::xlsx {

namespace {

// ZipIn::open() checks this bound before it walks the entry names, so a huge directory is refused
// early.
constexpr std::int64_t kMaxEntries = 100000;

// The shift by 20 divides by 1048576 and drops the remainder: 268435456 bytes read as 256, and one
// byte less as 255.
std::string megabytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " МБ"; }

// ---- names ------------------------------------------------------------------------

// A zip entry that would stand outside the package were it unpacked: an
// absolute name, a drive, a step up.
bool climbsOut(std::string_view name) {
    // An empty name counts as climbing out too, since it names no part.
    if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
    // A colon in second place is taken for a drive letter, as in "C:x".
    if (name.size() >= 2 && name[1] == ':') return true;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        // The whole segment has to be "..": "a/../b" is refused while "a..b" passes. Both slashes
        // separate segments, because a backslash is a separator on some systems.
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

// The part a relationship's target names, from the folder of the part that
// holds the relationship; none for a target outside the package.
std::optional<std::string> resolvePart(std::string_view folder, std::string_view target) {
    // A target with a leading slash counts from the package root, so the folder is ignored and the
    // slash dropped.
    std::string joined = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                                   : std::string(folder) + std::string(target);
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= joined.size()) {
        std::size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string piece = joined.substr(start, end - start);
        if (piece == "..") {
            // A ".." with nothing left to remove points above the package root, which gives none.
            // From "xl/worksheets/" the target "../media/a.png" drops "worksheets" and gives
            // "xl/media/a.png", while "../../../a" runs out of folders.
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            // Empty pieces and "." are passed over, so "xl//./a.xml" becomes "xl/a.xml".
            parts.push_back(piece);
        }
        start = end + 1;
    }
    if (parts.empty()) return std::nullopt;
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

// The folder keeps its trailing slash, so a relative target can be appended directly:
// "xl/workbook.xml" gives "xl/". A part at the root gives an empty string.
std::string folderOf(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". The empty part name gives "_rels/.rels",
// the relationships of the package itself, which is how read() finds its starting point.
std::string relsOf(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return folderOf(part) + "_rels/" + std::string(name) + ".rels";
}

// ---- XML ----------------------------------------------------------------------------

std::string_view localName(const char* name) {
    const std::string_view s(name);
    const std::size_t colon = s.find(':');
    return colon == std::string_view::npos ? s : s.substr(colon + 1);
}

// The prefix comes with its colon ("x:sst" gives "x:"), or empty when there is none, so new
// elements are named by plain concatenation and land in the same namespace as their root.
std::string prefixOf(const char* name) {
    const std::string_view s(name);
    const std::size_t colon = s.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(s.substr(0, colon + 1));
}

// Matches on the local name, as a package may prefix its elements or not. Without a match the
// result is a null node, on which pugixml calls are harmless, so callers can chain lookups and
// test just the last one.
pugi::xml_node child(pugi::xml_node n, std::string_view name) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && localName(c.name()) == name) return c;
    return {};
}

// The relationship id of an element: the attribute "id" of the relationships' namespace ("r:id").
pugi::xml_attribute relationshipId(pugi::xml_node n) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name(a.name());
        // The colon is required, so an unprefixed "id" is passed over. The prefix itself is not
        // compared with "r", since a document may bind the namespace to another one.
        if (name.find(':') != std::string_view::npos && localName(a.name()) == "id") return a;
    }
    return {};
}

bool parseXml(const std::string& text, const std::string& part, pugi::xml_document& doc, std::string& why) {
    // load_buffer() parses a copy, so the text may go away afterwards. parse_ws_pcdata_single
    // keeps whitespace that is the sole content of an element, without which a cell text of one
    // space would be lost; parse_declaration keeps the XML declaration so that xmlText() writes it
    // back.
    const pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(),
                                                     pugi::parse_default | pugi::parse_ws_pcdata_single |
                                                         pugi::parse_declaration,
                                                     pugi::encoding_utf8);
    if (r) return true;
    why = "часть " + part + " повреждена: " + r.description();
    return false;
}

std::string xmlText(const pugi::xml_document& doc) {
    struct Writer : pugi::xml_writer {
        std::string out;
        void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
    } w;
    // Raw format adds no indentation or line breaks, which would otherwise become part of the
    // document's content.
    doc.save(w, "", pugi::format_raw, pugi::encoding_utf8);
    return std::move(w.out);
}

bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// The text of a cell as the package writes it: a character XML cannot hold
// becomes "_xHHHH_" (unless the writer does that itself), and an "_x" that
// would read as such is escaped itself.
std::string encodeText(std::string_view s, bool controls = true) {
    std::string out;
    out.reserve(s.size());
    // Exactly enough for the seven characters of "_xHHHH_" and the terminating zero; the value is
    // a single byte, so four hex digits are never exceeded.
    char buf[8];
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Tab, line feed and carriage return are legal in XML and stay as they are; a byte such as
        // 0x01 becomes "_x0001_".
        const bool control = controls && c < 0x20 && c != '\t' && c != '\n' && c != '\r';
        // Just the underscore is escaped: the literal text "_x0041_" is written as
        // "_x005F_x0041_". decodeText() turns "_x005F_" back into "_" and goes on behind it, so
        // the rest is read as plain characters and the text returns unchanged.
        const bool looksEscaped = c == '_' && i + 6 < s.size() && s[i + 1] == 'x' && isHex(s[i + 2]) &&
                                  isHex(s[i + 3]) && isHex(s[i + 4]) && isHex(s[i + 5]) && s[i + 6] == '_';
        if (control || looksEscaped) {
            std::snprintf(buf, sizeof buf, "_x%04X_", static_cast<unsigned>(c));
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Undoes encodeText(). Works on UTF-16 because an escape names one 16-bit unit, and text without
// "_x" skips the conversion.
std::string decodeText(std::string_view s) {
    if (s.find("_x") == std::string_view::npos) return std::string(s);
    std::u16string u = utf16FromUtf8(std::string(s)), out;
    for (std::size_t i = 0; i < u.size(); ++i) {
        if (u[i] == u'_' && i + 6 < u.size() && u[i + 1] == u'x' && u[i + 6] == u'_') {
            unsigned value = 0;
            bool hex = true;
            for (std::size_t k = i + 2; k < i + 6; ++k) {
                const char16_t ch = u[k];
                if (ch >= u'0' && ch <= u'9') value = value * 16 + (ch - u'0');
                else if (ch >= u'a' && ch <= u'f') value = value * 16 + (ch - u'a' + 10);
                else if (ch >= u'A' && ch <= u'F') value = value * 16 + (ch - u'A' + 10);
                else hex = false;
            }
            if (hex) {
                // A surrogate written as an escape becomes U+FFFD, so the output has no surrogate
                // that came from an escape; a pair of such escapes gives two replacement
                // characters.
                out += value >= 0xD800 && value <= 0xDFFF ? u'\uFFFD' : static_cast<char16_t>(value);
                // Six here and one from the loop step over the seven characters of the escape.
                i += 6;
                continue;
            }
        }
        out += u[i];
    }
    return utf8FromUtf16(out);
}

// The visible text of a string item (<si>, <is>): its own text and that of
// its runs; phonetic runs are no part of it.
std::string itemText(pugi::xml_node item) {
    std::string text;
    for (pugi::xml_node c = item.first_child(); c; c = c.next_sibling()) {
        const std::string_view name = localName(c.name());
        if (name == "t") {
            text += c.text().get();
        } else if (name == "r") {
            if (pugi::xml_node t = child(c, "t")) text += t.text().get();
        }
    }
    return decodeText(text);
}

// Expects a freshly made element, since the attribute below is appended without looking for an
// earlier one.
void setText(pugi::xml_node t, const std::string& text) {
    const std::string encoded = encodeText(text);
    t.text().set(encoded.c_str());
    // Without xml:space="preserve" spreadsheet programs may drop whitespace at the ends of a text,
    // so " a" would come back as "a".
    if (!encoded.empty() && (std::isspace(static_cast<unsigned char>(encoded.front())) ||
                             std::isspace(static_cast<unsigned char>(encoded.back()))))
        t.append_attribute("xml:space") = "preserve";
}

// ---- the zip ---------------------------------------------------------------------

class ZipIn {
public:
    // Discarding closes the archive without writing anything, and frees the source that the
    // archive took over on opening.
    ~ZipIn() {
        if (zip_) zip_discard(zip_);
    }
    bool open(const std::string& bytes, std::string& why) {
        zip_error_t error;
        zip_error_init(&error);
        // The zero tells libzip not to free the buffer, and the source reads from it without a
        // copy. The bytes must therefore stay alive and unmoved as long as this object is used.
        zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
        if (source) zip_ = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
        if (!zip_) {
            why = std::string("книга повреждена: ") + zip_error_strerror(&error);
            // The archive takes ownership of the source when it opens successfully; after a
            // failure it is still ours to free.
            if (source) zip_source_free(source);
            zip_error_fini(&error);
            return false;
        }
        zip_error_fini(&error);
        const zip_int64_t n = zip_get_num_entries(zip_, 0);
        if (n < 0 || n > kMaxEntries) {
            why = "книга повреждена: в ней " + std::to_string(n) + " частей";
            return false;
        }
        for (zip_int64_t i = 0; i < n; ++i) {
            // Names are checked in their raw form, as stored. One bad name refuses the whole book,
            // before any part is read.
            const char* name = zip_get_name(zip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
            if (!name || climbsOut(name)) {
                why = std::string("книга повреждена: часть с именем вне книги (") + (name ? name : "") + ")";
                return false;
            }
        }
        return true;
    }

    // The part's bytes: false with why for a part that is missing, too
    // large or damaged (a missing part, when optional, gives true and found false).
    bool part(const std::string& name, std::string& out, std::string& why, bool* found = nullptr) {
        out.clear();
        // Part names are compared without regard to case, as package names are case-insensitive.
        // edit() has to match names the same way when it replaces parts.
        const zip_int64_t index = zip_name_locate(zip_, name.c_str(), ZIP_FL_NOCASE);
        if (index < 0) {
            if (found) {
                *found = false;
                return true;
            }
            why = "книга повреждена: нет части " + name;
            return false;
        }
        if (found) *found = true;
        zip_stat_t st;
        zip_stat_init(&st);
        // A declared size over the limit is refused before anything is inflated. A part whose size
        // is not known goes on to the loop, which counts the bytes itself.
        if (zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE) &&
            st.size > kMaxPackagePartBytes) {
            why = "часть " + name + " книги больше " + megabytes(kMaxPackagePartBytes);
            return false;
        }
        zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
        if (!file) {
            why = "часть " + name + " не читается: " + zip_strerror(zip_);
            return false;
        }
        char buffer[1 << 16];
        bool ok = true;
        for (;;) {
            const zip_int64_t n = zip_fread(file, buffer, sizeof buffer);
            if (n < 0) {
                why = "часть " + name + " повреждена: " + zip_file_strerror(file);
                ok = false;
                break;
            }
            if (n == 0) break;
            // A header may understate what a part inflates to: the bound holds for what comes out.
            if (out.size() + static_cast<std::size_t>(n) > kMaxPackagePartBytes ||
                inflated_ + static_cast<std::uint64_t>(n) > kMaxPackageInflatedBytes) {
                why = "часть " + name + " книги больше " + megabytes(kMaxPackagePartBytes) +
                      " или книга больше " + megabytes(kMaxPackageInflatedBytes) + " в распакованном виде";
                ok = false;
                break;
            }
            out.append(buffer, static_cast<std::size_t>(n));
            // The total runs over all parts read through this object, and a part read twice counts
            // twice, so many parts of modest size still meet the limit for the whole book.
            inflated_ += static_cast<std::uint64_t>(n);
        }
        // Closing can report an error of its own; it is used when reading went well, so that an
        // earlier and more exact message is not overwritten.
        if (zip_fclose(file) != 0 && ok) {
            why = "часть " + name + " повреждена";
            ok = false;
        }
        // A failed read leaves no partial bytes behind for the caller.
        if (!ok) out.clear();
        return ok;
    }

    // Lent to edit(), which copies entries straight from it; the handle still belongs to this
    // object and must not be closed by the caller.
    zip_t* archive() const { return zip_; }

    // Reads and parses in one step. When found is given, a missing part returns true with doc
    // untouched, so the caller has to look at found before using the document.
    bool xml(const std::string& name, pugi::xml_document& doc, std::string& why, bool* found = nullptr) {
        std::string text;
        if (!part(name, text, why, found)) return false;
        if (found && !*found) return true;
        return parseXml(text, name, doc, why);
    }

private:
    zip_t* zip_ = nullptr;
    std::uint64_t inflated_ = 0;
};

struct Relationship {
    std::string type;  // the last segment of its type ("worksheet", "sharedStrings")
    std::string part;
};

// The relationships of a part, by id; external targets and targets outside the package are left out.
bool relationships(ZipIn& zip, const std::string& part, std::unordered_map<std::string, Relationship>& out,
                   std::string& why) {
    pugi::xml_document doc;
    bool found = false;
    if (!zip.xml(relsOf(part), doc, why, &found)) return false;
    // A part without a relationships part simply has none: that is success with an empty map.
    if (!found) return true;
    for (pugi::xml_node r = child(doc.document_element(), "Relationship"); r; r = r.next_sibling()) {
        if (r.type() != pugi::node_element || localName(r.name()) != "Relationship") continue;
        if (std::string_view(r.attribute("TargetMode").value()) == "External") continue;
        const std::string_view type = r.attribute("Type").value();
        const auto target = resolvePart(folderOf(part), r.attribute("Target").value());
        if (!target) continue;
        const std::size_t slash = type.rfind('/');
        // Taking the last segment of the type makes differing namespace addresses for the same
        // kind of part compare equal. If an id is repeated, the last one stands.
        out[r.attribute("Id").value()] = {std::string(slash == std::string_view::npos ? type : type.substr(slash + 1)),
                                          *target};
    }
    return true;
}

// ---- cells -------------------------------------------------------------------------

std::optional<double> parseNumber(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    // std::from_chars accepts neither surrounding whitespace nor a leading plus, so both are
    // removed first. It ignores the locale, so the decimal separator is a point everywhere.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be consumed: "12abc" and the empty string give none, not 12 or 0.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Gives the shortest text that reads back as the same double, so 0.1 is written "0.1". That form
// takes at most 24 characters, well within the buffer, which is why the result's error code is not
// looked at.
std::string numberText(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Fills sheet.cells with the cells that have a value, keyed by their one-based row and column.
// Values that do not parse stop the reading with a message, and the cells read up to then stay in
// the map.
bool readSheet(const pugi::xml_document& doc, const std::vector<std::string>& strings, Sheet& sheet, std::string& why) {
    const pugi::xml_node data = child(doc.document_element(), "sheetData");
    if (!data) {
        why = "часть " + sheet.part + " повреждена: нет данных листа";
        return false;
    }
    int rowNumber = 0;
    for (pugi::xml_node row = data.first_child(); row; row = row.next_sibling()) {
        if (row.type() != pugi::node_element || localName(row.name()) != "row") continue;
        if (pugi::xml_attribute r = row.attribute("r")) {
            const auto n = parseNumber(r.value());
            // Rows are whole numbers from 1 to kXlsxRows; the comparison with floor() refuses a
            // value such as 2.5 before the cast would cut it to 2.
            if (!n || *n < 1 || *n > kXlsxRows || *n != std::floor(*n)) {
                why = "часть " + sheet.part + " повреждена: строка " + r.value();
                return false;
            }
            rowNumber = static_cast<int>(*n);
        } else {
            // The row number is optional in the format; a row without one follows the row before
            // it.
            ++rowNumber;
        }
        int column = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || localName(c.name()) != "c") continue;
            // The default for a cell without a reference is the column after the previous cell. A
            // reference, when present, replaces it and must name the row that holds the cell.
            CellAt at{rowNumber, column + 1};
            if (pugi::xml_attribute ref = c.attribute("r")) {
                if (!parseCellName(ref.value(), at) || at.row != rowNumber) {
                    why = "часть " + sheet.part + " повреждена: ячейка " + ref.value();
                    return false;
                }
            }
            if (at.column > kXlsxColumns) {
                why = "часть " + sheet.part + " повреждена: столбец за пределами листа";
                return false;
            }
            // Set before the value is looked at, so a cell skipped for having no value still moves
            // the position of the next one. After a blank C1, a cell without a reference is D1.
            column = at.column;
            const std::string_view type = c.attribute("t").value();
            const pugi::xml_node v = child(c, "v");
            com::Variant value;
            // An inline string keeps its text in "is" and has no "v", so it has to be handled
            // before the test for a missing value.
            if (type == "inlineStr") {
                if (pugi::xml_node is = child(c, "is")) value = com::Variant(itemText(is));
            } else if (!v || !*v.text().get()) {
                continue;  // a formatted cell, or a formula, without a value
            } else if (type == "s") {
                // The cell holds a zero-based index into the shared strings: with three strings,
                // "2" is the last one and "3" is refused as damage.
                const auto index = parseNumber(v.text().get());
                if (!index || *index < 0 || *index >= static_cast<double>(strings.size())) {
                    why = "часть " + sheet.part + " повреждена: нет общей строки " + v.text().get();
                    return false;
                }
                value = com::Variant(strings[static_cast<std::size_t>(*index)]);
            } else if (type == "b") {
                value = com::Variant(std::string_view(v.text().get()) == "1");
            } else if (type == "str" || type == "e" || type == "d") {
                // Formula strings, error codes and ISO dates all become text, so an error such as
                // "#N/A" is not told apart from a string with the same characters.
                value = com::Variant(decodeText(v.text().get()));
            } else {
                // Cells with no type, or with one not named above, are read as numbers. A date
                // stored as a serial number therefore arrives as that number, its format not being
                // looked at.
                const auto number = parseNumber(v.text().get());
                if (!number) {
                    why = "часть " + sheet.part + " повреждена: число " + v.text().get();
                    return false;
                }
                value = com::Variant(*number);
            }
            if (!value.isEmpty()) sheet.cells[at] = std::move(value);
        }
    }
    return true;
}

// Gives none for types not listed, among them text and booleans, which putValue() and write() test
// first. Integers beyond 2^53 are rounded to the nearest double.
std::optional<double> numberOf(const com::Variant& v) {
    switch (v.type()) {
    case com::VT_R4: return v.r4();
    case com::VT_R8: return v.r8();
    case com::VT_I2:
    case com::VT_I4:
    case com::VT_INT:
    case com::VT_I8: return static_cast<double>(v.i8());
    case com::VT_UI1:
    case com::VT_UI4:
    case com::VT_UI8: return static_cast<double>(v.u8());
    default: return std::nullopt;
    }
}

// The shared strings of a package being edited: new texts are appended,
// texts already there are taken again.
struct SharedStrings {
    pugi::xml_document doc;
    // A handle into doc, usable as long as doc lives.
    pugi::xml_node root;
    std::string prefix;
    // Keyed by the decoded text, as itemText() gives it. Formatted items stay out: reusing one
    // would bring its runs' formatting into a cell meant to hold plain text.
    std::unordered_map<std::string, int> plain;  // items that are one plain text
    // The number of items in the table and so the index the next new item gets. It must count each
    // "si", including those missing from plain, or new cells would refer to the wrong string.
    int count = 0;
    int references = 0;  // cells made to refer to an item

    bool load(const std::string& text, const std::string& part, std::string& why) {
        if (!parseXml(text, part, doc, why)) return false;
        root = doc.document_element();
        prefix = prefixOf(root.name());
        for (pugi::xml_node si = root.first_child(); si; si = si.next_sibling()) {
            if (si.type() != pugi::node_element || localName(si.name()) != "si") continue;
            const pugi::xml_node t = si.first_child();
            // If the table holds the same text twice, emplace() keeps the first index.
            if (t && !t.next_sibling() && localName(t.name()) == "t") plain.emplace(itemText(si), count);
            ++count;
        }
        return true;
    }
    // Returns the index to store in a cell. With five items in the table, a new text gets index 5
    // and count becomes 6; adding the same text again returns 5 and just raises references.
    int add(const std::string& text) {
        ++references;
        if (auto it = plain.find(text); it != plain.end()) return it->second;
        pugi::xml_node si = root.append_child((prefix + "si").c_str());
        setText(si.append_child((prefix + "t").c_str()), text);
        plain.emplace(text, count);
        return count++;
    }
    // To be called after the last add(). Existing attributes are updated, absent ones are not
    // created: "count" grows by the number of add() calls, "uniqueCount" becomes the number of
    // items.
    std::string save() {
        if (pugi::xml_attribute a = root.attribute("count")) a.set_value(a.as_llong() + references);
        if (pugi::xml_attribute a = root.attribute("uniqueCount")) a.set_value(count);
        return xmlText(doc);
    }
};

// Leaves the cell with its reference and format but without type, value, formula, inline text or
// the metadata indexes "cm" and "vm", which describe the value being removed.
void stripValue(pugi::xml_node c) {
    c.remove_attribute("t");
    c.remove_attribute("cm");
    c.remove_attribute("vm");
    for (pugi::xml_node n = c.first_child(); n;) {
        // Taken before the removal, as a removed node can no longer lead to its sibling.
        const pugi::xml_node next = n.next_sibling();
        const std::string_view name = localName(n.name());
        if (name == "v" || name == "f" || name == "is") c.remove_child(n);
        n = next;
    }
}

// Replaces a cell's content and keeps its format. Clearing first matters: a leftover "t" or "v"
// would stand beside the new one. A value that is not text, boolean or number leaves the cell
// without content.
void putValue(pugi::xml_node c, const std::string& prefix, const com::Variant& value, SharedStrings* strings) {
    stripValue(c);
    if (value.type() == com::VT_BSTR) {
        // Text goes to the shared table when the package has one, otherwise into the cell itself,
        // so no new part has to be added to the package.
        if (strings) {
            c.append_attribute("t") = "s";
            c.append_child((prefix + "v").c_str()).text().set(strings->add(value.str()));
        } else {
            c.append_attribute("t") = "inlineStr";
            setText(c.append_child((prefix + "is").c_str()).append_child((prefix + "t").c_str()), value.str());
        }
    } else if (value.type() == com::VT_BOOL) {
        c.append_attribute("t") = "b";
        c.append_child((prefix + "v").c_str()).text().set(value.i4() != 0 ? "1" : "0");
    } else if (const auto number = numberOf(value)) {
        c.append_child((prefix + "v").c_str()).text().set(numberText(*number).c_str());
    }
}

// The same numbering as in readSheet(): the row's own number, or one more than the row before.
int rowOf(pugi::xml_node row, int previous) {
    const auto n = parseNumber(row.attribute("r").value());
    return n ? static_cast<int>(*n) : previous + 1;
}

// Patches the sheet's XML in place of rewriting it, so content not touched here survives. changed
// names the places to update; a place absent from cells is cleared. cells must hold the whole
// sheet, because the dimension is worked out from it. xml is replaced at the very end, so a
// failure leaves it as it was.
bool editSheet(std::string& xml, const std::string& part, const SheetCells& cells, const std::vector<CellAt>& changed,
               SharedStrings* strings, std::string& why) {
    pugi::xml_document doc;
    if (!parseXml(xml, part, doc, why)) return false;
    const pugi::xml_node root = doc.document_element();
    const std::string prefix = prefixOf(root.name());
    pugi::xml_node data = child(root, "sheetData");
    if (!data) {
        why = "часть " + part + " повреждена: нет данных листа";
        return false;
    }
    for (const CellAt& at : changed) {
        const auto found = cells.find(at);
        const bool empty = found == cells.end();
        // The row: found, or made where it belongs.
        pugi::xml_node row, after;
        int number = 0;
        for (pugi::xml_node r = data.first_child(); r; r = r.next_sibling()) {
            if (r.type() != pugi::node_element || localName(r.name()) != "row") continue;
            number = rowOf(r, number);
            if (number == at.row) {
                row = r;
                break;
            }
            // Relies on rows standing in ascending order. With rows 1, 3 and 7 and a change in row
            // 5, the search stops at 7 with after on row 3, and the new row goes between them.
            if (number > at.row) break;
            after = r;
        }
        if (!row) {
            // Clearing a cell in a row that does not exist needs no work, and no empty row is made
            // for it.
            if (empty) continue;
            row = after ? data.insert_child_after((prefix + "row").c_str(), after)
                        : data.prepend_child((prefix + "row").c_str());
            row.append_attribute("r") = at.row;
        }
        row.remove_attribute("spans");  // a hint of the columns used, which may no longer hold
        pugi::xml_node cell, before;
        int column = 0;
        for (pugi::xml_node c = row.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element || localName(c.name()) != "c") continue;
            CellAt here{at.row, column + 1};
            // parseCellName() writes its result on success alone, so an unreadable reference
            // leaves the position following the previous cell.
            if (pugi::xml_attribute ref = c.attribute("r")) parseCellName(ref.value(), here);
            column = here.column;
            if (column == at.column) {
                cell = c;
                break;
            }
            // The first cell further right marks where a new one belongs, which keeps the columns
            // ascending. With A and D present, a new C goes before D.
            if (column > at.column) {
                before = c;
                break;
            }
        }
        if (empty) {
            if (!cell) continue;
            // A cell with a format is emptied but kept, or the place would lose its look; one
            // without a format is removed altogether.
            if (cell.attribute("s")) stripValue(cell);  // its format stays
            else row.remove_child(cell);
            continue;
        }
        if (!cell) {
            cell = before ? row.insert_child_before((prefix + "c").c_str(), before)
                          : row.append_child((prefix + "c").c_str());
            cell.append_attribute("r") = cellName(at).c_str();
        }
        putValue(cell, prefix, found->second, strings);
    }
    if (pugi::xml_node dimension = child(root, "dimension")) {
        // The bounds start reversed, low at the far corner and high at A1, so the first cell sets
        // both. Cells B4 and D2 give low B2 and high D4, written "B2:D4".
        CellAt low{kXlsxRows, kXlsxColumns}, high{1, 1};
        for (const auto& [at, value] : cells) {
            low = {std::min(low.row, at.row), std::min(low.column, at.column)};
            high = {std::max(high.row, at.row), std::max(high.column, at.column)};
        }
        const std::string ref = cells.empty() ? "A1" : cellName(low) + ":" + cellName(high);
        if (pugi::xml_attribute a = dimension.attribute("ref")) a.set_value(ref.c_str());
    }
    xml = xmlText(doc);
    return true;
}

}  // namespace

// Columns count in base 26 without a zero digit, hence the minus one in both steps. Column 28: 27
// % 26 = 1 gives "B", 27 / 26 = 1 leaves column 1, which gives "A", so the name begins with "AB".
// Column 26 gives "Z" and stops.
std::string cellName(CellAt at) {
    std::string letters;
    for (int c = at.column; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), char('A' + (c - 1) % 26));
    return letters + std::to_string(at.row);
}

// The reverse of cellName(), in either letter case: "AB12" gives column 1 * 26 + 2 = 28 and row
// 12. Signs such as "$" are refused, and at is left unchanged on failure.
bool parseCellName(std::string_view name, CellAt& at) {
    std::size_t i = 0;
    long column = 0;
    while (i < name.size() && std::isalpha(static_cast<unsigned char>(name[i]))) {
        column = column * 26 + (std::toupper(static_cast<unsigned char>(name[i])) - 'A' + 1);
        // Tested at each letter, so a long run of letters is refused before the number can
        // overflow; the row below is treated the same way.
        if (column > kXlsxColumns) return false;
        ++i;
    }
    // Letters alone or digits alone are no cell name.
    if (i == 0 || i == name.size()) return false;
    long row = 0;
    for (; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
        row = row * 10 + (name[i] - '0');
        if (row > kXlsxRows) return false;
    }
    if (row < 1) return false;
    at = {static_cast<int>(row), static_cast<int>(column)};
    return true;
}

// Without withCells the reading stops once the sheets' names and parts are known, which spares
// parsing the sheets. On failure out may be partly filled.
bool read(std::string bytes, Package& out, std::string& why, bool withCells) {
    out = Package{};
    // The bytes are moved to their final place before the archive opens, since ZipIn reads from
    // this very buffer.
    out.bytes = std::move(bytes);
    ZipIn zip;
    if (!zip.open(out.bytes, why)) return false;
    std::unordered_map<std::string, Relationship> root;
    if (!relationships(zip, "", root, why)) return false;
    std::string workbookPart;
    for (const auto& [id, rel] : root)
        if (rel.type == "officeDocument") workbookPart = rel.part;
    if (workbookPart.empty()) {
        why = "это не книга Excel: в пакете нет книги";
        return false;
    }
    pugi::xml_document workbook;
    if (!zip.xml(workbookPart, workbook, why)) return false;
    std::unordered_map<std::string, Relationship> rels;
    if (!relationships(zip, workbookPart, rels, why)) return false;
    for (const auto& [id, rel] : rels)
        if (rel.type == "sharedStrings") out.sharedStrings = rel.part;
    const pugi::xml_node sheets = child(workbook.document_element(), "sheets");
    for (pugi::xml_node s = sheets.first_child(); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element || localName(s.name()) != "sheet") continue;
        const auto rel = rels.find(relationshipId(s).value());
        // Relationships to external targets or outside the package were left out of the map, so a
        // sheet that uses one ends here too.
        if (rel == rels.end()) {
            why = "книга повреждена: у листа " + std::string(s.attribute("name").value()) + " нет части";
            return false;
        }
        // Sheet indexes in the Package therefore count worksheets alone and can differ from the
        // position among the book's tabs.
        if (rel->second.type != "worksheet") continue;  // a chart sheet is no worksheet
        out.sheets.push_back({s.attribute("name").value(), rel->second.part, {}});
    }
    if (out.sheets.empty()) {
        why = "в книге нет ни одного листа";
        return false;
    }
    if (!withCells) return true;
    std::vector<std::string> strings;
    if (!out.sharedStrings.empty()) {
        pugi::xml_document sst;
        if (!zip.xml(out.sharedStrings, sst, why)) return false;
        // An item without text is pushed as an empty string, because cells refer to items by
        // position and a skipped one would shift those after it.
        for (pugi::xml_node si = sst.document_element().first_child(); si; si = si.next_sibling())
            if (si.type() == pugi::node_element && localName(si.name()) == "si") strings.push_back(itemText(si));
    }
    for (Sheet& sheet : out.sheets) {
        // Declared inside the loop so that one sheet's parsed tree is freed before the next is
        // loaded.
        pugi::xml_document doc;
        if (!zip.xml(sheet.part, doc, why) || !readSheet(doc, strings, sheet, why)) return false;
    }
    return true;
}

// package must keep the bytes that read() stored, since unchanged parts are copied from them.
// changes refer to sheets by their index in package.sheets.
bool edit(const Package& package, const std::vector<SheetChange>& changes, std::string& out, std::string& why) {
    ZipIn in;
    if (!in.open(package.bytes, why)) return false;
    SharedStrings strings;
    bool withStrings = false;
    if (!package.sharedStrings.empty()) {
        std::string text;
        if (!in.part(package.sharedStrings, text, why) || !strings.load(text, package.sharedStrings, why)) return false;
        withStrings = true;
    }
    // The new parts, in place until the archive is closed.
    std::list<std::pair<std::string, std::string>> parts;
    for (const SheetChange& change : changes) {
        // An index past the last sheet, or a change without cells, is passed over without an
        // error.
        if (change.sheet >= package.sheets.size() || !change.cells) continue;
        const std::string& part = package.sheets[change.sheet].part;
        std::string xml;
        // The sheet is taken from the package as it was read, so the changes to one sheet belong
        // together in a single SheetChange.
        if (!in.part(part, xml, why) ||
            !editSheet(xml, part, *change.cells, change.changed, withStrings ? &strings : nullptr, why))
            return false;
        parts.emplace_back(part, std::move(xml));
    }
    // Saved after the sheets, because editSheet() adds texts to the table as it goes.
    if (withStrings) parts.emplace_back(package.sharedStrings, strings.save());

    // A new archive: the changed parts as they are now, every other one copied
    // as it was stored (not inflated again), in the order the package has them.
    ScratchFolder scratch("corvane-xlsx");
    if (scratch.path.empty()) {
        why = "нет папки для временного файла";
        return false;
    }
    const std::string file = (scratch.path / "book.xlsx").string();
    int code = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) {
        why = "книга не записана: временный файл не создан";
        return false;
    }
    bool ok = true;
    const zip_int64_t count = zip_get_num_entries(in.archive(), 0);
    for (zip_int64_t i = 0; ok && i < count; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        const char* name = zip_get_name(in.archive(), index, ZIP_FL_ENC_RAW);
        // Ignores case as ZipIn::part() does; otherwise a part found under a differently cased
        // name would be edited and then not written.
        const auto changed = std::find_if(parts.begin(), parts.end(), [&](const auto& p) {
            return name && strcasecmp(p.first.c_str(), name) == 0;
        });
        // Both kinds of source are read when the archive is closed, so parts and in must outlive
        // zip_close(). ZIP_FL_COMPRESSED passes the stored bytes through, from offset 0 to the end
        // (-1).
        zip_source_t* content = changed != parts.end()
                                    ? zip_source_buffer(zip, changed->second.data(), changed->second.size(), 0)
                                    : zip_source_zip(zip, in.archive(), index, ZIP_FL_COMPRESSED, 0, -1);
        const zip_int64_t added = name && content ? zip_file_add(zip, name, content, ZIP_FL_ENC_GUESS) : -1;
        if (added < 0) {
            // zip_file_add() takes the source over on success alone; after a failure it has to be
            // freed here.
            if (content) zip_source_free(content);
            why = std::string("часть ") + (name ? name : "") + " не записана: " + zip_strerror(zip);
            ok = false;
        } else if (changed != parts.end()) {
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(added), ZIP_CM_DEFLATE, 0);
        }
    }
    if (!ok) {
        zip_discard(zip);
        return false;
    }
    if (zip_close(zip) != 0) {
        why = std::string("книга не записана: ") + zip_strerror(zip);
        // After a failed zip_close() the handle is still open, so it has to be discarded.
        zip_discard(zip);
        return false;
    }
    return readOfficeFile(file, out, why);
}

// Each NewSheet must point to its cells, as they are used without a test for null. The cells are
// written without formats.
bool write(const std::vector<NewSheet>& sheets, std::string& out, std::string& why) {
    ScratchFolder scratch("corvane-xlsx");
    if (scratch.path.empty()) {
        why = "нет папки для временного файла";
        return false;
    }
    const std::string file = (scratch.path / "book.xlsx").string();
    std::string tmpdir = scratch.path.string();
    lxw_workbook_options options{};
    // Sends the library's own temporary files to the scratch folder as well.
    options.tmpdir = tmpdir.data();
    lxw_workbook* book = workbook_new_opt(file.c_str(), &options);
    if (!book) {
        why = "книга не создана";
        return false;
    }
    bool ok = true;
    for (const NewSheet& s : sheets) {
        // Checked ahead of adding the sheet, as this call names the reason (a name too long, a
        // forbidden character, a duplicate), while a failed add returns just null.
        if (const lxw_error e = workbook_validate_sheet_name(book, s.name.c_str()); e != LXW_NO_ERROR) {
            why = "лист \"" + s.name + "\" не записан: " + lxw_strerror(e);
            ok = false;
            break;
        }
        lxw_worksheet* sheet = workbook_add_worksheet(book, s.name.c_str());
        if (!sheet) {
            why = "лист \"" + s.name + "\" не записан";
            ok = false;
            break;
        }
        for (const auto& [at, value] : *s.cells) {
            // CellAt counts from 1 and the library from 0: A1, which is {1, 1}, goes to row 0 and
            // column 0.
            const auto row = static_cast<lxw_row_t>(at.row - 1);
            const auto column = static_cast<lxw_col_t>(at.column - 1);
            // Stays without error for a value of a type not handled below; such a cell is not
            // written.
            lxw_error e = LXW_NO_ERROR;
            // libxlsxwriter writes the characters XML cannot hold as "_xHHHH_" but leaves such a text of the cell's own.
            if (value.type() == com::VT_BSTR)
                e = worksheet_write_string(sheet, row, column, encodeText(value.str(), false).c_str(), nullptr);
            else if (value.type() == com::VT_BOOL) e = worksheet_write_boolean(sheet, row, column, value.i4() != 0, nullptr);
            else if (const auto number = numberOf(value)) e = worksheet_write_number(sheet, row, column, *number, nullptr);
            if (e != LXW_NO_ERROR) {
                why = "ячейка " + cellName(at) + " листа \"" + s.name + "\" не записана: " + lxw_strerror(e);
                ok = false;
                break;
            }
        }
        if (!ok) break;
    }
    // Called after a failure too, because closing is what frees the book. Its error is reported
    // when nothing failed earlier, so the first reason is kept.
    const lxw_error closed = workbook_close(book);
    if (ok && closed != LXW_NO_ERROR) {
        why = std::string("книга не записана: ") + lxw_strerror(closed);
        ok = false;
    }
    // The file is complete once the book is closed, and it is read while scratch is still in
    // scope.
    return ok && readOfficeFile(file, out, why);
}

}  // namespace orv::office::xlsx
