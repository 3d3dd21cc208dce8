// The colour block: red, green and blue packed into one colour number
// (blue * 65536 + green * 256 + red, each its low byte), sent as a float.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class CORVColorRGBCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId >= 1 && pinId <= 3) {
            Component(pinId) = AsInt(value, valueType, text);
            SendColour();
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override { ExchangeBaseOnly(px); }

    std::int32_t GetRed() { return red_; }
    void SetRed(std::int32_t v) { Set(1, v); }
    std::int32_t GetGreen() { return green_; }
    void SetGreen(std::int32_t v) { Set(2, v); }
    std::int32_t GetBlue() { return blue_; }
    void SetBlue(std::int32_t v) { Set(3, v); }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Преобразование цвета", true, true, false, false, 180, 68) == -1) return -1;
        AddContactPin(1, "Red", "Red", 0.0f, 0.25f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false);
        AddContactPin(2, "Green", "Green", 0.0f, 0.5f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false);
        AddContactPin(3, "Blue", "Blue", 0.0f, 0.75f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false);
        // Declared as an integer output; its values travel as floats.
        AddContactPin(4, "Цвет", "На выходе число, определяющее цвет в формате RGB", 1.0f, 0.5f, PIN_OUTPUT,
                      OUT_SIGNAL, VALUE_INT, true, true);
        return 0;
    }
    std::int32_t& Component(int pin) { return pin == 1 ? red_ : pin == 2 ? green_ : blue_; }
    void Set(int pin, std::int32_t v) {
        Component(pin) = v;
        if (Running()) SendColour();
        SetModifiedFlag();
    }
    void SendColour() {
        const std::uint32_t colour = (static_cast<std::uint32_t>(blue_) & 0xFF) << 16 |
                                     (static_cast<std::uint32_t>(green_) & 0xFF) << 8 |
                                     (static_cast<std::uint32_t>(red_) & 0xFF);
        SendFloat(4, static_cast<float>(colour));
    }

    std::int32_t red_ = 0;
    std::int32_t green_ = 0;
    std::int32_t blue_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(CORVColorRGBCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CORVColorRGBCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CORVColorRGBCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "Red", GetRed, SetRed)
ORV_DISP_PROPERTY_EX(2, "Green", GetGreen, SetGreen)
ORV_DISP_PROPERTY_EX(3, "Blue", GetBlue, SetBlue)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(CORVColorRGBCtrl)
