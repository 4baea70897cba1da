/*
 * Formats times and dates for the user's locale and computes the wait to the next minute.
 */
#include "moskin/clock.h"

bool FormatClockTime(const SYSTEMTIME& time, char* text, int size) {
    char format[80];
    if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SSHORTTIME, format, sizeof(format)) > 0 &&
        GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &time, format, text, size) > 0)
        return true;
    return GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, text, size) > 0;
}

bool FormatClockDate(const SYSTEMTIME& time, char* text, int size) {
    return GetDateFormatA(LOCALE_USER_DEFAULT, DATE_LONGDATE, &time, nullptr, text, size) > 0;
}

UINT MillisecondsToNextMinute(const SYSTEMTIME& time) {
    UINT into = (time.wSecond % 60) * 1000u + (time.wMilliseconds % 1000);
    // On the boundary itself the answer is a full 60000, not 0; at 59.999 seconds it is 1.
    return 60000u - into;
}
