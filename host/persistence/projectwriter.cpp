#include "host/persistence/projectwriter.h"

#include <QtGlobal>

#include "framework/protocol.h"
#include "host/persistence/numbertext.h"
#include "host/persistence/projectformat.h"
#include "platform/com/class_registry.h"

using orv::com::Guid;
using orv::com::Variant;

namespace {

// Prompts with no shell to show them go to the log.
class LogPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string& caption, unsigned) override {
        qWarning("%s: %s", caption.c_str(), text.c_str());
        return kIdOk;
    }
};
LogPrompts logPrompts;

constexpr const char* kPromptCaption = "Corvane";

std::string intText(std::int64_t v) { return persistence::IntegerText(v); }

}  // namespace

std::optional<Guid> ProjectWriterShell::ClassIdOf(const std::string& progId) {
    if (!orv::com::isValidProgId(progId)) return std::nullopt;
    return orv::com::ClassRegistry().clsidFromProgId(progId);
}

ProjectWriter::ProjectWriter(CCommon& model)
    : model_(model), shell_(&defaultShell_), prompts_(&logPrompts), secrets_(nullptr) {}

void ProjectWriter::SetShell(ProjectWriterShell* shell) { shell_ = shell ? shell : &defaultShell_; }
void ProjectWriter::SetPromptService(PromptService* prompts) { prompts_ = prompts ? prompts : &logPrompts; }
void ProjectWriter::SetSecretProtector(SecretProtector* secrets) { secrets_ = secrets; }

std::string ProjectWriter::classIdText(const std::string& progId) {
    auto it = classIds_.find(progId);
    if (it != classIds_.end()) return it->second;
    const std::optional<Guid> clsid = shell_->ClassIdOf(progId);
    return classIds_.emplace(progId, cvp::GuidText(clsid.value_or(Guid{}))).first->second;
}

bool ProjectWriter::WriteProjectXml(const std::string& path) {
    writtenFile_.clear();
    writtenGuid_.clear();
    classIds_.clear();
    properties_ = persistence::ComponentPropertyList();

    // The cursor, the busy flag and the status bar come back however the save ends.
    struct Restore {
        ProjectWriterShell* shell;
        ~Restore() {
            shell->SetWaitCursor(false);
            shell->SetBusy(false);
            shell->SetStatusText(kStatusReadyText);
            shell->ShowProgress(false);
        }
    };
    shell_->SetBusy(true);
    shell_->SetWaitCursor(true);
    shell_->ShowProgress(true);
    shell_->SetStatusText(kProgressText);
    Restore restore{shell_};

    shell_->SyncTwinsOfAllPages();

    CXmlDocument doc;
    if (!doc.Create(cvp::kProject)) {
        shell_->LogMessage(1, kPersistenceEventId, kCannotCreateText);
        return false;
    }
    const std::string file = cvp::ProjectFileName(path);
    try {
        if (!writeDocument(doc)) {
            shell_->LogMessage(1, kPersistenceEventId, kCannotCreateText);
            return false;
        }
        if (!doc.Save(file)) {
            shell_->LogMessage(1, kPersistenceEventId, kCannotSaveText);
            shell_->LogMessage(1, kPersistenceEventId, file + ": " + doc.lastError());
            return false;
        }
    } catch (const std::exception& e) {
        // Out of memory while the document grew: nothing was written.
        shell_->LogMessage(1, kPersistenceEventId, kCannotSaveText);
        shell_->LogMessage(1, kPersistenceEventId, file + ": " + e.what());
        return false;
    }
    writtenFile_ = file;
    return true;
}

bool ProjectWriter::writeDocument(CXmlDocument& doc) {
    const XmlNode root = doc.GetRoot();
    if (!root) return false;

    const XmlNode params = doc.CreateChild(root, cvp::kCompileParams);
    const ProjectSettings& s = settings;
    doc.SetAttribute(params, cvp::kAsDialog, cvp::BoolText(s.asDialog));
    doc.SetAttribute(params, cvp::kAsFullWindowMax, cvp::BoolText(s.fullWindowMax));
    if (s.compiledMode) {
        doc.SetAttribute(params, cvp::kCX, intText(s.compiledWidth));
        doc.SetAttribute(params, cvp::kCY, intText(s.compiledHeight));
    } else {
        doc.SetAttribute(params, cvp::kCX, s.ribbonCx.value_or(cvp::kDefaultCX));
        doc.SetAttribute(params, cvp::kCY, s.ribbonCy.value_or(cvp::kDefaultCY));
    }
    doc.SetAttribute(params, cvp::kSaveConfigOnClose, cvp::BoolText(s.saveConfigOnClose));
    // A designer save makes a new project identity each time; a compiled
    // project keeps the one its program carries.
    writtenGuid_ = s.compiledMode ? s.compiledProjectGuid : cvp::GuidText(Guid::create());
    doc.SetAttribute(params, cvp::kProjectGUID, writtenGuid_);

    std::vector<int> links;
    std::vector<char> written(std::size_t(model_.RecordCount()), 0);
    for (const PageRecord& page : model_.pages) writePage(doc, root, page, links, written);
    // Link records on no page at all are written too.
    for (int i = 0; i < model_.RecordCount(); ++i) {
        const ComponentRecord* r = model_.Record(i);
        if (r && r->isLink && std::find(links.begin(), links.end(), i) == links.end()) links.push_back(i);
    }
    for (int i : links) writeLink(doc, root, model_.components[std::size_t(i)]);

    doc.SetAttribute(root, cvp::kProjectXMLVersion, cvp::kCurrentVersion);
    doc.SetAttribute(root, cvp::kComponentCount, intText(model_.LiveCount() - std::int64_t(links.size())));
    doc.SetAttribute(root, cvp::kConnLinkCount, intText(std::int64_t(links.size())));
    doc.SetAttribute(root, cvp::kCheckConfiguration, cvp::BoolText(s.checkConfiguration));
    return true;
}

void ProjectWriter::writePage(CXmlDocument& doc, const XmlNode& root, const PageRecord& page, std::vector<int>& links,
                              std::vector<char>& written) {
    const XmlNode p = doc.CreateChild(root, cvp::kPage);
    doc.SetAttribute(p, cvp::kPageName, page.name);
    doc.SetAttribute(p, cvp::kStartVisibility, cvp::BoolText(page.startVisible));
    doc.SetAttribute(p, cvp::kBackColor, cvp::ColorText(page.backColor));
    doc.SetAttribute(p, cvp::kForeColor, cvp::ColorText(page.foreColor));
    doc.SetAttribute(p, cvp::kCoordinateGrid, cvp::BoolText(page.grid));
    doc.SetAttribute(p, cvp::kPageTop, intText(page.frameRect.top));
    doc.SetAttribute(p, cvp::kPageBottom, intText(page.frameRect.bottom));
    doc.SetAttribute(p, cvp::kPageLeft, intText(page.frameRect.left));
    doc.SetAttribute(p, cvp::kPageRight, intText(page.frameRect.right));

    auto onThisPage = [&](const ComponentRecord& r) {
        return r.view && (r.view == page.designView || r.view == page.operatorView);
    };
    auto writeOne = [&](int index) {
        const ComponentRecord& r = model_.components[std::size_t(index)];
        written[std::size_t(index)] = 1;
        const XmlNode element = doc.CreateChild(p, cvp::kComponent);
        if (element) WriteComponentXml(doc, element, cvp::GuidText(r.guid), index);
    };
    for (int i = 0; i < model_.RecordCount(); ++i) {
        const ComponentRecord* r = model_.Record(i);
        if (!r) continue;
        if (r->isLink) {
            if (std::find(links.begin(), links.end(), i) == links.end()) links.push_back(i);
            continue;
        }
        if (!r->control && !r->isGroupBox()) continue;
        if (!onThisPage(*r) || written[std::size_t(i)]) continue;
        writeOne(i);
        // The same component's copy on the other view follows right after.
        const int twin = model_.FindTwinIndex(i);
        if (twin >= 0 && !written[std::size_t(twin)]) writeOne(twin);
    }
}

void ProjectWriter::writeLink(CXmlDocument& doc, const XmlNode& root, const ComponentRecord& link) {
    const XmlNode l = doc.CreateChild(root, cvp::kConnectionLink);
    doc.SetAttribute(l, cvp::kOwnGUID, cvp::GuidText(link.guid));
    doc.SetAttribute(l, cvp::kFirstContNum, intText(link.firstPin));
    doc.SetAttribute(l, cvp::kFirstContHostGUID, cvp::GuidText(link.link.firstHostGuid));
    doc.SetAttribute(l, cvp::kSecondContNum, intText(link.secondPin));
    doc.SetAttribute(l, cvp::kSecondContHostGUID, cvp::GuidText(link.link.secondHostGuid));
    doc.SetAttribute(l, cvp::kLinkColor, cvp::ColorText(link.color));
    doc.SetAttribute(l, cvp::kIsVertical, cvp::BoolText(link.verticalLink));
}

bool ProjectWriter::WriteComponentXml(CXmlDocument& doc, const XmlNode& element, const std::string& guidText,
                                      int index) {
    const ComponentRecord* record = model_.Record(index);
    if (!record || !element) return false;
    const ComponentRecord& r = *record;
    const bool groupBox = r.isGroupBox();
    COleControl* control = r.control.get();
    bool complete = true;

    doc.SetAttribute(element, cvp::kGUID, guidText);
    doc.SetAttribute(element, cvp::kProgID, r.progId);
    doc.SetAttribute(element, cvp::kCLSID, classIdText(r.progId));
    doc.SetAttribute(element, cvp::kIsOperatorView, cvp::BoolText(r.operatorView));
    doc.SetAttribute(element, cvp::kCaption, r.caption);
    doc.SetAttribute(element, cvp::kIsVisibleLable, cvp::BoolText(!r.operatorView));
    doc.SetAttribute(element, cvp::kIsDebug, cvp::BoolText(r.watched));

    // A standard property the control does not answer is left out; the rest
    // of the element is still written.
    if (groupBox) {
        doc.SetAttribute(element, cvp::kIsVisibleAtRunTime, cvp::BoolText(true));
    } else {
        Variant v;
        std::optional<bool> visible;
        if (control && control->getProperty(orv::proto::DISPID_IsVisibleAtRunTime, v) >= 0) visible = v.to<bool>();
        if (visible) doc.SetAttribute(element, cvp::kIsVisibleAtRunTime, cvp::BoolText(*visible));
        else complete = false;

        std::optional<std::string> help;
        if (control && control->getProperty(orv::proto::DISPID_sHelpString, v) >= 0) help = v.to<std::string>();
        if (help) doc.SetAttribute(element, cvp::kHelpString, *help);
        else complete = false;
    }
    doc.SetAttribute(element, cvp::kWidth, intText(r.rect.width()));
    doc.SetAttribute(element, cvp::kHeight, intText(r.rect.height()));
    doc.SetAttribute(element, cvp::kLeft, intText(r.rect.left));
    // Counted downwards from the top of the page: the design canvas counts upwards.
    doc.SetAttribute(element, cvp::kTop, intText(r.operatorView ? std::int64_t(r.rect.top) : -std::int64_t(r.rect.top)));
    doc.SetAttribute(element, cvp::kSortIndex, intText(r.sortIndex));

    if (groupBox) properties_.LoadGroupBox(r);
    else properties_.Load(control);

    bool secretLost = false;
    for (const persistence::PropertyEntry& e : properties_.entries()) {
        if (!e.read) {
            complete = false;
            continue;
        }
        std::optional<std::string> text = cvp::EncodeProperty(e.typeName, e.value);
        if (!text) continue;  // a type that is not written
        if (e.secret) {
            if (!secrets_) {
                if (!defaultSecrets_) defaultSecrets_.emplace();
                secrets_ = &*defaultSecrets_;
            }
            text = secrets_->Protect(e.name, *text);
            if (!text) {
                secretLost = true;
                shell_->LogMessage(1, kPersistenceEventId, kSecretNotStoredText + r.progId + "." + e.name);
                continue;
            }
        }
        doc.SetAttribute(element, e.name, *text);
    }

    if (!complete)
        prompts_->show(model_.mainFrame, kOutdatedText + r.progId + kOutdatedReason, kPromptCaption, PromptService::kOk);
    if (secretLost)
        prompts_->show(model_.mainFrame, kSecretNotStoredText + r.progId, kPromptCaption, PromptService::kOk);
    return complete && !secretLost;
}
