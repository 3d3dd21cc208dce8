// The element at an index: the index comes from IndexOfValue or its pin; an
// array sends the element while FirstReaction is set, a new index while
// SecondReaction is set.
#include "components/arrays/common/reducer.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
// Picks one element of an incoming array by a stored index and sends its value. The index arrives
// through the property or its own pin, and both ways write the same index_ field, so the latest
// one counts. Two switches, both on at first, govern the reactions to an array and to an index.
constexpr orv::kit::In<orv::kit::Floats> kIn{
    {.id = 1, .name = "{ Y }", .comment = "Входной массив", .y = 1.0f / 3, .multiLink = true}};
constexpr orv::kit::Out<float> kOut{arrays::NumberOutput(3)};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &arrays::kIndexInput, &kOut};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Значение элемента массива (числовой)", false, false, kPins), 1, true);
}  // namespace

class COrvArrayAnalyzerValueCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerValueCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        // The index is checked against the present array: with four elements, 0 to 3 are valid,
        // while -1 and 4 send nothing.
        if (first_ && index_ >= 0 && index_ < n) Send(kOut, x[index_]);
    }
    // The index by the type it travels as; a float truncates toward zero.
    void OnIndex(std::int32_t v) {
        // Stored before the rerun, which reads it. With second_ off the index is just kept for the
        // next array.
        index_ = v;
        if (second_) RunAgain();
    }
    float GetIndexOfValue() { return static_cast<float>(index_); }
    void SetIndexOfValue(float v) {
        // A fraction is dropped, so 2.9 selects element 2 and -0.5 selects element 0.
        index_ = TruncToInt(v);
        if (second_) Recompute();
        SetModifiedFlag();
    }
    orv::com::VariantBool GetFirstReaction() { return orv::com::toVariantBool(first_ != 0); }
    void SetFirstReaction(orv::com::VariantBool v) {
        // The field holds plain 0 or 1, whereas COM's true is -1, so the conversion is needed in
        // both directions.
        first_ = orv::com::fromVariantBool(v) ? 1 : 0;
        SetModifiedFlag();
    }
    orv::com::VariantBool GetSecondReaction() { return orv::com::toVariantBool(second_ != 0); }
    void SetSecondReaction(orv::com::VariantBool v) {
        // Switching the reaction on runs nothing by itself; it takes effect with the next index.
        second_ = orv::com::fromVariantBool(v) ? 1 : 0;
        SetModifiedFlag();
    }

    std::int32_t index_ = 0;
    std::int32_t first_ = 1;
    std::int32_t second_ = 1;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerValueCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnArray)
ORV_ON(arrays::kIndexInput, OnIndex)
ORV_PROP_EX(2, "FirstReaction", GetFirstReaction, SetFirstReaction, first_, "Реакция на изменение первого операнда",
            .since = 0x10000)
ORV_PROP_EX(3, "SecondReaction", GetSecondReaction, SetSecondReaction, second_, "Реакция на изменение второго операнда",
            .since = 0x10000)
ORV_PROP_EX(1, "IndexOfValue", GetIndexOfValue, SetIndexOfValue, index_, "Индекс требуемого элемента", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerValueCtrl)
