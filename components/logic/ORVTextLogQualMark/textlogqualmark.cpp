// Quality marker: while running, a text stamped with the local date and time
// and sent with the colour its marker value selects, for log displays. The
// block's identifier stays what the user gave it.
#include <cstdio>
#include <ctime>

#include "components/logic/common/block.h"
#include "framework/glue/module.h"

using namespace orv::proto;
constexpr orv::kit::In<std::string> kText{{.id = 1, .name = "Строка", .comment = "Входная строка", .y = 0.3333f, .value = VALUE_INT}};
constexpr orv::kit::In<std::int32_t> kMarker{
    {.id = 2, .name = "Маркер", .comment = "Маркер качества", .y = 0.6667f, .type = IN_SIGNAL, .value = VALUE_FLOAT, .multiLink = true}};
// The message travels as text with its colour as the value.
constexpr orv::kit::Out<std::string> kMessage{
    {.id = 3, .name = "Сообщение", .comment = "Входная строка + маркер качества", .multiLink = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kText, &kMarker, &kMessage};
constexpr orv::kit::Shape kShape{.displayName = "Маркер качества",
                                 .sides = {.left = true, .right = true},
                                 .width = 60,
                                 .height = 40,
                                 .version = 0x30000,
                                 .managerPin = false,
                                 .layout = kPins};

class CORVTextLogQualMarkCtrl : public CLogicBlock {
    ORV_DECLARE_MEMBERS()

public:
    CORVTextLogQualMarkCtrl() : CLogicBlock(kShape) {}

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
    void OnMarker(std::int32_t v) { marker_ = v; }
    void OnText(const std::string& text) {
        if (!Running()) return;
        const std::string message = addTime_ || addDate_ ? Stamp() + devider_ + text : text;
        SendAs(kMessage, 0, message, static_cast<std::int32_t>(MarkerColor()), VALUE_TEXT);
    }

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
ORV_ON(kText, OnText)
ORV_ON(kMarker, OnMarker)
ORV_PROP(1, "AddTime", addTime_, "True\\False, добавлять или не добавлять метку времени к строке")
ORV_PROP(7, "AddDate", addDate_, "True\\False, добавлять или не добавлять метку даты к строке")
ORV_PROP(2, "NormalColor", normalColor_, "Цвет обычного текста для вывода")
ORV_PROP(3, "EventColor", eventColor_, "Цвет текста в случае возникновения события, требующего внимания оператора")
ORV_PROP(4, "AlarmColor", alarmColor_,
         "Цвет текста в случае возникновения ошибки или аварии, требующих внимания оператора")
ORV_PROP(5, "PerfectColor", perfectColor_, "Цвет текста, в случае перехода из ошибки в нормально состояние")
ORV_PROP_EX(6, "devider", Getdevider, Setdevider, devider_, "Разделитель между временем и строкой")
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVTextLogQualMarkCtrl)
