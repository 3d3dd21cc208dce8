// The date maker: each pulse on its input adds the current time (seconds since
// 1970, as a 32-bit integer in a float slot) to the array. Its settings are
// not saved.
#include "components/arrays/common/maker.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
constexpr orv::kit::In<std::int32_t> kPulse{{.id = 1,
                                             .name = "Импульс",
                                             .comment = "Импульс для записи текущего значения времени-даты в массив",
                                             .y = 0.25f,
                                             .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Floats> kArray{arrays::MakerOutput("Сформированный массив времени-даты")};
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse, &kArray, &arrays::kMakerReset, &arrays::kMakerSize};
constexpr orv::kit::Shape kShape{.displayName = "Формировщик массивов (дата-массив)",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 68,
                                 .version = 0x10000,
                                 .managerPin = false,
                                 .layout = kPins};
}  // namespace

class CORVArrayMakerDateCtrl : public arrays::CArrayMaker<std::int32_t> {
    ORV_DECLARE_MEMBERS()

public:
    CORVArrayMakerDateCtrl() : CArrayMaker(kShape, kArray) {}
    void AboutBox() { orv::glue::showAboutBox(); }

protected:
    // An integer pulse of 1 only: a float, or any other value, is ignored.
    void OnPulse(std::int32_t v, const orv::kit::Arrival& a) {
        if (a.valueType == VALUE_INT && v == 1) Add(arrays::NowSeconds32());
    }
    std::int32_t Fill() override { return arrays::NowSeconds32(); }
    bool ForgetsWindowOnRun() const override { return true; }
};

ORV_BEGIN_MEMBERS(CORVArrayMakerDateCtrl, COrvBasicOle)
ORV_ON(kPulse, OnPulse)
ORV_ON(arrays::kMakerReset, OnReset)
ORV_ON(arrays::kMakerSize, OnSize)
ORV_DISP_PROPERTY_EX(1, "ArrayAutoSize", GetArrayAutoSize, SetArrayAutoSize)
ORV_DISP_PROPERTY_EX(2, "ArraySize", GetArraySize, SetArraySize)
ORV_DISP_METHOD(3, "ClearArray", ClearArray)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVArrayMakerDateCtrl)
