// Date information: the integer 1 on the pulse pin sends the local date and
// time of the settable clock: day, month and year as numbers, the month's
// name (in the genitive with Declination), the date and time as texts, and
// the date shifted on by AddMonth months (0 to 11) and AddYear years. A
// shifted day that the month does not have (31.02) is the month's last day.
#include <time.h>

#include <array>
#include <cstdio>
#include <string>

#include "framework/glue/module.h"
#include "framework/orvbasicole.h"
#include "platform/win/wallclock.h"

using namespace orv::proto;

namespace {

// Takes any value type, so the arrival reaches OnPulse with its type still attached and the
// integer test can be made there.
constexpr orv::kit::In<orv::kit::Any> kPulse{
    {.id = 1, .name = "Импульс", .comment = "Импульс для отправки даты", .y = 0.5f, .type = IN_BOOL, .value = VALUE_INT, .multiLink = true}};
// The height on the block follows from the id: id 2 sits at 0.125 and id 8 at 0.875, an even step
// of one eighth. An id of 9 would land at 1.0, the very edge.
template <class T>
constexpr orv::kit::Out<T> Output(int id, std::string_view name, std::string_view comment) {
    return orv::kit::Out<T>{{.id = id, .name = name, .comment = comment, .y = 0.125f * float(id - 1), .multiLink = true, .hostMark = true}};
}
constexpr auto kDay = Output<float>(2, "Число", "Число");
constexpr auto kMonth = Output<float>(3, "Месяц", "Месяц (численное значение)");
constexpr auto kMonthName = Output<std::string>(4, "Месяц", "Месяц (строковое значение)");
constexpr auto kYear = Output<float>(5, "Год", "Год");
constexpr auto kDate = Output<std::string>(6, "Тек. дата", "Текущая дата");
constexpr auto kShifted = Output<std::string>(7, "Сл. дата", "Дата с учетом сдвига");
constexpr auto kTime = Output<std::string>(8, "Время", "Текущее время");
constexpr const orv::kit::PinHandle* kPins[] = {&kPulse, &kDay, &kMonth, &kMonthName, &kYear, &kDate, &kShifted, &kTime};
constexpr orv::kit::Shape kShape{.displayName = "Информация о дате",
                                 .sides = {.left = true, .right = true, .bottom = true},
                                 .width = 180,
                                 .height = 132,
                                 .version = 0x30000,
                                 .layout = kPins};

// January comes first in both tables, so month - 1 indexes either. They share one array type,
// which lets MonthName pick between them in a single conditional expression.
constexpr std::array<const char*, 12> kNominative{"Январь", "Февраль", "Март",     "Апрель",  "Май",    "Июнь",
                                                  "Июль",   "Август",  "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
constexpr std::array<const char*, 12> kGenitive{"Января", "Февраля", "Марта",    "Апреля",  "Мая",    "Июня",
                                                "Июля",   "Августа", "Сентября", "Октября", "Ноября", "Декабря"};

// Day and month are padded to two digits, so 5, 3, 2024 gives "05.03.2024". The buffer holds even
// the widest values: 11 + 11 + 20 characters, two dots and the terminator make 45 of 48.
std::string DateText(int day, int month, long long year) {
    char text[48];
    std::snprintf(text, sizeof text, "%02d.%02d.%02lld", day, month, year);
    return text;
}

bool LeapYear(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }
// The month must be 1 to 12, as it indexes the table unchecked. February has 29 days in 2000 and
// 2024 but 28 in 1900.
int DaysIn(int month, long long year) {
    static constexpr int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : days[month - 1];
}

}  // namespace

class COrvDateCtrl : public COrvBasicOle {
    ORV_DECLARE_MEMBERS()

public:
    COrvDateCtrl() : COrvBasicOle(kShape) {}

    void AboutBox() { orv::glue::showAboutBox(); }
    orv::com::VariantBool GetDeclination() { return orv::com::toVariantBool(declination_ != 0); }
    void SetDeclination(orv::com::VariantBool v) {
        declination_ = orv::com::fromVariantBool(v) ? 1 : 0;
        SetModifiedFlag();
    }

    // Tested only against zero; the setter stores just 0 or 1.
    std::int32_t declination_ = 0;  // kept as a long
    std::int32_t addMonth_ = 0;
    std::int32_t addYear_ = 0;

protected:
    // Both type and value must match, so a 1 arriving as another type sends nothing. The run mode
    // is not tested here.
    void OnPulse(const orv::kit::Arrival& a) {
        if (a.valueType == VALUE_INT && a.value == 1) SendDate();
    }

private:
    // A month outside 1 to 12 yields an empty name instead of an index past the table.
    std::string MonthName(int month) const {
        if (month < 1 || month > 12) return {};
        return (declination_ != 0 ? kGenitive : kNominative)[std::size_t(month - 1)];
    }

    // The date AddMonth months and AddYear years on, its day held within the month.
    std::string ShiftedDate(int day, int month, int year) const {
        // With addMonth_ within 0 to 11, m is at most 23, so 12 is the only multiple of 12 it can
        // reach. That one is kept apart because its remainder would be month 0.
        const int m = month + addMonth_;
        const int shiftedMonth = m == 12 ? 12 : m % 12;
        // Subtracting 1 keeps December in its own year: m = 12 adds 0, while November plus 3 gives
        // m = 14, so February and one year more. The sum is made in long long so that a large
        // addYear_ cannot overflow an int.
        const long long shiftedYear = (m - 1) / 12 + static_cast<long long>(addYear_) + year;
        // The day is limited by the shifted month and year: 31.01.2024 plus one month gives
        // 29.02.2024, and 29.02.2024 plus one year gives 28.02.2025.
        return DateText(std::min(day, DaysIn(shiftedMonth, shiftedYear)), shiftedMonth, shiftedYear);
    }

    void SendDate() {
        // The clock is read once, so every output of a pulse describes the same second.
        const time_t seconds = static_cast<time_t>(orv::win::unixMs() / 1000);
        tm local{};
        localtime_r(&seconds, &local);
        // The C library counts months from 0 and years from 1900.
        const int day = local.tm_mday, month = local.tm_mon + 1, year = local.tm_year + 1900;
        char time[16];
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
        Send(kDay, float(day));
        Send(kMonth, float(month));
        // The help text follows the month name and both dates, but not the time or the numbers.
        Send(kMonthName, MonthName(month) + sHelpString);
        Send(kYear, float(year));
        Send(kDate, DateText(day, month, year) + sHelpString);
        Send(kShifted, ShiftedDate(day, month, year) + sHelpString);
        Send(kTime, std::string(time));
    }
};

ORV_BEGIN_MEMBERS(COrvDateCtrl, COrvBasicOle)
ORV_ON(kPulse, OnPulse)
ORV_PROP_EX(1, "Declination", GetDeclination, SetDeclination, declination_, "Склонение месяцев", .since = 0x10000)
ORV_PROP(2, "AddMonth", addMonth_, "Количество месяцев для вычисления следующей даты", .since = 0x10001, .min = 0, .max = 11)
ORV_PROP(3, "AddYear", addYear_, "Количество лет для вычисления следующей даты", .since = 0x10001, .min = 0)
ORV_DISP_METHOD(orv::com::DISPID_ABOUTBOX, "AboutBox", AboutBox)
ORV_END_MEMBERS()

ORV_COMPONENT_CLASS(COrvDateCtrl)
