#pragma once
// What the push buttons share: the shades of a face colour, the face fade
// (a window timer on the settable clock), the "setStatus" command that a
// peer sends to the button's output, and the button base with its hover, press and focus
// bookkeeping.

#include <cstdint>
#include <optional>
#include <string>

#include "framework/kit.h"
#include "framework/visual.h"
#include "platform/ole/controlinput.h"

namespace orv::controls {

// A stored colour (0x00BBGGRR) p percent of the way to white, per channel with
// truncating integer arithmetic; and 60 % of the way to black.
std::uint32_t LightenColor(std::uint32_t colorRef, int percent);
std::uint32_t DarkenColor(std::uint32_t colorRef);

// The value of a "setStatus" command: a value that arrives on the button's
// output with the text exactly "setStatus"; nothing for any other text.
std::optional<std::int32_t> SetStatusCommand(const std::string& text, std::int32_t value);

// The face fade: from `first` percent lighter down to `last`, one percent a
// step, a step every `period` ms on the window's timer. A new fade ends the
// one before; the owner kills it at close.
class FaceFade {
public:
    struct Steps {
        int first = 30;
        int last = 0;
        unsigned period = 20;
    };
    FaceFade(std::uintptr_t timerId, Steps steps) : timerId_(timerId), steps_(steps) {}

    void Start(orv::win::HWND window, std::uint32_t base);
    void Stop(orv::win::HWND window);
    // A timer tick: true when it was the fade's and the face colour changed.
    bool Tick(orv::win::HWND window, std::uintptr_t id);
    bool Running() const { return running_; }
    std::uint32_t Colour() const { return colour_; }
    void SetColour(std::uint32_t c) { colour_ = c; }
    std::uintptr_t TimerId() const { return timerId_; }

private:
    std::uintptr_t timerId_;
    Steps steps_;
    bool running_ = false;
    int percent_ = 0;
    std::uint32_t base_ = 0;
    std::uint32_t colour_ = 0;
};

// A push button: pressed while the left button is down on it, hovered while
// the pointer is over it, the hand over it while enabled, the keyboard focus
// on a click; its fade dies with it.
class CPushBase : public COrvVisualOle {
    ORV_DECLARE_MESSAGE_MAP()
public:
    CPushBase(const orv::kit::Shape& shape, FaceFade::Steps fade) : COrvVisualOle(shape), fade_(kFadeTimer, fade) {}

    bool Pressed() const { return pressed_; }
    bool Hover() const { return hover_; }
    const FaceFade& Fade() const { return fade_; }

    static constexpr std::uintptr_t kFadeTimer = 3;

protected:
    int OnCreateBlock() override;
    void OnClose(std::uint32_t saveOption) override;
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;
    // Starts the fade from the base colour, or repaints when fades are off.
    void FadeOrRedraw(bool animate, std::uint32_t base);
    // The hover and the hand: a move over an enabled button sets the hover
    // (fading or repainting); a disabled one shows the arrow.
    void Hovered(bool enabled, bool animate, std::uint32_t base);
    void TakeFocus();
    bool OnOperatorPage() const { return m_viewMode == orv::proto::VIEW_OPERATOR; }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam);
    LRESULT OnLeave(WPARAM, LPARAM);

    bool pressed_ = false;
    bool hover_ = false;
    FaceFade fade_;
};

// A member the button's dispatch table names in Russian and its type library
// publishes in English: both names find it, the member catalogue (and so the
// project file) gives the published one. ORV_PUBLISHED("Press", row) stands
// among the member rows, the row being any one of them (ORV_DISP_METHOD(1,
// "Нажатие", Press), ORV_PROP_EX(3, "Размер текста надписей", ...)).
constexpr orv::kit::Member Published(orv::kit::Member m, const char* published) {
    m.entry.libraryName = published;
    return m;
}

}  // namespace orv::controls

// A row expands to itself and its comma: the published name follows it as
// the helper's second argument.
#define ORV_PUBLISHED(published, row) ::orv::controls::Published(row published),
