#include "host/persistence/projectwriter.h"

#include <QtGlobal>

#include <algorithm>

#include <openssl/crypto.h>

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

void prefetch(const void* at, std::size_t size) {
    for (std::size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(static_cast<const char*>(at) + offset);
}
// The start of a control: its table pointers and the framework's own members.
constexpr std::size_t kControlPrefetch = std::min<std::size_t>(512, sizeof(COleControl));

// A GUID's text without a string of its own.
struct GuidChars {
    explicit GuidChars(const Guid& guid) { cvp::WriteGuidText(guid, text); }
    std::string_view view() const { return {text, sizeof text}; }
    char text[cvp::kGuidTextSize];
};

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
    // One walk of the table finds the link records in table order (each page's
    // walk would find the same ones, and a project without pages has them
    // too), the records of each page (on its design or its operator view) in
    // table order, and the copies that may be twins.
    std::unordered_map<const PageView*, std::size_t> pageOfView;
    for (std::size_t p = 0; p < model_.pages.size(); ++p) {
        if (model_.pages[p].designView) pageOfView.emplace(model_.pages[p].designView, p);
        if (model_.pages[p].operatorView) pageOfView.emplace(model_.pages[p].operatorView, p);
    }
    std::vector<int> links;
    std::vector<std::vector<int>> pageRecords(model_.pages.size());
    std::vector<std::pair<Guid, int>> copies;
    copies.reserve(std::size_t(model_.RecordCount()));
    for (int i = 0; i < model_.RecordCount(); ++i) {
        const ComponentRecord* r = model_.Record(i);
        if (!r) continue;
        if (r->isLink) {
            links.push_back(i);
            continue;
        }
        if (r->control) copies.emplace_back(r->guid, i);
        if (!r->view || (!r->control && !r->isGroupBox())) continue;
        if (auto it = pageOfView.find(r->view); it != pageOfView.end()) pageRecords[it->second].push_back(i);
    }
    const Twins twins(model_, std::move(copies));

    xml.Declaration();
    xml.Open(cvp::kProject);
    xml.XmlNameAttribute(cvp::kProjectXMLVersion, cvp::kCurrentVersion);
    xml.XmlNameAttribute(cvp::kComponentCount, intText(model_.LiveCount() - std::int64_t(links.size())));
    xml.XmlNameAttribute(cvp::kConnLinkCount, intText(std::int64_t(links.size())));
    xml.XmlNameAttribute(cvp::kCheckConfiguration, cvp::BoolText(s.checkConfiguration));

    xml.Open(cvp::kCompileParams);
    xml.XmlNameAttribute(cvp::kAsDialog, cvp::BoolText(s.asDialog));
    xml.XmlNameAttribute(cvp::kAsFullWindowMax, cvp::BoolText(s.fullWindowMax));
    if (s.compiledMode) {
        xml.XmlNameAttribute(cvp::kCX, intText(s.compiledWidth));
        xml.XmlNameAttribute(cvp::kCY, intText(s.compiledHeight));
    } else {
        xml.XmlNameAttribute(cvp::kCX, s.ribbonCx.value_or(cvp::kDefaultCX));
        xml.XmlNameAttribute(cvp::kCY, s.ribbonCy.value_or(cvp::kDefaultCY));
    }
    xml.XmlNameAttribute(cvp::kSaveConfigOnClose, cvp::BoolText(s.saveConfigOnClose));
    // A designer save makes a new project identity each time; a compiled
    // project keeps the one its program carries.
    writtenGuid_ = s.compiledMode ? s.compiledProjectGuid : cvp::GuidText(Guid::create());
    xml.XmlNameAttribute(cvp::kProjectGUID, writtenGuid_);
    xml.Close();

    std::vector<char> written(std::size_t(model_.RecordCount()), 0);
    for (std::size_t p = 0; p < model_.pages.size(); ++p)
        writePage(xml, model_.pages[p], pageRecords[p], twins, written);
    for (int i : links) writeLink(xml, model_.components[std::size_t(i)]);
    xml.Close();
    return true;
}

ProjectWriter::Twins::Twins(const CCommon& model, std::vector<std::pair<Guid, int>> copies)
    : model_(model), copies_(std::move(copies)), runOf_(std::size_t(model.RecordCount()), 0) {
    std::sort(copies_.begin(), copies_.end());
    std::size_t run = 0;
    for (std::size_t k = 0; k < copies_.size(); ++k) {
        if (copies_[k].first != copies_[run].first) run = k;
        runOf_[std::size_t(copies_[k].second)] = run;
    }
}

// As CCommon::FindTwinIndex: the other live copy with a window of the same
// GUID and ProgID, the one latest in the table when there are more.
int ProjectWriter::Twins::of(int index) const {
    const ComponentRecord& a = model_.components[std::size_t(index)];
    if (a.removed || !a.control || !a.control->handle()) return -1;
    const std::size_t from = runOf_[std::size_t(index)];
    std::size_t to = from;
    while (to < copies_.size() && copies_[to].first == a.guid) ++to;
    for (std::size_t k = to; k-- > from;) {
        const int i = copies_[k].second;
        if (i == index) continue;
        const ComponentRecord& b = model_.components[std::size_t(i)];
        if (b.progId == a.progId && b.control && b.control->handle()) return i;
    }
    return -1;
}

void ProjectWriter::writePage(XmlStreamWriter& xml, const PageRecord& page, const std::vector<int>& records,
                              const Twins& twins, std::vector<char>& written) {
    xml.Open(cvp::kPage);
    xml.XmlNameAttribute(cvp::kPageName, page.name);
    xml.XmlNameAttribute(cvp::kStartVisibility, cvp::BoolText(page.startVisible));
    xml.XmlNameAttribute(cvp::kBackColor, cvp::ColorText(page.backColor));
    xml.XmlNameAttribute(cvp::kForeColor, cvp::ColorText(page.foreColor));
    xml.XmlNameAttribute(cvp::kCoordinateGrid, cvp::BoolText(page.grid));
    xml.XmlNameAttribute(cvp::kPageTop, intText(page.frameRect.top));
    xml.XmlNameAttribute(cvp::kPageBottom, intText(page.frameRect.bottom));
    xml.XmlNameAttribute(cvp::kPageLeft, intText(page.frameRect.left));
    xml.XmlNameAttribute(cvp::kPageRight, intText(page.frameRect.right));

    auto writeOne = [&](int index) {
        const ComponentRecord& r = model_.components[std::size_t(index)];
        written[std::size_t(index)] = 1;
        xml.Open(cvp::kComponent);
        componentAttributes(GuidChars(r.guid).view(), index, attributes_, &xml);
        attributes_.forEach([&](std::string_view name, std::string_view text, bool xmlName) {
            if (xmlName) xml.XmlNameAttribute(name, text);
            else xml.Attribute(name, text);
        });
        xml.Close();
    };
    for (std::size_t k = 0; k < records.size(); ++k) {
        const int i = records[k];
        if (written[std::size_t(i)]) continue;
        // The records lie apart in the table and their controls on the heap:
        // the next ones are asked into the cache while this one is written.
        if (k + 2 < records.size()) prefetch(&model_.components[std::size_t(records[k + 2])], sizeof(ComponentRecord));
        if (k + 1 < records.size())
            if (const COleControl* next = model_.components[std::size_t(records[k + 1])].control.get())
                prefetch(next, kControlPrefetch);
        if (const int twin = twins.of(i); twin >= 0) {
            const ComponentRecord& t = model_.components[std::size_t(twin)];
            prefetch(&t, sizeof t);
            if (t.control) prefetch(t.control.get(), kControlPrefetch);
        }
        writeOne(i);
        // The same component's copy on the other view follows right after.
        const int twin = twins.of(i);
        if (twin >= 0 && !written[std::size_t(twin)]) writeOne(twin);
    }
    xml.Close();
}

void ProjectWriter::writeLink(XmlStreamWriter& xml, const ComponentRecord& link) {
    xml.Open(cvp::kConnectionLink);
    xml.XmlNameAttribute(cvp::kOwnGUID, GuidChars(link.guid).view());
    xml.XmlNameAttribute(cvp::kFirstContNum, intText(link.firstPin));
    xml.XmlNameAttribute(cvp::kFirstContHostGUID, GuidChars(link.link.firstHostGuid).view());
    xml.XmlNameAttribute(cvp::kSecondContNum, intText(link.secondPin));
    xml.XmlNameAttribute(cvp::kSecondContHostGUID, GuidChars(link.link.secondHostGuid).view());
    xml.XmlNameAttribute(cvp::kLinkColor, cvp::ColorText(link.color));
    xml.XmlNameAttribute(cvp::kIsVertical, cvp::BoolText(link.verticalLink));
    xml.Close();
}

bool ProjectWriter::WriteComponentXml(CXmlDocument& doc, const XmlNode& element, const std::string& guidText,
                                      int index) {
    if (!model_.Record(index) || !element) return false;
    Attributes attributes;
    const bool complete = componentAttributes(guidText, index, attributes, nullptr);
    attributes.forEach([&](std::string_view name, std::string_view text, bool) { doc.SetAttribute(element, name, text); });
    return complete;
}

// The text is the end of texts_ from at on.
void ProjectWriter::Attributes::keep(std::string_view name, std::size_t at, bool xmlName, bool repeats) {
    const std::size_t size = texts_.size() - at;
    if (repeats) {
        for (Item& i : items_)
            if (i.name == name) {
                i.at = at;
                i.size = size;
                return;
            }
    }
    items_.push_back({name, at, size, xmlName});
}

void ProjectWriter::Attributes::put(std::string_view name, std::string_view text, bool xmlName, bool repeats) {
    if (direct_) {
        if (xmlName) direct_->XmlNameAttribute(name, text);
        else direct_->Attribute(name, text);
        return;
    }
    const std::size_t at = texts_.size();
    texts_.append(text);
    keep(name, at, xmlName, repeats);
}

void ProjectWriter::Attributes::putInteger(std::string_view name, std::int64_t value) {
    char digits[24];
    put(name, persistence::WriteIntegerText(value, digits));
}

bool ProjectWriter::Attributes::putProperty(std::string_view name, std::string_view typeName, const Variant& value,
                                            bool xmlName, bool repeats) {
    const std::size_t at = texts_.size();
    if (!cvp::AppendProperty(texts_, typeName, value)) return false;
    if (direct_) {
        put(name, std::string_view(texts_).substr(at), xmlName, repeats);
        texts_.resize(at);
    } else {
        keep(name, at, xmlName, repeats);
    }
    return true;
}

// The standard attributes, then the properties; a property whose name
// repeats by design takes the place of the earlier attribute of that name.
bool ProjectWriter::componentAttributes(std::string_view guidText, int index, Attributes& out,
                                        XmlStreamWriter* direct) {
    const ComponentRecord* record = model_.Record(index);
    if (!record) return false;
    const ComponentRecord& r = *record;
    const bool groupBox = r.isGroupBox();
    COleControl* control = r.control.get();
    bool complete = true;
    // The class of the properties is known before anything is written: a
    // property that repeats a name changes an attribute written before it.
    bool repeats = false;
    if (groupBox) properties_.LoadGroupBox(r);
    else repeats = properties_.Prepare(control);
    out.start(repeats ? nullptr : direct);
    auto put = [&](std::string_view name, std::string_view text) { out.put(name, text); };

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

        bool help = false;
        if (control && control->getProperty(orv::proto::DISPID_sHelpString, v) >= 0) {
            if (v.type() == orv::com::VT_BSTR) {
                out.put(cvp::kHelpString, v.str());
                help = true;
            } else if (const std::optional<std::string> text = v.to<std::string>()) {
                out.put(cvp::kHelpString, *text);
                help = true;
            }
        }
        complete = complete && help;
    }
    out.putInteger(cvp::kWidth, r.rect.width());
    out.putInteger(cvp::kHeight, r.rect.height());
    out.putInteger(cvp::kLeft, r.rect.left);
    // Counted downwards from the top of the page: the design canvas counts upwards.
    out.putInteger(cvp::kTop, r.operatorView ? std::int64_t(r.rect.top) : -std::int64_t(r.rect.top));
    out.putInteger(cvp::kSortIndex, r.sortIndex);

    if (!groupBox) properties_.Read();

    bool secretLost = false;
    for (const persistence::PropertyEntry& e : properties_.entries()) {
        if (!e.read) {
            complete = false;
            continue;
        }
        if (!e.secret) {
            out.putProperty(e.name, e.typeName, e.value, e.xmlName, e.repeatsName);  // nothing for a type not written
            continue;
        }
        secretText_.clear();
        if (!cvp::AppendProperty(secretText_, e.typeName, e.value)) continue;
        if (!secrets_) {
            if (!defaultSecrets_) defaultSecrets_.emplace();
            secrets_ = &*defaultSecrets_;
        }
        const std::optional<std::string> text = secrets_->Protect(e.name, secretText_);
        OPENSSL_cleanse(secretText_.data(), secretText_.size());  // the value in the clear is kept no longer
        if (!text) {
            secretLost = true;
            shell_->LogMessage(1, kPersistenceEventId, kSecretNotStoredText + r.progId + "." + e.name);
            continue;
        }
        out.put(e.name, *text, e.xmlName, e.repeatsName);
    }

    if (!complete) {
        shell_->LogMessage(1, kPersistenceEventId, kOutdatedText + r.progId + kOutdatedReason);
        prompts_->show(model_.mainFrame, kOutdatedText + r.progId + kOutdatedReason, kPromptCaption, PromptService::kOk);
    }
    if (secretLost)
        prompts_->show(model_.mainFrame, kSecretNotStoredText + r.progId, kPromptCaption, PromptService::kOk);
    return complete && !secretLost;
}
