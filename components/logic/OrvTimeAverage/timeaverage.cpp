// The time-averaging block: collects the values that arrive during each
// period of the averaging time and, at the period's end, sends their
// arithmetic mean ("САЗ") or their root mean square ("СКЗ").
#include "components/logic/common/averaging.h"
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::In<float> kValue{{.id = 1, .name = "Значение", .comment = "Усредняемые данные", .multiLink = true}};
constexpr orv::kit::Out<float> kMean{{.id = 2, .name = "Среднее", .comment = "Усредненное значение", .multiLink = true, .hostMark = true}};
constexpr orv::kit::In<float> kTime{{.id = 3, .name = "Время", .comment = "Время усреднения"}};
constexpr const orv::kit::PinHandle* kPins[] = {&kValue, &kMean, &kTime};
constexpr orv::kit::Shape kShape{.displayName = "Усреднение",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 52,
                                 .version = 0x30000,
                                 .layout = kPins};

class COrvTimeAverageCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_MEMBERS()

public:
    static constexpr std::uintptr_t kPeriodTimer = 1;
    static constexpr float kDefaultTime = 1.0f;
    // The averaging types by their number: the arithmetic mean, the root mean square.
    static constexpr const char* kTypes[] = {"САЗ", "СКЗ"};

    COrvTimeAverageCtrl() : CLogicBlock(kShape) {}

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        values_.clear();
        if (Running())
            ArmPeriod();
        else
            orv::win::KillTimer(handle(), kPeriodTimer);
        return 0;
    }

    // Stored data may hold a time that gives no period, or a type other than
    // the two: the default time, and any type but the mean is the root mean
    // square, as the property shows it (a put refuses both).
    void OnSettingsApplied() override {
        if (!orv::logic::PeriodMs(time_)) time_ = kDefaultTime;
        if (type_ != 0) type_ = 1;
    }

    float GetAverageTime() { return time_; }
    // A time that gives no timer period (zero or below, under a millisecond,
    // beyond a timer's reach, not a number) is refused and the time kept.
    void SetAverageTime(float seconds) {
        if (!orv::logic::PeriodMs(seconds))
            RejectValue("the averaging time must be a positive number of seconds");
        time_ = seconds;
        if (Running()) {
            orv::win::KillTimer(handle(), kPeriodTimer);
            ArmPeriod();
        }
        SetModifiedFlag();
    }
    std::string GetAverageType() { return kTypes[type_ != 0 ? 1 : 0]; }
    // A text that names no averaging type is refused: the type stays as it was.
    void SetAverageType(const std::string& text) {
        const int type = OptionIndex(kTypes, text);
        if (type < 0) RejectValue("\"" + text + "\" is not an averaging type");
        type_ = type;
        SetModifiedFlag();
    }

private:
    void OnValue(float v) { values_.add(v); }
    // A time that gives no period leaves the running period as it is.
    void OnTime(float seconds) {
        if (orv::logic::PeriodMs(seconds)) SetAverageTime(seconds);
    }

    void ArmPeriod() {
        if (const auto ms = orv::logic::PeriodMs(time_)) orv::win::SetTimer(handle(), kPeriodTimer, *ms);
    }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kPeriodTimer && !values_.empty()) {
            result_ = values_.result(type_ != 0);
            values_.clear();
            Send(kMean, result_);
        }
        return OnTimer(id, lParam);
    }

    float time_ = kDefaultTime;
    std::int32_t type_ = 0;  // 0 the arithmetic mean, 1 the root mean square
    orv::logic::PeriodValues values_;
    float result_ = 0.0f;
};

ORV_BEGIN_MESSAGE_MAP(COrvTimeAverageCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvTimeAverageCtrl::OnTimerMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_MEMBERS(COrvTimeAverageCtrl, CLogicBlock)
ORV_ON(kValue, OnValue)
ORV_ON(kTime, OnTime)
ORV_PROP_EX(1, "AverageTime", GetAverageTime, SetAverageTime, time_, "Время усреднения", .since = 0x10000)
ORV_PROP_EX(2, "AverageType", GetAverageType, SetAverageType, type_, "Тип усреднения", .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTimeAverageCtrl)
