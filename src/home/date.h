#pragma once

// Gregorian calendar arithmetic for the date-time picker. Months run 1 to 12.
class Date
{
public:
    static bool isLeapYear(int year);
    static int daysInMonth(int year, int month);
    // Days of the year before the first of the month.
    static int daysBeforeMonth(int year, int month);
    // Weekday of the first of the month: 0 is Sunday, 6 Saturday.
    static int firstWeekDayOfMonth(int year, int month);
};
