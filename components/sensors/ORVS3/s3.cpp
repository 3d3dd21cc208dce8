// The resistance thermometer module S3: lists the S3 modules the data
// server knows, publishes the measuring channel of the one picked by
// `Number`, and writes corrected calibration constants into that module.
// A correction is computed from the two correction pins and committed by
// the commit pin; the writer then reads the picked module again and writes it
// back with the new constants, under one hold of the request lock.
#include <algorithm>
#include <atomic>

#include "components/sensors/common/frame.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using namespace orv::sensors;

namespace {

constexpr orv::kit::In<float> kGainCorrection{
    {.id = 1, .name = "Коэф. пер.", .comment = "Калибровочная поправка коэффициента передачи"}};
constexpr orv::kit::In<float> kOffsetCorrection{{.id = 2, .name = "Смещен.", .comment = "Смещение напряжения"}};
constexpr orv::kit::In<std::int32_t> kCommit{
    {.id = 3, .name = "Запись", .comment = "Запись калибровочных констант в устройство", .multiLink = true}};
// The picked module's number, with its channel's name and ";" as the text.
constexpr orv::kit::Out<std::int32_t> kChannel{
    {.id = 4, .name = "Канал", .comment = "Измерительный канал", .type = OUT_POLYSIGNAL, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kGainCorrection, &kOffsetCorrection, &kCommit, &kChannel};

constexpr orv::kit::Shape kShape{.displayName = "Термометр термосопротивления",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 68,
                                 .version = 0x10000,
                                 .layout = kPins};

constexpr int kWriterMs = 20, kListMs = 500, kSelectionMs = 20;
constexpr Polling kReadPolling{.intervalMs = 20, .maxPolls = 0};
constexpr Polling kWritePolling{.intervalMs = 20, .maxPolls = 500};

// One S3 module of the list.
struct Entry {
    int module = -1;    // the server's number of the module
    std::string channel;  // its measuring channel's name in the data server's list
};

struct Constants {
    float calibration = 1.0f, offset = 0.0f;
    bool operator==(const Constants&) const = default;
};

}  // namespace

class CORVS3Ctrl : public CSensorModule {
    ORV_DECLARE_MEMBERS()

public:
    CORVS3Ctrl() : CSensorModule(kShape) {}
    ~CORVS3Ctrl() override { StopWorkers(); }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        const LRESULT r = CSensorModule::OnRunModeChanged(wParam, lParam);
        if (wParam) SendChannel();
        return r;
    }

    std::int32_t GetNumber() {
        std::lock_guard lock(values_);
        return number_;
    }
    void SetNumber(std::int32_t n) {
        {
            std::lock_guard lock(values_);
            if (!list_.empty()) {
                number_ = std::clamp<std::int32_t>(n, 0, static_cast<std::int32_t>(list_.size()) - 1);
                selectWanted_ = true;
            }
        }
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

protected:
    std::vector<WorkerSpec> Workers() override {
        return {{kWriterMs, [this](Stopper& s) { Writer(s); }},
                {kListMs, [this](Stopper& s) { List(s); }},
                {kSelectionMs, [this](Stopper& s) { Select(s); }}};
    }

    void OnPublish() override { SendChannel(); }

private:
    // A correction is made from the constants last committed; any value on the commit pin commits it.
    void OnGainCorrection(float v) {
        std::lock_guard lock(values_);
        pending_.calibration = committed_.calibration * v;
    }
    void OnOffsetCorrection(float v) {
        std::lock_guard lock(values_);
        pending_.offset = committed_.offset + v;
    }
    void OnCommit(std::int32_t) {
        std::lock_guard lock(values_);
        committed_ = pending_;
    }

    // The picked module's number, with its channel's name and ";".
    void SendChannel() {
        Entry picked;
        {
            std::lock_guard lock(values_);
            if (list_.empty() || picked_ < 0) return;
            picked = list_[std::size_t(picked_)];
        }
        SendAs(kChannel, 0, picked.channel + ";", picked.module, VALUE_INT);
    }

    // The module's channel name in the data server's list.
    std::string ChannelOf(const ModuleRef& m, const ModuleDescriptorSet& set) {
        const RecordItem* channel = set.Find(kRecordChannel);
        if (!channel) return {};
        const int i = FindModuleChannel(m.converterSerial, channel->text(24, 32), m.node, false);
        return i < 0 ? std::string() : m_server.ChannelName(i);
    }

    // Rebuilds the list whenever the data server's channel list changed.
    void List(Stopper& stop) {
        const int count = m_server.QuanChannel();
        if (count == channelCount_) return;
        std::vector<Entry> list;
        {
            std::lock_guard lock(m_lock);
            ModuleDescriptorSet set;
            for (const ModuleRef& m : ListModules(memory().shared())) {
                const Outcome got = ReadDescriptor(memory(), stop, m.index, kReadPolling, set);
                if (got == Outcome::Interrupted) return;
                if (got != Outcome::Answered) continue;
                const bool s3 = std::any_of(set.second.begin(), set.second.end(),
                                            [](const RecordItem& r) { return r.type() == kRecordResistance; });
                if (s3) list.push_back({m.index, ChannelOf(m, set)});
            }
        }
        channelCount_ = count;
        std::lock_guard lock(values_);
        list_ = std::move(list);
        picked_ = -1;
        if (!list_.empty()) {
            number_ = std::clamp<std::int32_t>(number_, 0, static_cast<std::int32_t>(list_.size()) - 1);
            selectWanted_ = true;
        }
    }

    // Reads the picked module's constants and publishes its channel.
    void Select(Stopper& stop) {
        int n;
        Entry entry;
        {
            std::lock_guard lock(values_);
            if (!selectWanted_ || list_.empty()) return;
            selectWanted_ = false;
            n = number_;
            entry = list_[std::size_t(n)];
        }
        std::lock_guard lock(m_lock);
        ModuleDescriptorSet set;
        if (ReadDescriptor(memory(), stop, entry.module, kReadPolling, set) != Outcome::Answered) return;
        const RecordItem* cal = set.Find(kRecordCalibration);
        std::lock_guard values(values_);
        picked_ = n;
        if (cal) {
            module_ = {cal->f32(20), cal->f32(24)};
            committed_ = pending_ = module_;
            hasConstants_ = true;
        } else {
            hasConstants_ = false;
        }
        Publish();
    }

    // Writes committed constants that the module does not hold yet.
    void Writer(Stopper& stop) {
        if (HasServerWindow()) m_server.NumFileUsed(0);
        int module;
        Constants wanted;
        {
            std::lock_guard lock(values_);
            if (!hasConstants_ || picked_ < 0 || committed_ == module_) return;
            module = list_[std::size_t(picked_)].module;
            wanted = committed_;
        }
        std::lock_guard lock(m_lock);
        ModuleDescriptorSet set;
        const Outcome got = UpdateDescriptor(
            memory(), stop, module, kReadPolling, kWritePolling,
            [&](ModuleDescriptorSet& s) {
                RecordItem* cal = s.Find(kRecordCalibration);
                if (!cal) return false;
                cal->setF32(20, wanted.calibration);
                cal->setF32(24, wanted.offset);
                return true;
            },
            set);
        std::lock_guard values(values_);
        if (got == Outcome::Answered) {
            if (const RecordItem* cal = set.Find(kRecordCalibration)) module_ = {cal->f32(20), cal->f32(24)};
        } else if (got == Outcome::Refused) {
            module_ = wanted;  // the module cannot take them: stop trying
        }
    }

    std::mutex values_;  // what the window's thread and the workers share
    std::vector<Entry> list_;
    std::int32_t number_ = 0;
    int picked_ = -1;
    bool selectWanted_ = false;
    bool hasConstants_ = false;
    Constants committed_, pending_, module_;
    int channelCount_ = -1;  // the list thread's own
};

ORV_BEGIN_MEMBERS(CORVS3Ctrl, CSensorModule)
ORV_ON(kGainCorrection, OnGainCorrection)
ORV_ON(kOffsetCorrection, OnOffsetCorrection)
ORV_ON(kCommit, OnCommit)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "Number", GetNumber, SetNumber)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVS3Ctrl)
