#pragma once
// Writing the open project (the component table, the pages and the main
// frame's settings) into a project file. The main frame's save commands,
// its autosave timer and the closing of a compiled project that keeps its
// configuration all write through here, on the user-interface thread.
//
// The file is replaced only once its whole new content is on disk: a failed
// save (no room, no rights, a crash halfway) leaves the previous file as it
// was and is reported as a failure. Each component is written with the same
// properties whatever is selected. Properties that a component keeps as
// secrets are stored protected, never in the clear.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/model/common.h"
#include "host/persistence/propertylist.h"
#include "host/persistence/secrets.h"
#include "platform/xml/xmldocument.h"

// The event id of the persistence failures the log control is told of.
inline constexpr std::uint32_t kPersistenceEventId = 0xC0020008;

// The main frame's settings and the host-wide ones that a project file keeps.
struct ProjectSettings {
    bool asDialog = false;
    bool fullWindowMax = false;
    bool checkConfiguration = false;
    bool saveConfigOnClose = false;
    // The texts of the ribbon's CX and CY boxes; none when the boxes do not exist.
    std::optional<std::string> ribbonCx, ribbonCy;
    // A compiled project: its window size and the GUID it read from its own project.
    bool compiledMode = false;
    std::int32_t compiledWidth = 0, compiledHeight = 0;
    std::string compiledProjectGuid;
};

// What the writer asks of the main frame while it writes. Everything does
// nothing unless the shell gives it.
class ProjectWriterShell {
public:
    virtual ~ProjectWriterShell() = default;
    // The host-wide busy flag: a close request is ignored while it is set.
    virtual void SetBusy(bool) {}
    virtual void SetWaitCursor(bool) {}
    // The status bar's progress element and text.
    virtual void ShowProgress(bool) {}
    virtual void SetStatusText(const std::string&) {}
    // Copies caption, help string, run-time visibility and typed properties
    // of every page's shown view to the twins on the other view.
    virtual void SyncTwinsOfAllPages() {}
    // A line to the log control, when its window exists.
    virtual void LogMessage(int /*level*/, std::uint32_t /*eventId*/, const std::string& /*text*/) {}
    // The class id the class registry gives a ProgID now; none when it has none.
    virtual std::optional<orv::com::Guid> ClassIdOf(const std::string& progId);
};

class ProjectWriter {
public:
    explicit ProjectWriter(CCommon& model);

    // Not owned; null restores the default (a shell that does nothing, prompts
    // to the log, secrets protected with the key file beside the settings store).
    void SetShell(ProjectWriterShell* shell);
    void SetPromptService(PromptService* prompts);
    void SetSecretProtector(SecretProtector* secrets);

    ProjectSettings settings;

    // The save commands' entry: writes the project to path.
    bool SaveProject(const std::string& path) { return WriteProjectXml(path); }
    // Writes the project to the file named after path (cvp::ProjectFileName).
    // True only when the whole file was written; otherwise a line goes to the
    // log and a file of that name is left as it was.
    bool WriteProjectXml(const std::string& path);
    // Fills one Component element for the record at index. False when
    // something could not be read (the element then lacks those attributes
    // and the user has been told once).
    bool WriteComponentXml(CXmlDocument& doc, const XmlNode& element, const std::string& guidText, int index);

    // The file the last save went to and the ProjectGUID it wrote.
    const std::string& writtenFile() const { return writtenFile_; }
    const std::string& writtenProjectGuid() const { return writtenGuid_; }

    // Texts the user and the log see.
    static constexpr const char* kProgressText = "Загрузка компонентов";
    static constexpr const char* kStatusReadyText = "Строка состояния";
    static constexpr const char* kCannotCreateText = "Невозможно сохранить проект!";
    static constexpr const char* kCannotSaveText = "Невозможно сохранить файл проекта!";
    static constexpr const char* kOutdatedText = "Компонент устарел: ";
    static constexpr const char* kOutdatedReason = ". Причина: не поддерживает одно из стандартных свойств";
    static constexpr const char* kSecretNotStoredText = "Секретное свойство не сохранено: ";

private:
    // A component's attributes in the order they are written: straight to
    // the stream when no name repeats, otherwise kept until the element is
    // whole. The names are the format's own or the property list's (both
    // outlive the element); kept texts lie one after another in one store
    // that keeps its room from one component to the next.
    class Attributes {
    public:
        // direct: the stream whose open element takes each attribute as it
        // comes; null keeps them for forEach.
        void start(XmlStreamWriter* direct) {
            direct_ = direct;
            items_.clear();
            texts_.clear();
        }
        // xmlName: the name is known to be an XML name. A name that repeats
        // gives the earlier attribute of that name this text instead.
        void put(std::string_view name, std::string_view text, bool xmlName = true, bool repeats = false);
        void putInteger(std::string_view name, std::int64_t value);
        // The property's text as the format writes it; false (nothing put) for
        // a type or value that is not written.
        bool putProperty(std::string_view name, std::string_view typeName, const orv::com::Variant& value,
                         bool xmlName, bool repeats);
        // The attributes kept, in order.
        template <class Visit>
        void forEach(Visit&& visit) const {
            for (const Item& i : items_) visit(i.name, std::string_view(texts_).substr(i.at, i.size), i.xmlName);
        }

    private:
        struct Item {
            std::string_view name;
            std::size_t at, size;
            bool xmlName;
        };
        void keep(std::string_view name, std::size_t at, bool xmlName, bool repeats);
        XmlStreamWriter* direct_ = nullptr;
        std::vector<Item> items_;
        std::string texts_;
    };

    bool writeDocument(XmlStreamWriter& xml);
    // The twins of the records, found among the copies (GUID and index of
    // every live component record with a control) sorted once per save.
    class Twins {
    public:
        Twins(const CCommon& model, std::vector<std::pair<orv::com::Guid, int>> copies);
        // The record's twin, as CCommon::FindTwinIndex finds it; -1 for none.
        int of(int index) const;

    private:
        const CCommon& model_;
        std::vector<std::pair<orv::com::Guid, int>> copies_;
        std::vector<std::size_t> runOf_;  // each copy's first place in copies_ of its GUID
    };
    void writePage(XmlStreamWriter& xml, const PageRecord& page, const std::vector<int>& records, const Twins& twins,
                   std::vector<char>& written);
    // The record's attributes to out: straight to direct when given and no
    // name repeats.
    bool componentAttributes(std::string_view guidText, int index, Attributes& out, XmlStreamWriter* direct);
    void writeLink(XmlStreamWriter& xml, const ComponentRecord& link);
    const std::string& classIdText(const std::string& progId);

    CCommon& model_;
    ProjectWriterShell* shell_;
    PromptService* prompts_;
    SecretProtector* secrets_;
    ProjectWriterShell defaultShell_;
    std::optional<KeyFileSecretProtector> defaultSecrets_;

    // State of one save.
    persistence::ComponentPropertyList properties_;
    Attributes attributes_;
    std::string secretText_;
    std::unordered_map<std::string, std::string> classIds_;
    std::string writtenFile_;
    std::string writtenGuid_;
};
