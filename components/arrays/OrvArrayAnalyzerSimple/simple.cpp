// The array processor of older projects (array to number): one of eleven
// reductions chosen by AnalysisType, the synchronisation analysis among them.
// Loading its properties into a live window says that it is outdated.
#include <algorithm>

#include "components/arrays/common/edges.h"
#include "components/arrays/common/notice/outdated.h"
#include "components/arrays/common/reducer.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
// Reduces an array to a number by whichever analysis is selected, with one switch in Process
// holding the whole choice. Most reductions send one number per run, but the synchronisation
// analysis sends one per pulse or edge found, and some cases send nothing. The property setters
// store the value first and then go through Set, which runs the reduction again when the changed
// parameter belongs to the selected analysis. An empty array is answered apart, in SendEmpty.
constexpr orv::kit::In<orv::kit::Floats> kIn{{.id = 1, .name = "{ Y }", .comment = "Массив", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &arrays::kNumberOut};
constexpr arrays::AnalyzerSpec kSpec =
    arrays::ReducerSpec(arrays::AnalyzerShape("Обработчик массивов", true, true, kPins), 1, true);
constexpr const char* kAnalyses[] = {"Обработка через синхронизацию",
                                     "Среднее арифметическое значение",
                                     "Максимум",
                                     "Минимум",
                                     "Размерность",
                                     "Индекс превышения",
                                     "Сумма элементов",
                                     "Значение элемента",
                                     "СКО",
                                     "Размах",
                                     "СКЗ"};
constexpr const char* kTypes[] = {"По нарастающему фронту", "По ниспадающему фронту"};
constexpr const char* kMethods[] = {"Ширина импульса", "Длительность фронта"};

// The values index kAnalyses, so both lists must keep the same order. Rms has to stay last,
// because the accessors of AnalysisType use it as the upper limit and as the fallback.
enum Analysis { Synchro, Mean, Max, Min, Size, Exceed, Sum, Element, StdDev, Spread, Rms };
}  // namespace

class COrvArrayAnalyzerSimpleCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerSimpleCtrl() : CArrayAnalyzer(kSpec) {}

    void Process(const float* x, int n) override {
        switch (analysis_) {
        case Synchro: {
            // Emptied first, so that no result of an earlier run is sent again.
            found_.clear();
            const arrays::EdgeBand band{level_, width_, type_ != 0};
            // Method 0 measures pulse widths; any other value measures edge durations.
            if (method_ == 0)
                arrays::PulseWidths(x, n, band, found_);
            else
                arrays::EdgeDurations(x, n, band, found_);
            // One send per value found: three pulses give three numbers in a row, and an array
            // without any gives no output.
            for (float v : found_) Send(arrays::kNumberOut, v);
            return;
        }
        case Mean: Send(arrays::kNumberOut, arrays::Mean(x, n)); return;
        case Max: {
            const arrays::Extreme e = arrays::MaxOf(x, n);
            // For {2, 7, 3} type 0 sends the value 7 and any other type sends the index 1. The
            // index travels as a float, which holds whole numbers exactly up to 16777216.
            Send(arrays::kNumberOut, maxType_ == 0 ? e.value : static_cast<float>(e.index));
            return;
        }
        case Min: {
            const arrays::Extreme e = arrays::MinOf(x, n);
            Send(arrays::kNumberOut, minType_ == 0 ? e.value : static_cast<float>(e.index));
            return;
        }
        case Size: Send(arrays::kNumberOut, static_cast<float>(n)); return;
        case Exceed: Send(arrays::kNumberOut, static_cast<float>(arrays::ExceedIndex(x, n, reperLevel_))); return;
        case Sum: Send(arrays::kNumberOut, arrays::Sum(x, n)); return;
        case Element:
            // An index outside the array sends nothing: with three elements, 2 sends the last one,
            // while 3 and -1 are silent.
            if (index_ >= 0 && index_ < n) Send(arrays::kNumberOut, x[index_]);
            return;
        // A single element has no sample deviation, so 0 is sent in its place. The RMS case below
        // differs: it stays silent for fewer than two elements.
        case StdDev: Send(arrays::kNumberOut, n >= 2 ? arrays::StdDev(x, n) : 0.0f); return;
        case Spread: Send(arrays::kNumberOut, arrays::Spread(x, n)); return;
        case Rms:
            if (n >= 2) Send(arrays::kNumberOut, arrays::OscillatingRms(x, n, work_));
            return;
        default: return;  // a value only a damaged project holds
        }
    }
    // An empty array has the size 0; no other reduction has a value for it.
    void SendEmpty() override {
        if (analysis_ == Size) Send(arrays::kNumberOut, 0.0f);
    }

    // Loading into a live window tells the user the block is outdated.
    void ExchangeOwn(CPropExchange* px) override {
        // Saving is silent, and so is loading while there is no window yet. No property is
        // exchanged here; the property map names them.
        if (px->IsLoading() && handle()) arrays::ShowOutdatedNotice(*this, "Обработчик массивов (массив-число)");
    }

    std::string GetAnalysisType() {
        // A number outside the list reads as the last option, so a stored 42 shows the text of
        // Rms, although Process sends nothing for it.
        return analysis_ >= 0 && analysis_ < Rms ? kAnalyses[analysis_] : kAnalyses[Rms];
    }
    void SetAnalysisType(const std::string& v) {
        const int i = arrays::OptionIndex(kAnalyses, v);
        // Unknown text selects Rms, the same fallback the getter uses.
        analysis_ = i >= 0 && i < Rms ? i : Rms;
        // A new analysis concerns the output by definition, so this setter passes true where the
        // others compare.
        Set(true);
    }
    std::string GetSynchroType() { return arrays::OptionText(kTypes, type_); }
    void SetSynchroType(const std::string& v) {
        // Text other than the first option counts as the falling edge, so a misspelt value is not
        // rejected.
        type_ = v == kTypes[0] ? 0 : 1;
        // The field is assigned before this call, because the rerun reads it. The same order holds
        // in the other setters.
        Set(analysis_ == Synchro);
    }
    std::string GetSynchroMethod() { return arrays::OptionText(kMethods, method_); }
    void SetSynchroMethod(const std::string& v) {
        method_ = v == kMethods[0] ? 0 : 1;
        Set(analysis_ == Synchro);
    }
    std::string GetMaxType() { return arrays::OptionText(arrays::kExtremeTypes, maxType_); }
    void SetMaxType(const std::string& v) {
        maxType_ = v == arrays::kExtremeTypes[0] ? 0 : 1;
        // Setting MaxType while another analysis is selected stores it and marks the block
        // modified, but runs nothing.
        Set(analysis_ == Max);
    }
    std::string GetMinType() { return arrays::OptionText(arrays::kExtremeTypes, minType_); }
    void SetMinType(const std::string& v) {
        minType_ = v == arrays::kExtremeTypes[0] ? 0 : 1;
        Set(analysis_ == Min);
    }
    float GetSynchroLevel() { return level_; }
    void SetSynchroLevel(float v) {
        level_ = v;
        Set(analysis_ == Synchro);
    }
    float GetSynchroWidth() { return width_; }
    void SetSynchroWidth(float v) {
        width_ = v;
        Set(analysis_ == Synchro);
    }
    float GetReperLevel() { return reperLevel_; }
    void SetReperLevel(float v) {
        reperLevel_ = v;
        // The reference level matters to the exceed index alone; the synchronisation analysis has
        // its own level_.
        Set(analysis_ == Exceed);
    }
    // The property is a float while the field is an integer, so the value read back can differ
    // from the one set.
    float GetIndexOfValue() { return static_cast<float>(index_); }
    void SetIndexOfValue(float v) {
        // The fraction is dropped: 2.9 selects element 2. The range is not checked here, since the
        // array length is known only in Process.
        index_ = TruncToInt(v);
        Set(analysis_ == Element);
    }

    // Starts at 0, so a new block performs the synchronisation analysis.
    std::int32_t analysis_ = Synchro;
    float level_ = 0.0f;
    float width_ = 0.0f;
    std::int32_t type_ = 0;
    std::int32_t method_ = 0;
    std::int32_t maxType_ = 0;
    std::int32_t minType_ = 0;
    // Compared with the elements by the exceed index; level_ above belongs to the edge band.
    float reperLevel_ = 0.0f;
    std::int32_t index_ = 0;

private:
    // A set that concerns the current reduction runs it again on the kept
    // input, in either mode.
    void Set(bool concernsCurrent) {
        if (concernsCurrent) RunAgain();
        // The block is marked modified even when nothing was run, since the stored value must
        // still be saved.
        SetModifiedFlag();
    }

    // Results of the edge routines for the current run, with storage reused between runs.
    std::vector<float> found_;
    // Scratch space for the RMS routine, separate from found_.
    std::vector<float> work_;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerSimpleCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnArray)
ORV_PROP_EX(1, "AnalysisType", GetAnalysisType, SetAnalysisType, analysis_, "Вид обработки", .since = 0x10000)
ORV_PROP_EX(3, "SynchroLevel", GetSynchroLevel, SetSynchroLevel, level_, "Порог синхронизации", .since = 0x10000)
ORV_PROP_EX(4, "SynchroWidth", GetSynchroWidth, SetSynchroWidth, width_, "Ширина порога синхронизации",
            .since = 0x10000)
ORV_PROP_EX(2, "SynchroType", GetSynchroType, SetSynchroType, type_, "Вид синхронизации", .since = 0x10000)
ORV_PROP_EX(5, "SynchroMethod", GetSynchroMethod, SetSynchroMethod, method_, "Метод обработки с помощью синхронизации",
            .since = 0x10000)
ORV_PROP_EX(6, "MaxType", GetMaxType, SetMaxType, maxType_, "Тип значения при вычислении максимума", .since = 0x10000)
ORV_PROP_EX(7, "MinType", GetMinType, SetMinType, minType_, "Тип значения при вычислении минимума", .since = 0x10000)
ORV_PROP_EX(8, "ReperLevel", GetReperLevel, SetReperLevel, reperLevel_, "Уровень реперной линии", .since = 0x10000)
ORV_PROP_EX(9, "IndexOfValue", GetIndexOfValue, SetIndexOfValue, index_, "Индекс требуемого элемента", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerSimpleCtrl)
