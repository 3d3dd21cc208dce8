// The filter channel: describes a filtered channel of one measuring channel
// to the host (event 155), which makes it with its "filtrdiff" program; the
// output names the new channel. The channel and the output's name are kept
// with the project from version 3.0.1 on.
#include "components/meters/common/frontend.h"
#include "framework/glue/module.h"

using namespace orv::proto;

// The channel arrives as its names; the filtered channel goes out as its name (VALUE_TEXT2).
constexpr orv::kit::In<std::string> kChannel{
    {.id = 1, .name = "Канал", .comment = "Фильтруемый канал", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<float> kLowPass{{.id = 2, .name = "Част. ФНЧ", .comment = "Частота среза ФНЧ"}};
constexpr orv::kit::In<float> kHighPass{{.id = 3, .name = "Част. ФВЧ", .comment = "Частота среза ФВЧ"}};
constexpr orv::kit::Out<std::string> kFiltered{{.id = 4, .name = "Ф. канал", .comment = "Выходной канал фильтра",
                                                .type = OUT_POLYSIGNAL, .value = VALUE_TEXT2, .multiLink = true,
                                                .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kChannel, &kLowPass, &kHighPass, &kFiltered};
constexpr orv::kit::Shape kShape{.displayName = "Фильтрация", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 68, .version = 0x30001, .serverClient = true,
                                 .layout = kPins};

// The index of the text is what type_ holds, what is saved and what event code 2 carries, so new
// types belong at the end, with the 4 below raised to match.
constexpr const char* kTypes[] = {"Линейный", "Дифференцирующий 1", "Дифференцирующий 2", "Интегрирующий 1",
                                  "Интегрирующий 2"};
constexpr orv::meters::Choices kType{kTypes, 4};

// Takes no samples itself: it holds the description of the filter and reports changes one field at
// a time through Fire, while SendName tells the connected blocks what the filtered channel is
// called.
struct COrvFilterCtrl : COrvBasicOle {
    ORV_DECLARE_MEMBERS()
    COrvFilterCtrl() : COrvBasicOle(kShape) {}

    int OnCreateBlock() override {
        Setqueue(10);
        return 0;
    }
    void AboutBox() { orv::glue::showAboutBox(); }

    // Event 155 with one field: a value, or for code 0 the output's name.
    void Fire(int code) {
        // The index in this table is the event code, so the order is part of the exchange with the
        // host. High-pass (3, 4) comes before low-pass (5, 6), the reverse of the property ids. A
        // code must lie within 0 to 8; Fire(6) on a new block sends 1000, the low-pass frequency.
        const float values[] = {0.0f,
                                static_cast<float>(channel_),
                                static_cast<float>(type_),
                                static_cast<float>(hpf_),
                                static_cast<float>(hpfFrequency_),
                                static_cast<float>(lpf_),
                                static_cast<float>(lpfFrequency_),
                                static_cast<float>(envelope_),
                                static_cast<float>(integration_)};
        // The handle tells the host which block the field belongs to. For code 0 the number is 0
        // and the text carries the name; for the other codes the text is empty.
        fire(EV_FilterParamChanged, static_cast<std::int32_t>(handle()), std::int32_t(code), values[code],
             code == 0 ? name_ : std::string());
    }
    void SendName(const std::string& text) { SendAs(kFiltered, 0, text, 0, VALUE_TEXT2); }

    void OnChannel(const std::string& text) {
        // The parse comes first because both channel lists tested below are read straight after
        // it.
        ParseChannelNames(text, 0);
        if (m_tempChannels.empty()) {
            // No channel name came in, so only the separator goes out, without the filter's name.
            SendName(";");
        } else if (m_inChannels.empty()) {
            SendName(name_ + ";");
        } else if (orv::meters::BindChannel(*this, text, channel_, &channelName_, 0) == orv::meters::Binding::Found) {
            // The host is told of the new channel before the name goes on, so the blocks behind
            // the output do not hear the name ahead of the change. When the binding is not Found,
            // neither is sent.
            Fire(1);
            SendName(name_ + ";");
        }
    }
    // A frequency from the pin replaces the property's value but, unlike SetLPFFrequency, does not
    // mark the project as modified. It also leaves lpf_ alone, so it does not switch the low-pass
    // on.
    void OnLowPass(float v) {
        lpfFrequency_ = v;
        Fire(6);
    }
    void OnHighPass(float v) {
        hpfFrequency_ = v;
        Fire(4);
    }
    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        // The whole description is sent on entering and on leaving run mode, since wParam is not
        // looked at. The bound must follow the table in Fire.
        for (int code = 0; code <= 8; ++code) Fire(code);
        return 0;
    }
    std::int32_t connectionInfo(std::int32_t own, std::int32_t pin, std::int32_t peer, std::int32_t peerPin) override {
        COrvBasicOle::connectionInfo(own, pin, peer, peerPin);
        // The name is sent again here so that a newly linked block gets it without waiting for the
        // channel to change.
        SendName(name_ + ";");
        return 0;
    }

    // Flags keep the BOOL as given (true is -1).
    orv::com::VariantBool GetAddLPF() { return static_cast<orv::com::VariantBool>(lpf_); }
    // A true flag is stored as -1 and leaves Fire as -1.0, so the receiver has to test for nonzero
    // rather than for 1.
    void SetAddLPF(orv::com::VariantBool v) { Set(lpf_, static_cast<std::int32_t>(v), 5); }
    float GetLPFFrequency() { return static_cast<float>(lpfFrequency_); }
    void SetLPFFrequency(float v) { Set(lpfFrequency_, double(v), 6); }
    orv::com::VariantBool GetAddHPF() { return static_cast<orv::com::VariantBool>(hpf_); }
    void SetAddHPF(orv::com::VariantBool v) { Set(hpf_, static_cast<std::int32_t>(v), 3); }
    float GetHPFFrequency() { return static_cast<float>(hpfFrequency_); }
    void SetHPFFrequency(float v) { Set(hpfFrequency_, double(v), 4); }
    std::string GetType() { return kType.Text(type_); }
    void SetType(const std::string& t) { Set(type_, kType.Index(t), 2); }
    orv::com::VariantBool GetAddEnvelope() { return static_cast<orv::com::VariantBool>(envelope_); }
    void SetAddEnvelope(orv::com::VariantBool v) { Set(envelope_, static_cast<std::int32_t>(v), 7); }
    float GetIntegrationTime() { return static_cast<float>(integration_); }
    void SetIntegrationTime(float v) { Set(integration_, double(v), 8); }
    std::string GetFiltrName() { return name_; }
    // Does not go through Set, because a new name has to reach the output as well as the host.
    void SetFiltrName(const std::string& v) {
        name_ = v;
        Fire(0);
        SendName(name_ + ";");
        SetModifiedFlag();
    }
    // T is deduced from both the field and the value, so the callers cast to the field's exact
    // type; a plain float for a double field would not compile.
    template <class T>
    void Set(T& field, T value, int code) {
        // Stored before Fire, which builds its table from the fields; the other way round the host
        // would get the old value.
        field = value;
        Fire(code);
        SetModifiedFlag();
    }

    std::int32_t channel_ = 0;
    std::string channelName_;
    std::int32_t type_ = 0, lpf_ = 0, hpf_ = 0, envelope_ = 0;
    // The frequencies have starting values although both filters start switched off, so setting a
    // flag alone gives a usable cutoff.
    double lpfFrequency_ = 1000, hpfFrequency_ = 100, integration_ = 0;
    std::string name_;
};

// Property ids and event codes are two separate numberings: "Type" is property 5 but code 2, and
// "AddFNCH" is property 1 but code 5.
ORV_BEGIN_MEMBERS(COrvFilterCtrl, COrvBasicOle)
ORV_ON(kChannel, OnChannel)
ORV_ON(kLowPass, OnLowPass)
ORV_ON(kHighPass, OnHighPass)
ORV_PROP_EX(5, "Type", GetType, SetType, type_, "Тип фильтра", .since = 0x10000)
ORV_PROP_EX(1, "AddFNCH", GetAddLPF, SetAddLPF, lpf_, "Разрешение ФНЧ", .since = 0x10000)
ORV_PROP_EX(2, "FNCHFrequency", GetLPFFrequency, SetLPFFrequency, lpfFrequency_, "Частота среза ФНЧ",
            .since = 0x10000)
ORV_PROP_EX(3, "AddFVCH", GetAddHPF, SetAddHPF, hpf_, "Разрешение ФВЧ", .since = 0x10000)
ORV_PROP_EX(4, "FVCHFrequency", GetHPFFrequency, SetHPFFrequency, hpfFrequency_, "Частота среза ФВЧ",
            .since = 0x10000)
ORV_PROP_EX(6, "AddEnvelope", GetAddEnvelope, SetAddEnvelope, envelope_, "Разрешение огибающей",
            .since = 0x10000)
ORV_PROP_EX(7, "IntegrationTime", GetIntegrationTime, SetIntegrationTime, integration_, "Время интегрирования", .since = 0x10000)
ORV_KEPT(channel_, "Номер канала", .since = 0x30001)
ORV_KEPT(channelName_, "Имя фильтруемого канала", .since = 0x30001)
ORV_PROP_EX(8, "FiltrName", GetFiltrName, SetFiltrName, name_, "Имя выходного канала", .since = 0x30001)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvFilterCtrl)
