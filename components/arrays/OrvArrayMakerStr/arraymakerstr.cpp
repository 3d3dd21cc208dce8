// The text maker: texts arriving on pin 1 collected into a string array.
#include "components/arrays/common/maker.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Y n", .comment = "Новое значения для массива", .x = 0.0f, .y = 0.25f, .direction = PIN_INPUT,
     .type = IN_STRING, .value = VALUE_TEXT},
    arrays::MakerOutput("Сформированный массив", true), arrays::kMakerReset, arrays::kMakerSize};
constexpr orv::kit::Shape kShape{.displayName = "Формировщик массивов (текст-массив)",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 60,
                                 .version = 0x10000,
                                 .pins = kPins,
                                 .managerPin = false};
}  // namespace

class COrvArrayMakerStrCtrl : public arrays::CArrayMaker<std::string> {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayMakerStrCtrl() : CArrayMaker(kShape) {}
    void AboutBox() { orv::glue::showAboutBox(); }

protected:
    bool ElementOf(const std::string& text, std::int32_t, std::int32_t valueType, std::string& element) override {
        if (valueType != VALUE_TEXT) return false;
        element = text;
        return true;
    }
};

ORV_BEGIN_MEMBERS(COrvArrayMakerStrCtrl, COrvBasicOle)
ORV_PROPERTY_EX(1, "ArrayAutoSize", GetArrayAutoSize, SetArrayAutoSize, auto_, "Авторазмер массива", true,
                .since = 0x10000)
ORV_PROPERTY_EX(2, "ArraySize", GetArraySize, SetArraySize, fixed_, "Размер статического массива", 1,
                .since = 0x10000)
ORV_DISP_METHOD(3, "ClearArray", ClearArray)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayMakerStrCtrl)
