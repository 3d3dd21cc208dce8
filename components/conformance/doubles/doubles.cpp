// Components each broken in one way, for the conformance test to find. One
// source, a library a fault: the library's name picks it.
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
#elif defined(CV_NO_HANDLER)
// Declares an input through the kit and gives it no handler.
constexpr orv::kit::In<float> kIn{{.id = 1, .name = "Вход"}};
constexpr orv::kit::Out<float> kOut{{.id = 2, .name = "Выход"}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kOut};
constexpr orv::kit::Shape kShape{.displayName = "Без обработчика", .width = 80, .height = 40, .layout = kPins};
struct Broken : COrvBasicOle {
    Broken() : COrvBasicOle(kShape) {}
};
#elif defined(CV_DEFAULT_DIFFERS)
// Its step starts at 0 as made, while its row writes 1 as the default.
constexpr orv::kit::Shape kShape{.displayName = "Два умолчания", .width = 80, .height = 40};
struct Broken : COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    Broken() : COrvBasicOle(kShape) {}
    float step_ = 0.0f;
};
#elif defined(CV_LOST_IN_PROJECT)
// Puts its level back at the run-start pass a project's load ends with, so
// what the project set is lost.
constexpr orv::kit::Out<std::int32_t> kLevel{{.id = 1, .name = "Уровень"}};
constexpr const orv::kit::PinHandle* kPins[] = {&kLevel};
constexpr orv::kit::Shape kShape{.displayName = "Потеря в проекте", .width = 80, .height = 40, .layout = kPins};
struct Broken : COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    Broken() : COrvBasicOle(kShape) {}
    void PostRunFromScada(std::int32_t pass) override {
        level_ = 3;
        COrvBasicOle::PostRunFromScada(pass);
    }
    std::int32_t level_ = 3;
};
#endif

}  // namespace

#if defined(CV_DEFAULT_DIFFERS)
ORV_BEGIN_MEMBERS(Broken, COrvBasicOle)
ORV_PROPERTY(1, "Step", step_, "Шаг", 1.0f)
ORV_END_MEMBERS()
#elif defined(CV_LOST_IN_PROJECT)
ORV_BEGIN_MEMBERS(Broken, COrvBasicOle)
ORV_PROP(1, "Level", level_, "Уровень")
ORV_END_MEMBERS()
#endif

#if defined(CV_LOSES_PROPERTY)
ORV_BEGIN_DISPATCH_MAP(Broken, COrvBasicOle)
ORV_DISP_PROPERTY(1, "Count", count_)
ORV_END_DISPATCH_MAP()
#endif

ORV_COMPONENT_CLASS(Broken)
