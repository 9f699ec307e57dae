#include "consulta/presentation/stored_quote.h"

#include <gtest/gtest.h>

namespace consulta {
namespace {

using namespace std::chrono_literals;

TEST(ParseAgeTest, TakesAWholeNumberAndItsUnit) {
  EXPECT_EQ(ParseAge("30m"), 30min);
  EXPECT_EQ(ParseAge("12h"), 12h);
  EXPECT_EQ(ParseAge("7d"), 7 * 24h);
  EXPECT_EQ(ParseAge("0h"), 0s);
  for (const char* bad : {"", "h", "12", "12s", "-1h", "1.5h", " 1h", "1 h", "1H", "99999999999d"})
    EXPECT_FALSE(ParseAge(bad)) << bad;
}

TEST(StoredAnswerLineTest, DayMonthYearHourMinuteAndTheFailure) {
  const LocalDateTime when{2026, 3, 5, 9, 7, 41};
  EXPECT_EQ(StoredAnswerLine(when, std::string("Timeout was reached")),
            "Cotação guardada em 05/03/2026 09:07 (serviço indisponível: Timeout was reached)");
  EXPECT_EQ(StoredAnswerLine(when, std::nullopt), "Cotação guardada em 05/03/2026 09:07");
}

}  // namespace
}  // namespace consulta
