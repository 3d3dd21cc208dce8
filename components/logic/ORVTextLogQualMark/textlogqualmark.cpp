// Quality marker: while running, a text stamped with the local date and time
// and sent with the colour its marker value selects, for log displays. The
// block's identifier stays what the user gave it.
#include <cstdio>
#include <ctime>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;
constexpr orv::kit::PinSpec kPins[] = {
    {.id = 1, .name = "Строка", .comment = "Входная строка", .x = 0, .y = 0.3333f, .direction = PIN_INPUT,
     .type = IN_STRING, .value = VALUE_INT},
    {.id = 2, .name = "Маркер", .comment = "Маркер качества", .x = 0, .y = 0.6667f, .direction = PIN_INPUT,
     .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true},
    // The message travels as text with its colour as the value.
    {.id = 3, .name = "Сообщение", .comment = "Входная строка + маркер качества", .x = 1, .y = 0.5f,
     .direction = PIN_OUTPUT, .type = OUT_STRING, .value = VALUE_TEXT, .multiLink = true}};
constexpr orv::kit::Shape kShape{.displayName = "Маркер качества",
                                 .sides = {.left = true, .right = true},
                                 .width = 60,
                                 .height = 40,
                                 .version = 0x30000,
                                 .pins = kPins,
                                 .managerPin = false};

class CORVTextLogQualMarkCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    CORVTextLogQualMarkCtrl() : CLogicBlock(kShape) {}

    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 2) marker_ = AsInt(value, valueType, text);
        if (pinId == 1 && Running()) {
            const std::string message = addTime_ || addDate_ ? Stamp() + devider_ + text : text;
            SendValueToLinks(3, message, static_cast<std::int32_t>(MarkerColor()), VALUE_TEXT);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    std::string Getdevider() {
        if (devider_.empty()) return "Не добавлять символ";
        if (devider_ == "\t") return "Табуляция";
        if (devider_ == " ") return "Пробел";
        return {};
    }
    void Setdevider(const std::string& v) {
        if (v == "Не добавлять символ") devider_.clear();
        if (v == "Табуляция") devider_ = "\t";
        if (v == "Пробел") devider_ = " ";
        SetModifiedFlag();
    }

private:
    // The colour of a marker: 1 an event, 2 an alarm, 3 back to normal, any other normal text.
    std::uint32_t MarkerColor() const {
        return static_cast<std::uint32_t>(marker_ == 1 ? eventColor_
                                          : marker_ == 2 ? alarmColor_
                                          : marker_ == 3 ? perfectColor_
                                                         : normalColor_);
    }

    std::string Stamp() const {
        int day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
        const std::time_t now = std::time(nullptr);
        std::tm tm{};
        if (now != static_cast<std::time_t>(-1) && localtime_r(&now, &tm)) {
            day = tm.tm_mday, month = tm.tm_mon + 1, year = tm.tm_year + 1900;
            hour = tm.tm_hour, minute = tm.tm_min, second = tm.tm_sec;
        }
        char buf[96];
        if (addDate_ && addTime_)
            std::snprintf(buf, sizeof buf, "%.2d.%.2d.%.2d - %.2d:%.2d:%.2d", day, month, year, hour, minute,
                          second);
        else if (addDate_)
            std::snprintf(buf, sizeof buf, "%.2d.%.2d.%.2d", day, month, year);
        else
            std::snprintf(buf, sizeof buf, "%.2d:%.2d:%.2d", hour, minute, second);
        return buf;
    }

    bool addTime_ = true, addDate_ = true;
    std::string devider_;
    std::int32_t normalColor_ = 0xFFFFFF, eventColor_ = 0x0FEDFF, alarmColor_ = 0x0000FF, perfectColor_ = 0x00FF00;
    std::int32_t marker_ = 0;
};

ORV_BEGIN_MEMBERS(CORVTextLogQualMarkCtrl, CLogicBlock)
ORV_PROPERTY(1, "AddTime", addTime_, "True\\False, добавлять или не добавлять метку времени к строке", true)
ORV_PROPERTY(7, "AddDate", addDate_, "True\\False, добавлять или не добавлять метку даты к строке", true)
ORV_PROPERTY(2, "NormalColor", normalColor_, "Цвет обычного текста для вывода", 0xFFFFFF)
ORV_PROPERTY(3, "EventColor", eventColor_,
             "Цвет текста в случае возникновения события, требующего внимания оператора", 1043967)
ORV_PROPERTY(4, "AlarmColor", alarmColor_,
             "Цвет текста в случае возникновения ошибки или аварии, требующих внимания оператора", 255)
ORV_PROPERTY(5, "PerfectColor", perfectColor_, "Цвет текста, в случае перехода из ошибки в нормально состояние",
             65280)
ORV_PROPERTY_EX(6, "devider", Getdevider, Setdevider, devider_, "Разделитель между временем и строкой", "")
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVTextLogQualMarkCtrl)
