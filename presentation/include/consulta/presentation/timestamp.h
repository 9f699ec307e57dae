// The timestamp that starts the sending line and the result heading: the local date in
// the user's short date format and, unless the time is exactly 00:00:00, one space and
// the time after the user's time settings.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace consulta {

struct LocalDateTime {
  int year = 1970;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;   // 0..23
  int minute = 0;
  int second = 0;
};

// The time part of the regional settings.
struct TimeFormat {
  bool twenty_four_hour = true;
  bool leading_zero_hour = true;
  std::string separator = ":";
  std::string am_marker = "AM";
  std::string pm_marker = "PM";
  bool marker_before = false;    // "PM 3:04:05" rather than "3:04:05 PM"
  std::string marker_gap = " ";  // between the marker and the time
};

// Month and day names of the regional settings, for date patterns that spell them out.
struct DateNames {
  std::array<std::string, 12> short_months;  // January first
  std::array<std::string, 12> long_months;
  std::array<std::string, 7> short_days;  // Monday first
  std::array<std::string, 7> long_days;
};

// Reads the time settings from a time pattern in the usual letters ("HH:mm:ss",
// "h:mm:ss AP", "AP h:mm"): "H" is a 24-hour hour, "h" a 12-hour one when the pattern
// has an AM/PM marker ("AP", "ap", "A", "a", "tt"); a doubled letter asks for a leading
// zero; the text between the hour and the minutes is the separator.
TimeFormat TimeFormatFromPattern(std::string_view pattern, std::string am_marker,
                                 std::string pm_marker);

// The date after a short date pattern: "d"/"dd" day, "ddd"/"dddd" short/long day name,
// "M"/"MM" month, "MMM"/"MMMM" short/long month name, "y"/"yy" two-digit year,
// "yyy"/"yyyy" full year, text in single quotes literally ('' is one quote); any other
// character stands for itself. Without names (or with an empty one) a name is written
// as a two-digit number.
std::string FormatShortDate(const LocalDateTime& when, std::string_view short_date_pattern,
                            const DateNames* names = nullptr);

// The time: hour (leading zero only when asked; 12-hour form with the marker before or
// after, or 24-hour form), separator, two-digit minutes, separator, two-digit seconds.
std::string FormatTime(const LocalDateTime& when, const TimeFormat& format);

// The date alone at exactly 00:00:00, otherwise date, one space, time.
std::string FormatTimestamp(const LocalDateTime& when, std::string_view short_date_pattern,
                            const TimeFormat& format, const DateNames* names = nullptr);

}  // namespace consulta
