// The gramma: a running time-frequency picture. Each array on the Y pin is
// one line (a spectrum) of the gramma control, which scrolls the lines as a
// colour-coded surface beside its colour scale; the X pin gives the X axis
// values. The component lays the two controls out, hands them its settings
// and the arrays, keeps the scale's limits and the gramma's in step, and has
// the gramma write its ".gru" file (the write pin) and clear (the reset pin).
//
// Both controls (the gramma 1001, the scale 1002) exist on the operator page only.

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "components/plots/common/charts/scalebar.h"
#include "components/plots/common/charts/sonex.h"
#include "components/plots/common/results/resultspath.h"
#include "framework/eventlog.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/orvpath.h"
#include "platform/dtu/dtu.h"
#include "platform/fileio/readfile.h"
#include "platform/fileio/writecheck.h"

using namespace orv::proto;
using orv::com::Variant;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;
namespace sx = orv::charts::sonex;
namespace sb = orv::charts::scalebar;

namespace {

constexpr orv::kit::In<orv::kit::Floats> kY{{.id = 1, .name = "{ Y }", .comment = "Массив для отображения"}};
constexpr orv::kit::In<orv::kit::Floats> kX{
    {.id = 2, .name = "{ X }", .comment = "Массив для разметки оси X", .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kWrite{{.id = 3, .name = "Запись", .comment = "Запись в файл", .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kReset{{.id = 4, .name = "Сброс", .comment = "Сброс", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kY, &kX, &kWrite, &kReset};
constexpr orv::kit::Shape kShape{.displayName = "Грамма", .sides = {.left = true, .bottom = true}, .width = 115,
                                 .height = 84, .version = 0x30000, .layout = kPins};

// The scale's id is also how ScaleEvents tells its events from others: the first argument of an
// event is compared with kScaleId.
constexpr int kGrammaId = 1001, kScaleId = 1002;
// An "XY" array is read as 256 lines of 256 points, so it has to hold 256 * 256 = 65536 values.
constexpr int kMatrixSide = 256;
constexpr const char* kDefaultGru = "gramma.gru";

// A scale limit as the gramma keeps it: a float, and the span between the two
// limits (which the gramma takes in a float too) still one.
float Limit(double v) { return float(std::clamp(v, -1.0e38, 1.0e38)); }

// Whether X values step unevenly: a step more than 1 % off the step before it.
bool IsXAxisNonUniform(const std::vector<float>& x) {
    // Needs at least three values, since two steps are compared; with fewer the loop does not run
    // and the axis counts as even. The test is written i + 1 < size so that an empty array does
    // not wrap the unsigned size around.
    for (std::size_t i = 1; i + 1 < x.size(); ++i) {
        // Steps of 1.0 and then 1.005 pass: 1.005 * 0.99 = 0.995 is not above 1.0, and 1.005 *
        // 1.01 = 1.015 is not below it. Steps of 1.0 and then 1.02 do not: 1.02 * 0.99 = 1.0098 is
        // above 1.0.
        const double d = double(x[i + 1]) - x[i], before = double(x[i]) - x[i - 1];
        if (d * 0.99 > before || d * 1.01 < before) return true;
    }
    return false;
}

// A control of ours made in-process as a child of the component.
template <class Control>
struct Hosted {
    // Empty until Create has fully succeeded, and again after Destroy.
    orv::com::Ref<Control> control;
    bool Create(orv::win::HWND parent, int id, orv::com::Dispatch* sink) {
        orv::com::Ref<Control> made(new Control);
        // The sink is attached before the window is made, so it is already in place for whatever
        // the control reports from then on.
        if (sink) made->SetClientSite(sink, id);
        if (!made->CreateControlWindow(parent, {0, 0, 0, 0}, id)) return false;
        // A control starts disabled; CreateControls enables it afterwards according to the run
        // mode.
        made->SetEnabled(false);
        made->showWindow(true);
        // Stored as the last step: after a failed window creation the host stays empty, and the
        // calls below then do nothing.
        control = made;
        return true;
    }
    // Put, Get, Call, Move and Enable all pass through this test. That is why the component can
    // run its layout and property code on pages that have no controls, without checking the view
    // mode each time.
    bool Exists() const { return control && control->handle(); }
    void Destroy() {
        // Close needs a living window, but the reference is dropped in either case, so a second
        // Destroy finds nothing to do.
        if (Exists()) control->Close();
        control = {};
    }
    void Put(orv::com::DispId id, const Variant& v) {
        if (Exists()) control->putProperty(id, v);
    }
    Variant Get(orv::com::DispId id) {
        Variant v;
        if (Exists()) control->getProperty(id, v);
        return v;
    }
    // A value that does not convert to a number reads as 0, so callers have no error to handle.
    double Number(orv::com::DispId id) { return Get(id).template to<double>().value_or(0.0); }
    std::int32_t Integer(orv::com::DispId id) { return Get(id).template to<std::int32_t>().value_or(0); }
    void Call(orv::com::DispId id, std::span<const Variant> args = {}) {
        if (Exists()) control->invoke(id, orv::com::DISPATCH_METHOD, args);
    }
    void Move(const orv::win::Rect& r) {
        if (Exists()) control->moveWindow(r);
    }
    void Enable(bool on) {
        if (Exists()) control->SetEnabled(on);
    }
};

}  // namespace

class COrvGrammaCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    // The event sink only stores the reference here; the component is not used through it while it
    // is still being built.
    COrvGrammaCtrl() : COrvBasicOle(kShape), events_(*this) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    int OnCreateBlock() override {
        SetStandardSize(115, 84, 330, 250, true);
        // On other pages both hosts stay empty and the settings are merely stored.
        if (m_viewMode == VIEW_OPERATOR) {
            CreateControls();
        }
        return 0;
    }

    void CreateControls() {
        // The gramma gets no sink because nothing here listens to it; the scale does, as its
        // limits have to reach the gramma.
        gramma_.Create(handle(), kGrammaId, nullptr);
        scale_.Create(handle(), kScaleId, &events_);
        // Settings changed before the gramma existed went no further than the members, because Put
        // skips a missing control. They are handed over here; the remaining ones follow from
        // UpdateSonex with the first Y array.
        gramma_.Put(sx::ShowPicture, std::int32_t(allowPicture_ ? 1 : 0));
        gramma_.Put(sx::PictureFile, pictureFile_);
        gramma_.Put(sx::LineCount, lineQuantity_);
        gramma_.Put(sx::DeltaT, double(deltaT_));
        gramma_.Enable(m_run);
        scale_.Enable(m_run);
        // Both windows were created with an empty rectangle, so they have no size until this call.
        Layout();
    }

    void OnClose(std::uint32_t saveOption) override {
        gramma_.Destroy();
        scale_.Destroy();
        COrvBasicOle::OnClose(saveOption);
    }

    void Layout() {
        // With m_width = 330 the gramma covers 0 to 260 and the scale 258 to 333: they overlap by
        // 2, and the scale reaches 3 past the right edge, 2 above and 3 below the component. Under
        // a width of 70 the gramma's width is held at 0 instead of turning negative.
        gramma_.Move({0, 0, std::max(0, m_width - 70), m_height});
        scale_.Move({m_width - 72, -2, m_width - 72 + 75, m_height + 3});
    }
    void OnSize(std::uint32_t type, int cx, int cy) override {
        COrvBasicOle::OnSize(type, cx, cy);
        // Layout reads m_width and m_height, not cx and cy, so the base class has to handle the
        // new size first.
        Layout();
    }
    LRESULT OnRefreshPins(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRefreshPins(wParam, lParam);
        Layout();
        return r;
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        gramma_.Enable(m_run);
        // Not tied to the direction of the change: the picture is cleared when a run starts and
        // also when it ends.
        gramma_.Call(sx::Clear);
        scale_.Enable(m_run);
        return 0;
    }

    // ---- pins -----------------------------------------------------------------------------------
    void OnWrite(std::int32_t v) {
        // Any nonzero value asks for a file, but only during a run. The reset pin differs: it
        // takes exactly 1 and works without a run as well.
        if (m_viewMode == VIEW_OPERATOR && v != 0 && m_run) WriteResults();
    }
    void OnReset(std::int32_t v) {
        if (m_viewMode == VIEW_OPERATOR && v == 1) gramma_.Call(sx::Clear);
    }

    // An empty array is no line and no axis: it is not taken.
    void OnY(orv::kit::Floats values, const orv::kit::Arrival& a) {
        if (m_viewMode != VIEW_OPERATOR || values.empty()) return;
        // The text that arrives with the array has two uses: it names the Z value in the caption,
        // and "XY" marks the array as a whole matrix.
        const std::string& text = a.text();
        // Copied into a member because AddLine and ShowMatrix pass the gramma a reference to this
        // storage, not the values themselves.
        y_.assign(values.begin(), values.end());
        zName_ = text;
        if (gramma_.Exists()) {
            // A matrix bypasses UpdateSonex and sets its own axes. For a line, a nonzero result
            // from UpdateSonex means the X axis is wanted but no X array has come yet, and the
            // line is dropped.
            if (text == "XY") ShowMatrix();
            else if (UpdateSonex() == 0) AddLine();
        }
    }
    void OnX(orv::kit::Floats values, const orv::kit::Arrival& a) {
        if (m_viewMode != VIEW_OPERATOR || values.empty()) return;
        // Only stored here; the axis is worked out again in UpdateSonex when the next Y array
        // arrives.
        x_.assign(values.begin(), values.end());
        xName_ = a.text();
    }

    // The points of a line: the Y array's, and no more than the X array has when it gives the axis.
    std::int32_t Points() const {
        // With 1000 Y values and 800 X values the line has 800 points if xAxis_ is on and 1000 if
        // it is off.
        std::size_t n = y_.size();
        if (xAxis_) n = std::min(n, x_.size());
        return std::int32_t(n);
    }

    void AddLine() {
        // The reference carries no length, so the count goes beside it. Points() cannot exceed
        // y_.size(), which keeps the gramma inside the array.
        const Variant args[] = {Variant::ref(const_cast<float*>(y_.data())), Variant(Points())};
        gramma_.Call(sx::AddLine, args);
    }

    // Brings the gramma's settings up to date before a line is added. BlackMode, the autoscale
    // flags, the names and the units reach the gramma by this way alone, so a change to them shows
    // with the next Y array. Returns 0 when the line may be added and 1 when it may not.
    std::int32_t UpdateSonex() {
        const std::int32_t n = Points();
        // Puts a value only where the control reports a different one, so an unchanged setting is
        // not set again with every line.
        const auto putInt = [&](orv::com::DispId id, std::int32_t v) {
            if (gramma_.Integer(id) != v) gramma_.Put(id, v);
        };
        putInt(sx::LineCount, lineQuantity_);
        putInt(sx::PointCount, n);
        if (gramma_.Number(sx::DeltaT) != double(deltaT_)) gramma_.Put(sx::DeltaT, double(deltaT_));
        putInt(sx::BlackMode, blackMode_ ? 1 : 0);
        if (xAxis_) {
            if (x_.empty() || y_.empty()) return 1;
            const bool uneven = IsXAxisNonUniform(x_);
            putInt(sx::NonUniform, uneven ? 1 : 0);
            const double x0 = x_.front(), xl = x_.back();
            if (uneven) {
                // An uneven axis cannot be described by its two ends, so the X values themselves
                // are handed over.
                const Variant args[] = {Variant::ref(x_.data()), Variant(std::int32_t(x_.size()))};
                gramma_.Call(sx::SetXValues, args);
                // Limits are put only for a rising range; with equal or falling ends the previous
                // ones stay.
                if (x0 < xl) {
                    gramma_.Put(sx::Xmin, x0);
                    gramma_.Put(sx::Xmax, xl);
                    // With autoscale off only the limits follow the data, and Xstart and Xlength
                    // are left as they are.
                    if (xAutoscale_) {
                        gramma_.Put(sx::Xstart, x0);
                        gramma_.Put(sx::Xlength, xl - x0);
                    }
                }
            } else {
                // On an even axis each point takes up one step, so the range ends one step after
                // the last value. X values 0, 10, ..., 90 give a step of 10, Xmax = 100 and a
                // length of 100. A single value has no step and leaves the limits alone.
                const double s = x_.size() > 1 ? double(x_[1]) - x0 : 0.0;
                if (x0 < xl + s) {
                    gramma_.Put(sx::Xmin, x0);
                    gramma_.Put(sx::Xmax, xl + s);
                    if (xAutoscale_) {
                        gramma_.Put(sx::Xstart, x0);
                        gramma_.Put(sx::Xlength, xl + s - x0);
                    }
                }
            }
        } else if (n > 0) {
            // Without an X array the axis counts points: a line of 1024 values runs from 0 to
            // 1024.
            gramma_.Put(sx::Xmin, 0.0);
            gramma_.Put(sx::Xmax, double(n));
            if (xAutoscale_) {
                gramma_.Put(sx::Xstart, 0.0);
                gramma_.Put(sx::Xlength, double(n));
            }
        }
        // The height is the number of lines times the interval between them: 200 lines at 0.5 give
        // 100 units of Y.
        if (yAutoscale_) {
            gramma_.Put(sx::Ystart, 0.0);
            gramma_.Put(sx::Ylength, double(lineQuantity_) * deltaT_);
        }
        // Each of the three "%f" is preceded by a name and followed by a unit, in the order X, Y,
        // Z. With the default names and a Y array called "A" the text is "Частота %f Гц  Время %f
        // с  A %f мВ".
        const Variant caption[] = {Variant(xName_ + " %f " + xUnits_ + "  " + yName_ + " %f " + yUnits_ + "  " +
                                           zName_ + " %f " + zUnits_)};
        gramma_.Call(sx::SetCaption, caption);
        return 0;
    }

    void ShowMatrix() {
        // These values replace the line settings while a matrix is shown. The next ordinary Y
        // array brings LineCount and PointCount back, since UpdateSonex finds them different from
        // its own.
        gramma_.Put(sx::PointCount, std::int32_t(kMatrixSide));
        gramma_.Put(sx::Xmin, 1.0);
        gramma_.Put(sx::Xmax, 256.0);
        gramma_.Put(sx::Xstart, 1.0);
        gramma_.Put(sx::Xlength, 256.0);
        gramma_.Put(sx::LineCount, std::int32_t(kMatrixSide));
        gramma_.Put(sx::Ystart, 1.0);
        gramma_.Put(sx::Ylength, 256.0);
        // SetMatrix is told the two sides but not the array's length, so a shorter array must not
        // get that far. Values beyond the first 65536 are not announced to it.
        if (y_.size() < std::size_t(kMatrixSide) * kMatrixSide) return;
        const Variant args[] = {Variant::ref(y_.data()), Variant(std::int32_t(kMatrixSide)),
                                Variant(std::int32_t(kMatrixSide))};
        gramma_.Call(sx::SetMatrix, args);
    }

    // A ".gru" file the gramma wrote itself: it opens with the writer's line.
    static bool IsGruFile(const std::filesystem::path& path) {
        std::string text;
        // Reads at most 512 MiB. A file that is larger or cannot be read counts as a foreign one.
        if (orv::fileio::ReadWholeFile(path, 512u << 20, text) != orv::fileio::ReadStatus::Ok) return false;
        // A UTF-8 byte order mark takes three bytes and would otherwise hide the opening line from
        // the comparison.
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        return text.starts_with("Файл записан из программы Corvane");
    }

    bool MayWrite(const std::string& path) {
        const auto check = orv::fileio::CheckWrite(path, IsGruFile);
        if (check == orv::fileio::WriteCheck::Allowed) return true;
        // A refusal goes to the event log as a warning, so the run is not held up by it.
        orv::eventlog::reportEvent({.source = orv::eventlog::kSourceOrv,
                                    .type = orv::eventlog::EVENTLOG_WARNING_TYPE,
                                    .category = 0,
                                    .eventId = orv::eventlog::kEventIdOrv,
                                    .strings = {Caption + ": файл " + path + " не записан: " +
                                                orv::fileio::WriteCheckText(check)}});
        return false;
    }

    void WriteResults() {
        // A pin asks during a run: no dialog holds the run up, and without a
        // name the default file in the results folder takes the record. Either
        // is written only where the settings allow and never over a file of
        // another kind (a named one checked before its folder is made).
        const std::string named = MakeAbsolutePathWithExtension(fileName_, ".gru");
        if (!named.empty() && !MayWrite(named)) return;
        const std::string path = orv::plots::PulseSavePath(fileName_, ".gru", kDefaultGru, Caption);
        // A named file has passed MayWrite above, so only the default path is still to be checked
        // here. An empty path ends the save without a file.
        if (path.empty() || (named.empty() && !MayWrite(path))) return;
        std::tm local{};
        const std::time_t now = std::time(nullptr);
        // If the conversion fails the header is built from a zeroed time, not from a partly filled
        // one.
        if (!localtime_r(&now, &local)) local = std::tm{};
        // The header goes in before Save, which is given nothing but the path.
        gramma_.Put(sx::Header, orv::charts::GruHeader(local));
        const Variant args[] = {Variant(path)};
        gramma_.Call(sx::Save, args);
    }

    // ---- the scale ------------------------------------------------------------------------------
    void OnScaleMouseUp() {
        // Limit keeps both ends within 1e38 of zero, so their span is at most 2e38, below the
        // float maximum of about 3.4e38.
        gramma_.Put(sx::ScaleMax, Limit(scale_.Number(sb::MaxValue)));
        gramma_.Put(sx::ScaleMin, Limit(scale_.Number(sb::MinValue)));
        if (scale_.Integer(sb::Stepped) == 1) gramma_.Put(sx::Levels, std::int32_t(100));
        // Both limits are in place before Apply, so the gramma never applies a new maximum with an
        // old minimum.
        gramma_.Call(sx::Apply);
        // The gramma's limits are read back and given to the scale, so that both show the same
        // numbers even where the gramma keeps them rounded to float or changed them.
        scale_.Put(sb::MaxValue, gramma_.Number(sx::ScaleMax));
        scale_.Put(sb::MinValue, gramma_.Number(sx::ScaleMin));
        scale_.Call(sb::Redraw);
    }
    // One way only: the gramma follows the scale, and the scale is neither written nor redrawn.
    // The values are brought into step when the mouse button is released.
    void OnScaleEvent() {
        gramma_.Put(sx::ScaleMax, Limit(scale_.Number(sb::MaxValue)));
        gramma_.Put(sx::ScaleMin, Limit(scale_.Number(sb::MinValue)));
        gramma_.Call(sx::Apply);
    }

    // ---- properties -----------------------------------------------------------------------------
    void Modified() { SetModifiedFlag(); }
    // This handler and the three after it pass their setting to the gramma at once, while
    // properties tied to Modified wait for UpdateSonex.
    void OnAllowPicture() {
        gramma_.Put(sx::ShowPicture, std::int32_t(allowPicture_ ? 1 : 0));
        SetModifiedFlag();
    }
    void OnPictureFile() {
        gramma_.Put(sx::PictureFile, pictureFile_);
        SetModifiedFlag();
    }
    void OnLineQuantity() {
        gramma_.Put(sx::LineCount, lineQuantity_);
        SetModifiedFlag();
    }
    void OnDeltaT() {
        gramma_.Put(sx::DeltaT, double(deltaT_));
        SetModifiedFlag();
    }
    void CopyPicture() {
        if (m_viewMode == VIEW_OPERATOR) gramma_.Call(sx::CopyPicture);
        SetModifiedFlag();
    }

    void ExchangeFileName(CPropExchange* px) {
        // Projects of version 0x10000 and older carry no file name, so for them the member keeps
        // its value.
        if (px->GetVersion() > 0x10000) px->Exchange("Имя файла сохранения", fileName_, std::string());
    }

private:
    // Events of the scale (id 1002): mouse-up and its scale event.
    class ScaleEvents : public orv::com::Dispatch {
    public:
        explicit ScaleEvents(COrvGrammaCtrl& owner) : owner_(owner) {}
        orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t, std::span<const Variant> args, Variant*,
                                 unsigned*) override {
            // An event without arguments gives no sender, which never equals kScaleId, and is
            // ignored like one from another control.
            const auto from = args.empty() ? std::nullopt : args[0].to<std::int32_t>();
            if (from != kScaleId) return orv::com::S_OK;
            if (id == sb::MouseUpEvent) owner_.OnScaleMouseUp();
            else if (id == sb::ScaleEvent) owner_.OnScaleEvent();
            return orv::com::S_OK;
        }

    private:
        COrvGrammaCtrl& owner_;
    };

public:
    bool allowPicture_ = false;
    std::string pictureFile_;
    std::int32_t lineQuantity_ = 10;
    float deltaT_ = 1.0f;
    bool xAutoscale_ = true, yAutoscale_ = true;
    // The X and Z names are replaced by the texts that come with the X and Y arrays; yName_ has no
    // such source among the pins.
    std::string xName_ = "Частота", yName_ = "Время", zName_;
    std::string xUnits_ = "Гц", yUnits_ = "с", zUnits_ = "мВ";
    // While xAxis_ is off, X arrays are still stored but play no part in the axis, so turning it
    // on can use the last one at once.
    bool blackMode_ = false, xAxis_ = false;
    std::string fileName_;

private:
    // Declared before the controls and so destroyed after them: the scale holds a pointer to this
    // sink.
    ScaleEvents events_;
    Hosted<orv::charts::Sonex> gramma_;
    Hosted<orv::charts::ScaleBar> scale_;
    // The gramma is given references into these two arrays, so they may not be resized while a
    // call to it is under way.
    std::vector<float> y_, x_;
};

// The numbers are the ids by which callers reach the members, so they must stay as they are.
// FileName has two entries: ExchangeFileName stores it under its own version test, and entry 12
// makes it reachable as a property.
ORV_BEGIN_MEMBERS(COrvGrammaCtrl, COrvBasicOle)
ORV_ON(kY, OnY)
ORV_ON(kX, OnX)
ORV_ON(kWrite, OnWrite)
ORV_ON(kReset, OnReset)
ORV_PROP_NOTIFY(1, "allowPicture", allowPicture_, "Отображать картинку", OnAllowPicture, .since = 0x10000)
ORV_PROP_NOTIFY(2, "PictureFile", pictureFile_, "Имя картинки", OnPictureFile, .since = 0x10000)
ORV_PROP_NOTIFY(3, "LineQuantity", lineQuantity_, "Количество строк", OnLineQuantity, .since = 0x10000)
ORV_PROP_NOTIFY(4, "DeltaT", deltaT_, "Интервал между строками в единицах измерения по оси Y", OnDeltaT,
                .since = 0x10000)
ORV_PROP_NOTIFY(5, "XAutoscale", xAutoscale_, "Автомасштаб по оси X", Modified, .since = 0x10000)
ORV_PROP_NOTIFY(6, "YAutoscale", yAutoscale_, "Автомасштаб по оси Y", Modified, .since = 0x10000)
ORV_KEPT(xName_, "Название оси X", .since = 0x10000)
ORV_KEPT(yName_, "Название оси Y", .since = 0x10000)
ORV_PROP_NOTIFY(7, "XString", xUnits_, "Единица измерения по оси X", Modified, .since = 0x10000)
ORV_PROP_NOTIFY(8, "YString", yUnits_, "Единица измерения по оси Y", Modified, .since = 0x10000)
ORV_PROP_NOTIFY(9, "ZString", zUnits_, "Единица измерения по оси Z", Modified, .since = 0x10000)
ORV_PROP_NOTIFY(10, "BlackMode", blackMode_, "Отображение в черно-белом режиме", Modified, .since = 0x10000)
ORV_PROP_NOTIFY(11, "XAxis", xAxis_, "Использование разметки по оси X", Modified, .since = 0x10000)
ORV_EXCHANGE(ExchangeFileName)
ORV_DISP_PROPERTY_NOTIFY(12, "FileName", fileName_, Modified)
ORV_DISP_METHOD(13, "CopyPicture", CopyPicture)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvGrammaCtrl)
