// The calendar: a date picker on the operator page; each date the operator
// picks goes out on its pin as a text, "ДД.ММ.ГГ" (05.03.2014) or
// "ГГГГ-ММ-ДД" (2014-03-05). It works in run and edit mode alike.
#include <QDate>
#include <QDateEdit>

#include <cstdio>

#include "components/widgets/common/hosted.h"
#include "framework/glue/module.h"

using namespace orv::proto;

namespace {

constexpr orv::kit::Out<std::string> kDate{
    {.id = 1, .name = "Дата", .comment = "Выбранная дата", .multiLink = true, .hostMark = true}};
constexpr const orv::kit::PinHandle* kPins[] = {&kDate};
constexpr orv::kit::Shape kShape{.displayName = "Календарь", .sides = {.right = true, .bottom = true},
                                 .width = 115, .height = 45, .version = 0x30000, .layout = kPins};

}  // namespace

struct CORVDateTimeCtrl : orv::ind::CHosted {
    ORV_DECLARE_MEMBERS()
    CORVDateTimeCtrl()
        : CHosted(kShape, {.operatorSize = {130, 24}, .operatorPageOnly = true, .enabledWhileRunning = false}) {}

    std::string GetDateFormat() { return format_; }
    void SetDateFormat(const std::string& v) {
        format_ = v;
        SetModifiedFlag();
    }

    // The text of a date in the chosen format; empty for a format of no such name.
    std::string Formatted(const QDate& d) const {
        char text[64] = "";
        if (format_ == "ДД.ММ.ГГ")
            std::snprintf(text, sizeof text, "%02d.%02d.%02d", d.day(), d.month(), d.year());
        else if (format_ == "ГГГГ-ММ-ДД")
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year(), d.month(), d.day());
        return text;
    }

protected:
    QWidget* MakeWidget() override {
        auto* picker = new QDateEdit(QDate::currentDate());
        picker->setCalendarPopup(true);
        picker->setDisplayFormat("dd.MM.yyyy");
        QObject::connect(picker, &QDateEdit::dateChanged, picker, [this](const QDate& d) {
            Send(kDate, Formatted(d));
        });
        return picker;
    }

private:
    std::string format_ = "ДД.ММ.ГГ";
};

ORV_BEGIN_MEMBERS(CORVDateTimeCtrl, orv::ind::CHosted)
ORV_PROP_EX(1, "DateFormat", GetDateFormat, SetDateFormat, format_, "Формат даты", .since = 0x10001)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(CORVDateTimeCtrl)
