// Sorting, descending ("По убыванию", the default) or ascending.
#include "components/arrays/common/analyzer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

#include <cstring>

namespace {
// Sorts an array and sends a result of the same length. The sorter reads the input and writes to
// the buffer from Out(), so the sender's array keeps its order.
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Сортировка массива", true, true, arrays::kInOutPins)};
constexpr const char* kOrders[] = {"По убыванию", "По возрастанию"};
}  // namespace

class COrvArrayAnalyzerCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        // The last argument asks for descending order: {3, 1, 2} becomes 3, 2, 1 for type 0 and 1,
        // 2, 3 otherwise.
        sorter_.Sort(x, Out(), n, sortType_ == 0);
        Send(arrays::kArrayOut, Out(), n);
    }
    std::string GetSortType() { return arrays::OptionText(kOrders, sortType_); }
    void SetSortType(const std::string& v) {
        // Unknown text means ascending, though a new block starts descending.
        sortType_ = v == kOrders[0] ? 0 : 1;
        SetModifiedFlag();
    }
    std::int32_t sortType_ = 0;
    arrays::Sorter sorter_;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerCtrl, arrays::CArrayAnalyzer)
ORV_PROP_EX(1, "SortType", GetSortType, SetSortType, sortType_, "Вид сортировки")
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerCtrl)
