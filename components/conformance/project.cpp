/*
 * Creates a component from its library and compares what it holds at different moments: as made,
 * after a new instance's load, and after a trip through a project file. A fault is a line of text,
 * and an empty list is a pass. The round trip is the longest path: one model has the component
 * placed and changed, the project writer saves it, the loader opens the file into a second model,
 * and the two live controls are compared property by property. The stage classes below stand in
 * for the main program, giving the model and loader the pages, views and settings they ask for.
 */
#include "components/conformance/project.h"

#include "components/conformance/checks.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/testing/harness.h"
#include "framework/testing/testcontainer.h"
#include "host/loading/projectloader.h"
#include "host/model/common.h"
#include "host/persistence/projectformat.h"
#include "host/persistence/projectwriter.h"
#include "host/persistence/propertylist.h"
#include "host/persistence/secrets.h"
#include "platform/com/class_registry.h"

using orv::com::Variant;

namespace conformance {
namespace {


// Nine significant digits tell any two different floats apart, so a fault rarely reads as if both
// values were equal. A whole number prints bare: 4 gives 4, whether an integer or a float carries
// it.
std::string shown(const Variant& v) {
    if (v.type() == orv::com::VT_BSTR) return "\"" + v.str() + "\"";
    if (auto d = v.to<double>()) {
        char text[64];
        std::snprintf(text, sizeof text, "%.9g", *d);
        return text;
    }
    return "(type " + std::to_string(v.type()) + ")";
}

// Equal values, whatever types carry them (a member's 16-bit 12 is a row's
// 12); a NaN equals a NaN.
bool same(const Variant& a, const Variant& b) {
    if (a == b) return true;
    const bool text = a.type() == orv::com::VT_BSTR || b.type() == orv::com::VT_BSTR;
    // Text equals only text: the text "12" against the number 12 is a difference, as the file
    // would have changed the type.
    if (text) return a.type() == b.type() && a.str() == b.str();
    const auto x = a.to<double>(), y = b.to<double>();
    // What has no numeric form is equal only by the first test above.
    if (!x || !y) return false;
    // A Boolean is true as any non-zero number (a VARIANT_BOOL's true is -1).
    if (a.type() == orv::com::VT_BOOL || b.type() == orv::com::VT_BOOL) return (*x != 0) == (*y != 0);
    // No tolerance: 0.1 held as a float widens to 0.100000001..., which differs from 0.1 held as a
    // double.
    return *x == *y || (std::isnan(*x) && std::isnan(*y));
}

// ---- the program's own stage: a model, a page of two views, a main frame ----

class StageView : public PageView {
public:
    // The container's argument asks for an operator view, hence the negation.
    explicit StageView(bool design) : container(!design), design_(design) {}
    orv::win::HWND window() const override { return container.pageWindow(); }
    orv::com::Dispatch* eventSink() override { return &container; }
    bool isDesignView() const override { return design_; }
    COLORREF backColor() const override { return 0xC0C0C0; }
    orv::testing::TestContainer container;

private:
    bool design_;
};

// Owns the frames and views of the pages it adds, while the model's page records hold plain
// pointers to them. Collects what the loader reports, so that the check can turn it into faults.
class StageHost : public LoaderHost {
public:
    explicit StageHost(CCommon& model) : model_(model) {}
    std::vector<std::string> said;  // log lines and messages, in order

    void LogMessage(int, std::uint32_t, const std::string& text) override { said.push_back(text); }
    void ShowMessage(const std::string& text) override { said.push_back(text); }
    LoaderSettings& settings() override { return settings_; }
    // Adds a page with both its views to the model and returns its index, 0 for the first. Frames
    // and views are held through unique_ptr, so the pointers in the record stay good when the
    // vectors grow with further pages.
    int AddPage(const std::string& name) override {
        auto frame = std::make_unique<orv::win::Window>();
        frame->create(0, {}, 0);
        PageRecord page;
        page.name = name;
        page.frameWindow = frame->handle();
        page.childFrame = frame.get();
        views_.push_back(std::make_unique<StageView>(true));
        page.designView = views_.back().get();
        views_.push_back(std::make_unique<StageView>(false));
        page.operatorView = views_.back().get();
        frames_.push_back(std::move(frame));
        model_.pages.push_back(page);
        return static_cast<int>(model_.pages.size()) - 1;
    }

private:
    CCommon& model_;
    LoaderSettings settings_;
    std::vector<std::unique_ptr<StageView>> views_;
    std::vector<std::unique_ptr<orv::win::Window>> frames_;
};

// The model comes first because the host keeps a reference to it. The destructor empties the model
// in its body, before any member is destroyed, so records and pages go while the views and windows
// they point to still exist.
struct Stage {
    CCommon model;
    StageHost host{model};
    ~Stage() {
        model.RemoveAllRecords();
        model.pages.clear();
    }
};

// A folder of the check's own, removed at the end.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder() {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() /
               ("corvane-conformance-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~ScratchFolder() {
        // With an error code a folder that cannot be removed is left behind; the throwing form
        // would end the program from a destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

// The properties the project file holds of a control, with their values.
std::vector<persistence::PropertyEntry> fileProperties(COleControl* control) {
    persistence::ComponentPropertyList list;
    list.Load(control);
    return list.entries();
}

}  // namespace

// Compares each row's member with its default twice. The first pass takes the control as made and
// skips rows whose default comes from the member itself. A member starting at 0 with a row default
// of 1 gives "starts at 0 as made, its row's default is 1".
Faults CheckRowDefaults(const std::string& deliverable, const std::string& dir) {
    std::string error;
    const std::string clsid = RegisteredClassId(deliverable, dir, &error);
    auto control = ::createControl(clsid, &error);
    if (!control) return {"not created: " + error};
    auto* component = dynamic_cast<COrvBasicOle*>(control.get());
    if (!component) return {};
    Faults faults;
    for (const orv::kit::RowValue& v : component->RowValues())
        if (!v.row->fromMember && !same(v.member, v.defaultValue))
            faults.push_back("\"" + std::string(v.row->persisted) + "\" starts at " + shown(v.member) +
                             " as made, its row's default is " + shown(v.defaultValue));
    // After a new instance's load the rows still hold their defaults: what
    // follows a load is OnSettingsApplied's, for a component declared through
    // the kit's handles (an earlier one may still pick, say, the first device
    // found in its exchange).
    const orv::kit::Shape* shape = component->shape();
    if (!shape || shape->layout.empty()) return faults;
    // The rows are asked for again after this call, since it may change the members.
    control->InitNew();
    for (const orv::kit::RowValue& v : component->RowValues())
        if (!same(v.member, v.defaultValue))
            faults.push_back("\"" + std::string(v.row->persisted) + "\" is " + shown(v.member) +
                             " after a new instance's load, its default is " + shown(v.defaultValue));
    return faults;
}

// Puts the component on a page first, then asks it which declared inputs have no handler.
Faults CheckPinHandlers(const std::string& deliverable, const std::string& dir) {
    std::string error;
    const std::string clsid = RegisteredClassId(deliverable, dir, &error);
    orv::testing::TestContainer page;
    const int index = clsid.empty() ? -1 : page.add(clsid, &error);
    if (index < 0) return {"not created: " + error};
    const COrvBasicOle* component = page.component(index);
    if (!component) return {};
    Faults faults;
    for (int id : component->UnhandledInputs()) {
        const contactPinInfoS* pin = component->Pin(id);
        faults.push_back("input pin " + std::to_string(id) + " (\"" + (pin ? pin->name : std::string()) +
                         "\") has no handler");
    }
    return faults;
}

Faults CheckProjectRoundTrip(const std::string& deliverable, const std::string& dir) {
    std::string error;
    const std::string clsidText = RegisteredClassId(deliverable, dir, &error);
    const auto clsid = orv::com::Guid::parse(clsidText);
    if (!clsid) return {"not registered: " + error};

    // Held to it once declared through the kit's handles (a group is moved
    // to them as a whole).
    {
        auto probe = ::createControl(clsidText, &error);
        const auto* component = dynamic_cast<const COrvBasicOle*>(probe.get());
        if (!component || !component->shape() || component->shape()->layout.empty()) return {};
    }

    // Declared before the protector and both stages, so it is destroyed after them and the folder
    // outlives what uses it.
    ScratchFolder folder;
    // Writer and loader share this one protector: a secret written under one key could not be read
    // back under another.
    KeyFileSecretProtector secrets(folder.path / "project.key");
    const std::string file = (folder.path / "round.cvp").string();

    // Placed from the palette on both pages, every property set.
    Stage placed;
    placed.host.AddPage("Страница");
    PageRecord& page = placed.model.pages[0];
    placed.model.currentClsid = *clsid;
    placed.model.paletteInOperate = placed.model.paletteInDesign = true;
    const CCommon::Drop drop = placed.model.DropComponent(page.designView, page.operatorView, true, 120, 80, 0, 0);
    std::vector<int> copies;
    // A component may end up on one page only; the copies that have a control with a window are
    // the ones checked.
    for (int index : {drop.operatorIndex, drop.designIndex})
        if (const ComponentRecord* r = placed.model.Record(index); r && r->control && r->control->handle())
            copies.push_back(index);
    if (copies.empty()) return {"not placed on a page"};
    // Values must differ from the starting ones: a property lost on the way would otherwise come
    // back as its default and look kept.
    for (int index : copies) ChangeEveryProperty(*placed.model.Record(index)->control);

    ProjectWriter writer(placed.model);
    writer.SetSecretProtector(&secrets);
    if (!writer.WriteProjectXml(file)) return {"the project writer failed"};

    // A model of its own, so what it holds comes from the file. The first stage stays alive, as
    // its controls are the side compared against.
    Stage loaded;
    ProjectLoader loader(loaded.model, loaded.host);
    loader.SetSecretProtector(&secrets);
    Faults faults;
    if (!loader.OpenProjectXml(file)) return {"the project loader failed"};
    // Whatever the loader logs or shows counts as a fault, even when every property comes back.
    for (const std::string& said : loaded.host.said) faults.push_back("the loader said: " + said);

    for (int index : copies) {
        const ComponentRecord& before = *placed.model.Record(index);
        const ComponentRecord* after = nullptr;
        // Found by guid and view together, so an operator copy is never compared with a design
        // copy.
        for (int i = 0; i < loaded.model.RecordCount(); ++i)
            if (const ComponentRecord* r = loaded.model.Record(i);
                r && !r->isLink && r->guid == before.guid && r->operatorView == before.operatorView)
                after = r;
        const std::string copy = before.operatorView ? "the operator page's copy" : "the design page's copy";
        if (!after || !after->control) {
            faults.push_back(copy + " is not loaded");
            continue;
        }
        const auto was = fileProperties(before.control.get());
        const auto is = fileProperties(after->control.get());
        // A property mirrored from the device holds what the device said to
        // each copy: no part of the round trip.
        std::set<orv::com::DispId> mirrored;
        for (const orv::com::MemberInfo& m : before.control->members())
            if (m.mirrored) mirrored.insert(m.id);
        for (const persistence::PropertyEntry& e : was) {
            if (mirrored.count(e.dispid)) continue;
            // What the writer leaves out of the file (a type it does not
            // write, "DWORD" among them) is no part of the round trip.
            std::string written;
            // A trial write into a scratch string, its text unused: only the answer whether this
            // type gets written matters.
            if (!e.read || !cvp::AppendProperty(written, e.typeName, e.value)) continue;
            const persistence::PropertyEntry* back = nullptr;
            for (const auto& x : is)
                if (x.dispid == e.dispid) back = &x;
            // A level set to 4 that the load puts back to 3 reads "was 4, the project brings back
            // 3". Secrets are compared like other values, but their text stays out of the fault.
            if (!back || !back->read)
                faults.push_back(copy + ": \"" + e.name + "\" cannot be read after the load");
            else if (!same(e.value, back->value))
                faults.push_back(copy + ": \"" + e.name + "\" was " + (e.secret ? "a secret" : shown(e.value)) +
                                 ", the project brings back " + (e.secret ? "another" : shown(back->value)));
        }
    }
    return faults;
}

}  // namespace conformance
