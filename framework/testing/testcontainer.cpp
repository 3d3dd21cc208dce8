#include "framework/testing/testcontainer.h"

#include <map>
#include <memory>

using namespace orv::proto;
using orv::com::Variant;

namespace orv::testing {

namespace {
// The buffers each container lent, freed with it.
struct Lent {
    std::vector<std::unique_ptr<float[]>> floats;
    std::vector<std::unique_ptr<std::string[]>> strings;
};
std::map<const TestContainer*, Lent>& lentBuffers() {
    static std::map<const TestContainer*, Lent> lent;
    return lent;
}

// Answers AllocSharedFloatBuffer (strings false) or AllocSharedStringArray as
// the host does: zeroed storage of the count asked (1 to 500000), its number
// and address.
void lend(const TestContainer* page, std::span<const Variant> params, bool strings) {
    if (params.size() < 5) return;
    const std::int32_t count = params[2].to<std::int32_t>().value_or(0);
    if (count < 1 || count > kMaxArrayCount) return;
    Lent& lent = lentBuffers()[page];
    void* address = nullptr;
    std::int32_t number = 0;
    if (strings) {
        lent.strings.push_back(std::make_unique<std::string[]>(static_cast<std::size_t>(count)));
        address = lent.strings.back().get();
        number = static_cast<std::int32_t>(lent.strings.size() - 1);
    } else {
        lent.floats.push_back(std::make_unique<float[]>(static_cast<std::size_t>(count)));
        address = lent.floats.back().get();
        number = static_cast<std::int32_t>(lent.floats.size() - 1);
    }
    params[4].setReferenced(Variant(orv::com::toIntPtr(address)));
    params[3].setReferenced(Variant(number));
}
}  // namespace

TestContainer::TestContainer(bool operatorView) : operatorView_(operatorView) {
    addRef();  // lives on the test's stack; never deleted through release
    page_.create(0, {0, 0, 1600, 1200}, 0, "page");
}

TestContainer::~TestContainer() {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i] && items_[i]->handle()) items_[i]->Close();
    items_.clear();
    page_.destroy();
    lentBuffers().erase(this);
}

orv::win::HWND TestContainer::window(int index) const {
    auto* c = control(index);
    return c ? c->handle() : 0;
}

int TestContainer::add(std::string_view clsidOrProgId, std::string* error) {
    auto control = createControl(clsidOrProgId, error);
    if (!control) return -1;
    return place(std::move(control), nullptr);
}

int TestContainer::add(orv::com::Ref<COleControl> control) { return place(std::move(control), nullptr); }

int TestContainer::add(orv::com::Ref<COleControl> control, CPropertyBag& bag) { return place(std::move(control), &bag); }

int TestContainer::place(orv::com::Ref<COleControl> control, CPropertyBag* bag) {
    const int index = count();
    const int controlId = kFirstComponentControlId + index;
    control->SetClientSite(this, controlId);
    if (bag)
        control->Load(*bag);
    else
        control->InitNew();
    if (!control->CreateControlWindow(page_.handle(), {10, 10, 110, 62}, controlId)) return -1;
    items_.push_back(control);
    // The host names each component by its own window handle.
    control->putProperty(DISPID_uniqueIdent, Variant(static_cast<std::int32_t>(control->handle())));
    return index;
}

void TestContainer::link(int a, int aPin, int b, int bPin) {
    const auto wa = static_cast<std::int32_t>(window(a)), wb = static_cast<std::int32_t>(window(b));
    Variant r;
    control(a)->callMethod(DISPID_connectionInfo, &r, wa, std::int32_t(aPin), wb, std::int32_t(bPin));
    control(b)->callMethod(DISPID_connectionInfo, &r, wb, std::int32_t(bPin), wa, std::int32_t(aPin));
}

void TestContainer::removeLink(int a, int aPin, int b, int bPin) {
    orv::win::PostMessage(window(a), WM_ORV_REMOVE_LINK, window(b), aPin);
    orv::win::PostMessage(window(b), WM_ORV_REMOVE_LINK, window(a), bPin);
    orv::win::processPostedMessages();
}

void TestContainer::setRunMode(bool run) {
    for (int i = 0; i < count(); ++i)
        if (window(i)) orv::win::SendMessage(window(i), WM_ORV_RUN_MODE, run ? 1 : 0, run ? 1 : 0);
}

void TestContainer::close(int index) {
    auto& c = items_.at(static_cast<std::size_t>(index));
    if (c && c->handle()) c->Close();
}

std::vector<ReceivedEvent> TestContainer::eventsWithId(orv::com::DispId id) const {
    std::vector<ReceivedEvent> out;
    for (const auto& e : events)
        if (e.id == id) out.push_back(e);
    return out;
}

orv::com::HRESULT TestContainer::invoke(orv::com::DispId id, std::uint16_t, std::span<const Variant> args, Variant*, unsigned*) {
    if (args.empty()) return orv::com::DISP_E_BADPARAMCOUNT;
    const int controlId = args[0].to<std::int32_t>().value_or(0);
    ReceivedEvent e{controlId, id, {}};
    for (std::size_t i = 1; i < args.size(); ++i) e.args.push_back(args[i].value());
    events.push_back(e);
    const auto params = args.subspan(1);

    if (onEvent && onEvent(controlId, id, params)) return orv::com::S_OK;
    switch (id) {
    case EV_defineView:
        if (!operatorView_) return orv::com::DISP_E_MEMBERNOTFOUND;  // the design view has no sink for it
        return params[0].setReferenced(Variant(std::int32_t(VIEW_OPERATOR)));
    case EV_GetOrvIDispatch: {
        if (!answerGetOrvIDispatch) return orv::com::DISP_E_MEMBERNOTFOUND;
        const auto peer = static_cast<orv::win::HWND>(params[0].to<std::int32_t>().value_or(0));
        auto* item = dynamic_cast<COleControl*>(orv::win::FromHandle(peer));
        if (item) {
            Variant dispatch, caption;
            item->getProperty(DISPID_meDispatch, dispatch);
            item->getProperty(DISPID_Caption, caption);
            params[1].setReferenced(dispatch);
            params[2].setReferenced(caption);
        }
        return orv::com::S_OK;  // no window object for the handle: nothing is returned
    }
    case EV_AllocSharedFloatBuffer: lend(this, params, false); return orv::com::S_OK;
    case EV_AllocSharedStringArray: lend(this, params, true); return orv::com::S_OK;
    default: return orv::com::S_OK;
    }
}

}  // namespace orv::testing
