// "STA_LTA": the event detector of the event detector component. One channel
// (a scalar signal) or three (a vector) pass a band filter; the short-term to
// long-term average ratio of their absolute values, summed over the channels,
// starts an event above the threshold and ends it when it has died down.
//   0 signal type (1 scalar, 3 vector); 2, 3, 4 the X, Y, Z channel positions;
//   6, 7 the band's lower and upper frequency (Hz; 0 leaves that edge out);
//   8, 9 the short and the long average (seconds); 10 the threshold;
//   11 keep a virtual channel of the ratio ("STA/LTA " and the X channel's
//   name); 12 a results file and 14 a log (kept as asked, nothing written);
//   17 apply: the detector is made anew with the settings and reports them.
// The virtual channel carries the detection value (the summed ratios less
// one for each channel past the first).
// Results: (1, {1}, 0) at an event's start and (0, {0}, 0) at its end; after
// each apply the settings, one result each: (0, {type}, 1), the channels on
// 2 to 4 and the five numbers on 6 to 10. The averages are taken at a rate cut
// down so that the long one fits the detector's history.

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "platform/dataserver/session.h"
#include "platform/dsp/iir_filters.h"
#include "platform/dsp/sta_lta.h"
#include "platform/unit/program.h"
#include "platform/unit/programs/meterprogram.h"
#include "platform/unit/programs/reading.h"

namespace orv::unit {
namespace {

namespace dsp = corvane::dsp;

// Samples of the averaged signal processed at a time.
constexpr int kBlock = 10;
// The longest history the averages may take of the detector's.
constexpr double kHistory = 20000;

class StaLta : public Program {
public:
    int setParameter(Context& ctx, int index, double value) override {
        if (!std::isfinite(value)) {
            ctx.fail("parameter " + std::to_string(index) + " must be a number");
            return kRefused;
        }
        switch (index) {
        case 0: type_ = value == 1 ? 1 : 3; return kOk;
        case 2:
        case 3:
        case 4:
            if (value < 0) {
                ctx.fail("a channel position cannot be negative");
                return kRefused;
            }
            channels_[std::size_t(index - 2)] = int(value);
            return kOk;
        case 6: low_ = float(value); return kOk;
        case 7: high_ = float(value); return kOk;
        case 8:
        case 9:
            if (!(value > 0)) {
                ctx.fail("an average's duration must be above 0");
                return kRefused;
            }
            (index == 8 ? sta_ : lta_) = float(value);
            return kOk;
        case 10: threshold_ = float(value); return kOk;
        case 11: virtualChannel_ = value != 0; return kOk;
        case 12: resultsFile_ = value != 0; return kOk;
        case 14: log_ = value != 0; return kOk;
        case 17:
            detector_.reset();  // made anew at the next step
            if (!virtualChannel_) output_.drop(ctx);
            report(ctx);
            return kOk;
        default: return kUnknownIndex;
        }
    }

    void stop(Context& ctx) override { output_.drop(ctx); }

    void step(Context& ctx) override {
        dataserver::Session* server = ctx.server();
        if (!server) return;
        const int used = type_ == 1 ? 1 : 3;
        if (!detector_ && !make(ctx, *server, used)) return;
        // New samples of each channel: filtered, then their absolute values averaged in groups.
        for (int c = 0; c < used; ++c) {
            Lane& lane = *lanes_[std::size_t(c)];
            double last = 0;
            if (!lane.stream.read(*server, channels_[std::size_t(c)], fresh_, last)) return;
            if (fresh_.empty()) continue;
            if (lane.filter.IsReady()) lane.filter.Filter(fresh_.data(), int(fresh_.size()));
            for (float v : fresh_) {
                lane.sum += std::isfinite(v) ? std::fabs(v) : 0.0;
                if (++lane.count == decimation_) {
                    lane.averaged.push_back(float(lane.sum / decimation_));
                    lane.sum = 0;
                    lane.count = 0;
                }
            }
            lastTime_ = last;
        }
        std::array<float*, 3> blocks{};
        std::vector<float> ratios;
        while (std::all_of(lanes_.begin(), lanes_.begin() + used,
                           [](const auto& l) { return l->averaged.size() >= std::size_t(kBlock); })) {
            for (int c = 0; c < used; ++c) {
                auto& a = lanes_[std::size_t(c)]->averaged;
                std::copy(a.begin(), a.begin() + kBlock, block_[std::size_t(c)].begin());
                a.erase(a.begin(), a.begin() + kBlock);
                blocks[std::size_t(c)] = block_[std::size_t(c)].data();
            }
            detector_->Process(blocks.data());
            if (virtualChannel_) {
                const float* s = detector_->Summary().Data() + detector_->Channel(0).WindowOffset();
                ratios.insert(ratios.end(), s, s + kBlock);
            }
            for (bool start : events_) ctx.emitResult({start ? 1 : 0, {start ? 1.0f : 0.0f}, 0, false});
            events_.clear();
        }
        if (virtualChannel_ && !ratios.empty())
            output_.write(ctx, "STA/LTA " + server->channelName(channels_[0]), "", rate_, lastTime_, ratios);
    }

private:
    struct Lane {
        ChannelStream stream;
        dsp::CIirFiltrBand filter;
        double sum = 0;
        int count = 0;
        std::deque<float> averaged;
    };

    // The detector for the channels' rate: the averages in samples of the
    // averaged signal, the band filter of each lane.
    bool make(Context& ctx, dataserver::Session& server, int used) {
        const double f = server.frequency(channels_[0]);
        if (!(f > 0)) return false;
        for (int c = 1; c < used; ++c)
            if (server.frequency(channels_[std::size_t(c)]) != f) {
                ctx.fail("the three channels must have one rate");
                return false;
            }
        decimation_ = std::max(1, int(std::ceil((sta_ + lta_) * f / kHistory)));
        rate_ = f / decimation_;
        const int sta = std::max(1, int(std::lround(sta_ * rate_)));
        const int lta = std::max(sta + 1, int(std::lround(lta_ * rate_)));
        auto detector = std::make_unique<dsp::CDetectorShiftSTA_LTA>();
        if (!detector->Create(kBlock, used, sta, lta, 1)) {
            ctx.fail("the averages do not fit the detector");
            return false;
        }
        detector->SetTriggerLevel(threshold_);
        detector->SetPoster([this](dsp::OwnerWindow, unsigned message, std::uintptr_t, std::intptr_t) {
            events_.push_back(message == dsp::WM_ORV_EVENT_START);
        });
        for (int c = 0; c < 3; ++c) {
            lanes_[std::size_t(c)] = std::make_unique<Lane>();
            Lane& lane = *lanes_[std::size_t(c)];
            float r = float(f);
            lane.filter.Create(&r);
            const bool band = lane.filter.SetBand(dsp::IirBandPass, low_, high_);
            if (!band && c == 0) ctx.fail("the band filter cannot be made: " + lane.filter.GetError());
            block_[std::size_t(c)].assign(kBlock, 0.0f);
        }
        detector_ = std::move(detector);
        return true;
    }

    void report(Context& ctx) {
        ctx.emitResult({0, {float(type_)}, 1, false});
        for (int c = 0; c < 3; ++c) ctx.emitResult({0, {float(channels_[std::size_t(c)])}, 2 + c, false});
        const float numbers[] = {low_, high_, sta_, lta_, threshold_};
        for (int i = 0; i < 5; ++i) ctx.emitResult({0, {numbers[i]}, 6 + i, false});
    }

    int type_ = 1;
    std::array<int, 3> channels_{};
    float low_ = 1.0f, high_ = 10.0f, sta_ = 5.0f, lta_ = 100.0f, threshold_ = 3.0f;
    bool virtualChannel_ = false, resultsFile_ = false, log_ = false;

    std::unique_ptr<dsp::CDetectorShiftSTA_LTA> detector_;
    std::array<std::unique_ptr<Lane>, 3> lanes_;
    std::array<std::vector<float>, 3> block_;
    std::vector<float> fresh_;
    std::vector<bool> events_;
    int decimation_ = 1;
    double rate_ = 0, lastTime_ = 0;
    VirtualOutput output_;
};

}  // namespace
}  // namespace orv::unit

ORV_UNIT_PROGRAM(orv::unit::StaLta, "STA_LTA")
