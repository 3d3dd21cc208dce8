// The hub: repeats whatever arrives at its input on its output, unchanged.
// Either pin may be put on the left or the right side of the block so that
// wiring can run either way.
#include <string>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Вход", .comment = "Данные на входе", .x = 0, .y = 0.5f, .direction = PIN_INPUT,
     .type = IN_ALL, .value = VALUE_INT, .multiLink = true},
    {.id = 2, .name = "Выход", .comment = "Данные на выходе", .x = 1, .y = 0.5f, .direction = PIN_OUTPUT,
     .type = OUT_ALL, .value = VALUE_INT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Концентратор",
                                 .sides = {.left = true, .right = true, .top = true, .bottom = true},
                                 .width = 180,
                                 .height = 50,
                                 .version = 0x30000,
                                 .pins = kPins,
                                 .managerPin = false};

class CORVHubCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    CORVHubCtrl() : CLogicBlock(kShape) {}

    std::string GetInput() { return inputSide_; }
    void SetInput(const std::string& side) {
        inputSide_ = side;
        ApplySide("Вход", "Выход", inputSide_, outputSide_);
    }
    std::string GetOutput() { return outputSide_; }
    void SetOutput(const std::string& side) {
        outputSide_ = side;
        ApplySide("Выход", "Вход", outputSide_, inputSide_);
    }

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) SendValueToLinks(2, text, value, valueType);
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinId, const std::string& text, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType) override {
        if (pinId == 1) SendArrayToLinks(2, text, orv::com::fromIntPtr<const void>(data), count, valueType);
        return 0;
    }

    // Sides loaded into a block that exists move its pins.
    void ExchangeOwn(CPropExchange*) override {
        if (!firstExchange_) {
            ApplySide("Вход", "Выход", inputSide_, outputSide_);
            ApplySide("Выход", "Вход", outputSide_, inputSide_);
        }
        firstExchange_ = false;
    }

    // Sides loaded before the window existed place the pins now.
    int OnCreateBlock() override {
        MovePin("Вход", "Выход", inputSide_, outputSide_);
        MovePin("Выход", "Вход", outputSide_, inputSide_);
        return 0;
    }

    static constexpr const char* kLeft = "Слева";
    static constexpr const char* kRight = "Справа";

private:

    contactPinInfoS* PinNamed(const std::string& name) {
        for (auto& pin : m_pins)
            if (pin.name == name) return &pin;
        return nullptr;
    }

    // Puts pin `moved` on the side just chosen for it and tells the host.
    void ApplySide(const std::string& moved, const std::string& other, const std::string& side,
                   const std::string& otherSide) {
        MovePin(moved, other, side, otherSide);
        if (!handle()) return;
        OnRefreshPins(0, 0);
        const auto r = rect();
        FirePositionChanged(uniqueIdent, m_left, m_top, r.width(), r.height());
        SetModifiedFlag();
    }

    // The other pin shares the edge (above the moved one) or sits alone in
    // the middle of the other edge. A side other than left or right moves nothing.
    void MovePin(const std::string& moved, const std::string& other, const std::string& side,
                 const std::string& otherSide) {
        contactPinInfoS* p = PinNamed(moved);
        contactPinInfoS* q = PinNamed(other);
        if (p && q && (side == kLeft || side == kRight)) {
            const bool left = side == kLeft;
            p->direction = left ? PIN_INPUT : PIN_OUTPUT;
            p->x = left ? 0.0f : 1.0f;
            if (otherSide == side) {
                p->y = 2.0f / 3;
                q->y = 1.0f / 3;
            } else {
                p->y = 0.5f;
                if (otherSide == kLeft || otherSide == kRight) q->y = 0.5f;
            }
        }
    }

    std::string inputSide_ = kLeft;
    std::string outputSide_ = kRight;
    bool firstExchange_ = true;
};

ORV_BEGIN_MEMBERS(CORVHubCtrl, CLogicBlock)
ORV_PROPERTY_EX(1, "Input", GetInput, SetInput, inputSide_, "Вход", CORVHubCtrl::kLeft)
ORV_PROPERTY_EX(2, "Output", GetOutput, SetOutput, outputSide_, "Выход", CORVHubCtrl::kRight)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVHubCtrl)
