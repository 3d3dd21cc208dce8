// The universal relay block: the program "RelayCommutation" switches the
// sixteen relays of a relay module; the component keeps their states, takes
// a combination of them on its pin and switches single relays, all or none
// through its members while the project runs.
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "components/daq/common/sheet.h"
#include "components/meters/common/frontend.h"

using namespace orv::proto;

namespace {

// The relays' combination as a number (bit n - 1: relay n).
constexpr orv::kit::In<float> kMask{{.id = 1, .name = "Маска", .comment = "Значение маски состояния реле"}};
constexpr const orv::kit::PinHandle* kPins[] = {&kMask};

// All sixteen states are kept from this version of the properties on; older
// data holds the first fourteen.
constexpr std::uint32_t kSixteenSince = 0x30001;

// The version written here is the constant ExchangeRelays tests against, so the two move together
// when the stored layout grows.
constexpr orv::kit::Shape kShape{.displayName = "Коммутационный блок", .sides = {.left = true, .bottom = true},
                                 .width = 115, .height = 45, .version = kSixteenSince, .serverClient = true,
                                 .layout = kPins};

constexpr int kRelays = 16;
// Data older than kSixteenSince holds this many states; relays 15 and 16 then stay as they were
// before loading, which is zero in a new component.
constexpr int kOldRelays = 14;
// Relay 1 is switched on by parameter 30 and off by parameter 10, relay 16 by 45 and 25, so the
// two ranges (30 to 45 and 10 to 25) never overlap.
constexpr int kRelayOnBase = 29, kRelayOffBase = 9;  // parameter n + base switches relay n

}  // namespace

// Holds the relay states as last commanded or loaded; nothing here reads them back from the
// module. Single commands go out as their own parameters, a combination through SendParams.
// SetRele, Reset and Set do nothing while the project is stopped, whereas SetCombination and
// SetDeviceNum store their value in either state.
class COrvUniCommBlockCtrl : public CUnitFrontEnd {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    COrvUniCommBlockCtrl() : CUnitFrontEnd(kShape, "RelayCommutation", 20) {}

    // The number is clamped, not rejected: 0 reads relay 1 and 20 reads relay 16. SetRele, by
    // contrast, ignores numbers outside 1 to 16.
    std::int32_t GetRele(std::int32_t num) { return m_states[static_cast<std::size_t>(std::clamp(num, 1, kRelays) - 1)]; }
    void SetRele(std::int32_t num, std::int32_t value) {
        // Outside a run the call is dropped whole: neither the stored state nor the modified flag
        // changes.
        if (!Running() || num < 1 || num > kRelays) return;
        if (value != 0)
            Param(num + kRelayOnBase, 0.0);
        else
            Param(num + kRelayOffBase, 1.0);
        // The value is kept as given, so writing 5 switches the relay on and reads back as 5;
        // GetCombination only tests for nonzero.
        m_states[static_cast<std::size_t>(num - 1)] = value;
        SetModifiedFlag();
    }
    void Reset() {
        if (!Running()) return;
        // One parameter covers all sixteen relays; the array is then filled to match, so
        // Combination reads 0 afterwards.
        Param(2, 0.0);
        m_states.fill(0);
    }
    void Set() {
        if (!Running()) return;
        Param(1, 0.0);
        // With every state at 1, Combination reads 65535.
        m_states.fill(1);
    }
    // Packs the states with relay 1 in the lowest bit: relays 1 and 3 on give 1 + 4 = 5. Sixteen
    // bits at most are set, so the result is never negative.
    std::int32_t GetCombination() {
        std::int32_t bits = 0;
        for (int i = 0; i < kRelays; ++i)
            if (m_states[static_cast<std::size_t>(i)]) bits |= 1 << i;
        return bits;
    }
    void SetCombination(std::int32_t bits) {
        // Bits above the sixteenth are ignored. A value of 6 sets relays 2 and 3 and clears the
        // other fourteen.
        for (int i = 0; i < kRelays; ++i) m_states[static_cast<std::size_t>(i)] = (bits >> i) & 1;
        // The states must be stored before this call, because SendFields builds the combination
        // from the array.
        SendParams();
        SetModifiedFlag();
    }
    std::int32_t GetDeviceNum() { return m_device; }
    void SetDeviceNum(std::int32_t device) {
        m_device = device;
        SendParams();
        SetModifiedFlag();
    }

    void OnMask(float v) {
        // A float holds whole numbers exactly up to 2^24, so each sixteen-bit mask arrives on the
        // pin without loss. Masks arriving outside a run leave the stored states alone.
        if (Running()) SetCombination(TruncToInt(v));
    }

    // The relays' states, each under "Состояние", then the device.
    void ExchangeRelays(CPropExchange* px) {
        if (px->GetVersion() < 0x10000) return;
        const int kept = px->GetVersion() >= kSixteenSince ? kRelays : kOldRelays;
        // All states share one stored name, so only the order of this loop ties a value to its
        // relay. Changing the order or the count for an existing version would shift the values
        // that follow, the device number included.
        for (int i = 0; i < kept; ++i) px->Exchange("Состояние", m_states[static_cast<std::size_t>(i)], 0);
        px->Exchange("Номер сигнального процессора", m_device, 0);
    }

    // Reads Rele(num) for callers that come through the dispatch table. It takes exactly one
    // argument, convertible to an integer, and leaves the range to GetRele, which clamps it.
    static orv::com::HRESULT ReleGet(orv::com::Dispatch* self, std::span<const orv::com::Variant> args,
                                     orv::com::Variant* result, unsigned* argError) {
        if (args.size() != 1) return orv::com::DISP_E_BADPARAMCOUNT;
        const auto num = args[0].to<std::int32_t>();
        if (!num) {
            if (argError) *argError = 0;
            return orv::com::DISP_E_TYPEMISMATCH;
        }
        if (result) *result = orv::com::Variant(static_cast<COrvUniCommBlockCtrl*>(self)->GetRele(*num));
        return orv::com::S_OK;
    }
    // Writes Rele(num) = value: the relay number comes first, the new value second. S_OK only
    // means that the arguments converted; SetRele still ignores the write outside a run or for a
    // number out of range.
    static orv::com::HRESULT RelePut(orv::com::Dispatch* self, std::span<const orv::com::Variant> args,
                                     orv::com::Variant*, unsigned* argError) {
        if (args.size() != 2) return orv::com::DISP_E_BADPARAMCOUNT;
        const auto num = args[0].to<std::int32_t>();
        const auto value = args[1].to<std::int32_t>();
        if (!num || !value) {
            // Reports the position of the argument that failed to convert: 1 when only the value
            // is bad, 0 when the number is, even if both are.
            if (argError) *argError = num ? 1 : 0;
            return orv::com::DISP_E_TYPEMISMATCH;
        }
        static_cast<COrvUniCommBlockCtrl*>(self)->SetRele(*num, *value);
        return orv::com::S_OK;
    }

protected:
    // The two fields that describe the whole block: the device, then all relays as one number.
    // Single switching in SetRele uses other parameter numbers.
    void SendFields() override {
        Param(0, m_device);
        Param(3, GetCombination());
    }

private:
    // The relay modules of the channel list: "OrvM2 №n", "OrvM5 №n" (n: the high half of the channel id).
    LRESULT OnEditSettings(WPARAM, LPARAM) {
        std::vector<std::string> devices;
        std::set<std::string> seen;
        for (const auto& c : m_inChannels) {
            // The device type sits in bits 8 to 15 and the number in bits 16 to 31: id 0x00020A00
            // gives type 10, number 2, hence "OrvM2 №2".
            const int type = (c.channelId >> 8) & 0xFF;
            const int number = (c.channelId >> 16) & 0xFFFF;
            const char* model = type == 10 ? "OrvM2" : type == 19 ? "OrvM5" : nullptr;
            if (!model) continue;
            std::string entry = std::string(model) + " №" + std::to_string(number);
            // A module contributes many channels with the same type and number; the set lets its
            // entry in once, and the vector keeps the order of first appearance.
            if (seen.insert(entry).second) devices.push_back(std::move(entry));
        }
        const int chosen =
            orv::daq::ChooseOnSheet(widget(), "Коммутационный блок", "Номер сигнального процессора", devices, m_device);
        // A negative result or an unchanged choice leaves the project unmodified.
        if (chosen >= 0 && chosen != m_device) {
            m_device = chosen;
            SetModifiedFlag();
        }
        return 1;
    }

    // Relay n is at index n - 1; any nonzero value means on.
    std::array<std::int32_t, kRelays> m_states{};
    std::int32_t m_device = 0;
};

namespace {
// The list holds the one index parameter, the relay number, and ends with VT_EMPTY.
constexpr orv::com::VarType kReleParams[] = {orv::com::VT_I4, orv::com::VT_EMPTY};
// Rele takes an index, so it is described by hand with its own getter and setter. The entry stands
// after the class because it takes the addresses of its static members.
constexpr orv::com::DispatchEntry kRele{1, "Rele", orv::com::MemberKind::Property, orv::com::VT_I4, kReleParams, 1,
                                        &COrvUniCommBlockCtrl::ReleGet, &COrvUniCommBlockCtrl::RelePut, nullptr};
}  // namespace

ORV_BEGIN_MESSAGE_MAP(COrvUniCommBlockCtrl, CUnitFrontEnd)
ORV_ON_MESSAGE(WM_ORV_EDIT_SETTINGS, &COrvUniCommBlockCtrl::OnEditSettings)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvUniCommBlockCtrl, CUnitFrontEnd)
::orv::kit::Member{kRele},
ORV_DISP_METHOD(2, "Reset", Reset)
ORV_DISP_PROPERTY_EX(3, "Combination", GetCombination, SetCombination)
ORV_DISP_METHOD(4, "Set", Set)
ORV_DISP_PROPERTY_EX(5, "DeviceNum", GetDeviceNum, SetDeviceNum)
ORV_ON(kMask, OnMask)
ORV_EXCHANGE(ExchangeRelays)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvUniCommBlockCtrl)
