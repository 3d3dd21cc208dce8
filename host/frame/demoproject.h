#pragma once
// The demo project, built the way a user builds it in the designer: two
// pages, each component placed from the palette's class (on the design
// page, with its operator copy where the class has one) and its pins linked
// as the design view links them. A timer drives an increment; a constant
// is added to the count, the sum is compared with a second constant and
// turned into text. The calculation page shows the blocks; the operator
// panel carries the timer, the sum, the comparison and the text as twins
// on its operator page, where a digital indicator shows the sum, and a
// needle gauge and a process bar the count, laid out side by side. Beside
// them a multichannel oscilloscope shows the stand's "Вибрация 1", the
// channel a channel list on the calculation page names.

#include <span>
#include <string>
#include <utility>

#include "host/model/common.h"

namespace orv::pages {
class PageArea;
}

namespace orv::frame {

// The record indices (design copies) of the demo's components.
struct DemoProject {
    int calculationPage = -1;
    int panelPage = -1;
    int timer = -1;
    int increment = -1;
    int addend = -1;
    int sum = -1;
    int threshold = -1;
    int comparison = -1;
    int text = -1;
    int display = -1;  // the digital indicator of the sum
    int gauge = -1;    // the needle gauge of the count
    int bar = -1;      // the process bar of the count
    int channels = -1; // the channel list that names the oscilloscope's channel
    int scope = -1;    // the multichannel oscilloscope
    int links = 0;
    // Why the project could not be built; empty when it was.
    std::string error;
    bool ok() const { return error.empty(); }
};

// ProgIDs of the demo's classes.
inline constexpr const char* kTimerProgId = "ORV.Timer.1";
inline constexpr const char* kIncrementProgId = "ORV.Increment.1";
inline constexpr const char* kConstProgId = "ORV.Const.1";
inline constexpr const char* kSumProgId = "ORV.Sum.1";
inline constexpr const char* kComparisonProgId = "ORV.Comparison.1";
inline constexpr const char* kFloatToStrProgId = "ORV.FloatToStr.1";
inline constexpr const char* kDigitalIndicatorProgId = "ORV.TableCtrl.1";
inline constexpr const char* kGaugeProgId = "ORV.OrvGaugeCtrl.1";
inline constexpr const char* kProcessBarProgId = "ORV.ProcessIndCtrl.1";
inline constexpr const char* kChannelListProgId = "ORV.ChanField.1";
inline constexpr const char* kMultiOscProgId = "ORV.MultiOsc.1";

// Timer period of the demo, seconds; the constants.
inline constexpr float kDemoPeriod = 0.2f;
inline constexpr float kDemoAddend = 100.0f;
inline constexpr float kDemoThreshold = 110.0f;
// The end of the gauge's scale and the bar's full scale: the count reaches it in 20 s.
inline constexpr float kDemoGaugeEnd = 100.0f;
// The channel the oscilloscope shows, and how long a block it shows, seconds.
inline constexpr const char* kDemoScopeChannel = "Вибрация 1";
inline constexpr float kDemoScopeInterval = 0.01f;

// Where the indicators stand on the operator panel (left, top, width, height).
struct DemoPlace {
    int left, top, width, height;
};
inline constexpr DemoPlace kDemoGaugePlace{20, 20, 260, 260};
inline constexpr DemoPlace kDemoDisplayPlace{300, 20, 100, 40};
inline constexpr DemoPlace kDemoBarPlace{300, 80, 200, 40};
inline constexpr DemoPlace kDemoScopePlace{520, 20, 360, 260};

class PageSinks;

// Builds the demo into the model's pages (made in pages); sinks (when given)
// gives each new page its event sinks before anything is placed on it. The
// component libraries must be registered.
DemoProject BuildDemoProject(CCommon& model, orv::pages::PageArea& pages, PageSinks* sinks = nullptr);

// Places one copy of class progId on the design view of page at (x, y), with
// its operator copy when operatorCopy: the design copy's index, -1 when the
// class is not registered or could not be placed.
int PlaceComponent(CCommon& model, int page, const std::string& progId, bool operatorCopy, int x, int y);
// Links output pin outPin of record from to input pin inPin of record to, as
// the design canvas does: both pins declared and their types linkable. False
// when not linked (nothing is left half made).
bool LinkPins(CCommon& model, int from, int outPin, int to, int inPin);
// Moves and sizes the operator copy of record index on its operator page,
// as the component reports a move of its own there; false when it has none
// or it did not take the place.
bool PlaceOperatorCopy(CCommon& model, int index, const DemoPlace& place);
// Puts a property of the record's control (and of its twin) by member name; false when refused.
bool PutProperty(CCommon& model, int index, const std::string& member, const orv::com::Variant& value);

// The steps a demo is built of, as lists done in their order. Each answers the
// text of the first step that failed, empty when every one was done.
struct DemoPlacement {
    int* index;  // the design copy's index, written once placed
    int page;
    const char* progId;
    bool twin;  // with its operator copy
    int x, y;
};
struct DemoSetting {
    int index;
    const char* member;
    orv::com::Variant value;
};
struct DemoLink {
    int from, outPin, to, inPin;
};
std::string PlaceAll(CCommon& model, std::span<const DemoPlacement> placements);
std::string PlaceOperatorCopies(CCommon& model, std::span<const std::pair<int, DemoPlace>> places);
std::string PutProperties(CCommon& model, std::span<const DemoSetting> settings);
// Links each; linked counts those made.
std::string LinkAll(CCommon& model, std::span<const DemoLink> links, int& linked);

}  // namespace orv::frame
