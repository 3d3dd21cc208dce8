#pragma once
// Loading a project file into the running host: pages in document order;
// within each page every operator-page copy, then every design-page copy (so
// that a design copy finds its twin); the links in document order; then the
// start passes, the initializers, the channel lists and the order of the
// operator-page windows. A load adds to what is open.
//
// The loader belongs to the main frame: it works on the project model and on
// the page views through the model's PageView interface, and asks the main
// frame (LoaderHost) for pages, messages, the status bar and its settings.
//
// A project file comes from outside and is not trusted. Only classes that are
// registered component libraries of this system are created, and only under
// the ProgID they are registered with, so the ignore list sees what is really
// created. The counts the file states are hints with a bound; a file too big,
// not XML, not a project or otherwise unreadable is reported and changes
// nothing. A component GUID that a record of the open project already
// carries, or a second copy of one kind under one GUID, is given a fresh GUID
// (twins and links inside the file keep following it), and a link is made
// only between declared pins that are not both outputs; each load logs one
// line for what it renewed and one for what it refused.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "host/loading/startqueue.h"
#include "host/model/common.h"
#include "host/persistence/propertylist.h"
#include "host/persistence/secrets.h"
#include "platform/xml/xmldocument.h"

// The main frame's settings a load reads.
struct LoaderSettings {
    // The process-wide settings.
    bool asDialog = false;
    bool fullWindow = false;
    int compiledWidth = 0;
    int compiledHeight = 0;
    bool saveConfigOnClose = false;
    // The main frame's own copies (the ones the writer saves).
    bool frameAsDialog = false;
    bool frameFullWindow = false;
    bool checkConfiguration = false;
};

// What the loader needs of the main frame. The defaults do nothing, or the
// plain thing a headless host does.
class LoaderHost {
public:
    static constexpr std::uint32_t kEventId = 0xC0020008;
    virtual ~LoaderHost() = default;

    // ---- messages -----------------------------------------------------------------------
    // One line to the log control while its window exists.
    virtual void LogMessage(int level, std::uint32_t eventId, const std::string& text) = 0;
    // A message box owned by the main frame, default caption, OK button.
    virtual void ShowMessage(const std::string& text) = 0;

    // ---- the frame while a load runs -------------------------------------------------
    virtual void SetBusy(bool busy) { (void)busy; }
    virtual void SetPageTabs(bool on) { (void)on; }
    virtual void SetWaitCursor(bool wait) { (void)wait; }
    virtual void ShowProgress(bool visible) { (void)visible; }
    virtual void SetProgressText(const std::string& text) { (void)text; }
    virtual void SetProgressRange(int low, int high) { (void)low, (void)high; }
    virtual void SetProgressPos(int pos) { (void)pos; }
    virtual void SetStatusText(const std::string& text) { (void)text; }
    virtual void RecalcLayout() {}
    // Timer 27: the status line with the counts, 500 ms from now.
    virtual void RestartStatusTimer() {}

    // ---- pages ---------------------------------------------------------------------------
    // A new page named name (the application's new-page command): its index
    // in the model's pages, whose record names its frame and its two views;
    // -1 when no frame was made.
    virtual int AddPage(const std::string& name) = 0;
    // Registers the page under its name; a negative result refuses it.
    virtual int RegisterPage(int page, const std::string& name) { (void)name; return page; }
    // The page record's name, start visibility, colours and grid go to its design view.
    virtual void ApplyPageSettings(int page) { (void)page; }
    // The page frame is placed at the rectangle and shown; its current view too.
    virtual void PlacePageFrame(int page, const ModelRect& rect) { (void)page, (void)rect; }
    // The end of a load: a page whose frame is alive is shown and laid out.
    virtual void ShowPageFrame(int page) { (void)page; }
    // WM_ORV_PROPERTY_CHANGED to the properties pane.
    virtual void PostPropertyChanged() {}

    // ---- settings ------------------------------------------------------------------------
    virtual LoaderSettings& settings() = 0;
    // The ribbon's CX and CY boxes, when they exist.
    virtual void SetSizeBoxTexts(const std::optional<std::string>& cx, const std::optional<std::string>& cy) {
        (void)cx, (void)cy;
    }
    // The program runs as a compiled project.
    virtual bool compiledProject() const { return false; }
    // A compiled program's start-up load is in progress (the project tree is then not rebuilt).
    virtual bool compiledStartupLoad() const { return false; }

    // ---- panes and the project --------------------------------------------------------
    virtual void AddToWatch(int index, int twinIndex) { (void)index, (void)twinIndex; }
    virtual void ShowWatchPane() {}
    virtual void FillTree() {}
    // Closes the open project (with the recent-list update).
    virtual void CloseProject() {}

    // ---- the end of a load ---------------------------------------------------------------
    // A new start event, not signalled, then signalled.
    virtual void CreateStartEvent();
    virtual void RunStartQueue(CCommon& model, int pass);
    virtual void ResetInitializationComponents(CCommon& model) { ::ResetInitializationComponents(model); }
    // Orders the operator-page windows by their sort index. It runs on this
    // thread, where the table cannot change under it.
    virtual void SortComponentWindows(CCommon& model) { ::SortComponentWindows(model); }
    StartEvent* startEvent() const { return startEvent_.get(); }

private:
    std::shared_ptr<StartEvent> startEvent_;
};

class ProjectLoader {
public:
    // Log levels and texts.
    static constexpr int kErrorLevel = 1;
    static constexpr const char* kXmlError = "Ошибка открытия файла проекта. Ошибка открытия XML";
    static constexpr const char* kPageError = "Ошибка открытия файла проекта. Ошибка создания страницы ";
    static constexpr const char* kLoadingComponents = "Загрузка компонентов";
    static constexpr const char* kLoadingLinks = "Загрузка соединений";
    static constexpr const char* kStatusText = "Строка состояния";
    // A project file bigger than this is not read.
    static constexpr std::uintmax_t kMaxFileBytes = 64u << 20;
    // More pages than this are not made from one file.
    static constexpr int kMaxPages = 4096;
    // Message boxes one load shows at most; further problems go to the log.
    static constexpr int kMaxPrompts = 20;
    // Coordinates and sizes are held within this bound.
    static constexpr std::int32_t kMaxCoordinate = 1000000;
    static constexpr std::int32_t kDefaultWidth = 62;
    static constexpr std::int32_t kDefaultHeight = 52;

    static constexpr const char* kSecretNotRestored = "Секретное свойство не восстановлено: ";

    ProjectLoader(CCommon& model, LoaderHost& host) : model_(model), host_(host) {}

    // Not owned; null restores the default (the key file beside the settings store).
    void SetSecretProtector(SecretProtector* secrets) { secrets_ = secrets; }
    // While set, the components made keep the caption they give themselves
    // (and the help text that repeated the file's caption): a paste makes new
    // components, not the copied ones again.
    void SetKeepOwnCaptions(bool keep) { keepOwnCaptions_ = keep; }

    // Loads the file when its path contains ".cvp", ".tmp" or ".ccfg"
    // (case-sensitive); any other path is ignored. An untouched default
    // project (one page, no records) is closed first, once the file is known
    // to be readable. True when the file was loaded.
    bool OpenProject(const std::string& path);
    // The whole load. False when the file could not be read; it is then
    // reported and nothing else changes.
    bool OpenProjectXml(const std::string& path);
    // The same from a text, for tests and the fuzzer; path is what the
    // project path becomes.
    bool OpenProjectText(std::string_view text, const std::string& path);

    // One page: its index in the model's pages, or -1.
    int LoadPageXml(const CXmlDocument& doc, const XmlNode& element, const std::string& name);
    // One component copy or group box on the page.
    void LoadComponentXml(const CXmlDocument& doc, const XmlNode& element, int page, const std::string& version);
    // The standard attributes onto the newest record of the table.
    void ReadStandardAttributes(const CXmlDocument& doc, const XmlNode& element, PageView* view,
                                const std::string& version);
    // The typed properties onto the record's control, or a group box's colour.
    void ReadTypedProperties(const CXmlDocument& doc, const XmlNode& element, int index);

    // Links the pin firstPin of record first to the pin secondPin of record
    // second as a restored link is made (the first end's link start, then its
    // completion); the new link record, or -1. A pin the component has not
    // declared, or two outputs, are refused and counted for ReportRefusedLinks.
    int MakeLink(int first, int firstPin, int second, int secondPin);
    // One log line for the links MakeLink refused since the last report; where names the file.
    void ReportRefusedLinks(const std::string& where);

    // Reads a project file as a load does: a regular file of at most
    // kMaxFileBytes, XML in an encoding it is valid in, with the root element
    // Project. False with the reason in error.
    static bool ReadProjectFile(const std::string& path, CXmlDocument& doc, std::string& error);
    // Whether the file can be loaded, read as ReadProjectFile reads it. What
    // was read is kept for the next load of this file, which takes it as long
    // as the file has not changed since (same file, size and times): the file
    // commands ask just before they load, and a big project is parsed once.
    static bool CheckProjectFile(const std::string& path, std::string* error = nullptr);

    // Why the last open failed.
    const std::string& lastError() const { return lastError_; }
    // The counts of the last load as it took them (held within the table's bound).
    int componentCountHint() const { return componentCount_; }
    int linkCountHint() const { return linkCount_; }

    // Whether the file's class may be created under its ProgID: a registered
    // control of a component library whose registration names this ProgID
    // and whose ProgID names this class. Unknown classes are not vetted here
    // (their creation fails and is reported as such).
    enum class ClassCheck { Unknown, Component, Foreign };
    static ClassCheck CheckClass(const orv::com::Guid& clsid, const std::string& progId);

private:
    void beginLoad();
    // The file as ReadProjectFile reads it (what CheckProjectFile kept of it, when still current); null on failure.
    std::unique_ptr<CXmlDocument> readFile(const std::string& path);
    void failOpen(const std::string& path);
    void load(const CXmlDocument& doc, const std::string& path);
    void restoreLink(const CXmlDocument& doc, const XmlNode& element);
    void prompt(const std::string& text);
    void noteCopy(int index);
    struct Copies {
        int operatorIndex = -1;
        int designIndex = -1;
    };
    Copies copiesOf(const orv::com::Guid& guid);
    void rememberTableCopies();
    // The GUID a component copy of the file is made with (see the header).
    orv::com::Guid ownGuid(const orv::com::Guid& inFile, bool operatorView, int page);
    // A host GUID of a link in the file, as its component was made.
    orv::com::Guid renewedGuid(const orv::com::Guid& inFile) const;

    CCommon& model_;
    LoaderHost& host_;
    std::string lastError_;
    int componentCount_ = 0;
    int linkCount_ = 0;
    bool firstLink_ = true;
    int prompts_ = 0;
    int pagesMade_ = 0;
    int componentsRead_ = 0;
    int linksRead_ = 0;
    bool tableFullReported_ = false;
    // The live copies by GUID: the last operator copy and the last design copy in table order.
    std::unordered_map<orv::com::Guid, Copies> copies_;
    // The GUIDs of every component record (a compiled project makes each component once).
    std::unordered_set<orv::com::Guid> guids_;
    // GUIDs of the links in the model while links are restored.
    std::unordered_set<orv::com::Guid> linkGuids_;
    std::map<std::pair<orv::com::Guid, std::string>, ClassCheck> classChecks_;
    // GUIDs of the records the load found, and the fresh GUIDs of file GUIDs among them.
    std::unordered_set<orv::com::Guid> openGuids_;
    std::unordered_map<orv::com::Guid, orv::com::Guid> renewed_;
    // The kinds of copy made under each GUID (1 operator, 2 design) by this load.
    std::unordered_map<orv::com::Guid, unsigned> kindsMade_;
    // Fresh GUIDs of repeated operator copies of a page, waiting for their design copy.
    std::map<std::pair<int, orv::com::Guid>, std::vector<orv::com::Guid>> waitingTwins_;
    int renewedGuids_ = 0;
    int refusedLinks_ = 0;
    std::string firstRefusedLink_;
    persistence::ComponentPropertyList properties_;
    SecretProtector* secrets_ = nullptr;
    std::optional<KeyFileSecretProtector> defaultSecrets_;
    bool keepOwnCaptions_ = false;
};
