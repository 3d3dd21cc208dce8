// Closing a project against opening it: projects of 1,000, 5,000 and 10,000
// test components (twin pairs with a link from every pair to the next) are
// loaded and closed, each five times; the medians are printed with the goals:
// closing 10,000 takes no longer than loading them, and closing grows
// linearly (10,000 cost at most about ten times 1,000).
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "host/app/hugepageheap.h"
#include "loadtest.h"
#include "platform/registry/store.h"
#include "platform/win/window.h"

using namespace loadtest;

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Times {
    double load = 0, close = 0;  // milliseconds, medians
};

Times measure(int n) {
    using clock = std::chrono::steady_clock;
    TempFolder folder;
    const std::string file = folder.file("close.cvp");
    writeFile(file, chainProject(n));
    std::vector<double> loads, closes;
    for (int round = 0; round < 5; ++round) {
        auto stage = std::make_unique<Stage>();
        orv::registry::Store::instance().NewTurn();
        const auto t0 = clock::now();
        if (!stage->loader.OpenProjectXml(file)) {
            std::fprintf(stderr, "close_bench: the project of %d did not load\n", n);
            return {-1, -1};
        }
        const auto t1 = clock::now();
        orv::win::processPostedMessages();
        const auto t2 = clock::now();
        // What closing the project does with the components: every control
        // closes, and the messages it posts to its peers are handled.
        stage->model.RemoveAllRecords();
        orv::win::processPostedMessages();
        stage.reset();
        const auto t3 = clock::now();
        loads.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        closes.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
    }
    return {median(loads), median(closes)};
}

}  // namespace

int main(int argc, char** argv) {
    orv::app::StartWithHugePageHeap(argv);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string error;
    if (!registerTestComponents(&error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    orv::registry::Store::instance().CheckOncePerTurn(true);
    const int sizes[] = {1000, 5000, 10000};
    Times t[3];
    std::printf("Closing a project against loading it (medians of five, ms):\n");
    for (int i = 0; i < 3; ++i) {
        t[i] = measure(sizes[i]);
        if (t[i].load < 0) return 1;
        std::printf("  %6d components   load %8.1f   close %8.1f   (%.2f us a component)\n", sizes[i], t[i].load,
                    t[i].close, 1000.0 * t[i].close / sizes[i]);
    }
    std::printf("  close of 10,000 / load of 10,000   %5.2f   (goal <= 1)\n", t[2].close / t[2].load);
    std::printf("  close 5,000 / close 1,000          %5.2f   (linear: 5)\n", t[1].close / t[0].close);
    std::printf("  close 10,000 / close 1,000         %5.2f   (linear: 10; the square would be 100)\n",
                t[2].close / t[0].close);
    // Closing takes the same steps for every component; what a step costs
    // rises while the records it frees outgrow the processor's caches, as
    // loading's steps do.
    std::printf("  load 10,000 / load 1,000           %5.2f   (for comparison)\n", t[2].load / t[0].load);
    return 0;
}
