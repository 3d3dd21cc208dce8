// Edge analysis of a pulse array: the longest pulse, every edge's duration or
// the number of edges of the kind asked for.
#include <algorithm>

#include "components/arrays/common/edges.h"
#include "components/arrays/common/reducer.h"
#include "framework/glue/module.h"

namespace {
// Finds edges in an array by a level, a width and a direction, and sends numbers according to the
// chosen method. Process builds the band from the current properties on each run, so a recompute
// after a property change uses the new values. Depending on the method and the data, one run sends
// no number, one or several.
constexpr orv::kit::In<orv::kit::Floats> kIn{
    {.id = 1, .name = "{ Y }", .comment = "Входной массив", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &arrays::kNumberOut};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Синхронизация массива", true, true, kPins), 1, true);
constexpr const char* kTypes[] = {"По нарастающему фронту", "По ниспадающему фронту"};
constexpr const char* kMethods[] = {"Ширина импульса", "Длительность фронта", "Количество фронтов"};
}  // namespace

class COrvArrayAnalyzerSynchroCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerSynchroCtrl() : CArrayAnalyzer(kSpec) {}
    void Process(const float* x, int n) override {
        const arrays::EdgeBand band{level_, width_, type_ != 0};
        // Emptied before the routines fill it, so that widths or durations of an earlier array do
        // not mix in.
        found_.clear();
        switch (method_) {
        case 0:
            arrays::PulseWidths(x, n, band, found_);
            // Widths 3, 5 and 4 send 5 alone. The emptiness test is needed because max_element
            // returns the end iterator for an empty range, which must not be dereferenced.
            if (!found_.empty()) Send(arrays::kNumberOut, *std::max_element(found_.begin(), found_.end()));
            return;
        case 1:
            arrays::EdgeDurations(x, n, band, found_);
            // Durations go out one by one in the order found, and none is sent when there is no
            // edge.
            for (float v : found_) Send(arrays::kNumberOut, v);
            return;
        // A count is sent even when it is 0, unlike the two methods above.
        default: Send(arrays::kNumberOut, static_cast<float>(arrays::EdgeCount(x, n, band))); return;
        }
    }
    void Changed() { Recompute(); }
    std::string GetSynchroType() { return arrays::OptionText(kTypes, type_); }
    void SetSynchroType(const std::string& v) {
        type_ = v == kTypes[0] ? 0 : 1;
        SetModifiedFlag();
        // Comes after the assignment, because the recompute reads type_.
        Recompute();
    }
    std::string GetSynchroMethod() { return arrays::OptionText(kMethods, method_); }
    void SetSynchroMethod(const std::string& v) {
        // Text matching neither of the first two options selects the edge count.
        method_ = v == kMethods[0] ? 0 : v == kMethods[1] ? 1 : 2;
        SetModifiedFlag();
        Recompute();
    }

    float level_ = 0.0f;
    float width_ = 0.0f;
    std::int32_t type_ = 0;
    std::int32_t method_ = 0;

private:
    std::vector<float> found_;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerSynchroCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnArray)
ORV_PROP_NOTIFY(2, "SynchroLevel", level_, "Порог синхронизации", Changed, .since = 0x10000)
ORV_PROP_NOTIFY(3, "SynchroWidth", width_, "Ширина порога синхронизации", Changed, .since = 0x10000)
ORV_PROP_EX(1, "SynchroType", GetSynchroType, SetSynchroType, type_, "Вид синхронизации", .since = 0x10000)
ORV_PROP_EX(4, "SynchroMethod", GetSynchroMethod, SetSynchroMethod, method_, "Метод обработки с помощью синхронизации",
            .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerSynchroCtrl)
