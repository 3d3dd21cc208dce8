// The OPC tag browser expanding a branch of 5,000 tags of the simulated host
// into its tree list: one level browsed, 5,000 rows inserted, 5,000 tags
// subscribed. Goal: under 1 s. Prints the best and the median of the rounds
// beside the goal.

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/opc/opctagsdlg.h"
#include "platform/opc/sim.h"
#include "platform/win/window.h"

namespace {

using namespace orv::opc;

constexpr int kLeaves = 5000;
constexpr int kRounds = 7;
constexpr double kGoalMs = 1000;
// A class id made up for this run, given to the one simulated server that BenchNetwork sets up.
constexpr Clsid kBenchClsid{0xBE7C0001, 0x0001, 0x0001, {1, 2, 3, 4, 5, 6, 7, 8}};

// Answers each prompt with OK and writes its text to stderr, so that no prompt waits for a user
// during the run.
class NoPrompts : public PromptService {
public:
    int show(orv::win::HWND, const std::string& text, const std::string&, unsigned) override {
        std::fprintf(stderr, "prompt: %s\n", text.c_str());
        return kIdOk;
    }
};

SimNetwork BenchNetwork() {
    SimNetwork net;
    SimBranch& big = net.Host("bench").Server("Bench.Sim.1", "Стенд на 5000 тегов", kBenchClsid).Branch("Big");
    // Items run from Tag0 to Tag4999, each holding its own index as a float.
    for (int i = 0; i < kLeaves; ++i) big.Item("Tag" + std::to_string(i), Variant(float(i)));
    return net;
}

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the QApplication is built, so the variable has to be set before
    // that; a value from the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    auto transport = std::make_shared<SimOpcHost>(BenchNetwork());
    CCommon model;
    NoPrompts prompts;
    COPCTagsTreeListDlg browser(model, prompts, TagBrowserServices{});
    auto host = std::make_shared<kelo::host>(transport, "bench");
    const auto servers = host->browse();
    // The rounds take servers.front(), so an empty listing ends the run here.
    if (servers.empty()) return 1;

    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
        using namespace orv::treelist;
        const HTREEITEM server = browser.AddServer(servers.front()->connect(), "bench", "Bench.Sim.1");
        // Expanding the server is left out of the timing: it has to come first, so that ChildNamed
        // can find the "Big" row.
        browser.tree().Send(TVM_EXPAND, TVE_EXPAND, server);
        const HTREEITEM branch = browser.ChildNamed(server, "Big");
        const auto start = std::chrono::steady_clock::now();
        browser.tree().Send(TVM_EXPAND, TVE_EXPAND, branch);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        // Counted after the clock has stopped. A round with any other number of rows ends the run
        // with 1, so no time is printed for a branch that was filled in part.
        int rows = 0;
        for (HTREEITEM n = browser.tree().GetNextItem(branch, TVGN_CHILD); n; n = browser.tree().GetNextItem(n, TVGN_NEXT))
            ++rows;
        if (rows != kLeaves) {
            std::fprintf(stderr, "only %d rows\n", rows);
            return 1;
        }
        browser.tree().Send(TVM_SELECTITEM, TVGN_CARET, server);
        browser.OnDisconnect();
        // Messages posted during the round are handled here, outside the timing, and not in the
        // next round.
        orv::win::processPostedMessages();
    }
    std::sort(times.begin(), times.end());
    // With 7 sorted times the index 7 / 2 is 3, the fourth one, which is the median.
    std::printf("expanding a branch of %d tags into the tag browser: best %.1f ms, median %.1f ms (goal: under %.0f ms)\n",
                kLeaves, times.front(), times[times.size() / 2], kGoalMs);
    return 0;
}
