// The telemetry sender: the front-end of the Unit program "TelemetrySender",
// which sends telemetry over up to ten serial channels. The component owns
// one Unit control, starts the program when the project runs and hands it its
// settings as numbered parameters (the general ones, then one block per
// serial channel, each group closed by index 8 with 0), forwards every later
// change at once and stops the program at the switch to edit. Its settings
// live while the project is open: nothing of them is kept in the project.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "framework/unit.h"

using namespace orv::proto;

namespace {

// Sizes the per-channel arrays, bounds the channel numbers that SetChannelField accepts, and caps
// how many blocks and text lines are handled.
constexpr int kSerialChannels = 10;

// The program's parameter indices.
enum SenderParam : std::int32_t {
    // Indices 0 to 7 are the general settings and 10 to 19 belong to one serial channel. Both
    // kinds of group end with kGroupEnd, so a new setting has to be sent before that index.
    kChannelCount = 0,
    kFollowFrequency = 1,
    kFileName = 2,
    kMode = 3,
    kExternalSync = 4,
    kSyncChannel = 5,
    kSyncLevel = 6,
    kSyncFront = 7,
    kGroupEnd = 8,
    kSerialChannel = 10,
    kValue = 11,
    kBaudRate = 12,
    kParity = 13,
    kByteSize = 14,
    kStopBits = 15,
    kFlag = 16,
    kTimeDelay = 17,
    kInternalTimeDelay = 18,
    kInternalDelayPlace = 19,
    // For these two the index itself carries the state. OnSending passes 0 as the value and adds
    // no kGroupEnd.
    kSendOn = 255,
    kSendOff = 127,
};

constexpr orv::kit::In<std::string> kSyncChannelPin{{.id = 1, .name = "Канал",
                                                     .comment = "Канал для внешней синхронизации", .x = 0,
                                                     .y = 0.25f, .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<float> kModePin{
    {.id = 2, .name = "Режим", .comment = "Текущий режим", .x = 0, .y = 0.5f, .type = IN_SIGNAL}};
constexpr orv::kit::In<std::int32_t> kSendingPin{
    {.id = 3, .name = "Вкл\\Выкл", .comment = "Включение посылки телеметрии", .x = 0, .y = 0.75f}};
constexpr const orv::kit::PinHandle* kPins[] = {&kSyncChannelPin, &kModePin, &kSendingPin};
constexpr orv::kit::Shape kShape{.displayName = "Посылка телеметрии", .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 68, .version = 0x10000, .serverClient = true,
                                 .layout = kPins};

// The line settings and delays of one serial channel. The flag has no setter of its own and
// changes only through SetParameters.
struct SerialChannelSettings {
    std::int32_t baudRate = 2400;
    std::int32_t parity = 0;
    std::int32_t byteSize = 8;
    std::int32_t stopBits = 0;
    std::uint8_t flag = 0;
    float timeDelay = 0;
    float internalTimeDelay = 0;
    std::int32_t internalDelayPlace = 0;
};

struct TelemetrySenderSettings {
    std::int32_t channelCount = 1;
    std::string fileName;
    float followFrequency = 1.0f;
    std::int32_t mode = 0;
    bool externalSync = false;
    std::int32_t syncChannel = 0;
    std::int32_t syncFront = 0;  // 0 up, 1 down
    float syncLevel = 0;
    bool sendingOn = false;
    // One value per serial channel, kept beside the channel records but sent inside each channel's
    // block as kValue. SetParameters is what fills it.
    std::int32_t values[kSerialChannels] = {};
    SerialChannelSettings channels[kSerialChannels];
};

// A float as the mode takes it: truncated towards zero, held within the
// integers (NaN is 0).
std::int32_t TruncatedInt(float v) {
    // This test has to come first: NaN fails both comparisons below and would reach the cast,
    // whose result is then undefined.
    if (std::isnan(v)) return 0;
    // As a float this limit rounds up to 2147483648, so the test catches the values from 2^31 on,
    // which the cast can't represent. The largest float below it, 2147483520, still goes through
    // the cast.
    if (v >= 2147483647.0f) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// The non-empty pieces of text between separators (a piece after the last
// separator counts too).
std::vector<std::string> NonEmptyPieces(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        if (c == separator) {
            // Neighbouring, leading and trailing separators yield no empty piece: "a\n\nb" split
            // at the newline gives "a" and "b".
            if (!piece.empty()) pieces.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(piece);
    return pieces;
}

// Reads one number from the start of a field. If none can be read, out keeps its old value, so a
// bad field leaves that setting as it was. Text after the number is ignored: "12abc" gives 12.
template <class T>
void ScanInto(const std::string& field, T& out) {
    if constexpr (std::is_same_v<T, float>) {
        float v = 0;
        if (std::sscanf(field.c_str(), "%f", &v) == 1) out = v;
    } else {
        // The %d conversion needs a real int to write to, so narrower targets are filled by a cast
        // afterwards. For the one-byte flag this keeps the low 8 bits: 300 becomes 44.
        int v = 0;
        if (std::sscanf(field.c_str(), "%d", &v) == 1) out = static_cast<T>(v);
    }
}

}  // namespace

// Each setter records its value in s_ whether or not the project runs, and sends it only while it
// does. A start sends the general settings and the channel blocks from s_, which is how changes
// made while stopped reach the program.
class CORVTelemetrySenderCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CORVTelemetrySenderCtrl() : COrvBasicOle(kShape) { m_unit.m_programName = "TelemetrySender"; }
    ~CORVTelemetrySenderCtrl() override = default;

    // Nothing of the settings is kept, nor the framework's block: every
    // instance starts from the defaults.
    void DoPropExchange(CPropExchange* px) override { COleControl::DoPropExchange(px); }

    // The parent and the program name, set in the constructor, are both in place before the Unit
    // control is created.
    int OnCreateBlock() override {
        m_unit.m_pParent = this;
        m_unit.CreateUnitControl();
        return 0;
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        if (wParam) {
            // The program is started before it gets its parameters, first the general group and
            // then the channel blocks. Both senders write to m_unit directly instead of asking
            // Running(), unlike the setters.
            m_unit.StartProgram();
            SendGeneral();
            SendChannelBlocks();
        } else {
            m_unit.StopProgram();
        }
        return 0;
    }

    void AboutBox() { orv::glue::showAboutBox(); }

    // ---- pins ----------------------------------------------------------------------------
    void OnSyncChannel(const std::string& text) {
        // The parsed names are left in m_tempChannels, and only the first of them is used.
        ParseChannelNames(text, -1);
        if (m_tempChannels.empty()) {
            s_.syncChannel = 0;
            return;
        }
        const std::int32_t id = m_tempChannels.front().channelId;
        // The program is given the channel's position in m_inChannels, not its id: with ids 7 and
        // 9 there, id 9 is sent as 1. If no input channel has the id, the earlier position stays
        // and nothing is sent.
        for (std::size_t i = 0; i < m_inChannels.size(); ++i) {
            if (m_inChannels[i].channelId != id) continue;
            s_.syncChannel = static_cast<std::int32_t>(i);
            Forward(kSyncChannel, s_.syncChannel);
        }
    }
    void OnMode(float v) {
        // The pin carries a float, so 2.9 selects mode 2, and out-of-range input is clamped before
        // it is stored.
        s_.mode = TruncatedInt(v);
        Forward(kMode, s_.mode);
    }
    void OnSending(std::int32_t v) {
        s_.sendingOn = v != 0;
        if (Running()) m_unit.Param(s_.sendingOn ? kSendOn : kSendOff, 0.0);
    }

    // ---- properties ----------------------------------------------------------------------
    std::int32_t GetChannelQuantity() { return s_.channelCount; }
    // The count goes out as a closed group of its own, and then the channel blocks are sent again,
    // so a channel that has just come into use gets its settings. Going from 2 to 3 adds the block
    // of channel 2.
    void SetChannelQuantity(std::int32_t v) {
        s_.channelCount = v;
        Changed();
        if (!Running()) return;
        m_unit.Param(kChannelCount, v);
        m_unit.Param(kGroupEnd, 0);
        SendChannelBlocks();
    }
    std::string GetFileName() { return s_.fileName; }
    void SetFileName(const std::string& v) {
        s_.fileName = v;
        Changed();
        if (!Running()) return;
        // The name is text and Forward carries only numbers, so the index and the closing 8 are
        // sent here by hand.
        m_unit.SetParameterText(kFileName, v, 0.0);
        m_unit.Param(kGroupEnd, 0);
    }
    float GetFollowFrequency() { return s_.followFrequency; }
    void SetFollowFrequency(float v) {
        s_.followFrequency = v;
        Changed();
        Forward(kFollowFrequency, v);
    }
    orv::com::VariantBool GetExternalSynchronization() { return orv::com::toVariantBool(s_.externalSync); }
    void SetExternalSynchronization(orv::com::VariantBool v) {
        s_.externalSync = orv::com::fromVariantBool(v);
        Changed();
        Forward(kExternalSync, s_.externalSync ? 1 : 0);
    }
    float GetSynchroLevel() { return s_.syncLevel; }
    void SetSynchroLevel(float v) {
        s_.syncLevel = v;
        Changed();
        Forward(kSyncLevel, v);
    }
    std::string GetSynchroFront() { return s_.syncFront == 0 ? "Up" : "Down"; }
    void SetSynchroFront(const std::string& v) {
        // The comparison is exact and case-sensitive: any text other than "Up", "up" included,
        // selects 1 and reads back as "Down".
        s_.syncFront = v == "Up" ? 0 : 1;
        Changed();
        Forward(kSyncFront, s_.syncFront);
    }

    // Writes all ten channels, whatever the channel count, one line each with nine tab-separated
    // fields. The field order must match the one SetParameters reads. %f keeps six decimals, so a
    // delay of 0.0000001 comes back as 0.
    std::string GetParameters() {
        std::string text;
        // Large enough for the longest line: seven integers of up to 11 characters, two floats of
        // up to 47 and nine separators make 180, plus the closing zero.
        char line[256];
        for (int i = 0; i < kSerialChannels; ++i) {
            const SerialChannelSettings& c = s_.channels[i];
            std::snprintf(line, sizeof line, "%d\t%d\t%d\t%d\t%d\t%d\t%f\t%f\t%d\n", s_.values[i], c.baudRate,
                          c.parity, c.byteSize, c.stopBits, static_cast<int>(c.flag), static_cast<double>(c.timeDelay),
                          static_cast<double>(c.internalTimeDelay), c.internalDelayPlace);
            text += line;
        }
        return text;
    }
    void SetParameters(const std::string& text) {
        // Lines map to channels by position after empty ones are dropped, so a blank line doesn't
        // skip a channel. Channels without a line keep their settings, and lines past the tenth
        // are ignored.
        const std::vector<std::string> lines = NonEmptyPieces(text, '\n');
        for (std::size_t i = 0; i < lines.size() && i < kSerialChannels; ++i) {
            // Empty fields are dropped as well, so positions count only filled ones: "5\t\t1" has
            // two fields, and the 1 is read as the baud rate. A short line leaves the remaining
            // settings of its channel unchanged.
            const std::vector<std::string> f = NonEmptyPieces(lines[i], '\t');
            SerialChannelSettings& c = s_.channels[i];
            const std::size_t n = f.size();
            if (n > 0) ScanInto(f[0], s_.values[i]);
            if (n > 1) ScanInto(f[1], c.baudRate);
            if (n > 2) ScanInto(f[2], c.parity);
            if (n > 3) ScanInto(f[3], c.byteSize);
            if (n > 4) ScanInto(f[4], c.stopBits);
            if (n > 5) ScanInto(f[5], c.flag);
            if (n > 6) ScanInto(f[6], c.timeDelay);
            if (n > 7) ScanInto(f[7], c.internalTimeDelay);
            if (n > 8) ScanInto(f[8], c.internalDelayPlace);
        }
        // Any number of fields may have changed, so whole blocks are sent instead of single
        // settings.
        if (Running()) SendChannelBlocks();
        Changed();
    }

    // In this and the setters below, the parameter index and the member pointer must name the same
    // setting, since SetChannelField stores through one and sends under the other. Channels are
    // numbered from 0.
    void SetBaudRate(std::int32_t channel, std::int32_t v) { SetChannelField(channel, kBaudRate, &SerialChannelSettings::baudRate, v); }
    void SetParity(std::int32_t channel, std::int32_t v) { SetChannelField(channel, kParity, &SerialChannelSettings::parity, v); }
    void SetByteSize(std::int32_t channel, std::int32_t v) { SetChannelField(channel, kByteSize, &SerialChannelSettings::byteSize, v); }
    void SetStopBits(std::int32_t channel, std::int32_t v) { SetChannelField(channel, kStopBits, &SerialChannelSettings::stopBits, v); }
    void SetTimeDelay(std::int32_t channel, float v) { SetChannelField(channel, kTimeDelay, &SerialChannelSettings::timeDelay, v); }
    void SetInternalTimeDelay(std::int32_t channel, float v) {
        SetChannelField(channel, kInternalTimeDelay, &SerialChannelSettings::internalTimeDelay, v);
    }
    void SetInternalDelayPlace(std::int32_t channel, std::int32_t v) {
        SetChannelField(channel, kInternalDelayPlace, &SerialChannelSettings::internalDelayPlace, v);
    }

    CsetParamS& Unit() { return m_unit; }

private:
    LRESULT OnServiceMode(WPARAM wParam, LPARAM) {
        m_unit.SetRunMode(static_cast<std::int16_t>(wParam));
        return 0;
    }

    void Changed() { SetModifiedFlag(); }

    // One setting's index and the closing 8, while the project runs.
    void Forward(std::int32_t index, double value) {
        // While stopped the value is only in s_, and SendGeneral delivers it at the next start.
        if (!Running()) return;
        m_unit.Param(index, value);
        m_unit.Param(kGroupEnd, 0);
    }

    // Stores one setting of one channel and sends it as a small group: SetBaudRate(2, 9600) sends
    // 10 with 2, 12 with 9600, then 8 with 0. T is deduced from both the member and the value, so
    // their types must be the same.
    template <class T>
    void SetChannelField(std::int32_t channel, std::int32_t index, T SerialChannelSettings::*field, T v) {
        // Keeps the array access below in bounds; a bad channel number changes nothing and doesn't
        // mark the control modified. The limit is ten, not the channel count, so channels not yet
        // in use can be prepared.
        if (channel < 0 || channel >= kSerialChannels) return;
        s_.channels[channel].*field = v;
        Changed();
        if (!Running()) return;
        // The channel number leads the group, as in SendChannelBlocks, because the setting's index
        // alone doesn't say which channel it belongs to.
        m_unit.Param(kSerialChannel, channel);
        m_unit.Param(index, static_cast<double>(v));
        m_unit.Param(kGroupEnd, 0);
    }

    // Sends the whole general group under a single closing 8. A new general setting has to be
    // added here too, or a value set while stopped would not reach the program at the start.
    void SendGeneral() {
        m_unit.Param(kChannelCount, s_.channelCount);
        m_unit.Param(kFollowFrequency, s_.followFrequency);
        m_unit.SetParameterText(kFileName, s_.fileName, 0.0);
        m_unit.Param(kMode, s_.mode);
        m_unit.Param(kExternalSync, s_.externalSync ? 1 : 0);
        m_unit.Param(kSyncChannel, s_.syncChannel);
        m_unit.Param(kSyncLevel, s_.syncLevel);
        m_unit.Param(kSyncFront, s_.syncFront);
        m_unit.Param(kGroupEnd, 0);
    }

    // The block of every serial channel in use (at most ten).
    void SendChannelBlocks() {
        // A count of 12 gives ten blocks, which keeps the index inside the arrays. With zero or a
        // negative count the loop doesn't run and no block is sent.
        const int count = std::min(s_.channelCount, kSerialChannels);
        for (int i = 0; i < count; ++i) {
            const SerialChannelSettings& c = s_.channels[i];
            m_unit.Param(kSerialChannel, i);
            m_unit.Param(kValue, s_.values[i]);
            m_unit.Param(kBaudRate, c.baudRate);
            m_unit.Param(kParity, c.parity);
            m_unit.Param(kByteSize, c.byteSize);
            m_unit.Param(kStopBits, c.stopBits);
            m_unit.Param(kFlag, c.flag);
            m_unit.Param(kTimeDelay, c.timeDelay);
            m_unit.Param(kInternalTimeDelay, c.internalTimeDelay);
            m_unit.Param(kInternalDelayPlace, c.internalDelayPlace);
            // Closes each block separately, before the next channel number is sent.
            m_unit.Param(kGroupEnd, 0);
        }
    }

    TelemetrySenderSettings s_;
    CParamSet m_unit;
};

// Routes WM_ORV_SERVICE_MODE to OnServiceMode, which passes the low 16 bits of wParam to the Unit
// control as its run mode.
ORV_BEGIN_MESSAGE_MAP(CORVTelemetrySenderCtrl, COrvBasicOle)
ORV_ON_MESSAGE(WM_ORV_SERVICE_MODE, &CORVTelemetrySenderCtrl::OnServiceMode)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVTelemetrySenderCtrl, COrvBasicOle)
ORV_ON(kSyncChannelPin, OnSyncChannel)
ORV_ON(kModePin, OnMode)
ORV_ON(kSendingPin, OnSending)
ORV_DISP_PROPERTY_EX(1, "ChannelQuantity", GetChannelQuantity, SetChannelQuantity)
ORV_DISP_PROPERTY_EX(2, "FileName", GetFileName, SetFileName)
ORV_DISP_PROPERTY_EX(3, "FollowFrequency", GetFollowFrequency, SetFollowFrequency)
ORV_DISP_PROPERTY_EX(4, "ExternalSynchronization", GetExternalSynchronization, SetExternalSynchronization)
ORV_DISP_PROPERTY_EX(5, "SynchroLevel", GetSynchroLevel, SetSynchroLevel)
ORV_DISP_PROPERTY_EX(6, "SynchroFront", GetSynchroFront, SetSynchroFront)
ORV_DISP_PROPERTY_EX(7, "Parameters", GetParameters, SetParameters)
ORV_DISP_METHOD(8, "SetBaudRate", SetBaudRate)
ORV_DISP_METHOD(9, "SetParity", SetParity)
ORV_DISP_METHOD(10, "SetByteSize", SetByteSize)
ORV_DISP_METHOD(11, "SetStopBits", SetStopBits)
ORV_DISP_METHOD(12, "SetTimeDelay", SetTimeDelay)
ORV_DISP_METHOD(13, "SetInternalTimeDelay", SetInternalTimeDelay)
ORV_DISP_METHOD(14, "SetInternalDelayPlace", SetInternalDelayPlace)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVTelemetrySenderCtrl)
