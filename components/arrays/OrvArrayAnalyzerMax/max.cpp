// The largest element, as its value ("Значение") or its first index ("Индекс в массиве").
#include "components/arrays/common/reducer.h"
#include "framework/glue/module.h"

namespace {
// Picks the largest element of an incoming array. Arrays arriving at the input pin go to the
// inherited OnArray handler, and the MaxType property is bound to the accessors and type_ field of
// the base, so this file adds no computation of its own.
constexpr orv::kit::In<orv::kit::Floats> kIn{
    {.id = 1, .name = "{ Y }", .comment = "Входной массив для поиска максимума", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &arrays::kNumberOut};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Максимальное значение массива", true, true, kPins), 1, true);
}  // namespace

class COrvArrayAnalyzerMaxCtrl : public arrays::CExtremeAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    // The flag true asks the shared base for the largest element; the minimum component passes
    // false.
    COrvArrayAnalyzerMaxCtrl() : CExtremeAnalyzer(kSpec, true) {}
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerMaxCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnArray)
ORV_PROP_EX(1, "MaxType", GetType, SetType, type_, "Тип значения при вычислении максимума", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerMaxCtrl)
