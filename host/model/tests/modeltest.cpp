/*
 * Test components and page views for the model tests. A PartCtrl behaves as its PartClass says:
 * while its window is created it declares its pins and may ask for the channel list, and it logs
 * each channel call before passing it on. ModelView receives the controls' events and, for the
 * design view, writes them into the model as pins and channel subscribers.
 */
#include "modeltest.h"

#include <memory>

using namespace orv::proto;
using orv::com::Variant;

namespace modeltest {

ORV_BEGIN_MESSAGE_MAP(PartCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &PartCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

orv::win::LRESULT PartCtrl::OnCreate(WPARAM, LPARAM lParam) {
    // Returning -1 from WM_CREATE makes the window creation fail, so nothing is declared on a
    // control whose base did not start.
    if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), cls_->progId) == -1) return -1;
    SetDefaultCaption(cls_->progId);
    SetStandardSize(100, 60, 100, 60, true);
    for (const PinSpec& p : cls_->pins)
        AddContactPin(p.id, "pin", "", p.x, p.y, p.direction, p.pinType, VALUE_FLOAT, false, false);
    // Fired from inside WM_CREATE, so the request reaches the view while the component is still
    // being placed.
    if (cls_->subscribesToChannels) fire(EV_requestChannels, std::int32_t(1));
    return 0;
}

std::int32_t PartCtrl::removeAllChannels() {
    channelCalls.push_back("removeAll");
    return COrvBasicOle::removeAllChannels();
}

std::int32_t PartCtrl::fillChannels(std::int32_t id, const std::string& name, const std::string& unit,
                                    float frequency, float reference, std::int32_t kind) {
    channelCalls.push_back("fill " + std::to_string(id) + " " + name);
    return COrvBasicOle::fillChannels(id, name, unit, frequency, reference, kind);
}

std::int32_t PartCtrl::fillDevices(std::int32_t type, std::int32_t number, std::int32_t serial) {
    channelCalls.push_back("devices " + std::to_string(type) + " " + std::to_string(number) + " " +
                           std::to_string(serial));
    // Thrown after the call is logged, so channelCalls shows the attempt even though the base
    // never sees it.
    if (cls_->failsDevices) throw std::runtime_error("no such member in this build");
    return COrvBasicOle::fillDevices(type, number, serial);
}

void PartCtrl::applyChannels() {
    channelCalls.push_back("apply");
    COrvBasicOle::applyChannels();
}

// The control gets a bare pointer to its PartClass; the factory's shared pointer is what keeps it
// alive, so the entry in classes must last as long as controls use it.
orv::com::Guid addPart(TestClasses& classes, PartClass cls) {
    auto owned = std::make_shared<const PartClass>(std::move(cls));
    return classes.add(owned->progId, [owned] { return orv::com::Ref<COleControl>(new PartCtrl(owned.get())); });
}

ModelView::ModelView(CCommon& model, bool designView, bool recordEvents)
    : container(!designView), model_(model), design_(designView) {
    container.onEvent = [this, recordEvents](int controlId, orv::com::DispId id, std::span<const Variant> a) {
        // Without recordEvents the log is emptied at each event, so it does not pile up.
        if (!recordEvents) container.events.clear();
        if (!design_) return false;
        if (id == EV_ContactPinInformation) {
            // This event names its component by ident in the first argument, not by control id. An
            // unknown ident stores nothing but still counts as handled.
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
            // Control ids run on from kFirstComponentControlId in record order, so the difference
            // is the record index.
            const ComponentRecord* r = model_.Record(controlId - kFirstComponentControlId);
            const orv::win::HWND w = r ? r->window() : 0;
            if (!w) return true;
            const int mode = a[0].to<std::int32_t>().value_or(-1);
            // Mode 1 subscribes the window and mode 0 drops all its entries; a missing argument
            // reads as -1 and changes nothing.
            if (mode == 1) model_.channelSubscribers.emplace_back(w, 0);
            else if (mode == 0) std::erase_if(model_.channelSubscribers, [w](const auto& e) { return e.first == w; });
            return true;
        }
        return false;
    };
}

// Null for a record without a control, such as a link, and for a control of another class.
PartCtrl* part(const ComponentRecord& record) { return dynamic_cast<PartCtrl*>(record.control.get()); }

// Ids run without a gap, inputs first, and each side is spread evenly: two inputs and one output
// give ids 1 and 2 at heights 1/3 and 2/3 on the left, and id 3 at 1/2 on the right.
std::vector<PinSpec> inputsAndOutputs(int inputs, int outputs) {
    std::vector<PinSpec> pins;
    int id = 1;
    for (int i = 0; i < inputs; ++i) pins.push_back({id++, PIN_INPUT, IN_SIGNAL, 0.0f, float(i + 1) / float(inputs + 1)});
    for (int i = 0; i < outputs; ++i)
        pins.push_back({id++, PIN_OUTPUT, OUT_SIGNAL, 1.0f, float(i + 1) / float(outputs + 1)});
    return pins;
}

}  // namespace modeltest
