// The report's filling of a text template: 1 MB of text holding the
// placeholders of 1,000 variables, filled in one pass over the text (goal:
// under 0.5 s), beside a scan of the whole text for each variable in turn, the
// way the filling once went.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "components/io/OrvReport/reportcore.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kVariables = 1000;
constexpr std::size_t kTemplateBytes = 1 << 20;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

template <class F>
double Median(F&& f) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        f();
        times.push_back(Seconds(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Every variable's placeholder replaced by a search through the whole text.
std::string ScanPerVariable(std::string text, const orv::report::Store& store) {
    for (const auto& v : store.variables()) text = orv::report::ReplacePlaceholder(text, v.name, v.value);
    return text;
}

}  // namespace

int main() {
    orv::report::Store store;
    for (int i = 0; i < kVariables; ++i) store.set("Var" + std::to_string(i), std::to_string(i * 0.5));
    std::string templ;
    for (int i = 0; templ.size() < kTemplateBytes; ++i)
        templ += "Измерение " + std::to_string(i) + ": &Var" + std::to_string(i % kVariables) + "/& В; & остаток строки\n";

    std::size_t size = 0;
    const double onePass = Median([&] { size = orv::report::Fill(templ, store, true).size(); });
    std::string scanned;
    const double scans = Median([&] { scanned = ScanPerVariable(templ, store); });
    std::printf("report: a %zu KB template with %d variables filled in %.3f s in one pass (goal: under 0.5 s)\n",
                templ.size() >> 10, kVariables, onePass);
    std::printf("report: the same with a scan of the text per variable: %.3f s (%.0f times the one pass)\n", scans,
                scans / onePass);
    return size == 0 ? 1 : 0;
}
