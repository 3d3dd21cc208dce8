// The number maker: floats arriving on its input collected into a float array.
#include <algorithm>

#include "components/arrays/common/maker.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
// The float handler sees a converted value, so the type test has to be made separately, in
// OnValue.
constexpr orv::kit::In<float> kValue{{.id = 1, .name = "Y n", .comment = "Новое значения для массива", .y = 0.25f}};
constexpr orv::kit::Out<orv::kit::Floats> kArray{arrays::MakerOutput("Сформированный массив")};
// Reset and size are the pins shared through maker.h; the member map below must route each of the
// three inputs listed here.
constexpr const orv::kit::PinHandle* kPins[] = {&kValue, &kArray, &arrays::kMakerReset, &arrays::kMakerSize};
constexpr orv::kit::Shape kShape{.displayName = "Формировщик массивов (число-массив)",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 65,
                                 .version = 0x30000,
                                 .layout = kPins};
}  // namespace

class COrvArrayMakerCtrl : public arrays::CArrayMaker<float> {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayMakerCtrl() : CArrayMaker(kShape, kArray) {}

    // A pull of the array answers nothing: arrays are not held for pulls.
    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override { return 0; }

    // Goes straight to Add, so the type test made in OnValue does not apply to a scripted value.
    void AddValueToArr(float v) { Add(v); }
    // The index counts from 0 and is clamped, so -5 writes element 0. The count is not raised: a
    // write past it is stored, and the array goes out again at its old length. Without a buffer
    // nothing is written or sent.
    void SetValueToIndex(std::int32_t index, float value) {
        float* f = Floats();
        if (!f) return;
        f[std::clamp(index, 0, kMax - 1)] = value;
        SendShared(SentCount());
    }
    // Clamps as SetValueToIndex does, so an index past the end reads the last slot; 0 comes back
    // by itself only when there is no buffer. The sent count is not consulted.
    float GetValueFromIndex(std::int32_t index) {
        const float* f = Floats();
        return f ? f[std::clamp(index, 0, kMax - 1)] : 0.0f;
    }
    // Repeats the array at its current count without adding a value.
    void SendArray() { SendShared(SentCount()); }
    void AboutBox() { orv::glue::showAboutBox(); }

protected:
    // Floats only: values of another type are ignored.
    void OnValue(float v, const orv::kit::Arrival& a) {
        if (a.valueType == VALUE_FLOAT) Add(v);
    }
    bool SendsEmptyOnReset() const override { return true; }
};

// OnReset, OnSize and ClearArray are inherited. The ids are this component's own: ClearArray is 1
// here but 3 in the text maker, so scripts bound by id depend on them staying put.
ORV_BEGIN_MEMBERS(COrvArrayMakerCtrl, COrvBasicOle)
ORV_ON(kValue, OnValue)
ORV_ON(arrays::kMakerReset, OnReset)
ORV_ON(arrays::kMakerSize, OnSize)
ORV_DISP_METHOD(1, "ClearArray", ClearArray)
ORV_PROP_EX(2, "ArrayAutoSize", GetArrayAutoSize, SetArrayAutoSize, auto_, "Авторазмер массива", .since = 0x10000)
ORV_PROP_EX(3, "ArraySize", GetArraySize, SetArraySize, fixed_, "Размер статического массива", .since = 0x10000,
            .min = 1, .max = kMax)
ORV_DISP_METHOD(4, "AddValueToArr", AddValueToArr)
ORV_DISP_METHOD(5, "SetValueToIndex", SetValueToIndex)
ORV_DISP_METHOD(6, "GetValueFromIndex", GetValueFromIndex)
ORV_DISP_METHOD(7, "SendArray", SendArray)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayMakerCtrl)
