// The key: passes values from its input to its output only while it is
// switched on, by an integer or Boolean on its control input or by Status.
#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::In<orv::kit::Any> kIn{{.id = 1, .name = "Вход", .comment = "Входные или выходные данные"}};
constexpr orv::kit::In<orv::kit::Any> kSwitch{
    {.id = 2, .name = "Вкл.\\Выкл", .comment = "Управление потоком данных", .type = IN_BOOL}};
constexpr orv::kit::Out<orv::kit::Any> kOut{
    {.id = 3, .name = "Выход", .comment = "Входные или выходные данные", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kIn, &kSwitch, &kOut};
constexpr orv::kit::Shape kShape{.displayName = "Ключ",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 50,
                                 .managerPin = false,
                                 .layout = kPins};

class CORVKeyConnectorCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    CORVKeyConnectorCtrl() : CLogicBlock(kShape) {}

private:
    // A value or an array goes on as it came, an array keeping its own type:
    // a receiver reads it by that type.
    void OnValue(const orv::kit::Arrival& a) {
        if (on_) Send(kOut, a);
    }
    // Only an integer switches.
    void OnSwitch(const orv::kit::Arrival& a) {
        if (!a.array && a.valueType == VALUE_INT) on_ = a.value != 0;
    }

    bool on_ = false;
};

ORV_BEGIN_MEMBERS(CORVKeyConnectorCtrl, CLogicBlock)
ORV_ON(kIn, OnValue)
ORV_ON(kSwitch, OnSwitch)
ORV_DISP_MEMBER(1, "Status", on_, nullptr)  // not persisted: a project starts with the key off
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVKeyConnectorCtrl)
