/*
 * Makes a blank frame record and fills its time fields, with the calendar reading always taken in
 * UTC.
 */
#include "streamframe.h"

#include <cstring>

STREAM_FRAME MakeStreamFrame()
{
    STREAM_FRAME frame;
    std::memset(&frame, 0, sizeof frame);
    return frame;
}

void SetStreamFrameTime(STREAM_FRAME &frame, std::int64_t secondsSince1970, std::uint32_t ms)
{
    const std::time_t t = std::time_t(secondsSince1970);
    std::tm utc{};
    gmtime_r(&t, &utc);
    frame.year = std::uint16_t(utc.tm_year + 1900);
    frame.month = std::uint16_t(utc.tm_mon + 1);
    // tm_wday runs from 0 for Sunday to 6 for Saturday, so only Sunday has to move, to 7.
    frame.dayOfWeek = std::uint16_t(utc.tm_wday == 0 ? 7 : utc.tm_wday);
    frame.day = std::uint16_t(utc.tm_mday);
    frame.hour = std::uint16_t(utc.tm_hour);
    frame.minute = std::uint16_t(utc.tm_min);
    frame.second = std::uint16_t(utc.tm_sec);
    frame.time = std::uint32_t(secondsSince1970);
    frame.milliseconds = ms;
}
