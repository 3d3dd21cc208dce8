// The size of a string array: its count, whatever the address (0 for an empty one).
#include "components/arrays/common/reducer.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
// Whatever array comes, its count: the strings are never read.
constexpr orv::kit::In<orv::kit::Any> kIn{{.id = 1,
                                           .name = "{ Y }",
                                           .comment = "Входной массив",
                                           .type = IN_PARRAY_STRING,
                                           .value = VALUE_TEXT_ARRAY,
                                           .multiLink = true}};
// The input is declared as a string array, while the result leaves through the number output
// shared from the reducer header.
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &arrays::kNumberOut};
constexpr orv::kit::Shape kShape{.displayName = "Размер массива (строковый)",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 45,
                                 .version = 0x10000,
                                 .managerPin = false,
                                 .layout = kPins};
constexpr arrays::AnalyzerSpec kSpec = arrays::ReducerSpec(kShape);
}  // namespace

class CORVArrayAnalyzerStrSizeCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    CORVArrayAnalyzerStrSizeCtrl() : CArrayAnalyzer(kSpec) {}
    // Bound straight to the input pin in the member table, so an arrival is answered here from its
    // header data and does not pass through Process.
    void OnCount(const orv::kit::Arrival& a) {
        // An arrival without an array sends nothing. Otherwise the count goes out as a float,
        // which holds whole numbers exactly up to 16777216.
        if (a.array) Send(arrays::kNumberOut, static_cast<float>(a.count));
    }
    // Left empty on purpose: it takes floats, and this control's input carries strings.
    void Process(const float*, int) override {}
};

ORV_BEGIN_MEMBERS(CORVArrayAnalyzerStrSizeCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnCount)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVArrayAnalyzerStrSizeCtrl)
