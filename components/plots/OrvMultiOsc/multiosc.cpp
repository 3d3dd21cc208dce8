// The multichannel oscilloscope: the newest samples of up to sixty data-server
// channels as curves on the line chart, refreshed every 100 ms or every
// second, with a level trigger, automatic Y scaling and a one-shot recording
// of the shown block into a results file ("osc.dtu").
//
// Which channels it shows is a text of names (its first pin or SetChannelList) bound
// to the channel list the host pushes: every entry whose name equals a name
// of the text exactly gives a slot. It reads through a Server control of its
// own (child 1000) on timer 2; the chart (child 1001) exists on the operator
// page only. A recording is written by a thread of its own, which owns the
// copied samples; the oscilloscope joins its writers when it closes.

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include "components/plots/common/charts/lattixctrl.h"
#include "components/plots/common/rates/decaderates.h"
#include "components/plots/common/results/resultspath.h"
#include "framework/dsrv.h"
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/ticks.h"
#include "platform/dtu/dtu.h"

using namespace orv::proto;
using orv::win::LPARAM;
using orv::win::LRESULT;
using orv::win::WPARAM;
namespace lx = orv::charts::lattix;

namespace {

constexpr const char* kDisplayName = "Многоканальный осциллограф";
// The switch sits below the view's pins, so every pin is placed by hand.
constexpr orv::kit::In<std::string> kChannels{
    {.id = 1, .name = "Каналы", .comment = "Список каналов", .y = 1 / 9.f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOn{
    {.id = 2, .name = "Вкл/выкл", .comment = "Включение осциллографа", .y = 7 / 9.f}};
constexpr orv::kit::In<float> kInterval{
    {.id = 3, .name = "Интервал", .comment = "Интервал отображения", .y = 2 / 9.f}};
constexpr orv::kit::In<float> kXStart{
    {.id = 4, .name = "X-смещение", .comment = "Смещение отображения по оси Х", .y = 3 / 9.f}};
constexpr orv::kit::In<float> kXLength{
    {.id = 5, .name = "X-интервал", .comment = "Длина отображения по оси Х", .y = 4 / 9.f}};
constexpr orv::kit::In<float> kYStart{
    {.id = 6, .name = "Y-смещение", .comment = "Начало отображения по оси Y", .y = 5 / 9.f}};
constexpr orv::kit::In<float> kYLength{
    {.id = 7, .name = "Y-интервал", .comment = "Длина отображения по оси Y", .y = 6 / 9.f}};
constexpr orv::kit::In<std::int32_t> kRecord{{.id = 8, .name = "Запись", .comment = "Запись в файл", .y = 8 / 9.f}};
// Listed by place of declaration, not by height: pin 2 has y = 7/9 and so sits under pins 3 to 7,
// which take 2/9 to 6/9.
constexpr const orv::kit::PinHandle* kPins[] = {&kChannels, &kOn,     &kInterval, &kXStart,
                                               &kXLength,  &kYStart, &kYLength,  &kRecord};
constexpr orv::kit::Shape kShape{.displayName = kDisplayName, .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 148, .version = 0x30000, .serverClient = true,
                                 .layout = kPins};

// Size of the slot, colour and recording arrays. DisplayTick leaves out bindings beyond this
// number.
constexpr int kSlots = 60;
// Decimation runs from 0 to 4, and each step divides the sampling rate by ten.
constexpr int kDecades = 5;
// The one read buffer of an oscilloscope, in samples. With the trigger on a
// read takes two blocks, so a block is then at most half of it.
constexpr std::int32_t kBufferSamples = 500000;
constexpr int kServerId = 1000, kChartId = 1001;
// The rebind timer waits out changes of the channel list; the display timer drives the reading and
// drawing.
constexpr std::uintptr_t kRebindTimer = 1, kDisplayTimer = 2;
constexpr unsigned kRebindMs = 100;
constexpr std::uint32_t kDefaultColor = 255;
constexpr const char* kFastUpdate = "0.1 сек";
constexpr const char* kSlowUpdate = "1 сек";

// A text shown by the chart as it stands: every "%" doubled.
std::string Literal(const std::string& text) {
    // "50%" becomes "50%%". Without this a percent sign in a name or unit would be taken as a
    // directive of the label's format.
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

// The names of a channel text, in its order: each piece before a ";" (and a
// last piece without one), blanks around it dropped.
std::vector<std::string> NamesOf(const std::string& text) {
    std::vector<std::string> names;
    std::size_t at = 0;
    // "A; B;;C" gives A, B and C. Equality is allowed so that a text ending in ";" yields one last
    // empty piece, which is dropped; at then passes the size and the loop ends.
    while (at <= text.size()) {
        std::size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        std::string name = text.substr(at, end - at);
        const auto first = name.find_first_not_of(" \t\r\n");
        const auto last = name.find_last_not_of(" \t\r\n");
        // A piece of blanks only has no first character to cut from, so it is tested before
        // substr.
        name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
        if (!name.empty()) names.push_back(std::move(name));
        at = end + 1;
    }
    return names;
}

// The channel choice: the data server's channels, those the text names
// checked; the names checked, each followed by ";", or nothing when the
// choice is cancelled.
std::optional<std::string> ChooseChannels(QWidget* parent, const std::string& text,
                                          const std::vector<chanInfoS>& channels) {
    QDialog dialog(parent);
    dialog.setObjectName("multiOscChannels");
    dialog.setWindowTitle(QString::fromUtf8(kDisplayName) + QStringLiteral(" - каналы"));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(channels.empty() ? QStringLiteral("Сервер данных не дал ни одного канала")
                                                  : QStringLiteral("Каналы на осциллографе:"),
                                 &dialog));
    auto* list = new QListWidget(&dialog);
    const std::vector<std::string> named = NamesOf(text);
    for (const chanInfoS& c : channels) {
        auto* item = new QListWidgetItem(QString::fromStdString(c.name), list);
        // The items can be checked but not selected, so the check mark is the one state a row has.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // The same exact comparison as in Bind, so what is checked here is what would be bound.
        const bool on = std::find(named.begin(), named.end(), c.name) != named.end();
        item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    layout->addWidget(list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    dialog.resize(360, 420);
    // Cancelling gives no value, while accepting with nothing checked gives an empty text. The
    // caller needs the difference: the first keeps the channels, the second clears them.
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    std::string chosen;
    // The result follows the server's order, with unlisted names at the end. From the text "B;X;A"
    // and the server channels A and B, all left checked, comes "A;B;X;".
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked) chosen += list->item(i)->text().toStdString() + ";";
    // Names the server does not list now stay chosen: the channel may come back.
    for (const std::string& n : named)
        if (std::none_of(channels.begin(), channels.end(), [&](const chanInfoS& c) { return c.name == n; }))
            chosen += n + ";";
    return chosen;
}

// The data of one recording, owned by its writer thread.
struct OscRecording {
    // The number of samples in each array below; one count serves all the channels.
    std::int32_t n = 0;
    float rate = 0;
    // A slot that was not recorded holds a null pointer, and WriteRecording skips it.
    std::array<std::unique_ptr<float[]>, kSlots> samples;
    std::array<std::string, kSlots> units, names;
    float interval = 0;
    std::string path;
};

// Runs on a writer thread and works from the record alone, without touching the component, so it
// needs no lock.
void WriteRecording(std::unique_ptr<OscRecording> record) {
    orv::dtu::CanonicalRecord file;
    file.rateHz = record->rate;
    file.interval = record->interval;
    // A negative count would turn into a huge unsigned one, so it is raised to 0 first.
    file.sampleCount = std::size_t(std::max(0, record->n));
    // The time is taken when the writing starts, not when the recording was asked for.
    file.local = orv::dtu::LocalTimeNow();
    for (int s = 0; s < kSlots; ++s)
        if (record->samples[std::size_t(s)])
            file.columns.push_back({record->names[std::size_t(s)], record->units[std::size_t(s)],
                                    {record->samples[std::size_t(s)].get(), file.sampleCount}});
    // The columns point into the record's arrays without owning them, so the record has to live
    // until this call returns.
    if (!record->path.empty()) orv::dtu::WriteCanonical(record->path, file);
    // The samples go with the record, written or not.
}

}  // namespace

class COrvMultiOscCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    // -1 marks an empty slot. The arrays start zeroed, and 0 would be a valid channel number, so
    // they are filled here.
    COrvMultiOscCtrl() : COrvBasicOle(kShape), events_(*this) { slotChannels_.fill(-1); colors_.fill(kDefaultColor); }
    // Covers a destruction without OnClose; after OnClose the list of writers is empty and this
    // does nothing.
    ~COrvMultiOscCtrl() override { JoinWriters(); }

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- creation and close -----------------------------------------------------------------
    int OnCreateBlock() override {
        SetStandardSize(115, 148, 160, 160, true);
        // Events are attached under kServerId, which ChildEvents compares with the first argument.
        // Without them a changed channel list would not be bound again by itself.
        if (CreateServerControl(server_, this))
            if (COleControl* control = server_.GetControl()) control->advise(&events_, kServerId);
        if (m_viewMode == VIEW_OPERATOR) {
            // Allocated on the operator page only, where OnTimerMessage lets the reading run.
            // 500000 floats take 2000000 bytes.
            buffer_ = std::make_unique<float[]>(kBufferSamples);
            CreateChart();
        }
        // Sets maxInterval_ early, because OnInterval refuses anything above it before the first
        // read has taken place.
        if (server_.GetSafeHwnd()) {
            frequency_ = server_.Frequency(0);
            RateLimits();
        }
        // With equal previous values SyncView does not take the starting view for a change made by
        // the component.
        prevXStart_ = xStart_;
        prevXLength_ = xLength_;
        // The tick only asks the server after its channels, answers unused:
        // in design mode nothing waits for them, so it comes with the run.
        RegisterTickWindowWhileRunning(moduleState(), handle(), m_run);
        return 0;
    }

    void CreateChart() {
        const auto r = rect();
        // If the chart cannot be created the component goes on without it; code that must not work
        // from a missing chart asks HasWindow first.
        if (!chart_.Create(handle(), {0, 0, std::max(0, r.width()), std::max(0, r.height())}, kChartId, &events_))
            return;
        chart_.EnableWindow(m_run);
        chart_.SetColor(lx::CursorColor, 0xC02020);
        chart_.SetColor(lx::AxisColor, 0x8000);
        chart_.SetBackColor(0xD8E9EC);
        chart_.SetGridColor(0xC0C0);
        chart_.SetColor(lx::FrameColor, 0x600000);
        chart_.SetOption(lx::Option21, 0);
        chart_.SetXmin(0.0);
        chart_.SetXmax(interval_);
        chart_.SetXstart(xStart_);
        chart_.SetXlength(xLength_);
        chart_.SetYstart(yStart_);
        chart_.SetYlength(yLength_);
        // A placeholder count; ReadChannels puts the real one with its first block.
        chart_.SetPointCount(100);
        chart_.SetTypeLine(2);
        chart_.SetOption(lx::Option17, 0);
        chart_.SetXFormat("Время %.6f c");
        chart_.SetXString("t");
        chart_.SetYString("y");
    }

    void OnClose(std::uint32_t saveOption) override {
        // The timers stop first, so that no tick starts a read while the server and the chart are
        // being taken down.
        orv::win::KillTimer(handle(), kDisplayTimer);
        orv::win::KillTimer(handle(), kRebindTimer);
        server_.Disconnect();
        UnregisterTickWindow(moduleState(), handle());
        // With the bindings gone, a tick that still got through would find no channel to read.
        boundNames_.clear();
        boundIndexes_.clear();
        // No writer outlives the oscilloscope (nor its library).
        JoinWriters();
        chart_.DestroyWindow();
        server_.DestroyWindow();
        COrvBasicOle::OnClose(saveOption);
    }

    void OnSize(std::uint32_t type, int cx, int cy) override {
        COrvBasicOle::OnSize(type, cx, cy);
        chart_.MoveWindow({0, 0, cx, cy});
    }
    LRESULT OnRefreshPins(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = COrvBasicOle::OnRefreshPins(wParam, lParam);
        // Uses the sizes as the base class left them, so it has to come after its call.
        chart_.MoveWindow({0, 0, m_width, m_height});
        return r;
    }

    // ---- pins -----------------------------------------------------------------------------------
    void OnChannels(const std::string& text) { Bind(text); }
    void OnOn(std::int32_t v) {
        // Kept even outside a run: OnRunModeChanged looks at it to decide whether the next run
        // starts with the display timer.
        active_ = v;
        if (!Running()) return;
        if (active_ == 1) StartDisplayTimer();
        else orv::win::KillTimer(handle(), kDisplayTimer);
    }
    // The view's pins take floats only, and only numbers a view can hold.
    static bool ViewNumber(float v, const orv::kit::Arrival& a) {
        // Integers arriving on these pins are ignored. NaN and infinity are refused because NaN
        // makes every ordered comparison false and would slip through the range checks that
        // follow.
        return a.valueType == VALUE_FLOAT && std::isfinite(v);
    }
    // A new interval shows the whole block again: start 0, length v. Values above the limit are
    // dropped, while those below the minimum are accepted here and raised later by ReadChannels.
    void OnInterval(float v, const orv::kit::Arrival& a) {
        if (!ViewNumber(v, a) || !Running() || v > maxInterval_) return;
        interval_ = v;
        // The old values are kept before the change. SyncView tells by the difference that the
        // component moved the view, and then pushes it to the chart instead of taking the chart's
        // back.
        prevXStart_ = xStart_;
        prevXLength_ = xLength_;
        xLength_ = v;
        xStart_ = 0;
    }
    void OnXStart(float v, const orv::kit::Arrival& a) {
        if (!ViewNumber(v, a) || !(xStart_ < interval_)) return;
        prevXStart_ = xStart_;
        xStart_ = v;
        // The start wins and the length gives way: with interval 1.0 and length 0.8, a start of
        // 0.5 shortens the length to 0.5. The length's previous value is saved as well, so that
        // SyncView pushes both.
        if (xLength_ > interval_ - v) {
            prevXLength_ = xLength_;
            xLength_ = interval_ - v;
        }
    }
    void OnXLength(float v, const orv::kit::Arrival& a) {
        if (!ViewNumber(v, a) || xLength_ > interval_) return;
        prevXLength_ = xLength_;
        xLength_ = v;
        // Here the length wins: with interval 1.0 and start 0.6, a length of 0.7 moves the start
        // to 0.3.
        if (xStart_ > interval_ - v) {
            prevXStart_ = xStart_;
            xStart_ = interval_ - v;
        }
    }
    void OnYStart(float v, const orv::kit::Arrival& a) { TakeY(yStart_, v, a); }
    void OnYLength(float v, const orv::kit::Arrival& a) { TakeY(yLength_, v, a); }
    // Shared by the two Y pins; member is the field the pin sets. Y is pushed from here because
    // SyncView never sends Y to the chart, it only reads it back.
    void TakeY(float& member, float v, const orv::kit::Arrival& a) {
        if (!ViewNumber(v, a)) return;
        member = v;
        if (Running() && active_) {
            chart_.SetYlength(yLength_);
            chart_.SetYstart(yStart_);
        }
    }
    void OnRecord(std::int32_t v) {
        if (!Running() || m_viewMode != VIEW_OPERATOR || v == 0) return;
        // The path is settled when the pin fires, while the samples are those of the next read. A
        // second pulse before that read renews the path but does not add another recording.
        path_ = orv::plots::PulseResultsPath(fileName_, "osc.dtu", Caption);
        recording_ = true;
    }

    void SetChannelList(const std::string& list) { Bind(list); }
    // The channels shown, as the choice, the pin or SetChannelList gave them:
    // kept with the project and handed to the twin like any setting.
    std::string GetChannels() { return channelText_; }
    // Binds like SetChannelList and also marks the project as changed, which the pin and
    // SetChannelList do not.
    void SetChannels(const std::string& list) {
        Bind(list);
        SetModifiedFlag();
    }
    // The settings of the oscilloscope are its channels: the user checks them in a list.
    LRESULT OnEditSettings(WPARAM, LPARAM) {
        const auto chosen = ChooseChannels(widget(), channelText_, m_inChannels);
        // 0 reports that nothing was changed, 1 that a new choice was taken over.
        if (!chosen) return 0;
        SetChannels(*chosen);
        return 1;
    }
    void CopyPicture() {
        if (m_viewMode == VIEW_OPERATOR) chart_.CopyPicture();
    }
    void CopyData() {
        if (m_viewMode == VIEW_OPERATOR) chart_.CopyData();
    }

    // ---- properties -----------------------------------------------------------------------------
    float GetInterval() { return interval_; }
    // Takes any finite number. The limits depend on the server's rate, so ReadChannels applies
    // them when it reads.
    void SetInterval(float v) {
        if (!std::isfinite(v)) return;  // a view needs numbers
        interval_ = v;
        chart_.SetXmin(0.0);
        chart_.SetXmax(interval_);
        SetModifiedFlag();
    }
    float GetXStart() { return xStart_; }
    // The counterpart of the X start pin with the opposite priority: the length stays and the
    // start gives way. With interval 1.0 and length 0.8, a start of 0.5 becomes 0.2.
    void SetXStart(float v) {
        if (!std::isfinite(v)) return;  // a view needs numbers
        xStart_ = v;
        // Never before the block's start, whatever order a project sets the view in.
        if (interval_ < xStart_ + xLength_) xStart_ = std::max(0.0f, interval_ - xLength_);
        PushX();
        SetModifiedFlag();
    }
    float GetXInterval() { return xLength_; }
    void SetXInterval(float v) {
        if (!std::isfinite(v)) return;  // a view needs numbers
        xLength_ = v;
        // The start stays: with interval 1.0 and start 0.6, a length of 0.7 becomes 0.4.
        if (interval_ < xStart_ + xLength_) xLength_ = interval_ - xStart_;
        PushX();
        SetModifiedFlag();
    }
    float GetYStart() { return yStart_; }
    void SetYStart(float v) {
        if (!std::isfinite(v)) return;  // a view needs numbers
        yStart_ = v;
        chart_.SetYstart(yStart_);
        SetModifiedFlag();
    }
    float GetYInterval() { return yLength_; }
    void SetYInterval(float v) {
        if (!std::isfinite(v)) return;  // a view needs numbers
        yLength_ = v;
        chart_.SetYlength(yLength_);
        SetModifiedFlag();
    }
    std::string GetUpdate() { return updateMode_ != 0 ? kSlowUpdate : kFastUpdate; }
    void SetUpdate(const std::string& text) {
        // Any text other than the fast one selects the slow refresh, so an unknown value is not an
        // error.
        const std::int32_t mode = text == kFastUpdate ? 0 : 1;
        // A running timer keeps its old period. The flag makes ReadChannels start it again at the
        // next tick.
        if (mode != updateMode_) restart_ = true;
        updateMode_ = mode;
        SetModifiedFlag();
    }
    std::string GetFreqRange() {
        // The text exists only for decimations 0 to 4. The reads do not fail on other numbers,
        // since they go through Decimation(), which clamps.
        if (decimation_ < 0 || decimation_ >= kDecades) throw std::invalid_argument("FreqRange");
        return orv::plots::DecadeRateText(server_.Frequency(0), decimation_);
    }
    void SetFreqRange(const std::string& text) {
        // The text is matched against the current rate of channel 0, so which decimation it stands
        // for depends on that rate.
        decimation_ = orv::plots::DecadeOfRateText(server_.Frequency(0), text, kDecades);
        SetModifiedFlag();
    }
    std::string GetGraphColors() {
        std::string text;
        // One number for each of the 60 slots, all followed by ";", also the last: SetGraphColors
        // takes no piece without it.
        for (std::int32_t c : colors_) text += std::to_string(c) + ";";
        return text;
    }
    void SetGraphColors(const std::string& text) {
        std::size_t at = 0, slot = 0;
        // "255;;128;" sets slot 0 to 255, leaves slot 1 as it was and sets slot 2 to 128: a piece
        // without a number still uses up its slot. Slots past the end of the text keep their
        // colours, and pieces past the last slot are ignored.
        for (std::size_t end; slot < colors_.size() && (end = text.find(';', at)) != std::string::npos; at = end + 1) {
            int c = 0;
            if (std::sscanf(text.substr(at, end - at).c_str(), "%d", &c) == 1) colors_[slot] = c;
            ++slot;
        }
        SetModifiedFlag();
    }

    // ---- messages -------------------------------------------------------------------------------
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        // The base class goes first, as everything below depends on m_run.
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        TickWhileRunning(moduleState(), handle(), m_run);
        chart_.EnableWindow(m_run);
        if (m_run) {
            if (active_) StartDisplayTimer();
            // Graph i on the chart belongs to slot i, so the colours carry over by index.
            for (std::int32_t i = 0, n = chart_.GetGraphCount(); i < n && i < kSlots; ++i) {
                chart_.SetCurrentGraph(i);
                chart_.SetGraphColor(std::uint32_t(colors_[std::size_t(i)]));
            }
        } else {
            orv::win::KillTimer(handle(), kDisplayTimer);
            // What the operator left on the chart since the last cycle is what the project keeps.
            if (chart_.HasWindow()) SyncView(false);
            // Colours chosen on the chart are gathered too, so that they are stored with the
            // settings.
            ReadGraphColors();
        }
        if (m_viewMode == VIEW_OPERATOR) SetComponentSize(m_width, m_height);
        return 0;
    }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kRebindTimer) {
            if (Running() && m_viewMode == VIEW_OPERATOR) {
                // Stopped before binding, so that one change of the list leads to one Bind.
                // Outside a run the timer is left going and tries again every 100 ms until the run
                // has begun.
                orv::win::KillTimer(handle(), kRebindTimer);
                Bind(channelText_);
            }
        } else if (id == kDisplayTimer) {
            // Reading needs all three: a run, the operator page, where the buffer and the chart
            // are, and a living server control.
            if (Running() && m_viewMode == VIEW_OPERATOR && server_.GetSafeHwnd()) DisplayTick();
        }
        return COrvBasicOle::OnTimer(id, lParam);
    }

    LRESULT OnServerTick(WPARAM window, LPARAM) {
        // The message names the window it is meant for; one for another window is passed over.
        if (static_cast<orv::win::HWND>(window) != handle()) return 0;
        for (std::size_t i = 0; i < m_inChannels.size() && server_.GetSafeHwnd(); ++i)
            server_.NumFileUsed(static_cast<int>(i));
        return 0;
    }

    void OnServerEvent() {
        // Restarting the timer with each event joins a burst of them: the names are bound once,
        // 100 ms after the last change.
        orv::win::KillTimer(handle(), kRebindTimer);
        orv::win::SetTimer(handle(), kRebindTimer, kRebindMs);
    }

    void ReadGraphColors() {
        // Covers the graphs the chart has at the moment; colours of the remaining slots stay as
        // they are.
        for (std::int32_t i = 0, n = chart_.GetGraphCount(); i < n && i < kSlots; ++i) {
            chart_.SetCurrentGraph(i);
            colors_[std::size_t(i)] = std::int32_t(chart_.GetGraphColor());
        }
    }

    void ExchangeColors(CPropExchange* px) {
        if (px->GetVersion() < 0x10000) return;
        // All 60 entries carry the same name, so their order alone tells the slots apart. A change
        // of kSlots would change how many are stored.
        for (std::int32_t& c : colors_) px->Exchange("Цвет графика", c, std::int32_t(kDefaultColor));
    }
    // The chart shows the view that was loaded or put.
    void OnSettingsApplied() override {
        // Settings may be applied where there is no chart; CreateChart puts the same values when
        // it makes one.
        if (!chart_.HasWindow()) return;
        chart_.SetXmin(0.0);
        chart_.SetXmax(interval_);
        chart_.SetXstart(xStart_);
        chart_.SetXlength(xLength_);
        chart_.SetYstart(yStart_);
        chart_.SetYlength(yLength_);
    }

private:
    // Events of the two children: the Server control's event 1 (the list
    // changed) and the chart's event 2 (the operator chose a colour).
    class ChildEvents : public orv::com::Dispatch {
    public:
        explicit ChildEvents(COrvMultiOscCtrl& owner) : owner_(owner) {}
        orv::com::HRESULT invoke(orv::com::DispId id, std::uint16_t, std::span<const orv::com::Variant> args,
                                 orv::com::Variant*, unsigned*) override {
            // Without arguments there is no sender, and neither comparison below can hold.
            const auto from = args.empty() ? std::nullopt : args[0].to<std::int32_t>();
            if (from == kServerId && id == 1) owner_.OnServerEvent();
            if (from == kChartId && id == lx::ColorChosenEvent) owner_.ReadGraphColors();
            return orv::com::S_OK;
        }

    private:
        COrvMultiOscCtrl& owner_;
    };

    // The decimation the reads use: a project may bring any number, the
    // server takes the five the rate choices offer.
    int Decimation() const { return std::clamp(decimation_, 0, kDecades - 1); }
    unsigned DisplayPeriod() const { return updateMode_ == 0 ? 100u : 1000u; }
    // Also called while the timer is running: that is how ReadChannels brings in a new period.
    void StartDisplayTimer() { orv::win::SetTimer(handle(), kDisplayTimer, DisplayPeriod()); }

    void PushX() {
        chart_.SetXlength(xLength_);
        chart_.SetXstart(xStart_);
    }

    // The text's names against the channel list: each entry named exactly
    // (letter case counts) gives a binding, in the text's order.
    void Bind(const std::string& text) {
        // Kept before anything can end the method, because the rebind timer binds this same text
        // again when the list changes.
        channelText_ = text;
        if (m_viewMode != VIEW_OPERATOR) return;
        ParseChannelNames(text, 0);
        // Without a server control the earlier bindings are left in place.
        if (!server_.GetSafeHwnd()) return;
        boundNames_.clear();
        boundIndexes_.clear();
        // The inner loop does not stop at a match: two channels of the same name both get a
        // binding, and a name written twice binds its channel twice. The new bindings show at the
        // next display tick.
        for (const auto& wanted : m_tempChannels)
            for (std::size_t i = 0; i < m_inChannels.size(); ++i)
                if (m_inChannels[i].name == wanted.name) {
                    boundNames_.push_back(wanted.name);
                    boundIndexes_.push_back(static_cast<int>(i));
                }
    }

    // Limits of the interval at the rate shown: at least ten samples and
    // 1 ms; at most what half the server's buffer holds, within the read
    // buffer (half of it with the trigger on, as a triggered read takes two
    // blocks).
    bool RateLimits() {
        // At 50000 Hz and a decimation of 2 the shown rate is 50000 / 100 = 500 Hz.
        shownRate_ = frequency_ / std::pow(10.0, Decimation());
        // Written as a negation so that NaN fails too; the divisions below need a positive rate.
        if (!(shownRate_ > 0) || !std::isfinite(shownRate_)) return false;
        // With the trigger on a block is at most 250000 samples, so that the double read of 500000
        // just fills the buffer.
        const std::int32_t cap = trigger_ ? kBufferSamples / 2 : kBufferSamples;
        std::int32_t half = server_.BufferSize() / 2;
        if (half > cap) half = cap;
        else half = server_.BufferSize() / 2;
        // Also turns a negative buffer size into 0, which gives a largest interval of 0.
        half = std::clamp(half, 0, cap);
        // With a server buffer of 200000 samples and 500 Hz, half is 100000 and the longest
        // interval 200 s. The shortest is 10 / 500 = 0.02 s; at 50000 Hz ten samples last just
        // 0.0002 s, so the 0.001 s floor applies.
        maxInterval_ = float(half / shownRate_);
        minInterval_ = std::max(float(10.0 / shownRate_), 0.001f);
        blockCap_ = half;
        return true;
    }

    // The view the chart shows against the component's: a value the
    // component changed (it differs from its previous one) goes to the chart,
    // one the operator changed on the chart comes back.
    void SyncView(bool pushOwn) {
        if (const double shown = chart_.GetXstart(); shown != double(xStart_)) {
            // Pushing makes the previous value equal to the current one, so a later difference
            // from the chart counts as the operator's. With pushOwn false, as at the end of a run,
            // the chart's view is taken in any case.
            if (pushOwn && xStart_ != prevXStart_) {
                prevXStart_ = xStart_;
                if (xStart_ + xLength_ > interval_) xLength_ = interval_ - xStart_;
                PushX();
            } else {
                xStart_ = float(shown);
            }
        }
        // The chart is asked again instead of reusing earlier values, because the branch above may
        // just have pushed a new length.
        if (const double shown = chart_.GetXlength(); shown != double(xLength_)) {
            if (pushOwn && xLength_ != prevXLength_) {
                prevXLength_ = xLength_;
                if (xStart_ + xLength_ > interval_) xStart_ = interval_ - xLength_;
                PushX();
            } else {
                xLength_ = float(shown);
            }
        }
        // Y is only read back. The autoscale of the previous read, which sets the chart alone,
        // therefore reaches the members here.
        if (const double y = chart_.GetYstart(); y != double(yStart_)) yStart_ = float(y);
        if (const double y = chart_.GetYlength(); y != double(yLength_)) yLength_ = float(y);
    }

    void DisplayTick() {
        // Fills the slots from the front without gaps. The reading loop depends on that, since it
        // stops at the first empty slot.
        for (std::size_t i = 0; i < boundIndexes_.size() && i < std::size_t(kSlots); ++i) {
            slotChannels_[i] = boundIndexes_[i];
            slotNames_[i] = boundNames_[i];
        }
        // Channel 0 is the fallback; otherwise the rate of the first filled slot decides for the
        // whole picture.
        frequency_ = server_.Frequency(0);
        for (int s = 0; s < kSlots; ++s)
            if (slotChannels_[std::size_t(s)] != -1) {
                frequency_ = server_.Frequency(slotChannels_[std::size_t(s)]);
                break;
            }
        // With nothing bound the chart gets a single graph with flag 0, where drawn graphs get 1,
        // and no data is read. A recording that was asked for stays pending until a channel is
        // bound.
        if (slotChannels_[0] == -1) {
            chart_.SetGraphCount(1);
            chart_.SetCurrentGraph(1);
            chart_.SetGraphFlag(0);
            return;
        }
        ReadChannels();
    }

    void ReadChannels() {
        if (active_ && restart_) {
            StartDisplayTimer();
            restart_ = false;
        }
        if (!RateLimits()) {
            // Without a usable rate there is no block length, so this tick reads nothing and the
            // slots are filled anew at the next one.
            slotChannels_.fill(-1);
            return;
        }
        // The negated comparisons also catch NaN. The minimum is applied second, so it wins should
        // the two limits cross.
        if (!(interval_ <= maxInterval_)) interval_ = maxInterval_;
        if (!(interval_ >= minInterval_)) interval_ = minInterval_;
        // 500 Hz over 2 s gives 1000 samples. The product is limited while still a float, so a
        // very large one cannot overflow the conversion to an integer, and a block has at least
        // one sample.
        const std::int32_t n =
            std::clamp(static_cast<std::int32_t>(std::min(float(shownRate_) * interval_, float(blockCap_))), 1,
                       std::max(1, blockCap_));
        blockLength_ = n;

        // Has to follow the limits above, since it fits the view into interval_, and precede the
        // Xmax check below, which may reset the view.
        SyncView(true);
        if (chart_.GetPointCount() != n) chart_.SetPointCount(n);
        // A different interval means a different block, so the view goes back to all of it. While
        // the interval stays the same, the operator's zoom is left alone.
        if (chart_.GetXmax() != double(interval_)) {
            chart_.SetXmax(interval_);
            xStart_ = 0;
            xLength_ = interval_;
            chart_.SetXstart(0.0);
            chart_.SetXlength(xLength_);
        }
        usedSlots_ = std::int32_t(std::count_if(slotChannels_.begin(), slotChannels_.end(), [](int c) { return c != -1; }));
        // Colours are put again only when the number of graphs changes; between such changes the
        // chart keeps its own, including those the operator chose.
        if (usedSlots_ != chart_.GetGraphCount()) {
            chart_.SetGraphCount(usedSlots_);
            for (std::int32_t i = 0; i < usedSlots_; ++i) {
                chart_.SetCurrentGraph(i);
                chart_.SetGraphColor(std::uint32_t(colors_[std::size_t(i)]));
            }
        }

        std::unique_ptr<OscRecording> record;
        if (recording_) record = std::make_unique<OscRecording>();
        // Starting from the opposite infinities lets the first ordinary sample set both ends. If
        // there is none, low stays above high and the scaling below is skipped.
        float low = std::numeric_limits<float>::infinity(), high = -low;
        std::int32_t trigger = 0;
        float* const buffer = buffer_.get();
        for (int s = 0; s < kSlots && slotChannels_[std::size_t(s)] != -1; ++s) {
            const int channel = slotChannels_[std::size_t(s)];
            // Taken once for each channel and used for both reads, so the display and the
            // recording ask for data at the same moment.
            time_ = server_.CurrentTime(channel);
            units_ = server_.ChannelUnits(channel);
            // The trigger may move the start by up to n - 1 samples, and n are drawn from there:
            // that reaches sample 2n - 1 at most, within the two blocks read.
            const std::int32_t read = trigger_ ? 2 * n : n;
            server_.GetData(channel, Decimation(), time_, read, buffer);
            if (autoscale_) {
                for (std::int32_t i = 0; i < read; ++i) {
                    low = buffer[i] < low ? buffer[i] : low;
                    high = buffer[i] > high ? buffer[i] : high;
                }
            }
            if (trigger_) {
                // Looks for the first sample that is above the level and higher than the one
                // before it. With level 0.5 the samples 0.2, 0.4, 0.7 give i = 2. The search
                // begins at 1 because it looks one sample back.
                for (std::int32_t i = 1; i < n; ++i)
                    if (buffer[i] > level_ && buffer[i] > buffer[i - 1]) {
                        trigger = i;
                        break;
                    }
            } else {
                trigger = 0;
            }
            if (record) {
                // The shared buffer is overwritten by the next channel, while the writer thread
                // needs samples that last, so the recording gets an array of its own.
                auto samples = std::make_unique<float[]>(std::size_t(n));
                server_.GetData(channel, Decimation(), time_, n, samples.get());
                record->samples[std::size_t(s)] = std::move(samples);
                record->units[std::size_t(s)] = server_.ChannelUnits(channel);
                record->names[std::size_t(s)] = slotNames_[std::size_t(s)];
            }
            chart_.SetCurrentGraph(s);
            chart_.SetGraphFlag(1);
            chart_.AddGraph(buffer + trigger, n);
            // Name and unit are doubled by Literal, which leaves "%.2f" as the one directive. The
            // unit "%" for a channel "A" gives "A = %.2f %%".
            chart_.SetGraphLabel(Literal(slotNames_[std::size_t(s)]) + " = %.2f " + Literal(units_));
        }
        if (autoscale_ && low <= high && std::isfinite(low) && std::isfinite(high)) {
            // Ten percent is added on both sides: a range of 2 to 12 has a margin of 1, a start of
            // 1 and a length of 12. Computed in double, as the difference of two large floats may
            // not fit a float.
            const double margin = (double(high) - low) * 0.1;
            // A constant signal has no height, and the chart then keeps its earlier Y range.
            if ((double(high) - low) + 2 * margin > 0) {
                chart_.SetYstart(low - margin);
                chart_.SetYlength((double(high) - low) + 2 * margin);
            }
        }
        if (record) {
            record->n = n;
            record->interval = interval_;
            record->path = path_;
            // The rate after decimation, taken from the first slot's channel: 50000 Hz at
            // decimation 2 is recorded as about 500 Hz.
            record->rate = server_.Frequency(slotChannels_[0]) * std::pow(0.1f, float(Decimation()));
            StartWriter(std::move(record));
            // Cleared once the samples are handed over, so one pulse gives one recording.
            recording_ = false;
        }
        // Emptied after every read, so that channels dropped from the list do not linger when
        // DisplayTick fills fewer slots.
        slotChannels_.fill(-1);
    }

    void StartWriter(std::unique_ptr<OscRecording> record) {
        // Finished writers are removed here, so the list does not grow with each recording.
        // Destroying a jthread joins it, which is brief once done is set.
        std::erase_if(writers_, [](Writer& w) { return w.done->load(); });
        // Shared by the thread and the list entry, because entries move when the vector grows and
        // the thread needs an address that stays put.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The lambda is mutable so that it can move the record out of itself; the record is then
        // destroyed inside WriteRecording, before done is set.
        writers_.push_back({std::jthread([record = std::move(record), done]() mutable {
                                WriteRecording(std::move(record));
                                done->store(true);
                            }),
                            done});
    }
    void JoinWriters() {
        // Waits until each file has been finished, so closing may take as long as a write under
        // way.
        for (Writer& w : writers_)
            if (w.thread.joinable()) w.thread.join();
        writers_.clear();
    }

public:
    // Members by their places in the project's order.
    std::int32_t decimation_ = 0;
    // 0 refreshes every 100 ms, any other value every second.
    std::int32_t updateMode_ = 0;
    // In seconds, as it is multiplied by a rate in Hz to give the number of samples.
    float interval_ = 1.0f;
    // The shown part of the block: the pins and setters adjust start and length so that together
    // they do not pass interval_.
    float xStart_ = 0.0f, xLength_ = 1.0f, yStart_ = 0.0f, yLength_ = 1.0f;
    std::array<std::int32_t, kSlots> colors_{};
    bool trigger_ = false;
    float level_ = 0.0f;
    std::int32_t active_ = 1;
    bool autoscale_ = false;
    std::string fileName_;

private:
    // Declared before the chart and the server control and so destroyed after them, as both hold a
    // pointer to it.
    ChildEvents events_;
    CLattixctrl1 chart_;
    CDSRV server_;
    bool restart_ = false;
    // Runs parallel to boundIndexes_: the entries at one position belong together, so both are
    // cleared and filled at the same time.
    std::vector<std::string> boundNames_;
    std::vector<int> boundIndexes_;
    std::array<std::string, kSlots> slotNames_;
    std::array<int, kSlots> slotChannels_{};
    std::int32_t usedSlots_ = 0;
    std::string units_;
    // The view as it was before the component's last change; equal to the current one when there
    // is nothing for SyncView to push.
    float prevXStart_ = 0.0f, prevXLength_ = 1.0f;
    // Starting values, replaced as soon as RateLimits finds a usable rate.
    float minInterval_ = 0.001f, maxInterval_ = 1.0f;
    double time_ = 0;
    double frequency_ = 0, shownRate_ = 0;
    std::int32_t blockLength_ = 0, blockCap_ = kBufferSamples;
    // Reused for each channel in turn, so its contents hold only until the next read.
    std::unique_ptr<float[]> buffer_;
    // Set by the record pin and cleared by the read that takes the samples.
    bool recording_ = false;
    std::string path_;
    std::string channelText_;
    // A thread with the flag it sets as its last act; the flag lets StartWriter find finished ones
    // without waiting.
    struct Writer {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Writer> writers_;
};

// Timers, server ticks and the settings request arrive as messages, pins and properties through
// the table below. The ids there do not follow the order of the lines, FreqRange being 14 and
// first of the properties. GraphColors is stored by ExchangeColors, not by its property entry.
ORV_BEGIN_MESSAGE_MAP(COrvMultiOscCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvMultiOscCtrl::OnTimerMessage)
ORV_ON_MESSAGE(WM_ORV_TICK, &COrvMultiOscCtrl::OnServerTick)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvMultiOscCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvMultiOscCtrl, COrvBasicOle)
ORV_ON(kChannels, OnChannels)
ORV_ON(kOn, OnOn)
ORV_ON(kInterval, OnInterval)
ORV_ON(kXStart, OnXStart)
ORV_ON(kXLength, OnXLength)
ORV_ON(kYStart, OnYStart)
ORV_ON(kYLength, OnYLength)
ORV_ON(kRecord, OnRecord)
ORV_DISP_METHOD(1, "SetChannelList", SetChannelList)
ORV_DISP_METHOD(2, "CopyPicture", CopyPicture)
ORV_DISP_METHOD(3, "CopyData", CopyData)
ORV_PROP_EX(14, "FreqRange", GetFreqRange, SetFreqRange, decimation_, "Частота", .since = 0x10000)
ORV_PROP_EX(9, "Update", GetUpdate, SetUpdate, updateMode_, "Обновление", .since = 0x10000)
ORV_PROP_EX(4, "Interval", GetInterval, SetInterval, interval_, "Интервал", .since = 0x10000)
ORV_PROP_EX(5, "XStart", GetXStart, SetXStart, xStart_, "Начало отображения по Х", .since = 0x10000)
ORV_PROP_EX(6, "XInterval", GetXInterval, SetXInterval, xLength_, "Длина отображения по Х", .since = 0x10000)
ORV_PROP_EX(7, "YStart", GetYStart, SetYStart, yStart_, "Начало отображения по Y", .since = 0x10000)
ORV_PROP_EX(8, "YInterval", GetYInterval, SetYInterval, yLength_, "Длина отображения по Y", .since = 0x10000)
ORV_DISP_PROPERTY_EX(16, "GraphColors", GetGraphColors, SetGraphColors)
ORV_EXCHANGE(ExchangeColors)
ORV_PROP(10, "Synchro", trigger_, "Синхронизация", .since = 0x10100)
ORV_PROP(11, "SynchroLevel", level_, "Уровень Синхронизации", .since = 0x10100)
ORV_PROP(12, "Activate", active_, "Состояние работы", .since = 0x10200)
ORV_PROP(13, "Autoscale", autoscale_, "Автомасштаб", .since = 0x10300)
ORV_PROP(15, "FileName", fileName_, "Имя файла для записи результатов")
ORV_DISP_PROPERTY_EX(17, "Channels", GetChannels, SetChannels)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvMultiOscCtrl)
