/*
 * Plays the part of Word's automation objects for scripts, with an RTF document in memory in place
 * of Word. A script starts at WordApplication and walks to documents, window, selection and find;
 * each of these is a WordObject made of a member table and the one shared WordState. Calls on any
 * of them pass through invokeOn, which turns exceptions into result codes, to call, which does the
 * work. A document has to be opened before the window, selection or find can be used. Word's
 * binary files are read and written by way of RTF through LibreOffice.
 */
#include "platform/office/word_app.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/office/compound.h"
#include "platform/office/desktop.h"
#include "platform/office/file_lock.h"
#include "platform/office/files.h"
#include "platform/office/rtf.h"
#include "platform/office/standin_tables.h"
#include "platform/office/textcodec.h"

namespace orv::office {

// Word's file formats the scripts name.
inline constexpr int kFormatDocument = 0;
inline constexpr int kFormatRtf = 6;

// Holds one document at a time, and is shared by the application and all objects handed out from
// it. A selection made through one object is therefore seen by the others.
struct WordState {
    DocConverter converter;
    bool open = false;
    std::string path;  // the document's file
    // The format a save on closing uses; it is set by opening and by SaveAs.
    int format = kFormatRtf;
    RtfDocument doc;
    bool changed = false;  // since it was opened or last saved
    // Belongs to the file at path while the document is open; closing replaces it with an empty
    // hold.
    FileHold hold;
    // UTF-16 positions in the document's text, end exclusive; equal values are a caret without a
    // selection.
    std::size_t selStart = 0, selEnd = 0;
    // Survives closing and opening, as do viewType and visible.
    std::string findText;
    int viewType = 1;
    bool visible = false;
    std::string error;
};

namespace {

// Member ids, one table per object kind.
enum : com::DispId {
    // The ids differ between kinds of objects except for kText, which is 55 on both the selection
    // and find. An id alone thus does not settle the member: call looks at the table first.
    kDocuments = 1, kActiveDocument, kActiveWindow, kVisible, kQuit,  // the application
    kOpen = 20,                                                         // documents
    kSaveAs = 30, kClose, kFullName,                                    // a document
    kSelection = 40, kView,                                             // the window
    kWholeStory = 50, kFind, kDelete, kEndOf, kPaste, kText,            // the selection (kText also Find's)
    kClearFormatting = 60, kExecute,                                    // find
    kType = 70,                                                         // the view
};

using com::DispatchEntry;
using standin::method;
using standin::property;
using standin::tableOf;

// Names and ids that a script can look up on each kind of object. An entry here needs a matching
// branch in call, or using it ends in "no such member".
constexpr DispatchEntry kAppEntries[] = {method(kDocuments, "Documents"), method(kActiveDocument, "ActiveDocument"),
                                         method(kActiveWindow, "ActiveWindow"), property(kVisible, "Visible"),
                                         method(kQuit, "Quit")};
constexpr DispatchEntry kDocumentsEntries[] = {method(kOpen, "Open")};
constexpr DispatchEntry kDocumentEntries[] = {method(kSaveAs, "SaveAs"), method(kClose, "Close"),
                                              property(kFullName, "FullName")};
constexpr DispatchEntry kWindowEntries[] = {method(kSelection, "Selection"), method(kView, "View")};
constexpr DispatchEntry kSelectionEntries[] = {method(kWholeStory, "WholeStory"), method(kFind, "Find"),
                                               method(kDelete, "Delete"),         method(kEndOf, "EndOf"),
                                               method(kPaste, "Paste"),           property(kText, "Text")};
constexpr DispatchEntry kFindEntries[] = {method(kClearFormatting, "ClearFormatting"), property(kText, "Text"),
                                          method(kExecute, "Execute")};
constexpr DispatchEntry kViewEntries[] = {property(kType, "Type")};


// The address of a table also tells what kind of object it is, since call compares these pointers;
// a copy of a table would not be recognized. constinit has them ready before any dynamic
// initialization runs.
constinit const com::DispatchTable kAppTable = tableOf(kAppEntries);
constinit const com::DispatchTable kDocumentsTable = tableOf(kDocumentsEntries);
constinit const com::DispatchTable kDocumentTable = tableOf(kDocumentEntries);
constinit const com::DispatchTable kWindowTable = tableOf(kWindowEntries);
constinit const com::DispatchTable kSelectionTable = tableOf(kSelectionEntries);
constinit const com::DispatchTable kFindTable = tableOf(kFindEntries);
constinit const com::DispatchTable kViewTable = tableOf(kViewEntries);

// Thrown by the helpers below and caught in invokeOn. It does not derive from std::exception, so
// it needs its own catch there.
struct Failure {
    std::string why;
};

// For required arguments: one that is missing or cannot be turned into text ends the call, and
// what names it in the message.
std::string textArg(std::span<const com::Variant> args, std::size_t i, const char* what) {
    if (i >= args.size()) throw Failure{std::string(what) + " is missing"};
    const auto s = args[i].to<std::string>();
    if (!s) throw Failure{std::string(what) + " is not a text"};
    return *s;
}

// A missing or empty argument gives nullopt, which leaves the default to the caller. A value that
// is present but not a number is an error.
std::optional<std::int32_t> intArg(std::span<const com::Variant> args, std::size_t i) {
    if (i >= args.size() || args[i].value().isEmpty()) return std::nullopt;
    const auto v = args[i].to<std::int32_t>();
    if (!v) throw Failure{"a number was expected"};
    return *v;
}

// Unlike intArg, this falls back even for a value that cannot be converted. Any converted value
// other than False counts as true.
bool boolArg(std::span<const com::Variant> args, std::size_t i, bool fallback) {
    if (i >= args.size() || args[i].value().isEmpty()) return fallback;
    const auto v = args[i].to<com::VariantBool>();
    return v ? *v != com::VariantBool::False : fallback;
}

// Input shorter than five bytes, even empty, compares as different and does not throw.
bool looksLikeRtf(const std::string& bytes) { return bytes.compare(0, 5, "{\\rtf") == 0; }

// The content decides the format, not the extension: an RTF file named .doc is opened as RTF and
// saved as RTF again. The document is loaded into a local first, so a file that cannot be read or
// parsed does not touch the state.
void openDocument(WordState& s, const std::string& path) {
    std::string bytes, why;
    if (!readOfficeFile(path, bytes, why)) throw Failure{why};
    RtfDocument doc;
    int format = kFormatRtf;
    if (looksLikeRtf(bytes)) {
        if (!doc.loadBytes(bytes)) throw Failure{path + ": " + doc.error()};
    } else if (looksLikeCompoundFile(bytes)) {
        if (!s.converter.available())
            throw Failure{path + ": a Word document cannot be read without LibreOffice"};
        ScratchFolder scratch("corvane-word");
        const std::filesystem::path rtf = s.converter.convert(path, scratch.path, "rtf", why);
        if (rtf.empty()) throw Failure{path + ": " + why};
        // The converted file lies in the scratch folder, so it has to be loaded before scratch
        // goes out of scope.
        if (!doc.load(rtf)) throw Failure{path + ": " + doc.error()};
        // Remembers the format of the file itself, not of the converted copy, so that a later save
        // on closing converts back.
        format = kFormatDocument;
    } else {
        throw Failure{path + ": neither RTF nor a Word document"};
    }
    s.doc = std::move(doc);
    s.open = true;
    s.path = path;
    s.format = format;
    s.changed = false;
    s.selStart = s.selEnd = 0;
    s.hold = FileHold(path);
}

// Writes the document and then makes path the current file, so a later save on closing goes there.
// Each failure up to the write throws before path, format and changed are updated, which leaves
// unsaved edits marked as such.
void saveDocument(WordState& s, const std::string& path, int format) {
    std::string why;
    if (format == kFormatRtf || (format == kFormatDocument && !s.converter.available())) {
        // Without LibreOffice a Word document is written as RTF under its name.
        if (!s.doc.save(path)) throw Failure{s.doc.error()};
    } else if (format == kFormatDocument) {
        ScratchFolder scratch("corvane-word");
        // The scratch file keeps the target's base name: "out/act.doc" is written as "act.rtf" and
        // then converted in the same folder.
        const std::filesystem::path rtf = scratch.path / (std::filesystem::path(path).stem().string() + ".rtf");
        if (!s.doc.save(rtf)) throw Failure{s.doc.error()};
        const std::filesystem::path doc = s.converter.convert(rtf, scratch.path, "doc:MS Word 97", why);
        if (doc.empty()) throw Failure{why};
        std::string bytes;
        // The target is replaced only after the conversion has succeeded and its result has been
        // read in full.
        if (!readOfficeFile(doc, bytes, why) || !replaceFile(path, bytes, why)) throw Failure{why};
    } else {
        throw Failure{"file format " + std::to_string(format) + " is not supported"};
    }
    s.hold = FileHold();  // the old file is let go before the new one is taken
    s.path = path;
    s.format = format;
    s.changed = false;
    s.hold = FileHold(path);
}

// Does nothing without an open document, so Quit and Open can call it unconditionally. The save
// comes first: if it throws, the document stays open with its edits. An unchanged document is not
// written even when save is set.
void closeDocument(WordState& s, bool save) {
    if (!s.open) return;
    if (save && s.changed) saveDocument(s, s.path, s.format);
    s.open = false;
    s.hold = FileHold();
    s.doc = RtfDocument();
    s.selStart = s.selEnd = 0;
}

// Used in call for its exception; the returned reference is the argument itself.
WordState& needDocument(WordState& s) {
    if (!s.open) throw Failure{"no document is open"};
    return s;
}

// One object of the stand-in's tree; all share the application's state.
class WordObject final : public com::Dispatch {
public:
    // Holding the state by shared_ptr lets an object work on after the WordApplication it came
    // from is gone.
    WordObject(std::shared_ptr<WordState> state, const com::DispatchTable* table) : state_(std::move(state)), table_(table) {}
    const com::DispatchTable* dispatchTable() const override { return table_; }
    com::HRESULT invoke(com::DispId id, std::uint16_t kind, std::span<const com::Variant> args, com::Variant* result,
                        unsigned* argError) override;

private:
    std::shared_ptr<WordState> state_;
    const com::DispatchTable* table_;
};

// Each access makes a new object. Asking for Selection twice gives two objects, but both act on
// the same positions in the state.
com::Variant child(const std::shared_ptr<WordState>& s, const com::DispatchTable* table) {
    return com::Variant(static_cast<com::Dispatch*>(new WordObject(s, table)));
}

// Chooses by table, then by id. Branches that handle a member return; whatever is left over falls
// through to the exception at the end. Arguments are counted from 0 in the order the script's
// member takes them.
com::Variant call(const std::shared_ptr<WordState>& sp, const com::DispatchTable* table, com::DispId id,
                  std::uint16_t kind, std::span<const com::Variant> args) {
    WordState& s = *sp;
    // Tells writing a property from reading it; methods ignore it.
    const bool put = kind & com::DISPATCH_PROPERTYPUT;
    if (table == &kAppTable) {
        switch (id) {
        case kDocuments: return child(sp, &kDocumentsTable);
        // Fails at once when nothing is open. The object returned is not tied to this document:
        // after another Open it refers to the new one.
        case kActiveDocument: needDocument(s); return child(sp, &kDocumentTable);
        case kActiveWindow: needDocument(s); return child(sp, &kWindowTable);
        case kVisible:
            if (!put) return com::Variant(s.visible);
            s.visible = boolArg(args, 0, false);
            // Showing hands the file at s.path to the desktop, so edits that are not saved yet do
            // not appear there. Without an open document just the flag is stored, and a later Open
            // does not look at it.
            if (s.visible && s.open) {
                const std::shared_ptr<DesktopOpener> opener = desktopOpener();
                if (!opener) throw Failure{"no desktop to show the document on"};
                if (!opener->open(s.path)) throw Failure{s.path + " cannot be opened on the desktop"};
            }
            return {};
        case kQuit:
            // Without an argument, changes are dropped; the same holds for Close.
            closeDocument(s, boolArg(args, 0, false));
            return {};
        }
    } else if (table == &kDocumentsTable && id == kOpen) {
        // The previous document is closed unsaved before the new one is read, so after a failed
        // Open no document is open.
        closeDocument(s, false);
        openDocument(s, textArg(args, 0, "the file name"));
        return child(sp, &kDocumentTable);
    } else if (table == &kDocumentTable) {
        needDocument(s);
        switch (id) {
        case kSaveAs: {
            const std::string path = textArg(args, 0, "the file name");
            std::optional<std::int32_t> format = intArg(args, 1);
            // Without a format the extension decides: "a.rtf" gives 6, "a.doc" and anything else
            // give 0.
            if (!format) format = std::filesystem::path(path).extension() == ".rtf" ? kFormatRtf : kFormatDocument;
            saveDocument(s, path, *format);
            return {};
        }
        case kClose: closeDocument(s, boolArg(args, 0, false)); return {};
        case kFullName: return com::Variant(s.path);
        }
    } else if (table == &kWindowTable) {
        needDocument(s);
        if (id == kSelection) return child(sp, &kSelectionTable);
        if (id == kView) return child(sp, &kViewTable);
    } else if (table == &kSelectionTable) {
        needDocument(s);
        const std::size_t length = s.doc.text().size();
        // Brings the selection within the text before any member uses it. The start goes first
        // because std::clamp needs a lower bound no greater than the upper: with length 10, 12 to
        // 15 becomes 10 to 10.
        s.selStart = std::min(s.selStart, length);
        s.selEnd = std::clamp(s.selEnd, s.selStart, length);
        switch (id) {
        case kWholeStory: s.selStart = 0, s.selEnd = length; return {};
        case kFind: return child(sp, &kFindTable);
        case kDelete: {
            // A caret deletes the one character behind it, like the Delete key; at the end of the
            // text n is 0 and the document is not marked as changed.
            const std::size_t n = s.selEnd > s.selStart ? s.selEnd - s.selStart : (s.selStart < length ? 1 : 0);
            if (n > 0) s.doc.replace(s.selStart, n, std::u16string()), s.changed = true;
            s.selEnd = s.selStart;
            return {};
        }
        case kEndOf: s.selStart = s.selEnd; return {};
        case kPaste: {
            const std::shared_ptr<ClipboardText> clipboard = clipboardText();
            if (!clipboard) throw Failure{"no clipboard to paste from"};
            const std::u16string text = utf16FromUtf8(clipboard->text());
            s.doc.replace(s.selStart, s.selEnd - s.selStart, text);
            s.changed = true;
            // Leaves a caret behind the pasted text, whereas setting Text keeps the new text
            // selected. Four characters put over 3 to 5 give 7 to 7 here and 3 to 7 there.
            s.selStart = s.selEnd = s.selStart + text.size();
            return {};
        }
        case kText: {
            if (put) {
                const std::u16string text = utf16FromUtf8(textArg(args, 0, "the text"));
                s.doc.replace(s.selStart, s.selEnd - s.selStart, text);
                s.changed = true;
                s.selEnd = s.selStart + text.size();
                return {};
            }
            return com::Variant(utf8FromUtf16(s.doc.text().substr(s.selStart, s.selEnd - s.selStart)));
        }
        }
    } else if (table == &kFindTable) {
        needDocument(s);
        switch (id) {
        case kClearFormatting: return {};
        case kText:
            if (put) s.findText = textArg(args, 0, "the text");
            return put ? com::Variant() : com::Variant(s.findText);
        case kExecute: {
            // Within the selection when it holds text, else from it to the end.
            const std::u16string all = s.doc.text();
            const std::u16string needle = utf16FromUtf8(s.findText);
            const std::size_t limit = s.selEnd > s.selStart ? s.selEnd : all.size();
            const std::size_t at = s.doc.find(needle, std::min(s.selStart, all.size()));
            // The hit has to end within the limit: with 2 to 8 selected, four characters found at
            // 5 would end at 9 and do not count. A miss, or an empty search text, leaves the
            // selection as it was.
            if (needle.empty() || at == RtfDocument::npos || at + needle.size() > limit) return com::Variant(false);
            // The hit becomes the selection, so a second Execute looks inside it and finds it
            // again. To go on, a script has to replace it or move past it with EndOf.
            s.selStart = at;
            s.selEnd = at + needle.size();
            return com::Variant(true);
        }
        }
    } else if (table == &kViewTable && id == kType) {
        if (!put) return com::Variant(s.viewType);
        // An empty value keeps the old type. The type is stored for reading back and changes
        // nothing else here.
        if (auto v = intArg(args, 0)) s.viewType = *v;
        return {};
    }
    throw Failure{"no such member"};
}

com::HRESULT invokeOn(const std::shared_ptr<WordState>& s, const com::DispatchTable* table, com::DispId id,
                      std::uint16_t kind, std::span<const com::Variant> args, com::Variant* result) {
    // An id that is not in the object's table is refused before the state is touched, so lastError
    // keeps its earlier text.
    if (!table->find(id)) return com::DISP_E_MEMBERNOTFOUND;
    try {
        com::Variant r = call(s, table, id, kind, args);
        // The result is written only after success, and a caller that passes no result simply
        // loses the value.
        if (result) *result = std::move(r);
        s->error.clear();
        return com::S_OK;
    } catch (const Failure& f) {
        s->error = f.why;
    } catch (const std::exception& e) {
        // Also catches what the standard library throws, such as a filesystem error, so that these
        // leave as a result code and not as an exception.
        s->error = e.what();
    }
    return com::DISP_E_EXCEPTION;
}

com::HRESULT WordObject::invoke(com::DispId id, std::uint16_t kind, std::span<const com::Variant> args,
                                com::Variant* result, unsigned*) {
    return invokeOn(state_, table_, id, kind, args, result);
}

}  // namespace

WordApplication::WordApplication() : WordApplication(DocConverter::installed()) {}

// Takes the converter from the caller, which allows running with another one than the installed
// LibreOffice.
WordApplication::WordApplication(DocConverter converter) : state_(std::make_shared<WordState>()) {
    state_->converter = std::move(converter);
}

WordApplication::~WordApplication() = default;

const com::DispatchTable* WordApplication::dispatchTable() const { return &kAppTable; }

com::HRESULT WordApplication::invoke(com::DispId id, std::uint16_t kind, std::span<const com::Variant> args,
                                     com::Variant* result, unsigned*) {
    // The application is not a WordObject itself but takes the same route, with the table of the
    // root object.
    return invokeOn(state_, &kAppTable, id, kind, args, result);
}

// Refers to the shared state: a later successful call on any object of the tree clears the text,
// so copy it if it is needed longer.
const std::string& WordApplication::lastError() const { return state_->error; }

}  // namespace orv::office
