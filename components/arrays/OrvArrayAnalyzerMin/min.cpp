// The smallest element, as its value ("Значение") or its first index ("Индекс в массиве").
#include "components/arrays/common/reducer.h"
#include "framework/glue/module.h"

namespace {
// Picks the smallest element of an incoming array. The input pin is bound to the inherited OnArray
// handler, and the MinType property to the accessors and type_ field of the base, which are the
// same ones the maximum component publishes as MaxType.
constexpr orv::kit::In<orv::kit::Floats> kIn{
    {.id = 1, .name = "{ Y }", .comment = "Входной массив", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &arrays::kNumberOut};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Минимальное значение массива", true, true, kPins), 1, true);
}  // namespace

class COrvArrayAnalyzerMinCtrl : public arrays::CExtremeAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    // The flag false asks the shared base for the smallest element.
    COrvArrayAnalyzerMinCtrl() : CExtremeAnalyzer(kSpec, false) {}
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerMinCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnArray)
ORV_PROP_EX(1, "MinType", GetType, SetType, type_, "Тип значения при вычислении минимума", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerMinCtrl)
