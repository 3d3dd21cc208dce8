// The formula channel: describes a channel computed by a formula to the host
// (event 160), which makes it with its "ORVFormula" program; a second after
// each switch to run the output names the channel. Its five settings are
// kept with the project from version 1.0.1 on.
#include "framework/glue/module.h"
#include "framework/orvbasicole.h"

using namespace orv::proto;

// The channel's name goes out as a text with value type VALUE_TEXT2.
constexpr orv::kit::Out<std::int32_t> kChannel{
    {.id = 1, .name = "Канал", .comment = "Полученный канал формулы", .type = OUT_POLYSIGNAL, .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel};
constexpr orv::kit::Shape kShape{.displayName = "Канал формулы", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 50, .version = 0x10001, .layout = kPins};

// Both timers are used as single shots: the handler stops each one when it first fires.
constexpr std::uintptr_t kRunTimer = 1, kCreatedTimer = 2;

// Each setting is announced by an event of its own, carrying a code from 0 to 4. All five go out a
// second after creation, and later a changed property sends just its own.
struct CORVFormulaChannelCtrl : COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()
    CORVFormulaChannelCtrl() : COrvBasicOle(kShape) {}

    int OnCreateBlock() override {
        Setqueue(10);
        orv::win::SetTimer(handle(), kCreatedTimer, 1000);
        return 0;
    }
    void AboutBox() { orv::glue::showAboutBox(); }

    // The event has room for a number and a text, and the one a code does not use goes out as 0 or
    // empty. Code 2 sends 1000 with no text by default, code 1 sends 0 with "мВ".
    void Fire(int code) {
        const bool text = code == 0 || code == 1 || code == 4;
        const float value = code == 2 ? maxLevel_ : code == 3 ? reference_ : 0.0f;
        // Codes 2 and 3 also land on formula_ here; the text flag keeps it out of their events.
        const std::string& t = code == 0 ? name_ : code == 1 ? unit_ : formula_;
        fire(EV_FormulaChannelParamChanged, static_cast<std::int32_t>(handle()), std::int32_t(code), value,
             text ? t : std::string());
    }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        // Set only on the switch to run. A stop does not cancel it, which is why the handler asks
        // Running() again.
        if (wParam) orv::win::SetTimer(handle(), kRunTimer, 1000);
        return 0;
    }
    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kCreatedTimer) {
            // A timer repeats until killed; left alone, it would announce all the settings every
            // second.
            orv::win::KillTimer(handle(), kCreatedTimer);
            for (int code = 0; code <= 4; ++code) Fire(code);
        } else if (id == kRunTimer) {
            orv::win::KillTimer(handle(), kRunTimer);
            // A run that ended within the second sends no name.
            if (Running()) SendAs(kChannel, 0, name_ + ";", 0, VALUE_TEXT2);
        }
        return COrvBasicOle::OnTimer(id, lParam);
    }

    // The property table names a handler without arguments, so each code needs its own. The code
    // is the property id less one: property 3, "MaxLevel", calls Changed2.
    void Changed0() { Changed(0); }
    void Changed1() { Changed(1); }
    void Changed2() { Changed(2); }
    void Changed3() { Changed(3); }
    void Changed4() { Changed(4); }
    void Changed(int code) { Fire(code); }

    // These defaults are announced at creation unless other values have been set by then.
    std::string name_ = "Канал", unit_ = "мВ";
    float maxLevel_ = 1000.0f, reference_ = 0.001f;
    std::string formula_ = "0";
};

ORV_BEGIN_MESSAGE_MAP(CORVFormulaChannelCtrl, COrvBasicOle)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &CORVFormulaChannelCtrl::OnTimerMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(CORVFormulaChannelCtrl, COrvBasicOle)
ORV_PROP_NOTIFY(1, "ChannelName", name_, "Имя канала формулы", Changed0, .since = 0x10001)
ORV_PROP_NOTIFY(2, "Conversion", unit_, "Единицы измерения", Changed1, .since = 0x10001)
ORV_PROP_NOTIFY(3, "MaxLevel", maxLevel_, "Максимальный уровень", Changed2, .since = 0x10001)
ORV_PROP_NOTIFY(4, "Referense", reference_, "Опорное значение", Changed3, .since = 0x10001)
ORV_PROP_NOTIFY(5, "Formula", formula_, "Формула", Changed4, .since = 0x10001)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVFormulaChannelCtrl)
