// Copy and paste through the clipboard file, fresh GUIDs for a file, and
// merging another project into the open one.
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "host/files/filecommands.h"
#include "host/loading/projectloader.h"
#include "host/persistence/projectformat.h"
#include "host/persistence/projectwriter.h"
#include "platform/xml/xmldocument.h"
#include "platform/win/window.h"

namespace orv::files {

using orv::com::Guid;
using orv::com::Variant;

namespace {

// An absent attribute gives nullopt, while one that is there but does not convert to text gives an
// empty string. Callers that need a real value pass the result through present(), which treats
// both the same way.
std::optional<std::string> attr(const CXmlDocument& doc, const XmlNode& element, const char* name) {
    Variant v;
    if (!doc.GetAttribute(element, name, v)) return std::nullopt;
    return v.to<std::string>().value_or(std::string());
}

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// The same GUID in any spelling is one key.
std::string guidKey(const std::string& text) {
    // Text that does not parse as a GUID is its own key, so it still matches an identical
    // spelling.
    if (auto g = cvp::ReadGuid(text)) return cvp::GuidText(*g);
    return text;
}

// Old GUIDs and the fresh ones given for them, searched front to back.
class GuidMap {
public:
    // The pointer goes into the vector, so it must be used before the next renew(), which may move
    // the pairs.
    const std::string* find(const std::string& old) const {
        const std::string key = guidKey(old);
        for (const auto& [from, to] : pairs_)
            if (from == key) return &to;
        return nullptr;
    }
    // Adds a pair without looking for an existing one. Callers try find() first; a second pair for
    // the same key would never be found, because the search stops at the first match.
    const std::string& renew(const std::string& old) {
        pairs_.emplace_back(guidKey(old), cvp::GuidText(Guid::create()));
        return pairs_.back().second;
    }

private:
    std::vector<std::pair<std::string, std::string>> pairs_;
};

// Sets a flag for the length of a scope.
struct Busy {
    // Two flags are kept together: OnAutosaveTimer does nothing while either is set, and OnClose
    // refuses to close while the host is busy. The destructor clears both instead of restoring
    // earlier values, so one Busy must not be nested in another.
    FilesHost& host;
    CCommon& model;
    Busy(FilesHost& h, CCommon& m) : host(h), model(m) {
        host.SetBusy(true);
        model.loading = true;
    }
    ~Busy() {
        host.SetBusy(false);
        model.loading = false;
    }
};

}  // namespace

// ---- fresh GUIDs -------------------------------------------------------------------------------------

bool FileCommands::RenewProjectGuids(const std::string& source, const std::string& destination) {
    return renewGuids(source, destination, false);
}

bool FileCommands::RenewClipboardGuids(const std::string& source, const std::string& destination) {
    return renewGuids(source, destination, true);
}

// Rewrites the GUIDs in one pass over the root's children and saves the result under the
// destination name. In a clipboard file the components sit directly under the root, in a project
// they sit inside pages; links are direct children of the root in both. Source and destination may
// be the same file, since the document is loaded whole before it is saved.
bool FileCommands::renewGuids(const std::string& source, const std::string& destination, bool clipboard) {
    CXmlDocument doc;
    {
        Busy busy(host_, model_);
        if (!doc.Load(source)) {
            message(kXmlError);
            return false;
        }
        const XmlNode root = doc.GetRoot();
        host_.SetProgressRange(0, cvp::ReadInteger(attr(doc, root, cvp::kComponentCount), 0));
        GuidMap map;
        // An operator copy and its design copy carry the same GUID and must still match
        // afterwards. If both hold A, the first gets a fresh B and stores the pair A to B; the
        // second finds that pair and gets B too.
        auto renewComponent = [&](const XmlNode& c) {
            const auto guid = attr(doc, c, cvp::kGUID);
            if (!present(guid)) return;
            const std::string* fresh = map.find(*guid);
            doc.SetAttribute(c, cvp::kGUID, fresh ? *fresh : map.renew(*guid));
        };
        bool firstLink = true;
        for (XmlNode child = doc.GetFirstChild(root); child; child = doc.GetNextSibling(child)) {
            const std::string name = doc.GetNodeName(child);
            if (name == cvp::kComponent && clipboard) {
                renewComponent(child);
            } else if (name == cvp::kPage && !clipboard) {
                for (XmlNode c = doc.GetFirstChild(child); c; c = doc.GetNextSibling(c))
                    if (doc.GetNodeName(c) == cvp::kComponent) renewComponent(c);
            } else if (name == cvp::kConnectionLink) {
                // At the first link of a project the progress range changes from the component
                // count to the link count. A clipboard file keeps its first range.
                if (firstLink && !clipboard) {
                    host_.SetProgressRange(0, cvp::ReadInteger(attr(doc, root, cvp::kConnLinkCount), 0));
                    host_.SetProgressText(kLoadingLinks);
                }
                firstLink = false;
                // Host GUIDs follow their components, which come earlier in the file.
                for (const char* a : {cvp::kOwnGUID, cvp::kFirstContHostGUID, cvp::kSecondContHostGUID}) {
                    const auto value = attr(doc, child, a);
                    if (!present(value)) continue;
                    const std::string* fresh = map.find(*value);
                    // A host GUID that no component carried gets a fresh one as well. The pair is
                    // stored, so later links naming the same host still agree with this one.
                    doc.SetAttribute(child, a, fresh ? *fresh : map.renew(*value));
                }
            }
        }
        host_.SetProgressText(kStatusReady);
        host_.ShowProgress(false);
        host_.SetWaitCursor(false);
    }
    // The document is written after the Busy scope has ended, and a failed save is returned so
    // that callers do not go on to load the destination.
    return doc.Save(destination);
}

// ---- copy ----------------------------------------------------------------------------------------------

void FileCommands::OnEditCopy() {
    // The next paste starts again at the smallest shift, 25 units; see InsertObjectsFromFile.
    pasteCounter_ = 0;
    const std::string file = ClipboardFile();
    CXmlDocument doc;
    if (file.empty() || !doc.Create(kCopyRoot)) return;
    const XmlNode root = doc.GetRoot();

    // One component to be written. A record and its twin get separate entries with the same old
    // and new GUID, which keeps them a pair in the file.
    struct Entry {
        Guid oldGuid;
        std::string newGuid;
        int index;
    };
    std::vector<Entry> entries;
    // Guards against writing a record twice when both it and its twin are selected. With 4 and its
    // twin 7 selected, handling 4 lists both, and 7 is then skipped.
    auto listed = [&](int index) {
        for (const Entry& e : entries)
            if (e.index == index) return true;
        return false;
    };
    for (std::int32_t index : model_.selection) {
        const ComponentRecord* r = model_.Record(index);
        if (!r || r->isLink || !r->window() || listed(index)) continue;
        const std::string fresh = cvp::GuidText(Guid::create());
        const int twin = model_.FindTwinIndex(index);
        // A negative index, or the record's own index, means there is no twin.
        const bool hasTwin = twin >= 0 && twin != index && !listed(twin);
        // The operator copy comes first, so the design copy finds its twin when pasted.
        if (r->operatorView) {
            entries.push_back({r->guid, fresh, index});
            if (hasTwin) entries.push_back({r->guid, fresh, twin});
        } else {
            if (hasTwin) entries.push_back({r->guid, fresh, twin});
            entries.push_back({r->guid, fresh, index});
        }
    }

    ProjectWriter writer(model_);
    writer.SetPromptService(&prompts_);
    host_.PrepareWriter(writer);
    for (const Entry& e : entries) writer.WriteComponentXml(doc, doc.CreateChild(root, cvp::kComponent), e.newGuid, e.index);

    // Twins share both GUIDs, so the first matching entry is as good as the second. Null means the
    // host is not being copied.
    auto newGuidOf = [&](const Guid& old) -> const std::string* {
        for (const Entry& e : entries)
            if (e.oldGuid == old) return &e.newGuid;
        return nullptr;
    };
    // The loop covers all records, not the selection: a link is copied whenever both its ends are,
    // even if it was not selected itself.
    for (int i = 0; i < model_.RecordCount(); ++i) {
        const ComponentRecord* link = model_.Record(i);
        if (!link || !link->isLink || link->link.pending) continue;
        const std::string* first = newGuidOf(link->link.firstHostGuid);
        const std::string* second = newGuidOf(link->link.secondHostGuid);
        if (!first || !second) continue;  // a link with an end outside the selection stays behind
        const XmlNode l = doc.CreateChild(root, cvp::kConnectionLink);
        // The link keeps its own GUID here; RenewClipboardGuids replaces it before a paste loads
        // the file.
        doc.SetAttribute(l, cvp::kOwnGUID, cvp::GuidText(link->guid));
        doc.SetAttribute(l, cvp::kFirstContNum, std::to_string(link->firstPin));
        doc.SetAttribute(l, cvp::kFirstContHostGUID, *first);
        doc.SetAttribute(l, cvp::kSecondContNum, std::to_string(link->secondPin));
        doc.SetAttribute(l, cvp::kSecondContHostGUID, *second);
        doc.SetAttribute(l, cvp::kLinkColor, cvp::ColorText(link->color));
        doc.SetAttribute(l, cvp::kIsVertical, cvp::BoolText(link->verticalLink));
    }
    doc.Save(file);
}

// ---- paste ---------------------------------------------------------------------------------------------

void FileCommands::OnEditPaste() {
    model_.ClearSelection();
    // The zero coordinates are not used, because without a point each component is moved by the
    // paste shift.
    InsertObjectsFromFile(0, 0, false);
}

void FileCommands::OnPasteAt(int x, int y) { InsertObjectsFromFile(x, y, true); }

// Loads the clipboard components into the active page first and joins them with links second,
// since a link can be made only between records that already exist. Finally the new records become
// the selection.
void FileCommands::InsertObjectsFromFile(int x, int y, bool atPoint) {
    const std::string file = ClipboardFile();
    if (file.empty()) return;
    // Every paste makes new objects: the file gets fresh GUIDs first.
    if (!RenewClipboardGuids(file, file)) return;
    ++pasteCounter_;
    // Taken before anything is loaded: records from this index on count as pasted, both for the
    // selection and for the modified flag.
    const int firstIndex = model_.RecordCount();

    const ActivePage active = host_.activePage(model_);
    if (active.page < 0 || std::size_t(active.page) >= model_.pages.size()) return;
    CXmlDocument doc;
    if (!doc.Load(file)) {
        message(kXmlError);
        return;
    }
    const XmlNode root = doc.GetRoot();
    ProjectLoader& loader = host_.loader();

    bool first = true;
    std::int32_t refX = 0, refY = 0;
    // The shift grows with each paste so that copies do not cover one another: 25 after the first
    // paste, 50 after the second.
    const std::int32_t shift = 25 * pasteCounter_;
    // The pasted components are new ones: each keeps the caption it gives itself.
    struct OwnCaptions {
        ProjectLoader& loader;
        explicit OwnCaptions(ProjectLoader& l) : loader(l) { loader.SetKeepOwnCaptions(true); }
        // The loader belongs to the host and outlives this paste, so the setting is taken back on
        // an exception too.
        ~OwnCaptions() { loader.SetKeepOwnCaptions(false); }
    } ownCaptions(loader);
    for (XmlNode c = doc.GetFirstChild(root); c; c = doc.GetNextSibling(c)) {
        if (doc.GetNodeName(c) != cvp::kComponent) continue;
        const bool operatorKind = attr(doc, c, cvp::kIsOperatorView) == "True";
        // The first component in the file is the reference point, read before its own position is
        // changed.
        if (first) {
            refX = cvp::ReadInteger(attr(doc, c, cvp::kLeft), 0);
            refY = cvp::ReadInteger(attr(doc, c, cvp::kTop), 0);
            first = false;
        }
        // Only components of the view being shown go to the point; those of the other view get the
        // ordinary shift.
        const bool toPoint = atPoint && operatorKind == active.operatorView;
        for (auto [name, point, ref] : {std::tuple{cvp::kLeft, x, refX}, std::tuple{cvp::kTop, y, refY}}) {
            const auto value = attr(doc, c, name);
            if (!present(value)) continue;
            const std::int64_t v = cvp::ReadInteger(value, 0);
            // Distances between components are kept. With the reference at 100 and the point at
            // 300, a component at 140 goes to 340; by shift on the second paste it would go to
            // 190. The sum is done in 64 bits.
            const std::int64_t moved = toPoint ? v + point - ref : v + shift;
            doc.SetAttribute(c, name, std::to_string(moved));
        }
        loader.LoadComponentXml(doc, c, active.page, cvp::kCurrentVersion);
    }

    // Returns the record index of the design copy with this GUID, or -1. The view has to be
    // checked because the operator copy has the same GUID. The search runs to the end, so the last
    // match wins.
    auto designCopy = [&](const std::optional<Guid>& guid) {
        int found = -1;
        if (!guid) return found;
        for (int i = 0; i < model_.RecordCount(); ++i) {
            const ComponentRecord* r = model_.Record(i);
            if (r && !r->isLink && !r->operatorView && r->window() && r->guid == *guid) found = i;
        }
        return found;
    };
    for (XmlNode l = doc.GetFirstChild(root); l; l = doc.GetNextSibling(l)) {
        if (doc.GetNodeName(l) != cvp::kConnectionLink) continue;
        const int a = designCopy(cvp::ReadGuid(attr(doc, l, cvp::kFirstContHostGUID)));
        const int b = designCopy(cvp::ReadGuid(attr(doc, l, cvp::kSecondContHostGUID)));
        // A link needs both ends; if either host did not become a design record with a window, the
        // link is left out.
        if (a < 0 || b < 0) continue;
        const int link = loader.MakeLink(a, cvp::ReadInteger(attr(doc, l, cvp::kFirstContNum), 0), b,
                                         cvp::ReadInteger(attr(doc, l, cvp::kSecondContNum), 0));
        ComponentRecord* r = model_.Record(link);
        // No link was made, so there is no record to take the colour and direction.
        if (link < 0 || !r) continue;
        // An absent or empty attribute leaves the value that MakeLink gave the record.
        if (const auto color = attr(doc, l, cvp::kLinkColor); present(color))
            r->color = static_cast<COLORREF>(cvp::ReadInteger(color, 0));
        if (const auto vertical = attr(doc, l, cvp::kIsVertical); present(vertical))
            r->verticalLink = *vertical == "True";
    }

    loader.ReportRefusedLinks(file);
    host_.ReorderComponentWindows();
    SelectPastedComponents(firstIndex);
    // What was pasted is in no file yet.
    if (model_.RecordCount() > firstIndex) model_.modified = true;
    if (model_.mainFrame) orv::win::PostMessage(model_.mainFrame, WM_ORV_REFRESH_PROJECT_TREE, 0, 0);
}

// Replaces the selection of both views with the records from firstIndex on. The old records are
// unmarked before the list is cleared, as the list is what names them.
void FileCommands::SelectPastedComponents(int firstIndex) {
    const ActivePage active = host_.activePage(model_);
    if (active.page < 0) return;
    for (std::int32_t index : model_.selection)
        if (ComponentRecord* r = model_.Record(index)) r->selected = false;
    model_.selection.clear();
    host_.ClearViewSelections(active.page);
    host_.RedrawActiveView();
    for (int i = std::max(firstIndex, 0); i < model_.RecordCount(); ++i) {
        ComponentRecord* r = model_.Record(i);
        if (!r || r->isLink || !CCommon::IsValidWindow(r->control.get())) continue;
        // Records of the shown view enter the live selection and are marked. The others go into
        // the selection the host saves for the other view, and their flag is not set here.
        if (r->operatorView == active.operatorView) {
            model_.selection.push_back(i);
            r->selected = true;
        } else {
            host_.AddToSavedSelection(active.page, r->operatorView, i);
        }
    }
    host_.RedrawActiveView();
}

// ---- merge ---------------------------------------------------------------------------------------------

bool FileCommands::MergeProjectFile(const std::string& path) {
    const std::string work = MergeWorkFile();
    if (work.empty()) return false;
    // A work file left behind by an earlier merge must never be loaded in place of this one.
    std::error_code ec;
    std::filesystem::remove(work, ec);
    // Fresh GUIDs keep the merged components apart from the open ones, even when the same project
    // is merged twice. On failure a partly written work file is removed as well.
    if (!RenewProjectGuids(path, work)) {
        std::filesystem::remove(work, ec);
        return false;
    }
    // Kept so that the path can be put back after the load, whatever its result; otherwise a later
    // save could go to the work file's name.
    const std::string openPath = model_.projectPath;
    const bool loaded = host_.loader().OpenProjectXml(work);
    // The merged pages join the open project; its file stays its own.
    model_.projectPath = openPath;
    std::filesystem::remove(work, ec);
    return loaded;
}

void FileCommands::OnMergeProjects() {
    FileDialog dialog;
    dialog.title = "Открытие файла";
    dialog.filters = {{"Файл проекта Corvane 3.0 (*.cvp)", "*.cvp"}, {"All files(*.*)", "*.*"}};
    const std::string appData = host_.projectsFolder();
    // A folder name over the length limit is dropped, and the dialog gets an empty start folder.
    dialog.startFolder = appData.size() > kMaxStartFolder ? std::string() : appData;
    const std::string path = host_.ChooseFile(dialog);
    if (path.empty()) return;
    bool merged = false;
    {
        const orv::win::HWND w = host_.frameWindow();
        // An autosave during the merge would write a half-merged project. The timer is started
        // again on both ways out, normal and by exception, and is left alone when there is no
        // frame window.
        if (w) orv::win::KillTimer(w, kAutosaveTimer);
        try {
            merged = MergeProjectFile(path);
        } catch (...) {
            if (w) orv::win::SetTimer(w, kAutosaveTimer, kAutosavePeriodMs);
            throw;
        }
        if (w) orv::win::SetTimer(w, kAutosaveTimer, kAutosavePeriodMs);
    }
    // The combination is in no file yet.
    if (merged) model_.modified = true;
}

}  // namespace orv::files
