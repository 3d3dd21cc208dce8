// The thermocouple thermometer module S2: finds the S2 module among the
// data server's modules, keeps the module's thermocouple type, measuring
// frequency and ADC calibration equal to what its pins and properties ask,
// and publishes the measured temperature and the module's identity.
#include <array>
#include <atomic>
#include <string_view>

#include "components/sensors/common/frame.h"
#include "components/sensors/common/identity.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using namespace orv::sensors;

namespace {

// A value on one of the four inputs goes through Take, a property's through Set. Both change the
// same requested settings, but only Set marks the project as modified.
constexpr orv::kit::In<std::int32_t> kType{{.id = 1, .name = "Тип терм.", .comment = "Тип термопары"}};
constexpr orv::kit::In<float> kFrequency{{.id = 2, .name = "Частота", .comment = "Частота"}};
constexpr orv::kit::In<float> kCalibration{{.id = 3, .name = "Калибр. АЦП", .comment = "Калибровочная поправка АЦП"}};
constexpr orv::kit::In<float> kOffset{{.id = 4, .name = "Смещ. АЦП", .comment = "Смещение АЦП"}};
constexpr orv::kit::Out<float> kTemperature{{.id = 5, .name = "Темп.", .comment = "Температура"}};
constexpr orv::kit::Out<std::string> kName{{.id = 6, .name = "Название", .comment = "Название"}};
constexpr orv::kit::Out<std::string> kSerial{{.id = 7, .name = "Сер. номер", .comment = "Серийный номер"}};
constexpr orv::kit::Out<std::string> kSoftware{{.id = 8, .name = "Дата ПО", .comment = "Дата программы"}};
constexpr orv::kit::Out<std::string> kHardware{{.id = 9, .name = "Дата АО", .comment = "Дата железа"}};
// Declared an integer, sent as a float, as peers have always had it.
constexpr orv::kit::Out<float> kNode{{.id = 10, .name = "Нода", .comment = "Нода", .value = VALUE_INT}};
// The order here is the layout's; a new pin has to be added to this list as well as declared.
constexpr const orv::kit::PinHandle* kPins[] = {&kType,        &kFrequency, &kCalibration, &kOffset,   &kTemperature,
                                                &kName,        &kSerial,    &kSoftware,    &kHardware, &kNode};

constexpr orv::kit::Shape kShape{.displayName = "Термометр термопары",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 164,
                                 .version = 0x10000,
                                 .layout = kPins};

// The position is the code written to the module: "Тип K" is 9. The texts must keep their places,
// and GetType's upper limit of 15 is the last index of this table.
constexpr std::array<std::string_view, 16> kTypes = {
    "Напряжение", "Резистор", "КХС",   "Тип R", "Тип S",  "Тип B",  "Тип J",  "Тип T",
    "Тип E",      "Тип K",    "Тип N", "Тип A1", "Тип A2", "Тип A3", "Тип L", "Тип M"};

// The order in which the constructor passes them is search, settings, measurement. The short
// settings period makes a changed pin value reach the module soon.
constexpr int kSearchMs = 500, kSettingsMs = 20, kMeasureMs = 100;
constexpr Polling kReadPolling{.intervalMs = 20, .maxPolls = 0};
constexpr Polling kWritePolling{.intervalMs = 100, .maxPolls = 500};

// Held twice: once as what pins and properties ask for, once as what the module was last known to
// have.
struct Settings {
    std::int32_t type = 0;
    float frequency = 1.0f, calibration = 1.0f, offset = 0.0f;
    bool operator==(const Settings&) const = default;
};

}  // namespace

// Search finds the module and fills the state under m_lock, Settle writes the requested settings
// to it, and Measure hands samples to OnPublish. Unlike the requested values, which pins and
// properties set and a module's own values never replace, applied_ is filled from the module's
// records.
class CORVS2Ctrl : public CSensorModule {
    ORV_DECLARE_MEMBERS()

public:
    CORVS2Ctrl() : CSensorModule(kShape, true, {kSearchMs, kSettingsMs, kMeasureMs}) {}
    // The workers call this class's overrides and use its members, so they have to end before
    // either is gone.
    ~CORVS2Ctrl() override { StopWorkers(); }

    std::string GetType() {
        // A pin can ask for any number, so the code is checked before it is used as an index: 9
        // gives "Тип K", while 0, -1 and 16 all give the first text.
        const int t = Requested().type;
        return std::string(t >= 1 && t <= 15 ? kTypes[std::size_t(t)] : kTypes[0]);
    }
    void SetType(const std::string& text) {
        // A text not in the table ends up as code 0, the first entry, and is not refused.
        std::int32_t code = 0;
        for (std::size_t i = 0; i < kTypes.size(); ++i)
            if (text == kTypes[i]) code = static_cast<std::int32_t>(i);
        Set(&Settings::type, code);
    }
    // The fraction is cut before the comparison, so 4.7 shows as "4 Гц", and every other
    // frequency, 10 included, as "1 Гц". The requested number itself stays as it was given.
    std::string GetFreq() { return static_cast<int>(Requested().frequency) == 4 ? "4 Гц" : "1 Гц"; }
    void SetFreq(const std::string& text) { Set(&Settings::frequency, text == "4 Гц" ? 4.0f : 1.0f); }
    float GetCalibration() { return Requested().calibration; }
    void SetCalibration(float v) { Set(&Settings::calibration, v); }
    float GetOffset() { return Requested().offset; }
    void SetOffset(float v) { Set(&Settings::offset, v); }
    float GetCurrentValue() { return current_; }
    // Only the shown value changes; nothing is asked of the module, and the next sample replaces
    // it.
    void SetCurrentValue(float v) {
        current_ = v;
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

protected:
    void OnPublish() override {
        const Measured shown = shown_.Take();
        // Without a sample the temperature pin is silent and the current value keeps the last one;
        // the identity below is sent either way.
        if (shown.hasSample) {
            Send(kTemperature, shown.sample);
            current_ = shown.sample;
            SetModifiedFlag();
        }
        Send(kName, shown.identity.name);
        Send(kSerial, shown.identity.serial);
        Send(kSoftware, shown.identity.software);
        Send(kHardware, shown.identity.hardware);
        Send(kNode, static_cast<float>(shown.identity.node));
    }

private:
    // Each value is taken by the type it travels with: a float 9.0 on pin 1
    // is type 9. A pin's value asks the module for it; the project keeps it
    // only when the operator sets it.
    template <class T>
    void Take(T Settings::*field, T v) {
        requested_.Put(field, v);
    }
    void OnType(std::int32_t v) { Take(&Settings::type, v); }
    void OnFrequency(float v) { Take(&Settings::frequency, v); }
    void OnCalibration(float v) { Take(&Settings::calibration, v); }
    void OnOffset(float v) { Take(&Settings::offset, v); }

    // Returns a copy of all fields, so Settle compares and writes one consistent set even if a pin
    // changes a value meanwhile.
    Settings Requested() { return requested_.Get(); }
    template <class T>
    void Set(T Settings::*field, T v) {
        requested_.Put(field, v);
        SetModifiedFlag();
    }

    // ---- search thread ------------------------------------------------------------------
    void Search(Stopper& stop) override {
        // Looked up before the lock is taken, as it uses none of the state the lock protects.
        const bool present = AnyConverter(memory().shared());
        std::lock_guard lock(m_lock);
        if (!present) {
            found_ = false;
        } else if (!found_) {
            found_ = FindModule(stop);
        } else {
            // While the module is known, a changed number of channels is the sign that the
            // server's list is different, and the module and its channel are sought again.
            const int count = m_server.QuanChannel();
            if (count != channelCount_) found_ = FindModule(stop);
            // Replaces the count FindModule stored with the earlier one. If the server went from 9
            // to 10 channels between the two calls, 9 is kept, and the next period sees 10 and
            // searches once more.
            channelCount_ = count;
        }
    }

    // The first module whose descriptor says S2, by the server's numbering;
    // then its measuring channel. Under the lock.
    bool FindModule(Stopper& stop) {
        // Cleared first, so a search that fails leaves no descriptor or channel of an earlier
        // module behind.
        set_.clear();
        channel_ = -1;
        channelCount_ = m_server.QuanChannel();  // the count this search saw
        // Without the server's window there is nothing to search; found_ becomes false, and the
        // next period tries again.
        if (channelCount_ == CDSRV::kNoWindow) return false;
        for (const ModuleRef& m : ListModules(memory().shared())) {
            // A module that does not answer is skipped and the next one tried, but when the worker
            // is being stopped the search ends here instead of polling the rest.
            if (ReadDescriptor(memory(), stop, m.index, kReadPolling, set_) != Outcome::Answered) {
                set_.clear();
                if (stop.interrupted()) return false;
                continue;
            }
            if (set_.typeCode != kTypeS2) continue;
            moduleIndex_ = m.index;
            converterIndex_ = set_.converterIndex;
            converterSerial_ = m.converterSerial;
            ReadBack();
            // Must follow ReadBack, which sets the name and node used for the lookup. The result
            // may be -1 and the module still counts as found, so its settings are kept up even
            // without a measuring channel.
            channel_ = FindModuleChannel(converterSerial_, ansiName_, identity_.node, true);
            return true;
        }
        // The last module read was of another type; its descriptor must not stay behind as if it
        // were the one found.
        set_.clear();
        return false;
    }

    // The module's values as its records give them. Under the lock.
    void ReadBack() {
        // Fills applied_ and leaves the requested values alone, so a newly found module is brought
        // to what the pins and properties ask, not the other way round. A missing record leaves
        // its fields unchanged.
        if (const RecordItem* r = set_.Find(kRecordThermocouple)) {
            applied_.type = r->i32(8);
            applied_.frequency = r->f32(12);
        }
        if (const RecordItem* r = set_.Find(kRecordCalibration)) {
            applied_.calibration = r->f32(20);
            applied_.offset = r->f32(24);
        }
        if (const RecordItem* r = set_.Find(kRecordChannel)) {
            // Kept in the module's own bytes, without conversion, because FindModule compares it
            // with the server's channel names.
            ansiName_ = r->text(24, 32);
            // Both records give a frequency at offset 12; when both are present the channel's
            // counts, being read last.
            applied_.frequency = r->f32(12);
        }
        identity_.Take(set_);
    }

    // ---- settings thread ----------------------------------------------------------------
    void Settle(Stopper& stop) override {
        if (HasServerWindow()) m_server.NumFileUsed(0);
        // The unlocked look saves waiting for m_lock, which Search may hold through a whole pass
        // over the modules. The second one, under the lock, catches a module lost during the wait.
        if (!found_) return;
        const Settings wanted = Requested();
        std::lock_guard lock(m_lock);
        if (!found_) return;
        WriteSettings(memory(), stop, kWritePolling, wanted, applied_, set_, moduleIndex_, converterIndex_,
                      PutSettings, [this] { ReadBack(); });
    }
    // The thermocouple's and the calibration's records take the settings.
    static bool PutSettings(const Settings& wanted, ModuleDescriptorSet& set) {
        // Nothing is written unless both records exist, so the set never carries only half of the
        // settings.
        RecordItem* tc = set.Find(kRecordThermocouple);
        RecordItem* cal = set.Find(kRecordCalibration);
        if (!tc || !cal) return false;
        // These offsets are the ones ReadBack reads from the same two records; a change to one
        // side needs the same change on the other.
        tc->setI32(8, wanted.type);
        tc->setF32(12, wanted.frequency);
        cal->setF32(20, wanted.calibration);
        cal->setF32(24, wanted.offset);
        return true;
    }

    // ---- measurement thread -------------------------------------------------------------
    void Measure(Stopper&) override {
        std::lock_guard lock(m_lock);
        // Uses the channel FindModule remembered, so a change of channels takes effect only after
        // the next search. The result is stored before Publish, because OnPublish collects it from
        // shown_.
        shown_.Put(MeasureModule(m_server, found_, channel_, sample_, identity_));
        Publish();
    }

    // Requested values: written by the window's thread, read by the settings thread.
    Requests<Settings> requested_;
    float current_ = 0.0f;  // the window's thread's

    // Under m_lock.
    Settings applied_;
    // Filled by FindModule and given to WriteSettings, which passes it to PutSettings for the new
    // values.
    ModuleDescriptorSet set_;
    // channelCount_ is the number of channels at the last search, against which Search compares;
    // -1 in the other three means none.
    int moduleIndex_ = -1, converterIndex_ = -1, channel_ = -1, channelCount_ = 0;
    std::int32_t converterSerial_ = 0;
    // Settle reads this before it holds the lock, hence the atomic.
    std::atomic<bool> found_{false};
    ModuleIdentity identity_;
    std::string ansiName_;  // the first channel's name as the module keeps it
    float sample_ = 0.0f;

    Handover<Measured> shown_;
};

// Callers may hold on to the dispatch ids, so the numbers 1 to 5 must stay with their properties.
// The current value has an id but no input pin, as it comes from the module.
ORV_BEGIN_MEMBERS(CORVS2Ctrl, CSensorModule)
ORV_ON(kType, OnType)
ORV_ON(kFrequency, OnFrequency)
ORV_ON(kCalibration, OnCalibration)
ORV_ON(kOffset, OnOffset)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "Type", GetType, SetType)
ORV_DISP_PROPERTY_EX(2, "Freq", GetFreq, SetFreq)
ORV_DISP_PROPERTY_EX_NAMED(3, "Calibr ADC", "calibrADC", GetCalibration, SetCalibration)
ORV_DISP_PROPERTY_EX_NAMED(4, "Offset ADC", "offsetADC", GetOffset, SetOffset)
ORV_DISP_MIRRORED_PROPERTY_EX_NAMED(5, "Current value", "channelVal", GetCurrentValue, SetCurrentValue)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVS2Ctrl)
