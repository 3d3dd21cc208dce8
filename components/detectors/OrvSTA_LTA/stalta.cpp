// The event detector: the front-end of the Unit program "STA_LTA", an
// STA/LTA event detector over one data-server channel (a scalar signal) or
// three (a vector) behind a band filter. The program owns the settings: the
// component starts it when it is made, sends it the channel choice and the
// settings, keeps a copy of what the program reports back, and turns the
// program's event reports (1 at an event's start, 0 at its end) into values
// on its output while it is switched on.

#include <cmath>
#include <string>

#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/unit.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<std::string> kChannelX{{.id = 1, .name = "Канал X", .comment = "Канал слежения по оси X",
                                               .y = 0.2f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kChannelY{{.id = 2, .name = "Канал Y", .comment = "Канал слежения по оси Y",
                                               .y = 0.4f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kChannelZ{{.id = 3, .name = "Канал Z", .comment = "Канал слежения по оси Z",
                                               .y = 0.6f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kOnOff{{.id = 4, .name = "Вкл\\выкл", .comment = "Включение обнаружителя событий",
                                             .y = 0.8f, .multiLink = true}};
constexpr orv::kit::Out<std::int32_t> kPulse{{.id = 5, .name = "Импульс", .comment = "Импульс об обнаружении события",
                                              .y = 0.5f, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannelX, &kChannelY, &kChannelZ, &kOnOff, &kPulse};
constexpr orv::kit::Shape kShape{.displayName = "Обнаружитель событий",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 84, .version = 0x10000,
                                 .serverClient = true,
                                 .layout = kPins};

constexpr const char* kScalar = "Скалярный";
constexpr const char* kVector = "Векторный 3D";
// After every change: the program takes what it was sent.
constexpr std::int32_t kApply = 17;

}  // namespace

// The detector's parameter record: what the program reported last.
class CStaLtaParams : public CsetParamS {
public:
    struct Channel {
        std::int32_t number = 0;
        std::string name;
    };
    Channel channels[3];
    std::int32_t active = 0;
    std::int32_t signalType = 1;
    float lowFreq = 1.0f, highFreq = 10.0f, staDuration = 5.0f, ltaDuration = 100.0f, threshold = 3.0f;
    bool needVirtChan = false, needDtu = false, needLog = false;

    // A change: the parameter, then the apply.
    void Change(std::int32_t index, double value) {
        Send(index, value);
        Send(kApply, 0.0);
    }

protected:
    void SendFields() override {
        Send(0, signalType);
        for (int c = 0; c < 3; ++c) Send(2 + c, channels[c].number);
        Send(6, lowFreq);
        Send(7, highFreq);
        Send(8, staDuration);
        Send(9, ltaDuration);
        Send(10, threshold);
        Send(11, needVirtChan);
        Send(12, needDtu);
        Send(14, needLog);
        Send(kApply, 0.0);
    }
};

class COrvSTA_LTACtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    COrvSTA_LTACtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }

    int OnCreateBlock() override {
        SetStandardSize(180, 84, 0, 0, true);
        unit_.m_programName = "STA_LTA";
        unit_.m_pParent = this;
        unit_.SetResultHandler([this](int) { OnUnitResult(); });
        if (unit_.StartProgram()) unit_.SendParams();
        return 0;
    }

    void OnChannelX(const std::string& text) { Bind(0, text); }
    void OnChannelY(const std::string& text) { Bind(1, text); }
    void OnChannelZ(const std::string& text) { Bind(2, text); }
    void OnOnOff(std::int32_t on) { unit_.active = on; }

    // The first name of the text against the channel list; in a run a new
    // position goes to the program. An empty text clears the channel.
    void Bind(int axis, const std::string& text) {
        auto& channel = unit_.channels[axis];
        ParseChannelNames(text, -1);
        if (m_tempChannels.empty()) {
            channel = {};
            return;
        }
        const int id = m_tempChannels.front().channelId;
        for (std::size_t i = 0; i < m_inChannels.size(); ++i) {
            if (m_inChannels[i].channelId != id) continue;
            const std::int32_t old = channel.number;
            channel.number = std::int32_t(i);
            channel.name = m_inChannels[i].name;
            if (Running() && channel.number != old && unit_.HasControl()) unit_.Change(2 + axis, channel.number);
        }
    }

    // A report of the program: an event's start or end (index 0), or one of its settings.
    void OnUnitResult() {
        std::int32_t code = 0, index = -1;
        float v = 0;
        unit_.GetResult(&code, &v, &index);
        switch (index) {
        case 0:
            if (unit_.active) Send(kPulse, Truncated(v));
            break;
        case 1: unit_.signalType = Truncated(v); break;
        case 2:
        case 3:
        case 4: unit_.channels[index - 2].number = Truncated(v); break;
        case 6: unit_.lowFreq = v; break;
        case 7: unit_.highFreq = v; break;
        case 8: unit_.staDuration = v; break;
        case 9: unit_.ltaDuration = v; break;
        case 10: unit_.threshold = v; break;
        default: break;
        }
    }

    // ---- members: the program owns the settings; a put only asks it ---------------------------
    std::string GetSignalType() { return unit_.signalType == 1 ? kScalar : kVector; }
    void SetSignalType(const std::string& text) { Ask(0, text == kScalar ? 1 : 3); }
    float GetLowFreq() { return unit_.lowFreq; }
    void SetLowFreq(float v) { Ask(6, v); }
    float GetHighFreq() { return unit_.highFreq; }
    void SetHighFreq(float v) { Ask(7, v); }
    float GetSTADuration() { return unit_.staDuration; }
    void SetSTADuration(float v) { Ask(8, v); }
    float GetLTADuration() { return unit_.ltaDuration; }
    void SetLTADuration(float v) { Ask(9, v); }
    float GetThreshold() { return unit_.threshold; }
    void SetThreshold(float v) { Ask(10, v); }
    std::int32_t GetNeedVirtChan() { return unit_.needVirtChan; }
    void SetNeedVirtChan(std::int32_t v) { Flag(unit_.needVirtChan, 11, v); }
    std::int32_t GetNeedDTU() { return unit_.needDtu; }
    void SetNeedDTU(std::int32_t v) { Flag(unit_.needDtu, 12, v); }
    std::int32_t GetNeedLog() { return unit_.needLog; }
    void SetNeedLog(std::int32_t v) { Flag(unit_.needLog, 14, v); }
    std::int32_t GetActive() { return unit_.active; }
    void SetActive(std::int32_t v) {
        unit_.active = v;
        SetModifiedFlag();
    }

    CStaLtaParams& Unit() { return unit_; }

private:
    static std::int32_t Truncated(float v) {
        return std::isfinite(v) && std::fabs(v) < 2.0e9f ? std::int32_t(v) : 0;
    }
    void Ask(std::int32_t index, double value) {
        unit_.Change(index, value);
        SetModifiedFlag();
    }
    void Flag(bool& field, std::int32_t index, std::int32_t value) {
        field = value != 0;
        Ask(index, value);
    }

    CStaLtaParams unit_;
};

ORV_BEGIN_MEMBERS(COrvSTA_LTACtrl, COrvBasicOle)
ORV_ON(kChannelX, OnChannelX)
ORV_ON(kChannelY, OnChannelY)
ORV_ON(kChannelZ, OnChannelZ)
ORV_ON(kOnOff, OnOnOff)
ORV_DISP_PROPERTY_EX(1, "SignalType", GetSignalType, SetSignalType)
ORV_DISP_PROPERTY_EX(4, "LowFreq", GetLowFreq, SetLowFreq)
ORV_DISP_PROPERTY_EX(5, "HighFreq", GetHighFreq, SetHighFreq)
ORV_DISP_PROPERTY_EX(6, "STADuration", GetSTADuration, SetSTADuration)
ORV_DISP_PROPERTY_EX(7, "LTADuration", GetLTADuration, SetLTADuration)
ORV_DISP_PROPERTY_EX(8, "Threshold", GetThreshold, SetThreshold)
ORV_DISP_PROPERTY_EX(9, "NeedVirtChan", GetNeedVirtChan, SetNeedVirtChan)
ORV_DISP_PROPERTY_EX(10, "NeedDTU", GetNeedDTU, SetNeedDTU)
ORV_DISP_PROPERTY_EX(11, "NeedLog", GetNeedLog, SetNeedLog)
ORV_DISP_PROPERTY_EX(12, "Active", GetActive, SetActive)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvSTA_LTACtrl)
