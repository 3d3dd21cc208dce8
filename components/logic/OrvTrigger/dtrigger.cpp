// The D trigger: latches whatever arrives on D (a number, a text or an
// array) and puts it on Q, with its value type, on a synchronisation pulse of
// the integer 1 or a call of Synchro.
#include <algorithm>
#include <vector>

#include "components/logic/common/triggers.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::In<orv::kit::Any> kD{{.id = 1, .name = "D", .comment = "Информационный вход", .value = VALUE_FLOAT}};
constexpr orv::kit::In<orv::kit::Any> kSync{
    {.id = 2, .name = "Синхро", .comment = "Вход синхронизации", .type = IN_BOOL, .multiLink = true}};
// Q reports the value type of what D held last.
constexpr orv::kit::Out<orv::kit::Any> kQ{
    {.id = 3, .name = "Q", .comment = "Выход", .value = VALUE_FLOAT_UNCERTAIN, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kD, &kSync, &kQ};
constexpr orv::kit::Shape kShape = CTriggerBlock::TriggerShape("D-триггер", kPins);

class COrvTriggerCtrl : public CTriggerBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvTriggerCtrl() : CTriggerBlock(kShape) {}

    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override {
        PullEmpty(kD, kSync);
        if (!Holds(kD) || !Holds(kSync) || !Pin(kQ)) return 0;
        const contactPinInfoS q = *Pin(kQ);
        if (q.valueType == VALUE_FLOAT)
            SendAs(kQ, 0, q.accompanyingText, FloatBits(q.floatValue), VALUE_FLOAT);
        else if (q.valueType == VALUE_INT)
            SendAs(kQ, 0, q.accompanyingText, q.intValue, VALUE_INT);
        return 0;
    }

    // The output state is the held integer, saved as a Boolean from 1.1 on.
    void ExchangeOwn(CPropExchange* px) override {
        bool state = int_ != 0;
        if (px->GetVersion() >= 0x10001) px->Exchange(kOutputState, state, false);
        if (px->IsLoading()) int_ = state ? 1 : 0;
    }

    // Puts the held value on Q. A text goes out as it came.
    void Synchro() {
        if (!Pin(kQ)) return;
        const int type = Pin(kQ)->valueType;
        if (kind_ == VALUE_INT) {
            Hold(kQ, 0, int_, sHelpString);
            SendAs(kQ, 0, sHelpString, int_, type);
        } else if (isFloatValueType(kind_)) {
            Hold(kQ, 0, float_, sHelpString);
            SendAs(kQ, 0, sHelpString, FloatBits(float_), type);
        } else if (kind_ == VALUE_TEXT) {
            Hold(kQ, 0, text_, text_);
            SendAs(kQ, 0, text_, 0, type);
        } else if (kind_ == VALUE_FLOAT_ARRAY) {
            SendArrayToLinks(PinId(kQ), sHelpString, array_.data(), static_cast<std::int32_t>(array_.size()),
                             VALUE_FLOAT_ARRAY);
        }
    }

private:
    // What arrives on D is held with its value type, which Q then reports; a
    // float array is copied (a count of 0 holds an empty one).
    void OnD(const orv::kit::Arrival& a) {
        if (a.array) {
            if (a.valueType != VALUE_FLOAT_ARRAY) return;
            const auto* p = static_cast<const float*>(a.data);
            array_.assign(p, p ? p + a.count : p);
            kind_ = VALUE_FLOAT_ARRAY;
            return;
        }
        kind_ = a.valueType;
        if (a.valueType == VALUE_INT) {
            int_ = a.value;
            Hold(kD, 0, a.value, a.text());
        } else if (isFloatValueType(a.valueType)) {
            float_ = BitsFloat(a.value);
            Hold(kD, 0, float_, a.text());
        } else if (a.valueType == VALUE_TEXT) {
            text_ = a.text();
        }
        if (auto* q = PinRecord(kQ)) q->valueType = a.valueType;
    }
    // A synchronisation pulse is the integer 1.
    void OnSync(const orv::kit::Arrival& a) {
        if (a.array || a.valueType != VALUE_INT) return;
        Hold(kSync, 0, a.value, a.text());
        if (a.value == 1) Synchro();
    }

    int kind_ = VALUE_FLOAT;  // the value type of what D held last
    std::int32_t int_ = 0;
    float float_ = 0.0f;
    std::string text_;
    std::vector<float> array_;
};

ORV_BEGIN_MEMBERS(COrvTriggerCtrl, CTriggerBlock)
ORV_ON(kD, OnD)
ORV_ON(kSync, OnSync)
ORV_DISP_METHOD(1, "Synchro", Synchro)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvTriggerCtrl)
