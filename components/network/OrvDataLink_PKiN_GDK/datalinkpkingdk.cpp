// The link from the PKiN unit to GDK: the front-end of the Unit program
// "GDK". The component hands the program the port, the state and the mode,
// and puts out what the program brings back: a block of 11 values passed
// (selector 0) as one array, or the D4 memory tests (any other selector).
#include <cstdint>
#include <span>
#include <string>

#include "components/network/common/datalinks.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr std::size_t kDataValues = 11;

constexpr orv::kit::In<std::int32_t> kOnPin{
    {.id = 1, .name = "Вкл/выкл", .comment = "Включение", .x = 0, .y = 0.5f, .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Floats> kDataPin{
    {.id = 2, .name = "Данные", .comment = "Данные", .x = 1, .y = 0.25f, .multiLink = true}};
constexpr orv::kit::Out<float> kRomD4Pin{
    {.id = 3, .name = "ПЗУ D4", .comment = "ПЗУ D4", .x = 1, .y = 0.5f, .multiLink = true}};
constexpr orv::kit::Out<float> kRamD4Pin{
    {.id = 4, .name = "ОЗУ D4", .comment = "ОЗУ D4", .x = 1, .y = 0.75f, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kOnPin, &kDataPin, &kRomD4Pin, &kRamD4Pin};
constexpr orv::kit::Shape kShape{.displayName = "Передача данных из ПКиН в ГДК",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 75, .height = 68, .version = 0x10001, .layout = kPins};

}  // namespace

class COrvDataLink_PKiN_GDKCtrl : public CTwoWayLink {
    ORV_DECLARE_MEMBERS()

public:
    COrvDataLink_PKiN_GDKCtrl() : CTwoWayLink(kShape, "GDK", kDataValues) {}

    std::string GetMode() { return kModes.Text(m_mode); }
    void SetMode(const std::string& text) {
        m_mode = kModes.Value(text);
        SetModifiedFlag();
        ParamWhileRunning(2, m_mode);
    }

    std::int32_t m_mode = 0;  // 0 normal, 1 test

protected:
    void SendFields() override {
        CTwoWayLink::SendFields();
        Param(2, m_mode);
    }
    std::size_t FloatsNeeded(std::int32_t selector) const override { return selector == 0 ? kDataValues : 2; }
    void OnResult(std::int32_t, std::int32_t selector, std::span<const float> block) override {
        if (selector == 0) {
            Send(kDataPin, block.first(kDataValues));
            return;
        }
        Send(kRomD4Pin, block[0]);
        Send(kRamD4Pin, block[1]);
    }
};

ORV_BEGIN_MEMBERS(COrvDataLink_PKiN_GDKCtrl, CTwoWayLink)
ORV_ON(kOnPin, OnState)
ORV_PROP_EX(2, "Mode", GetMode, SetMode, m_mode, "Режим работы", .since = 0x10001)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvDataLink_PKiN_GDKCtrl)
