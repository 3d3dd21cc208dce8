// The link from the BRT unit to PKIN: the front-end of the Unit program
// "BRT_PKIN". The component hands the program the port and the state and
// puts out every block of 12 values the program brings back as one array.
#include <cstdint>
#include <span>

#include "components/network/common/datalinks.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr std::size_t kDataValues = 12;

constexpr orv::kit::In<std::int32_t> kOnPin{
    {.id = 1, .name = "Вкл/выкл", .comment = "Включение", .x = 0, .y = 0.5f, .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Floats> kDataPin{
    {.id = 2, .name = "Данные", .comment = "Данные", .x = 1, .y = 0.5f, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kOnPin, &kDataPin};
constexpr orv::kit::Shape kShape{.displayName = "Передача данных из БРТ в ПКиН",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 75, .height = 45, .version = 0x10000, .layout = kPins};

}  // namespace

class COrvDataLink_BRT_PKINCtrl : public CTwoWayLink {
    ORV_DECLARE_MEMBERS()

public:
    COrvDataLink_BRT_PKINCtrl() : CTwoWayLink(kShape, "BRT_PKIN", kDataValues) {}

protected:
    // Whatever the result's code says.
    void OnResult(std::int32_t, std::int32_t, std::span<const float> block) override { Send(kDataPin, block); }
};

ORV_BEGIN_MEMBERS(COrvDataLink_BRT_PKINCtrl, CTwoWayLink)
ORV_ON(kOnPin, OnState)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvDataLink_BRT_PKINCtrl)
