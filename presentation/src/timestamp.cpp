#include "consulta/presentation/timestamp.h"

#include <cstdio>
#include <utility>

namespace consulta {

namespace {

std::string Number(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

std::size_t RunLength(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && text[end] == text[at]) ++end;
  return end - at;
}

// Position and length of the AM/PM marker token in a time pattern, or npos.
std::pair<std::size_t, std::size_t> FindMarker(std::string_view pattern) {
  bool quoted = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\'') {
      quoted = !quoted;
      continue;
    }
    if (quoted) continue;
    if (c == 'A' || c == 'a') {
      const bool pair = i + 1 < pattern.size() && (pattern[i + 1] == 'P' || pattern[i + 1] == 'p');
      return {i, pair ? 2 : 1};
    }
    if (c == 't' && i + 1 < pattern.size() && pattern[i + 1] == 't') return {i, 2};
  }
  return {std::string_view::npos, 0};
}

// 0 for Monday to 6 for Sunday.
int DayOfWeek(int year, int month, int day) {
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  const int sunday_first =
      (year + year / 4 - year / 100 + year / 400 + offsets[(month - 1) % 12] + day) % 7;
  return (sunday_first + 6) % 7;
}

}  // namespace

TimeFormat TimeFormatFromPattern(std::string_view pattern, std::string am_marker,
                                 std::string pm_marker) {
  TimeFormat format;
  format.am_marker = std::move(am_marker);
  format.pm_marker = std::move(pm_marker);
  const auto [marker_at, marker_length] = FindMarker(pattern);

  const std::size_t hour_at = pattern.find_first_of("Hh");
  if (hour_at == std::string_view::npos) return format;
  const std::size_t hour_length = RunLength(pattern, hour_at);
  format.leading_zero_hour = hour_length >= 2;
  format.twenty_four_hour = pattern[hour_at] == 'H' || marker_at == std::string_view::npos;

  const std::size_t minute_at = pattern.find('m', hour_at + hour_length);
  if (minute_at != std::string_view::npos) {
    std::string separator(pattern.substr(hour_at + hour_length, minute_at - hour_at - hour_length));
    std::erase(separator, '\'');
    format.separator = separator;
  }

  if (!format.twenty_four_hour) {
    format.marker_before = marker_at < hour_at;
    if (format.marker_before) {
      const std::size_t after = marker_at + marker_length;
      format.marker_gap = after < pattern.size() && pattern[after] == ' ' ? " " : "";
    } else {
      format.marker_gap = marker_at > 0 && pattern[marker_at - 1] == ' ' ? " " : "";
    }
  }
  return format;
}

std::string FormatShortDate(const LocalDateTime& when, std::string_view pattern,
                            const DateNames* names) {
  std::string out;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\'') {
      // Quoted literal; '' stands for one quote.
      std::size_t j = i + 1;
      if (j < pattern.size() && pattern[j] == '\'') {
        out += '\'';
        i = j + 1;
        continue;
      }
      while (j < pattern.size()) {
        if (pattern[j] == '\'') {
          if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
            out += '\'';
            j += 2;
            continue;
          }
          break;
        }
        out += pattern[j++];
      }
      i = j + 1;
      continue;
    }
    const std::size_t run = RunLength(pattern, i);
    const bool month_valid = when.month >= 1 && when.month <= 12;
    if (c == 'd' && run >= 3 && names != nullptr && month_valid) {
      const int weekday = DayOfWeek(when.year, when.month, when.day);
      const std::string& name = run == 3 ? names->short_days[weekday] : names->long_days[weekday];
      out += name.empty() ? Number(when.day, 2) : name;
    } else if (c == 'd') {
      out += Number(when.day, run >= 2 ? 2 : 1);
    } else if (c == 'M' && run >= 3 && names != nullptr && month_valid) {
      const std::string& name =
          run == 3 ? names->short_months[when.month - 1] : names->long_months[when.month - 1];
      out += name.empty() ? Number(when.month, 2) : name;
    } else if (c == 'M') {
      out += Number(when.month, run >= 2 ? 2 : 1);
    } else if (c == 'y') {
      out += run >= 3 ? Number(when.year, 4) : Number(when.year % 100, 2);
    } else {
      out.append(run, c);
    }
    i += run;
  }
  return out;
}

std::string FormatTime(const LocalDateTime& when, const TimeFormat& format) {
  int hour = when.hour;
  if (!format.twenty_four_hour) {
    hour %= 12;
    if (hour == 0) hour = 12;
  }
  std::string time = Number(hour, format.leading_zero_hour ? 2 : 1) + format.separator +
                     Number(when.minute, 2) + format.separator + Number(when.second, 2);
  if (format.twenty_four_hour) return time;
  const std::string& marker = when.hour < 12 ? format.am_marker : format.pm_marker;
  if (marker.empty()) return time;
  return format.marker_before ? marker + format.marker_gap + time
                              : time + format.marker_gap + marker;
}

std::string FormatTimestamp(const LocalDateTime& when, std::string_view short_date_pattern,
                            const TimeFormat& format, const DateNames* names) {
  std::string stamp = FormatShortDate(when, short_date_pattern, names);
  if (when.hour == 0 && when.minute == 0 && when.second == 0) return stamp;
  return stamp + " " + FormatTime(when, format);
}

}  // namespace consulta
