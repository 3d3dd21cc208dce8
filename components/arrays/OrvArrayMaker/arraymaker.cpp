// The number maker: floats arriving on pin 1 collected into a float array.
#include <algorithm>

#include "components/arrays/common/maker.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Y n", .comment = "Новое значения для массива", .x = 0.0f, .y = 0.25f, .direction = PIN_INPUT,
     .type = IN_SIGNAL, .value = VALUE_FLOAT},
    arrays::MakerOutput("Сформированный массив", false), arrays::kMakerReset, arrays::kMakerSize};
constexpr orv::kit::Shape kShape{.displayName = "Формировщик массивов (число-массив)",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 65,
                                 .version = 0x30000,
                                 .pins = kPins};
}  // namespace

class COrvArrayMakerCtrl : public arrays::CArrayMaker<float> {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayMakerCtrl() : CArrayMaker(kShape) {}

    // A pull of the array answers nothing: arrays are not held for pulls.
    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override { return 0; }

    void AddValueToArr(float v) { Add(v); }
    void SetValueToIndex(std::int32_t index, float value) {
        float* f = Floats();
        if (!f) return;
        f[std::clamp(index, 0, kMax - 1)] = value;
        SendShared(SentCount());
    }
    float GetValueFromIndex(std::int32_t index) {
        const float* f = Floats();
        return f ? f[std::clamp(index, 0, kMax - 1)] : 0.0f;
    }
    void SendArray() { SendShared(SentCount()); }
    void AboutBox() { orv::glue::showAboutBox(); }

protected:
    bool ElementOf(const std::string&, std::int32_t value, std::int32_t valueType, float& element) override {
        if (valueType != VALUE_FLOAT) return false;
        element = BitsFloat(value);
        return true;
    }
    bool SendsEmptyOnReset() const override { return true; }
};

ORV_BEGIN_MEMBERS(COrvArrayMakerCtrl, COrvBasicOle)
ORV_DISP_METHOD(1, "ClearArray", ClearArray)
ORV_PROPERTY_EX(2, "ArrayAutoSize", GetArrayAutoSize, SetArrayAutoSize, auto_, "Авторазмер массива", true,
                .since = 0x10000)
ORV_PROPERTY_EX(3, "ArraySize", GetArraySize, SetArraySize, fixed_, "Размер статического массива", 1,
                .since = 0x10000)
ORV_DISP_METHOD(4, "AddValueToArr", AddValueToArr)
ORV_DISP_METHOD(5, "SetValueToIndex", SetValueToIndex)
ORV_DISP_METHOD(6, "GetValueFromIndex", GetValueFromIndex)
ORV_DISP_METHOD(7, "SendArray", SendArray)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayMakerCtrl)
