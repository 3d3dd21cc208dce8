// The digital pulse-generator module S4G: pulse frequency and duty travel
// to the module as a descriptor write, the output enable as a mailbox
// command to its enable register. It has inputs only and no Server control.
#include <atomic>
#include <cmath>

#include "components/sensors/common/frame.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using namespace orv::sensors;

namespace {

constexpr orv::kit::In<float> kFrequency{{.id = 1, .name = "Частота", .comment = "Частота генерируемых импульсов"}};
constexpr orv::kit::In<float> kDuty{{.id = 2, .name = "Скважность", .comment = "Скважность генерируемых импульсов"}};
constexpr orv::kit::In<std::int32_t> kEnable{{.id = 3, .name = "Вкл./Выкл.", .comment = "Включение генератора"}};
constexpr const orv::kit::PinHandle* kPins[] = {&kFrequency, &kDuty, &kEnable};

// From this version on the wanted module's serial number is kept with the project.
constexpr std::uint32_t kSerialKept = 0x10001;

constexpr orv::kit::Shape kShape{.displayName = "Управление цифровым генератором",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 164,
                                 .version = kSerialKept,
                                 .layout = kPins};

constexpr int kEnableRegister = 204;
constexpr int kSearchMs = 500, kSettingsMs = 200, kAfterWriteMs = 500;
constexpr Polling kReadPolling{.intervalMs = 20, .maxPolls = 500};
constexpr Polling kWritePolling{.intervalMs = 100, .maxPolls = 500, .firstWaitMs = 6000};

}  // namespace

class CORVS4GCtrl : public CSensorModule {
    ORV_DECLARE_MEMBERS()

public:
    CORVS4GCtrl() : CSensorModule(kShape, false, {kSearchMs, kSettingsMs}) {}
    ~CORVS4GCtrl() override { StopWorkers(); }

    void DoPropExchange(CPropExchange* px) override { ExchangeWanted(px, wanted_, "DeviceSerialNumber", kSerialKept); }

    std::int32_t GetFrequency() { return Requested().frequency; }
    void SetFrequency(std::int32_t v) { Set(&Values::frequency, v); }
    float GetPorosity() { return Requested().duty; }
    // A duty that is not a number would never compare equal to the one
    // applied, so every settings period would write the module again.
    void SetPorosity(float v) {
        if (std::isfinite(v)) Set(&Values::duty, v);
    }
    orv::com::VariantBool GetEnable() { return orv::com::toVariantBool(Requested().enable != 0); }
    void SetEnable(orv::com::VariantBool v) { Set(&Values::enable, orv::com::fromVariantBool(v) ? -1 : 0); }
    std::string GetSerial() { return wanted_.Serial(); }
    void SetSerial(const std::string& v) { SetWanted(wanted_, v); }
    void AboutBox() { orv::glue::showAboutBox(); }

private:
    struct Values {
        std::int32_t frequency = 240;
        float duty = 0.00096f;
        std::int32_t enable = 0;
    };
    // A pin's value is asked for without marking the component modified.
    // A value that is not a number, or a frequency beyond the integer's
    // range, is refused and the requested value stays as it was.
    void OnFrequency(float v) {
        if (std::isfinite(v) && v > -2147483648.0f && v < 2147483648.0f) Request(&Values::frequency, TruncToInt(v));
    }
    void OnDuty(float v) {
        if (std::isfinite(v)) Request(&Values::duty, v);
    }
    // The enable word goes to the module as it was received.
    void OnEnable(std::int32_t, const orv::kit::Arrival& a) { Request(&Values::enable, a.value); }
    template <class T>
    void Request(T Values::*field, T v) {
        requested_.Put(field, v);
    }

    Values Requested() { return requested_.Get(); }
    template <class T>
    void Set(T Values::*field, T v) {
        requested_.Put(field, v);
        SetModifiedFlag();
    }

    std::optional<ModuleRef> Lookup() { return wanted_.Find(memory(), kTypeS4G); }

    // The module's values become the requested ones; the applied ones stay,
    // so a module that differs is written back once. After a write, a value
    // requested while the write was under way wins over what the module
    // reports: it goes out at the next period instead of being lost.
    void ReadBack(const Values* written = nullptr) {
        requested_.Update([&](Values& requested) {
            if (written && (requested.frequency != written->frequency || requested.duty != written->duty)) return;
            if (const RecordItem* r = set_.Find(kRecordPulseGenerator)) {
                requested.frequency = r->i32(8);
                requested.duty = r->f32(12);
            }
            if (const RecordItem* r = set_.Find(kRecordGeneratorOutput)) requested.enable = r->i32(8);
        });
    }

    void Search(Stopper& stop) override {
        std::lock_guard lock(m_lock);
        const std::optional<ModuleRef> m = Lookup();
        if (!m) {
            found_ = false;
            moduleIndex_ = -1;
            return;
        }
        node_ = m->node;
        converterIndex_ = m->converterIndex;
        if (m->index != moduleIndex_ || !found_) {
            set_.clear();
            moduleIndex_ = m->index;
            if (ReadDescriptor(memory(), stop, m->index, kReadPolling, set_) == Outcome::Answered) {
                converterIndex_ = set_.converterIndex;
                ReadBack();
            }
            found_ = !set_.first.empty() && !set_.second.empty();
        }
    }

    void Settle(Stopper& stop) override {
        if (!found_) return;
        std::lock_guard lock(m_lock);
        if (!found_) return;
        const Values wanted = Requested();
        const std::int32_t frequency = wanted.frequency;
        const float duty = wanted.duty;
        const bool write = frequency != appliedFrequency_ || duty != appliedDuty_;
        appliedFrequency_ = frequency;
        appliedDuty_ = duty;
        const std::int32_t enable = wanted.enable;
        if (enable != appliedEnable_) {
            // A full mailbox keeps the value unsent: the next period tries again.
            const std::int32_t words[] = {enable};
            if (PostModuleCommand(memory(), converterIndex_, node_, kEnableRegister, words)) appliedEnable_ = enable;
        }
        if (write) Write(stop, frequency, duty);
    }

    void Write(Stopper& stop, std::int32_t frequency, float duty) {
        RecordItem* r = set_.Find(kRecordPulseGenerator);
        if (!r) return;
        r->setI32(8, frequency);
        r->setF32(12, duty);
        const std::optional<ModuleRef> m = Lookup();
        if (!m) return;
        if (WriteDescriptor(memory(), stop, m->index, set_.converterIndex, kWritePolling, set_) == Outcome::Answered) {
            converterIndex_ = set_.converterIndex;
            const Values written{frequency, duty, 0};
            ReadBack(&written);
        } else {
            set_.clear();  // unanswered: the search reads the module again
        }
        if (!stop.wait(kAfterWriteMs)) return;
        found_ = !set_.first.empty() && !set_.second.empty();
    }

    // Requested values and the wanted serial: written by the window's thread, read by the workers.
    Requests<Values> requested_;
    WantedModule wanted_;

    // Under m_lock.
    std::int32_t appliedFrequency_ = 240;
    float appliedDuty_ = 0.00096f;
    std::int32_t appliedEnable_ = 0;
    ModuleDescriptorSet set_;
    int moduleIndex_ = -1, converterIndex_ = -1, node_ = 0;
    std::atomic<bool> found_{false};
};

ORV_BEGIN_MEMBERS(CORVS4GCtrl, CSensorModule)
ORV_ON(kFrequency, OnFrequency)
ORV_ON(kDuty, OnDuty)
ORV_ON(kEnable, OnEnable)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "Frequency", GetFrequency, SetFrequency)
ORV_DISP_PROPERTY_EX(2, "Porosity", GetPorosity, SetPorosity)
ORV_DISP_PROPERTY_EX(3, "Enable", GetEnable, SetEnable)
ORV_DISP_PROPERTY_EX(4, "DeviceSerialNumber", GetSerial, SetSerial)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVS4GCtrl)
