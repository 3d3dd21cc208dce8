// Components each broken in one way, for the conformance test to find. One
// source, four libraries: the library's name picks its fault.
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;

namespace {

#if defined(CV_PINS_OUT_OF_ORDER)
// Declares pin 3 before pin 2.
constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Вход 1", .direction = PIN_INPUT, .type = IN_SIGNAL},
    {.id = 3, .name = "Выход", .x = 1, .direction = PIN_OUTPUT, .type = OUT_SIGNAL},
    {.id = 2, .name = "Вход 2", .direction = PIN_INPUT, .type = IN_SIGNAL},
};
constexpr orv::kit::Shape kShape{.displayName = "Порядок", .width = 80, .height = 40, .pins = kPins};
struct Broken : COrvBasicOle {
    Broken() : COrvBasicOle(kShape) {}
};
#elif defined(CV_NO_MANAGER_PIN)
// Made the earlier way, without a shape, and forgets the property-manager pin.
struct Broken : COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "Без менеджера") == -1) return -1;
        AddContactPin(1, "Вход", "", 0, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false);
        return 0;
    }
};
ORV_BEGIN_MESSAGE_MAP(Broken, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &Broken::OnCreate)
ORV_END_MESSAGE_MAP()
#elif defined(CV_LOSES_PROPERTY)
// Saves its count but never reads it back.
constexpr orv::kit::Shape kShape{.displayName = "Потеря", .width = 80, .height = 40};
struct Broken : COrvBasicOle {
    ORV_DECLARE_DISPATCH_MAP()
    Broken() : COrvBasicOle(kShape) {}
    void ExchangeOwn(CPropExchange* px) override {
        if (!px->IsLoading()) px->Exchange("Счётчик", count_);
    }
    std::int32_t count_ = 7;
};
#elif defined(CV_LEAVES_TIMER)
// Makes a window of its own with a timer at creation and forgets it.
constexpr orv::kit::Shape kShape{.displayName = "Таймер", .width = 80, .height = 40};
struct Broken : COrvBasicOle {
    Broken() : COrvBasicOle(kShape) {}
    int OnCreateBlock() override {
        auto* forgotten = new orv::win::Window;
        forgotten->create(0, {}, 0);
        orv::win::SetTimer(forgotten->handle(), 4242, 1000);
        return 0;
    }
};
#endif

}  // namespace

#if defined(CV_LOSES_PROPERTY)
ORV_BEGIN_DISPATCH_MAP(Broken, COrvBasicOle)
ORV_DISP_PROPERTY(1, "Count", count_)
ORV_END_DISPATCH_MAP()
#endif

ORV_COMPONENT_CLASS(Broken)
