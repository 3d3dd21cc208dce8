#pragma once
// What the analysers that reduce an array to numbers share: their pins and
// shape. They run on the analyser frame (analyzer.h) without host buffers;
// their input survives run/edit switches, results leave as single floats on
// the output pin with the identifier as text, and an empty array sends
// nothing unless the member says otherwise (SendEmpty).

#include "components/arrays/common/analyzer.h"

namespace arrays {

// The number output: "Число(Yn)".
constexpr orv::kit::Pin NumberOutput(int id) {
    return {.id = id, .name = "Число(Yn)", .comment = "Выходное значение", .multiLink = true, .hostMark = true};
}
// The number output of most reducers.
inline constexpr orv::kit::Out<float> kNumberOut{NumberOutput(2)};
// The index input of the element members: a number, truncated toward zero.
inline constexpr orv::kit::In<std::int32_t> kIndexInput{{.id = 2,
                                                         .name = "Индекс",
                                                         .comment = "Индекс требуемого элемента",
                                                         .y = 2.0f / 3,
                                                         .type = orv::proto::IN_SIGNAL,
                                                         .multiLink = true}};

// A reducer's spec: no host buffers, the input kept across switches; a copy
// of it where property sets recompute.
constexpr AnalyzerSpec ReducerSpec(const orv::kit::Shape& shape, int minCount = 1, bool recomputes = false) {
    return {.shape = shape, .minCount = minCount, .buffers = 0, .recomputes = recomputes, .keepsInput = true};
}

// The option texts of the extreme members.
constexpr const char* kExtremeTypes[] = {"Значение", "Индекс в массиве"};

// The largest or smallest element, sent as its value or as its index.
class CExtremeAnalyzer : public CArrayAnalyzer {
public:
    CExtremeAnalyzer(const AnalyzerSpec& spec, bool largest) : CArrayAnalyzer(spec), largest_(largest) {}
    void Process(const float* x, int n) override;
    std::string GetType() { return OptionText(kExtremeTypes, type_); }
    void SetType(const std::string& v);

    std::int32_t type_ = 0;  // 0 the value, 1 the index

private:
    bool largest_;
};

}  // namespace arrays
