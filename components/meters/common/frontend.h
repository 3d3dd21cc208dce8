#pragma once
// CUnitFrontEnd: a component that hands data-server channels to a processing
// program of its own Unit control and passes the program's results on.
//
// What every such component shares:
//   - the run switch: the first run start creates the Unit control and
//     starts the program; when that succeeds the member's start sequence
//     runs (by default the whole parameter set, then run mode 0); the edit
//     switch stops the program; service mode goes to the program's run mode;
//   - the parameter set: the member lists its parameters in SendFields, in
//     its index order; SendParams sends them while the control exists;
//   - binding a channel by the name that arrives on a channel pin, to its
//     position in the channel list the host pushed and its name there;
//   - publishing the virtual channel a program makes: prefix + channel name
//     followed by ";", with the id of the last list entry of exactly that name;
//   - text settings with fixed choices (Choices).
//
// Results arrive by the control's event 1 from whatever control id the
// control was given; OnUnitResult fetches them.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "framework/choices.h"
#include "framework/orvbasicole.h"
#include "framework/unit.h"

namespace orv::meters {

// A text setting with fixed choices (the kit's).
using Choices = orv::kit::Choices;

// The averaging choices of the meters.
inline constexpr const char* kAverageTexts[] = {"0.1 сек", "1 сек", "10 сек"};
inline constexpr Choices kAverageTime{kAverageTexts, 2};

// A channel as a front-end holds it: its position in the channel list (what
// the program gets) and its name (what is stored and shown), two members of
// the component that are persisted apart.
struct BoundChannel {
    std::int32_t& position;
    std::string& name;
};

enum class Binding { Empty, Found, Unknown };

// Binds a channel to the first name of a channel text (the text parsed into
// the component's temporary list with slot): Empty when the text names no
// channel, Unknown when the channel list has no entry with that name's id
// (the channel stays as it was), Found when bound (the last list entry with
// the id wins). name may be null where only the position is kept.
Binding BindChannel(COrvBasicOle& component, const std::string& text, std::int32_t& position,
                    std::string* name = nullptr, int slot = -1);

}  // namespace orv::meters

class CUnitFrontEnd : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CUnitFrontEnd(const orv::kit::Shape& shape, std::string program, std::int32_t queue);
    ~CUnitFrontEnd() override;

    int OnCreateBlock() override;
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;
    void AboutBox();

    // The control and program the component drives (tests and members).
    CsetParamS& Unit() { return m_unit; }

protected:
    // The member's parameters in its index order (Param for each).
    virtual void SendFields() = 0;
    // After a successful program start: by default the whole set, then run mode 0.
    virtual void OnProgramStarted();
    // Event 1 of the Unit control.
    virtual void OnUnitResult() {}
    // Timer 1 (the publishing timer).
    virtual void OnPublishTimer() {}
    // Any other timer of the component's own (the base's channel timer aside).
    virtual void OnOwnTimer(std::uintptr_t) {}

    void Param(std::int32_t index, double value) { m_unit.Param(index, value); }
    // The whole set, while the control exists.
    void SendParams() { m_unit.SendParams(); }
    // A setting changed: the whole set goes while the project runs; the
    // control is marked modified unless told otherwise.
    void SettingChanged(bool markModified = true);

    using Binding = orv::meters::Binding;
    Binding BindChannel(const std::string& text, orv::meters::BoundChannel channel) {
        return orv::meters::BindChannel(*this, text, channel.position, &channel.name);
    }
    // A position past the end of the channel list (or below 0) becomes 0;
    // with takeName the first entry's name goes with it (when there is one).
    void FixPosition(orv::meters::BoundChannel channel, bool takeName = false);

    // Publishes the virtual channel named prefix + source's name on the pin:
    // without a stored name the first list entry's is taken and stored (with
    // an empty list nothing is published).
    void PublishChannel(const orv::kit::PinHandle& pin, std::string_view prefix, std::string& sourceName,
                        int valueType);
    // The same on the output with that id, for the front-ends of other groups
    // that still declare their pins by number.
    void PublishChannel(int pinId, std::string_view prefix, std::string& sourceName, int valueType);
    void SetPublishTimer(unsigned ms = 500);
    void KillPublishTimer();
    void SetOwnTimer(std::uintptr_t id, unsigned ms) { orv::win::SetTimer(handle(), id, ms); }
    void KillOwnTimer(std::uintptr_t id) { orv::win::KillTimer(handle(), id); }

    // The program's next result as one float (the meters' results). False
    // when nothing came.
    bool FetchResult(float& value, std::int32_t* code = nullptr, std::int32_t* index = nullptr);

    std::int32_t m_virtualChannelId = 0;

private:

    LRESULT OnServiceMode(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam);

    CParamSet m_unit;
    std::int32_t m_queue;
};
