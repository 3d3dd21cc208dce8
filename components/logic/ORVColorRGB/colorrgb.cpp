// The colour block: red, green and blue packed into one colour number
// (blue * 65536 + green * 256 + red, each its low byte), sent as a float.
#include <cstdint>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

// The inputs take numbers, each read as an integer.
constexpr orv::kit::In<std::int32_t> kRed{
    {.id = 1, .name = "Red", .comment = "Red", .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kGreen{
    {.id = 2, .name = "Green", .comment = "Green", .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kBlue{
    {.id = 3, .name = "Blue", .comment = "Blue", .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true}};
// Declared as an integer output; its values travel as floats.
constexpr orv::kit::Out<float> kColour{{.id = 4,
                                        .name = "Цвет",
                                        .comment = "На выходе число, определяющее цвет в формате RGB",
                                        .value = VALUE_INT,
                                        .multiLink = true,
                                        .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kRed, &kGreen, &kBlue, &kColour};
constexpr orv::kit::Shape kShape{.displayName = "Преобразование цвета",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 68,
                                 .managerPin = false,
                                 .layout = kPins};

class CORVColorRGBCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    CORVColorRGBCtrl() : CLogicBlock(kShape) {}

private:
    void OnRed(std::int32_t v) { red_ = v, SendColour(); }
    void OnGreen(std::int32_t v) { green_ = v, SendColour(); }
    void OnBlue(std::int32_t v) { blue_ = v, SendColour(); }
    // A component set through its property is sent while running; none is persisted.
    void OnComponentSet() {
        if (Running()) SendColour();
    }
    void SendColour() {
        const std::uint32_t colour = (static_cast<std::uint32_t>(blue_) & 0xFF) << 16 |
                                     (static_cast<std::uint32_t>(green_) & 0xFF) << 8 |
                                     (static_cast<std::uint32_t>(red_) & 0xFF);
        Send(kColour, static_cast<float>(colour));
    }

    std::int32_t red_ = 0;
    std::int32_t green_ = 0;
    std::int32_t blue_ = 0;
};

ORV_BEGIN_MEMBERS(CORVColorRGBCtrl, CLogicBlock)
ORV_ON(kRed, OnRed)
ORV_ON(kGreen, OnGreen)
ORV_ON(kBlue, OnBlue)
ORV_DISP_MEMBER(1, "Red", red_, &ThisClass::OnComponentSet)
ORV_DISP_MEMBER(2, "Green", green_, &ThisClass::OnComponentSet)
ORV_DISP_MEMBER(3, "Blue", blue_, &ThisClass::OnComponentSet)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVColorRGBCtrl)
