// Quality marker: while running, a text stamped with the local date and time
// and sent with the colour its marker value selects, for log displays. The
// block's identifier stays what the user gave it.
#include <ctime>

#include "components/logic/common/textconv.h"
#include "framework/glue/module.h"

using namespace orv::proto;
using orv::com::VariantBool;

class CORVTextLogQualMarkCtrl : public CLogicBlock {
    ORV_DECLARE_MESSAGE_MAP()
    ORV_DECLARE_DISPATCH_MAP()

public:
    std::int32_t RefreshData(std::int32_t sender, std::int32_t pinId, const std::string& text, std::int32_t value,
                             std::int32_t valueType) override {
        if (pinId == 2) marker_ = AsInt(value, valueType, text);
        if (pinId == 1 && Running()) {
            const std::string message = addTime_ || addDate_ ? Stamp() + devider_ + text : text;
            SendValueToLinks(3, message, static_cast<std::int32_t>(MarkerColor()), VALUE_TEXT);
        }
        return COrvBasicOle::RefreshData(sender, pinId, text, value, valueType);
    }

    void DoPropExchange(CPropExchange* px) override {
        ExchangeBaseProperties(px, 0x30000);
        px->Exchange("True\\False, добавлять или не добавлять метку времени к строке", addTime_, true);
        px->Exchange("True\\False, добавлять или не добавлять метку даты к строке", addDate_, true);
        px->Exchange("Цвет обычного текста для вывода", colors_[0], std::int32_t(0xFFFFFF));
        px->Exchange("Цвет текста в случае возникновения события, требующего внимания оператора", colors_[1],
                     std::int32_t(1043967));
        px->Exchange("Цвет текста в случае возникновения ошибки или аварии, требующих внимания оператора", colors_[2],
                     std::int32_t(255));
        px->Exchange("Цвет текста, в случае перехода из ошибки в нормально состояние", colors_[3],
                     std::int32_t(65280));
        px->Exchange("Разделитель между временем и строкой", devider_, std::string());
        m_basePersist = false;
        SetModifiedFlag();
    }

    VariantBool GetAddTime() { return orv::com::toVariantBool(addTime_); }
    void SetAddTime(VariantBool v) { Store(addTime_, orv::com::fromVariantBool(v)); }
    VariantBool GetAddDate() { return orv::com::toVariantBool(addDate_); }
    void SetAddDate(VariantBool v) { Store(addDate_, orv::com::fromVariantBool(v)); }
    std::int32_t GetNormalColor() { return colors_[0]; }
    void SetNormalColor(std::int32_t v) { Store(colors_[0], v); }
    std::int32_t GetEventColor() { return colors_[1]; }
    void SetEventColor(std::int32_t v) { Store(colors_[1], v); }
    std::int32_t GetAlarmColor() { return colors_[2]; }
    void SetAlarmColor(std::int32_t v) { Store(colors_[2], v); }
    std::int32_t GetPerfectColor() { return colors_[3]; }
    void SetPerfectColor(std::int32_t v) { Store(colors_[3], v); }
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
    LRESULT OnCreate(WPARAM, LPARAM lParam) {
        if (CreateBlock(lParam, "Маркер качества", true, true, false, false, 60, 40) == -1) return -1;
        AddContactPin(1, "Строка", "Входная строка", 0.0f, 0.3333f, PIN_INPUT, IN_STRING, VALUE_INT, false, false);
        AddContactPin(2, "Маркер", "Маркер качества", 0.0f, 0.6667f, PIN_INPUT, IN_SIGNAL, VALUE_FLOAT, true, false);
        // The message travels as text with its colour as the value.
        AddContactPin(3, "Сообщение", "Входная строка + маркер качества", 1.0f, 0.5f, PIN_OUTPUT, OUT_STRING,
                      VALUE_TEXT, true, false);
        return 0;
    }

    std::uint32_t MarkerColor() const {
        return static_cast<std::uint32_t>(marker_ >= 0 && marker_ <= 3 ? colors_[marker_] : colors_[0]);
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

    template <class T>
    void Store(T& member, const T& v) {
        member = v;
        SetModifiedFlag();
    }

    bool addTime_ = true, addDate_ = true;
    std::string devider_;
    std::int32_t colors_[4] = {0xFFFFFF, 0x0FEDFF, 0x0000FF, 0x00FF00};
    std::int32_t marker_ = 0;
};

ORV_BEGIN_MESSAGE_MAP(CORVTextLogQualMarkCtrl, CLogicBlock)
ORV_ON_MESSAGE(orv::win::WM_CREATE, &CORVTextLogQualMarkCtrl::OnCreate)
ORV_END_MESSAGE_MAP()

ORV_BEGIN_DISPATCH_MAP(CORVTextLogQualMarkCtrl, CLogicBlock)
ORV_DISP_PROPERTY_EX(1, "AddTime", GetAddTime, SetAddTime)
ORV_DISP_PROPERTY_EX(2, "NormalColor", GetNormalColor, SetNormalColor)
ORV_DISP_PROPERTY_EX(3, "EventColor", GetEventColor, SetEventColor)
ORV_DISP_PROPERTY_EX(4, "AlarmColor", GetAlarmColor, SetAlarmColor)
ORV_DISP_PROPERTY_EX(5, "PerfectColor", GetPerfectColor, SetPerfectColor)
ORV_DISP_PROPERTY_EX(6, "devider", Getdevider, Setdevider)
ORV_DISP_PROPERTY_EX(7, "AddDate", GetAddDate, SetAddDate)
ORV_END_DISPATCH_MAP()

ORV_COMPONENT_CLASS(CORVTextLogQualMarkCtrl)
