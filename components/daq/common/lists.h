#pragma once
// What the DAQ device components share of the driver's lists and of their
// per-channel properties: reading a rate or gain list, finding a value in
// it, and the dispatch entry of a property that takes a channel number
// (Amplify, Atten).

#include <cstdint>
#include <span>
#include <vector>

#include "platform/com/dispatch.h"

namespace orv::daq {

// The most entries a list or a per-channel array keeps.
inline constexpr int kMaxListEntries = 100;

// A list getter of the driver: (type, number, step, value out).
using ListFn = int (*)(int, int, int, double*);

// A list as the device gives it: step 0, then step 1 until any answer but 0,
// at most kMaxListEntries entries. Empty when step 0 fails.
void ReadList(ListFn fn, int type, int device, std::vector<double>& list);

// The last position of the list holding exactly v; fallback when none does.
std::int32_t LastIndexOf(const std::vector<double>& list, double v, std::int32_t fallback);

// The entry at index, 0 outside the list.
double At(const std::vector<double>& list, std::int32_t index);

// A device's rates and gains as a component keeps them: the ADC and DAC
// rate lists with the positions of the rates set, the gain list with each
// ADC channel's position in it. The setters open the device (type, number),
// set, and close it again.
struct RatesAndGains {
    std::vector<double> adcRates, dacRates, gains;
    std::int32_t adcIndex = 0, dacIndex = 0;
    std::vector<std::int32_t> gainIndex;  // one per ADC channel

    // The gain of an ADC channel (from 1) of the device's channels; 0 for none.
    double Gain(std::int32_t channum, int channels) const;
    double AdcRate() const { return At(adcRates, adcIndex); }
    double DacRate() const { return At(dacRates, dacIndex); }

    // Sets an ADC channel's gain (from 1 to channels). The channel takes the
    // list's entry the device's gain lies within tolerance of (a share of the
    // entry); a gain of the list is asked again until the device comes that
    // near it, at most kMaxGainTries times in all.
    void SetGain(int type, int number, std::int32_t channum, int channels, double gain, double tolerance);
    // The rates set; the position moves to the rate the device took.
    void SetAdcRate(int type, int number, double rate);
    void SetDacRate(int type, int number, double rate);

    static constexpr int kMaxGainTries = 10;

private:
    void MatchGain(int channel, double set, double tolerance);
};

// The dispatch entry of a double property with a channel number as its
// parameter: get (channum), put (channum, value).
template <class C, double (C::*Get)(std::int32_t), void (C::*Set)(std::int32_t, double)>
struct ChannelProperty {
    static com::HRESULT get(com::Dispatch* self, std::span<const com::Variant> args, com::Variant* result,
                            unsigned* argError) {
        if (args.size() != 1) return com::DISP_E_BADPARAMCOUNT;
        const auto channel = args[0].to<std::int32_t>();
        if (!channel) {
            if (argError) *argError = 0;
            return com::DISP_E_TYPEMISMATCH;
        }
        const double v = (static_cast<C*>(self)->*Get)(*channel);
        if (result) *result = com::Variant(v);
        return com::S_OK;
    }
    static com::HRESULT put(com::Dispatch* self, std::span<const com::Variant> args, com::Variant*,
                            unsigned* argError) {
        if (args.size() != 2) return com::DISP_E_BADPARAMCOUNT;
        const auto channel = args[0].to<std::int32_t>();
        const auto value = args[1].to<double>();
        if (!channel || !value) {
            if (argError) *argError = channel ? 1 : 0;
            return com::DISP_E_TYPEMISMATCH;
        }
        (static_cast<C*>(self)->*Set)(*channel, *value);
        return com::S_OK;
    }
    static constexpr com::VarType params[] = {com::VT_I4, com::VT_EMPTY};
    static constexpr com::DispatchEntry entry(com::DispId id, const char* name) {
        return {id, name, com::MemberKind::Property, com::VT_R8, params, 1, &get, &put, nullptr};
    }
};

}  // namespace orv::daq
