#include "consulta/presentation/timestamp.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace consulta {
namespace {

TimeFormat TwentyFour() { return TimeFormatFromPattern("HH:mm:ss", "AM", "PM"); }
TimeFormat Twelve() { return TimeFormatFromPattern("h:mm:ss AP", "AM", "PM"); }

TEST(TimestampTest, MidnightShowsTheDateAloneWithNoSpace) {
  const LocalDateTime midnight{2026, 3, 5, 0, 0, 0};
  EXPECT_EQ(FormatTimestamp(midnight, "dd/MM/yyyy", TwentyFour()), "05/03/2026");
  EXPECT_EQ(FormatTimestamp(midnight, "dd/MM/yyyy", Twelve()), "05/03/2026");
  // One second later the time is back.
  EXPECT_EQ(FormatTimestamp({2026, 3, 5, 0, 0, 1}, "dd/MM/yyyy", TwentyFour()),
            "05/03/2026 00:00:01");
  EXPECT_EQ(FormatTimestamp({2026, 3, 5, 0, 0, 1}, "dd/MM/yyyy", Twelve()),
            "05/03/2026 12:00:01 AM");
}

struct TimeCase {
  std::string pattern;
  LocalDateTime when;
  std::string expected;
};

void PrintTo(const TimeCase& c, std::ostream* os) { *os << c.pattern << " -> " << c.expected; }

class TimeFormatTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeFormatTest, Formats) {
  const TimeCase& c = GetParam();
  EXPECT_EQ(FormatTime(c.when, TimeFormatFromPattern(c.pattern, "AM", "PM")), c.expected)
      << c.pattern;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TimeFormatTest,
    ::testing::Values(TimeCase{"HH:mm:ss", {2026, 1, 1, 9, 5, 7}, "09:05:07"},
                      TimeCase{"H:mm:ss", {2026, 1, 1, 9, 5, 7}, "9:05:07"},
                      TimeCase{"H:mm:ss", {2026, 1, 1, 21, 5, 7}, "21:05:07"},
                      // Minutes and seconds always have two digits.
                      TimeCase{"H:m:s", {2026, 1, 1, 9, 5, 7}, "9:05:07"},
                      TimeCase{"h:mm:ss AP", {2026, 1, 1, 21, 5, 7}, "9:05:07 PM"},
                      TimeCase{"hh:mm:ss AP", {2026, 1, 1, 9, 5, 7}, "09:05:07 AM"},
                      TimeCase{"h:mm:ss AP", {2026, 1, 1, 12, 0, 0}, "12:00:00 PM"},
                      TimeCase{"h:mm:ss AP", {2026, 1, 1, 0, 30, 0}, "12:30:00 AM"},
                      TimeCase{"AP h:mm:ss", {2026, 1, 1, 13, 1, 2}, "PM 1:01:02"},
                      TimeCase{"APh:mm:ss", {2026, 1, 1, 13, 1, 2}, "PM1:01:02"},
                      TimeCase{"h:mm:ss tt", {2026, 1, 1, 13, 1, 2}, "1:01:02 PM"},
                      // Without a marker "h" is a 24-hour hour.
                      TimeCase{"h:mm:ss", {2026, 1, 1, 13, 1, 2}, "13:01:02"},
                      TimeCase{"HH.mm.ss", {2026, 1, 1, 13, 1, 2}, "13.01.02"},
                      TimeCase{"HH:mm:ss t", {2026, 1, 1, 13, 1, 2}, "13:01:02"}));

TEST(TimestampTest, ShortDatePatterns) {
  const LocalDateTime when{2026, 3, 5, 14, 7, 9};
  EXPECT_EQ(FormatShortDate(when, "dd/MM/yyyy"), "05/03/2026");
  EXPECT_EQ(FormatShortDate(when, "M/d/yy"), "3/5/26");
  EXPECT_EQ(FormatShortDate(when, "yyyy-MM-dd"), "2026-03-05");
  EXPECT_EQ(FormatShortDate(when, "dd.MM.yy"), "05.03.26");
  EXPECT_EQ(FormatShortDate(when, "d 'de' M"), "5 de 3");
  EXPECT_EQ(FormatShortDate(when, "d''M"), "5'3");
  EXPECT_EQ(FormatTimestamp(when, "dd/MM/yyyy", TwentyFour()), "05/03/2026 14:07:09");
  EXPECT_EQ(FormatTimestamp(when, "M/d/yy", Twelve()), "3/5/26 2:07:09 PM");
}

TEST(TimestampTest, NamesAreSpelledOutWhenGiven) {
  DateNames names;
  names.short_months = {"jan", "fev", "mar", "abr", "mai", "jun",
                        "jul", "ago", "set", "out", "nov", "dez"};
  names.long_months = {"janeiro", "fevereiro", "março",    "abril",   "maio",     "junho",
                       "julho",   "agosto",    "setembro", "outubro", "novembro", "dezembro"};
  names.short_days = {"seg", "ter", "qua", "qui", "sex", "sáb", "dom"};
  names.long_days = {"segunda-feira", "terça-feira", "quarta-feira", "quinta-feira",
                     "sexta-feira",   "sábado",      "domingo"};
  const LocalDateTime thursday{2026, 3, 5, 0, 0, 0};
  EXPECT_EQ(FormatShortDate(thursday, "d MMM yyyy", &names), "5 mar 2026");
  EXPECT_EQ(FormatShortDate(thursday, "dddd, d 'de' MMMM", &names), "quinta-feira, 5 de março");
  EXPECT_EQ(FormatShortDate(thursday, "ddd dd/MM", &names), "qui 05/03");
  EXPECT_EQ(FormatShortDate({2000, 1, 1, 0, 0, 0}, "dddd", &names), "sábado");
  EXPECT_EQ(FormatShortDate({2024, 2, 29, 0, 0, 0}, "dddd", &names), "quinta-feira");
  EXPECT_EQ(FormatShortDate({2026, 12, 31, 0, 0, 0}, "ddd MMM", &names), "qui dez");
  // Without names: numbers.
  EXPECT_EQ(FormatShortDate(thursday, "d MMM yyyy"), "5 03 2026");
  EXPECT_EQ(FormatTimestamp({2026, 3, 5, 8, 0, 0}, "d MMM yyyy", TwentyFour(), &names),
            "5 mar 2026 08:00:00");
}

}  // namespace
}  // namespace consulta
