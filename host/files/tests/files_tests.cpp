// The file commands with real logic blocks on headless pages: copy and paste
// through "copy.xml", fresh GUIDs, merge, save and open, the close sequence
// and the autosave on the settable clock.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <set>

#include "framework/testing/harness.h"
#include "framework/testing/testcontainer.h"
#include "host/files/filecommands.h"
#include "host/loading/projectloader.h"
#include "host/persistence/projectformat.h"
#include "platform/xml/xmldocument.h"
#include "host/model/tests/testview.h"
#include "platform/registry/store.h"
#include "platform/win/clock.h"
#include "platform/win/window.h"

using namespace orv::files;
using orv::com::Variant;

namespace {

#ifdef COMPONENT_DIR
// Without COMPONENT_DIR there are no logic blocks to load, and the Files fixture then skips its
// tests instead of failing them. The AutosaveName and FileRules tests do not use the fixture and
// run in both cases.
constexpr bool kHaveBlocks = true;
const char* const kComponentDir = COMPONENT_DIR;
#else
constexpr bool kHaveBlocks = false;
const char* const kComponentDir = "";
#endif

const std::string kSumProgId = "ORV.Sum.1";
const std::string kSumClsid = "{2DFD2774-7098-4D12-A7EE-947F36B2413E}";
const std::string kConstProgId = "ORV.Const.1";
const std::string kConstClsid = "{361BA614-B989-4B9F-969A-25CF190D34F6}";
const std::string kA = "{11111111-0000-4000-8000-00000000000A}";
const std::string kB = "{11111111-0000-4000-8000-00000000000B}";
const std::string kC = "{11111111-0000-4000-8000-00000000000C}";

bool registerBlocks(std::string* error) {
    // Both statics are set up once per process: the lambda runs for the first fixture that calls
    // it, and later ones get its stored answer. The text is kept as well, so that each later test
    // reports the same reason.
    static std::string failure;
    static const bool ok = [] {
        for (const char* lib : {"OrvSum", "ORVConst"})
            if (orv::testing::registerComponentLibrary(lib, kComponentDir, &failure).empty()) return false;
        return true;
    }();
    if (!ok && error) *error = failure;
    return ok;
}

std::string component(const std::string& guid, const std::string& progId, const std::string& clsid, bool op,
                      int left, int top) {
    // Caption "c" is a marker: by it the paste test tells a copied caption from one a new
    // component gave itself. op chooses the view, so two calls with one guid and different op
    // values describe a component and its twin.
    return "<Component GUID=\"" + guid + "\" ProgID=\"" + progId + "\" CLSID=\"" + clsid + "\" IsOperatorView=\"" +
           (op ? "True" : "False") + "\" Caption=\"c\" Width=\"62\" height=\"52\" Left=\"" + std::to_string(left) +
           "\" Top=\"" + std::to_string(top) + "\"/>\n";
}

std::string link(const std::string& first, int firstPin, const std::string& second, int secondPin) {
    // Each link made here carries the same ownGUID, ending in EE. The renewal test compares with
    // that value to see that it was replaced, so a change here alone would leave that check
    // passing without meaning.
    return "<ConnectionLink ownGUID=\"{11111111-0000-4000-8000-0000000000EE}\" firstContNum=\"" +
           std::to_string(firstPin) + "\" firstCont_hostGUID=\"" + first + "\" secondContNum=\"" +
           std::to_string(secondPin) + "\" secondCont_hostGUID=\"" + second +
           "\" linkColor=\"32768\" isVertical=\"True\"/>\n";
}

std::string project(const std::string& pageName, const std::string& body, const std::string& links = {}) {
    // Links follow the closing Page tag and so are children of Project, while components are
    // children of their page. The renewal test sorts elements by this nesting. body and links must
    // already be finished XML, as nothing is escaped here.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project ProjectXMLVersion=\"1.1\">\n<Page name=\"" +
           pageName + "\">\n" + body + "</Page>\n" + links + "</Project>\n";
}

// Sum A with its operator twin, a design-only constant B and sum C with its
// twin; links B -> A and A -> C on the design view.
std::string stand(const std::string& pageName = "Стенд") {
    // Tests rely on this order by index: A operator 0, A design 1, B 2, C operator 3, C design 4,
    // then the links B to A (pin 1 to pin 1) and A to C (pin 3 to pin 2). Operator A and C stand
    // 300 apart (100 and 400), which the test of pasting at a point uses.
    return project(pageName,
                   component(kA, kSumProgId, kSumClsid, true, 100, 40) +
                       component(kA, kSumProgId, kSumClsid, false, 200, 300) +
                       component(kB, kConstProgId, kConstClsid, false, 50, 300) +
                       component(kC, kSumProgId, kSumClsid, true, 400, 40) +
                       component(kC, kSumProgId, kSumClsid, false, 500, 300),
                   link(kB, 1, kA, 1) + link(kA, 3, kC, 2));
}

void writeFile(const std::string& path, const std::string& content) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // code under test reads the whole text. A failed open is silent here, so the folder must
    // exist.
    std::ofstream(path, std::ios::binary) << content;
}

class Folder {
public:
    // Two random numbers in the name keep runs at the same time out of each other's files. The
    // three folders are created because the host hands them out as existing ones; missing-folder,
    // which tests use to make a save fail, must not be added.
    Folder() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("corvane-files-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_ / "scada");
        std::filesystem::create_directories(path_ / "config");
        std::filesystem::create_directories(path_ / "projects");
    }
    // The overload with an error code is used because remove_all could otherwise throw out of a
    // destructor and end the whole test program.
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    std::string folder(const std::string& name) const { return (path_ / name).string() + "/"; }

private:
    std::filesystem::path path_;
};

class TestView : public hosttest::ContainerView {
public:
    explicit TestView(bool design) : ContainerView(design, kNoBackColor) {}
};

// The main frame as the loader sees it: pages of headless views.
class Pages : public LoaderHost {
public:
    // Owns the page windows and views, to which the PageRecords in the model hold plain pointers.
    // They sit behind unique_ptr, so the vectors may grow without moving them. CloseProject drops
    // only the model's records: the old views and frames live until Pages goes.
    explicit Pages(CCommon& model) : model_(model) {}
    void LogMessage(int, std::uint32_t, const std::string& text) override { log.push_back(text); }
    void ShowMessage(const std::string& text) override { log.push_back(text); }
    LoaderSettings& settings() override { return settings_; }
    int AddPage(const std::string& name) override {
        auto frame = std::make_unique<orv::win::Window>();
        frame->create(0, {}, 0);
        PageRecord page;
        page.frameWindow = frame->handle();
        page.childFrame = frame.get();
        views.push_back(std::make_unique<TestView>(true));
        page.designView = views.back().get();
        views.push_back(std::make_unique<TestView>(false));
        page.operatorView = views.back().get();
        page.name = name;
        frames_.push_back(std::move(frame));
        model_.pages.push_back(page);
        return int(model_.pages.size()) - 1;
    }
    void CloseProject() override {
        // Records go first, while the page records are still there; the fixture's TearDown keeps
        // the same order.
        model_.RemoveAllRecords();
        model_.pages.clear();
    }
    std::vector<std::string> log;
    std::vector<std::unique_ptr<TestView>> views;

private:
    CCommon& model_;
    LoaderSettings settings_;
    std::vector<std::unique_ptr<orv::win::Window>> frames_;
};

// Answers the save question from a queue; every other box is answered OK.
class Prompts : public PromptService {
public:
    // Each text is kept before an answer is chosen, so shown also holds the plain message boxes,
    // while questions counts only the Yes/No/Cancel box with the question icon (0x3 | 0x20 =
    // 0x23). With no answer queued the question gets Cancel, so a question nobody expected makes
    // the command refuse and the test notices.
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned buttons) override {
        shown.push_back(text);
        if (buttons != (kYesNoCancel | kIconQuestion)) return kIdOk;
        ++questions;
        if (answers.empty()) return kIdCancel;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    std::deque<int> answers;
    std::vector<std::string> shown;
    int questions = 0;
};

// The main frame's window: its timer 18 is the autosave.
class Frame : public orv::win::Window {
public:
    std::function<void(std::uintptr_t)> onTimer;
    orv::win::LRESULT defaultHandler(orv::win::UINT message, orv::win::WPARAM wParam, orv::win::LPARAM lParam) override {
        if (message == orv::win::WM_TIMER && onTimer) {
            onTimer(wParam);
            return 0;
        }
        return Window::defaultHandler(message, wParam, lParam);
    }
};

class Host : public FilesHost {
public:
    // folder_ is a reference, so the Folder must outlive the host. The loader gets the same Pages
    // object as its host, which is why tests find its messages in pages.log.
    Host(CCommon& model, Pages& pages, const Folder& folder) : model_(model), loader_(model, pages), folder_(folder) {}
    orv::win::HWND frameWindow() const override { return frame ? frame->handle() : 0; }
    // Dialogs are answered from files in the order queued, and an empty queue is a cancelled
    // dialog. The request is recorded before the answer, so title, filters and start folder can be
    // checked for a cancelled one too.
    std::string ChooseFile(const FileDialog& dialog) override {
        dialogs.push_back(dialog);
        if (files.empty()) return {};
        std::string f = files.front();
        files.pop_front();
        return f;
    }
    void SetTitle(const std::string& t) override { title = t; }
    bool busy() const override { return busyFlag; }
    void SetBusy(bool b) override { busyFlag = b; }
    std::string scadaFolder() const override { return folder_.folder("scada"); }
    std::string configFolder() const override { return folder_.folder("config"); }
    std::string projectsFolder() const override { return folder_.folder("projects"); }
    ProjectLoader& loader() override { return loader_; }
    // The newest page counts as active, and operatorActive picks its view. Without pages the
    // answer keeps page -1, the case in which paste must create nothing.
    ActivePage activePage(const CCommon& model) const override {
        return model.pages.empty() ? ActivePage{} : ActivePage{int(model.pages.size()) - 1, operatorActive};
    }
    // Counts the call and leaves model.running alone. A test that finds running false after
    // OnClose therefore sees the work of the command, not of this host.
    void StopRunForClose() override { ++runStops; }
    bool compiledProject() const override { return compiled; }
    bool saveConfigOnClose() const override { return saveConfig; }
    std::string programFile() const override { return program; }
    int configurationNumber() const override { return 7; }
    std::string compiledProjectFile() const override { return extracted; }
    // Restart and exit are only counted, so the test process goes on after close all and can look
    // at the emptied model.
    void RestartProgram() override { ++restarts; }
    void ExitProcess(int) override { ++exits; }
    void AddToSavedSelection(int, bool, int index) override { savedSelection.push_back(index); }

    std::unique_ptr<Frame> frame;
    std::deque<std::string> files;
    std::vector<FileDialog> dialogs;
    std::string title;
    bool busyFlag = false;
    bool operatorActive = false;
    bool compiled = false;
    bool saveConfig = false;
    std::string program;
    std::string extracted;
    int runStops = 0;
    int restarts = 0;
    int exits = 0;
    std::vector<int> savedSelection;

private:
    CCommon& model_;
    ProjectLoader loader_;
    const Folder& folder_;
};

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip comes before the blocks are registered, as there is no folder to take them
        // from. Deleting the profile key at the end gives each test an empty LastPath and recent
        // list; otherwise a path saved by one test would become the start folder or the File1 of
        // the next.
        if (!kHaveBlocks) GTEST_SKIP() << "the logic blocks are not built";
        std::string error;
        ASSERT_TRUE(registerBlocks(&error)) << error;
        orv::registry::Store::instance().deleteKey(std::string(orv::registry::kProfileKey));
    }
    void TearDown() override {
        // Members are destroyed in reverse order, so pages with its views and frames goes before
        // model. Emptying the model here keeps it from holding pointers to objects that are gone
        // when its own turn comes.
        model.RemoveAllRecords();
        model.pages.clear();
    }

    // Loads a project text as the open project (its path is path).
    void open(const std::string& text, const std::string& path) {
        // Goes straight to the loader, past the save question and the recent list. path is only
        // stored, so tests may give one such as /stand/a.cvp that need not exist. The flag is
        // cleared last so that the project starts as saved, whatever the load did to it.
        const std::string file = folder / "source.cvp";
        writeFile(file, text);
        ASSERT_TRUE(host.loader().OpenProjectXml(file));
        model.projectPath = path;
        model.modified = false;
    }

    std::vector<int> components() const {
        // Live records that are not links, in rising index order. The paste tests depend on that
        // order when they take pasted[0] as the first component of the clipboard file.
        std::vector<int> out;
        for (int i = 0; i < model.RecordCount(); ++i)
            if (model.IsLiveIndex(i) && !model.components[std::size_t(i)].isLink) out.push_back(i);
        return out;
    }
    std::vector<int> links() const {
        std::vector<int> out;
        for (int i = 0; i < model.RecordCount(); ++i)
            if (model.IsLiveIndex(i) && model.components[std::size_t(i)].isLink) out.push_back(i);
        return out;
    }
    // The live record with guid on the given view.
    int recordOf(const std::string& guid, bool operatorView) const {
        for (int i : components())
            if (model.components[std::size_t(i)].guid.toString() == guid &&
                model.components[std::size_t(i)].operatorView == operatorView)
                return i;
        return -1;
    }
    void select(std::initializer_list<int> indices) {
        model.selection.clear();
        for (int i : indices) model.selection.push_back(i);
    }

    // The order of these members matters: the later ones take references to the earlier ones, and
    // folder, as the first, is removed from disk last. Moving pages below host, for example, would
    // hand the loader an object not yet constructed.
    Folder folder;
    CCommon model;
    Pages pages{model};
    Prompts prompts;
    Host host{model, pages, folder};
    FileCommands commands{model, prompts, host};
};

struct Element {
    std::string name;
    std::map<std::string, std::string> a;
};
std::vector<Element> elementsOf(const std::string& path) {
    // Looks at the direct children of the root alone, which suits the clipboard file, where no
    // Page element lies between. An absent attribute gets no map entry, so a.at() in a test throws
    // and fails it. An unreadable file gives an empty list.
    CXmlDocument doc;
    std::vector<Element> out;
    if (!doc.Load(path)) return out;
    for (XmlNode c = doc.GetFirstChild(doc.GetRoot()); c; c = doc.GetNextSibling(c)) {
        Element e{doc.GetNodeName(c), {}};
        for (const char* n : {"GUID", "IsOperatorView", "Left", "Top", "ProgID", "ownGUID", "firstCont_hostGUID",
                              "secondCont_hostGUID", "firstContNum", "secondContNum", "isVertical"}) {
            Variant v;
            if (doc.GetAttribute(c, n, v)) e.a[n] = v.to<std::string>().value_or("");
        }
        out.push_back(std::move(e));
    }
    return out;
}

// ---- copy and paste ------------------------------------------------------------------------------

TEST_F(Files, CopyOfADesignComponentWritesItsOperatorTwinFirstUnderOneNewGuid) {
    open(stand(), "/stand/a.cvp");
    const int designA = recordOf(kA, false);
    ASSERT_GE(designA, 0);
    // One design record is selected, yet two elements are expected, since the operator twin is
    // taken along. It is written first so that a paste, reading in file order, can join the design
    // copy to a twin that already exists.
    select({designA});
    EXPECT_TRUE(commands.CanCopy());
    commands.OnEditCopy();

    const auto elements = elementsOf(commands.ClipboardFile());
    ASSERT_EQ(elements.size(), 2u);  // no link: neither B nor C was selected
    EXPECT_EQ(elements[0].name, "Component");
    EXPECT_EQ(elements[0].a.at("IsOperatorView"), "True");
    EXPECT_EQ(elements[1].a.at("IsOperatorView"), "False");
    EXPECT_EQ(elements[0].a.at("GUID"), elements[1].a.at("GUID"));
    EXPECT_NE(elements[0].a.at("GUID"), kA);
    EXPECT_EQ(elements[0].a.at("GUID").size(), 38u);
    EXPECT_EQ(elements[0].a.at("ProgID"), kSumProgId);
}

TEST_F(Files, CopyKeepsOnlyLinksWithBothEndsSelected) {
    open(stand(), "/stand/a.cvp");
    select({recordOf(kA, false), recordOf(kC, false)});
    commands.OnEditCopy();
    const auto elements = elementsOf(commands.ClipboardFile());
    // Two selected components with their twins give four elements, and the one link between them
    // is the fifth. The order is A operator, A design, C operator, C design, link, so elements 1
    // and 3 stand for A and C below.
    ASSERT_EQ(elements.size(), 5u);
    std::set<std::string> guids;
    for (int i = 0; i < 4; ++i) guids.insert(elements[std::size_t(i)].a.at("GUID"));
    EXPECT_EQ(guids.size(), 2u);
    const Element& l = elements[4];
    EXPECT_EQ(l.name, "ConnectionLink");
    // A -> C with the copies' new GUIDs; B -> A (B not selected) stayed behind.
    EXPECT_EQ(l.a.at("firstCont_hostGUID"), elements[1].a.at("GUID"));
    EXPECT_EQ(l.a.at("secondCont_hostGUID"), elements[3].a.at("GUID"));
    EXPECT_EQ(l.a.at("firstContNum"), "3");
    EXPECT_EQ(l.a.at("secondContNum"), "2");
    EXPECT_EQ(l.a.at("isVertical"), "True");
}

TEST_F(Files, PastingTwiceMakesFreshObjectsAt25And50) {
    open(stand(), "/stand/a.cvp");
    select({recordOf(kA, false), recordOf(kC, false)});
    commands.OnEditCopy();
    const int linksBefore = int(links().size());
    const ModelRect opA = model.components[std::size_t(recordOf(kA, true))].rect;

    std::set<std::string> seen{kA, kB, kC};
    for (int paste = 1; paste <= 2; ++paste) {
        SCOPED_TRACE(paste);
        // New records get indices from here on, so i >= first separates this paste from the stand
        // and from the paste before it.
        const int first = model.RecordCount();
        commands.OnEditPaste();
        EXPECT_EQ(commands.pasteCounter(), paste);
        std::vector<int> pasted;
        for (int i : components())
            if (i >= first) pasted.push_back(i);
        ASSERT_EQ(pasted.size(), 4u);
        // Operator copies first in the file, so each design copy is joined to its pasted twin.
        std::set<std::string> fresh;
        for (int i : pasted) {
            const ComponentRecord& r = model.components[std::size_t(i)];
            fresh.insert(r.guid.toString());
            if (!r.operatorView) {
                const int twin = model.FindTwinIndex(i);
                ASSERT_GE(twin, first);
                EXPECT_EQ(r.twin, model.components[std::size_t(twin)].control.get());
            }
        }
        ASSERT_EQ(fresh.size(), 2u);
        // insert().second is false for a GUID already in seen, which holds the three originals and
        // the copies of the round before. The second paste of the same clipboard file must
        // therefore not repeat the GUIDs of the first.
        for (const std::string& g : fresh) EXPECT_TRUE(seen.insert(g).second) << "GUID used before: " << g;
        // The pasted operator copy of A stands 25 per paste to the right and down.
        const ModelRect& r = model.components[std::size_t(pasted[0])].rect;
        // The offset comes from the paste counter and is measured from the copied position, not
        // from the last paste: with A at left 100 the copies stand at 125 and 150.
        EXPECT_EQ(r.left, opA.left + 25 * paste);
        EXPECT_EQ(r.top, opA.top + 25 * paste);
        // The link between the pasted copies is made again.
        EXPECT_EQ(int(links().size()), linksBefore + paste);
        // links() rises by index, so the last one is the link this paste made. Its hosts must be
        // among the fresh GUIDs; a link to an original would show that the references were not
        // renewed along with the components.
        const ComponentRecord& l = model.components[std::size_t(links().back())];
        EXPECT_TRUE(fresh.count(l.link.firstHostGuid.toString()));
        EXPECT_TRUE(fresh.count(l.link.secondHostGuid.toString()));
        EXPECT_TRUE(l.verticalLink);
        // The design copies are the selection of the (design) active view; the operator ones are saved.
        ASSERT_EQ(model.selection.size(), 2u);
        for (int i : model.selection) EXPECT_FALSE(model.components[std::size_t(i)].operatorView);
        EXPECT_TRUE(model.modified);
        // Each pasted copy is a new component: it has the caption it gave
        // itself, not the copied one's, and its help text follows it.
        for (int i : pasted) {
            const ComponentRecord& r = model.components[std::size_t(i)];
            EXPECT_NE(r.caption, "c") << i;
            orv::com::Variant caption, help;
            r.control->getProperty(orv::proto::DISPID_Caption, caption);
            r.control->getProperty(orv::proto::DISPID_sHelpString, help);
            EXPECT_EQ(caption.to<std::string>().value_or(""), r.caption) << i;
            EXPECT_NE(help.to<std::string>().value_or("c"), "c") << i;
        }
    }
    // What was copied keeps its own.
    EXPECT_EQ(model.components[std::size_t(recordOf(kA, false))].caption, "c");
}

TEST_F(Files, PasteAtAPointMovesTheActiveViewsCopiesAroundThePoint) {
    open(stand(), "/stand/a.cvp");
    select({recordOf(kA, false), recordOf(kC, false)});
    commands.OnEditCopy();
    // The point applies to copies on the active view. Making that the operator view lets one paste
    // show both rules: operator copies move to the point, design copies by the counter.
    host.operatorActive = true;
    const int first = model.RecordCount();
    commands.OnPasteAt(1000, 700);
    std::vector<const ComponentRecord*> pasted;
    for (int i : components())
        if (i >= first) pasted.push_back(&model.components[std::size_t(i)]);
    ASSERT_EQ(pasted.size(), 4u);
    // Operator A (the reference) lands on the point; operator C keeps its distance to it.
    EXPECT_EQ(pasted[0]->rect.left, 1000);
    EXPECT_EQ(pasted[0]->rect.top, 700);
    EXPECT_EQ(pasted[2]->rect.left, 1000 + 300);
    // The design copies move by the counter only.
    const ModelRect designA = model.components[std::size_t(recordOf(kA, false))].rect;
    // This is the first paste, so the offset is 25: the design copy goes from 200 to 225 and the
    // point at 1000 has no say in it.
    EXPECT_EQ(pasted[1]->rect.left, designA.left + 25);
}

TEST_F(Files, PasteWithoutAnActivePageCreatesNothing) {
    // There is no page and nothing to copy. The counter still goes up to 1, so it counts paste
    // commands and not pasted objects. The modified flag must stay down, or closing would ask
    // about a project nobody changed.
    select({});
    commands.OnEditCopy();
    commands.OnEditPaste();
    EXPECT_EQ(model.RecordCount(), 0);
    EXPECT_EQ(commands.pasteCounter(), 1);
    EXPECT_FALSE(model.modified);
}

// ---- fresh GUIDs and merge -----------------------------------------------------------------------

TEST_F(Files, RenewedProjectKeepsTwinsSharedAndLinksOnTheirComponents) {
    const std::string source = folder / "stand.cvp";
    const std::string renewed = folder / "renewed.cvp";
    writeFile(source, stand());
    ASSERT_TRUE(commands.RenewProjectGuids(source, renewed));
    // Both flags must be down again after the renewal: a busy flag left up would make OnClose
    // refuse to close.
    EXPECT_FALSE(model.loading);
    EXPECT_FALSE(host.busyFlag);

    CXmlDocument doc;
    ASSERT_TRUE(doc.Load(renewed));
    std::vector<std::string> components;
    std::vector<std::map<std::string, std::string>> linkAttributes;
    for (XmlNode c = doc.GetFirstChild(doc.GetRoot()); c; c = doc.GetNextSibling(c)) {
        if (doc.GetNodeName(c) == "Page") {
            for (XmlNode k = doc.GetFirstChild(c); k; k = doc.GetNextSibling(k)) {
                Variant v;
                doc.GetAttribute(k, "GUID", v);
                components.push_back(v.to<std::string>().value_or(""));
            }
        } else {
            std::map<std::string, std::string> m;
            for (const char* n : {"ownGUID", "firstCont_hostGUID", "secondCont_hostGUID"}) {
                Variant v;
                doc.GetAttribute(c, n, v);
                m[n] = v.to<std::string>().value_or("");
            }
            linkAttributes.push_back(m);
        }
    }
    ASSERT_EQ(components.size(), 5u);
    EXPECT_EQ(components[0], components[1]);  // A and its twin
    EXPECT_EQ(components[3], components[4]);  // C and its twin
    for (const std::string& g : components)
        for (const std::string& old : {kA, kB, kC}) EXPECT_NE(g, old);
    ASSERT_EQ(linkAttributes.size(), 2u);
    // Index 2 is B, 0 is A and 3 is C, so the links still run B to A and A to C. A component and
    // the links that name it share one old GUID and must get the same new one; a separate new GUID
    // for each attribute would tear the links off.
    EXPECT_EQ(linkAttributes[0]["firstCont_hostGUID"], components[2]);
    EXPECT_EQ(linkAttributes[0]["secondCont_hostGUID"], components[0]);
    EXPECT_EQ(linkAttributes[1]["firstCont_hostGUID"], components[0]);
    EXPECT_EQ(linkAttributes[1]["secondCont_hostGUID"], components[3]);
    // The two links had one own GUID: it is renewed once, like a shared component GUID.
    EXPECT_NE(linkAttributes[0]["ownGUID"], "{11111111-0000-4000-8000-0000000000EE}");
}

TEST_F(Files, PasteLinksOnlyDeclaredPinsAndSaysHowManyItLeftOut) {
    open(stand(), "/stand/a.cvp");
    select({recordOf(kA, false), recordOf(kC, false)});
    commands.OnEditCopy();
    std::string text;
    {
        std::ifstream in(commands.ClipboardFile(), std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The clipboard holds a single link, A pin 3 to C pin 2, so this text marks that link. Pin 99
    // is one the block does not declare: the paste must leave the link out, and the log must say
    // so in one line with the count 1.
    const std::string pin = "secondContNum=\"2\"";
    ASSERT_NE(text.find(pin), std::string::npos);
    text.replace(text.find(pin), pin.size(), "secondContNum=\"99\"");
    writeFile(commands.ClipboardFile(), text);
    const std::size_t linksBefore = links().size();
    // Emptied so that messages from loading the stand cannot be counted as messages of the paste.
    pages.log.clear();
    commands.OnEditPaste();
    EXPECT_EQ(links().size(), linksBefore);
    EXPECT_EQ(std::count_if(pages.log.begin(), pages.log.end(),
                            [](const std::string& l) { return l.find("связей не восстановлено: 1") != std::string::npos; }),
              1);
}

TEST_F(Files, AClipboardOrMergedFileThatIsNoFileOrAboveTheBoundIsRefusedAtOnce) {
    open(stand(), "/stand/a.cvp");
    const int records = model.RecordCount();
    const auto start = std::chrono::steady_clock::now();
    // copy.xml as a FIFO without a writer.
    std::filesystem::remove(commands.ClipboardFile());
    // Opening a FIFO for reading normally waits until someone opens it for writing, so the paste
    // has to find out what kind of file it has first. One that simply opened the clipboard file
    // would hang here.
    ASSERT_EQ(::mkfifo(commands.ClipboardFile().c_str(), 0600), 0);
    commands.OnEditPaste();
    EXPECT_EQ(model.RecordCount(), records);
    std::filesystem::remove(commands.ClipboardFile());
    // Merged files: a FIFO, a device, a file above the project's bound.
    const std::string fifo = folder / "fifo.cvp", big = folder / "big.cvp";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    writeFile(big, stand("Большая"));
    // One byte above kMaxFileBytes, made by stretching the file instead of writing that much.
    // /dev/zero covers the other side: it reports no size and never ends, so a check of the
    // reported size alone would not stop a read of it.
    std::filesystem::resize_file(big, ProjectLoader::kMaxFileBytes + 1);
    for (const std::string& path : {fifo, std::string("/dev/zero"), big}) {
        SCOPED_TRACE(path);
        // Emptied for each path, so that the comparison below demands one error box per file and
        // no second one.
        prompts.shown.clear();
        host.files.push_back(path);
        commands.OnMergeProjects();
        EXPECT_EQ(model.pages.size(), 1u);
        EXPECT_EQ(model.RecordCount(), records);
        EXPECT_EQ(prompts.shown, std::vector<std::string>{kXmlError});
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
}

TEST_F(Files, UnreadableSourceIsReportedAndNothingIsWritten) {
    const std::string source = folder / "broken.cvp";
    // The element is never finished, so the source does not parse. The target must not appear at
    // all, not even empty, or a later step could take it for a result.
    writeFile(source, "<Project");
    EXPECT_FALSE(commands.RenewProjectGuids(source, folder / "out.cvp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "out.cvp"));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0], kXmlError);
    EXPECT_FALSE(model.loading);
    EXPECT_FALSE(host.busyFlag);
}

TEST_F(Files, MergeAddsThePagesDeletesTheWorkFileAndKeepsTheProjectPath) {
    open(stand(), "/stand/a.cvp");
    const std::string other = folder / "other.cvp";
    writeFile(other, stand("Другая"));
    host.files.push_back(other);
    EXPECT_TRUE(commands.CanMerge());
    commands.OnMergeProjects();

    ASSERT_EQ(model.pages.size(), 2u);
    EXPECT_EQ(model.pages[1].name, "Другая");
    // Two projects of five components and two links each. Both files use the same GUIDs, so the
    // added one needs fresh ones first; otherwise two different components would share one GUID.
    EXPECT_EQ(components().size(), 10u);
    EXPECT_EQ(links().size(), 4u);
    EXPECT_FALSE(std::filesystem::exists(commands.MergeWorkFile()));
    EXPECT_EQ(model.projectPath, "/stand/a.cvp");
    // The combination is in no file yet.
    EXPECT_TRUE(model.modified);
    ASSERT_EQ(host.dialogs.size(), 1u);
    EXPECT_EQ(host.dialogs[0].title, "Открытие файла");
    EXPECT_EQ(host.dialogs[0].filters.size(), 2u);
}

TEST_F(Files, CancelledOrFailedMergeChangesNothing) {
    open(stand(), "/stand/a.cvp");
    model.modified = true;
    commands.OnMergeProjects();  // cancelled
    EXPECT_EQ(model.projectPath, "/stand/a.cvp");
    EXPECT_TRUE(model.modified);

    // A stale work file of an earlier merge is never loaded in place of an unreadable file.
    writeFile(commands.MergeWorkFile(), stand("Старая"));
    writeFile(folder / "broken.cvp", "not xml");
    host.files.push_back(folder / "broken.cvp");
    commands.OnMergeProjects();
    EXPECT_EQ(model.pages.size(), 1u);
    EXPECT_EQ(model.projectPath, "/stand/a.cvp");
    // The work file is gone after the failure too. Had it stayed, its readable project could be
    // loaded in place of the file the user chose.
    EXPECT_FALSE(std::filesystem::exists(commands.MergeWorkFile()));
}

// ---- save and open -------------------------------------------------------------------------------

TEST_F(Files, SaveClearsTheModifiedFlagOnlyAfterASuccessfulWrite) {
    // An empty path, like the untitled name further down, makes Save ask for a name. No file is
    // queued yet, so the dialog counts as cancelled and the save as not done.
    open(stand(), "");
    model.modified = true;
    // No path: Save As, cancelled.
    EXPECT_FALSE(commands.OnFileSave());
    EXPECT_TRUE(model.modified);
    EXPECT_EQ(host.dialogs.back().title, "Сохранение файла");
    EXPECT_TRUE(host.dialogs.back().save);

    // A file that cannot be written: the user is told, the project stays modified.
    model.projectPath = folder / "missing-folder/a.cvp";
    const std::size_t told = prompts.shown.size();
    EXPECT_FALSE(commands.OnFileSave());
    EXPECT_TRUE(model.modified);
    ASSERT_EQ(prompts.shown.size(), told + 1);
    EXPECT_NE(prompts.shown.back().find("Невозможно сохранить файл проекта!"), std::string::npos);
    EXPECT_NE(prompts.shown.back().find("missing-folder/a.cvp"), std::string::npos);

    model.projectPath = folder / "a.cvp";
    EXPECT_TRUE(commands.OnFileSave());
    EXPECT_FALSE(model.modified);
    EXPECT_TRUE(std::filesystem::exists(folder / "a.cvp"));

    // An untitled project is saved under a name the user gives, never as "Без Имени".
    model.projectPath = kUntitled;
    model.modified = true;
    host.files.push_back(folder / "named");
    // The chosen name has no extension and becomes named.cvp. Save clears the flag after going
    // through Save As, although Save As called on its own leaves it set, as the next test shows.
    EXPECT_TRUE(commands.OnFileSave());
    EXPECT_EQ(model.projectPath, folder / "named.cvp");
    EXPECT_TRUE(std::filesystem::exists(folder / "named.cvp"));
    EXPECT_FALSE(std::filesystem::exists(std::string(kUntitled) + ".cvp"));
    EXPECT_FALSE(model.modified);
}

TEST_F(Files, SaveAsAppendsTheExtensionOnlyWhenTheNameHasNone) {
    open(stand(), "/stand/a.cvp");
    model.modified = true;
    struct Case {
        std::string chosen, written;
    };
    for (const Case& c : {Case{folder / "test", folder / "test.cvp"}, Case{folder / "test.cvp.bak", folder / "test.cvp.bak"}}) {
        SCOPED_TRACE(c.chosen);
        host.files.push_back(c.chosen);
        EXPECT_TRUE(commands.OnFileSaveAs());
        EXPECT_EQ(model.projectPath, c.written);
        EXPECT_EQ(host.title, c.written);
        EXPECT_TRUE(std::filesystem::exists(c.written));
        // LastPath keeps the name as it was chosen, before .cvp is added: the first round stores a
        // path ending in test, not test.cvp, and the second dialog starts from that text.
        EXPECT_EQ(orv::registry::Store::instance().getString(orv::registry::kProfileKey, "LastPath"), c.chosen);
    }
    EXPECT_TRUE(model.modified);  // Save As leaves the flag alone
    // Each dialog starts at the file chosen last.
    EXPECT_EQ(host.dialogs.back().startFolder, folder / "test");
}

TEST_F(Files, CancelledOpenKeepsTheModifiedFlag) {
    open(stand(), "/stand/a.cvp");
    model.modified = true;
    commands.OnFileOpen();
    EXPECT_TRUE(model.modified);
    // LastPath is empty because SetUp deleted the profile key, so the dialog falls back to the
    // host's projects folder.
    EXPECT_EQ(host.dialogs.back().startFolder, folder.folder("projects"));
}

TEST_F(Files, OpenOverAModifiedSingleComponentAsksFirst) {
    // A project of one component is the edge of the open rules: opening replaces it, while a
    // project with several components is added to. Since the replacement drops the old project,
    // the question has to come even for a single component.
    open(project("Стенд", component(kB, kConstProgId, kConstClsid, false, 10, 10)), "/stand/one.cvp");
    model.modified = true;
    const std::string file = folder / "stand.cvp";
    writeFile(file, stand("Другая"));

    host.files.push_back(file);
    prompts.answers = {kIdCancel};
    commands.OnFileOpen();
    EXPECT_EQ(prompts.questions, 1);
    EXPECT_EQ(model.LiveCount(), 1);
    EXPECT_EQ(model.projectPath, "/stand/one.cvp");
    EXPECT_TRUE(model.modified);

    host.files.push_back(file);
    prompts.answers = {kIdNo};
    commands.OnFileOpen();
    ASSERT_EQ(model.pages.size(), 1u);
    EXPECT_EQ(model.pages[0].name, "Другая");
    EXPECT_EQ(model.projectPath, file);
    EXPECT_FALSE(model.modified);
    // The project that was open is on the recent list below the one opened now.
    EXPECT_EQ(orv::registry::Profile().getString(kRecentSection, "File1"), file);
    EXPECT_EQ(orv::registry::Profile().getString(kRecentSection, "File2"), "/stand/one.cvp");
}

TEST_F(Files, OpenOnTheDefaultPageReplacesItAndOpenIntoAProjectKeepsItsPath) {
    pages.AddPage("Страница 1");  // the untouched default project
    const std::string file = folder / "stand.cvp";
    writeFile(file, stand());
    // The page has no components and the project is not modified, so no question may come up: no
    // answer is queued, and a question would get Cancel and keep the old page.
    host.files.push_back(file);
    commands.OnFileOpen();
    EXPECT_EQ(model.pages.size(), 1u);
    EXPECT_EQ(model.pages[0].name, "Стенд");
    EXPECT_EQ(model.projectPath, file);
    EXPECT_EQ(host.title, file);
    EXPECT_FALSE(model.modified);
    EXPECT_EQ(orv::registry::Profile().getString(kRecentSection, "File1"), file);

    // Into a project with several components: added, and the open project's path stays.
    const std::string other = folder / "other.cvp";
    writeFile(other, stand("Другая"));
    host.files.push_back(other);
    commands.OnFileOpen();
    EXPECT_EQ(model.pages.size(), 2u);
    EXPECT_EQ(model.projectPath, file);
    EXPECT_TRUE(model.modified);
}

TEST_F(Files, ShellOpenAndCloseAllAskBeforeDroppingAModifiedProject) {
    open(stand(), "/stand/a.cvp");
    const std::string other = folder / "other.cvp";
    writeFile(other, stand("Другая"));
    model.modified = true;

    prompts.answers = {kIdCancel};
    // questions runs on through the test: 1 for this Cancel, 2 for the close all with no answer
    // queued, 3 for the No. It must still be 3 after the last close all, when nothing was
    // modified.
    EXPECT_FALSE(commands.OpenProjectFile(other));
    EXPECT_EQ(prompts.questions, 1);
    EXPECT_EQ(model.projectPath, "/stand/a.cvp");
    EXPECT_EQ(model.pages[0].name, "Стенд");

    commands.OnCloseAllWindows();  // the queue is empty: the box was closed
    EXPECT_EQ(prompts.questions, 2);
    EXPECT_EQ(host.restarts, 0);
    EXPECT_EQ(components().size(), 5u);

    prompts.answers = {kIdNo};
    // PostOpenProject keeps its default false here, so the message is handled before the call
    // returns and the result can be checked at once. The single page shows that this way of
    // opening replaces even a project with several components, where OnFileOpen would add to it.
    EXPECT_TRUE(commands.OpenProjectFile(other));
    ASSERT_EQ(model.pages.size(), 1u);
    EXPECT_EQ(model.pages[0].name, "Другая");
    EXPECT_EQ(model.projectPath, other);
    EXPECT_EQ(host.title, other);
    EXPECT_FALSE(model.modified);

    // Not modified: no question.
    commands.OnCloseAllWindows();
    EXPECT_EQ(prompts.questions, 3);
    EXPECT_EQ(host.restarts, 1);
    EXPECT_EQ(host.exits, 1);
    EXPECT_TRUE(model.pages.empty());
    EXPECT_EQ(model.projectPath, kUntitled);
    EXPECT_EQ(orv::registry::Profile().getString(kRecentSection, "File1"), other);
}

TEST_F(Files, AFileTheLoaderCannotReadLeavesTheOpenProjectWithItsPath) {
    open(stand(), folder / "a.cvp");
    const std::string broken = folder / "broken.cvp";
    writeFile(broken, "<?xml version=\"1.0\"?>\n<Project><Page name=\"x\">");
    for (const std::string& path : {broken, folder / "missing.cvp"}) {
        SCOPED_TRACE(path);
        pages.log.clear();
        // True although the load fails: the answer only says that the save question did not stop
        // the open. The failure shows in the log and in the project that stays.
        EXPECT_TRUE(commands.OpenProjectFile(path));
        ASSERT_EQ(model.pages.size(), 1u);
        EXPECT_EQ(model.pages[0].name, "Стенд");
        EXPECT_EQ(components().size(), 5u);
        // A later save goes to the open project's own file, not over the one that failed.
        EXPECT_EQ(model.projectPath, folder / "a.cvp");
        // Reported (a box and the log).
        EXPECT_TRUE(std::any_of(pages.log.begin(), pages.log.end(),
                                [](const std::string& line) { return line.starts_with(ProjectLoader::kXmlError); }))
            << ::testing::PrintToString(pages.log);
    }
    // The message alone does not know the open project's path: the project stays, untitled.
    model.projectPath = broken;
    // Called directly, the message has no remembered path of the project being replaced, and
    // model.projectPath already names the broken file. Going back to untitled makes the next save
    // ask for a name; keeping the path would write the open project over that file.
    EXPECT_FALSE(commands.OnOpenProjectMessage(0));
    EXPECT_EQ(components().size(), 5u);
    EXPECT_EQ(model.projectPath, kUntitled);

    // A readable file replaces the project and goes to the top of the recent list.
    const std::string other = folder / "other.cvp";
    writeFile(other, stand("Другая"));
    EXPECT_TRUE(commands.OpenProjectFile(other));
    EXPECT_EQ(model.pages[0].name, "Другая");
    EXPECT_EQ(orv::registry::Profile().getString(kRecentSection, "File1"), other);
}

// ---- closing -------------------------------------------------------------------------------------

TEST_F(Files, CloseOfAModifiedOneComponentProjectAsks) {
    open(project("Стенд", component(kB, kConstProgId, kConstClsid, false, 10, 10)), folder / "one.cvp");
    ASSERT_EQ(model.LiveCount(), 1);
    model.modified = true;
    // Put there to show that the work files are removed before the question is asked, so even a
    // cancelled close costs the user the copied objects.
    writeFile(commands.ClipboardFile(), "<CopyObjects/>");

    prompts.answers = {kIdCancel};
    EXPECT_FALSE(commands.OnClose());
    EXPECT_EQ(prompts.questions, 1);
    EXPECT_EQ(model.LiveCount(), 1);
    EXPECT_TRUE(model.modified);
    // The work files are gone already.
    EXPECT_FALSE(std::filesystem::exists(commands.ClipboardFile()));

    // Yes, and the save fails: the window stays open.
    model.projectPath = folder / "missing-folder/one.cvp";
    // Yes leads to a save into a folder that does not exist. Its failure must count like Cancel;
    // closing here would lose the project the user asked to keep.
    prompts.answers = {kIdYes};
    EXPECT_FALSE(commands.OnClose());
    EXPECT_TRUE(model.modified);

    // Yes, and the save works.
    model.projectPath = folder / "one.cvp";
    prompts.answers = {kIdYes};
    EXPECT_TRUE(commands.OnClose());
    EXPECT_FALSE(model.modified);
    EXPECT_TRUE(std::filesystem::exists(folder / "one.cvp"));
    EXPECT_EQ(orv::registry::Profile().getString(kRecentSection, "File1"), folder / "one.cvp");
}

TEST_F(Files, CloseOfAnUnmodifiedProjectDoesNotAskAndARunIsStoppedFirst) {
    open(stand(), "/stand/a.cvp");
    // Only the flag is set, and the project is not modified. The run must be ended on close even
    // when there is nothing to save.
    model.running = true;
    EXPECT_TRUE(commands.OnClose());
    EXPECT_EQ(prompts.questions, 0);
    EXPECT_EQ(host.runStops, 1);
    EXPECT_FALSE(model.running);
}

TEST_F(Files, CloseKeepsAProjectWhosePathHoldsTmpAndRemovesOnlyTheExtractedFile) {
    // The name holds .tmp in the middle but ends in .cvp. What may be removed is the path the host
    // names as extracted, so a look for .tmp inside the project's own path would delete the user's
    // work here.
    const std::string project = folder / "stand.tmp.cvp";
    writeFile(project, stand());
    open(stand(), project);
    host.extracted = folder / "extracted.tmp";
    writeFile(host.extracted, "x");
    EXPECT_TRUE(commands.OnClose());
    EXPECT_TRUE(std::filesystem::exists(project));
    EXPECT_FALSE(std::filesystem::exists(host.extracted));

    // A configuration file is never removed as an extracted project.
    host.extracted = folder / "prog7.ccfg";
    writeFile(host.extracted, "x");
    EXPECT_TRUE(commands.OnClose());
    EXPECT_TRUE(std::filesystem::exists(host.extracted));
}

TEST_F(Files, ConfigurationFileIsWrittenOnCloseButNotWhileBusy) {
    open(stand(), "/stand/a.cvp");
    host.compiled = true;
    host.saveConfig = true;
    host.program = "/opt/stand/Pump.exe";
    // Pump comes from the program file without its folder and .exe, and 7 from
    // configurationNumber(), which gives Pump7.ccfg in the config folder.
    const std::string config = folder.folder("config") + "Pump7.ccfg";
    EXPECT_EQ(commands.ConfigurationFile(), config);

    // During a load or a save the model may be half changed, so the close is refused as a whole
    // and no configuration is written from it.
    host.busyFlag = true;
    EXPECT_FALSE(commands.OnClose());
    EXPECT_FALSE(std::filesystem::exists(config));

    host.busyFlag = false;
    EXPECT_TRUE(commands.OnClose());
    EXPECT_TRUE(std::filesystem::exists(config));
}

// ---- autosave ------------------------------------------------------------------------------------

TEST_F(Files, AutosaveWritesAfterItsPeriodAndNotWhileRunning) {
    // Time moves only through advance(), so the five minutes of the period pass at once. The clock
    // is made before the timer is set, so that the timer counts on it.
    orv::win::ManualClock clock;
    host.frame = std::make_unique<Frame>();
    ASSERT_TRUE(host.frame->create(0, {}, 0));
    host.frame->onTimer = [this](std::uintptr_t id) {
        if (id == kAutosaveTimer) commands.OnAutosaveTimer();
    };
    open(stand(), "/stand/Pump.cvp");
    orv::win::SetTimer(host.frame->handle(), kAutosaveTimer, kAutosavePeriodMs);
    const std::string file = commands.AutosaveFile();
    EXPECT_EQ(file.rfind(folder.folder("config"), 0), 0u);
    EXPECT_NE(file.find("Pump.cvp"), std::string::npos);
    // 9 is the length of "_autosave"; the hash between the project's name and this ending is left
    // open here.
    EXPECT_EQ(file.substr(file.size() - 9), "_autosave");

    model.running = true;
    clock.advance(kAutosavePeriodMs);
    EXPECT_FALSE(std::filesystem::exists(file));
    model.running = false;
    // The period that ended during the run wrote nothing, yet the timer goes on. After 299999 of
    // the next 300000 ms there is still no file, and the last millisecond brings it.
    clock.advance(kAutosavePeriodMs - 1);
    EXPECT_FALSE(std::filesystem::exists(file));
    clock.advance(1);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(model.modified);
    // The frame belongs to host, which outlives the clock of this test, so the window is ended
    // here while the clock is still there.
    host.frame->destroy();
}

TEST(AutosaveName, TwoProjectsOfOneNameGetTwoFiles) {
    const std::string a = AutosaveFileName("/cfg/", "/stand1/Pump.cvp");
    const std::string b = AutosaveFileName("/cfg/", "/stand2/Pump.cvp");
    EXPECT_NE(a, b);
    // The same path must give the same name on each call, or each autosave would leave another
    // file behind instead of replacing the last one.
    EXPECT_EQ(a, AutosaveFileName("/cfg/", "/stand1/Pump.cvp"));
    for (const std::string& n : {a, b}) {
        EXPECT_EQ(n.rfind("/cfg/Pump.cvp", 0), 0u);
        EXPECT_EQ(n.substr(n.size() - 9), "_autosave");
    }
    EXPECT_EQ(AutosaveFileName("/cfg/", kUntitled), std::string("/cfg/") + kUntitled + "_autosave");
    EXPECT_EQ(AutosaveFileName("/cfg/", ""), std::string("/cfg/") + kUntitled + "_autosave");
    // The folder is cut off at a backslash as well as at a slash, .exe is dropped and the number
    // follows the name: Stand.exe with 3 gives Stand3.ccfg.
    EXPECT_EQ(ConfigurationFileName("/cfg/", "C:\\prog\\Stand.exe", 3), "/cfg/Stand3.ccfg");
}

}  // namespace

namespace {

// ---- enable rules ----------------------------------------------------------------------------------

TEST(FileRules, OpenOnlyWithoutAProjectFileMergeTheReverse) {
    // No fixture here: the rules need only the path and the run flag, so the test also runs
    // without the logic blocks. The objects are built in the fixture's order, as they refer to
    // each other in the same way.
    Folder folder;
    CCommon model;
    Pages pages{model};
    Prompts prompts;
    Host host{model, pages, folder};
    FileCommands commands{model, prompts, host};
    struct Case {
        const char* path;
        bool running;
        bool open;
        bool merge;
    };
    // The columns are path, running, open and merge. The name alone decides: .cvp and .tmp make a
    // project file and .txt does not, though none of these files has to exist. Without a run the
    // two rules are opposites; during a run both say no.
    const Case cases[] = {
        {"", false, true, false},
        {"/p/stand.cvp", false, false, true},
        {"/p/untitled.tmp", false, false, true},
        {"/p/notes.txt", false, true, false},
        {"", true, false, false},
        {"/p/stand.cvp", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.running ? " running" : ""));
        model.projectPath = c.path;
        model.running = c.running;
        EXPECT_EQ(commands.CanOpen(), c.open);
        EXPECT_EQ(commands.CanMerge(), c.merge);
    }
}

TEST(FileRules, SaveSaveAsCopyPasteAndCloseAll) {
    Folder folder;
    CCommon model;
    Pages pages{model};
    Prompts prompts;
    Host host{model, pages, folder};
    FileCommands commands{model, prompts, host};

    // No pages: nothing to save under a name or paste onto.
    EXPECT_FALSE(commands.CanSaveAs());
    writeFile(commands.ClipboardFile(), "<CopyObjects/>");
    EXPECT_FALSE(commands.CanPaste());
    // An empty page record is enough for both rules. Paste needs a page and the clipboard file
    // together, so each is taken away in turn while the other is in place.
    model.pages.emplace_back();
    EXPECT_TRUE(commands.CanSaveAs());
    EXPECT_TRUE(commands.CanPaste());
    std::filesystem::remove(commands.ClipboardFile());
    EXPECT_FALSE(commands.CanPaste());

    // Save: a change and a live record; never after a compiled start. An
    // untitled project is saved too (through Save As), though not during a run.
    EXPECT_FALSE(commands.CanSave());
    model.modified = true;
    EXPECT_FALSE(commands.CanSave());
    // Besides the modified flag, Save wants a live record. A group box is one the model makes
    // without a component library, so this test needs no logic blocks either.
    const int box = model.AddGroupBox(nullptr, 200, 200);
    ASSERT_GE(box, 0);
    EXPECT_TRUE(commands.CanSave());
    // The path is still empty, so Save would have to go through Save As, which is off during a
    // run. With a path set, the same run allows the save.
    model.running = true;
    EXPECT_FALSE(commands.CanSave());
    model.projectPath = "/p/a.cvp";
    EXPECT_TRUE(commands.CanSave());
    model.running = false;
    model.compiledStarted = true;
    EXPECT_FALSE(commands.CanSave());
    model.compiledStarted = false;

    // Copy needs a selected live record; the empty selection marker is not one.
    model.selection = {kNoIndex};
    EXPECT_FALSE(commands.CanCopy());
    model.selection = {box};
    EXPECT_TRUE(commands.CanCopy());

    // While running: no save as, no close all.
    model.running = true;
    EXPECT_FALSE(commands.CanSaveAs());
    EXPECT_FALSE(commands.CanCloseAll());
    model.running = false;
    EXPECT_TRUE(commands.CanCloseAll());
    // Removed by hand, as there is no TearDown here to empty the model before the other objects
    // go.
    model.RemoveAllRecords();
}

}  // namespace
