/*
 * Builds headless pages on which sink tests can place components without a visible application. A
 * model is wired to its component classes, a frame adds itself to that model as a page with a
 * design and an operator view, and placing a component goes through the model's own add and drop
 * calls. Pages and views are held in the model as raw pointers, so construction and teardown order
 * matters throughout: a frame must be destroyed before its model, and its records before its
 * views.
 */
#include "sinktest.h"

#include "framework/testing/harness.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::DispatchEntry;
using orv::com::HRESULT;
using orv::com::MemberKind;
using orv::com::Variant;

namespace sinktest {

namespace {

// Members of kinds the variant has no C++ type for, by hand.
template <std::uint32_t KindsCtrl::*Member>
HRESULT getUnsigned(orv::com::Dispatch* self, std::span<const Variant>, Variant* result, unsigned*) {
    // A null result means the caller doesn't want the value, and the call still succeeds.
    if (result) *result = Variant(static_cast<KindsCtrl*>(self)->*Member);
    return orv::com::S_OK;
}
template <std::uint32_t KindsCtrl::*Member>
HRESULT putUnsigned(orv::com::Dispatch* self, std::span<const Variant> args, Variant*, unsigned*) {
    // Both checks come before the write, so a refused put leaves the member unchanged. A value
    // such as 3000000000 fits this unsigned member but would overflow a signed 32-bit one.
    if (args.size() != 1) return orv::com::DISP_E_BADPARAMCOUNT;
    auto v = args[0].to<std::uint32_t>();
    if (!v) return orv::com::DISP_E_TYPEMISMATCH;
    static_cast<KindsCtrl*>(self)->*Member = *v;
    return orv::com::S_OK;
}
HRESULT getNative(orv::com::Dispatch* self, std::span<const Variant>, Variant* result, unsigned*) {
    // The type is given explicitly so that the variant carries VT_INT, the kind declared in the
    // map entry for Native.
    if (result) *result = Variant::ofType(orv::com::VT_INT, static_cast<KindsCtrl*>(self)->native);
    return orv::com::S_OK;
}
HRESULT putNative(orv::com::Dispatch* self, std::span<const Variant> args, Variant*, unsigned*) {
    if (args.size() != 1) return orv::com::DISP_E_BADPARAMCOUNT;
    auto v = args[0].to<std::int32_t>();
    if (!v) return orv::com::DISP_E_TYPEMISMATCH;
    static_cast<KindsCtrl*>(self)->native = *v;
    return orv::com::S_OK;
}
// Returns a constant and touches no member. Its map entry has a null put function, which leaves
// the property without a setter.
HRESULT getAnsi(orv::com::Dispatch*, std::span<const Variant>, Variant* result, unsigned*) {
    if (result) *result = Variant("ansi");
    return orv::com::S_OK;
}

}  // namespace

ORV_BEGIN_MESSAGE_MAP(KindsCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &KindsCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(KindsCtrl, COrvBasicOle)
ORV_DISP_PROPERTY(1, "Shorty", shorty)
ORV_DISP_PROPERTY(2, "Count", count)
ORV_DISP_PROPERTY(3, "FrameColor", frameColor)
ORV_DISP_PROPERTY(4, "Gain", gain)
ORV_DISP_PROPERTY(5, "Scale", scale)
ORV_DISP_PROPERTY(6, "Label", label)
ORV_DISP_PROPERTY(7, "On", on)
DispatchEntry{8, "Word", MemberKind::Property, 18, nullptr, 0, &getUnsigned<&KindsCtrl::word>,
              &putUnsigned<&KindsCtrl::word>},
ORV_DISP_PROPERTY(9, "Mask", mask)
ORV_DISP_PROPERTY(10, "Big", big)
ORV_DISP_PROPERTY(11, "UBig", ubig)
DispatchEntry{12, "Native", MemberKind::Property, orv::com::VT_INT, nullptr, 0, &getNative, &putNative},
DispatchEntry{13, "UNative", MemberKind::Property, 23, nullptr, 0, &getUnsigned<&KindsCtrl::unative>,
              &putUnsigned<&KindsCtrl::unative>},
ORV_DISP_PROPERTY(14, "TintColor", tintColor)
DispatchEntry{15, "Ansi", MemberKind::Property, 30, nullptr, 0, &getAnsi, nullptr},
ORV_DISP_PROPERTY_EX(16, "Picky", GetPicky, SetPicky)
ORV_END_DISPATCH_MAP()

orv::win::LRESULT KindsCtrl::OnCreate(WPARAM, LPARAM lParam) {
    // The base creation must succeed before the caption, size and pins are set. Returning -1 from
    // WM_CREATE makes Windows abandon the window.
    if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "Kinds") == -1) return -1;
    SetDefaultCaption("Kinds");
    SetStandardSize(100, 60, 100, 60, true);
    AddContactPin(1, "in", "", 0, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false);
    AddContactPin(2, "out", "", 1, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, false, false);
    return 0;
}

orv::win::LRESULT KindsCtrl::OnRefreshPins(WPARAM wParam, LPARAM lParam) {
    // Counted before the base handles the message, so the request is recorded whatever the base
    // returns.
    ++refreshes;
    return COrvBasicOle::OnRefreshPins(wParam, lParam);
}

ORV_BEGIN_MESSAGE_MAP(PlainCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &PlainCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

orv::win::LRESULT PlainCtrl::OnCreate(WPARAM, LPARAM lParam) {
    if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "Plain") == -1) return -1;
    SetDefaultCaption("Plain");
    AddContactPin(1, "in", "", 0, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, false, false);
    return 0;
}

// ---- classes --------------------------------------------------------------------------------

Classes::Classes()
    : kinds(add(KindsCtrl::kProgId, [] { return orv::com::Ref<COleControl>(new KindsCtrl); })),
      plain(add(PlainCtrl::kProgId, [] { return orv::com::Ref<COleControl>(new PlainCtrl); })) {}

// Registers the library and adds its class to this set. If registration yields no parsable id, a
// null id is returned, nothing is added, and the caller can read the reason through error.
orv::com::Guid Classes::plugin(const std::string& deliverable, std::string* error) {
    const std::string text = orv::testing::registerComponentLibrary(deliverable, {}, error);
    auto clsid = orv::com::Guid::parse(text);
    if (!clsid) return {};
    RegisteredComponentClasses registered;
    // The deliverable name stands in when the id has no registered ProgID. The factory captures
    // the id by value and makes its own class source on each call, because the local one is gone
    // by then.
    add(*clsid, registered.progIdFromClsid(*clsid).value_or(deliverable),
        [id = *clsid] { return RegisteredComponentClasses().create(id); });
    return *clsid;
}

// ---- views and frames ---------------------------------------------------------------------------

View::View(CCommon& model, Frame& frame, orv::sink::ViewKind kind, orv::sink::SinkHost* host)
    : sink(model, kind, *this, host), frame_(frame), kind_(kind) {
    // The frame's window must already exist here, since it becomes the parent of this one.
    window_.create(frame.frameWindow(), {0, 0, 1600, 1200}, 0, "view");
}

View::~View() { window_.destroy(); }

orv::sink::SwitchFrame* View::frame() { return &frame_; }

// The window comes first because both views are created under it. The page record is pushed last,
// once both view pointers are valid.
Frame::Frame(CCommon& model, const std::string& name, orv::sink::SinkHost* host) : model_(model) {
    window_.create(0, {0, 0, 1600, 1200}, 0, "frame");
    design = std::make_unique<View>(model, *this, orv::sink::ViewKind::Design, host);
    operate = std::make_unique<View>(model, *this, orv::sink::ViewKind::Operator, host);
    PageRecord page;
    page.childFrame = this;
    page.frameWindow = window_.handle();
    page.name = name;
    page.designView = design.get();
    page.operatorView = operate.get();
    model.pages.push_back(page);
}

Frame::~Frame() {
    // Components on either view are removed while the views still exist, since their records point
    // at them.
    for (int i = 0; i < model_.RecordCount(); ++i)
        if (const ComponentRecord* r = model_.Record(i); r && (r->view == design.get() || r->view == operate.get()))
            model_.RemoveRecord(i);
    // The page record holds raw pointers to this frame and its views, so it must leave the model
    // before they are freed.
    std::erase_if(model_.pages, [&](const PageRecord& p) { return p.childFrame == this; });
    design.reset();
    operate.reset();
    window_.destroy();
}

// The class to place is passed through the model's current class id rather than as an argument.
// Returns the record index that the model reports.
int Frame::place(const orv::com::Guid& clsid, bool designView) {
    model_.currentClsid = clsid;
    model_.paletteInOperate = false;
    View* v = designView ? design.get() : operate.get();
    return model_.AddComponent(v, 10, 10, designView, 0, 0);
}

std::pair<int, int> Frame::placeTwins(const orv::com::Guid& clsid) {
    model_.currentClsid = clsid;
    // With both palette flags set, one drop at 40, 40 yields a copy on each view. The operator
    // flag is cleared again afterwards.
    model_.paletteInOperate = model_.paletteInDesign = true;
    const CCommon::Drop d = model_.DropComponent(design.get(), operate.get(), true, 40, 40, 0, 0);
    model_.paletteInOperate = false;
    // The operator index comes first, so callers unpack the pair as [o, d].
    return {d.operatorIndex, d.designIndex};
}

Model::Model() { model.SetComponentClasses(&classes); }

// The classes member is declared after the model and so is destroyed before it. Removing the
// records and clearing the pointer here keeps the model from reaching classes that no longer
// exist.
Model::~Model() {
    model.RemoveAllRecords();
    model.SetComponentClasses(nullptr);
}

}  // namespace sinktest
