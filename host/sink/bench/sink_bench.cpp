// The sink under the loads a project brings: pin declarations of a large
// project while it loads, and the twin synchronisation before a save.

#include <benchmark/benchmark.h>

#include <QApplication>

#include "../tests/sinktest.h"
#include "framework/protocol.h"
#include "host/sink/twinsync.h"
#include "platform/win/window.h"

using namespace orv::proto;
using orv::com::Variant;

namespace {

// A component with twenty long and float properties.
class TwentyCtrl : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()
public:
    std::int32_t l[10] = {};
    float f[10] = {};
    std::int32_t GetL0() { return l[0]; } void SetL0(std::int32_t v) { l[0] = v; }
    std::int32_t GetL1() { return l[1]; } void SetL1(std::int32_t v) { l[1] = v; }
    std::int32_t GetL2() { return l[2]; } void SetL2(std::int32_t v) { l[2] = v; }
    std::int32_t GetL3() { return l[3]; } void SetL3(std::int32_t v) { l[3] = v; }
    std::int32_t GetL4() { return l[4]; } void SetL4(std::int32_t v) { l[4] = v; }
    std::int32_t GetL5() { return l[5]; } void SetL5(std::int32_t v) { l[5] = v; }
    std::int32_t GetL6() { return l[6]; } void SetL6(std::int32_t v) { l[6] = v; }
    std::int32_t GetL7() { return l[7]; } void SetL7(std::int32_t v) { l[7] = v; }
    std::int32_t GetL8() { return l[8]; } void SetL8(std::int32_t v) { l[8] = v; }
    std::int32_t GetL9() { return l[9]; } void SetL9(std::int32_t v) { l[9] = v; }
    float GetF0() { return f[0]; } void SetF0(float v) { f[0] = v; }
    float GetF1() { return f[1]; } void SetF1(float v) { f[1] = v; }
    float GetF2() { return f[2]; } void SetF2(float v) { f[2] = v; }
    float GetF3() { return f[3]; } void SetF3(float v) { f[3] = v; }
    float GetF4() { return f[4]; } void SetF4(float v) { f[4] = v; }
    float GetF5() { return f[5]; } void SetF5(float v) { f[5] = v; }
    float GetF6() { return f[6]; } void SetF6(float v) { f[6] = v; }
    float GetF7() { return f[7]; } void SetF7(float v) { f[7] = v; }
    float GetF8() { return f[8]; } void SetF8(float v) { f[8] = v; }
    float GetF9() { return f[9]; } void SetF9(float v) { f[9] = v; }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        return OnCreateBase(reinterpret_cast<const orv::win::CreateParams*>(lParam), "Twenty");
    }
};

ORV_BEGIN_MESSAGE_MAP(TwentyCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &TwentyCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(TwentyCtrl, COrvBasicOle)
ORV_DISP_PROPERTY_EX(1, "L0", GetL0, SetL0) ORV_DISP_PROPERTY_EX(2, "L1", GetL1, SetL1)
ORV_DISP_PROPERTY_EX(3, "L2", GetL2, SetL2) ORV_DISP_PROPERTY_EX(4, "L3", GetL3, SetL3)
ORV_DISP_PROPERTY_EX(5, "L4", GetL4, SetL4) ORV_DISP_PROPERTY_EX(6, "L5", GetL5, SetL5)
ORV_DISP_PROPERTY_EX(7, "L6", GetL6, SetL6) ORV_DISP_PROPERTY_EX(8, "L7", GetL7, SetL7)
ORV_DISP_PROPERTY_EX(9, "L8", GetL8, SetL8) ORV_DISP_PROPERTY_EX(10, "L9", GetL9, SetL9)
ORV_DISP_PROPERTY_EX(11, "F0", GetF0, SetF0) ORV_DISP_PROPERTY_EX(12, "F1", GetF1, SetF1)
ORV_DISP_PROPERTY_EX(13, "F2", GetF2, SetF2) ORV_DISP_PROPERTY_EX(14, "F3", GetF3, SetF3)
ORV_DISP_PROPERTY_EX(15, "F4", GetF4, SetF4) ORV_DISP_PROPERTY_EX(16, "F5", GetF5, SetF5)
ORV_DISP_PROPERTY_EX(17, "F6", GetF6, SetF6) ORV_DISP_PROPERTY_EX(18, "F7", GetF7, SetF7)
ORV_DISP_PROPERTY_EX(19, "F8", GetF8, SetF8) ORV_DISP_PROPERTY_EX(20, "F9", GetF9, SetF9)
ORV_END_DISPATCH_MAP()

class TwentyClasses : public ComponentClasses {
public:
    orv::com::Guid clsid = orv::com::Guid::create();
    std::optional<std::string> progIdFromClsid(const orv::com::Guid& c) override {
        if (c == clsid) return std::string("Bench.Twenty.1");
        return std::nullopt;
    }
    orv::com::Ref<COleControl> create(const orv::com::Guid& c) override {
        if (c != clsid) return {};
        return orv::com::Ref<COleControl>(new TwentyCtrl);
    }
};

// 10,000 pin declarations: ten pins of each of 1,000 design components, as
// a project load sends them.
void BM_ContactPinInformationDuringLoad(benchmark::State& state) {
    sinktest::Model m;
    sinktest::Frame page(m.model, "P");
    std::vector<std::pair<int, std::int32_t>> components;
    for (int i = 0; i < 1000; ++i) {
        const int index = page.place(m.classes.plain, true);
        m.model.SetUniqueIdent(index, std::int32_t(m.model.Record(index)->window()));
        components.emplace_back(index, m.model.Record(index)->uniqueIdent);
    }
    m.model.loading = true;
    orv::sink::ComponentEventSink& sink = page.design->sink;
    const std::string name = "Вход", comment = "сигнал";
    for (auto _ : state) {
        for (const auto& [index, ident] : components)
            for (int pin = 1; pin <= 10; ++pin) {
                const Variant args[] = {Variant(std::int32_t(kFirstComponentControlId + index)), Variant(ident),
                                        Variant(std::int32_t(pin)), Variant(name), Variant(comment), Variant(0.0f),
                                        Variant(0.1f * float(pin)), Variant(std::int32_t(PIN_INPUT)),
                                        Variant(std::int32_t(IN_SIGNAL)), Variant(std::int32_t(VALUE_FLOAT)),
                                        Variant(false), Variant(false)};
                sink.invoke(EV_ContactPinInformation, orv::com::DISPATCH_METHOD, args);
            }
    }
    m.model.loading = false;
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_ContactPinInformationDuringLoad)->Unit(benchmark::kMillisecond);

// The synchronisation a save does: 1,000 design components, each with an
// operator twin, twenty typed properties each.
void BM_TwinSyncBeforeSave(benchmark::State& state) {
    CCommon model;
    TwentyClasses classes;
    model.SetComponentClasses(&classes);
    {
        sinktest::Frame page(model, "P");
        for (int i = 0; i < 1000; ++i) {
            model.currentClsid = classes.clsid;
            model.paletteInOperate = model.paletteInDesign = true;
            model.DropComponent(page.design.get(), page.operate.get(), true, 10, 10, 0, 0);
        }
        orv::win::processPostedMessages();
        model.selection.clear();
        orv::sink::CTwinSync twins(model);
        for (auto _ : state) {
            twins.Capture(page.design.get());
            twins.Apply(page.design.get());
            state.PauseTiming();
            orv::win::processPostedMessages();  // the twins' own pin refreshes
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * 1000 * 20);
    }
    model.RemoveAllRecords();
    model.SetComponentClasses(nullptr);
}
BENCHMARK(BM_TwinSyncBeforeSave)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
