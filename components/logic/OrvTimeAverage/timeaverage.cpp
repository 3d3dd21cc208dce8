// The time-averaging block: collects the values that arrive during each
// period of the averaging time and, at the period's end, sends their
// arithmetic mean ("САЗ") or their root mean square ("СКЗ").
#include "components/logic/common/averaging.h"
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

class COrvTimeAverageCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    static constexpr std::uintptr_t kPeriodTimer = 1;
    static constexpr float kDefaultTime = 1.0f;

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1) {
            values_.add(AsFloat(value, valueType, text));
        } else if (pinId == 3) {
            // A time that gives no period leaves the running period as it is.
            const float seconds = AsFloat(value, valueType, text);
            if (orv::logic::PeriodMs(seconds)) SetAverageTime(seconds);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    LRESULT OnRunModeChanged(WPARAM wParam, LPARAM lParam) override {
        COrvBasicOle::OnRunModeChanged(wParam, lParam);
        values_.clear();
        if (Running())
            ArmPeriod();
        else
            orv::win::KillTimer(handle(), kPeriodTimer);
        return 0;
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30000);
        if (px->GetVersion() >= 0x10000) {
            px->Exchange("Время усреднения", time_, kDefaultTime);
            px->Exchange("Тип усреднения", type_, std::int32_t(0));
            if (px->IsLoading()) {
                // Stored data may hold a time that gives no period, or a type
                // other than the two: the default time, and any type but the
                // mean is the root mean square, as the property shows it.
                if (!orv::logic::PeriodMs(time_)) time_ = kDefaultTime;
                if (type_ != 0) type_ = 1;
            }
        }
        m_basePersist = false;
        SetModifiedFlag();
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
    std::string GetAverageType() { return type_ != 0 ? "СКЗ" : "САЗ"; }
    void SetAverageType(const std::string& text) {
        type_ = text == "САЗ" ? 0 : 1;
        SetModifiedFlag();
    }

private:
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Усреднение", true, true, false, true, 180, 52) == -1) return -1;
        AddContactPin(1, "Значение", "Усредняемые данные", 0.0f, 1.0f / 3, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true,
                      false);
        AddContactPin(2, "Среднее", "Усредненное значение", 1.0f, 0.5f, PIN_OUTPUT, OUT_SIGNAL, VALUE_FLOAT, true,
                      true);
        AddContactPin(3, "Время", "Время усреднения", 0.0f, 2.0f / 3, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, false,
                      false);
        AddPropertyManagerPin();
        return 0;
    }

    void ArmPeriod() {
        if (const auto ms = orv::logic::PeriodMs(time_)) orv::win::SetTimer(handle(), kPeriodTimer, *ms);
    }

    LRESULT OnTimerMessage(WPARAM id, LPARAM lParam) {
        if (id == kPeriodTimer && !values_.empty()) {
            result_ = values_.result(type_ != 0);
            values_.clear();
            SendFloat(2, result_);
        }
        return OnTimer(id, lParam);
    }

    float time_ = kDefaultTime;
    std::int32_t type_ = 0;  // 0 the arithmetic mean, 1 the root mean square
    orv::logic::PeriodValues values_;
    float result_ = 0.0f;
};

ORV_BEGIN_MESSAGE_MAP(COrvTimeAverageCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &COrvTimeAverageCtrl::OnCreate)
ORV_ON_MESSAGE(orv::win::WM_TIMER, &COrvTimeAverageCtrl::OnTimerMessage)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(COrvTimeAverageCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "AverageTime", GetAverageTime, SetAverageTime)
ORV_DISP_PROPERTY_EX(2, "AverageType", GetAverageType, SetAverageType)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(COrvTimeAverageCtrl)
