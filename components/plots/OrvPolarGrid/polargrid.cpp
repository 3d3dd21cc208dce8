// The polar chart: up to sixty named curves of values over the angle
// (directivity patterns and the like) on the polar chart control, its inner
// control on the operator page. A float array on the first pin whose text
// names a curve replaces it, a new text takes the next free slot. The
// second pin redraws, the third clears, and the fourth appends a record of
// the shown data to "polar.dtu": a header of its own and the control's data
// text, one second after the ask.

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "components/plots/common/charts/polar.h"
#include "components/plots/common/curves/curveslots.h"
#include "components/plots/common/results/resultspath.h"
#include "framework/glue/module.h"
#include "framework/innercontrol.h"
#include "framework/orvbasicole.h"
#include "platform/dtu/dtu.h"

using namespace orv::proto;
using orv::plots::CurveSlots;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;
namespace pl = orv::charts::polar;

namespace {

constexpr orv::kit::In<orv::kit::Floats> kY{
    {.id = 1, .name = "{ Y }", .comment = "Данные Y для отображения", .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kSynchro{{.id = 2, .name = "Синхро", .comment = "Синхронизация"}};
constexpr orv::kit::In<std::int32_t> kReset{{.id = 3, .name = "Сброс", .comment = "Очистка графика"}};
constexpr orv::kit::In<std::int32_t> kRecord{{.id = 4, .name = "Запись", .comment = "Запись информации в файл"}};
constexpr const orv::kit::PinHandle* kPins[] = {&kY, &kSynchro, &kReset, &kRecord};
// From 3.1 the grid colour is stored under its own name.
constexpr std::uint32_t kVersion = 0x30001;
// The block size 115 by 84 is given again in OnCreateBlock's SetStandardSize call, so change both
// together.
constexpr orv::kit::Shape kShape{.displayName = "График в полярных координатах",
                                 .sides = {.left = true, .bottom = true}, .width = 115, .height = 84,
                                 .version = kVersion, .layout = kPins};
// Names the one timer behind a record. RequestRecord, OnTimerMessage and OnClose must use the same
// id, or the timer would not be stopped.
constexpr std::uintptr_t kRecordTimer = 1;
constexpr unsigned kRecordDelayMs = 1000;
constexpr std::int32_t kFreeColour = 255;

}  // namespace

// Arrays from the first pin go into slots_ and stay there until DrawGraphs hands them to the
// control, so storing a curve does not draw it. The control exists only in the operator view.
// Elsewhere Put, Get and Call do nothing, which lets the pin, property and load code run the same
// way in every view.
class COrvPolarGridCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvPolarGridCtrl() : COrvBasicOle(kShape) {
        for (auto& slot : slots_.all()) slot.maximum = 10;
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    int OnCreateBlock() override {
        SetStandardSize(115, 84, 200, 200, true);
        possibleGraphs_ = orv::plots::kCurveSlots;
        if (m_viewMode == VIEW_OPERATOR) {
            CreatePolar();
        }
        return 0;
    }

    // When the inner control cannot be created the reference is dropped, so HasPolar turns false
    // and later calls fall through quietly. The two colours come from the fields because a load
    // that ran before this point had no control to put them in.
    void CreatePolar() {
        {
            polar_ = orv::com::Ref<orv::charts::Polar>(new orv::charts::Polar);
            if (!orv::framework::CreateInnerControl(*this, polar_, m_run)) {
                polar_ = {};
            } else {
                Put(pl::CursorColor, std::uint32_t(0xC02020));
                Put(pl::AxisColor, std::uint32_t(0x8000));
                Put(pl::BackColor, std::uint32_t(backColor_));
                Put(pl::GridColor, std::uint32_t(gridColor_));
                Put(pl::ShowGrid, std::int32_t(1));
                Put(pl::FullAngle, 360.0f);
                // Start and length together span -1000000 to 1000000, a wide range that holds
                // until a run start or the autoscale sets a real one.
                Put(pl::RadialStart, -1000000.0f);
                Put(pl::RadialLength, 2000000.0f);
                Put(pl::ShowLabels, std::int32_t(1));
                Put(pl::Option23, std::int32_t(0));
                Put(pl::AngleStart, 0.0f);
                Put(pl::Option21, 0.0f);
            }
        }
    }

    // The timer is stopped first so that no record tick arrives once the control is gone. The
    // control is closed while its reference is still held, and the base class closes last.
    void OnClose(std::uint32_t saveOption) override {
        orv::win::KillTimer(handle(), kRecordTimer);
        if (polar_ && polar_->handle()) polar_->Close();
        polar_ = {};
        m_innerControl = {};
        COrvBasicOle::OnClose(saveOption);
    }

    // ---- the control ---------------------------------------------------------------------------
    bool HasPolar() const { return polar_ && polar_->handle(); }
    // A value put while there is no control is lost, not queued. Whatever must survive needs a
    // field that is put again once the control exists.
    void Put(orv::com::DispId id, const orv::com::Variant& v) {
        if (HasPolar()) polar_->putProperty(id, v);
    }
    // Zero stands for a missing control, a failed read and a value that is no float, so a caller
    // cannot tell these from a real zero.
    float Get(orv::com::DispId id) {
        orv::com::Variant v;
        if (!HasPolar() || polar_->getProperty(id, v) < 0) return 0;
        return v.to<float>().value_or(0.0f);
    }
    void Call(orv::com::DispId id, std::span<const orv::com::Variant> args = {}) {
        if (HasPolar()) polar_->invoke(id, orv::com::DISPATCH_METHOD, args);
    }

    // ---- pins -----------------------------------------------------------------------------------
    // A float array named by its text is a curve; an empty one is no curve:
    // it is not taken, and the point count stays.
    void OnY(orv::kit::Floats y, const orv::kit::Arrival& a) {
        const auto count = static_cast<std::int32_t>(y.size());
        // The point count follows the latest array taken, not the longest: after 360 points and
        // then 180 it is 180, and DrawGraphs uses it as the upper limit for every curve.
        if (count >= 1 && StoreGraph(a.text(), y.data(), count)) pointCount_ = count;
    }
    void OnSynchro(std::int32_t v) {
        if (v != 0 && m_viewMode == VIEW_OPERATOR) DrawGraphs();
    }
    void OnReset(std::int32_t v) {
        if (v != 0) ClearGraphs();
    }
    void OnRecord(std::int32_t v) {
        // Only the value 1 asks for a record, while the redraw and clear pins take any non-zero
        // value. Outside a run the ask is ignored.
        if (v == 1 && m_run && m_viewMode == VIEW_OPERATOR) RequestRecord();
    }

    // True when the curve was taken.
    bool StoreGraph(const std::string& name, const float* data, std::int32_t count) {
        const auto stored = slots_.Store(name, data, count);
        // Only a new name changes the number of curves. Replacing a curve's data keeps its slot,
        // so the count and colours need not be sent again.
        if (stored == CurveSlots::Stored::Added) drawnGraphs_ = slots_.Named();
        if (stored == CurveSlots::Stored::Added || stored == CurveSlots::Stored::Full) {
            Put(pl::GraphCount, drawnGraphs_);
            PushGraphColors();
        }
        return stored == CurveSlots::Stored::Added || stored == CurveSlots::Stored::Replaced;
    }

    // Colours go in through the control's current graph, so this leaves the last slot selected.
    // Code that follows must select its own graph before it works on one.
    void PushGraphColors() {
        for (int i = 0; i < orv::plots::kCurveSlots; ++i) {
            Put(pl::CurrentGraph, std::int32_t(i));
            Put(pl::GraphColor, slots_[i].colour);
        }
    }

    // Brings the control's point count up to date even when autoscale is off, then fits the radial
    // range to the stored values.
    void AutoscaleRadius() {
        if (HasPolar() && std::int32_t(Get(pl::PointCount)) != pointCount_) Put(pl::PointCount, pointCount_);
        if (!autoscale_) return;
        // The limits start the wrong way round. If no value narrows them, low stays above high and
        // the range is left alone, as it is for curves that are all one value.
        float low = 1000000.0f, high = -1000000.0f;
        slots_.Range(low, high);
        if (low < high) {
            // Leaves a tenth of the span free at each end: values from 10 to 20 give a length of
            // 12 and a start of 9, so the scale runs from 9 to 21.
            Put(pl::RadialLength, (high - low) * 1.2f);
            Put(pl::RadialStart, low - (high - low) * 0.1f);
        }
    }

    void DrawGraphs() {
        // Zero or one point draws nothing and leaves the scale as it is, so after a clear the
        // redraw pin has no effect until a longer array arrives.
        if (pointCount_ <= 1) return;
        AutoscaleRadius();
        for (int i = 0; i < orv::plots::kCurveSlots; ++i) {
            auto& slot = slots_[i];
            if (!slot.named()) continue;
            // The graph number is the slot index, the same one PushGraphColors uses, so a curve
            // keeps its colour even when slots before it are unnamed. The calls below act on this
            // selection.
            Put(pl::CurrentGraph, std::int32_t(i));
            // Each curve only as far as it goes.
            const orv::com::Variant values[] = {orv::com::Variant::ref(slot.data.data()),
                                                orv::com::Variant(std::min(slot.count(), pointCount_))};
            Call(pl::AddGraph, values);
            // Builds a printf-style format for the angle: a precision of 2 gives "Угол = %.2f°".
            const orv::com::Variant angle[] = {orv::com::Variant("Угол = %." + std::to_string(xPrecision_) + "f°")};
            Call(pl::SetAngleFormat, angle);
            const orv::com::Variant label[] = {orv::com::Variant(orv::plots::CurveLabel(slot.name, yPrecision_, yUnits_))};
            Call(pl::SetValueFormat, label);
        }
    }

    // Curves, count and points are reset together. The radial range is not touched, so the scale
    // stays where it was.
    void ClearGraphs() {
        slots_.Clear();
        drawnGraphs_ = 0;
        Put(pl::GraphCount, std::int32_t(0));
        pointCount_ = 0;
        DrawGraphs();
    }

    // ---- the record -----------------------------------------------------------------------------
    void RequestRecord() {
        // The path is settled at the ask, not at the write, so a file name changed during the
        // delay does not affect this record.
        recordPath_ = orv::plots::PulseResultsPath(fileName_, "polar.dtu", Caption);
        // Asking again within the second starts the delay over, so several quick asks give one
        // record.
        orv::win::KillTimer(handle(), kRecordTimer);
        orv::win::SetTimer(handle(), kRecordTimer, kRecordDelayMs);
    }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kRecordTimer) {
            // A window timer repeats until it is killed. Stopping it before the write makes each
            // ask give a single record.
            orv::win::KillTimer(handle(), kRecordTimer);
            WriteRecord();
        }
        return COrvBasicOle::OnTimer(id, lParam);
    }

    void WriteRecord() {
        const std::string path = std::move(recordPath_);
        // A moved-from string may hold anything, so it is cleared explicitly to mean that no
        // record is pending.
        recordPath_.clear();
        if (path.empty() || !HasPolar()) return;
        std::tm now{};
        const std::time_t t = std::time(nullptr);
        const bool known = localtime_r(&t, &now) != nullptr;
        // If the local time cannot be had, each field prints as -01 instead of a believable but
        // wrong date, and the record is still written.
        const auto field = [&](int v) { return known ? v : -1; };
        char date[64], time[64];
        std::snprintf(date, sizeof date, "Дата:   %.2d-%.2d-%.2d", field(now.tm_year + 1900), field(now.tm_mon + 1),
                      field(now.tm_mday));
        std::snprintf(time, sizeof time, "Время:  %.2d:%.2d:%.2d", field(now.tm_hour), field(now.tm_min),
                      field(now.tm_sec));
        // Both header lines have one tab-separated column for the angle and one per named slot, in
        // slot order. With curves A and B in dB they read "Угол, A, B" and "°, dB, dB".
        std::string names = "Угол", units = "°";
        for (const auto& slot : slots_.all()) {
            if (!slot.named()) continue;
            names += "\t" + slot.name;
            units += "\t" + yUnits_;
        }
        orv::dtu::Writer file;
        // If the file cannot be opened the record is dropped without a message or a second try.
        if (!file.open(path, orv::dtu::Writer::Mode::Append)) return;
        file.line("Данные эксперимента");
        file.line(date);
        file.line(time);
        file.line(names);
        file.line(units);
        // The data as the control has it now, one line per row.
        const std::string data = polar_->DataText();
        // Empty rows inside the text are kept, but a final line break adds none: "a\nb\n" and
        // "a\nb" both give two lines.
        for (std::size_t at = 0; at < data.size();) {
            const std::size_t end = data.find('\n', at);
            file.line(std::string_view(data).substr(at, end == std::string::npos ? std::string::npos : end - at));
            if (end == std::string::npos) break;
            at = end + 1;
        }
        file.close();
    }

    // ---- run switch -----------------------------------------------------------------------------
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (HasPolar()) polar_->SetEnabled(m_run);
        drawnGraphs_ = 0;
        for (auto& slot : slots_.all()) slot.name.clear();
        Put(pl::GraphCount, std::int32_t(0));
        if (m_run && m_viewMode == VIEW_OPERATOR) {
            // The preset has to come before the push, since PushGraphColors sends the colours the
            // slots hold at that moment.
            slots_.Preset();
            PushGraphColors();
        }
        if (m_run) ClearGraphs();
        if (m_viewMode == VIEW_OPERATOR && HasPolar()) {
            if (m_run) {
                Put(pl::RadialStart, yStart_);
                if (yFinish_ - yStart_ > 0) Put(pl::RadialLength, yFinish_ - yStart_);
            } else {
                // On stop the range is read back from the control, so a scale reached during the
                // run becomes the start of the next one. A start of 9 and a length of 12 are kept
                // as 9 and 21.
                yStart_ = Get(pl::RadialStart);
                yFinish_ = yStart_ + Get(pl::RadialLength);
            }
        }
        return 0;
    }

    // ---- properties -----------------------------------------------------------------------------
    void Modified() { SetModifiedFlag(); }
    bool GetAutoscale() { return autoscale_; }
    // Switching on during a run rescales at once. Switching off redraws too but keeps the last
    // fitted range, because AutoscaleRadius returns before changing it.
    void SetAutoscale(bool v) {
        autoscale_ = v;
        if (m_run) DrawGraphs();
        SetModifiedFlag();
    }
    float GetYstart() { return yStart_; }
    void SetYstart(float v) {
        yStart_ = v;
        if (m_run) Put(pl::RadialStart, v);
        SetModifiedFlag();
    }
    float GetYfinish() { return yFinish_; }
    void SetYfinish(float v) {
        yFinish_ = v;
        // The control takes a length, not an end: a start of 2 and a finish of 10 send 8. A finish
        // at or below the start is stored but not sent.
        if (m_run && yFinish_ - yStart_ > 0) Put(pl::RadialLength, yFinish_ - yStart_);
        SetModifiedFlag();
    }
    std::string GetXPrecision() { return orv::plots::PrecisionText(xPrecision_); }
    // The precision reaches the control with the format strings, so a change shows at the next
    // DrawGraphs.
    void SetXPrecision(const std::string& t) { xPrecision_ = orv::plots::PrecisionIndex(t), SetModifiedFlag(); }
    std::string GetYPrecision() { return orv::plots::PrecisionText(yPrecision_); }
    void SetYPrecision(const std::string& t) { yPrecision_ = orv::plots::PrecisionIndex(t), SetModifiedFlag(); }
    std::int32_t GetBackColor() { return backColor_; }
    void SetBackColor(std::int32_t v) {
        if (v != backColor_) Put(pl::BackColor, std::uint32_t(v));
        backColor_ = v;
        SetModifiedFlag();
    }
    std::int32_t GetGridColor() { return gridColor_; }
    void SetGridColor(std::int32_t v) {
        if (v != gridColor_) Put(pl::GridColor, std::uint32_t(v));
        gridColor_ = v;
        SetModifiedFlag();
    }
    void CopyPicture() {
        if (m_viewMode == VIEW_OPERATOR) Call(pl::CopyPicture);
    }
    void CopyData() {
        if (m_viewMode == VIEW_OPERATOR) Call(pl::CopyData);
    }

    // ---- persistence ----------------------------------------------------------------------------
    void ExchangeAll(CPropExchange* px) {
        // Data saved before version 3.0 is not read at all, and the fields keep their initial
        // values. The defaults given below match those initial values, so keep the two in step.
        if (px->GetVersion() < 0x30000) return;
        px->Exchange("Количество возможных графиков", possibleGraphs_, std::int32_t(orv::plots::kCurveSlots));
        px->Exchange("Количество нарисованных графиков", drawnGraphs_, std::int32_t(0));
        orv::plots::ExchangeSlots(px, slots_, &kFreeColour);
        px->Exchange("Автомасштаб по оси Y", autoscale_, true);
        px->Exchange("Единица измерения по оси Y", yUnits_, std::string());
        px->Exchange("Начало отображения по оси Y", yStart_, 0.0f);
        px->Exchange("Конец отображения по оси Y", yFinish_, 1.0f);
        px->Exchange("Имя файла записи", fileName_, std::string());
        px->Exchange("Точность отображения по оси X", xPrecision_, std::int32_t(2));
        px->Exchange("Точность отображения по оси Y", yPrecision_, std::int32_t(2));
        px->Exchange("Цвет фона", backColor_, std::int32_t(0xD8E9EC));
        orv::plots::ExchangeGridColour(px, gridColor_, 0xC0C0, kVersion);
        // Covers a load that happens while the control already exists. With no control these puts
        // do nothing and CreatePolar sends the colours later.
        if (px->IsLoading()) {
            Put(pl::BackColor, std::uint32_t(backColor_));
            Put(pl::GridColor, std::uint32_t(gridColor_));
        }
    }

public:
    // Saved with the other properties, but OnCreateBlock sets it back to the slot count whatever
    // was loaded before.
    std::int32_t possibleGraphs_ = orv::plots::kCurveSlots;
    std::int32_t drawnGraphs_ = 0;
    bool autoscale_ = true;
    std::string yUnits_;
    // The radial range put into the control at run start and taken from it at run stop. Autoscale
    // changes the control's range during a run without changing these.
    float yStart_ = 0.0f, yFinish_ = 1.0f;
    std::string fileName_;
    std::int32_t xPrecision_ = 2, yPrecision_ = 2;
    std::int32_t backColor_ = 0xD8E9EC, gridColor_ = 0xC0C0;

private:
    orv::com::Ref<orv::charts::Polar> polar_;
    CurveSlots slots_;
    // Length of the last array taken, zero after a clear. DrawGraphs needs at least 2.
    std::int32_t pointCount_ = 0;
    // Filled between a record ask and its timer tick, empty otherwise.
    std::string recordPath_;
};

// OnTimerMessage overrides nothing and is reached only through this map. Without the entry a
// requested record would never be written.
ORV_BEGIN_MESSAGE_MAP(COrvPolarGridCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvPolarGridCtrl::OnTimerMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvPolarGridCtrl, COrvBasicOle)
ORV_ON(kY, OnY)
ORV_ON(kSynchro, OnSynchro)
ORV_ON(kReset, OnReset)
ORV_ON(kRecord, OnRecord)
ORV_EXCHANGE(ExchangeAll)
ORV_DISP_PROPERTY_EX(1, "Autoscale", GetAutoscale, SetAutoscale)
ORV_DISP_PROPERTY_NOTIFY(2, "YString", yUnits_, Modified)
ORV_DISP_PROPERTY_EX(3, "Ystart", GetYstart, SetYstart)
ORV_DISP_PROPERTY_EX(4, "Yfinish", GetYfinish, SetYfinish)
ORV_DISP_PROPERTY_NOTIFY(5, "FileName", fileName_, Modified)
ORV_DISP_PROPERTY_EX(6, "XPrecision", GetXPrecision, SetXPrecision)
ORV_DISP_PROPERTY_EX(7, "YPrecision", GetYPrecision, SetYPrecision)
ORV_DISP_PROPERTY_EX(8, "BackColor", GetBackColor, SetBackColor)
ORV_DISP_PROPERTY_EX(9, "GridColor", GetGridColor, SetGridColor)
ORV_DISP_METHOD(10, "CopyPicture", CopyPicture)
ORV_DISP_METHOD(11, "CopyData", CopyData)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvPolarGridCtrl)
