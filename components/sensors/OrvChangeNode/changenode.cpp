// The module address change: a service tool that finds the module at the
// current node of a converter, writes the wanted names into its channel
// records and then gives it the wanted node, each by a descriptor write with
// a pause for the module, and reports its state as text. Once the module
// answers at its new node the current node follows, so nothing is written
// again; with the current node already the wanted one nothing is written.
#include <array>
#include <atomic>

#include "components/sensors/common/frame.h"
#include "framework/glue/module.h"
#include "platform/text/cp1251.h"

using namespace orv::proto;
using namespace orv::sensors;

namespace {

constexpr orv::kit::In<float> kCurrentNode{{.id = 1, .name = "Тек. адрес", .comment = "Текущий адрес устройства"}};
constexpr orv::kit::In<float> kConverterSerial{
    {.id = 2, .name = "Сер. номер", .comment = "Серийный номер преобразователя интерфейсов"}};
constexpr orv::kit::In<float> kWantedNode{{.id = 3, .name = "Тр. адрес", .comment = "Требуемый адрес устройства"}};
constexpr orv::kit::Out<std::string> kState{
    {.id = 4, .name = "Тек. состояние", .comment = "Текущее состояние смены адреса"}};
constexpr const orv::kit::PinHandle* kPins[] = {&kCurrentNode, &kConverterSerial, &kWantedNode, &kState};

constexpr orv::kit::Shape kShape{.displayName = "Смена адреса Sx",
                                 .sides = {.left = true, .bottom = true},
                                 .width = 115,
                                 .height = 164,
                                 .version = 0x10000,
                                 .layout = kPins};

enum State : std::int32_t { kNotFound = 0, kFound = 1, kChanging = 2 };

constexpr int kChangeMs = 2000, kStateMs = 500;
constexpr int kNamePauseS = 10, kNodePauseS = 20;
constexpr int kNameBytes = 31;  // of the 32-byte field, one zero byte kept
constexpr Polling kReadPolling{.intervalMs = 20, .maxPolls = 0};
// A write is given 2 s before the module's pause begins.
constexpr Polling kWritePolling{.intervalMs = 2000, .maxPolls = 1};

std::string StateText(std::int32_t state) {
    switch (state) {
    case kNotFound: return "Устройство не найдено";
    case kFound: return "Устройство найдено";
    case kChanging: return "Адрес устройства меняется";
    default: return "--- --- ---";
    }
}

}  // namespace

class COrvChangeNodeCtrl : public CSensorModule {
    ORV_DECLARE_MEMBERS()

public:
    COrvChangeNodeCtrl() : CSensorModule(kShape) {}
    ~COrvChangeNodeCtrl() override { StopWorkers(); }

    std::int32_t GetCurrentNode() { return Numbers().current; }
    void SetCurrentNode(std::int32_t v) { Set(&Wanted::current, v); }
    std::int32_t GetConverterSerial() { return Numbers().serial; }
    void SetConverterSerial(std::int32_t v) { Set(&Wanted::serial, v); }
    std::int32_t GetWantedNode() { return Numbers().wanted; }
    void SetWantedNode(std::int32_t v) { Set(&Wanted::wanted, v); }
    template <int N>
    std::string GetName() {
        std::lock_guard lock(values_);
        return names_[N];
    }
    template <int N>
    void SetName(const std::string& v) {
        {
            std::lock_guard lock(values_);
            names_[N] = v;
        }
        SetModifiedFlag();
    }
    void AboutBox() { orv::glue::showAboutBox(); }

protected:
    std::vector<WorkerSpec> Workers() override {
        return {{kChangeMs, [this](Stopper& s) { Change(s); }}, {kStateMs, [this](Stopper&) { Publish(); }}};
    }
    void OnPublish() override { Send(kState, StateText(state_)); }

private:
    struct Wanted {
        std::int32_t current = 0, serial = 0, wanted = 0;
    };
    // The numbers on the pins are truncated; they are asked for without marking the component modified.
    void OnCurrentNode(float v) { Request(&Wanted::current, v); }
    void OnConverterSerial(float v) { Request(&Wanted::serial, v); }
    void OnWantedNode(float v) { Request(&Wanted::wanted, v); }
    void Request(std::int32_t Wanted::*field, float v) {
        std::lock_guard lock(values_);
        numbers_.*field = TruncToInt(v);
    }

    Wanted Numbers() {
        std::lock_guard lock(values_);
        return numbers_;
    }
    void Set(std::int32_t Wanted::*field, std::int32_t v) {
        {
            std::lock_guard lock(values_);
            numbers_.*field = v;
        }
        SetModifiedFlag();
    }

    // The module at that node of the converter with that serial, read into the set.
    bool Search(Stopper& stop, std::int32_t serial, std::int32_t node, ModuleDescriptorSet& set) {
        const SensorSharedMemory& shared = memory().shared();
        for (const ModuleRef& m : ListModules(shared)) {
            if (m.converterSerial != serial || m.node != node) continue;
            return ReadDescriptor(memory(), stop, m.index, kReadPolling, set) == Outcome::Answered &&
                   set.node == node;
        }
        return false;
    }

    // One descriptor write, then the module's pause.
    bool WriteAndPause(Stopper& stop, ModuleDescriptorSet& set, int pauseS) {
        const int m = set.moduleIndex;
        const Outcome got = WriteDescriptor(memory(), stop, m, set.converterIndex, kWritePolling, set);
        if (got == Outcome::Interrupted) return false;
        state_ = kChanging;
        return stop.wait(1000LL * pauseS);
    }

    void Change(Stopper& stop) {
        const Wanted asked = Numbers();
        const std::int32_t current = asked.current, serial = asked.serial, wanted = asked.wanted;
        if (current == 0 || serial == 0 || wanted == 0) return;
        std::lock_guard lock(m_lock);
        ModuleDescriptorSet set;
        if (!Search(stop, serial, current, set)) {
            state_ = kNotFound;
            return;
        }
        state_ = kFound;
        if (current == wanted) return;  // nothing to change
        std::array<std::string, 4> names;
        {
            std::lock_guard guard(values_);
            names = names_;
        }
        for (int b = 0; b < set.channelCount; ++b) {
            RecordItem* channel = set.Find(kRecordChannel, b);
            if (!channel) break;
            std::string name = orv::ansi::ToAnsi(names[b >= 1 && b <= 3 ? std::size_t(b) : 0]);
            if (name.size() > kNameBytes) name.resize(kNameBytes);
            channel->setText(24, name, 32);
            if (!WriteAndPause(stop, set, kNamePauseS)) return;
        }
        RecordItem* device = set.Find(kRecordDevice);
        if (!device) return;
        device->setI32(28, wanted);
        if (!WriteAndPause(stop, set, kNodePauseS)) return;
        // The module answers at its new node: the change is done.
        ModuleDescriptorSet moved;
        if (Search(stop, serial, wanted, moved)) {
            {
                std::lock_guard guard(values_);
                numbers_.current = wanted;
            }
            state_ = kFound;
        } else {
            state_ = kNotFound;
        }
    }

    std::atomic<std::int32_t> state_{kNotFound};  // the workers'
    std::mutex values_;  // what the properties and pins ask, read by the change thread
    Wanted numbers_;
    std::array<std::string, 4> names_{"Канал_1", "Канал_2", "Канал_3", "Канал_4"};
};

ORV_BEGIN_MEMBERS(COrvChangeNodeCtrl, CSensorModule)
ORV_ON(kCurrentNode, OnCurrentNode)
ORV_ON(kConverterSerial, OnConverterSerial)
ORV_ON(kWantedNode, OnWantedNode)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_DISP_PROPERTY_EX(1, "CurrNode", GetCurrentNode, SetCurrentNode)
ORV_DISP_PROPERTY_EX(2, "SerialNum", GetConverterSerial, SetConverterSerial)
ORV_DISP_PROPERTY_EX(3, "NeedNode", GetWantedNode, SetWantedNode)
ORV_DISP_PROPERTY_EX(4, "ChannelName", GetName<0>, SetName<0>)
ORV_DISP_PROPERTY_EX(5, "Channel2Name", GetName<1>, SetName<1>)
ORV_DISP_PROPERTY_EX(6, "Channel3Name", GetName<2>, SetName<2>)
ORV_DISP_PROPERTY_EX(7, "Channel4Name", GetName<3>, SetName<3>)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvChangeNodeCtrl)
