// The key: passes values from its input to its output only while it is
// switched on, by an integer or Boolean on its control input or by Status.
#include <string>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;

constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Вход", .comment = "Входные или выходные данные", .x = 0, .y = 1.0f / 3,
     .direction = PIN_INPUT, .type = IN_ALL, .value = VALUE_INT},
    {.id = 2, .name = "Вкл.\\Выкл", .comment = "Управление потоком данных", .x = 0, .y = 2.0f / 3,
     .direction = PIN_INPUT, .type = IN_BOOL, .value = VALUE_INT},
    {.id = 3, .name = "Выход", .comment = "Входные или выходные данные", .x = 1, .y = 0.5f,
     .direction = PIN_OUTPUT, .type = OUT_ALL, .value = VALUE_INT, .multiLink = true, .hostMark = true}};
constexpr orv::kit::Shape kShape{.displayName = "Ключ",
                                 .sides = {.left = true, .right = true},
                                 .width = 180,
                                 .height = 50,
                                 .pins = kPins,
                                 .managerPin = false};

class CORVKeyConnectorCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    CORVKeyConnectorCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 1 && on_) SendValueToLinks(3, text, value, valueType);
        if (pinId == 2 && valueType == VALUE_INT) on_ = value != 0;
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::int32_t RefreshData2(std::int32_t, std::int32_t pinId, const std::string& text, orv::com::IntPtr data,
                              std::int32_t count, std::int32_t valueType) override {
        // The array keeps its own type: a receiver reads it by that type.
        if (pinId == 1 && on_) SendArrayToLinks(3, text, orv::com::fromIntPtr<const void>(data), count, valueType);
        return 0;
    }

private:
    bool on_ = false;
};

ORV_BEGIN_MEMBERS(CORVKeyConnectorCtrl, CLogicBlock)
ORV_DISP_MEMBER(1, "Status", on_, nullptr)  // not persisted: a project starts with the key off
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVKeyConnectorCtrl)
