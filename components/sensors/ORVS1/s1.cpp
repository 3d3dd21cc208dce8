// The intelligent strain-gauge module S1: finds its module in the module
// table by the serial number it is given (0: the first S1), shows the
// module's settings as its own, writes back what the user changes, and
// publishes the measured value and the module's identity.
#include <array>
#include <atomic>
#include <string_view>

#include "components/sensors/common/choices.h"
#include "components/sensors/common/frame.h"
#include "components/sensors/common/identity.h"
#include "framework/glue/module.h"
#include "platform/text/cp1251.h"

using namespace orv::proto;
using namespace orv::sensors;

namespace {

// The two inputs set the same requested values as the properties Calibr and Offset; whichever is
// set last counts.
constexpr orv::kit::In<float> kCalibration{{.id = 1, .name = "Калиб. поп-ка", .comment = "Калибровочная поправка"}};
constexpr orv::kit::In<float> kOffset{{.id = 2, .name = "Смещение", .comment = "Калибровочное смещение"}};
constexpr orv::kit::Out<float> kStrain{{.id = 3, .name = "Тензосопр.", .comment = "Тензосопротивление"}};
constexpr orv::kit::Out<std::string> kName{{.id = 4, .name = "Имя канала", .comment = "Название канала"}};
constexpr orv::kit::Out<std::string> kSerial{{.id = 5, .name = "Сер. номер", .comment = "Серийный номер устройства"}};
constexpr orv::kit::Out<std::string> kSoftware{
    {.id = 6, .name = "Дата ПО", .comment = "Дата программного обеспечения"}};
constexpr orv::kit::Out<std::string> kHardware{
    {.id = 7, .name = "Дата АО", .comment = "Дата аппаратного обеспечения"}};
constexpr orv::kit::Out<std::string> kNode{{.id = 8, .name = "Нода", .comment = "Адрес устройства"}};
// A pin declared above belongs to the component's layout only when it is listed here.
constexpr const orv::kit::PinHandle* kPins[] = {&kCalibration, &kOffset,   &kStrain,   &kName,
                                                &kSerial,      &kSoftware, &kHardware, &kNode};

// From this version on the wanted module's serial number is kept with the project.
constexpr std::uint32_t kSerialKept = 0x10001;

// The version equals kSerialKept for now, but the two mean different things. When the shape's
// version is raised, kSerialKept must stay, since DoPropExchange uses it to tell which projects
// hold the serial number.
constexpr orv::kit::Shape kShape{.displayName = "Интеллектуальный тензодатчик",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 164,
                                 .version = kSerialKept,
                                 .layout = kPins};

// These tables carry no codes, so the code of a text follows from its place alone. Reordering the
// texts would change what the module's stored numbers mean; a new text belongs at the end.
constexpr std::string_view kSchemes[] = {"Мост", "Полумост"};
constexpr std::string_view kFrequencies[] = {"5 Гц", "10 Гц", "25 Гц", "50 Гц", "125 Гц"};
constexpr std::string_view kMethods[] = {"Коэф. передачи", "Калибр. кривая"};
constexpr std::string_view kMeasures[] = {"мВ/В", "Н", "кН", "кг", "т", "Н/м", "кН/м"};

// The periods of the three workers, passed to the base class in the order search, settings,
// measurement.
constexpr int kSearchMs = 500, kSettingsMs = 200, kMeasureMs = 100;
// With a full interval per poll, a read can take up to 500 times 20 ms, or 10 s, and a write 50 s.
// Both run under m_lock, so the other workers wait that long at worst.
constexpr Polling kReadPolling{.intervalMs = 20, .maxPolls = 500};
constexpr Polling kWritePolling{.intervalMs = 100, .maxPolls = 500};

// The nine fields of the strain-gauge record (offsets 8 to 40) and the calibration.
struct Settings {
    // These values are what the properties show until a module has been read.
    std::int32_t scheme = 0, frequency = 0;
    float range = 16.0f, gain = 2.0f, start = 0.0f;
    std::int32_t method = 0;
    float accuracy = 0.1f;
    std::int32_t measure = 0, sensor = 0;
    float calibration = 1.0f, offset = 0.0f;
    // Floats are compared exactly, so the smallest difference makes two settings unequal, and one
    // holding a NaN is unequal even to itself.
    bool operator==(const Settings&) const = default;

    // A record missing from the set leaves its fields as they were, so a partial descriptor does
    // not reset the others to defaults. The offsets must stay the same as in Put.
    void Take(const ModuleDescriptorSet& set) {
        if (const RecordItem* r = set.Find(kRecordStrainGauge)) {
            scheme = r->i32(8);
            frequency = r->i32(12);
            range = r->f32(16);
            gain = r->f32(20);
            start = r->f32(24);
            method = r->i32(28);
            accuracy = r->f32(32);
            measure = r->i32(36);
            sensor = r->i32(40);
        }
        if (const RecordItem* r = set.Find(kRecordCalibration)) {
            calibration = r->f32(20);
            offset = r->f32(24);
        }
    }
    // False when the set lacks a record to carry them.
    bool Put(ModuleDescriptorSet& set) const {
        // Both records are looked up before the first write, so a set that lacks one is left
        // untouched rather than half filled.
        RecordItem* g = set.Find(kRecordStrainGauge);
        RecordItem* c = set.Find(kRecordCalibration);
        if (!g || !c) return false;
        g->setI32(8, scheme);
        g->setI32(12, frequency);
        g->setF32(16, range);
        g->setF32(20, gain);
        g->setF32(24, start);
        g->setI32(28, method);
        g->setF32(32, accuracy);
        g->setI32(36, measure);
        g->setI32(40, sensor);
        c->setF32(20, calibration);
        c->setF32(24, offset);
        return true;
    }
};

}  // namespace

// Properties and input pins only change requested_ and wanted_. Search finds the module and reads
// its descriptor, Settle brings the requested values to it, and Measure takes a sample and hands
// it with the identity to OnPublish. The three workers share the module's state under m_lock.
class CORVS1Ctrl : public CSensorModule {
    ORV_DECLARE_MEMBERS()

public:
    CORVS1Ctrl() : CSensorModule(kShape, true, {kSearchMs, kSettingsMs, kMeasureMs}) {}
    // The workers must stop here, before the members they use are destroyed and while their calls
    // still reach this class's overrides.
    ~CORVS1Ctrl() override { StopWorkers(); }

    void DoPropExchange(CPropExchange* px) override { ExchangeWanted(px, wanted_, "DeviceSerialNum", kSerialKept); }

    // The getters return the requested value, not a confirmed one: a change shows at once, before
    // Settle has written it to the module.
    std::string GetScheme() { return TextOf(kSchemes, Get(&Settings::scheme)); }
    void SetScheme(const std::string& t) { Set(&Settings::scheme, CodeOf(kSchemes, t)); }
    std::string GetFrequency() { return TextOf(kFrequencies, Get(&Settings::frequency)); }
    void SetFrequency(const std::string& t) { Set(&Settings::frequency, CodeOf(kFrequencies, t)); }
    float GetRange() { return Get(&Settings::range); }
    void SetRange(float v) { Set(&Settings::range, v); }
    float GetGain() { return Get(&Settings::gain); }
    void SetGain(float v) { Set(&Settings::gain, v); }
    float GetStart() { return Get(&Settings::start); }
    void SetStart(float v) { Set(&Settings::start, v); }
    std::string GetMethod() { return TextOf(kMethods, Get(&Settings::method)); }
    void SetMethod(const std::string& t) { Set(&Settings::method, CodeOf(kMethods, t)); }
    float GetAccuracy() { return Get(&Settings::accuracy); }
    void SetAccuracy(float v) { Set(&Settings::accuracy, v); }
    std::string GetMeasure() { return TextOf(kMeasures, Get(&Settings::measure)); }
    void SetMeasure(const std::string& t) { Set(&Settings::measure, CodeOf(kMeasures, t)); }
    // This number is a field of the strain-gauge record and is written to the module. The one
    // behind GetSerial selects which module to look for and is not part of Settings.
    std::int32_t GetSensor() { return Get(&Settings::sensor); }
    void SetSensor(std::int32_t v) { Set(&Settings::sensor, v); }
    float GetCalibration() { return Get(&Settings::calibration); }
    void SetCalibration(float v) { Set(&Settings::calibration, v); }
    float GetOffset() { return Get(&Settings::offset); }
    void SetOffset(float v) { Set(&Settings::offset, v); }
    std::string GetSerial() { return wanted_.Serial(); }
    void SetSerial(const std::string& v) { SetWanted(wanted_, v); }
    void AboutBox() { orv::glue::showAboutBox(); }

protected:
    void OnPublish() override {
        // One Take gives a sample and an identity from the same measurement. Without a sample the
        // strain pin sends nothing, while the identity is sent all the same.
        const Measured shown = shown_.Take();
        if (shown.hasSample) Send(kStrain, shown.sample);
        Send(kName, shown.identity.name);
        Send(kSerial, shown.identity.serial);
        Send(kSoftware, shown.identity.software);
        Send(kHardware, shown.identity.hardware);
        Send(kNode, shown.identity.nodeText);
    }

private:
    // Goes through Set like a property, so a value arriving on the pin also marks the project as
    // modified.
    void OnCalibration(float v) { Set(&Settings::calibration, v); }
    void OnOffset(float v) { Set(&Settings::offset, v); }

    template <class T>
    T Get(T Settings::*field) {
        return requested_.Get(field);
    }
    // The value has a type parameter of its own, so it need not be exactly the field's type; it is
    // only handed on to requested_. Nothing is written to the module here: Settle picks the change
    // up in its next period.
    template <class T, class V>
    void Set(T Settings::*field, V v) {
        requested_.Put(field, v);
        SetModifiedFlag();
    }

    // The module's values become the requested ones; the applied ones stay,
    // so the next settings period writes the module's own values back once.
    void ReadBack() {
        // Updating in place lets fields whose record is missing keep their requested values. A
        // change the user made but that has not yet been written is replaced by the module's
        // value. Called with m_lock held, by Search and from within WriteSettings.
        requested_.Update([&](Settings& r) { r.Take(set_); });
        identity_.Take(set_);
    }

    void Search(Stopper& stop) override {
        std::lock_guard lock(m_lock);
        const std::optional<ModuleRef> m = wanted_.Find(memory(), kTypeS1);
        if (!m) {
            found_ = false;
            // With the index reset, a module that comes back is read anew even if it has the same
            // index as before.
            moduleIndex_ = -1;
            return;
        }
        converterSerial_ = m->converterSerial;
        // The descriptor is read when the module has moved to another index or is not yet counted
        // as found. Until a channel turns up, each search period therefore repeats the read.
        if (m->index != moduleIndex_ || !found_) {
            moduleIndex_ = m->index;
            if (ReadDescriptor(memory(), stop, m->index, kReadPolling, set_) == Outcome::Answered) {
                converterIndex_ = set_.converterIndex;
                ReadBack();
            }
        }
        // The module counts as found only once the server has a channel with its name and node. A
        // channel missing later does not clear the flag; only a missing module does.
        if (FindModuleChannel(converterSerial_, orv::ansi::ToAnsi(identity_.name), identity_.node, true) >= 0)
            found_ = true;
    }

    void Settle(Stopper& stop) override {
        if (HasServerWindow()) m_server.NumFileUsed(0);
        // Checked first without the lock, so that with no module this worker does not wait behind
        // a long read in Search. The check is repeated under the lock, because Search may have
        // lost the module in between.
        if (!found_) return;
        // Copied before waiting for the lock; a change that arrives during the wait is written in
        // the next period.
        const Settings wanted = requested_.Get();
        std::lock_guard lock(m_lock);
        if (!found_) return;
        WriteSettings(memory(), stop, kWritePolling, wanted, applied_, set_, moduleIndex_, converterIndex_,
                      [](const Settings& w, ModuleDescriptorSet& set) { return w.Put(set); }, [this] { ReadBack(); });
    }

    void Measure(Stopper&) override {
        std::lock_guard lock(m_lock);
        // The channel is looked up for each measurement and not remembered, so a renumbering at
        // the server needs no new search. It is -1 while no module is found.
        const int channel =
            found_ ? FindModuleChannel(converterSerial_, orv::ansi::ToAnsi(identity_.name), identity_.node, false) : -1;
        // The result must be in shown_ before Publish, since OnPublish takes it from there.
        shown_.Put(MeasureModule(m_server, found_, channel, sample_, identity_));
        Publish();
    }

    // Used by the property methods without m_lock, so a getter or setter does not wait for a
    // worker that is busy with the module.
    Requests<Settings> requested_;
    WantedModule wanted_;

    // Under m_lock.
    Settings applied_;
    // The descriptor last read: ReadBack takes the settings and the identity from it, and Put
    // places the wanted values in it for writing.
    ModuleDescriptorSet set_;
    ModuleIdentity identity_;
    int moduleIndex_ = -1, converterIndex_ = -1;
    std::int32_t converterSerial_ = 0;
    // Atomic because Settle reads it once before it takes m_lock.
    std::atomic<bool> found_{false};
    float sample_ = 0.0f;

    Handover<Measured> shown_;
};

// The numbers are the dispatch ids callers may have bound to, so an existing one must not be
// reused or changed.
ORV_BEGIN_MEMBERS(CORVS1Ctrl, CSensorModule)
ORV_ON(kCalibration, OnCalibration)
ORV_ON(kOffset, OnOffset)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_MIRRORED_PROPERTY_EX(1, "TypeScheme", GetScheme, SetScheme)
ORV_DISP_MIRRORED_PROPERTY_EX(2, "Frequency", GetFrequency, SetFrequency)
ORV_DISP_MIRRORED_PROPERTY_EX(3, "MeasureRange", GetRange, SetRange)
ORV_DISP_MIRRORED_PROPERTY_EX(4, "Gain", GetGain, SetGain)
ORV_DISP_MIRRORED_PROPERTY_EX(5, "StartValue", GetStart, SetStart)
ORV_DISP_MIRRORED_PROPERTY_EX(6, "CalcMethod", GetMethod, SetMethod)
ORV_DISP_MIRRORED_PROPERTY_EX(7, "Accuracy", GetAccuracy, SetAccuracy)
ORV_DISP_MIRRORED_PROPERTY_EX(8, "Measure", GetMeasure, SetMeasure)
ORV_DISP_MIRRORED_PROPERTY_EX(9, "SerialNum", GetSensor, SetSensor)
ORV_DISP_MIRRORED_PROPERTY_EX(10, "Calibr", GetCalibration, SetCalibration)
ORV_DISP_MIRRORED_PROPERTY_EX(11, "Offset", GetOffset, SetOffset)
ORV_DISP_PROPERTY_EX(12, "DeviceSerialNum", GetSerial, SetSerial)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVS1Ctrl)
