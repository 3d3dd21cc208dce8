// Restriction to Level ± LevelWidth/2: values beyond the band take the bound
// ("Экстремум") or the level itself ("Уровень").
#include "components/arrays/common/analyzer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

namespace {
// Limits the elements of an array to a band around a level and sends a result of the same length.
// Process reads the input and writes to the buffer from Out(), so the input is left as it came.
// Level and LevelWidth ask for a recompute when set.
constexpr arrays::AnalyzerSpec kSpec{
    .shape = arrays::AnalyzerShape("Ограничение массива", true, true, arrays::kInOutPins), .recomputes = true};
constexpr const char* kChanges[] = {"Экстремум", "Уровень"};
}  // namespace

class COrvArrayAnalyzerRestrictCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerRestrictCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        // With level 0 and width 1 the band is -0.5 to 0.5, so an element of 2 becomes 0.5 for
        // type 0 and 0 for type 1.
        arrays::Restrict(x, n, level_, width_, changeType_ != 0, Out());
        Send(arrays::kArrayOut, Out(), n);
    }
    void Changed() { Recompute(); }
    std::string GetChangeType() { return arrays::OptionText(kChanges, changeType_); }
    void SetChangeType(const std::string& v) {
        // The text must match exactly; anything but the first option selects the level.
        changeType_ = v == kChanges[0] ? 0 : 1;
        SetModifiedFlag();
    }

    float level_ = 0.0f;
    float width_ = 1.0f;
    std::int32_t changeType_ = 0;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerRestrictCtrl, arrays::CArrayAnalyzer)
ORV_PROP_NOTIFY(1, "Level", level_, "Уровень", Changed, .since = 0x30000)
ORV_PROP_NOTIFY(2, "LevelWidth", width_, "Ширина уровня", Changed, .since = 0x30000)
ORV_PROP_EX(3, "ChangeType", GetChangeType, SetChangeType, changeType_, "Тип замены", .since = 0x30000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerRestrictCtrl)
