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

// A back end with a part of its request that only an answer of the service tells (as a
// description tells the endpoint): unknown until a call learns it, or an earlier run kept
// it.
class LearningAnswers : public ScriptedAnswers {
 public:
  std::vector<ProductIdentity> QueryIdentity(const ParcelQuery& query) const override {
    const std::string part =
        endpoint ? "endpoint=" + *endpoint + "\n" : UnknownIdentityPart("endpoint");
    return IdentitiesOfOneRequest(query, part + CanonicalQueryText(query));
  }
  std::unique_ptr<cResultado> Quote(const ParcelQuery& query) override {
    if (answered_endpoint) endpoint = answered_endpoint;
    return ScriptedAnswers::Quote(query);
  }
  std::optional<std::string> endpoint;
  std::optional<std::string> answered_endpoint = "a";  // what a call learns, even a failed one
};

TEST_F(StoredCallTest, AnAnswerIsKeptUnderWhatTheCallLearntAndFoundByItLater) {
  policy_.reuse_max_age = 12h;
  const auto call = [this](LearningAnswers& service) {
    return CallThroughStore(service, WorkedExampleQuery(), store_.get(), SoapContext(), policy_,
                            [this] { return now_; });
  };
  LearningAnswers first_run;  // nothing known before its call
  EXPECT_FALSE(call(first_run).stored);
  EXPECT_EQ(call(first_run).stored, true) << "known once the call told it";

  LearningAnswers kept_run;  // a later run, with the part as the first kept it
  kept_run.endpoint = "a";
  kept_run.failure = std::make_exception_ptr(ESOAPHTTPException("down"));
  EXPECT_TRUE(call(kept_run).stored);
  EXPECT_EQ(kept_run.calls, 0);
  policy_.reuse_max_age.reset();
  const StoredCallResult standing_in = call(kept_run);  // down: contingency
  EXPECT_TRUE(standing_in.stored);
  EXPECT_TRUE(standing_in.failure);

  LearningAnswers elsewhere;  // another endpoint: another request
  elsewhere.endpoint = "b";
  elsewhere.answered_endpoint = "b";
  elsewhere.failure = kept_run.failure;
  EXPECT_THROW(call(elsewhere), ESOAPHTTPException);
  LearningAnswers unknown;  // nothing known, nor learnt: no stored answer is taken for it
  unknown.failure = kept_run.failure;
  unknown.answered_endpoint.reset();
  EXPECT_THROW(call(unknown), ESOAPHTTPException);
}

TEST_F(StoredCallTest, WithoutAStoreTheCallIsPlain) {
  store_.reset();
  service_.failure = std::make_exception_ptr(ESOAPHTTPException("down"));
  EXPECT_THROW(Call(), ESOAPHTTPException);
}

}  // namespace
}  // namespace consulta::store
