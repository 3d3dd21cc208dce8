// The arithmometer: a channel made sample by sample from two channels,
// op(channel 1, channel 2) × multiplier + addend ("ArithmoMeter"), published
// as "‹operation prefix›‹channel 1›".
#include "components/meters/common/meter.h"
#include "framework/glue/module.h"

using namespace orv::proto;

// The channels arrive as their names; the result channel goes out as its name with its id.
constexpr orv::kit::In<std::string> kFirst{
    {.id = 1, .name = "Канал 1", .comment = "ID сигнального канала 1.", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::In<std::string> kSecond{
    {.id = 2, .name = "Канал 2", .comment = "ID сигнального канала 2.", .type = IN_POLYSIGNAL, .value = VALUE_INT}};
constexpr orv::kit::Out<std::int32_t> kResult{{.id = 3, .name = "Канал",
                                               .comment = "ID получившегося в результате работы канала",
                                               .type = OUT_POLYSIGNAL, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kFirst, &kSecond, &kResult};
constexpr orv::kit::Shape kShape{.displayName = "Арифмометр", .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180, .height = 50, .version = 0x30000, .serverClient = true,
                                 .layout = kPins};

// The position in this table is the operation's number: it is held in operation_, kept with the
// project and sent as parameter 2. Reordering the texts would change the meaning of saved
// projects.
constexpr const char* kOperations[] = {"Сложение", "Вычитание", "Умножение", "Деление", "Максимум",
                                       "Минимум",  "Среднее арифметическое", "Модуль", "Среднее геометрическое"};
// 8 is the index of the last of the nine texts, so it changes with the table.
constexpr orv::meters::Choices kOperation{kOperations, 8};
// Runs parallel to kOperations: entry 2, "А* ", belongs to "Умножение". An operation added there
// needs a prefix at the same place.
constexpr const char* kPrefixes[] = {"А+ ", "А- ", "А* ", "А: ", "Макс ", "Мин ", "СР ", "Мо ", "СГ "};

// No on/off state, and its results carry nothing to pass on: the channel is the result.
struct COrvArithmometrCtrl : CUnitMeter {
    ORV_DECLARE_MEMBERS()
    COrvArithmometrCtrl() : CUnitMeter(kShape, "ArithmoMeter", 10, nullptr) {}

    // The result's name is built from channel 1, so a new first channel calls for publishing
    // again. Before the start no timer is needed, because OnProgramStarted sets one.
    void OnFirst(const std::string& text) {
        if (TakeChannel(text, {position1_, name1_}, false) != Binding::Empty && Running()) SetPublishTimer();
    }
    // Channel 2 has no part in the published name, so nothing is republished here.
    void OnSecond(const std::string& text) { TakeChannel(text, {position2_, name2_}, false); }
    void OnProgramStarted() override {
        // Both positions are settled before the base class starts, because SendFields passes them
        // to the unit as parameters 0 and 1.
        FixPosition({position1_, name1_}, true);
        FixPosition({position2_, name2_}, true);
        CUnitMeter::OnProgramStarted();
        SetPublishTimer();
    }
    void OnPublishTimer() override {
        // The timer is stopped first, so that one request leads to one publication and not to a
        // repeating one.
        KillPublishTimer();
        // The stored number goes to its text and back, so the prefix is picked by what Index
        // returns and not by the raw kept value. With operation_ 2 the text is "Умножение" and the
        // prefix "А* ".
        PublishChannel(kResult, kPrefixes[kOperation.Index(kOperation.Text(operation_))], name1_, VALUE_INT);
    }
    // The virtual channel is looked up again when the list changes.
    int OnChannelsAdded(int, int) override {
        if (Running()) SetPublishTimer();
        return 0;
    }
    int OnChannelsRemoved(int, int) override {
        if (Running()) SetPublishTimer();
        return 0;
    }
    void SendFields() override {
        Param(0, position1_);
        Param(1, position2_);
        Param(2, operation_);
        Param(3, mult_);
        Param(4, add_);
    }

    std::string GetOperation() { return kOperation.Text(operation_); }
    // The operation decides the prefix, so besides passing the setting on, the channel has to be
    // published under its new name.
    void SetOperation(const std::string& t) {
        operation_ = kOperation.Index(t);
        SettingChanged();
        SetPublishTimer();
    }
    // The multiplier and addend do not appear in the channel's name, so they need no new
    // publication.
    void Changed() { SettingChanged(false); }

    std::int32_t position1_ = 0, position2_ = 0, operation_ = 0;
    std::string name1_, name2_;
    // 1 and 0 leave the operation's result as it is. With 2 and 1, adding samples 3 and 4 gives 7
    // × 2 + 1 = 15.
    float mult_ = 1, add_ = 0;
};

ORV_BEGIN_MEMBERS(COrvArithmometrCtrl, CUnitMeter)
ORV_ON(kFirst, OnFirst)
ORV_ON(kSecond, OnSecond)
ORV_KEPT(position1_, "Номер первого канала", .since = 0x10000)
ORV_KEPT(name1_, "Имя первого канала", .since = 0x10000)
ORV_KEPT(position2_, "Номер второго канала", .since = 0x10000)
ORV_KEPT(name2_, "Имя второго канала", .since = 0x10000)
ORV_PROP_EX(1, "Operation", GetOperation, SetOperation, operation_, "Операция", .since = 0x10000)
ORV_PROP_NOTIFY(2, "MultConstant", mult_, "Константа для умножения", Changed, .since = 0x10000)
ORV_PROP_NOTIFY(3, "AddConstant", add_, "Константа для сложения", Changed, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvArithmometrCtrl)
