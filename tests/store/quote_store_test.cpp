#include "consulta/quote_store.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store_test_support.h"
#include "worked_example.h"

namespace consulta::store {
namespace {

using consulta::testing::FreshFolder;
using consulta::testing::Identities;
using consulta::testing::PatientOptions;
using consulta::testing::ReplyWith;
using consulta::testing::SoapContext;
using consulta::testing::WorkedExampleQuery;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;

class QuoteStoreTest : public ::testing::Test {
 protected:
  std::unique_ptr<QuoteStore> Open(const StoreOptions& options = PatientOptions()) {
    return QuoteStore::Open(
        file_, [this](const std::string& text) { warnings_.push_back(text); }, options);
  }
  int64_t Pragma(const std::string& name) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, ("PRAGMA " + name).c_str(), -1, &statement, nullptr);
    const int64_t value =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return value;
  }
  void ExecuteRaw(const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file_.c_str(), &db);
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << (message ? message : "");
    sqlite3_free(message);
    sqlite3_close(db);
  }

  std::filesystem::path folder_ = FreshFolder();
  std::filesystem::path file_ = folder_ / "sub" / "cotacoes.sqlite3";
  std::vector<std::string> warnings_;
  TimePoint now_ = Now();
};

HistoryFilter ToDestination(std::string cep) {
  HistoryFilter filter;
  filter.destination_cep = std::move(cep);
  return filter;
}

HistoryFilter Between(TimePoint since, TimePoint until, std::size_t limit = 0) {
  HistoryFilter filter;
  filter.since = since;
  filter.until = until;
  filter.limit = limit;
  return filter;
}

StoreOptions Options(void (*change)(StoreOptions&)) {
  StoreOptions options = PatientOptions();
  change(options);
  return options;
}

std::string Described(const cServico& record) {
  std::string text = std::to_string(record.Codigo);
  for (const ServicoTextField& field : kServicoTextFields) text += '|' + record.*field.member;
  return text;
}

std::vector<std::string> Described(const std::vector<std::unique_ptr<cServico>>& records) {
  std::vector<std::string> lines;
  for (const auto& record : records) lines.push_back(Described(*record));
  return lines;
}

// Every field of a stored query, its records' included, in one line.
std::string Described(const HistoryEntry& entry) {
  const QuoteContext& context = entry.context;
  const NormalisedQuery& query = entry.query;
  std::ostringstream text;
  text << entry.asked_at.time_since_epoch().count() << '|' << context.backend << '|'
       << context.base_url << '|' << context.homologation << '|' << context.contract << '|'
       << context.postcard << '|' << query.product << '|' << query.origin_cep << '|'
       << query.destination_cep << '|' << query.weight_kg << '|' << query.format << '|'
       << query.dimensions.length << '|' << query.dimensions.height << '|' << query.dimensions.width
       << '|' << query.dimensions.diameter << '|' << query.own_hand << '|' << query.receipt_notice
       << '|' << query.declared_value << '|' << entry.succeeded << '|' << entry.failure << '|'
       << entry.origin;
  for (const cServico& record : entry.records) text << "|[" << Described(record) << ']';
  return text.str();
}

std::vector<std::string> DescribedHistory(QuoteStore& store) {
  std::vector<std::string> lines;
  for (const HistoryEntry& entry : store.History({})) lines.push_back(Described(entry));
  return lines;
}

// Field texts a record must get back exactly: separators, control characters, quotes,
// accents, empty and long texts.
const std::vector<std::string> kAwkwardTexts = {"",
                                                "\x1f",
                                                "a\x1f\x1fz\x1f",
                                                "\x01\x02\x7f",
                                                "'aspas\" e ;,",
                                                "São Paulo — ação",
                                                "日本語",
                                                "\r\n\t",
                                                std::string(5000, 'x'),
                                                "0"};

std::unique_ptr<cResultado> ReplyOfAwkwardTexts() {
  auto reply = std::make_unique<cResultado>();
  for (int32_t code : {40010, -7, 0}) {
    auto record = std::make_unique<cServico>();
    record->Codigo = code;
    std::size_t next = static_cast<std::size_t>(code < 0 ? 3 : code % 7);
    for (const ServicoTextField& field : kServicoTextFields)
      record.get()->*field.member = kAwkwardTexts[next++ % kAwkwardTexts.size()];
    record->Erro = code == 0 ? "010" : "0";  // answered, so that it may be found
    reply->Servicos.push_back(std::move(record));
  }
  return reply;
}

// One store's life: answers of one and of two products, a failure, a stored answer given
// again, two answers in the same second and records of awkward texts.
void KeepASampleOfEverything(QuoteStore& store, TimePoint now) {
  ParcelQuery query = WorkedExampleQuery();
  store.KeepAnswer(SoapContext(), query, Identities(SoapContext(), query),
                   ReplyWith(40010, "20,50").get(), now - std::chrono::hours(3));
  ParcelQuery two = query;
  two.service_codes = "40010,41106";
  auto reply = ReplyWith(40010, "21,50");
  reply->Servicos.push_back(std::move(ReplyWith(41106, "15,10")->Servicos[0]));
  store.KeepAnswer(SoapContext(), two, Identities(SoapContext(), two), reply.get(),
                   now - std::chrono::hours(2));
  store.KeepFailure(SoapContext(), two, Identities(SoapContext(), two), "Timeout \x1f lá",
                    now - std::chrono::hours(1));
  store.KeepAnswer(SoapContext(), query, Identities(SoapContext(), query),
                   ReplyWith(40010, "20,50").get(), now, false);
  ParcelQuery awkward = query;
  awkward.destination_cep = "01001-000";
  QuoteContext rest{"rest", "https://api.example/v1", true, "99\x1f-12", "0067"};
  store.KeepAnswer(rest, awkward, Identities(rest, awkward), ReplyOfAwkwardTexts().get(),
                   now - std::chrono::minutes(5));
  store.KeepAnswer(rest, awkward, Identities(rest, awkward), ReplyWith(40010, "same second").get(),
                   now - std::chrono::minutes(5));
}

TEST_F(QuoteStoreTest, KeepsAnswersAndFailuresAndFindsTheNewestSuccessOfTheSameQuery) {
  auto store = Open();
  ASSERT_TRUE(store->Writable());
  const ParcelQuery query = WorkedExampleQuery();
  store->KeepAnswer(SoapContext(), query, Identities(SoapContext(), query),
                    ReplyWith(40010, "20,50").get(), now_ - std::chrono::hours(2));
  store->KeepAnswer(SoapContext(), query, Identities(SoapContext(), query),
                    ReplyWith(40010, "21,00").get(), now_ - std::chrono::hours(1));
  store->KeepFailure(SoapContext(), query, Identities(SoapContext(), query), "Timeout", now_);

  auto found = store->FindAnswer(Identities(SoapContext(), query), now_ - std::chrono::days(1));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->asked_at, now_ - std::chrono::hours(1));
  ASSERT_THAT(found->result->Servicos, SizeIs(1));
  EXPECT_EQ(found->result->Servicos[0]->Valor, "21,00");
  EXPECT_EQ(found->result->Servicos[0]->PrazoEntrega, "3");

  // Another service, contract or query is another answer.
  QuoteContext other = SoapContext();
  other.contract = "9912208555";
  EXPECT_FALSE(store->FindAnswer(Identities(other, query), now_ - std::chrono::days(1)));
  ParcelQuery heavier = query;
  heavier.weight_kg = "2";
  EXPECT_FALSE(store->FindAnswer(Identities(SoapContext(), heavier), now_ - std::chrono::days(1)));
  // Only the identity counts: a query written otherwise that its back end names the same
  // (it sends the same request) gets the answer, one that it names otherwise does not.
  ParcelQuery written_otherwise = query;
  written_otherwise.weight_kg = "1,000";
  written_otherwise.origin_cep = "12420-010";
  written_otherwise.own_hand = "n";
  EXPECT_TRUE(store->FindAnswer(Identities(SoapContext(), query), now_ - std::chrono::days(1)));
  EXPECT_FALSE(
      store->FindAnswer(Identities(SoapContext(), written_otherwise), now_ - std::chrono::days(1)));

  const auto history = store->History({});
  ASSERT_THAT(history, SizeIs(3));
  EXPECT_FALSE(history[0].succeeded);
  EXPECT_EQ(history[0].failure, "Timeout");
  EXPECT_EQ(history[1].records[0].Valor, "21,00");
  EXPECT_EQ(history[1].query.destination_cep, "11420010");
  EXPECT_EQ(history[1].origin, "servico");
  EXPECT_THAT(warnings_, IsEmpty());
  EXPECT_EQ(Pragma("user_version"), kSchemaVersion);
}

TEST_F(QuoteStoreTest, SeveralProductsAreKeptOneRowEachAndFoundOnlyWhenAllAre) {
  auto store = Open();
  ParcelQuery query = WorkedExampleQuery();
  query.service_codes = "40010,41106";
  auto reply = ReplyWith(40010, "20,50");
  reply->Servicos.push_back(std::move(ReplyWith(41106, "15,10")->Servicos[0]));
  store->KeepAnswer(SoapContext(), query, Identities(SoapContext(), query), reply.get(), now_);

  // Each product's row answers for its own identity.
  const std::vector<ProductIdentity> identities = Identities(SoapContext(), query);
  ASSERT_THAT(identities, SizeIs(2));
  auto found = store->FindAnswer({identities[1]}, now_);
  ASSERT_TRUE(found);
  ASSERT_THAT(found->result->Servicos, SizeIs(1));
  EXPECT_EQ(found->result->Servicos[0]->Valor, "15,10");
  // The query of one product alone is another request for a back end that asks for all
  // products at once.
  ParcelQuery one = query;
  one.service_codes = "41106";
  EXPECT_FALSE(store->FindAnswer(Identities(SoapContext(), one), now_));
  auto both = store->FindAnswer(Identities(SoapContext(), query), now_);
  ASSERT_TRUE(both);
  EXPECT_THAT(both->result->Servicos, SizeIs(2));
  one.service_codes = "40010,04510";
  EXPECT_FALSE(store->FindAnswer(Identities(SoapContext(), one), now_));
}

TEST_F(QuoteStoreTest, HistoryFiltersByDestinationAndDatesAndRetentionPrunes) {
  {
    auto store = Open();
    ParcelQuery query = WorkedExampleQuery();
    store->KeepAnswer(SoapContext(), query, Identities(SoapContext(), query),
                      ReplyWith(40010, "1").get(), now_ - std::chrono::days(400));
    store->KeepAnswer(SoapContext(), query, Identities(SoapContext(), query),
                      ReplyWith(40010, "2").get(), now_ - std::chrono::days(10));
    query.destination_cep = "01001-000";
    store->KeepAnswer(SoapContext(), query, Identities(SoapContext(), query),
                      ReplyWith(40010, "3").get(), now_);
    EXPECT_THAT(store->History({}), SizeIs(3));
    EXPECT_THAT(store->History(ToDestination("01001000")), SizeIs(1));
    EXPECT_THAT(store->History(Between(now_ - std::chrono::days(11), now_)), SizeIs(1));
    EXPECT_THAT(store->History(Between(TimePoint::min(), TimePoint::max(), 2)), SizeIs(2));
  }
  auto reopened = Open();  // prunes what is older than 365 days
  const auto history = reopened->History({});
  ASSERT_THAT(history, SizeIs(2));
  EXPECT_EQ(history.back().records[0].Valor, "2");
}

TEST_F(QuoteStoreTest, MigratesAnOlderSchemaKeepingItsRows) {
  {
    auto old = Open(Options([](StoreOptions& o) { o.schema_version = 1; }));
    old->KeepAnswer(SoapContext(), WorkedExampleQuery(),
                    Identities(SoapContext(), WorkedExampleQuery()), ReplyWith(40010, "9").get(),
                    now_);
  }
  EXPECT_EQ(Pragma("user_version"), 1);
  auto store = Open();
  EXPECT_EQ(Pragma("user_version"), kSchemaVersion);
  // Its row stays in the history but never answers: nothing tells what request it was.
  EXPECT_FALSE(store->FindAnswer(Identities(SoapContext(), WorkedExampleQuery()), now_));
  EXPECT_THAT(store->History({}), SizeIs(1));
  store->KeepAnswer("rest|03220|https://api", "{\"servicos\":[]}", now_);
  EXPECT_EQ(store->FindAnswer(std::string("rest|03220|https://api"), now_), "{\"servicos\":[]}");
  EXPECT_THAT(warnings_, IsEmpty());
}

TEST_F(QuoteStoreTest, RecordsComeBackExactlyAsTheyWereKept) {
  auto store = Open();
  const auto reply = ReplyOfAwkwardTexts();
  store->KeepAnswer(SoapContext(), WorkedExampleQuery(),
                    Identities(SoapContext(), WorkedExampleQuery()), reply.get(), now_);
  const std::vector<std::string> kept = Described(reply->Servicos);
  const auto history = store->History({});
  ASSERT_THAT(history, SizeIs(1));
  std::vector<std::string> read;
  for (const cServico& record : history[0].records) read.push_back(Described(record));
  EXPECT_EQ(read, kept);
  const auto found = store->FindAnswer(Identities(SoapContext(), WorkedExampleQuery()), now_);
  ASSERT_TRUE(found);
  EXPECT_EQ(Described(found->result->Servicos), kept);
  EXPECT_THAT(warnings_, IsEmpty());
}

TEST_F(QuoteStoreTest, MigratesAStoreOfAnEarlierBuildHoldingAnswers) {
  // The same life in a store of today's schema is what the migrated store must read.
  const std::filesystem::path current_file = folder_ / "current.sqlite3";
  auto current = QuoteStore::Open(current_file, nullptr, PatientOptions());
  KeepASampleOfEverything(*current, now_);
  for (const int old_version : {2, 3, 4}) {
    SCOPED_TRACE(old_version);
    std::filesystem::remove(file_);
    {
      StoreOptions options;
      options.schema_version = old_version;
      auto old = Open(options);
      KeepASampleOfEverything(*old, now_);
    }
    EXPECT_EQ(Pragma("user_version"), old_version);

    auto store = Open();
    EXPECT_EQ(Pragma("user_version"), kSchemaVersion);
    EXPECT_EQ(Pragma("table_info(records)"), -1);  // moved into the quotes' rows and dropped
    const auto history = DescribedHistory(*store);
    EXPECT_THAT(history, SizeIs(8));
    EXPECT_EQ(history, DescribedHistory(*current));
    // Reuse reads the newest answer from the service, not the failure or the one given
    // again; the rows of an earlier build's store never answer.
    ParcelQuery two = WorkedExampleQuery();
    two.service_codes = "40010,41106";
    auto found_now =
        current->FindAnswer(Identities(SoapContext(), two), now_ - std::chrono::days(1));
    ASSERT_TRUE(found_now);
    EXPECT_EQ(found_now->asked_at, now_ - std::chrono::hours(2));
    ASSERT_THAT(found_now->result->Servicos, SizeIs(2));
    EXPECT_EQ(found_now->result->Servicos[1]->Valor, "15,10");
    EXPECT_FALSE(
        current->FindAnswer(Identities(SoapContext(), two), now_ - std::chrono::minutes(90)));
    EXPECT_FALSE(store->FindAnswer(Identities(SoapContext(), two), now_ - std::chrono::days(1)));
    // The migrated store goes on keeping, finding and pruning.
    auto newer = ReplyWith(40010, "22,00");
    newer->Servicos.push_back(std::move(ReplyWith(41106, "16,00")->Servicos[0]));
    store->KeepAnswer(SoapContext(), two, Identities(SoapContext(), two), newer.get(), now_);
    auto found = store->FindAnswer(Identities(SoapContext(), two), now_);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->result->Servicos[0]->Valor, "22,00");
    store->Prune(now_ - std::chrono::minutes(30));
    EXPECT_THAT(store->History({}), SizeIs(5));
    EXPECT_THAT(warnings_, IsEmpty());
  }
}

TEST_F(QuoteStoreTest, AnotherQueryWithTheSameHashNeverLendsItsAnswer) {
  // To the same destination: only the weight tells the two apart.
  ParcelQuery other = WorkedExampleQuery();
  other.weight_kg = "7";
  {
    auto store = Open();
    store->KeepAnswer(SoapContext(), WorkedExampleQuery(),
                      Identities(SoapContext(), WorkedExampleQuery()),
                      ReplyWith(40010, "own").get(), now_ - std::chrono::hours(2));
    store->KeepAnswer(SoapContext(), other, Identities(SoapContext(), other),
                      ReplyWith(40010, "other's").get(), now_);
  }
  // The newer answer of the other query made to share the hash of the first.
  ExecuteRaw(
      "UPDATE quotes SET match_hash = (SELECT match_hash FROM quotes WHERE id = 1)"
      " WHERE id = 2");
  auto store = Open();
  auto found = store->FindAnswer(Identities(SoapContext(), WorkedExampleQuery()),
                                 now_ - std::chrono::days(1));
  ASSERT_TRUE(found);
  EXPECT_EQ(found->result->Servicos[0]->Valor, "own");
  EXPECT_THAT(warnings_, IsEmpty());
}

TEST_F(QuoteStoreTest, UnreadableRecordsWarnOnceAndAnswerNothing) {
  {
    Open()->KeepAnswer(SoapContext(), WorkedExampleQuery(),
                       Identities(SoapContext(), WorkedExampleQuery()), ReplyWith(40010, "9").get(),
                       now_);
  }
  // A version unknown, a length cut short, a record cut short, no fields, and more records
  // (1,001 of twelve empty fields) than a row ever holds.
  const std::string too_many = "x'010c" + std::string(1001 * 13 * 2, '0') + "'";
  for (const std::string& bytes :
       {std::string("x'ff'"), std::string("x'010b8080'"), std::string("x'010b00'"),
        std::string("x'0100000000'"), too_many}) {
    SCOPED_TRACE(bytes.substr(0, 16));
    warnings_.clear();
    ExecuteRaw("UPDATE quotes SET records = " + bytes);
    auto store = Open();
    EXPECT_FALSE(store->FindAnswer(Identities(SoapContext(), WorkedExampleQuery()), now_));
    EXPECT_THAT(store->History({}), IsEmpty());
    ASSERT_THAT(warnings_, SizeIs(1));
    EXPECT_THAT(warnings_[0], HasSubstr("cannot be read"));
  }
}

TEST_F(QuoteStoreTest, AStoreOfANewerVersionIsReadOnlyWithAWarning) {
  {
    Open()->KeepAnswer(SoapContext(), WorkedExampleQuery(),
                       Identities(SoapContext(), WorkedExampleQuery()), ReplyWith(40010, "9").get(),
                       now_);
  }
  {
    sqlite3* db = nullptr;
    sqlite3_open(file_.c_str(), &db);
    sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  auto store = Open();
  ASSERT_THAT(warnings_, SizeIs(1));
  EXPECT_THAT(warnings_[0], HasSubstr("newer version"));
  EXPECT_FALSE(store->Writable());
  EXPECT_TRUE(store->FindAnswer(Identities(SoapContext(), WorkedExampleQuery()), now_));
  store->KeepAnswer(SoapContext(), WorkedExampleQuery(),
                    Identities(SoapContext(), WorkedExampleQuery()), ReplyWith(40010, "1").get(),
                    now_);
  EXPECT_EQ(Pragma("user_version"), 99);
  EXPECT_THAT(warnings_, SizeIs(1));
}

TEST_F(QuoteStoreTest, ACorruptFileWarnsOnceAndIsLeftAsItIs) {
  std::filesystem::create_directories(file_.parent_path());
  const std::string garbage(4096, 'x');
  std::ofstream(file_, std::ios::binary) << garbage;
  auto store = Open();
  ASSERT_THAT(warnings_, SizeIs(1));
  EXPECT_THAT(warnings_[0], HasSubstr("not a usable database"));
  store->KeepAnswer(SoapContext(), WorkedExampleQuery(),
                    Identities(SoapContext(), WorkedExampleQuery()), ReplyWith(40010, "1").get(),
                    now_);
  EXPECT_FALSE(store->FindAnswer(Identities(SoapContext(), WorkedExampleQuery()), now_));
  EXPECT_THAT(store->History({}), IsEmpty());
  EXPECT_THAT(warnings_, SizeIs(1));
  std::ifstream in(file_, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
}

TEST_F(QuoteStoreTest, AMissingFolderIsMadeAndAnUnopenableFileWarns) {
  EXPECT_FALSE(std::filesystem::exists(file_));
  { EXPECT_TRUE(Open()->Writable()); }
  EXPECT_TRUE(std::filesystem::exists(file_));
  // A folder where the file should be.
  file_ = folder_ / "a-folder";
  std::filesystem::create_directories(file_);
  auto store = Open();
  EXPECT_FALSE(store->Readable());
  EXPECT_THAT(warnings_, SizeIs(1));
  // A missing file opened read-only.
  warnings_.clear();
  file_ = folder_ / "missing.sqlite3";
  EXPECT_FALSE(Open(Options([](StoreOptions& o) { o.read_only = true; }))->Readable());
  EXPECT_THAT(warnings_, SizeIs(1));
}

TEST_F(QuoteStoreTest, AReadOnlyStoreReadsAndWarnsOnceOnWrites) {
  {
    Open()->KeepAnswer(SoapContext(), WorkedExampleQuery(),
                       Identities(SoapContext(), WorkedExampleQuery()), ReplyWith(40010, "9").get(),
                       now_);
  }
  auto store = Open(Options([](StoreOptions& o) { o.read_only = true; }));
  EXPECT_FALSE(store->Writable());
  EXPECT_TRUE(store->FindAnswer(Identities(SoapContext(), WorkedExampleQuery()), now_));
  store->KeepAnswer(SoapContext(), WorkedExampleQuery(),
                    Identities(SoapContext(), WorkedExampleQuery()), ReplyWith(40010, "1").get(),
                    now_);
  EXPECT_THAT(store->History({}), SizeIs(1));
  EXPECT_THAT(warnings_, IsEmpty());  // read-only by choice: nothing to warn about
}

TEST_F(QuoteStoreTest, AFullDiskWarnsOnceAndKeepsWhatWasThere) {
  auto store = Open(Options([](StoreOptions& o) { o.max_pages = 12; }));
  ASSERT_TRUE(store->Writable());
  const std::string long_text(2000, 'p');
  for (int i = 0; i < 60; ++i)
    store->KeepAnswer(SoapContext(), WorkedExampleQuery(),
                      Identities(SoapContext(), WorkedExampleQuery()),
                      ReplyWith(40010, long_text).get(), now_ - std::chrono::seconds(60 - i));
  // Writes run in groups: the read runs those still waiting first.
  EXPECT_TRUE(store->FindAnswer(Identities(SoapContext(), WorkedExampleQuery()),
                                now_ - std::chrono::hours(1)));
  ASSERT_THAT(warnings_, SizeIs(1));
  EXPECT_THAT(warnings_[0], HasSubstr("full"));
}

TEST_F(QuoteStoreTest, AnAnswerReachesOtherReadersWhileTheWriterStaysOpen) {
  // Writes are committed in groups: a window's history or a second process must still see
  // an answer soon, with no later write and the writer not closed.
  auto writer = Open();
  writer->KeepAnswer(SoapContext(), WorkedExampleQuery(),
                     Identities(SoapContext(), WorkedExampleQuery()), ReplyWith(40010, "1").get(),
                     now_);
  auto reader = Open();
  bool seen = false;
  for (int i = 0; i < 200 && !seen; ++i) {
    seen = !reader->History({}).empty();
    if (!seen) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(seen);
  // And a second process writing meanwhile is not shut out by the open group.
  reader->KeepFailure(SoapContext(), WorkedExampleQuery(),
                      Identities(SoapContext(), WorkedExampleQuery()), "down", now_);
  reader.reset();
  EXPECT_THAT(warnings_, IsEmpty());
  EXPECT_THAT(writer->History({}), SizeIs(2));
}

TEST_F(QuoteStoreTest, TwoProcessesWriteAtOnceWithoutLosingAQuery) {
  { Open(); }  // made before, as the window would have
  constexpr int kEach = 150;
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int warnings = 0;
      auto store = QuoteStore::Open(
          file_, [&](const std::string&) { ++warnings; }, PatientOptions());
      ParcelQuery query = WorkedExampleQuery();
      query.destination_cep = child == 0 ? "01001000" : "20040000";
      for (int i = 0; i < kEach; ++i)
        store->KeepAnswer(SoapContext(), query, Identities(SoapContext(), query),
                          ReplyWith(40010, std::to_string(i)).get(), Now());
      const bool sound = warnings == 0 && store->Writable();
      store.reset();  // closing commits what it still holds, as a normal end of the process does
      _exit(sound ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto store = Open();
  EXPECT_THAT(store->History(ToDestination("01001000")), SizeIs(kEach));
  EXPECT_THAT(store->History(ToDestination("20040000")), SizeIs(kEach));
}

TEST_F(QuoteStoreTest, OnlyAnAnswerFreeOfServiceErrorsAndNotAheadOfTheClockIsFound) {
  auto store = Open();
  const ParcelQuery query = WorkedExampleQuery();
  auto warned = ReplyWith(40010, "30,00");
  warned->Servicos[0]->Erro = "011";  // a restricted area: priced, answered
  store->KeepAnswer(SoapContext(), query, Identities(SoapContext(), query), warned.get(),
                    now_ - std::chrono::hours(3));
  auto refused = ReplyWith(40010, "0,00");
  refused->Servicos[0]->Erro = "PRC-999";
  refused->Servicos[0]->MsgErro = "Sistema temporariamente indisponivel";
  store->KeepAnswer(SoapContext(), query, Identities(SoapContext(), query), refused.get(),
                    now_ - std::chrono::hours(2));
  store->KeepAnswer(SoapContext(), query, Identities(SoapContext(), query),
                    std::make_unique<cResultado>().get(),
                    now_ - std::chrono::hours(1));  // no record at all
  store->KeepAnswer(SoapContext(), query, Identities(SoapContext(), query),
                    ReplyWith(40010, "99,00").get(),
                    now_ + std::chrono::days(1));  // a clock once set ahead

  auto found = store->FindAnswer(Identities(SoapContext(), query), now_ - std::chrono::days(1),
                                 now_ + kClockTolerance);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->result->Servicos[0]->Valor, "30,00");
  EXPECT_EQ(found->asked_at, now_ - std::chrono::hours(3));
  EXPECT_FALSE(store->FindAnswer(Identities(SoapContext(), query), now_ - std::chrono::minutes(150),
                                 now_ + kClockTolerance));
  // The history lists them all, the one ahead of the clock marked by its time.
  const auto history = store->History({});
  ASSERT_THAT(history, SizeIs(4));
  EXPECT_TRUE(AskedAheadOfClock(history[0].asked_at, now_));
  EXPECT_FALSE(AskedAheadOfClock(now_ + kClockTolerance, now_));
}

TEST_F(QuoteStoreTest, DamagedRowsAreLeftOutOfTheHistoryAndCounted) {
  auto store = Open();
  for (const char* destination : {"01001000", "20040000", "30130000", "40010000"}) {
    ParcelQuery query = WorkedExampleQuery();
    query.destination_cep = destination;
    store->KeepAnswer(SoapContext(), query, Identities(SoapContext(), query),
                      ReplyWith(40010, "1").get(), now_);
  }
  ASSERT_TRUE(store->Flush(std::chrono::seconds(20)));
  ExecuteRaw("UPDATE quotes SET records = x'ff' WHERE destination_cep = '20040000'");
  ExecuteRaw(
      "UPDATE quotes SET asked_at = -9223372036854775808 WHERE destination_cep = '30130000'");
  ExecuteRaw("UPDATE quotes SET asked_at = 'ontem' WHERE destination_cep = '40010000'");
  const HistoryReading reading = store->ReadHistory({});
  EXPECT_TRUE(reading.read);
  ASSERT_THAT(reading.entries, SizeIs(1));
  EXPECT_EQ(reading.entries[0].query.destination_cep, "01001000");
  EXPECT_EQ(reading.unreadable, 3u);
  EXPECT_THAT(warnings_, IsEmpty());
}

TEST_F(QuoteStoreTest, AFullDiskOnANewFileIsNamedAsSuch) {
  auto store = Open(Options([](StoreOptions& o) { o.max_pages = 1; }));
  EXPECT_FALSE(store->Writable());
  ASSERT_THAT(warnings_, SizeIs(1));
  EXPECT_THAT(warnings_[0], HasSubstr("full"));
  EXPECT_THAT(warnings_[0], Not(HasSubstr("older schema")));
}

TEST_F(QuoteStoreTest, AFileAnotherProgramHoldsNeitherBlocksWritesNorReads) {
  {
    Open()->KeepAnswer(SoapContext(), WorkedExampleQuery(),
                       Identities(SoapContext(), WorkedExampleQuery()), ReplyWith(40010, "9").get(),
                       now_);
  }
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(
      sqlite3_exec(other, "BEGIN EXCLUSIVE; DELETE FROM keyed_answers", nullptr, nullptr, nullptr),
      SQLITE_OK);
  {
    auto store = Open(Options([](StoreOptions& o) { o.read_wait = kReadWait; }));
    for (int i = 0; i < 20; ++i)
      store->KeepAnswer(SoapContext(), WorkedExampleQuery(),
                        Identities(SoapContext(), WorkedExampleQuery()),
                        ReplyWith(40010, "1").get(), now_);
    EXPECT_TRUE(store->FindAnswer(Identities(SoapContext(), WorkedExampleQuery()), now_));
    EXPECT_THAT(store->History({}), SizeIs(1));
  }  // closing gives up on the held file
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_THAT(warnings_, SizeIs(1));
  EXPECT_THAT(warnings_[0], HasSubstr("another program"));
  EXPECT_THAT(Open()->History({}), SizeIs(1));
}

TEST(DefaultStoreFileTest, FollowsXdgDataHomeThenHome) {
  auto lookup = [](std::optional<std::string> xdg) {
    return [xdg](const char* name) -> std::optional<std::string> {
      if (std::string(name) == "XDG_DATA_HOME") return xdg;
      if (std::string(name) == "HOME") return "/home/ana";
      return std::nullopt;
    };
  };
  EXPECT_EQ(DefaultStoreFile(lookup("/data")), "/data/consulta-prazo/cotacoes.sqlite3");
  EXPECT_EQ(DefaultStoreFile(lookup(std::nullopt)),
            "/home/ana/.local/share/consulta-prazo/cotacoes.sqlite3");
  EXPECT_EQ(DefaultStoreFile(lookup("")), "/home/ana/.local/share/consulta-prazo/cotacoes.sqlite3");
}

}  // namespace
}  // namespace consulta::store
