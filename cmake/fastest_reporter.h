#pragma once
// The benchmarks' console reporter that also keeps the fastest repetition of
// each run, by its name ("RawFft/n:131072"), for the ratios a bench prints
// beside its goals: on a busy machine run with --benchmark_repetitions=10
// --benchmark_enable_random_interleaving=true.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace orv::bench {

class FastestRuns : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
            const auto [it, added] = fastest_.emplace(r.run_name.str(), r.GetAdjustedRealTime());
            if (!added) it->second = std::min(it->second, r.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The fastest time of run a over that of run b; 0 when either is missing.
    double Ratio(const std::string& a, const std::string& b) const {
        const auto x = fastest_.find(a), y = fastest_.find(b);
        return x != fastest_.end() && y != fastest_.end() && y->second > 0 ? x->second / y->second : 0;
    }

private:
    std::map<std::string, double> fastest_;
};

}  // namespace orv::bench
