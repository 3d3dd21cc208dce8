// Operator pages under load: a repaint of a page with 200 controls of which
// 50 are selected, and 1,000 indicators whose values change ten times a
// second. The second reports the share of one core it takes
// ("core_share": processor time per second of operation; the goal is below 0.15).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPainter>
#include <QWidget>

#include <ctime>
#include <map>

#include "host/pages/childframe.h"
#include "platform/win/window.h"

using namespace orv::pages;

namespace {

// A control that shows a value, as an indicator does.
class Indicator : public COleControl {
public:
    float value = 0;
    void OnDraw(QPainter* p, const orv::win::Rect& b, const orv::win::Rect&) override {
        p->fillRect(QRect(b.left, b.top, b.width(), b.height()), QColor(235, 240, 250));
        p->setPen(QColor(40, 40, 40));
        p->drawRect(QRect(b.left, b.top, b.width() - 1, b.height() - 1));
        p->drawText(QRect(b.left, b.top, b.width(), b.height()), Qt::AlignCenter, QString::number(value, 'f', 2));
    }
};

class Classes : public ComponentClasses {
public:
    orv::com::Guid clsid = orv::com::Guid::create();
    std::optional<std::string> progIdFromClsid(const orv::com::Guid& c) override {
        if (c == clsid) return std::string("BENCH.Indicator.1");
        return std::nullopt;
    }
    orv::com::Ref<COleControl> create(const orv::com::Guid& c) override {
        if (c != clsid) return {};
        return orv::com::Ref<COleControl>(new Indicator);
    }
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One operator page with n controls in rows of the given size.
struct Stand {
    Stand(int n, int width, int height, int columns) {
        model.SetComponentClasses(&classes);
        context.confirm = [](const std::string&) { return true; };
        frame = PageFrame(model, AddPageFrame(context, "bench"));
        frame->SetKind(CChildFrame::kOperate);
        frame->resize(1640, 1060);
        frame->show();
        view = frame->operateView();
        view->gridSwitch = true;
        for (int i = 0; i < n; ++i) {
            const int index = model.CreateComponentFromFile(view, true, "BENCH.Indicator.1", orv::com::Guid::create(),
                                                            classes.clsid);
            ComponentRecord* r = model.Record(index);
            const int x = 4 + (i % columns) * (width + 4), y = 4 + (i / columns) * (height + 4);
            r->rect = {x, y, x + width, y + height};
            r->control->moveWindow({x, y, x + width, y + height});
            indicators.push_back(static_cast<Indicator*>(r->control.get()));
        }
        QApplication::processEvents();
    }
    ~Stand() {
        DeleteAllPages(context);
        model.RemoveAllRecords();
        QApplication::processEvents();
    }
    CCommon model;
    PageContext context{model};
    Classes classes;
    CChildFrame* frame = nullptr;
    CCorvane2ViewOperate* view = nullptr;
    std::vector<Indicator*> indicators;
};

void BM_RepaintOperatorPage(benchmark::State& state) {
    Stand stand(200, 120, 60, 12);
    for (int i = 0; i < 50; ++i) {
        stand.model.selection.push_back(i * 4);
        stand.model.Record(i * 4)->selected = true;
    }
    for (auto _ : state) {
        stand.view->canvas()->repaint();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_RepaintOperatorPage)->Unit(benchmark::kMillisecond);

// One iteration is one second of a run: ten rounds in which every
// indicator gets a new value and asks for a repaint; the repaints of a
// round are coalesced into one paint of the page.
void BM_ThousandIndicatorsAt10Hz(benchmark::State& state) {
    Stand stand(1000, 60, 22, 25);
    stand.model.running = true;  // indicators change while the project runs
    double cpu = 0;
    std::int64_t seconds = 0;
    float v = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        for (int round = 0; round < 10; ++round) {
            v += 0.25f;
            for (Indicator* indicator : stand.indicators) {
                indicator->value = v;
                indicator->InvalidateControl();
            }
            QApplication::processEvents();
        }
        cpu += threadSeconds() - start;
        ++seconds;
    }
    state.counters["core_share"] = seconds ? cpu / double(seconds) : 0;
}
BENCHMARK(BM_ThousandIndicatorsAt10Hz)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
