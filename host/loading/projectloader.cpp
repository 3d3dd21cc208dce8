/*
 * Reads a project document and rebuilds it in the model: pages first, then the components of each
 * page, then the links between them. A document comes from a path or from a text put into a
 * temporary file, and one that CheckProjectFile has just read is taken over rather than parsed
 * again. The open calls set the host's loading state with beginLoad, and load does the work and
 * takes that state back at its end. Within a load the GUID tables decide which identity a
 * component gets, and links are resolved through the same tables, so they must be filled before
 * the first component and dropped after the last link.
 */
#include "host/loading/projectloader.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include "framework/orvbasicole.h"
#include "host/persistence/projectformat.h"
#include "host/persistence/propertylist.h"
#include "platform/com/class_registry.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Guid;
using orv::com::Variant;
using orv::com::VarType;

namespace {

// Type numbers used as case labels in ReadTypedProperties, next to those taken from orv::com.
constexpr VarType VT_UI2 = 18;
constexpr VarType VT_UINT = 23;

// The attribute's text; none when the element lacks it.
std::optional<std::string> attr(const CXmlDocument& doc, const XmlNode& node, const char* name) {
    // A value that does not convert to text comes back as an empty string, so the caller can still
    // tell an attribute that is there from one that is missing.
    Variant v;
    if (!doc.GetAttribute(node, name, v)) return std::nullopt;
    return v.to<std::string>().value_or("");
}

// Treats a missing and an empty attribute alike; callers use it where an empty text must leave the
// current value in place.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// The range is symmetric, so the top of a design copy, negated after clamping, still lies inside
// it.
std::int32_t clampCoordinate(std::int32_t v) {
    return std::clamp(v, -ProjectLoader::kMaxCoordinate, ProjectLoader::kMaxCoordinate);
}

// A size: the default when missing, empty, 0 or below; never beyond the bound.
std::int32_t readSize(const std::optional<std::string>& text, std::int32_t def) {
    const std::int32_t v = cvp::ReadInteger(text, def);
    return v <= 0 ? def : std::min(v, ProjectLoader::kMaxCoordinate);
}

// Accepts a null record, so the result of Record() can be passed in without a check of its own.
bool liveWindow(const ComponentRecord* r) { return r && CCommon::IsValidWindow(r->control.get()); }

// What identifies one state of a file: a change of its content changes its
// size or its times, a replaced file its inode.
struct FileStamp {
    // A stamp not yet filled has size -1, which no real file reports, so it matches nothing.
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};
    // Times are compared down to the nanosecond, so two writes within one second still differ. The
    // change time catches a rewrite of equal length whose modification time was set back
    // afterwards.
    bool operator==(const FileStamp& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

// Follows a symbolic link to the file it names. No stamp means the file could not be examined, and
// the callers then do not reuse a document.
std::optional<FileStamp> stampOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return FileStamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

// The document the last check read, for the load that follows it.
struct CheckedFile {
    // Guards the three fields below. The path and stamp mean something only while doc is set; a
    // check clears doc first and a load takes it away.
    std::mutex mutex;
    std::string path;
    FileStamp stamp;
    std::unique_ptr<CXmlDocument> doc;
};

// Built at first use and shared by every loader in the process, so a check made through one object
// can serve a load made through another.
CheckedFile& checkedFile() {
    static CheckedFile checked;
    return checked;
}

}  // namespace

// ---- the host's defaults ------------------------------------------------------------------

void LoaderHost::CreateStartEvent() {
    // A new event replaces the old one instead of being reset, because a start queue still running
    // may hold the old one.
    startEvent_ = std::make_shared<StartEvent>(false);
    startEvent_->Set();
}

// Makes the event on demand, so a caller need not have called CreateStartEvent before.
void LoaderHost::RunStartQueue(CCommon& model, int pass) {
    if (!startEvent_) CreateStartEvent();
    // The local pointer keeps the event alive for the whole pass: a nested load replaces
    // startEvent_, and the reference handed to the queue would otherwise dangle.
    std::shared_ptr<StartEvent> event = startEvent_;  // a component may start a new load
    ::RunStartQueue(model, *event, pass);
}

// ---- classes ---------------------------------------------------------------------------------------

ProjectLoader::ClassCheck ProjectLoader::CheckClass(const Guid& clsid, const std::string& progId) {
    // Unknown means that the registry has no entry or no library file for the class; Foreign means
    // that it is registered, but not as this component. LoadComponentXml turns away Foreign alone
    // and lets Unknown go on to the model.
    const orv::com::ClassRegistry registry;
    const auto info = registry.find(clsid);
    if (!info || info->file.empty()) return ClassCheck::Unknown;
    if (!info->control || info->progId.empty() || info->progId != progId) return ClassCheck::Foreign;
    // The ProgID must also lead back to the same class. If class A names "X.Y" but "X.Y" is
    // registered to class B, A is Foreign.
    const auto named = registry.clsidFromProgId(progId);
    return named && *named == clsid ? ClassCheck::Component : ClassCheck::Foreign;
}

// ---- opening --------------------------------------------------------------------------------------

bool ProjectLoader::ReadProjectFile(const std::string& path, CXmlDocument& doc, std::string& error) {
    // Cleared first, so after success the text is empty and after a failure it holds the reason of
    // this read, not of an earlier one.
    error.clear();
    if (!doc.Load(path, kMaxFileBytes)) {
        // The fixed text stands in when the document gives no reason of its own.
        error = doc.lastError().empty() ? std::string("файл не является документом XML") : doc.lastError();
        return false;
    }
    const XmlNode root = doc.GetRoot();
    if (!root) {
        error = "в документе нет корневого элемента";
        return false;
    }
    // Only a project: another document (a clipboard file, a library
    // description, any XML) is not read as one.
    if (const std::string name = doc.GetNodeName(root); name != cvp::kProject) {
        error = "корневой элемент <" + name + "> вместо <" + cvp::kProject + ">: файл не является проектом";
        return false;
    }
    return true;
}

// Leaves the parsed document behind for readFile when the check succeeds. The lock is held for the
// whole read, so a second check or a load on another thread waits until this one is done.
bool ProjectLoader::CheckProjectFile(const std::string& path, std::string* error) {
    CheckedFile& checked = checkedFile();
    std::lock_guard lock(checked.mutex);
    // Dropped before the new read, so a failed check never leaves the document of an earlier file
    // to be found.
    checked.doc.reset();
    // Taken before the read and compared with a second stamp after it: equal stamps tie the parsed
    // content to one state of the file. A file removed meanwhile has no second stamp and so does
    // not match.
    const std::optional<FileStamp> before = stampOf(path);
    auto doc = std::make_unique<CXmlDocument>();
    std::string why;
    const bool ok = ReadProjectFile(path, *doc, why);
    if (error) *error = why;
    // A file that changed while it was read is read again by the load.
    if (ok && before && stampOf(path) == before) {
        checked.path = path;
        checked.stamp = *before;
        checked.doc = std::move(doc);
    }
    return ok;
}

// Gives the document kept by the last check if it still fits, otherwise reads the file. Null means
// failure, with the reason in lastError_ for failOpen.
std::unique_ptr<CXmlDocument> ProjectLoader::readFile(const std::string& path) {
    lastError_.clear();
    {
        CheckedFile& checked = checkedFile();
        std::lock_guard lock(checked.mutex);
        // Taken out whether it fits or not, so a kept document serves one load at most and does
        // not occupy memory afterwards.
        std::unique_ptr<CXmlDocument> kept = std::move(checked.doc);
        // Paths are compared as text, so the same file under another spelling is simply read
        // again. The stamp is taken anew here because the file may have changed since the check.
        if (kept && checked.path == path && stampOf(path) == checked.stamp) return kept;
    }
    auto doc = std::make_unique<CXmlDocument>();
    if (!ReadProjectFile(path, *doc, lastError_)) return nullptr;
    return doc;
}

// Expects lastError_ to be set already. The log gets the general text; the box adds the path and
// the reason.
void ProjectLoader::failOpen(const std::string& path) {
    host_.LogMessage(kErrorLevel, LoaderHost::kEventId, kXmlError);
    host_.ShowMessage(std::string(kXmlError) + "\n" + path + "\n" + lastError_);
}

// Everything set here is undone at the end of load, or by the failure branch of OpenProjectXml. A
// new way out between the two has to undo it as well.
void ProjectLoader::beginLoad() {
    host_.SetPageTabs(false);
    host_.SetBusy(true);
    model_.loading = true;
    host_.SetWaitCursor(true);
    host_.ShowProgress(true);
    host_.SetProgressText(kLoadingComponents);
}

// A path without one of the three extensions is refused with no message, while an unreadable file
// is reported. True means that the document was read and loaded, even if single pages, components
// or links were left out.
bool ProjectLoader::OpenProject(const std::string& path) {
    if (path.find(".cvp") == std::string::npos && path.find(".tmp") == std::string::npos &&
        path.find(".ccfg") == std::string::npos)
        return false;
    // The file is read before anything is closed: an unreadable file leaves the open project as it was.
    const std::unique_ptr<CXmlDocument> doc = readFile(path);
    if (!doc) {
        failOpen(path);
        return false;
    }
    // One page and no live component counts as an empty project, which is closed to make room.
    // Otherwise the pages of the file are added to those already open, and ownGuid keeps the
    // identities apart.
    if (model_.pages.size() == 1 && model_.LiveCount() == 0) host_.CloseProject();
    beginLoad();
    load(*doc, path);
    // Comes after load, when the pages and components the tree shows exist.
    if (!host_.compiledStartupLoad()) host_.FillTree();
    return true;
}

// Unlike OpenProject this neither looks at the extension nor closes an empty project nor fills the
// tree, and it enters the loading state before the file is read.
bool ProjectLoader::OpenProjectXml(const std::string& path) {
    beginLoad();
    const std::unique_ptr<CXmlDocument> doc = readFile(path);
    if (!doc) {
        failOpen(path);
        // The loading state is already on and load will not run, so each part of beginLoad is
        // taken back here.
        host_.SetBusy(false);
        model_.loading = false;
        host_.SetStatusText(kStatusText);
        host_.ShowProgress(false);
        host_.SetPageTabs(true);
        host_.SetWaitCursor(false);
        return false;
    }
    load(*doc, path);
    return true;
}

bool ProjectLoader::OpenProjectText(std::string_view text, const std::string& path) {
    // Through a private temporary file, so that the host's one reader reads it.
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    // Used when the system names no temporary folder.
    if (ec) dir = "/tmp";
    // mkstemp overwrites the six X in place, so the string holds the real file name afterwards.
    std::string name = (dir / "corvane-load-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        lastError_ = "не удалось создать временный файл";
        failOpen(path);
        return false;
    }
    bool written = true;
    // A write may take fewer bytes than offered, so it is repeated from where it stopped: if 4096
    // of 10000 bytes went out, the next call starts at 4096 with 5904 left. An empty text writes
    // nothing and fails later in the reader.
    for (std::size_t at = 0; at < text.size() && written;) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n <= 0) written = false;
        else at += std::size_t(n);
    }
    ::close(fd);
    // A file written in part is not parsed, since its reason would be misleading.
    const std::unique_ptr<CXmlDocument> doc = written ? readFile(name) : nullptr;
    // The document is in memory by now, so the file goes on success and failure alike. The error
    // code form does not throw if removal fails.
    std::filesystem::remove(name, ec);
    if (!doc) {
        // readFile was not called in this case, so the reason has to be set here.
        if (!written) lastError_ = "не удалось записать временный файл";
        failOpen(path);
        return false;
    }
    beginLoad();
    // The caller's path becomes the project path, not the name of the temporary file.
    load(*doc, path);
    return true;
}

// Keeps a badly damaged project from opening an endless row of boxes: the first kMaxPrompts
// messages of a load are shown and later ones are logged. The count starts anew in load.
void ProjectLoader::prompt(const std::string& text) {
    if (prompts_ < kMaxPrompts) {
        ++prompts_;
        host_.ShowMessage(text);
    } else {
        host_.LogMessage(kErrorLevel, LoaderHost::kEventId, text);
    }
}

// ---- the load -----------------------------------------------------------------------------------

void ProjectLoader::load(const CXmlDocument& doc, const std::string& path) {
    // Runs between beginLoad and the reset of the same state near its own end. Nothing here
    // reports failure to the caller; what cannot be loaded is logged, prompted or skipped and the
    // rest goes on.
    model_.projectPath = path;
    const XmlNode root = doc.GetRoot();
    firstLink_ = true;
    prompts_ = 0;
    pagesMade_ = 0;
    componentsRead_ = 0;
    linksRead_ = 0;
    tableFullReported_ = false;
    // Class checks are kept for one load only, since a component may be registered or removed
    // before the next.
    classChecks_.clear();
    // Must come before the snapshot below and before any component is made, as it records what the
    // table held beforehand.
    rememberTableCopies();
    // A fixed snapshot of the GUIDs already open. guids_ grows as components are created, so it
    // could not tell a clash with the open project from the second copy of a component in this
    // file.
    openGuids_ = guids_;
    renewed_.clear();
    kindsMade_.clear();
    waitingTwins_.clear();
    renewedGuids_ = 0;
    refusedLinks_ = 0;
    firstRefusedLink_.clear();

    // The counts are hints: the table never holds more than its bound.
    const int bound = CCommon::kMaxRecordIndex + 1;
    // Serves the progress bar alone; components are loaded however many the file announces. A
    // missing count gives 0 and a negative one is raised to 0.
    componentCount_ = std::clamp(cvp::ReadInteger(attr(doc, root, cvp::kComponentCount), 0), 0, bound);
    linkCount_ = std::clamp(cvp::ReadInteger(attr(doc, root, cvp::kConnLinkCount), 0), 0, bound);
    host_.SetProgressRange(0, componentCount_);

    LoaderSettings& s = host_.settings();
    // Once the settings say dialog, the compile parameters of a file no longer replace them.
    if (!s.asDialog) {
        for (XmlNode c = doc.GetFirstChild(root); c; c = doc.GetNextSibling(c)) {
            if (doc.GetNodeName(c) != cvp::kCompileParams) continue;
            // Each setting is its own default, so a missing attribute changes nothing. With
            // several such elements the last one that has the attribute wins.
            s.asDialog = cvp::ReadBool(attr(doc, c, cvp::kAsDialog), s.asDialog);
            s.fullWindow = cvp::ReadBool(attr(doc, c, cvp::kAsFullWindowMax), s.fullWindow);
            const auto cx = attr(doc, c, cvp::kCX), cy = attr(doc, c, cvp::kCY);
            s.compiledWidth = cvp::ReadInteger(cx, s.compiledWidth);
            s.compiledHeight = cvp::ReadInteger(cy, s.compiledHeight);
            host_.SetSizeBoxTexts(present(cx) ? cx : std::nullopt, present(cy) ? cy : std::nullopt);
            s.saveConfigOnClose = cvp::ReadBool(attr(doc, c, cvp::kSaveConfigOnClose), s.saveConfigOnClose);
        }
        s.frameAsDialog = s.asDialog;
        s.frameFullWindow = s.fullWindow;
    }
    s.checkConfiguration = cvp::ReadBool(attr(doc, root, cvp::kCheckConfiguration), s.checkConfiguration);
    // Stays empty for a file without the attribute; ReadStandardAttributes then makes its
    // components visible at run time.
    const std::string version = attr(doc, root, cvp::kProjectXMLVersion).value_or("");

    const bool compiled = host_.compiledProject();
    // Children are handled in file order. A link finds only components made before it, so the
    // links have to follow the pages they join.
    for (XmlNode child = doc.GetFirstChild(root); child; child = doc.GetNextSibling(child)) {
        const std::string name = doc.GetNodeName(child);
        if (name == cvp::kPage) {
            const std::string pageName = attr(doc, child, cvp::kPageName).value_or("");
            if (pagesMade_ >= kMaxPages) {
                // Logs once: the first page too many finds the counter equal to the bound and
                // raises it past it, so later pages fail the comparison and are skipped quietly.
                if (pagesMade_++ == kMaxPages)
                    host_.LogMessage(kErrorLevel, LoaderHost::kEventId,
                                     "Проект " + path + ": страниц больше " + std::to_string(kMaxPages) +
                                         ", остальные не загружены");
                continue;
            }
            // Counted before the attempt, so pages that fail use up the bound too.
            ++pagesMade_;
            const int page = LoadPageXml(doc, child, pageName);
            if (page < 0) {
                prompt(kPageError + pageName);
                continue;
            }
            // Operator copies go first, because a design copy looks for its operator twin when it
            // is created and ownGuid pairs repeated copies in this order. A component whose
            // attribute is neither "True" nor "False" is in neither pass.
            for (XmlNode c = doc.GetFirstChild(child); c; c = doc.GetNextSibling(c))
                if (doc.GetNodeName(c) == cvp::kComponent && attr(doc, c, cvp::kIsOperatorView) == "True")
                    LoadComponentXml(doc, c, page, version);
            for (XmlNode c = doc.GetFirstChild(child); c; c = doc.GetNextSibling(c)) {
                if (doc.GetNodeName(c) != cvp::kComponent || attr(doc, c, cvp::kIsOperatorView) != "False") continue;
                if (compiled) {
                    const auto guid = cvp::ReadGuid(attr(doc, c, cvp::kGUID));
                    // In a compiled project a component that already has a copy needs no design
                    // copy. The lookup goes through renewedGuid because the operator copy may have
                    // been created under a fresh GUID.
                    if (guid && guids_.count(renewedGuid(*guid))) continue;
                }
                LoadComponentXml(doc, c, page, version);
            }
        } else if (name == cvp::kConnectionLink) {
            restoreLink(doc, child);
        }
    }

    if (renewedGuids_ > 0)
        host_.LogMessage(kErrorLevel, LoaderHost::kEventId,
                         "Проект " + path + ": компонентов с повторяющимся GUID: " + std::to_string(renewedGuids_) +
                             ", им даны новые GUID");
    ReportRefusedLinks("Проект " + path);

    // The start passes wait until pages, components and links are in place, so a component starts
    // with its connections made.
    host_.CreateStartEvent();
    for (int pass : {3, 2, 1}) host_.RunStartQueue(model_, pass);

    model_.ClearSelection();
    host_.SetStatusText(kStatusText);
    host_.ShowProgress(false);
    host_.SetPageTabs(true);
    host_.SetWaitCursor(false);
    host_.RecalcLayout();

    host_.ResetInitializationComponents(model_);
    host_.SortComponentWindows(model_);

    bool watched = false;
    // Looks through the whole table, records open before this load included, and stops at the
    // first watched one.
    for (int i = 0; i < model_.RecordCount() && !watched; ++i)
        if (const ComponentRecord* r = model_.Record(i)) watched = r->watched;
    if (watched) host_.ShowWatchPane();

    host_.SetBusy(false);
    model_.loading = false;
    // The page count is read again in each round, as showing a frame calls into the host. A page
    // whose window has gone is passed over.
    for (int p = 0; p < static_cast<int>(model_.pages.size()); ++p)
        if (model_.pages[std::size_t(p)].frameWindow && orv::win::IsWindow(model_.pages[std::size_t(p)].frameWindow))
            host_.ShowPageFrame(p);
    host_.RestartStatusTimer();
    // These tables describe the table as it was during this load; the next load builds them afresh
    // through rememberTableCopies.
    copies_.clear();
    guids_.clear();
    linkGuids_.clear();
    openGuids_.clear();
    renewed_.clear();
    kindsMade_.clear();
    waitingTwins_.clear();
}

// Returns the page's index, or -1 if the host could not make or register it. Attributes that are
// missing leave the values the host gave the new page.
int ProjectLoader::LoadPageXml(const CXmlDocument& doc, const XmlNode& element, const std::string& name) {
    const int page = host_.AddPage(name);
    if (page < 0 || page >= static_cast<int>(model_.pages.size())) return -1;
    {
        const PageRecord& p = model_.pages[std::size_t(page)];
        if (!p.designView || !orv::win::IsWindow(p.designView->window())) return -1;
    }
    if (host_.RegisterPage(page, name) < 0) return -1;
    // Fetched again after RegisterPage: the host may have changed the list of pages, which would
    // leave an earlier reference dangling.
    PageRecord& p = model_.pages[std::size_t(page)];
    p.name = name;
    const auto visible = attr(doc, element, cvp::kStartVisibility);
    if (present(visible)) p.startVisible = *visible == "True";
    const auto grid = attr(doc, element, cvp::kCoordinateGrid);
    if (present(grid)) p.grid = *grid == "True";
    p.backColor = static_cast<COLORREF>(cvp::ReadInteger(attr(doc, element, cvp::kBackColor), std::int32_t(p.backColor)));
    p.foreColor = static_cast<COLORREF>(cvp::ReadInteger(attr(doc, element, cvp::kForeColor), std::int32_t(p.foreColor)));
    host_.ApplyPageSettings(page);

    // A missing side counts as 0, and each side is clamped on its own.
    auto coordinate = [&](const char* n) { return clampCoordinate(cvp::ReadInteger(attr(doc, element, n), 0)); };
    const ModelRect rect{coordinate(cvp::kPageLeft), coordinate(cvp::kPageTop), coordinate(cvp::kPageRight),
                         coordinate(cvp::kPageBottom)};
    // Indexed anew instead of using the reference above, because ApplyPageSettings has called into
    // the host since.
    model_.pages[std::size_t(page)].frameRect = rect;
    host_.PlacePageFrame(page, rect);
    host_.PostPropertyChanged();
    return page;
}

void ProjectLoader::LoadComponentXml(const CXmlDocument& doc, const XmlNode& element, int page,
                                     const std::string& version) {
    // Counts every component element tried, including those refused below, so the bar moves on for
    // them too.
    host_.SetProgressPos(++componentsRead_);
    std::optional<Guid> guid = cvp::ReadGuid(attr(doc, element, cvp::kGUID));
    const std::string progId = attr(doc, element, cvp::kProgID).value_or("");
    const std::string clsidText = attr(doc, element, cvp::kCLSID).value_or("");
    const bool operatorView = attr(doc, element, cvp::kIsOperatorView) == "True";
    const bool debug = attr(doc, element, cvp::kIsDebug) == "True";
    if (page < 0 || page >= static_cast<int>(model_.pages.size())) return;
    // The operator copy lives on the page's operator view, the design copy on its design view.
    PageView* view = operatorView ? model_.pages[std::size_t(page)].operatorView
                                  : model_.pages[std::size_t(page)].designView;
    // An unreadable class text becomes the empty GUID and is judged by the class check further
    // down.
    const Guid clsid = cvp::ReadGuid(clsidText).value_or(Guid{});

    // Links are not created from component elements; restoreLink makes them from the link
    // elements.
    if (progId == kLinkProgId) return;
    if (!view || !orv::win::IsWindow(view->window())) return;

    int ignored = 0;
    // The ProgID must match an entry exactly. One match is enough to leave the component out.
    for (const std::string& entry : model_.ignoreList)
        if (entry == progId) {
            ++ignored;
            host_.LogMessage(kErrorLevel, LoaderHost::kEventId,
                             "Компонент " + progId + " не загружен, как компонент занесенный в список игнорируемых");
        }
    if (ignored) return;

    // Handled before the GUID check, so a group box with a broken GUID still loads. In a compiled
    // project it takes the ordinary path below.
    if (progId == kGroupBoxProgId && !host_.compiledProject()) {
        // A group box gets a GUID of its own, whatever the file says.
        const int index = model_.AddGroupBox(view, 0, 0);
        if (index < 0) return;
        // Must directly follow the creation, because it works on the last record of the table.
        ReadStandardAttributes(doc, element, view, version);
        ReadTypedProperties(doc, element, index);
        return;
    }

    const std::string notLoaded = "Компонент " + progId + " не загружен из проекта " + model_.projectPath;
    if (!guid) {
        host_.LogMessage(kErrorLevel, LoaderHost::kEventId, notLoaded + ": неверный GUID");
        return;
    }
    // Call once per copy: ownGuid notes the kind as made, so a second call for the same copy would
    // take it for a duplicate and hand out another GUID.
    guid = ownGuid(*guid, operatorView, page);

    // A class is created only under the ProgID it is registered with.
    auto check = classChecks_.find({clsid, progId});
    // A project often repeats a class many times; the answer is kept per class and ProgID, so the
    // registry is asked once for each pair.
    if (check == classChecks_.end()) check = classChecks_.emplace(std::pair{clsid, progId}, CheckClass(clsid, progId)).first;
    if (check->second == ClassCheck::Foreign) {
        host_.LogMessage(kErrorLevel, LoaderHost::kEventId,
                         notLoaded + ": класс " + clsidText + " не является компонентом " + progId);
        return;
    }

    // The creation gives no result that is used here. Success is read from the table: it must have
    // grown, and its last record must carry the GUID asked for.
    const int before = model_.RecordCount();
    model_.CreateComponentFromFile(view, operatorView, progId, *guid, clsid);
    const int index = model_.RecordCount() - 1;
    ComponentRecord* r = model_.Record(index);
    if (model_.RecordCount() != before) guids_.insert(*guid);
    if (model_.RecordCount() == before || !r || r->guid != *guid) {
        // Reported once per load, since a full table would refuse every later component as well.
        if (!tableFullReported_) {
            tableFullReported_ = true;
            host_.LogMessage(kErrorLevel, LoaderHost::kEventId, notLoaded + ": таблица компонентов заполнена");
        }
        return;
    }
    // The record stays in the table although its control has no window. It is not passed to
    // noteCopy, so no link of this load attaches to it.
    if (!liveWindow(r)) {
        host_.LogMessage(kErrorLevel, LoaderHost::kEventId, notLoaded);
        return;
    }
    // MakeLink reads the declared pins from this base class, so a control of another kind is taken
    // out of the table again.
    if (!dynamic_cast<COrvBasicOle*>(r->control.get())) {
        model_.RemoveRecord(index);
        host_.LogMessage(kErrorLevel, LoaderHost::kEventId,
                         notLoaded + ": класс " + clsidText + " не является компонентом " + progId);
        return;
    }
    r->operatorView = operatorView;

    int twinIndex = -1;
    if (!operatorView) {
        // Finds something only if the operator copy is already loaded, hence the order of the
        // passes in load.
        twinIndex = model_.FindTwinIndex(index);
        if (ComponentRecord* twin = model_.Record(twinIndex)) {
            r->twin = twin->control.get();
            twin->twin = r->control.get();
            // The two copies know each other twice: the records point at each other's control, and
            // each control holds the other's window handle.
            r->control->putProperty(DISPID_SecondIdent, Variant(std::int32_t(twin->control->handle())));
            if (twin->control && twin->control->handle())
                twin->control->putProperty(DISPID_SecondIdent, Variant(std::int32_t(r->control->handle())));
        } else {
            // Makes "no twin" a plain -1 for the later lookup and for AddToWatch.
            twinIndex = -1;
        }
    }

    ReadStandardAttributes(doc, element, view, version);
    ReadTypedProperties(doc, element, index);
    // Setting properties runs the component's own code, which may change the table, so the pointer
    // from before is not used again.
    r = model_.Record(index);
    if (!liveWindow(r)) return;
    // From here on links can find the component.
    noteCopy(index);
    const orv::win::HWND window = r->control->handle();

    // A view with a colour of its own passes it on to the operator copy; kNoBackColor means that
    // it has none.
    if (operatorView && view->backColor() != kNoBackColor) {
        r->backColor = view->backColor();
        orv::win::PostMessage(window, WM_ORV_SET_BACKCOLOR, view->backColor(), 0);
    }
    model_.PushChannelsIfSubscribed(window);
    orv::win::SendMessage(window, WM_ORV_REFRESH_PINS, 0, 1);

    // The watch mark is taken from the design copy and extended to its twin, so both show the same
    // state.
    if (!operatorView && debug) {
        r = model_.Record(index);
        if (!r) return;
        r->watched = true;
        orv::win::PostMessage(window, WM_ORV_WATCH, 1, 1);
        if (ComponentRecord* twin = model_.Record(twinIndex)) {
            twin->watched = true;
            if (twin->control && twin->control->handle())
                orv::win::PostMessage(twin->control->handle(), WM_ORV_WATCH, 1, 1);
        }
        host_.AddToWatch(index, twinIndex);
    }
}

// Takes no index: it fills the last record of the table and must be called before another record
// is added. The record is looked up again after calls into the control, since those may change the
// table.
void ProjectLoader::ReadStandardAttributes(const CXmlDocument& doc, const XmlNode& element, PageView* view,
                                           const std::string& version) {
    const int index = model_.RecordCount() - 1;
    ComponentRecord* r = model_.Record(index);
    if (!r || (!r->control && !r->isGroupBox())) return;
    const bool groupBox = r->isGroupBox();
    // A reference of its own keeps the control alive even if its record is removed while its
    // properties are being set.
    orv::com::Ref<COleControl> control = r->control;
    auto live = [&] { return CCommon::IsValidWindow(control.get()); };

    const auto fileCaption = attr(doc, element, cvp::kCaption);
    if (keepOwnCaptions_ && !groupBox && live()) {
        // A pasted copy is a new component: it keeps the caption it made itself.
        Variant own;
        if (control->getProperty(DISPID_Caption, own) >= 0) r->caption = own.to<std::string>().value_or(r->caption);
    } else if (auto caption = fileCaption) {
        // A caption may not contain a dot here: "Pump.1" becomes "Pump_1".
        std::replace(caption->begin(), caption->end(), '.', '_');
        if (live()) {
            control->putProperty(DISPID_Caption, Variant(*caption));
            Variant back;
            // The component may alter the caption it is given, so the record takes what it reports
            // back; if it reports nothing, the text that was set is kept.
            if (control->getProperty(DISPID_Caption, back) >= 0) caption = back.to<std::string>().value_or(*caption);
        }
        r = model_.Record(index);
        if (!r) return;
        r->caption = *caption;
    }
    r->labelVisible = !r->operatorView;

    bool visible = cvp::ReadBool(attr(doc, element, cvp::kIsVisibleAtRunTime), true);
    // A file without a version overrides whatever the attribute says.
    if (version.empty()) visible = true;
    if (!groupBox && live()) control->putProperty(DISPID_IsVisibleAtRunTime, Variant(visible));

    // The help text that only repeated the caption follows a caption kept as the copy made it.
    if (auto help = attr(doc, element, cvp::kHelpString);
        help && live() && !(keepOwnCaptions_ && fileCaption && *help == *fileCaption))
        control->putProperty(DISPID_sHelpString, Variant(*help));

    const std::int32_t width = readSize(attr(doc, element, cvp::kWidth), kDefaultWidth);
    const std::int32_t height = readSize(attr(doc, element, cvp::kHeight), kDefaultHeight);
    const std::int32_t left = clampCoordinate(cvp::ReadInteger(attr(doc, element, cvp::kLeft), 0));
    std::int32_t top = clampCoordinate(cvp::ReadInteger(attr(doc, element, cvp::kTop), 0));
    const std::int32_t sortIndex = cvp::ReadInteger(attr(doc, element, cvp::kSortIndex), 0);
    r = model_.Record(index);
    if (!r) return;
    // The design copy keeps its vertical position with the opposite sign. With Left 10, Top 40,
    // Width 100 and Height 50 the record's rectangle is 10, -40, 110, 10; an operator copy gets
    // 10, 40, 110, 90.
    if (!r->operatorView) top = -top;
    r->sortIndex = sortIndex;
    r->view = view;

    if (r->operatorView && !groupBox && live()) {
        // The window is placed relative to the scrolled view, while the record keeps the
        // unscrolled position: Left 100 with a horizontal scroll of 30 puts the window at 70 and
        // stores 100.
        const int sx = view ? view->scrollX() : 0, sy = view ? view->scrollY() : 0;
        control->moveWindow({left - sx, top - sy, left - sx + width, top - sy + height});
        control->InvalidateControl();
    }
    r = model_.Record(index);
    if (!r) return;
    r->rect = {left, top, left + width, top + height};
    // The position from the file is kept apart from rect as the starting one.
    r->startRect = r->rect;
    r->storedWidth = width;
    r->storedHeight = height;

    // The control gets the same numbers as the record, so a design copy receives the negated top.
    if (!groupBox && live()) {
        control->putProperty(DISPID_Left, Variant(std::int32_t(left)));
        control->putProperty(DISPID_Top, Variant(std::int32_t(top)));
        control->putProperty(DISPID_Width, Variant(std::int32_t(width)));
        control->putProperty(DISPID_Height, Variant(std::int32_t(height)));
    }
    if (!groupBox) {
        // The window handle serves as the component's identifier, in the record and in the control
        // alike; 0 stands for no window.
        const orv::win::HWND window = control && control->handle() ? control->handle() : 0;
        model_.SetUniqueIdent(index, std::int32_t(window));
        if (window) control->putProperty(DISPID_uniqueIdent, Variant(std::int32_t(window)));
    }
}

// Sets the properties the component itself lists, looking up each by name in the element.
// Attributes that match no listed property are ignored.
void ProjectLoader::ReadTypedProperties(const CXmlDocument& doc, const XmlNode& element, int index) {
    ComponentRecord* r = model_.Record(index);
    if (!r) return;
    // A group box without a control has no property list; its colour is all there is to read.
    if (r->isGroupBox() && !r->control) {
        const auto color = attr(doc, element, cvp::kGroupColor);
        if (present(color)) r->backColor = static_cast<COLORREF>(cvp::ReadInteger(color, 0));
        return;
    }
    if (!CCommon::IsValidWindow(r->control.get())) return;
    orv::com::Ref<COleControl> control = r->control;
    const std::string progId = r->progId;
    // The properties are set where the writer read them: on the component's own dispatch interface.
    orv::com::Dispatch* object = control.get();
    Variant me;
    if (control->getProperty(DISPID_meDispatch, me) >= 0 && me.type() == orv::com::VT_DISPATCH && me.dispatch())
        object = me.dispatch();
    // Holds the interface for the whole loop, as a property setter may make the component let go
    // of it.
    orv::com::Ref<orv::com::Dispatch> hold(object);

    properties_.Load(control.get());
    for (const persistence::PropertyEntry& e : properties_.entries()) {
        // A setter may close the component's window; the remaining properties then have no target.
        if (!control->handle()) return;
        auto text = attr(doc, element, e.name.c_str());
        // A secret stored in plain form does not enter this branch and is set as it stands.
        if (e.secret && present(text) && IsProtectedValue(*text)) {
            if (!secrets_) {
                // Built when the first protected value needs it and kept for later ones, unless a
                // store was already supplied.
                if (!defaultSecrets_) defaultSecrets_.emplace();
                secrets_ = &*defaultSecrets_;
            }
            text = secrets_->Unprotect(e.name, *text);
            if (!text) {
                host_.LogMessage(kErrorLevel, LoaderHost::kEventId, kSecretNotRestored + progId + "." + e.name);
                // The property keeps the component's own value rather than receiving the protected
                // text.
                continue;
            }
        }
        Variant value;
        // For a string an empty attribute is a real value and is set. If the attribute is missing,
        // the value read from the component is written back, and with neither the property is left
        // alone.
        if (e.vartype == orv::com::VT_BSTR) {
            if (text) value = Variant(*text);
            else if (e.read) value = e.value;
            else continue;
        } else {
            // For the other types an empty text says nothing, so the component's value stays.
            if (!present(text)) continue;
            switch (e.vartype) {
            case orv::com::VT_BOOL: value = Variant(*text == "True"); break;
            case orv::com::VT_I4: value = Variant(cvp::ReadInteger(text, 0)); break;
            case orv::com::VT_INT: value = Variant::ofType(orv::com::VT_INT, cvp::ReadInteger(text, 0)); break;
            case orv::com::VT_I2: value = Variant(static_cast<std::int16_t>(cvp::ReadInteger(text, 0))); break;
            case orv::com::VT_R4: value = Variant(static_cast<float>(cvp::ReadFloating(text, 0))); break;
            case orv::com::VT_R8: value = Variant(cvp::ReadFloating(text, 0)); break;
            // Keeps the low 16 bits: 65537 becomes 1.
            case VT_UI2: value = Variant(std::uint32_t(cvp::ReadMagnitude(text, 0) & 0xFFFF)); break;
            case orv::com::VT_UI4:
            case VT_UINT: value = Variant(cvp::ReadMagnitude(text, 0)); break;
            case orv::com::VT_I8: value = Variant(static_cast<long long>(cvp::ReadInt64(text, 0))); break;
            case orv::com::VT_UI8: value = Variant(static_cast<unsigned long long>(cvp::ReadUInt64(text, 0))); break;
            // A property of a type not listed above is skipped without a message.
            default: continue;
            }
        }
        // A refused property is reported and the loop goes on. The value of a secret is left out
        // of the text, which may end up in the log.
        if (object->putProperty(e.dispid, value) < 0)
            prompt("Компонент: " + progId + ",\nСвойство не поддерживается: \n\t" + e.name + "\n\t" + "\n\t" +
                   (e.secret ? std::string() : text.value_or(value.to<std::string>().value_or(""))));
    }
}

// ---- GUIDs -----------------------------------------------------------------------------------------

Guid ProjectLoader::renewedGuid(const Guid& inFile) const {
    // Maps a GUID of the file to the one used in the model. A GUID without an entry is used
    // unchanged, so the call is right for links and components alike.
    const auto it = renewed_.find(inFile);
    return it == renewed_.end() ? inFile : it->second;
}

// Example with G already open: the operator copy gets a fresh F and G is mapped to F. The design
// copy is then mapped to F as well, finds its kind not yet made there and also returns F, so the
// pair stays together.
Guid ProjectLoader::ownGuid(const Guid& inFile, bool operatorView, int page) {
    Guid guid = renewedGuid(inFile);
    if (guid == inFile && openGuids_.count(inFile)) {
        // The open project has it: the whole file follows a fresh one.
        guid = Guid::create();
        renewed_.emplace(inFile, guid);
        ++renewedGuids_;
    }
    // One bit per kind: a GUID with both copies made holds 3.
    const unsigned kind = operatorView ? 1u : 2u;
    unsigned& made = kindsMade_[guid];
    if (!(made & kind)) {
        made |= kind;
        return guid;
    }
    // A second copy of this kind under this GUID is a component of its own;
    // a repeated design copy pairs with a repeated operator copy of its page.
    ++renewedGuids_;
    // Example: operator copies O1 and O2 and design copies D1 and D2 of one page all carry G. O1
    // takes G, and O2 takes a fresh X that waits here. D1 finds G free for its kind and takes it;
    // D2 is a repeat and takes X, so it pairs with O2.
    std::vector<Guid>& waiting = waitingTwins_[{page, guid}];
    if (!operatorView && !waiting.empty()) {
        const Guid twin = waiting.front();
        // Taken from the front, so repeated copies pair in file order.
        waiting.erase(waiting.begin());
        kindsMade_[twin] |= kind;
        return twin;
    }
    const Guid fresh = Guid::create();
    kindsMade_[fresh] = kind;
    // Only operator copies wait, because they are loaded before the design copies of their page.
    // Links keep following the first copy, as the fresh GUID is not entered in renewed_.
    if (operatorView) waiting.push_back(fresh);
    return fresh;
}

// ---- links --------------------------------------------------------------------------------------

void ProjectLoader::rememberTableCopies() {
    // Indexes the table as it stands, so that lookups by GUID need no scan of all records. GUIDs
    // of links are kept apart from those of components.
    copies_.clear();
    guids_.clear();
    linkGuids_.clear();
    for (int i = 0; i < model_.RecordCount(); ++i) {
        noteCopy(i);
        const ComponentRecord* r = model_.Record(i);
        if (r) (r->isLink ? linkGuids_ : guids_).insert(r->guid);
    }
}

// Keeps one index per side, so a later record with the same GUID and side replaces an earlier one.
// Links and records without a live window are not noted.
void ProjectLoader::noteCopy(int index) {
    const ComponentRecord* r = model_.Record(index);
    if (!r || r->isLink || !liveWindow(r)) return;
    Copies& c = copies_[r->guid];
    (r->operatorView ? c.operatorIndex : c.designIndex) = index;
}

ProjectLoader::Copies ProjectLoader::copiesOf(const Guid& guid) {
    auto it = copies_.find(guid);
    if (it == copies_.end()) return {};
    Copies& c = it->second;
    // An index of -1 means that there is no such copy and is not stale. The GUID is compared as
    // well, because a removal may have put another record at the index.
    auto stale = [&](int i) {
        const ComponentRecord* r = model_.Record(i);
        return i >= 0 && (!liveWindow(r) || r->guid != guid);
    };
    if (stale(c.operatorIndex) || stale(c.designIndex)) {
        // A copy went since it was noted: look again.
        c = {};
        // The rescan also refreshes the stored entry, since c refers to it.
        for (int i = 0; i < model_.RecordCount(); ++i) {
            const ComponentRecord* r = model_.Record(i);
            if (r && !r->isLink && r->guid == guid && liveWindow(r))
                (r->operatorView ? c.operatorIndex : c.designIndex) = i;
        }
    }
    return c;
}

void ProjectLoader::restoreLink(const CXmlDocument& doc, const XmlNode& element) {
    // The progress bar served the components until now; the first link switches it over.
    if (firstLink_) {
        host_.SetProgressRange(0, linkCount_);
        host_.SetProgressText(kLoadingLinks);
        firstLink_ = false;
    }
    host_.SetProgressPos(++linksRead_);
    const std::int32_t firstPin = cvp::ReadInteger(attr(doc, element, cvp::kFirstContNum), 0);
    const std::int32_t secondPin = cvp::ReadInteger(attr(doc, element, cvp::kSecondContNum), 0);
    const auto firstHost = cvp::ReadGuid(attr(doc, element, cvp::kFirstContHostGUID));
    const auto secondHost = cvp::ReadGuid(attr(doc, element, cvp::kSecondContHostGUID));
    // A link with an unreadable end is dropped without being counted as refused.
    if (!firstHost || !secondHost) return;

    // The ends are translated like the components were, so links of a project loaded beside its
    // own original join the new copies.
    const Copies a = copiesOf(renewedGuid(*firstHost)), b = copiesOf(renewedGuid(*secondHost));
    const bool aDesign = a.designIndex >= 0, aOperator = a.operatorIndex >= 0;
    const bool bDesign = b.designIndex >= 0, bOperator = b.operatorIndex >= 0;
    int first = -1, second = -1;
    // Two design copies are the normal case. A compiled project may lack design copies, so there a
    // link is also made when each end has exactly one copy, of whichever kind.
    if (aDesign && bDesign) {
        first = a.designIndex;
        second = b.designIndex;
    } else if (host_.compiledProject()) {
        if (aOperator && !aDesign && bDesign && !bOperator) first = a.operatorIndex, second = b.designIndex;
        else if (aOperator && !aDesign && bOperator && !bDesign) first = a.operatorIndex, second = b.operatorIndex;
        else if (aDesign && !aOperator && bOperator && !bDesign) first = a.designIndex, second = b.operatorIndex;
    }
    if (first < 0 || second < 0) return;

    const int link = MakeLink(first, firstPin, second, secondPin);
    ComponentRecord* r = model_.Record(link);
    if (link < 0 || !r) return;
    const auto color = attr(doc, element, cvp::kLinkColor);
    if (present(color)) r->color = static_cast<COLORREF>(cvp::ReadInteger(color, 0));
    const auto vertical = attr(doc, element, cvp::kIsVertical);
    if (present(vertical)) r->verticalLink = *vertical == "True";
    // The link keeps the identity it was saved with, so saving an unchanged
    // project gives the same file; a GUID that is missing, broken or already
    // carried by another record leaves the fresh one.
    const auto own = cvp::ReadGuid(attr(doc, element, cvp::kOwnGUID));
    if (own && !guids_.count(*own) && !linkGuids_.count(*own)) model_.SetRecordGuid(link, *own);
    // Done after the possible change of GUID, so a later link saved under the same GUID finds it
    // taken and keeps its fresh one.
    linkGuids_.insert(r->guid);
}

// Returns the link's index, or -1. A link refused because of its pins is counted for
// ReportRefusedLinks; one the model does not accept is not.
int ProjectLoader::MakeLink(int first, int firstPin, int second, int secondPin) {
    // The pins as each component declared them, whichever page its copy is on.
    auto direction = [&](int index, int pin) -> std::optional<std::int32_t> {
        const ComponentRecord* r = model_.Record(index);
        const auto* component = r ? dynamic_cast<const COrvBasicOle*>(r->control.get()) : nullptr;
        if (!component) return std::nullopt;
        // Pins are matched by their number, not by their place in the list.
        for (const contactPinInfoS& p : component->m_pins)
            if (p.pinId == pin) return p.direction;
        return std::nullopt;
    };
    auto output = [](std::int32_t d) { return d == PIN_OUTPUT || d == PIN_MANAGER_OUTPUT; };
    const auto a = direction(first, firstPin), b = direction(second, secondPin);
    std::string refused;
    auto end = [&](int index, int pin) {
        const ComponentRecord* r = model_.Record(index);
        return (r ? r->progId + " " + r->guid.toString() : std::string("?")) + " контакт " + std::to_string(pin);
    };
    // Both pins must exist and they may not both be outputs; other pairings pass on to the model.
    if (!a) refused = "нет контакта " + end(first, firstPin);
    else if (!b) refused = "нет контакта " + end(second, secondPin);
    else if (output(*a) && output(*b)) refused = "два выхода: " + end(first, firstPin) + " и " + end(second, secondPin);
    if (!refused.empty()) {
        // Counts every refusal but keeps the text of the first, so the report stays one line long.
        if (!refusedLinks_++) firstRefusedLink_ = refused;
        return -1;
    }

    const int before = model_.RecordCount();
    model_.BeginLink(first, firstPin);
    // An unchanged record count shows that no link was begun, so there is nothing to clean up.
    if (model_.RecordCount() == before) return -1;
    const int link = model_.currentLink;
    const bool made = model_.CreateLink(first, second, secondPin);
    // Looked up after CreateLink, which may have changed the table.
    ComponentRecord* r = model_.Record(link);
    if (!made) {
        // A link that could not be completed is not left half made.
        if (r && r->isLink && r->link.pending) model_.RemoveRecord(link);
        // Ends the model's linking state, which would otherwise outlast the failed attempt.
        model_.linking = false;
        return -1;
    }
    return link;
}

void ProjectLoader::ReportRefusedLinks(const std::string& where) {
    if (refusedLinks_ > 0)
        host_.LogMessage(kErrorLevel, LoaderHost::kEventId,
                         where + ": связей не восстановлено: " + std::to_string(refusedLinks_) + " (первая: " +
                             firstRefusedLink_ + ")");
    // Reset after the report, so the next group of links is counted from zero.
    refusedLinks_ = 0;
    firstRefusedLink_.clear();
}
