// The RS trigger: S raises Q, R lowers it, both at once change nothing; Q is
// sent only when it changes and is saved with the project.
#include "components/logic/common/triggers.h"
#include "framework/glue/module.h"

using namespace orv::proto;

// Any value other than zero sets an input: an integer, a float (1.0 as much
// as 1) or the number a text starts with.
constexpr orv::kit::In<float> kS{{.id = 1, .name = "S", .comment = "Set", .type = IN_BOOL}};
constexpr orv::kit::In<float> kR{{.id = 2, .name = "R", .comment = "Reset", .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
constexpr orv::kit::Out<std::int32_t> kQ{
    {.id = 3, .name = "Q", .comment = "Выход", .value = VALUE_FLOAT, .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kS, &kR, &kQ};
constexpr orv::kit::Shape kShape = CTriggerBlock::TriggerShape("RS-триггер", kPins);

class COrvRSTriggerCtrl : public CTriggerBlock {
    ORV_DECLARE_MEMBERS()

public:
    COrvRSTriggerCtrl() : CTriggerBlock(kShape) {}

    std::int32_t GetUncertainData(std::int32_t, std::int32_t, std::int32_t) override {
        PullEmpty(kS, kR);
        if (!Holds(kS) || !Holds(kR) || !Pin(kQ)) return 0;
        SendValueToLinks(PinId(kQ), Pin(kQ)->accompanyingText, q_ ? 1 : 0, VALUE_INT);
        return 0;
    }

private:
    void OnS(float v, const orv::kit::Arrival& a) {
        s_ = v != 0.0f;
        Apply(kS, a);
    }
    void OnR(float v, const orv::kit::Arrival& a) {
        r_ = v != 0.0f;
        Apply(kR, a);
    }
    // The input's 32 bits are held as they came; Q goes out when it changes.
    void Apply(const orv::kit::In<float>& pin, const orv::kit::Arrival& a) {
        Hold(pin, 0, a.value, a.text());
        bool q = q_;
        if (s_ && !r_) q = true;
        if (r_ && !s_) q = false;
        if (q == q_) return;
        q_ = q;
        Record(kQ, q_ ? 1 : 0);
        Send(kQ, q_ ? 1 : 0);
    }

    bool s_ = false;
    bool r_ = false;
    bool q_ = false;
};

ORV_BEGIN_MEMBERS(COrvRSTriggerCtrl, CTriggerBlock)
ORV_ON(kS, OnS)
ORV_ON(kR, OnR)
ORV_KEPT(q_, ThisClass::kOutputState, .since = 0x10000)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvRSTriggerCtrl)
