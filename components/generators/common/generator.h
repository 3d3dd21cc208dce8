#pragma once
// CWaveGenerator: a waveform generator on one DAC output. It computes no
// sample: it runs the generator program "DAC_OCX" in a Unit control of its
// own while the project runs and hands it the signal kind and its parameters
// as numbered parameters. What the members differ in is their kind table
// (KindSpec): the fields, where each is stored, which pin and property set
// it, its program index and the code a slave forwards it under.
//
// What every member shares:
//   - the run switch: run start creates the Unit control, starts "DAC_OCX",
//     sends the set (126 ← output; 0 ← type code, the kind's indices, 256,
//     255; or 128, 127), run mode 0 and starts the 500 ms channel announce;
//   - one parameter changed by a pin or a put: stored, then forwarded to the
//     master in a slave, else sent (the set, its own index, or 255/127);
//   - the generator-number menu (WM_ORV_EDIT_SETTINGS), whose choice waits
//     for the next set;
//   - the slave handshake with the superposition component (codes 100/101);
//   - the channel announce on pin 1: "Генератор n;" with the channel's id
//     once the channel stands in the list the host pushed.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "framework/choices.h"
#include "framework/orvbasicole.h"
#include "framework/unit.h"

class QMenu;

namespace orv::gen {

enum class FieldType : std::uint8_t {
    Float,
    Int,     // stored, sent and forwarded as an integer
    Flag,    // 0 or 1; a BOOL property
    Choice,  // an integer set by a text (KindSpec::choices)
    Text,    // the file path
};

// What a change of a field sends outside a slave.
enum class Sends : std::uint8_t {
    Set,    // the whole set
    Alone,  // its own index
    OnOff,  // 255 or 127 alone
    None,   // nothing
};

struct Field {
    FieldType type = FieldType::Float;
    std::string_view persisted;  // empty: not stored
    double def = 0;
    int index = -1; // program index (the second sine's where it differs: index2)
    int code = -1;  // forwarding code (code2 for the second sine)
    Sends pinSends = Sends::Set;
    Sends putSends = Sends::Set;
    std::uint32_t since = 0x10000;
    int index2 = -1;
    int code2 = -1;
};

// A text setting with fixed choices (the kit's).
using Choices = orv::kit::Choices;

// How a member departs from the family.
enum class NumberPut : std::uint8_t { Alone, Set, SetAndAnnounce };

struct KindSpec {
    int typeCode = 0;
    const kit::PinHandle* channel = nullptr;      // the member's channel output
    const kit::PinHandle* superInput = nullptr;   // the superposition input this kind is wired to
    const kit::PinHandle* superInput2 = nullptr;  // the sine's second input: its fields go under their second codes
    std::span<const Field> fields;     // in record (and storing) order
    std::span<const int> sendOrder;    // fields in the set's order
    std::span<const int> handshake;    // fields in the handshake's order
    std::uint32_t ownFrom = 0x10000;   // own properties stored from this version
    bool numberStored = true;
    std::uint32_t numberFrom = 0x10000;
    NumberPut numberPut = NumberPut::Set;
    Choices choices{};                 // of the Choice field
    bool numberIgnoredInSlave = false;
};

// Largest number of fields of a kind.
inline constexpr int kMaxFields = 8;

// Pin 1 of every member: the generator's channel (an Out<std::int32_t>; the
// channel goes out as its name with its id).
constexpr kit::Pin OutputPin(proto::ValueType value, std::string_view comment = "Выход - канал генератора") {
    return {.id = 1, .name = "Канал", .comment = comment, .y = 0.5f, .type = proto::OUT_POLYSIGNAL, .value = value,
            .multiLink = true, .hostMark = true};
}
// An input on the left side, at (id - 1) / count of the height, count being
// the member's pins without the property-manager pin.
constexpr kit::Pin InputPin(int id, int count, std::string_view name, std::string_view comment, proto::PinType type,
                            bool flagA = false) {
    const proto::ValueType value = type == proto::IN_SIGNAL   ? proto::VALUE_FLOAT
                                   : type == proto::IN_STRING ? proto::VALUE_TEXT
                                                              : proto::VALUE_INT;
    return {.id = id, .name = name, .comment = comment, .y = static_cast<float>(id - 1) / static_cast<float>(count),
            .type = type, .value = value, .multiLink = flagA};
}
// The shape every member shares: strips left, right and at the bottom, 180 wide.
constexpr kit::Shape GeneratorShape(std::string_view caption, int height, std::uint32_t version,
                                    std::span<const kit::PinHandle* const> pins) {
    return {.displayName = caption, .sides = {.left = true, .right = true, .top = false, .bottom = true},
            .width = 180, .height = height, .version = version, .managerPin = true, .serverClient = true,
            .queOnRun = 0, .exchangeBookkeeping = true, .layout = pins};
}

}  // namespace orv::gen

class CWaveGenerator : public COrvBasicOle {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    CWaveGenerator(const orv::kit::Shape& shape, const orv::gen::KindSpec& kind);
    ~CWaveGenerator() override;

    int OnCreateBlock() override;
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override;
    std::int32_t OnChangeGenParam(std::int32_t code, float value, const std::string& text) override;
    void ExchangeOwn(CPropExchange* px) override;
    void OnClose(std::uint32_t saveOption) override;

    // ---- for tests and members --------------------------------------------------------
    CsetParamS& Unit() { return m_unit; }
    bool IsSlave() const { return m_slave != 0; }
    std::int32_t MasterWindow() const { return m_master; }
    std::int32_t Number() const { return m_number; }
    const std::string& Label() const { return m_label; }
    QMenu* Menu() const { return m_menu.get(); }

    // ---- dispatch accessors, by field position -----------------------------------------
    template <int F>
    float GetFloat() { return m_float[F]; }
    template <int F>
    void SetFloat(float v) { PutFloat(F, v); }
    template <int F>
    orv::com::VariantBool GetFlag() { return orv::com::toVariantBool(m_int[F] != 0); }
    template <int F>
    void SetFlag(orv::com::VariantBool v) { PutInt(F, orv::com::fromVariantBool(v) ? 1 : 0); }
    template <int F>
    std::string GetChoice() { return m_kind.choices.Text(m_int[F]); }
    template <int F>
    void SetChoice(const std::string& text) { PutInt(F, m_kind.choices.Index(text)); }
    std::int32_t GetNumber() { return m_number; }
    void SetNumber(std::int32_t v);
    orv::com::VariantBool GetActivate() { return orv::com::toVariantBool(m_int[ActivateField()] != 0); }
    void SetActivate(orv::com::VariantBool v) { PutInt(ActivateField(), orv::com::fromVariantBool(v) ? 1 : 0); }
    void DeleteSignal();

protected:
    // The set (the whole parameter set); a member with its own order overrides it.
    virtual void SendSet();
    // The kind's fields in the set's order (after 0 ← type code).
    void SendFields();
    // 126 ← number; with the signal on, fields(), 256 and 255; else 128 and 127.
    void SendOutputSet(const std::function<void()>& fields) { m_unit.SendOutput(m_number, Activated(), fields); }
    // One field's program index and value.
    void SendField(int f);
    // What a field's change does: forward it in a slave, else send as said.
    virtual void FieldChanged(int f, orv::gen::Sends sends);
    // The number menu found fewer outputs than the marked item.
    virtual void OnFewerOutputs(std::int32_t) {}
    // The handlers of the inputs that set a field F: a number, a whole number
    // (a flag: any but 0 is 1), a choice (a text is looked up among the
    // choices, a number taken as its position) and the path.
    template <int F>
    void OnNumber(float v) {
        m_float[F] = v;
        FieldChanged(F, m_kind.fields[F].pinSends);
    }
    template <int F>
    void OnWhole(std::int32_t v) {
        m_int[F] = m_kind.fields[F].type == orv::gen::FieldType::Flag ? (v != 0 ? 1 : 0) : v;
        FieldChanged(F, m_kind.fields[F].pinSends);
    }
    template <int F>
    void OnChoice(const orv::kit::Arrival& a) {
        if (a.array) return;
        m_int[F] = orv::proto::isTextValueType(a.valueType) ? m_kind.choices.Index(a.text())
                                                             : AsInt(a.value, a.valueType, a.text());
        FieldChanged(F, m_kind.fields[F].pinSends);
    }
    template <int F>
    void OnText(const std::string& v) {
        m_text = v;
        FieldChanged(F, m_kind.fields[F].pinSends);
    }
    // The kind's type code as sent (the sine's variant).
    virtual int TypeCode() const { return m_kind.typeCode; }
    // The sine's second variant forwards and sends under its second codes.
    virtual bool SecondVariant() const { return false; }
    // Fires ChangeGenParam to a window: the field under its code (its second
    // code for the second sine).
    void Forward(std::int32_t window, int f, bool second);
    // SetSignal: takes effect only while running, not a slave and with the control alive.
    bool SignalAllowed() const;
    void SignalSet();
    // The next set sends the text field again, even unchanged (the program
    // then reads its file again).
    void ResendText() { m_textHeld = false; }

    void PutFloat(int f, float v);
    void PutInt(int f, std::int32_t v);
    void PutText(int f, const std::string& v);
    int ActivateField() const;
    int FieldOfCode(int code) const;
    void Send(std::int32_t index, double value) { m_unit.Param(index, value); }
    void RestartAnnounce();
    bool Activated() const { return m_int[ActivateField()] == 1; }

    const orv::gen::KindSpec& m_kind;
    std::int32_t m_number = 0;
    float m_float[orv::gen::kMaxFields] = {};
    std::int32_t m_int[orv::gen::kMaxFields] = {};
    std::string m_text;  // the one text field's value

private:
    LRESULT OnEditSettings(WPARAM, LPARAM);
    LRESULT OnCommand(WPARAM, LPARAM);
    LRESULT OnTimerMessage(WPARAM, LPARAM);
    LRESULT OnServiceMode(WPARAM, LPARAM);
    void Announce();
    void Handshake(std::int32_t peer, bool second);
    double ForwardValue(int f) const;

    CParamSet m_unit;
    std::unique_ptr<QMenu> m_menu;
    std::string m_label;
    std::int32_t m_marked = 0;
    std::int32_t m_channelId = 0;
    std::int32_t m_slave = 0;
    std::int32_t m_master = 0;
    // The text the running program was last given: a set sends it again only
    // when it has changed, so a value on another input does not make the
    // program read its file again and wait for it.
    std::string m_textSent;
    bool m_textHeld = false;

    friend class Params;
};
