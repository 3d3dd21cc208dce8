#include "host/persistence/projectwriter.h"

#include <QtGlobal>

#include "framework/protocol.h"
#include "platform/xml/atomicfile.h"
#include "platform/xml/numbertext.h"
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

const std::string& ProjectWriter::classIdText(const std::string& progId) {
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

    // The project goes to the file as it is read from the model, element by
    // element, through a temporary file that takes the name only when whole.
    const std::string file = cvp::ProjectFileName(path);
    bool described = true;
    std::string error;
    bool saved = false;
    try {
        saved = persistence::ReplaceFile(
            file,
            [&](persistence::FileSink& sink) {
                XmlStreamWriter xml(sink);
                described = writeDocument(xml);
                return described;
            },
            &error);
    } catch (const std::exception& e) {
        // Out of memory while writing: the old file stays.
        error = e.what();
    }
    if (!described) {
        shell_->LogMessage(1, kPersistenceEventId, kCannotCreateText);
        return false;
    }
    if (!saved) {
        shell_->LogMessage(1, kPersistenceEventId, kCannotSaveText);
        shell_->LogMessage(1, kPersistenceEventId, file + ": " + error);
        return false;
    }
    writtenFile_ = file;
    return true;
}

bool ProjectWriter::writeDocument(XmlStreamWriter& xml) {
    const ProjectSettings& s = settings;
    // The link records in table order; each page's walk of the table would
    // find the same ones, and a project without pages has them too.
    std::vector<int> links;
    for (int i = 0; i < model_.RecordCount(); ++i)
        if (const ComponentRecord* r = model_.Record(i); r && r->isLink) links.push_back(i);

    xml.Declaration();
    xml.Open(cvp::kProject);
    xml.Attribute(cvp::kProjectXMLVersion, cvp::kCurrentVersion);
    xml.Attribute(cvp::kComponentCount, intText(model_.LiveCount() - std::int64_t(links.size())));
    xml.Attribute(cvp::kConnLinkCount, intText(std::int64_t(links.size())));
    xml.Attribute(cvp::kCheckConfiguration, cvp::BoolText(s.checkConfiguration));

    xml.Open(cvp::kCompileParams);
    xml.Attribute(cvp::kAsDialog, cvp::BoolText(s.asDialog));
    xml.Attribute(cvp::kAsFullWindowMax, cvp::BoolText(s.fullWindowMax));
    if (s.compiledMode) {
        xml.Attribute(cvp::kCX, intText(s.compiledWidth));
        xml.Attribute(cvp::kCY, intText(s.compiledHeight));
    } else {
        xml.Attribute(cvp::kCX, s.ribbonCx.value_or(cvp::kDefaultCX));
        xml.Attribute(cvp::kCY, s.ribbonCy.value_or(cvp::kDefaultCY));
    }
    xml.Attribute(cvp::kSaveConfigOnClose, cvp::BoolText(s.saveConfigOnClose));
    // A designer save makes a new project identity each time; a compiled
    // project keeps the one its program carries.
    writtenGuid_ = s.compiledMode ? s.compiledProjectGuid : cvp::GuidText(Guid::create());
    xml.Attribute(cvp::kProjectGUID, writtenGuid_);
    xml.Close();

    // The records of each page (on its design or its operator view), in table order.
    std::unordered_map<const PageView*, std::size_t> pageOfView;
    for (std::size_t p = 0; p < model_.pages.size(); ++p) {
        if (model_.pages[p].designView) pageOfView.emplace(model_.pages[p].designView, p);
        if (model_.pages[p].operatorView) pageOfView.emplace(model_.pages[p].operatorView, p);
    }
    std::vector<std::vector<int>> pageRecords(model_.pages.size());
    for (int i = 0; i < model_.RecordCount(); ++i) {
        const ComponentRecord* r = model_.Record(i);
        if (!r || r->isLink || !r->view || (!r->control && !r->isGroupBox())) continue;
        if (auto it = pageOfView.find(r->view); it != pageOfView.end()) pageRecords[it->second].push_back(i);
    }
    std::vector<char> written(std::size_t(model_.RecordCount()), 0);
    for (std::size_t p = 0; p < model_.pages.size(); ++p) writePage(xml, model_.pages[p], pageRecords[p], written);
    for (int i : links) writeLink(xml, model_.components[std::size_t(i)]);
    xml.Close();
    return true;
}

void ProjectWriter::writePage(XmlStreamWriter& xml, const PageRecord& page, const std::vector<int>& records,
                              std::vector<char>& written) {
    xml.Open(cvp::kPage);
    xml.Attribute(cvp::kPageName, page.name);
    xml.Attribute(cvp::kStartVisibility, cvp::BoolText(page.startVisible));
    xml.Attribute(cvp::kBackColor, cvp::ColorText(page.backColor));
    xml.Attribute(cvp::kForeColor, cvp::ColorText(page.foreColor));
    xml.Attribute(cvp::kCoordinateGrid, cvp::BoolText(page.grid));
    xml.Attribute(cvp::kPageTop, intText(page.frameRect.top));
    xml.Attribute(cvp::kPageBottom, intText(page.frameRect.bottom));
    xml.Attribute(cvp::kPageLeft, intText(page.frameRect.left));
    xml.Attribute(cvp::kPageRight, intText(page.frameRect.right));

    Attributes attributes;
    auto writeOne = [&](int index) {
        const ComponentRecord& r = model_.components[std::size_t(index)];
        written[std::size_t(index)] = 1;
        attributes.clear();
        componentAttributes(cvp::GuidText(r.guid), index, attributes);
        xml.Open(cvp::kComponent);
        for (const auto& [name, text] : attributes) xml.Attribute(name, text);
        xml.Close();
    };
    for (int i : records) {
        if (written[std::size_t(i)]) continue;
        writeOne(i);
        // The same component's copy on the other view follows right after.
        const int twin = model_.FindTwinIndex(i);
        if (twin >= 0 && !written[std::size_t(twin)]) writeOne(twin);
    }
    xml.Close();
}

void ProjectWriter::writeLink(XmlStreamWriter& xml, const ComponentRecord& link) {
    xml.Open(cvp::kConnectionLink);
    xml.Attribute(cvp::kOwnGUID, cvp::GuidText(link.guid));
    xml.Attribute(cvp::kFirstContNum, intText(link.firstPin));
    xml.Attribute(cvp::kFirstContHostGUID, cvp::GuidText(link.link.firstHostGuid));
    xml.Attribute(cvp::kSecondContNum, intText(link.secondPin));
    xml.Attribute(cvp::kSecondContHostGUID, cvp::GuidText(link.link.secondHostGuid));
    xml.Attribute(cvp::kLinkColor, cvp::ColorText(link.color));
    xml.Attribute(cvp::kIsVertical, cvp::BoolText(link.verticalLink));
    xml.Close();
}

bool ProjectWriter::WriteComponentXml(CXmlDocument& doc, const XmlNode& element, const std::string& guidText,
                                      int index) {
    if (!model_.Record(index) || !element) return false;
    Attributes attributes;
    const bool complete = componentAttributes(guidText, index, attributes);
    for (const auto& [name, text] : attributes) doc.SetAttribute(element, name, text);
    return complete;
}

// The standard attributes, then the properties; a property whose name
// repeats by design takes the place of the earlier attribute of that name.
bool ProjectWriter::componentAttributes(const std::string& guidText, int index, Attributes& out) {
    const ComponentRecord* record = model_.Record(index);
    if (!record) return false;
    const ComponentRecord& r = *record;
    const bool groupBox = r.isGroupBox();
    COleControl* control = r.control.get();
    bool complete = true;
    auto put = [&](std::string_view name, std::string_view text, bool repeats = false) {
        if (repeats) {
            for (auto& [n, t] : out)
                if (n == name) {
                    t = text;
                    return;
                }
        }
        out.emplace_back(name, text);
    };

    put(cvp::kGUID, guidText);
    put(cvp::kProgID, r.progId);
    put(cvp::kCLSID, classIdText(r.progId));
    put(cvp::kIsOperatorView, cvp::BoolText(r.operatorView));
    put(cvp::kCaption, r.caption);
    put(cvp::kIsVisibleLable, cvp::BoolText(!r.operatorView));
    put(cvp::kIsDebug, cvp::BoolText(r.watched));

    // A standard property the control does not answer is left out; the rest
    // of the element is still written.
    if (groupBox) {
        put(cvp::kIsVisibleAtRunTime, cvp::BoolText(true));
    } else {
        Variant v;
        std::optional<bool> visible;
        if (control && control->getProperty(orv::proto::DISPID_IsVisibleAtRunTime, v) >= 0) visible = v.to<bool>();
        if (visible) put(cvp::kIsVisibleAtRunTime, cvp::BoolText(*visible));
        else complete = false;

        std::optional<std::string> help;
        if (control && control->getProperty(orv::proto::DISPID_sHelpString, v) >= 0) help = v.to<std::string>();
        if (help) put(cvp::kHelpString, *help);
        else complete = false;
    }
    put(cvp::kWidth, intText(r.rect.width()));
    put(cvp::kHeight, intText(r.rect.height()));
    put(cvp::kLeft, intText(r.rect.left));
    // Counted downwards from the top of the page: the design canvas counts upwards.
    put(cvp::kTop, intText(r.operatorView ? std::int64_t(r.rect.top) : -std::int64_t(r.rect.top)));
    put(cvp::kSortIndex, intText(r.sortIndex));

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
        put(e.name, *text, e.repeatsName);
    }

    if (!complete)
        prompts_->show(model_.mainFrame, kOutdatedText + r.progId + kOutdatedReason, kPromptCaption, PromptService::kOk);
    if (secretLost)
        prompts_->show(model_.mainFrame, kSecretNotStoredText + r.progId, kPromptCaption, PromptService::kOk);
    return complete && !secretLost;
}
