// The superposition of generators: up to thirteen signal kinds summed on one
// DAC output by the generator program. Each input takes one kind: the
// generator wired into it becomes this component's slave and hands it its
// parameters through the host; this component keeps the last value of every
// parameter of every kind and sends them to its own program.
#include <array>
#include <cmath>

#include "components/generators/common/generator.h"
#include "components/generators/common/superposition.h"
#include "components/generators/common/sweep.h"
#include "framework/glue/module.h"
#include "framework/orvpath.h"
#include "platform/com/class_registry.h"
#include "platform/com/persist.h"
#include "platform/text/cp1251.h"
#include "platform/win/window.h"

using namespace orv::proto;

namespace {

// The inputs, each with the ProgID of the generator it takes.
struct Input {
    const orv::kit::PinHandle* pin;
    // Must equal the peer's registered ProgID exactly, or the generator is not taken as a slave.
    std::string_view progId;
};
// A row's position is also its slot in m_slaves. Both sine inputs carry the same ProgID, so the
// pin alone tells them apart.
constexpr Input kInputs[] = {
    {&orv::gen::kSuperSine, "ORV.GeneratorSinus.1"},     {&orv::gen::kSuperRadioPulse, "ORV.GeneratorRadioImp.1"},
    {&orv::gen::kSuperNoise, "ORV.GeneratorNoise.1"},    {&orv::gen::kSuperLinSweep, "ORV.GeneratorLinCHM.1"},
    {&orv::gen::kSuperLogSweep, "ORV.GeneratorLogCHM.1"}, {&orv::gen::kSuperPulse, "ORV.GeneratorImp.1"},
    {&orv::gen::kSuperFile, "ORV.GeneratorFile.1"},      {&orv::gen::kSuperSine2, "ORV.GeneratorSinus.1"},
    {&orv::gen::kSuperAM, "ORV.GeneratorAM.1"},          {&orv::gen::kSuperFM, "ORV.GeneratorCHM.1"},
    {&orv::gen::kSuperSaw, "ORV.GeneratorSaw.1"},        {&orv::gen::kSuperInput, "ORV.GeneratorInput.1"},
    {&orv::gen::kSuperBarker, "ORV.GeneratorBarker.1"},
};
// Must equal the number of rows in kInputs: a larger count would read past the table, a smaller
// one would leave the last inputs without slaves.
constexpr int kInputCount = 13;

constexpr orv::kit::Out<std::int32_t> kChannelOut{orv::gen::OutputPin(VALUE_TEXT2, "Выход -  канал генератора")};
constexpr const orv::kit::PinHandle* kPins[] = {
    &kChannelOut,          &orv::gen::kSuperSine,     &orv::gen::kSuperRadioPulse, &orv::gen::kSuperNoise,
    &orv::gen::kSuperLinSweep, &orv::gen::kSuperLogSweep, &orv::gen::kSuperPulse,  &orv::gen::kSuperFile,
    &orv::gen::kSuperSine2, &orv::gen::kSuperAM,      &orv::gen::kSuperFM,         &orv::gen::kSuperSaw,
    &orv::gen::kSuperInput, &orv::gen::kSuperBarker};
constexpr orv::kit::Shape kShape{.displayName = "Суперпозиция генераторов",
                                 .sides = {.left = true, .right = true, .top = false, .bottom = false},
                                 .width = 180,
                                 .height = 228,
                                 .version = 0x30000,
                                 .managerPin = false,
                                 .serverClient = true,
                                 .queOnRun = 0,
                                 .exchangeBookkeeping = true,
                                 .layout = kPins};
// Type code 0 and empty tables leave the base no fields of its own; the values live in m_values,
// and the overrides below send them by kBlocks.
constexpr orv::gen::KindSpec kFrame{.typeCode = 0,
                                    .channel = &kChannelOut,
                                    .superInput = nullptr,
                                    .superInput2 = nullptr,
                                    .fields = {},
                                    .sendOrder = {},
                                    .handshake = {},
                                    .ownFrom = 0x30000,
                                    .numberFrom = 0x30000,
                                    .numberPut = orv::gen::NumberPut::Alone};

// One parameter of a kind block: the code that sets it and the program index it goes under.
enum class Kind : std::uint8_t { Float, Int, On, Text, Kept };
// A parameter's position in its block is also its position in m_values. The kind decides how a new
// value is compared, stored and sent.
struct Param {
    int code;
    int index;  // -1: not sent under an index of its own
    Kind kind;
};
// Both arrays are zero-filled behind their used part, and 0 is a real code (the first sine's
// frequency), so loops must stop at count and sendCount.
struct Block {
    int type;
    std::array<Param, 7> params;
    int count;
    std::array<int, 7> sendOrder;  // program indices, in the order run start sends them
    int sendCount;
};
// The kinds, in type-code order. The input-fed kind goes under 43 and 44, as
// the input-fed generator sends it and the program reads it.
constexpr Block kBlocks[] = {
    {1, {{{3, -1, Kind::On}, {0, 1, Kind::Float}, {1, 2, Kind::Float}, {2, 5, Kind::Float}}}, 4, {1, 2, 5}, 3},
    {2, {{{9, -1, Kind::On}, {4, 8, Kind::Float}, {5, 10, Kind::Float}, {6, 9, Kind::Float}, {7, 11, Kind::Float},
          {8, -1, Kind::Kept}}}, 6, {8, 9, 10, 11}, 4},
    {3, {{{10, 12, Kind::Float}, {11, 15, Kind::Int}, {12, 13, Kind::Float}, {13, 14, Kind::Float}, {14, -1, Kind::On}}},
     5, {12, 13, 14, 15}, 4},
    {4, {{{15, 2, Kind::Float}, {16, 3, Kind::Int}, {17, 1, Kind::Float}, {18, 6, Kind::Float}, {19, 4, Kind::Float},
          {20, -1, Kind::On}}}, 6, {1, 6, 2, 3, 4}, 5},
    {5, {{{21, 2, Kind::Float}, {22, 3, Kind::Int}, {23, 1, Kind::Float}, {24, 6, Kind::Float}, {25, 4, Kind::Float},
          {26, -1, Kind::On}}}, 6, {1, 6, 2, 3, 4}, 5},
    {6, {{{31, -1, Kind::On}, {27, 16, Kind::Float}, {28, 17, Kind::Float}, {29, 18, Kind::Float}, {30, 19, Kind::Float}}},
     5, {16, 17, 18, 19}, 4},
    {7, {{{32, 70, Kind::Float}, {33, 71, Kind::Int}, {34, 72, Kind::Text}, {35, -1, Kind::On}}}, 4, {70, 71, 72}, 3},
    {8, {{{39, -1, Kind::On}, {36, 20, Kind::Float}, {37, 21, Kind::Float}, {38, 22, Kind::Float}}}, 4, {20, 21, 22}, 3},
    {9, {{{40, 24, Kind::Float}, {41, 23, Kind::Float}, {42, 25, Kind::Float}, {43, 26, Kind::Float}, {44, -1, Kind::On}}},
     5, {23, 25, 24, 26}, 4},
    {10, {{{45, 28, Kind::Float}, {46, 27, Kind::Float}, {47, 29, Kind::Float}, {48, 30, Kind::Float}, {49, -1, Kind::On}}},
     5, {27, 29, 28, 30}, 4},
    {11, {{{55, -1, Kind::On}, {51, 31, Kind::Float}, {50, 32, Kind::Float}, {52, 33, Kind::Float}, {53, 34, Kind::Int},
           {54, 35, Kind::Int}}}, 6, {31, 32, 33, 34, 35}, 5},
    {12, {{{58, -1, Kind::On}, {56, 43, Kind::Int}, {57, 44, Kind::Float}}}, 3, {43, 44}, 2},
    {13, {{{60, 37, Kind::Float}, {61, 38, Kind::Int}, {59, 39, Kind::Float}, {62, 40, Kind::Float}, {64, 41, Kind::Int},
           {63, 42, Kind::Int}, {65, -1, Kind::On}}}, 7, {37, 38, 39, 40, 41, 42}, 6},
};
// The highest code in kBlocks. Larger codes are dropped before the lookup, so it has to grow with
// the table.
constexpr int kMaxCode = 65;
// Sent to a generator with 1 to make it a slave and with 0 to let it go.
constexpr int kReleaseCode = 100;
constexpr int kVariantCode = 101;
constexpr int kLinSweep = 4, kLogSweep = 5, kFile = 7;

// The ProgID of a linked peer's class, empty when it cannot be told.
std::string PeerProgId(const linkInfoS& link) {
    // A peer whose window is gone is not asked for its class. The empty result matches no row of
    // kInputs, so such a peer is not enslaved.
    if (!link.peerDispatch || !orv::win::IsWindow(link.peerWindow)) return {};
    const auto clsid = orv::com::ClassIdOf(link.peerDispatch);
    if (!clsid) return {};
    const auto info = orv::com::ClassRegistry().find(*clsid);
    return info ? info->progId : std::string();
}

}  // namespace

// Wiring a matching generator into an input makes it a slave by an event to its window. Its
// parameters then come back through OnChangeGenParam, which stores each one and, while the control
// window exists, passes it on at once. SendSet replays the whole store, so values that came too
// early to be sent are not lost. Unwiring or closing lets the slaves go. Every send to a kind
// relies on the last selection through index 0, so a select and the sends that belong to it must
// stay together.
struct COrvGeneratorAllCtrl : CWaveGenerator {
    ORV_DECLARE_MEMBERS()
    COrvGeneratorAllCtrl() : CWaveGenerator(kShape, kFrame) {}

    // ---- slaves ---------------------------------------------------------------------------------
    std::int32_t connectionInfo(std::int32_t ownWindow, std::int32_t ownPinId, std::int32_t peerWindow,
                                std::int32_t peerPinId) override {
        CWaveGenerator::connectionInfo(ownWindow, ownPinId, peerWindow, peerPinId);
        const int input = InputOf(ownPinId);
        if (input < 0) return 0;
        // Enslave fires events out of this component; looping over a copy keeps the iteration
        // valid if m_links changes meanwhile.
        const auto links = m_links;
        for (const auto& link : links)
            if (IsPin(link.ownPinId, *kInputs[input].pin) && PeerProgId(link) == kInputs[input].progId)
                Enslave(input, peerWindow);
        return 0;
    }

    LRESULT OnRemoveLink(WPARAM peerWindow, LPARAM ownPinId) override {
        CWaveGenerator::OnRemoveLink(peerWindow, ownPinId);
        // Looks at every input rather than just the pin passed in; inputs without a slave or with
        // their slave still wired are skipped.
        for (int input = 0; input < kInputCount; ++input) {
            std::int32_t& slave = m_slaves[static_cast<std::size_t>(input)];
            if (!slave || Wired(input, slave)) continue;
            // The generator whose wire went is let go; another of its kind on
            // the input takes its place.
            Release(slave);
            // Cleared before the search, so the input stays without a slave when no other matching
            // generator is wired to it.
            slave = 0;
            // A copy for the same reason as in connectionInfo: Enslave fires events while the loop
            // runs.
            const auto links = m_links;
            for (const auto& link : links)
                if (IsPin(link.ownPinId, *kInputs[input].pin) && PeerProgId(link) == kInputs[input].progId)
                    Enslave(input, static_cast<std::int32_t>(link.peerWindow));
        }
        return 0;
    }

    // Nothing that arrives on an input is used: the generator wired into it
    // hands its parameters through the host.
    void OnKindInput(const orv::kit::Arrival&) {}

    void OnClose(std::uint32_t saveOption) override {
        for (auto& slave : m_slaves) {
            // The slaves are let go before the base closes, and a zero slot means there is nobody
            // to tell.
            if (slave) Release(slave);
            slave = 0;
        }
        CWaveGenerator::OnClose(saveOption);
    }

    // ---- parameters from the slaves ---------------------------------------------------------------
    std::int32_t OnChangeGenParam(std::int32_t code, float value, const std::string& text) override {
        // This also drops the release and variant codes, 100 and 101, which are meant for single
        // generators.
        if (code < 0 || code > kMaxCode) return 0;
        int b = 0, p = 0;
        if (!Find(code, b, p)) return 0;
        const Block& block = kBlocks[b];
        const Param& param = block.params[static_cast<std::size_t>(p)];
        // Shares its two positions with the parameter's place in kBlocks: code 36 lands in
        // m_values[7][1].
        double& stored = m_values[static_cast<std::size_t>(b)][static_cast<std::size_t>(p)];
        switch (param.kind) {
            case Kind::Text:
                if (text == m_path) return 0;
                m_path = text;
                break;
            case Kind::Float:
                // The store is double but is filled from a float, so narrowing it back is exact
                // and an unchanged value is recognised and not sent again.
                if (static_cast<float>(stored) == value) return 0;
                stored = value;
                break;
            default: {
                // Whole numbers, on flags and kept values are compared after conversion to an
                // integer, so a change in the fraction alone does not count.
                const std::int32_t v = TruncToInt(value);
                if (static_cast<std::int32_t>(stored) == v) return 0;
                stored = v;
                break;
            }
        }
        // The value is already stored at this point, so without a control window it waits for
        // SendSet. Kept values are stored and go no further.
        if (param.kind == Kind::Kept || !Unit().ControlWindowExists()) return 0;
        Send(0, block.type);
        switch (param.kind) {
            // The on flag has no index of its own: it applies or deletes the kind selected just
            // above.
            case Kind::On: Send(stored != 0 ? UNIT_PARAM_APPLY : UNIT_PARAM_DELETE, 0); break;
            case Kind::Text: SendPath(false); break;
            default:
                Send(param.index, stored);
                // Index 4 is the speed in both sweep blocks; the time computed from it has to
                // follow a new speed.
                if ((block.type == kLinSweep || block.type == kLogSweep) && param.index == 4) SendSweepTime(b);
                break;
        }
        return 0;
    }

    // ---- run start: everything --------------------------------------------------------------------
    void SendSet() override {
        // The output comes first, then each kind's values, and one start at the end once all the
        // kinds are in place.
        Send(UNIT_PARAM_OUTPUT_CHANNEL, m_number);
        for (int b = 0; b < static_cast<int>(std::size(kBlocks)); ++b) {
            const Block& block = kBlocks[b];
            Send(0, block.type);
            for (int i = 0; i < block.sendCount; ++i) {
                // The send order holds program indices, not parameter positions, so Value has to
                // look each one up. A linear sweep sends 1, 6, 2, 3, 4 and then its time under 7.
                const int index = block.sendOrder[static_cast<std::size_t>(i)];
                // The path is text and has no number in m_values, so it goes by its own call.
                if (block.type == kFile && index == 72) {
                    SendPath(false);
                    continue;
                }
                Send(index, Value(b, index));
            }
            if (block.type == kLinSweep || block.type == kLogSweep) SendSweepTime(b);
            // A kind that is off still gets its values, so when its on flag comes later, selecting
            // and applying it is enough.
            if (On(b)) Send(UNIT_PARAM_APPLY, 0);
        }
        Send(UNIT_PARAM_START, 0);
    }

    // No data server: the number stays.
    void OnFewerOutputs(std::int32_t outputs) override {
        // Falls back to the last output there is: with 2 outputs the number becomes 1.
        if (outputs > 0) m_number = outputs - 1;
    }

private:
    // The input of that pin id, -1 for another pin.
    int InputOf(std::int32_t pinId) const {
        // The result also indexes m_slaves; the channel output is in no row and gives -1.
        for (int input = 0; input < kInputCount; ++input)
            if (IsPin(pinId, *kInputs[input].pin)) return input;
        return -1;
    }

    bool Wired(int input, std::int32_t window) const {
        // The peer's window is narrowed to 32 bits because that is how m_slaves keeps it. The pin
        // must match too, as one generator's window may be linked to another pin.
        for (const auto& link : m_links)
            if (IsPin(link.ownPinId, *kInputs[input].pin) && static_cast<std::int32_t>(link.peerWindow) == window)
                return true;
        return false;
    }

    // A sine is told which of the two sines it is.
    void Enslave(int input, std::int32_t window) {
        m_slaves[static_cast<std::size_t>(input)] = window;
        fire(EV_ChangeGenParam, window, std::int32_t(kReleaseCode), 1.0f, std::string());
        // The pins are told apart by address, so kInputs must point at these very objects and not
        // at copies.
        const orv::kit::PinHandle* pin = kInputs[input].pin;
        if (pin == &orv::gen::kSuperSine)
            fire(EV_ChangeGenParam, window, std::int32_t(kVariantCode), 1.0f, std::string());
        // The sine takes 1.0 as its first variant and other values as its second, so this 2.0
        // makes it type code 8.
        if (pin == &orv::gen::kSuperSine2)
            fire(EV_ChangeGenParam, window, std::int32_t(kVariantCode), 2.0f, std::string());
    }

    // Leaves the slot alone: the callers clear it after this call.
    void Release(std::int32_t window) {
        fire(EV_ChangeGenParam, window, std::int32_t(kReleaseCode), 0.0f, std::string());
    }

    // Codes are unique across all blocks, so the first hit is the only one: 36 gives block 7,
    // parameter 1, which is type 8 under index 20. Without a hit both outputs stay as they were.
    static bool Find(int code, int& block, int& param) {
        for (int b = 0; b < static_cast<int>(std::size(kBlocks)); ++b)
            for (int p = 0; p < kBlocks[b].count; ++p)
                if (kBlocks[b].params[static_cast<std::size_t>(p)].code == code) {
                    block = b;
                    param = p;
                    return true;
                }
        return false;
    }

    // Takes the block as well as the index because indices repeat between kinds: 1 is the
    // frequency of the first sine and the start of both sweeps. An index not in the block gives 0.
    double Value(int b, int index) const {
        for (int p = 0; p < kBlocks[b].count; ++p)
            if (kBlocks[b].params[static_cast<std::size_t>(p)].index == index)
                return m_values[static_cast<std::size_t>(b)][static_cast<std::size_t>(p)];
        return 0;
    }

    // Each block has one on flag, and the store starts at zero, so a kind counts as off until its
    // generator says otherwise.
    bool On(int b) const {
        for (int p = 0; p < kBlocks[b].count; ++p)
            if (kBlocks[b].params[static_cast<std::size_t>(p)].kind == Kind::On)
                return m_values[static_cast<std::size_t>(b)][static_cast<std::size_t>(p)] != 0;
        return false;
    }

    // Index 7: the sweep time, only when start, end and speed give a finite one.
    void SendSweepTime(int b) {
        // Both sweep blocks keep start, end and speed under 1, 6 and 4, so one function serves
        // them and the type alone picks the formula.
        const auto start = static_cast<float>(Value(b, 1)), end = static_cast<float>(Value(b, 6));
        const auto speed = static_cast<float>(Value(b, 4));
        const float time = kBlocks[b].type == kLogSweep ? orv::gen::LogSweepTime(start, end, speed)
                                                        : orv::gen::LinearSweepTime(start, end, speed);
        // Goes to whatever kind is selected, so the caller must have selected this sweep first.
        if (std::isfinite(time)) Send(7, time);
    }

    // The file's path in the system's 8-bit code page (after selecting the file kind).
    void SendPath(bool select = true) {
        // With no file handed over yet nothing is sent, neither the selection nor an empty path.
        if (m_path.empty() || !Unit().ControlWindowExists()) return;
        if (select) Send(0, kFile);
        // The 8-bit string is a temporary that lives until this call returns, so the pointer must
        // not be kept beyond it.
        Unit().SetParameterBuffer(72, orv::ansi::ToAnsi(MakeAbsolutePath(m_path)).c_str());
    }

    // The slave's window for each input, in the order of kInputs; 0 means none.
    std::array<std::int32_t, kInputCount> m_slaves{};
    // Indexed by block and by parameter position, not by type code or program index. A double
    // holds both the floats and the 32-bit integers exactly.
    std::array<std::array<double, 7>, std::size(kBlocks)> m_values{};
    // The file kind's text parameter, kept as it was handed over; it is made absolute each time it
    // is sent.
    std::string m_path;
};

// Every kind input is bound to the same empty handler, since parameters come through
// OnChangeGenParam and not over the wire.
ORV_BEGIN_MEMBERS(COrvGeneratorAllCtrl, CWaveGenerator)
ORV_ON(orv::gen::kSuperSine, OnKindInput)
ORV_ON(orv::gen::kSuperRadioPulse, OnKindInput)
ORV_ON(orv::gen::kSuperNoise, OnKindInput)
ORV_ON(orv::gen::kSuperLinSweep, OnKindInput)
ORV_ON(orv::gen::kSuperLogSweep, OnKindInput)
ORV_ON(orv::gen::kSuperPulse, OnKindInput)
ORV_ON(orv::gen::kSuperFile, OnKindInput)
ORV_ON(orv::gen::kSuperSine2, OnKindInput)
ORV_ON(orv::gen::kSuperAM, OnKindInput)
ORV_ON(orv::gen::kSuperFM, OnKindInput)
ORV_ON(orv::gen::kSuperSaw, OnKindInput)
ORV_ON(orv::gen::kSuperInput, OnKindInput)
ORV_ON(orv::gen::kSuperBarker, OnKindInput)
ORV_DISP_PROPERTY_EX(1, "Number", GetNumber, SetNumber)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvGeneratorAllCtrl)
