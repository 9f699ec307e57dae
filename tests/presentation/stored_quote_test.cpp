#include "consulta/presentation/stored_quote.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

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

TEST(IsoUtcTextTest, DateAndTimeInUtc) {
  EXPECT_EQ(IsoUtcText(std::chrono::sys_days(std::chrono::year(2026) / 3 / 5) + 12h + 7min + 41s),
            "2026-03-05T12:07:41Z");
  EXPECT_EQ(IsoUtcText(std::chrono::sys_seconds(0s)), "1970-01-01T00:00:00Z");
}

TEST(IsoUtcTextTest, AMomentOutsideYearsZeroToNineThousandIsNoDate) {
  using Seconds = std::chrono::sys_seconds;
  for (const int64_t seconds : std::initializer_list<int64_t>{
           INT64_MIN, INT64_MIN + 1, -62167219201, 253402300800, INT64_MAX})
    EXPECT_EQ(IsoUtcText(Seconds(std::chrono::seconds(seconds))), "?") << seconds;
  EXPECT_EQ(IsoUtcText(Seconds(std::chrono::seconds(253402300799LL))), "9999-12-31T23:59:59Z");
}

TEST(AnswersWithoutServiceErrorTest, WarningsWithAPriceAnswerErrorsAndNoRecordDoNot) {
  struct Case {
    std::vector<std::string> codes;  // one record each
    bool answers;
  };
  const Case cases[] = {
      {{"0"}, true},          {{""}, true},         {{"010"}, true},
      {{"011", "0"}, true},   {{"-3"}, false},      {{"99"}, false},
      {{"0", "-888"}, false}, {{"PRC-999"}, false}, {{}, false},
  };
  for (const Case& each : cases) {
    cResultado reply;
    for (const std::string& code : each.codes) {
      auto record = std::make_unique<cServico>();
      record->Erro = code;
      reply.Servicos.push_back(std::move(record));
    }
    EXPECT_EQ(AnswersWithoutServiceError(&reply), each.answers) << each.codes.size();
  }
  EXPECT_FALSE(AnswersWithoutServiceError(nullptr));
}

}  // namespace
}  // namespace consulta
