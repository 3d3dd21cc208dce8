/*
 * Builds the OPC demo project in a given model: one page with three OPC inputs and one operator
 * panel with indicators, a slider and titles. BuildOpcDemoProject goes through fixed stages,
 * namely pages, components, panel positions, properties and links, and each later stage uses the
 * indexes that the earlier ones produced. The first stage that fails puts its text in the result's
 * error and ends the build, leaving in the model what was made so far.
 */
#include "tools/make-demo/opcdemo.h"

#include "host/frame/demoproject.h"
#include "host/frame/pagesinks.h"
#include "host/pages/pagearea.h"

namespace orv::demo {

namespace {

using orv::frame::DemoLink;
using orv::frame::DemoPlace;
using orv::frame::DemoPlacement;
using orv::frame::DemoSetting;

constexpr const char* kExchangePage = "Обмен OPC";
constexpr const char* kPanelPage = "Пульт OPC";

constexpr const char* kOpcInputProgId = "ORV.OPCInput.1";
constexpr const char* kSliderProgId = "ORV.HorSliderCtrl.1";
constexpr const char* kCommentProgId = "ORV.StdLabelText.1";

// Pins of the classes linked.
constexpr int kOpcWrite = 1, kOpcRead = 3;
// Digital indicators, the gauge and the bar are all linked through this same input number.
constexpr int kIndicatorIn = 1;
constexpr int kSliderOut = 1;

// The operator panel.
constexpr DemoPlace kCounterTitle{20, 20, 230, 30};
// The figures fit left, top, width and height: the title above ends at 20 + 30 = 50 and this field
// starts 5 below it. Likewise the gauge ends at 280 + 240 = 520, 20 short of the bar.
constexpr DemoPlace kCounterPlace{20, 55, 150, 45};
constexpr DemoPlace kWaveTitle{280, 20, 260, 30};
constexpr DemoPlace kGaugePlace{280, 55, 240, 240};
constexpr DemoPlace kBarPlace{540, 55, 240, 40};
constexpr DemoPlace kSetpointTitle{20, 320, 360, 30};
constexpr DemoPlace kSliderPlace{20, 355, 360, 50};
constexpr DemoPlace kReadBackTitle{400, 320, 200, 30};
constexpr DemoPlace kReadBackPlace{400, 355, 150, 45};

}  // namespace

OpcDemoProject BuildOpcDemoProject(CCommon& model, orv::pages::PageArea& pages, orv::frame::PageSinks* sinks) {
    OpcDemoProject d;
    const int exchange = pages.AddPage(kExchangePage);
    const int panel = pages.AddPage(kPanelPage);
    // Checked before panel is used as an index into model.pages, where a negative number would
    // become a huge one.
    if (exchange < 0 || panel < 0) {
        d.error = "the pages could not be made";
        return d;
    }
    // sinks may be null. Attaching waits until both pages exist, so that it covers the two of
    // them.
    if (sinks) sinks->AttachAllPages();
    model.pages[std::size_t(panel)].startVisible = true;

    // PlaceAll receives the addresses of these variables and fills in the indexes; -1 means not
    // placed yet.
    int counter = -1, wave = -1, setpoint = -1;
    int counterShown = -1, gauge = -1, bar = -1, slider = -1, readBack = -1;
    int counterTitle = -1, waveTitle = -1, setpointTitle = -1, readBackTitle = -1;
    const DemoPlacement placements[] = {
        {&counter, exchange, kOpcInputProgId, false, 40, 40},
        {&wave, exchange, kOpcInputProgId, false, 40, 140},
        {&setpoint, exchange, kOpcInputProgId, false, 40, 240},
        {&counterShown, panel, orv::frame::kDigitalIndicatorProgId, true, 320, 40},
        {&gauge, panel, orv::frame::kGaugeProgId, true, 320, 140},
        {&bar, panel, orv::frame::kProcessBarProgId, true, 560, 140},
        {&slider, panel, kSliderProgId, true, 40, 300},
        {&readBack, panel, orv::frame::kDigitalIndicatorProgId, true, 320, 300},
        {&counterTitle, panel, kCommentProgId, true, 40, 420},
        {&waveTitle, panel, kCommentProgId, true, 240, 420},
        {&setpointTitle, panel, kCommentProgId, true, 440, 420},
        {&readBackTitle, panel, kCommentProgId, true, 640, 420},
    };
    if (d.error = orv::frame::PlaceAll(model, placements); !d.error.empty()) return d;
    // Copies the indexes by value, so this table must be built after PlaceAll has filled them. It
    // lists the nine panel components, the same ones that have true in the table above.
    const std::pair<int, DemoPlace> places[] = {
        {counterTitle, kCounterTitle}, {counterShown, kCounterPlace},   {waveTitle, kWaveTitle},
        {gauge, kGaugePlace},          {bar, kBarPlace},                {setpointTitle, kSetpointTitle},
        {slider, kSliderPlace},        {readBackTitle, kReadBackTitle}, {readBack, kReadBackPlace},
    };
    if (d.error = orv::frame::PlaceOperatorCopies(model, places); !d.error.empty()) return d;

    const orv::com::Variant host{std::string(kOpcDemoHost)}, server{std::string(kOpcDemoServer)};
    // The three inputs share one host and server and differ in their tag. The gauge, the bar and
    // the slider all end at 100, matching the range in the wave's title.
    const DemoSetting settings[] = {
        {counter, "CurrHost", host},
        {counter, "CurrSrv", server},
        {counter, "CurrTag", orv::com::Variant(std::string("Line1.Counter"))},
        {wave, "CurrHost", host},
        {wave, "CurrSrv", server},
        {wave, "CurrTag", orv::com::Variant(std::string("Line1.Wave"))},
        {setpoint, "CurrHost", host},
        {setpoint, "CurrSrv", server},
        {setpoint, "CurrTag", orv::com::Variant(std::string("Line2.Setpoint"))},
        {gauge, "ValueTo", orv::com::Variant(100.0f)},
        {gauge, "Multiplexor", orv::com::Variant(std::int32_t(1))},
        {bar, "maxValue", orv::com::Variant(100.0f)},
        {bar, "ProcentVisible", orv::com::Variant(true)},
        {slider, "DigitFrom", orv::com::Variant(0.0f)},
        {slider, "DigitTo", orv::com::Variant(100.0f)},
        {counterTitle, "String", orv::com::Variant(std::string("Счётчик сервера"))},
        {waveTitle, "String", orv::com::Variant(std::string("Волна: 0 … 100 за 10 с"))},
        {setpointTitle, "String", orv::com::Variant(std::string("Уставка: пишется на сервер"))},
        {readBackTitle, "String", orv::com::Variant(std::string("Уставка с сервера"))},
    };
    if (d.error = orv::frame::PutProperties(model, settings); !d.error.empty()) return d;

    // The wave feeds two displays. The slider writes to the setpoint input, and the read-back
    // field is linked to that input's read pin instead of the slider, so it shows what the input
    // delivers.
    const DemoLink links[] = {
        {counter, kOpcRead, counterShown, kIndicatorIn}, {wave, kOpcRead, gauge, kIndicatorIn},
        {wave, kOpcRead, bar, kIndicatorIn},             {slider, kSliderOut, setpoint, kOpcWrite},
        {setpoint, kOpcRead, readBack, kIndicatorIn},
    };
    // The count in d.links goes back to the caller, which subtracts it from the model's live
    // records to report the number of components.
    if (d.error = orv::frame::LinkAll(model, links, d.links); !d.error.empty()) return d;
    // Reached only when every stage succeeded.
    model.SetModified(true);
    return d;
}

}  // namespace orv::demo
