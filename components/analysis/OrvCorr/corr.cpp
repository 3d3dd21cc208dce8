// The cross-correlation of two measuring channels through the Unit program
// "corr": the delay axis ("{ T }") and the correlation function ("Corr { Y }").
// The program is given its set a second after it started, from a one-shot
// timer, so that the start never holds up the window's thread.
#include <cmath>

#include "components/analysis/common/analysisfrontend.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::In<std::string> kChannel1{{.id = 1, .name = "Канал 1", .comment = "Канал 1", .y = 0.2f,
                                               .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kChannel2{{.id = 2, .name = "Канал 2", .comment = "Канал 2", .y = 0.4f,
                                               .type = IN_POLYSIGNAL, .value = VALUE_INT}};
// Outputs are spaced by thirds and inputs by fifths, each side on its own.
constexpr orv::kit::Out<orv::kit::Floats> kCorrelationOut{{.id = 3, .name = "Corr { Y }",
                                                           .comment = "Массив значений корреляционной функции",
                                                           .y = 1.0f / 3, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Out<orv::kit::Floats> kDelaysOut{{.id = 4, .name = "{ T }",
                                                      .comment = "Массив значений задержек корреляционной функции",
                                                      .y = 2.0f / 3, .multiLink = true, .hostMark = true}};
constexpr orv::kit::In<std::int32_t> kOnOff{{.id = 5, .name = "Вкл\\выкл",
                                             .comment = "Включение корреляционного анализа", .y = 0.6f,
                                             .multiLink = true}};
constexpr orv::kit::In<std::int32_t> kWrite{{.id = 6, .name = "Запись", .comment = "Запись в файл", .y = 0.8f,
                                             .multiLink = true}};
// Listed by pin id, which puts the two outputs between the channel inputs and the switches.
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel1,  &kChannel2, &kCorrelationOut,
                                                &kDelaysOut, &kOnOff,    &kWrite};
// The version equals the .since of the Activate row, the latest setting to be kept.
constexpr orv::kit::Shape kShape{.displayName = "Взаимный корреляционный анализ",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 84,
                                 .version = 0x30001,
                                 .serverClient = true,
                                 .layout = kPins};

// The timer that sends the set after the program's start.
constexpr std::uintptr_t kStartTimer = 2;
constexpr unsigned kStartDelayMs = 1000;
// Lent buffers: A the correlation values, B the delays.
constexpr std::size_t kValues = 0, kDelays = 1;

}  // namespace

// Results come in a chain: parameter 8 asks for the delays, their arrival makes OnUnitResult ask
// for the values with parameter 9, and those go to the other pin. The chain is begun by the start
// timer and again by a change of range or length. Most settings are not sent singly: Resend stores
// the field and has the whole set sent.
struct COrvCorrCtrl : CSpectrumFrontEnd {
    ORV_DECLARE_MEMBERS()
    COrvCorrCtrl()
        : CSpectrumFrontEnd(kShape, "corr",
                            {.capacity = kMaxArrayCount, .buffers = 2, .bufferCapacity = kMaxArrayCount,
                             .rangeParam = 3, .fileText = 16, .defaultFile = "corr.dtu", .startsOn = true,
                             .server = true, .queue = 20, .rangeFirst = 0.5, .activateInEdit = false}) {}

    // A channel on one of the two channel pins (0: the first): bound, its
    // position is the program's parameter of that number at once.
    void TakeCorrChannel(int which, const std::string& text) {
        // References to the chosen channel's fields let both pins share one path; which also
        // serves as the parameter number, 0 or 1, matching SendFields.
        auto& position = which == 0 ? position1_ : position2_;
        // Binding fills in the position and the name. Only a found channel gives a position fit to
        // index m_inChannels, so the id is read and the parameter sent inside this branch.
        if (BindChannel(text, {position, which == 0 ? name1_ : name2_}) == Binding::Found) {
            (which == 0 ? id1_ : id2_) = m_inChannels[static_cast<std::size_t>(position)].channelId;
            Param(which, position);
        }
    }
    void OnChannel1(const std::string& text) { TakeCorrChannel(0, text); }
    void OnChannel2(const std::string& text) { TakeCorrChannel(1, text); }
    // The pin's number is stored unchanged, and anything but 0 counts as on in OnUnitResult.
    // Unlike SetCorrActivate, switching by pin does not mark the project as modified.
    void OnOnOff(std::int32_t v) {
        m_activate = v;
        if (Running()) SendActivate();
    }

    // Nothing is sent here; the set and the first request wait for OnOwnTimer.
    void OnProgramStarted() override { SetOwnTimer(kStartTimer, kStartDelayMs); }
    void OnOwnTimer(std::uintptr_t id) override {
        if (id != kStartTimer) return;
        // Stopping the timer before anything else makes it fire once, even when the next check
        // returns early.
        KillOwnTimer(kStartTimer);
        // The program may have ended during the delay.
        if (!Running()) return;
        // The set goes ahead of request 8, so that the delays are asked for with the current range
        // and length already given.
        SendParams();
        Param(8, 0);
        Unit().SetRunMode(0);
    }

    void OnUnitResult() override {
        // While switched off, a result is neither fetched nor pushed, and the request for the
        // values does not follow either.
        if (!m_activate || !Running()) return;
        // Starts at a number that neither branch below accepts, so a fetch that leaves it alone
        // pushes nothing.
        std::int32_t kind = -1;
        const auto values = FetchValues(kind);
        if (kind == 8) {
            Push(kDelays, kDelaysOut, values);
            // The values are asked for only once the delays are out, so the axis reaches its pin
            // before the curve that belongs to it.
            Param(9, 0);
        } else if (kind == 9) {
            Push(kValues, kCorrelationOut, values);
        }
    }
    // Each curve has its own lent buffer, so pushing the values does not overwrite the delays.
    void Push(std::size_t buffer, const orv::kit::PinHandle& pin, std::span<const float> values) {
        Lent().Push(*this, buffer, PinId(pin), sHelpString, values);
    }

    // Numbers 8 and 9 are left out because they are requests, not settings.
    void SendFields() override {
        Param(0, position1_);
        Param(1, position2_);
        Param(2, average_);
        // Must keep the number given as .rangeParam in the constructor.
        Param(3, m_rangeIndex);
        Param(4, filter_);
        Param(5, highPass_);
        Param(6, lowPass_);
        // length_ is a power of two, and the program gets double the points shown: 7 reads as 128
        // points and goes out as 256, 16 reads as 65536 and goes out as 131072.
        Param(11, std::ldexp(1.0, length_ + 1));
        Param(12, compensation_);
        Param(13, filterDiscret_);
        Param(14, inversion_);
        SendActivate();
    }

    // A setting: stored, the whole set again while the control exists.
    template <class T>
    void Resend(T& field, T value) {
        // The field has to be written first, since SendFields takes its numbers from the fields.
        field = value;
        SendParams();
        SetModifiedFlag();
    }
    // Besides the set, the delays are requested anew for the changed range; OnUnitResult then asks
    // for the values.
    void OnRangeChanged() override {
        SendParams();
        if (Running()) Param(8, 0);
    }

    float GetAverage() { return average_; }
    void SetAverage(float v) { Resend(average_, v); }
    // The variant's number is kept as it is, not brought to 0 or 1, and the getters cast it
    // straight back.
    static std::int32_t Flag(orv::com::VariantBool v) { return static_cast<std::int32_t>(v); }
    orv::com::VariantBool GetFilter() { return static_cast<orv::com::VariantBool>(filter_); }
    void SetFilter(orv::com::VariantBool v) { Resend(filter_, Flag(v)); }
    float GetFreqLPF() { return lowPass_; }
    void SetFreqLPF(float v) { Resend(lowPass_, v); }
    float GetFreqHPF() { return highPass_; }
    void SetFreqHPF(float v) { Resend(highPass_, v); }
    orv::com::VariantBool GetFilterDiscret() { return static_cast<orv::com::VariantBool>(filterDiscret_); }
    void SetFilterDiscret(orv::com::VariantBool v) { Resend(filterDiscret_, Flag(v)); }
    orv::com::VariantBool GetInversion() { return static_cast<orv::com::VariantBool>(inversion_); }
    void SetInversion(orv::com::VariantBool v) { Resend(inversion_, Flag(v)); }
    orv::com::VariantBool GetCompensation() { return static_cast<orv::com::VariantBool>(compensation_); }
    void SetCompensation(orv::com::VariantBool v) { Resend(compensation_, Flag(v)); }
    orv::com::VariantBool GetCorrActivate() { return static_cast<orv::com::VariantBool>(m_activate); }
    // Only the activation is sent; the other settings stay as the program has them.
    void SetCorrActivate(orv::com::VariantBool v) {
        m_activate = Flag(v);
        if (Running()) SendActivate();
        SetModifiedFlag();
    }
    std::string GetLength() { return std::to_string(1 << length_) + " точек"; }
    void SetLength(const std::string& t) {
        // The loop tries the texts for 128 to 32768 points, powers 7 to 15. Whatever matches none
        // of them, "65536 точек" as well as an unknown text, ends as 16.
        std::int32_t n = 16;
        for (std::int32_t k = 7; k <= 15; ++k)
            if (t == std::to_string(1 << k) + " точек") n = k;
        length_ = n;
        SendParams();
        // Another length means another delay axis, so the chain starts over from the delays.
        if (Running()) Param(8, 0);
        SetModifiedFlag();
    }

    // The positions index m_inChannels and are what the program gets; the ids are noted on binding
    // and kept with the project.
    std::int32_t position1_ = 0, id1_ = 0, position2_ = 0, id2_ = 0;
    std::string name1_, name2_;
    float average_ = 1.0f;
    std::int32_t filter_ = 0;
    float highPass_ = 1000.0f, lowPass_ = 10.0f;
    // The exponent, not the count: SetLength gives 7 to 16, and the default 7 stands for 128
    // points.
    std::int32_t length_ = 7;
    std::int32_t compensation_ = 0, filterDiscret_ = 0, inversion_ = 0;
};

// The property numbers do not follow the order of the rows, so a new property needs a number
// checked against the whole table; 1 to 11 are taken. Activate is kept only from 0x30001 on, the
// other kept rows from 0x10000.
ORV_BEGIN_MEMBERS(COrvCorrCtrl, CSpectrumFrontEnd)
ORV_ON(kChannel1, OnChannel1)
ORV_ON(kChannel2, OnChannel2)
ORV_ON(kOnOff, OnOnOff)
ORV_ON(kWrite, OnWritePin)
ORV_KEPT(position1_, "Порядковый номер первго канала", .since = 0x10000)
ORV_KEPT(position2_, "Порядковый номер второго канала", .since = 0x10000)
ORV_PROP_EX(1, "AverageTime", GetAverage, SetAverage, average_, "Время усреднения", .since = 0x10000)
ORV_KEPT(m_rangeIndex, "Декада", .since = 0x10000)
ORV_PROP_EX(3, "Filter", GetFilter, SetFilter, filter_, "Включен ли фильтр", .since = 0x10000)
ORV_PROP_EX(5, "FreqHPF", GetFreqHPF, SetFreqHPF, highPass_, "ФВЧ - частота среза", .since = 0x10000)
ORV_PROP_EX(4, "FreqLPF", GetFreqLPF, SetFreqLPF, lowPass_, "ФНЧ - частота среза", .since = 0x10000)
ORV_PROP_EX(2, "Length", GetLength, SetLength, length_, "Размер корреляционной функции", .since = 0x10000)
ORV_PROP_EX(8, "Compens", GetCompensation, SetCompensation, compensation_, "Компенсация основного пика",
                .since = 0x10000)
ORV_PROP_EX(6, "FilterDiscret", GetFilterDiscret, SetFilterDiscret, filterDiscret_, "Фильтрация дискрет",
                .since = 0x10000)
ORV_PROP_EX(7, "Inversion", GetInversion, SetInversion, inversion_, "Инверсия одного из каналов",
                .since = 0x10000)
ORV_PROP_EX(9, "Activate", GetCorrActivate, SetCorrActivate, m_activate, "Состояние работы коррелятора",
                .since = 0x30001)
ORV_KEPT(name1_, "Название первого канала", .since = 0x10000)
ORV_KEPT(id1_, "ID первого канала", .since = 0x10000)
ORV_KEPT(name2_, "Название второго канала", .since = 0x10000)
ORV_KEPT(id2_, "ID второго канала", .since = 0x10000)
ORV_SPECTRUM_RANGE(10)
ORV_DISP_PROPERTY_EX(11, "FileName", GetFileName, SetFileName)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvCorrCtrl)
