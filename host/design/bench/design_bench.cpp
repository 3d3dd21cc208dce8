// Frame and pick times of the design page: the scene of a page with many
// blocks and links at the zoom steps (culling and levels of detail), the
// pick of a point, and, where the platform has OpenGL (xvfb-run), the drawn
// frame. Goal: 10,000 blocks and 10,000 links pan and zoom at 60 frames/s.

#include <benchmark/benchmark.h>

#include <QAbstractScrollArea>
#include <QApplication>

#include <map>
#include <memory>

#include "framework/orvbasicole.h"
#include "host/design/designview.h"
#include "platform/win/window.h"

using namespace orv::design;
using namespace orv::proto;

namespace {

class Block : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "CV.Block.1") == -1) return -1;
        SetStandardSize(62, 52, 62, 52, true);
        return 0;
    }
};
ORV_BEGIN_MESSAGE_MAP(Block, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &Block::OnCreate)
ORV_END_MESSAGE_MAP()

class Classes : public ComponentClasses {
public:
    orv::com::Guid clsid = orv::com::Guid::create();
    std::optional<std::string> progIdFromClsid(const orv::com::Guid& c) override {
        return c == clsid ? std::optional<std::string>("CV.Block.1") : std::nullopt;
    }
    orv::com::Ref<COleControl> create(const orv::com::Guid& c) override {
        return c == clsid ? orv::com::Ref<COleControl>(new Block) : orv::com::Ref<COleControl>();
    }
};

// A page of blocks in a grid, 120 x 80 apart, and links between neighbours.
struct Page {
    CCommon model;
    orv::pages::PageContext context{model};
    Classes classes;
    orv::win::Window frame;
    std::unique_ptr<CCorvane2View> view;

    Page(int blocks, int links) {
        model.SetComponentClasses(&classes);
        frame.create(0, {0, 0, 1280, 800}, 0, "bench");
        view = std::make_unique<CCorvane2View>(context);
        view->Create(frame.handle(), nullptr);
        view->OnClientResized(1280, 800);
        const int columns = 100;
        std::vector<int> index;
        model.loading = true;
        for (int i = 0; i < blocks; ++i) {
            const int k = model.CreateComponentFromFile(view.get(), false, "CV.Block.1", orv::com::Guid::create(),
                                                        classes.clsid);
            ComponentRecord& r = *model.Record(k);
            const int left = (i % columns) * 120 - columns * 60, top = (i / columns) * 80 - (blocks / columns) * 40;
            r.SetPin(1, "In", "Вход", 0, 0.5f, PIN_INPUT, 1, 0, false, false);
            r.SetPin(2, "Out", "Выход", 1, 0.5f, PIN_OUTPUT, 2, 0, false, false);
            r.rect = r.startRect = {left, top, left + 62, top + 52};
            r.caption = "Блок " + std::to_string(i);
            model.SetUniqueIdent(k, std::int32_t(r.control->handle()));
            index.push_back(k);
        }
        model.loading = false;
        for (int l = 0; l < links && blocks > 1; ++l) {
            const int a = index[std::size_t(l % blocks)], b = index[std::size_t((l * 7 + 1) % blocks)];
            if (a == b) continue;
            model.BeginLink(a, 2);
            if (!model.CreateLink(a, b, 1) && model.linking) model.linking = false;
        }
        // Something selected: its links are numbered.
        model.selection.push_back(index[0]);
        model.Record(index[0])->selected = true;
    }
};

// The pages built so far, kept between benchmarks; emptied before the
// application object goes, since a page holds windows and widgets.
std::map<std::pair<int, int>, std::unique_ptr<Page>>& Pages() {
    static std::map<std::pair<int, int>, std::unique_ptr<Page>> pages;
    return pages;
}

Page& PageOf(int blocks, int links) {
    auto& p = Pages()[{blocks, links}];
    if (!p) p = std::make_unique<Page>(blocks, links);
    return *p;
}

void SetZoom(CCorvane2View& view, int step) {
    while (view.zoomStep() < step) view.OnMouseWheel(0, 120, 640, 400);
    while (view.zoomStep() > step) view.OnMouseWheel(0, -120, 640, 400);
}

// Building the frame's scene (what every pan or zoom step costs before drawing).
void BM_Frame(benchmark::State& state) {
    Page& page = PageOf(int(state.range(0)), int(state.range(1)));
    SetZoom(*page.view, int(state.range(2)));
    CGlRenderer& renderer = *page.view->renderer();
    int pan = 0;
    for (auto _ : state) {
        renderer.SetPan(float(pan++ % 200), 0);  // a pan on every frame
        renderer.Render(true);
        benchmark::DoNotOptimize(renderer.frame().items.size());
    }
    state.counters["drawn"] = renderer.counters().drawn;
    state.counters["items"] = double(renderer.frame().items.size());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Pick(benchmark::State& state) {
    Page& page = PageOf(int(state.range(0)), int(state.range(1)));
    SetZoom(*page.view, int(state.range(2)));
    CGlRenderer& renderer = *page.view->renderer();
    renderer.SetPan(0, 0);
    int x = 0;
    for (auto _ : state) benchmark::DoNotOptimize(renderer.Pick(300 + x++ % 600, 400, 3));
    state.counters["picks/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// Drawing with OpenGL (only where the platform has it: run under xvfb-run).
void BM_GlFrame(benchmark::State& state) {
    if (!CGlRenderer::PlatformHasOpenGL()) {
        state.SkipWithError("no OpenGL platform (run under xvfb-run)");
        return;
    }
    Page& page = PageOf(int(state.range(0)), int(state.range(1)));
    page.view->scrollArea()->resize(1280, 800);
    page.view->scrollArea()->show();
    QApplication::processEvents();
    SetZoom(*page.view, int(state.range(2)));
    CGlRenderer& renderer = *page.view->renderer();
    for (auto _ : state) {
        renderer.Render(true);
        benchmark::DoNotOptimize(renderer.Grab().width());
    }
    page.view->scrollArea()->hide();
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

// {blocks, links, zoom step}: step 0 shows the whole 10,000-block page, 5 is scale 1.
BENCHMARK(BM_Frame)
    ->Args({2000, 3000, 5})->Args({2000, 3000, 1})
    ->Args({10000, 10000, 5})->Args({10000, 10000, 2})->Args({10000, 10000, 0})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pick)->Args({2000, 3000, 5})->Args({2000, 3000, 1})->Args({10000, 10000, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlFrame)->Args({2000, 3000, 5})->Args({10000, 10000, 0})->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Pages().clear();
    return 0;
}
