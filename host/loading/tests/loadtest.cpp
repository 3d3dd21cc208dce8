/*
 * Builds project text, loads it into a model through a scripted main frame, and keeps what the
 * components and the loader said so that tests can check it. Pages come from the host as a design
 * and an operator view, and both write component messages into the host's one journal. Events from
 * a design view also change the model, filling in pins and channel subscribers. The page records
 * hold plain pointers into windows and views that the host owns, so records and pages must go
 * before the host does.
 */
#include "loadtest.h"

#include <cstdio>
#include <fstream>
#include <random>

#include "framework/testing/harness.h"

using namespace orv::proto;
using orv::com::Variant;

namespace loadtest {

// The result and the error text are both static: a failed first call is not retried, and later
// callers get the same text. Registration stops at the first library that yields nothing.
bool registerTestComponents(std::string* error) {
    static std::string failure;
    static const bool ok = [] {
        for (const char* lib : {"CvLoadPart", "CvLoadListener", "CvLoadInit"})
            if (orv::testing::registerComponentLibrary(lib, LOAD_COMPONENTS, &failure).empty()) return false;
        return true;
    }();
    if (!ok && error) *error = failure;
    return ok;
}

TestView::TestView(CCommon& model, bool designView, std::vector<std::string>& journal)
    : container(!designView), model_(model), design_(designView) {
    // The handler captures this view and the journal by reference, so the view must stay at one
    // address and the journal must outlive it.
    container.onEvent = [this, &journal](int controlId, orv::com::DispId id, std::span<const Variant> a) {
        container.events.clear();
        if (id == EV_MessageFromComponent) {
            journal.push_back(a[0].to<std::string>().value_or(""));
            return true;
        }
        // Past this point only design views answer; an operator view reports such events as
        // unhandled.
        if (!design_) return false;
        if (id == EV_ContactPinInformation) {
            const int index = model_.FindComponentByIdent(a[0].to<std::int32_t>().value_or(0));
            if (ComponentRecord* r = model_.Record(index))
                r->SetPin(a[1].to<std::int32_t>().value_or(0), a[2].to<std::string>().value_or(""),
                          a[3].to<std::string>().value_or(""), a[4].to<float>().value_or(0), a[5].to<float>().value_or(0),
                          a[6].to<std::int32_t>().value_or(0), a[7].to<std::int32_t>().value_or(0),
                          a[8].to<std::int32_t>().value_or(0), a[9].to<bool>().value_or(false),
                          a[10].to<bool>().value_or(false));
            return true;
        }
        if (id == EV_requestChannels) {
            // Control ids run from kFirstComponentControlId in record order, so that id itself
            // means record 0.
            const ComponentRecord* r = model_.Record(controlId - kFirstComponentControlId);
            const orv::win::HWND w = r ? r->window() : 0;
            // Only request type 1 subscribes. An argument that doesn't convert becomes -1 and is
            // ignored, though the event still counts as handled.
            if (w && a[0].to<std::int32_t>().value_or(-1) == 1) model_.channelSubscribers.emplace_back(w, 0);
            return true;
        }
        return false;
    };
}

// Returns the new page's index, 0 for the first, or -1 before anything is created when pages are
// refused.
int TestHost::AddPage(const std::string& name) {
    if (refusePages) return -1;
    auto frame = std::make_unique<orv::win::Window>();
    frame->create(0, {}, 0);
    PageRecord page;
    page.frameWindow = frame->handle();
    page.childFrame = frame.get();
    views.push_back(std::make_unique<TestView>(model_, true, journal));
    // The pointer survives growth of the vector because each view is allocated on its own.
    page.designView = views.back().get();
    views.push_back(std::make_unique<TestView>(model_, false, journal));
    page.operatorView = views.back().get();
    page.name = name;
    frames_.push_back(std::move(frame));
    model_.pages.push_back(page);
    return static_cast<int>(model_.pages.size()) - 1;
}

// Views and frames stay alive here; only the model lets go of them.
void TestHost::CloseProject() {
    ++closed;
    model_.RemoveAllRecords();
    model_.pages.clear();
}

int TestHost::logged(const std::string& part) const {
    int n = 0;
    for (const Line& l : log)
        if (l.text.find(part) != std::string::npos) ++n;
    return n;
}

std::vector<std::string> TestHost::journalOf(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& s : journal)
        if (s.rfind(prefix, 0) == 0) out.push_back(s);
    return out;
}

Stage::Stage() : host(model), loader(model, host) {}

// Members die in reverse order, host before model, so the records are dropped while their views
// and windows still exist.
Stage::~Stage() {
    model.RemoveAllRecords();
    model.pages.clear();
}

TempFolder::TempFolder() {
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("corvane-loading-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

// The error code overload keeps a failed removal from throwing out of the destructor.
TempFolder::~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// Values are pasted in unescaped, so callers must pass text that is already valid inside an XML
// attribute.
std::string component(const std::string& guid, const std::string& progId, const std::string& clsid, bool operatorView,
                      const std::string& extra) {
    return "<Component GUID=\"" + guid + "\" ProgID=\"" + progId + "\" CLSID=\"" + clsid + "\" IsOperatorView=\"" +
           (operatorView ? "True" : "False") + "\" " + extra + "/>\n";
}

std::string project(const std::string& body, const std::string& rootAttributes) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Project " + rootAttributes + ">\n" + body + "</Project>\n";
}

static std::string chainGuid(int i) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "{22222222-0000-4000-8000-%012X}", i);
    return buffer;
}

// Each pair is one part written twice, with the same GUID and place, once per view. For 200
// components that gives 100 pairs and 99 links, as the last pair has no next.
std::string chainProject(int components) {
    std::string body = "<Page name=\"bench\">\n";
    const int pairs = components / 2;
    for (int i = 0; i < pairs; ++i) {
        const std::string g = chainGuid(i);
        // Fifty parts to a row: pair 120 lands at Left 1400 (20 * 70) and Top 120 (2 * 60).
        const std::string place = "Left=\"" + std::to_string(i % 50 * 70) + "\" Top=\"" + std::to_string(i / 50 * 60) +
                                  "\" Caption=\"c." + std::to_string(i) + "\" Count=\"" + std::to_string(i) + "\"";
        body += component(g, kPartProgId, kPartClsid, true, place);
        body += component(g, kPartProgId, kPartClsid, false, place);
    }
    body += "</Page>\n";
    for (int i = 0; i + 1 < pairs; ++i)
        body += "<ConnectionLink firstContNum=\"3\" firstCont_hostGUID=\"" + chainGuid(i) +
                "\" secondContNum=\"1\" secondCont_hostGUID=\"" + chainGuid(i + 1) + "\"/>\n";
    return project(body, "ProjectXMLVersion=\"1.1\" ComponentCount=\"" + std::to_string(components) +
                             "\" ConnLinkCount=\"" + std::to_string(pairs - 1) + "\"");
}

}  // namespace loadtest
