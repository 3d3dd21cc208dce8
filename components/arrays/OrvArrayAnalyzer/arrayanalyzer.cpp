// The array processor of older projects (array to array): one of nine
// operations chosen by AnalizeType; the result, then the index axis
// 0, 1, 2 ... of its length. Loading its properties into a live
// window says that it is outdated.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "components/arrays/common/analyzer.h"
#include "components/arrays/common/notice/outdated.h"
#include "components/arrays/common/vectors.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {
// Applies one selected operation to an incoming float array and sends the result together with an
// index axis of matching length. Arrays arrive through OnArray of the base, and Process picks the
// operation from the stored settings. Buffer 0 is rewritten by the operations, while buffer 1
// holds the axis, filled once when the block is created and sent as a prefix afterwards. The
// setters turn option texts into the indices that Process switches on.
constexpr orv::kit::In<orv::kit::Floats> kIn{
    {.id = 1, .name = "{ Y }", .comment = "Входной массив", .multiLink = true}};
constexpr orv::kit::Out<orv::kit::Floats> kOut{
    {.id = 2, .name = "A{ Y }", .comment = "Выходной массив", .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kIndices{
    {.id = 3, .name = "{ X }", .comment = "Размерность массива", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kOut, &kIndices};
constexpr arrays::AnalyzerSpec kSpec{.shape = arrays::AnalyzerShape("Обработчик массивов", true, true, kPins),
                                     .buffers = 2,
                                     .keepsInput = true,
                                     .emptySends = false};
constexpr const char* kAnalyses[] = {"Дифференцирование",
                                     "Интегрирование",
                                     "Сортировка",
                                     "Медианный фильтр",
                                     "Инвертирование",
                                     "Сокращение",
                                     "Арифметическая операция с константой",
                                     "Нормализация к максимуму",
                                     "Расчет уровня в дБ"};
constexpr const char* kOrders[] = {"По убыванию", "По возрастанию"};
constexpr const char* kSides[] = {"Справа", "Слева"};
constexpr const char* kOperations[] = {"Сложение",
                                       "Вычитание",
                                       "Умножение",
                                       "Деление",
                                       "Константа в степени элементов массива",
                                       "Элементы массива в степени константы",
                                       "Логарифм элементов массива по основанию константы"};
// The order must match kAnalyses, since the position of a text in that table is stored in
// analysis_ and used as this enum.
enum Analysis { Differentiate, Integrate, Sort, Median, Invert, Trim, Constant, Normalize, Decibels };
}  // namespace

class COrvArrayAnalyzerCtrl : public arrays::CArrayAnalyzer {
    ORV_DECLARE_MEMBERS()

public:
    COrvArrayAnalyzerCtrl() : CArrayAnalyzer(kSpec) {}

    int OnCreateBlock() override {
        CArrayAnalyzer::OnCreateBlock();
        float* index = Out(1);
        // Filled to the maximum length once, so Process can send the first count entries without
        // rebuilding them. Nothing else may write to this buffer.
        for (int i = 0; i < kMaxArrayCount; ++i) index[i] = static_cast<float>(i);
        std::fill(Out(0), Out(0) + kMaxArrayCount, 0.0f);
        return 0;
    }

    void Process(const float* x, int n) override {
        float* y = Out(0);
        int count = n;
        // Keeps the switch in range whatever the field holds: -1 runs as Differentiate, 20 as
        // Decibels.
        switch (std::clamp(analysis_, 0, static_cast<std::int32_t>(Decibels))) {
        case Differentiate:
            arrays::Difference(x, n, y);
            // Differences lie between neighbours, so 5 elements give 4.
            count = n - 1;
            break;
        case Integrate: {
            float sum = 0.0f;
            // A running sum without a step width: 1, 2, 3 becomes 1, 3, 6.
            for (int i = 0; i < n; ++i) y[i] = sum += x[i];
            break;
        }
        case Sort:
            sorter_.Sort(x, y, n, sortType_ == 0);
            break;
        case Median: median_.Run(x, n, std::max(window_, 0), y); break;
        case Invert:
            for (int i = 0; i < n; ++i) y[i] = -x[i];
            break;
        case Trim:
            // With nothing to cut, or nothing that would remain, the axis goes out at the full
            // input length and no values are sent on pin 2.
            if (cutSize_ <= 0 || cutSize_ >= n) {
                Send(kIndices, Out(1), n);
                return;
            }
            count = n - cutSize_;
            // Cutting on the right keeps the head, cutting on the left skips it. With n = 5 and a
            // cut of 2, the first keeps elements 0 to 2 and the second 2 to 4.
            std::memcpy(y, cutType_ == 0 ? x : x + cutSize_, sizeof(float) * static_cast<std::size_t>(count));
            break;
        case Constant:
            // The seven entries of kOperations have indices 0 to 6; the clamp keeps the cast
            // within them.
            arrays::WithConstant(x, n, static_cast<arrays::ConstOp>(std::clamp(operation_, 0, 6)), constant_, y);
            break;
        case Normalize: {
            const float top = arrays::MaxOf(x, n).value;
            // A maximum of zero would mean dividing by zero, so the input is then passed on
            // unchanged. Otherwise 2, 4 becomes 0.5, 1.
            for (int i = 0; i < n; ++i) y[i] = top != 0.0f ? x[i] / top : x[i];
            break;
        }
        default:
            // With the default reference of 0.001, an element of 1 gives 20 * log10(1000) = 60 dB.
            for (int i = 0; i < n; ++i) y[i] = 20.0f * std::log10(x[i] / reference_);
            break;
        }
        Send(kOut, y, count);
        Send(kIndices, Out(1), count);
    }

    void ExchangeOwn(CPropExchange* px) override {
        // Saving, or loading before the window handle exists, shows no notice.
        if (px->IsLoading() && handle()) arrays::ShowOutdatedNotice(*this, "Обработчик массивов (массив-массив)");
    }

    std::string GetAnalizeType() { return arrays::OptionText(kAnalyses, analysis_); }
    void SetAnalizeType(const std::string& v) {
        const int i = arrays::OptionIndex(kAnalyses, v);
        // A text outside the first eight names selects Decibels, the last entry, so an unknown
        // text is not refused.
        analysis_ = i >= 0 && i < Decibels ? i : Decibels;
        SetModifiedFlag();
    }
    std::string GetSortType() { return arrays::OptionText(kOrders, sortType_); }
    void SetSortType(const std::string& v) {
        // Anything but the exact first text means ascending; SetCutType treats its two sides the
        // same way.
        sortType_ = v == kOrders[0] ? 0 : 1;
        SetModifiedFlag();
    }
    std::string GetCutType() { return arrays::OptionText(kSides, cutType_); }
    void SetCutType(const std::string& v) {
        cutType_ = v == kSides[0] ? 0 : 1;
        SetModifiedFlag();
    }
    std::string GetOperationType() { return arrays::OptionText(kOperations, operation_); }
    void SetOperationType(const std::string& v) {
        const int i = arrays::OptionIndex(kOperations, v);
        // As with AnalizeType, an unknown text selects the last entry, here the logarithm.
        operation_ = i >= 0 && i < 6 ? i : 6;
        SetModifiedFlag();
    }

    // Together with operation 0 and a constant of 0, a new control adds zero to the elements.
    std::int32_t analysis_ = Constant;
    std::int32_t sortType_ = 0;
    std::int32_t window_ = 3;
    std::int32_t cutSize_ = 0;
    std::int32_t cutType_ = 0;
    float constant_ = 0.0f;
    std::int32_t operation_ = 0;
    float reference_ = 0.001f;

private:
    arrays::Sorter sorter_;
    arrays::MedianFilter median_;
};

ORV_BEGIN_MEMBERS(COrvArrayAnalyzerCtrl, arrays::CArrayAnalyzer)
ORV_ON(kIn, OnArray)
ORV_PROP_EX(1, "AnalizeType", GetAnalizeType, SetAnalizeType, analysis_, "Вид обработки", .since = 0x10000)
ORV_PROP_EX(2, "SortType", GetSortType, SetSortType, sortType_, "Вид сортировки", .since = 0x10000)
ORV_PROP(3, "WindowLength", window_, "Размер окна медианного фильтра", .since = 0x10000)
ORV_PROP(5, "CutSize", cutSize_, "Количество обрезаемых элементов", .since = 0x10000)
ORV_PROP_EX(4, "CutType", GetCutType, SetCutType, cutType_, "Тип сокращения", .since = 0x10000)
ORV_PROP(6, "Constant", constant_, "Константа для арифметических действий", .since = 0x10001)
ORV_PROP_EX(7, "OperationType", GetOperationType, SetOperationType, operation_, "Арифметическое действие",
            .since = 0x10001)
ORV_PROP(8, "Referense", reference_, "Значение для расчета уровня в дБ", .since = 0x10002)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArrayAnalyzerCtrl)
