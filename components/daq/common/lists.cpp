/*
 * Reads the driver's rate and gain lists and keeps positions in them in step with what the device
 * reports it took. Each setter opens the device, makes the request, looks the answer up in the
 * list and closes the device. Rates must match an entry exactly and gains within a tolerance; an
 * answer that matches nothing leaves the position as it was.
 */
#include "components/daq/common/lists.h"

#include <algorithm>
#include <cmath>

#include "platform/daqlib/daqlib.h"

namespace orv::daq {

// Appends to the list, so entries already there stay and count towards the limit.
void ReadList(ListFn fn, int type, int device, std::vector<double>& list) {
    double v = 0;
    if (fn(type, device, 0, &v) != DQ_OK) return;
    list.push_back(v);
    while (static_cast<int>(list.size()) < kMaxListEntries && fn(type, device, 1, &v) == DQ_OK) list.push_back(v);
}

std::int32_t LastIndexOf(const std::vector<double>& list, double v, std::int32_t fallback) {
    // Searches from the end, so 20 in {10, 20, 20} gives 2. Testing before the decrement keeps the
    // unsigned index from wrapping.
    for (std::size_t i = list.size(); i-- > 0;)
        if (list[i] == v) return static_cast<std::int32_t>(i);
    return fallback;
}

double At(const std::vector<double>& list, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < list.size() ? list[std::size_t(index)] : 0.0;
}

double RatesAndGains::Gain(std::int32_t channum, int channels) const {
    if (channum < 1 || channum > channels || static_cast<std::size_t>(channum) > gainIndex.size()) return 0;
    return At(gains, gainIndex[std::size_t(channum - 1)]);
}

void RatesAndGains::MatchGain(int channel, double set, double tolerance) {
    // Written as a negation so that NaN is refused too.
    if (!(set > 0) || static_cast<std::size_t>(channel) >= gainIndex.size()) return;
    // There is no break, so the last entry in range wins. With tolerance 0.05 an answer of 9.8
    // matches entry 10, being 0.2 away where less than 0.5 is needed.
    for (std::size_t i = 0; i < gains.size(); ++i)
        if (std::fabs(gains[i] - set) < tolerance * gains[i]) gainIndex[std::size_t(channel)] = static_cast<std::int32_t>(i);
}

void RatesAndGains::SetGain(int type, int number, std::int32_t channum, int channels, double gain, double tolerance) {
    if (channum < 1 || channum > channels || DqOpen(type, number) != DQ_OK) return;
    const int channel = channum - 1;
    double set = 0;
    DqSetAmpADC(type, number, channel, gain, &set);
    MatchGain(channel, set, tolerance);
    // A gain of the list is asked again until the device comes near it, a bounded number of times.
    const bool listed = std::find(gains.begin(), gains.end(), gain) != gains.end();
    // Counting starts at 1 because the request above was the first, which makes ten at most.
    for (int tries = 1; listed && tries < kMaxGainTries && std::fabs(set - gain) > tolerance * gain; ++tries) {
        // Cleared so that the previous answer is not matched again if the driver writes none.
        set = 0;
        DqSetAmpADC(type, number, channel, gain, &set);
        MatchGain(channel, set, tolerance);
    }
    DqClose(type, number);
}

void RatesAndGains::SetAdcRate(int type, int number, double rate) {
    if (DqOpen(type, number) != DQ_OK) return;
    double set = 0;
    if (DqSetFreqADC(type, number, rate, &set) == DQ_OK) adcIndex = LastIndexOf(adcRates, set, adcIndex);
    DqClose(type, number);
}

void RatesAndGains::SetDacRate(int type, int number, double rate) {
    if (DqOpen(type, number) != DQ_OK) return;
    double set = 0;
    if (DqSetFreqDAC(type, number, rate, &set) == DQ_OK) dacIndex = LastIndexOf(dacRates, set, dacIndex);
    DqClose(type, number);
}

}  // namespace orv::daq
