/*
 * Builds the rig for tests of the run command: it registers made-up component classes, places
 * their controls in a project model and collects what they are told in one shared journal. addPart
 * wraps a class description in a factory, place and placeBoth make it the model's current class
 * and add copies, and part gives access to the resulting control. Controls, shell, pages and OPC
 * exchange write to the same journal, so a test can check the order across them. The fixture's
 * constructor must connect the model to its services before anything is placed, and its destructor
 * undoes this.
 */
#include "runtest.h"

#include <memory>

#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;

namespace runtest {

// One journal serves the whole process, made at first use. Its lines outlive a fixture, so the
// next fixture's constructor clears them.
Journal& journal() {
    static Journal j;
    return j;
}

std::vector<std::string> Journal::with(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

int JournalCtrl::live = 0;

ORV_BEGIN_MESSAGE_MAP(JournalCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &JournalCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(JournalCtrl, COrvBasicOle)
ORV_DISP_METHOD(1, "FillNeighbourList", FillNeighbourList)
ORV_END_DISPATCH_MAP()

void JournalCtrl::FillNeighbourList(std::int32_t window, const std::string& caption, orv::com::Dispatch* neighbour) {
    // A window of 0 gets its own form, which also tells whether an object came along, such as
    // "neighbour A: 0 'x' null".
    if (window == 0) {
        journal().add("neighbour " + name + ": 0 '" + caption + "' " + (neighbour ? "object" : "null"));
        return;
    }
    // The cast gives null for a null object and for one of another class, so both are journaled as
    // differing from the window.
    auto* peer = dynamic_cast<JournalCtrl*>(neighbour);
    const bool same = peer && std::int32_t(peer->handle()) == window;
    journal().add("neighbour " + name + ": " + caption + (same ? "" : " (window and object differ)"));
}

// The description is borrowed, not copied: cls_ must stay valid as long as OnCreate can run. The
// factory made in addPart holds it.
JournalCtrl::JournalCtrl(const PartClass* cls) : name(cls->name), cls_(cls) {
    ++live;
    queue = cls->queue;
    QueOnRun = cls->queOnRun;
}

JournalCtrl::~JournalCtrl() { --live; }

orv::win::LRESULT JournalCtrl::OnCreate(WPARAM, LPARAM lParam) {
    if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), cls_->name) == -1) return -1;
    SetDefaultCaption(cls_->name);
    SetStandardSize(100, 60, 100, 60, true);
    AddContactPin(1, "Вход", "", 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false);
    AddContactPin(2, "Выход", "", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true, false);
    return 0;
}

orv::win::LRESULT JournalCtrl::OnRunModeChanged(WPARAM wParam, LPARAM lParam) {
    // Count and journal line come before the callback and the base class, so whatever these
    // journal follows the component's own line.
    ++switches;
    journal().add((wParam ? "run " : "edit ") + name);
    if (onRunMode) onRunMode(wParam != 0);
    return COrvBasicOle::OnRunModeChanged(wParam, lParam);
}

void JournalCtrl::PostRunFromScada(std::int32_t pass) {
    ++posts;
    journal().add("post " + name);
    if (onPost) onPost();
    COrvBasicOle::PostRunFromScada(pass);
}

void JournalCtrl::fireParam(orv::com::DispId event, int field, float value, const std::string& text) {
    // The window handle goes first because HandleEvent uses it as the key of the channel record.
    fire(event, std::int32_t(handle()), std::int32_t(field), value, text);
}

orv::com::Guid addPart(hosttest::TestClasses& classes, PartClass cls) {
    // The factory's lambda shares ownership of the description, so each control it makes can point
    // to the same one.
    auto owned = std::make_shared<const PartClass>(std::move(cls));
    return classes.add(owned->progId, [owned] { return orv::com::Ref<COleControl>(new JournalCtrl(owned.get())); });
}

RunView::RunView(bool designView, CVirtualChannels* channels) : ContainerView(designView) {
    container.onEvent = [this, channels](int, orv::com::DispId id, std::span<const Variant> args) {
        container.events.clear();
        return channels && channels->HandleEvent(id, args);
    };
}

RunFixture::RunFixture() {
    journal().lines.clear();
    journal().enabled = true;
    model.SetComponentClasses(&classes);
    model.SetPromptService(&prompts);
    model.SetVirtualChannelUsers(&channels);
}

RunFixture::~RunFixture() {
    // The run thread ends before the records it may work on go. The model is the first member and
    // so is destroyed last, after the services; its pointers to them are therefore cleared here.
    opc.EndRunThread();
    model.RemoveAllRecords();
    model.SetVirtualChannelUsers(nullptr);
    model.SetComponentClasses(nullptr);
    model.SetPromptService(nullptr);
}

int RunFixture::place(PartClass cls, bool designCopy) {
    model.currentClsid = addPart(classes, std::move(cls));
    // Exactly one palette flag is set, matching the one copy that is added below.
    model.paletteInOperate = !designCopy;
    model.paletteInDesign = designCopy;
    return designCopy ? model.AddComponent(&design, 100, 100, true, 0, 0)
                      : model.AddComponent(&oper, 100, 100, false, 0, 0);
}

CCommon::Drop RunFixture::placeBoth(PartClass cls) {
    model.currentClsid = addPart(classes, std::move(cls));
    model.paletteInOperate = true;
    model.paletteInDesign = true;
    return model.DropComponent(&design, &oper, true, 100, 100, 0, 0);
}

JournalCtrl* RunFixture::part(int index) {
    ComponentRecord* r = model.Record(index);
    return r ? dynamic_cast<JournalCtrl*>(r->control.get()) : nullptr;
}

// One pass over three prefixes keeps the order between kinds, which separate calls of with would
// lose.
std::vector<std::string> RunFixture::componentLines() const {
    std::vector<std::string> out;
    for (const auto& l : journal().lines)
        if (l.rfind("run ", 0) == 0 || l.rfind("edit ", 0) == 0 || l.rfind("post ", 0) == 0) out.push_back(l);
    return out;
}

}  // namespace runtest
