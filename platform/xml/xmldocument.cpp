#include "platform/xml/xmldocument.h"

#include <pugixml.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/xml/atomicfile.h"
#include "platform/xml/numbertext.h"
#include "platform/xml/xmltext.h"
#include "platform/fileio/readfile.h"

using orv::com::Variant;

namespace {


// Collects the output in one buffer, written to the file in one go.
class StringWriter : public pugi::xml_writer {
public:
    explicit StringWriter(std::string& out) : out_(out) {}
    void write(const void* data, size_t size) override { out_.append(static_cast<const char*>(data), size); }

private:
    std::string& out_;
};

class SinkWriter : public pugi::xml_writer {
public:
    explicit SinkWriter(persistence::FileSink& sink) : sink_(sink) {}
    void write(const void* data, size_t size) override { sink_.write(data, size); }

private:
    persistence::FileSink& sink_;
};

bool hasElementChild(pugi::xml_node n) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) return true;
    return false;
}

// What the save needs to know of the tree: whether some element without
// element children holds other nodes (text, comments, instructions), which
// the saved form leaves out, and how deep the elements nest.
struct TreeShape {
    bool leafContent = false;
    int depth = 0;
};

// Visits the nodes below the document in document order, without recursion,
// so a deeply nested file cannot exhaust the stack: visit(node, depth) says
// whether to go into the node's children (depth 1 for the root's level) and
// may end the walk by returning Walk::Stop.
enum class Walk { Into, Over, Stop };
template <class Visit>
void walk(const pugi::xml_document& doc, Visit visit) {
    int depth = 1;
    for (pugi::xml_node n = doc.first_child(); n;) {
        const Walk next = visit(n, depth);
        if (next == Walk::Stop) return;
        if (next == Walk::Into && n.first_child()) {
            n = n.first_child();
            ++depth;
            continue;
        }
        while (n && !n.next_sibling()) {
            n = n.parent();
            --depth;
            if (n.type() == pugi::node_document) n = pugi::xml_node();
        }
        if (n) n = n.next_sibling();
    }
}

TreeShape shapeOf(const pugi::xml_document& doc) {
    TreeShape shape;
    walk(doc, [&](pugi::xml_node n, int depth) {
        if (n.type() != pugi::node_element || !n.first_child()) return Walk::Over;
        if (!hasElementChild(n)) {
            shape.leafContent = true;
            return Walk::Over;
        }
        shape.depth = std::max(shape.depth, depth);
        return Walk::Into;
    });
    return shape;
}

// Past this depth the lines are not indented any more: indentation grows with
// the depth, and a file nested thousands deep would otherwise be written with
// a size that grows with the square of its depth.
constexpr int kMaxIndentedDepth = 64;

// Removes every child of each element that has no element children.
void dropLeafContent(pugi::xml_document& doc) {
    std::vector<pugi::xml_node> leaves;
    walk(doc, [&](pugi::xml_node n, int) {
        if (n.type() != pugi::node_element || !n.first_child()) return Walk::Over;
        if (hasElementChild(n)) return Walk::Into;
        leaves.push_back(n);
        return Walk::Over;
    });
    for (pugi::xml_node leaf : leaves)
        while (pugi::xml_node c = leaf.first_child()) leaf.remove_child(c);
}

// The declaration first, naming UTF-8 (the encoding the file is written in).
// An XML name: a letter, '_' or ':' first (or any non-ASCII character), then
// also digits, '-' and '.'; a name outside that would make the file
// unreadable. The table marks the characters a name may start with (1) and
// go on with (2).
constexpr std::array<unsigned char, 256> kNameChars = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (c >= 0x80 || c == '_' || c == ':' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) t[std::size_t(c)] = 3;
        else if ((c >= '0' && c <= '9') || c == '-' || c == '.') t[std::size_t(c)] = 2;
    }
    return t;
}();

}  // namespace

bool IsXmlName(std::string_view name) {
    if (name.empty() || !(kNameChars[static_cast<unsigned char>(name[0])] & 1)) return false;
    bool wide = false;
    for (unsigned char c : name) {
        if (!kNameChars[c]) return false;
        wide = wide || c >= 0x80;
    }
    return !wide || !persistence::FindInvalidUtf8(name);
}

namespace {

// Replaces every character XML 1.0 forbids in the loaded text; false when a
// name is not UTF-8 (a file the parser converted from UTF-16 or UTF-32).
bool cleanLoadedText(pugi::xml_document& doc) {
    bool sound = true;
    walk(doc, [&](pugi::xml_node n, int) {
        if (n.name()[0] && persistence::FindInvalidUtf8(n.name())) {
            sound = false;
            return Walk::Stop;
        }
        if (auto clean = persistence::CleanXmlText(n.value())) n.set_value(clean->c_str());
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            if (persistence::FindInvalidUtf8(a.name())) {
                sound = false;
                return Walk::Stop;
            }
            if (auto clean = persistence::CleanXmlText(a.value())) a.set_value(clean->c_str());
        }
        return Walk::Into;
    });
    return sound;
}

// Compares without measuring the stored name first; name holds no NUL.
bool sameName(const char* stored, std::string_view name) {
    return stored[0] == name[0] && std::strncmp(stored, name.data(), name.size()) == 0 && stored[name.size()] == '\0';
}

// A name as pugixml takes it (NUL-terminated), kept on the stack when short:
// the writer names thousands of attributes and elements.
class NameText {
public:
    explicit NameText(std::string_view name) {
        if (name.size() < sizeof small_) {
            std::memcpy(small_, name.data(), name.size());
            small_[name.size()] = '\0';
            text_ = small_;
        } else {
            long_.assign(name);
            text_ = long_.c_str();
        }
    }
    NameText(const NameText&) = delete;
    NameText& operator=(const NameText&) = delete;
    const char* c_str() const { return text_; }

private:
    char small_[64];
    std::string long_;
    const char* text_;
};

bool declareUtf8(pugi::xml_document& doc) {
    pugi::xml_node decl = doc.first_child();
    if (decl.type() != pugi::node_declaration) {
        decl = doc.prepend_child(pugi::node_declaration);
        if (!decl) return false;
    }
    pugi::xml_attribute version = decl.attribute("version");
    if (!version) version = decl.prepend_attribute("version");
    if (!version || !version.set_value("1.0")) return false;
    pugi::xml_attribute encoding = decl.attribute("encoding");
    if (!encoding) encoding = decl.insert_attribute_after("encoding", version);
    return encoding && encoding.set_value("UTF-8");
}

}  // namespace

CXmlDocument::CXmlDocument() = default;
CXmlDocument::~CXmlDocument() = default;

bool CXmlDocument::Load(const std::string& path, std::uint64_t maxBytes, Comments comments) {
    doc_.reset();
    lastError_.clear();
    std::string bytes;
    if (const auto status = orv::fileio::ReadWholeFile(path, maxBytes, bytes); status != orv::fileio::ReadStatus::Ok) {
        lastError_ = path + ": " + orv::fileio::StatusText(status, maxBytes);
        return false;
    }
    persistence::XmlBytesKind kind;
    std::string reason;
    if (!persistence::DecodeXmlBytes(bytes, kind, reason)) {
        lastError_ = path + ": " + reason;
        return false;
    }
    auto doc = std::make_shared<pugi::xml_document>();
    const pugi::xml_parse_result r =
        doc->load_buffer(bytes.data(), bytes.size(),
                         pugi::parse_default | pugi::parse_declaration |
                             (comments == Comments::Keep ? pugi::parse_comments : 0u),
                         kind == persistence::XmlBytesKind::Utf8 ? pugi::encoding_utf8 : pugi::encoding_auto);
    if (!r || !doc->document_element()) {
        lastError_ = path + ": " + r.description() + " (offset " + std::to_string(r.offset) + ")";
        return false;
    }
    if (!cleanLoadedText(*doc)) {
        lastError_ = path + ": файл содержит неверную последовательность символов";
        return false;
    }
    doc_ = std::move(doc);
    return true;
}

bool CXmlDocument::Create(const std::string& rootName) {
    doc_.reset();
    lastError_.clear();
    if (!IsXmlName(rootName)) return false;
    auto doc = std::make_shared<pugi::xml_document>();
    pugi::xml_node decl = doc->append_child(pugi::node_declaration);
    if (!decl || !decl.append_attribute("version").set_value("1.0") ||
        !decl.append_attribute("encoding").set_value("UTF-8"))
        return false;
    if (!doc->append_child(rootName.c_str())) return false;
    doc_ = std::move(doc);
    return true;
}

// Readies the held document for saving; the indentation to save it with.
bool CXmlDocument::prepareSave(const char*& indent) {
    lastError_.clear();
    if (!doc_) {
        lastError_ = "no document";
        return false;
    }
    const TreeShape shape = shapeOf(*doc_);
    if (shape.leafContent) {
        // Handles given out keep the document they point into; the saved form
        // is a copy that takes its place.
        auto saved = std::make_shared<pugi::xml_document>();
        saved->reset(*doc_);
        dropLeafContent(*saved);
        doc_ = std::move(saved);
    }
    if (!declareUtf8(*doc_)) {
        lastError_ = "cannot write the declaration";
        return false;
    }
    indent = shape.depth <= kMaxIndentedDepth ? "  " : "";
    return true;
}

bool CXmlDocument::SaveToString(std::string& out) {
    const char* indent = nullptr;
    if (!prepareSave(indent)) return false;
    out.clear();
    StringWriter writer(out);
    doc_->save(writer, indent, pugi::format_indent, pugi::encoding_utf8);
    return true;
}

bool CXmlDocument::Save(const std::string& path) {
    const char* indent = nullptr;
    if (!prepareSave(indent)) return false;
    std::string error;
    const bool saved = persistence::ReplaceFile(
        path,
        [&](persistence::FileSink& sink) {
            SinkWriter writer(sink);
            doc_->save(writer, indent, pugi::format_indent, pugi::encoding_utf8);
            return true;
        },
        &error);
    if (!saved) lastError_ = error;
    return saved;
}

XmlNode CXmlDocument::GetRoot() const {
    if (!doc_) return {};
    pugi::xml_node last = doc_->last_child();
    return last ? XmlNode(doc_, last.internal_object()) : XmlNode();
}

XmlNode CXmlDocument::GetFirstChild(const XmlNode& node) const {
    if (!doc_ || !node) return {};
    pugi::xml_node c = pugi::xml_node(node.node_).first_child();
    return c ? XmlNode(node.doc_, c.internal_object()) : XmlNode();
}

XmlNode CXmlDocument::GetNextSibling(const XmlNode& node) const {
    if (!doc_ || !node) return {};
    pugi::xml_node s = pugi::xml_node(node.node_).next_sibling();
    return s ? XmlNode(node.doc_, s.internal_object()) : XmlNode();
}

std::string CXmlDocument::GetNodeName(const XmlNode& node) const {
    if (!doc_ || !node) return {};
    pugi::xml_node n(node.node_);
    switch (n.type()) {
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    case pugi::node_document: return "#document";
    default: return n.name();
    }
}

bool CXmlDocument::GetAttribute(const XmlNode& element, std::string_view name, Variant& value) const {
    value = Variant();
    if (!element) return false;
    pugi::xml_node n(element.node_);
    if (n.type() != pugi::node_element || name.empty() || name.find('\0') != std::string_view::npos) return false;
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        if (sameName(a.name(), name)) {
            value = Variant(std::string(a.value()));
            return true;
        }
    }
    return false;
}

bool CXmlDocument::SetAttribute(const XmlNode& element, std::string_view name, std::string_view text) {
    if (!element || !IsXmlName(name)) return false;
    pugi::xml_node n(element.node_);
    if (n.type() != pugi::node_element) return false;
    const NameText key(name);
    pugi::xml_attribute a = n.attribute(key.c_str());
    if (!a) a = n.append_attribute(key.c_str());
    if (const auto clean = persistence::CleanXmlText(text)) return a && a.set_value(clean->data(), clean->size());
    return a && a.set_value(text.data(), text.size());
}

bool CXmlDocument::AppendAttribute(const XmlNode& element, std::string_view name, std::string_view text) {
    if (!element || !IsXmlName(name)) return false;
    pugi::xml_node n(element.node_);
    if (n.type() != pugi::node_element) return false;
    pugi::xml_attribute a = n.append_attribute(NameText(name).c_str());
    if (const auto clean = persistence::CleanXmlText(text)) return a && a.set_value(clean->data(), clean->size());
    return a && a.set_value(text.data(), text.size());
}

bool CXmlDocument::SetAttribute(const XmlNode& element, std::string_view name, const Variant& value) {
    using namespace orv::com;
    // A by-reference value is read through; any other is used in place.
    Variant referenced;
    if (value.isByRef()) referenced = value.value();
    const Variant& v = value.isByRef() ? referenced : value;
    switch (v.type()) {
    case VT_BSTR: return SetAttribute(element, name, std::string_view(v.str()));
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_I8: return SetAttribute(element, name, persistence::IntegerText(v.i8()));
    case VT_UI1:
    case VT_UI4:
    case VT_UI8: return SetAttribute(element, name, persistence::UnsignedText(v.u8()));
    case VT_R4: return SetAttribute(element, name, persistence::FloatText(v.r4()));
    case VT_R8: return SetAttribute(element, name, persistence::DoubleText(v.r8()));
    case VT_BOOL: return SetAttribute(element, name, std::string_view(v.i8() != 0 ? "True" : "False"));
    default: return false;
    }
}

XmlNode CXmlDocument::CreateChild(const XmlNode& parent, std::string_view name) {
    if (!parent || !IsXmlName(name)) return {};
    pugi::xml_node p(parent.node_);
    if (p.type() != pugi::node_element && p.type() != pugi::node_document) return {};
    pugi::xml_node c = p.append_child(NameText(name).c_str());
    return c ? XmlNode(parent.doc_, c.internal_object()) : XmlNode();
}

// ---- XmlStreamWriter ----------------------------------------------------------------------------

namespace {

// How the XML library writes each byte of an attribute's text: as it is, as
// an entity (& < "), as a character reference (the control characters XML
// allows: tab, line feed, carriage return), or "look closer" (other control
// characters and every byte of a multi-byte character, which the text rules
// may have to replace).
enum : unsigned char { kPlain, kEntity, kReference, kCloser };
constexpr std::array<unsigned char, 256> kAttributeBytes = [] {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 32; ++c) t[c] = kCloser;
    t['\t'] = t['\n'] = t['\r'] = kReference;
    t['&'] = t['<'] = t['"'] = kEntity;
    for (int c = 0x80; c < 256; ++c) t[c] = kCloser;
    return t;
}();

// Whether none of the eight bytes is a control character, a byte above 0x7F,
// '&', '<' or '"': each of those needs a closer look.
[[gnu::always_inline]] inline bool allPlain(std::uint64_t x) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    const auto hasZero = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    const std::uint64_t special = ((x - ones * 0x20) & ~x & highs) | (x & highs) | hasZero(x ^ (ones * '&')) |
                                  hasZero(x ^ (ones * '<')) | hasZero(x ^ (ones * '"'));
    return special == 0;
}

constexpr std::string_view kIndent = "  ";
constexpr std::size_t kFlushAt = 1 << 16;
constexpr std::size_t kInitialBuffer = 1 << 17;
// One step of the escaping writes at most this much: eight plain bytes, an
// entity or a character.
constexpr std::size_t kStepRoom = 8;

}  // namespace

XmlStreamWriter::XmlStreamWriter(persistence::FileSink& sink)
    : sink_(sink), buffer_(new char[kInitialBuffer]), capacity_(kInitialBuffer) {}

XmlStreamWriter::~XmlStreamWriter() { flush(); }

void XmlStreamWriter::flush() {
    if (!used_) return;
    sink_.write(buffer_.get(), used_);
    used_ = 0;
}

void XmlStreamWriter::written() {
    if (used_ >= kFlushAt) flush();
}

char* XmlStreamWriter::room(std::size_t n) {
    if (capacity_ - used_ < n) {
        flush();
        if (capacity_ < n) {
            capacity_ = std::max(n, 2 * capacity_);
            buffer_.reset(new char[capacity_]);
        }
    }
    return buffer_.get() + used_;
}

void XmlStreamWriter::put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
}

// Escaped as the XML library escapes an attribute, with every character above
// ASCII checked on the way: from the first one that XML forbids or that is not
// UTF-8, the rest of the text is written as the text rules clean it. Room for
// at least one more byte is left behind it.
char* XmlStreamWriter::putAttributeText(char* p, std::string_view text, bool cleaned) {
    static constexpr char kEntities[3][8] = {"&amp;", "&lt;", "&quot;"};
    const char* const s = text.data();
    const std::size_t n = text.size();
    char* end = buffer_.get() + capacity_;
    for (std::size_t i = 0; i < n;) {
        if (std::size_t(end - p) < kStepRoom) {
            used_ = std::size_t(p - buffer_.get());
            p = room(std::clamp<std::size_t>((n - i) * 6, kStepRoom, kFlushAt));
            end = buffer_.get() + capacity_;
        }
        if (n - i >= 8) {
            std::uint64_t x;
            std::memcpy(&x, s + i, 8);
            if (allPlain(x)) {
                std::memcpy(p, s + i, 8);
                p += 8;
                i += 8;
                continue;
            }
        } else if (n >= 8) {
            // The last bytes, checked and copied with the ones before them:
            // when all eight are plain, those before are already in the
            // buffer as they are.
            const std::size_t before = 8 - (n - i);
            std::uint64_t x;
            std::memcpy(&x, s + n - 8, 8);
            if (std::size_t(p - buffer_.get()) >= before && allPlain(x)) {
                std::memcpy(p - before, s + n - 8, 8);
                p += n - i;
                break;
            }
        }
        const unsigned char c = static_cast<unsigned char>(s[i]);
        switch (kAttributeBytes[c]) {
        case kPlain:
            *p++ = char(c);
            ++i;
            continue;
        case kEntity: {
            const int k = c == '&' ? 0 : c == '<' ? 1 : 2;
            std::memcpy(p, kEntities[k], 8);
            p += k == 0 ? 5 : k == 1 ? 4 : 6;
            ++i;
            continue;
        }
        case kReference:
            p[0] = '&';
            p[1] = '#';
            p[2] = char('0' + c / 10);
            p[3] = char('0' + c % 10);
            p[4] = ';';
            p += 5;
            ++i;
            continue;
        default: break;
        }
        // A two-byte character is always allowed when it is well formed.
        if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
            std::memcpy(p, s + i, 2);
            p += 2;
            i += 2;
            continue;
        }
        std::size_t length = c >= 0x80 ? persistence::AllowedXmlCharLength(text, i) : 0;
        if (!length && !cleaned) {
            if (const auto clean = persistence::CleanXmlText(text.substr(i))) return putAttributeText(p, *clean, true);
        }
        length = std::max<std::size_t>(length, 1);
        std::memcpy(p, s + i, length);
        p += length;
        i += length;
    }
    if (p == end) {
        used_ = std::size_t(p - buffer_.get());
        p = room(1);
    }
    return p;
}

void XmlStreamWriter::Declaration() {
    put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    written();
}

void XmlStreamWriter::endStartTag() {
    if (!startTagOpen_) return;
    put(">\n");
    startTagOpen_ = false;
}

void XmlStreamWriter::Open(std::string_view name) {
    endStartTag();
    char* p = room(open_.size() * kIndent.size() + 1 + name.size());
    for (std::size_t i = 0; i < open_.size(); ++i, p += kIndent.size()) std::memcpy(p, kIndent.data(), kIndent.size());
    *p++ = '<';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    used_ = std::size_t(p - buffer_.get());
    open_.emplace_back(name);
    startTagOpen_ = true;
    written();
}

void XmlStreamWriter::Attribute(std::string_view name, std::string_view text) {
    if (IsXmlName(name)) XmlNameAttribute(name, text);
}

void XmlStreamWriter::XmlNameAttribute(std::string_view name, std::string_view text) {
    if (!startTagOpen_) return;
    char* p = room(name.size() + 3 + kStepRoom);
    *p++ = ' ';
    std::memcpy(p, name.data(), name.size());
    p += name.size();
    *p++ = '=';
    *p++ = '"';
    p = putAttributeText(p, text, false);
    *p++ = '"';
    used_ = std::size_t(p - buffer_.get());
    written();
}

void XmlStreamWriter::Close() {
    if (open_.empty()) return;
    if (startTagOpen_) {
        put(" />\n");
        startTagOpen_ = false;
    } else {
        const std::string& name = open_.back();
        char* p = room((open_.size() - 1) * kIndent.size() + name.size() + 4);
        for (std::size_t i = 0; i + 1 < open_.size(); ++i, p += kIndent.size())
            std::memcpy(p, kIndent.data(), kIndent.size());
        std::memcpy(p, "</", 2);
        std::memcpy(p + 2, name.data(), name.size());
        p += 2 + name.size();
        std::memcpy(p, ">\n", 2);
        used_ = std::size_t(p + 2 - buffer_.get());
    }
    open_.pop_back();
    if (open_.empty()) flush();  // the document is whole
    written();
}
