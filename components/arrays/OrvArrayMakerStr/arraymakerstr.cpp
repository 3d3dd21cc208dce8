// The text maker: texts arriving on its input collected into a string array.
#include "components/arrays/common/maker.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
constexpr orv::kit::In<std::string> kValue{
    {.id = 1, .name = "Y n", .comment = "Новое значения для массива", .y = 0.25f}};
// Its type must agree with the string element of the base class, which is given this pin in the
// constructor.
constexpr orv::kit::Out<orv::kit::Strings> kArray{arrays::MakerOutput("Сформированный массив")};
constexpr const orv::kit::PinHandle* kPins[] = {&kValue, &kArray, &arrays::kMakerReset, &arrays::kMakerSize};
// Unlike the number maker, this shape has no bottom side and turns the manager pin off.
constexpr orv::kit::Shape kShape{.displayName = "Формировщик массивов (текст-массив)",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 60,
                                 .version = 0x10000,
                                 .managerPin = false,
                                 .layout = kPins};
}  // namespace

// Collecting, clearing and sizing come from the base class. There is no access by index here, and
// SendsEmptyOnReset is not overridden, so the base class decides what a reset sends.
class COrvArrayMakerStrCtrl : public arrays::CArrayMaker<std::string> {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayMakerStrCtrl() : CArrayMaker(kShape, kArray) {}
    void AboutBox() { orv::glue::showAboutBox(); }

protected:
    // Texts only: values of another type are ignored.
    void OnText(const std::string& v, const orv::kit::Arrival& a) {
        // The handler is handed a string in any case, so the original type has to be taken from
        // the arrival.
        if (a.valueType == VALUE_TEXT) Add(v);
    }
};

// ArraySize is declared with a minimum of 1, so a fixed array of no elements is outside the
// property's range. The ids differ from those of the number maker and are not interchangeable.
ORV_BEGIN_MEMBERS(COrvArrayMakerStrCtrl, COrvBasicOle)
ORV_ON(kValue, OnText)
ORV_ON(arrays::kMakerReset, OnReset)
ORV_ON(arrays::kMakerSize, OnSize)
ORV_PROP_EX(1, "ArrayAutoSize", GetArrayAutoSize, SetArrayAutoSize, auto_, "Авторазмер массива", .since = 0x10000)
ORV_PROP_EX(2, "ArraySize", GetArraySize, SetArraySize, fixed_, "Размер статического массива", .since = 0x10000,
            .min = 1, .max = kMax)
ORV_DISP_METHOD(3, "ClearArray", ClearArray)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayMakerStrCtrl)
