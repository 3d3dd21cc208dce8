// The tree-list store against QTreeWidget: appending 100,000 rows and
// inserting 10,000 rows in sorted order. The row list must not be rebuilt
// from the insertion point for every new row.

#include "host/treelist/treelist.h"

#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>

namespace {

using namespace orv::treelist;

class Owner : public orv::win::Window {};

// The fixed seed gives the same texts on every call, so both controls are measured on equal rows,
// and the 10,000 texts are the first of the 100,000. Zero-padding to six digits, as in "Channel
// 000042", makes text order equal number order. Values can repeat.
std::vector<QString> randomTexts(int n) {
  std::mt19937 rng(12345);
  std::uniform_int_distribution<int> d(0, 999999);
  std::vector<QString> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) out.push_back(QStringLiteral("Channel %1").arg(d(rng), 6, 10, QChar('0')));
  return out;
}

void insertAll(TreeList& tl, const std::vector<QString>& texts, HTREEITEM where) {
  for (const QString& t : texts) {
    TVINSERTSTRUCTW ins;
    ins.hParent = TVI_ROOT;
    ins.hInsertAfter = where;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = wstr(t);
    benchmark::DoNotOptimize(orv::win::SendMessage(tl.handle(), TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  }
}

// Creating the control counts towards the time, destroying it does not; the owner window is made
// once, outside the loop.
void run(benchmark::State& state, int n, HTREEITEM where) {
  const std::vector<QString> texts = randomTexts(n);
  Owner owner;
  owner.create(0, {0, 0, 400, 400}, 0);
  for (auto _ : state) {
    TreeList tl;
    tl.createControl(owner.handle(), TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, {0, 0, 400, 400}, 1);
    insertAll(tl, texts, where);
    // Every row is a root item and so has a row of its own; any other count marks the run as
    // failed.
    if (orv::win::SendMessage(tl.handle(), TLM_GETROWCOUNT) != n) state.SkipWithError("rows missing");
    state.PauseTiming();
    tl.destroy();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * n);
}

void BM_TreeList_Append100k(benchmark::State& state) { run(state, 100000, TVI_LAST); }
void BM_TreeList_SortedInsert10k(benchmark::State& state) { run(state, 10000, TVI_SORT); }

void BM_QTreeWidget_Append100k(benchmark::State& state) {
  const std::vector<QString> texts = randomTexts(100000);
  for (auto _ : state) {
    QTreeWidget tree;
    tree.resize(400, 400);
    for (const QString& t : texts) {
      // The tree takes ownership of the item when it is added, and clear() below deletes it.
      auto* item = new QTreeWidgetItem(QStringList{t});
      tree.addTopLevelItem(item);
    }
    // Teardown is kept out of the time, as in run().
    state.PauseTiming();
    tree.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 100000);
}

void BM_QTreeWidget_SortedInsert10k(benchmark::State& state) {
  const std::vector<QString> texts = randomTexts(10000);
  for (auto _ : state) {
    QTreeWidget tree;
    tree.resize(400, 400);
    // Sorting is switched on before the rows arrive, so each one is placed in order as it is
    // added, the counterpart of TVI_SORT.
    tree.setSortingEnabled(true);
    tree.sortByColumn(0, Qt::AscendingOrder);
    for (const QString& t : texts) tree.addTopLevelItem(new QTreeWidgetItem(QStringList{t}));
    state.PauseTiming();
    tree.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

BENCHMARK(BM_TreeList_Append100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTreeWidget_Append100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeList_SortedInsert10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QTreeWidget_SortedInsert10k)->Unit(benchmark::kMillisecond);

// Prints the usual table and then each tree-list time as a ratio of QTreeWidget's.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // These benchmarks take no arguments, so the name is the plain function name that main looks
    // up. Both sides of a pair use milliseconds, which lets the times be divided directly.
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  // Must come before QApplication, which picks its platform plugin when constructed. A value set
  // by the caller is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const std::pair<const char*, const char*> pairs[] = {
      {"BM_TreeList_Append100k", "BM_QTreeWidget_Append100k"},
      {"BM_TreeList_SortedInsert10k", "BM_QTreeWidget_SortedInsert10k"}};
  for (const auto& [ours, theirs] : pairs) {
    // A benchmark filter can leave out either side, and then no ratio is printed. With 50 ms
    // against 100 ms the line shows 0.50; below 1 the tree list is faster.
    if (reporter.times.count(ours) && reporter.times.count(theirs) && reporter.times[theirs] > 0)
      std::printf("%-30s %6.2f x QTreeWidget\n", ours, reporter.times[ours] / reporter.times[theirs]);
  }
  return 0;
}
