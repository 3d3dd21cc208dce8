#pragma once
// CArrayAnalyzer: the frame every array analyser shares. An array arrives on
// the member's array input (value type 101) and goes to OnArray: kArrayIn's
// arrivals do by the frame's own row, a member with an input of its own
// routes it there with ORV_ON. The member's operation runs inside that call on
// the received elements and its result leaves on the member's outputs from
// the host's buffers before the call returns; a watching host sees each result.
//
// - A count of 0 or less is an empty array: nothing is read at the address,
//   and a member whose outputs are arrays sends each of them with count 0
//   (SendEmpty). A null address with a count is no array: nothing is sent
//   and the input kept stays as it was. A count above
//   500000 is taken as 500000.
// - Arrays are lent only for the delivering call. A member whose properties
//   recompute (Spec::recomputes) keeps a copy of the last input, so that a
//   property set in run mode runs the operation again on what arrived, not on
//   whatever the sender's buffer holds by then.
// - Every run/edit switch forgets the input (unless Spec::keepsInput), so a
//   set after it recomputes nothing until the next array.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "framework/orvbasicole.h"
#include "framework/sharedbuffers.h"

namespace arrays {

using orv::kit::Floats;

// The pins most single-operation members have: the array in, the result out.
inline constexpr orv::kit::In<Floats> kArrayIn{{.id = 1, .name = "{ Y }", .comment = "Входной массив"}};
inline constexpr orv::kit::Out<Floats> kArrayOut{
    {.id = 2, .name = "A{ Y }", .comment = "Выходной массив", .multiLink = true, .hostMark = true}};
inline constexpr const orv::kit::PinHandle* kInOutPins[] = {&kArrayIn, &kArrayOut};

// The shape every analyser has: 180 by 50, pins on the left and the right,
// the bottom as the member says.
constexpr orv::kit::Shape AnalyzerShape(std::string_view displayName, bool bottom, bool managerPin,
                                        std::span<const orv::kit::PinHandle* const> layout,
                                        std::uint32_t version = 0x30000) {
    return {.displayName = displayName, .sides = {.left = true, .right = true, .bottom = bottom}, .width = 180,
            .height = 50, .version = version, .managerPin = managerPin, .layout = layout};
}

struct AnalyzerSpec {
    orv::kit::Shape shape;
    int minCount = 1;          // the operation needs at least this many elements
    int buffers = 1;           // host buffers for the results (0: results point into the input)
    bool recomputes = false;   // property sets run the operation again: keep a copy of the input
    bool keepsInput = false;   // the input survives a run/edit switch
    bool emptySends = true;    // an empty input sends an empty array on every output
};

class CArrayAnalyzer : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    // spec lives as long as the component (a constant of the member's library).
    explicit CArrayAnalyzer(const AnalyzerSpec& spec);
    ~CArrayAnalyzer() override;

    int OnCreateBlock() override;
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;

    void AboutBox();

protected:
    // The handler of the member's array input: an empty array (count 0)
    // sends empty arrays; otherwise the operation runs on it.
    void OnArray(Floats x);
    // The member's operation on n elements (n at least the minimum count):
    // computes into Out() and sends. Sends nothing when the input does not qualify.
    virtual void Process(const float* x, int n) = 0;
    // An empty input arrived (count 0 or less): by default count 0 on every
    // array output.
    virtual void SendEmpty();
    // A property that recomputes was set: while running with an input, the
    // operation runs again on it.
    void Recompute();
    // The operation again on the kept input, in either mode.
    void RunAgain();
    // The input as it stands: the kept copy (members that recompute) or the
    // array of the delivering call; null when there is none.
    bool HasInput() const { return hasInput_; }

    float* Out(int index = 0) { return out_[static_cast<std::size_t>(index)].Data(); }
    // Sends count values from data on the output, with the identifier as text.
    using COrvBasicOle::Send;
    void Send(const orv::kit::Out<Floats>& pin, const float* data, int count) {
        Send(pin, Floats(data, static_cast<std::size_t>(count)));
    }

    const AnalyzerSpec& spec_;

private:
    void Run(const float* x, int n);

    SharedFloats out_[2];
    std::vector<float> kept_;  // the last input, for members that recompute
    int keptCount_ = 0;
    bool hasInput_ = false;
};

// The index of text in a list of option texts, or -1.
template <std::size_t N>
int OptionIndex(const char* const (&names)[N], const std::string& text) {
    for (std::size_t i = 0; i < N; ++i)
        if (text == names[i]) return static_cast<int>(i);
    return -1;
}
// The text of an option; a stored index out of the list reads as the nearest option.
template <std::size_t N>
std::string OptionText(const char* const (&names)[N], std::int32_t index) {
    return names[std::clamp<std::int32_t>(index, 0, static_cast<std::int32_t>(N) - 1)];
}

}  // namespace arrays
