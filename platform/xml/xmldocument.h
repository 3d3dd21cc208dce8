#pragma once
// CXmlDocument: the one way the host and the components read and write XML
// files (the project file and everything in its format, the clipboard file,
// the component library description, the 3D model view's info file). It holds one document and hands out nodes;
// it knows nothing of what the files mean. Its save writes every file
// pretty-printed (one element per line, children indented one level deeper)
// in UTF-8, and replaces the file only once the whole new content is on disk.
//
// A node is a shared handle: it keeps the document it belongs to alive for as
// long as it is held, also after the wrapper has dropped that document for
// another one. Everything is used on one thread.
//
// Every file it reads comes from outside: only a regular file within the
// caller's size bound is read (never a FIFO or a device), in the encoding its
// declaration names (xmltext.h); a file with bytes that are not valid in that
// encoding is refused with the place of the first one. The text it holds and
// saves never has a character XML 1.0 forbids: such characters, whether read
// as character references or set by a caller, become U+FFFD.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/variant.h"

namespace pugi {
class xml_document;
struct xml_node_struct;
}  // namespace pugi

class CXmlDocument;

class XmlNode {
public:
    XmlNode() = default;
    explicit operator bool() const { return node_ != nullptr; }
    friend bool operator==(const XmlNode& a, const XmlNode& b) { return a.node_ == b.node_; }

private:
    friend class CXmlDocument;
    XmlNode(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node_struct* node)
        : doc_(std::move(doc)), node_(node) {}
    std::shared_ptr<pugi::xml_document> doc_;
    pugi::xml_node_struct* node_ = nullptr;
};

// Whether the text is an XML name: a letter, '_' or ':' first (or any
// character above ASCII), then also digits, '-' and '.', in UTF-8. Attributes
// and elements of another name are refused: the file would not load again.
bool IsXmlName(std::string_view name);

// The bound of a file Load reads unless its caller gives another: a project
// file and everything in its format.
inline constexpr std::uint64_t kMaxXmlFileBytes = 64u << 20;

class CXmlDocument {
public:
    CXmlDocument();
    ~CXmlDocument();
    CXmlDocument(const CXmlDocument&) = delete;
    CXmlDocument& operator=(const CXmlDocument&) = delete;

    // Drops the held document and loads the file; false (and no document
    // held) when the file is missing, not a regular file, above maxBytes, in
    // an encoding it is not valid in, or not well-formed XML. Comments are
    // left out unless the caller keeps them as nodes ("#comment").
    enum class Comments { Drop, Keep };
    bool Load(const std::string& path, std::uint64_t maxBytes = kMaxXmlFileBytes, Comments comments = Comments::Drop);
    // Drops the held document and starts a new one: the XML declaration
    // (version 1.0, UTF-8) followed by a root element of that name.
    bool Create(const std::string& rootName);
    // Writes the held document: pretty-printed, UTF-8, starting with a
    // declaration that names UTF-8. Text inside an element that has no
    // element children is not kept; from then on the held document is the
    // saved form. False when there is no document or the file could not be
    // written in full, and then an existing file at the path is left as it was.
    bool Save(const std::string& path);
    // The document as Save writes it, without touching a file.
    bool SaveToString(std::string& out);
    // Why the last Load or Save failed, for the caller's log line.
    const std::string& lastError() const { return lastError_; }

    // The document's last child: the root element, which follows the declaration.
    XmlNode GetRoot() const;
    XmlNode GetFirstChild(const XmlNode& node) const;
    XmlNode GetNextSibling(const XmlNode& node) const;
    // Empty for no node.
    std::string GetNodeName(const XmlNode& node) const;

    // True when the element has the attribute: value is then its text;
    // otherwise value is empty. False for anything that is not an element.
    bool GetAttribute(const XmlNode& element, std::string_view name, orv::com::Variant& value) const;
    // Sets the attribute, replacing one of the same name; the name must be an
    // XML name (a letter or '_' first). Text is stored as it
    // is; an integer as its decimal digits; a floating value as decimal text
    // with a point, whatever the locale; a boolean as "True" or "False". False
    // for anything that is not an element, an empty name, or a value of
    // another kind (no value, an object, an array).
    bool SetAttribute(const XmlNode& element, std::string_view name, const orv::com::Variant& value);
    bool SetAttribute(const XmlNode& element, std::string_view name, std::string_view text);
    bool SetAttribute(const XmlNode& element, std::string_view name, const std::string& text) {
        return SetAttribute(element, name, std::string_view(text));
    }
    bool SetAttribute(const XmlNode& element, std::string_view name, const char* text) {
        return SetAttribute(element, name, std::string_view(text ? text : ""));
    }
    // Adds the attribute after the element's others without looking for one of
    // the same name: for callers that know the name is new on the element
    // (a file with two attributes of one name would not load again).
    bool AppendAttribute(const XmlNode& element, std::string_view name, std::string_view text);
    // Appends a new element of that name as the parent's last child.
    XmlNode CreateChild(const XmlNode& parent, std::string_view name);

private:
    bool prepareSave(const char*& indent);

    std::shared_ptr<pugi::xml_document> doc_;
    std::string lastError_;
};

namespace persistence {
class FileSink;
}

// Writes a document element by element, straight to a file sink, in exactly
// the form CXmlDocument's save gives the same tree (declaration, two spaces a
// level, an element without children closed with " />", attributes in the
// order given and escaped alike, characters XML 1.0 forbids made U+FFFD): for
// a file too large to be worth building as a tree first. An attribute whose
// name is not an XML name is left out, as SetAttribute refuses it.
class XmlStreamWriter {
public:
    explicit XmlStreamWriter(persistence::FileSink& sink);
    // Hands what is still buffered to the sink.
    ~XmlStreamWriter();
    XmlStreamWriter(const XmlStreamWriter&) = delete;
    XmlStreamWriter& operator=(const XmlStreamWriter&) = delete;

    // The declaration: version 1.0, UTF-8. Written once, first.
    void Declaration();
    // Starts an element inside the one open; its attributes follow.
    void Open(std::string_view name);
    void Attribute(std::string_view name, std::string_view text);
    // The same for a name the caller knows to be an XML name (one of its own
    // constants, or one it has checked with IsXmlName): not checked again.
    void XmlNameAttribute(std::string_view name, std::string_view text);
    // Ends the element opened last; the last one ends the document, and all
    // of it has then gone to the sink.
    void Close();

private:
    void endStartTag();
    void written();
    void flush();
    // Where the next n bytes go: the buffer is handed on or grown as needed.
    char* room(std::size_t n);
    void put(std::string_view text);
    // The attribute's text, escaped, at p; where it ends.
    char* putAttributeText(char* p, std::string_view text, bool cleaned);

    persistence::FileSink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::vector<std::string> open_;  // the names of the open elements
    bool startTagOpen_ = false;      // the last opened element's start tag has no ">" yet
};
