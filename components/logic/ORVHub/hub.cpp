// The hub: repeats whatever arrives at its input on its output, unchanged.
// Either pin may be put on the left or the right side of the block so that
// wiring can run either way.
#include <string>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class CORVHubCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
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

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30000);
        px->Exchange("Вход", inputSide_, std::string(kLeft));
        px->Exchange("Выход", outputSide_, std::string(kRight));
        if (!firstExchange_) {
            ApplySide("Вход", "Выход", inputSide_, outputSide_);
            ApplySide("Выход", "Вход", outputSide_, inputSide_);
        }
        firstExchange_ = false;
        m_basePersist = false;
        SetModifiedFlag();
    }

private:
    static constexpr const char* kLeft = "Слева";
    static constexpr const char* kRight = "Справа";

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

    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Концентратор", true, true, true, true, 180, 50) == -1) return -1;
        AddContactPin(1, "Вход", "Данные на входе", 0.0f, 0.5f, PIN_INPUT, IN_ALL, VALUE_INT, true, false);
        AddContactPin(2, "Выход", "Данные на выходе", 1.0f, 0.5f, PIN_OUTPUT, OUT_ALL, VALUE_INT, true, true);
        // Sides loaded before the window existed place the pins now.
        MovePin("Вход", "Выход", inputSide_, outputSide_);
        MovePin("Выход", "Вход", outputSide_, inputSide_);
        return 0;
    }

    std::string inputSide_ = kLeft;
    std::string outputSide_ = kRight;
    bool firstExchange_ = true;
};

ORV_BEGIN_MESSAGE_MAP(CORVHubCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CORVHubCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CORVHubCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Input", GetInput, SetInput)
ORV_DISP_PROPERTY_EX(2, "Output", GetOutput, SetOutput)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(CORVHubCtrl)
