// The size of a number array: its count, whatever the address (0 for an empty one).
#include "components/arrays/common/reducer.h"
#include "framework/glue/module.h"

namespace {
// Whatever array comes, its count: the elements are never read.
constexpr orv::kit::In<orv::kit::Any> kIn{{.id = 1,
                                           .name = "{ Y }",
                                           .comment = "Входнй массив",
                                           .type = orv::proto::IN_PARRAY,
                                           .value = orv::proto::VALUE_FLOAT_ARRAY,
                                           .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &arrays::kNumberOut};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Размер массива (числовой)", true, true, kPins));
}  // namespace

class COrvArrayAnalyzerSizeCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerSizeCtrl() : CArrayAnalyzer(kSpec) {}
    void OnCount(const orv::kit::Arrival& a) {
        if (a.array) Send(arrays::kNumberOut, static_cast<float>(a.count));
    }
    void Process(const float*, int) override {}
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerSizeCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnCount)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerSizeCtrl)
