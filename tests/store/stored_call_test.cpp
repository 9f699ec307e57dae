#include "consulta/stored_call.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "consulta/errors.h"
#include "consulta/presentation/stored_quote.h"
#include "store_test_support.h"
#include "worked_example.h"

namespace consulta::store {
namespace {

using consulta::testing::FreshFolder;
using consulta::testing::PatientOptions;
using consulta::testing::ReplyWith;
using consulta::testing::ScriptedAnswers;
using consulta::testing::SoapContext;
using consulta::testing::WorkedExampleQuery;
using namespace std::chrono_literals;

class StoredCallTest : public ::testing::Test {
 protected:
  StoredCallResult Call() {
    return CallThroughStore(service_, WorkedExampleQuery(), store_.get(), SoapContext(), policy_,
                            [this] { return now_; });
  }
  // One answer from the service `age` before now.
  void AnsweredAgo(std::chrono::seconds age) {
    const TimePoint now = now_;
    now_ = now - age;
    Call();
    now_ = now;
  }

  std::unique_ptr<QuoteStore> store_ = QuoteStore::Open(
      FreshFolder() / "cotacoes.sqlite3", [](const std::string&) {}, PatientOptions());
  ScriptedAnswers service_;
  StoredCallTest() { policy_.is_service_failure = IsServiceFailure; }

  StorePolicy policy_;
  TimePoint now_ = Now();
};

TEST_F(StoredCallTest, ReuseAnswersFromAnAnswerJustInsideTheAgeAndCallsJustOutsideIt) {
  policy_.reuse_max_age = 12h;
  AnsweredAgo(12h);
  ASSERT_EQ(service_.calls, 1);
  service_.reply = [] { return ReplyWith(40010, "99,00"); };
  StoredCallResult reused = Call();
  EXPECT_TRUE(reused.stored);
  EXPECT_EQ(reused.stored_at, now_ - 12h);
  EXPECT_FALSE(reused.failure);
  EXPECT_EQ(reused.result->Servicos[0]->Valor, "20,50");
  EXPECT_EQ(service_.calls, 1);

  now_ += 1s;  // now 12 h and 1 s old: the service is asked
  StoredCallResult fresh = Call();
  EXPECT_FALSE(fresh.stored);
  EXPECT_EQ(fresh.result->Servicos[0]->Valor, "99,00");
  EXPECT_EQ(service_.calls, 2);
  // A reused answer is listed in the history but never counts as the service's.
  const auto history = store_->History({});
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[1].origin, "guardada");
}

TEST_F(StoredCallTest, ContingencyAnswersOnlyForTheServicesFailuresWithinTheAge) {
  struct Case {
    const char* name;
    std::exception_ptr failure;
    bool stands_in;
  };
  const Case cases[] = {
      {"cannot connect", std::make_exception_ptr(ESOAPHTTPException("Couldn't connect")), true},
      {"503", std::make_exception_ptr(EHttpStatusError("Service Unavailable (503)", 503)), true},
      {"404", std::make_exception_ptr(EHttpStatusError("Not Found (404)", 404)), false},
      {"REST 429", std::make_exception_ptr(ERestError("Too many (HTTP 429)", 429)), true},
      {"REST 502", std::make_exception_ptr(ERestError("Bad gateway (HTTP 502)", 502)), true},
      {"REST 400", std::make_exception_ptr(ERestError("CEP inválido (HTTP 400)", 400)), false},
      {"login", std::make_exception_ptr(ELoginRejected("refused (HTTP 401)", 401)), false},
      {"gateway page", std::make_exception_ptr(ERestReplyError("not JSON")), true},
      {"HTML for SOAP", std::make_exception_ptr(EDOMParseError("bad", "bad", 1, "<html>")), true},
      {"no description", std::make_exception_ptr(EDescriptionLoadError("Unable to load")), true},
      {"fault", std::make_exception_ptr(ERemotableException("Server was unable")), false},
      {"bad input", std::make_exception_ptr(EConvertError("'x' is not a valid floating")), false},
      {"aborted", std::make_exception_ptr(EAbort()), false},
  };
  AnsweredAgo(7 * 24h);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service_.failure = c.failure;
    if (c.stands_in) {
      StoredCallResult answer = Call();
      EXPECT_TRUE(answer.stored);
      EXPECT_EQ(answer.stored_at, now_ - 7 * 24h);
      ASSERT_TRUE(answer.failure);
      EXPECT_FALSE(answer.failure->empty());
    } else {
      EXPECT_ANY_THROW(Call());
    }
  }
  // A second older than the age: the failure stands.
  service_.failure = cases[0].failure;
  now_ += 1s;
  EXPECT_THROW(Call(), ESOAPHTTPException);
  // Turned off, it never answers.
  now_ -= 1s;
  policy_.contingency_max_age.reset();
  EXPECT_THROW(Call(), ESOAPHTTPException);
}

TEST_F(StoredCallTest, WithoutAStoreTheCallIsPlain) {
  store_.reset();
  service_.failure = std::make_exception_ptr(ESOAPHTTPException("down"));
  EXPECT_THROW(Call(), ESOAPHTTPException);
}

}  // namespace
}  // namespace consulta::store
