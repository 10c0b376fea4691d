#include "date.h"

namespace {

constexpr int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

} // namespace

bool Date::isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int Date::daysInMonth(int year, int month)
{
    switch (month) {
    case 2:
        return isLeapYear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

int Date::daysBeforeMonth(int year, int month)
{
    if (month < 1 || month > 12) {
        return 0;
    }
    int days = kDaysBefore[month - 1];
    if (month > 2 && isLeapYear(year)) {
        ++days;
    }
    return days;
}

int Date::firstWeekDayOfMonth(int year, int month)
{
    // 1 January of year 1 was a Monday; each year moves the weekday by one,
    // each leap year by two.
    const int y1 = year - 1;
    return ((year + y1 / 4 + y1 / 400 - y1 / 100) % 7 + daysBeforeMonth(year, month)) % 7;
}
