// The date maker: each pulse on pin 1 adds the current time (seconds since
// 1970, as a 32-bit integer in a float slot) to the array. Its settings are
// not saved.
#include "components/arrays/common/maker.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Импульс", .comment = "Импульс для записи текущего значения времени-даты в массив", .x = 0.0f,
     .y = 0.25f, .direction = PIN_INPUT, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true},
    arrays::MakerOutput("Сформированный массив времени-даты", false), arrays::kMakerReset, arrays::kMakerSize};
constexpr orv::kit::Shape kShape{.displayName = "Формировщик массивов (дата-массив)",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 68,
                                 .version = 0x10000,
                                 .pins = kPins,
                                 .managerPin = false};
}  // namespace

class CORVArrayMakerDateCtrl : public arrays::CArrayMaker<std::int32_t> {
    ORV_DECLARE_MEMBERS()

public:
    CORVArrayMakerDateCtrl() : CArrayMaker(kShape) {}
    void AboutBox() { orv::glue::showAboutBox(); }

protected:
    bool ElementOf(const std::string&, std::int32_t value, std::int32_t valueType, std::int32_t& element) override {
        if (valueType != VALUE_INT || value != 1) return false;
        element = arrays::NowSeconds32();
        return true;
    }
    std::int32_t Fill() override { return arrays::NowSeconds32(); }
    bool ForgetsWindowOnRun() const override { return true; }
    // Nothing is saved: both settings start anew in every object.
    void ExchangeOwn(CPropExchange*) override {}
};

ORV_BEGIN_MEMBERS(CORVArrayMakerDateCtrl, COrvBasicOle)
ORV_DISP_PROPERTY_EX(1, "ArrayAutoSize", GetArrayAutoSize, SetArrayAutoSize)
ORV_DISP_PROPERTY_EX(2, "ArraySize", GetArraySize, SetArraySize)
ORV_DISP_METHOD(3, "ClearArray", ClearArray)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVArrayMakerDateCtrl)
