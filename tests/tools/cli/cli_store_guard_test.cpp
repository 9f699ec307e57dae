// consulta-prazo-cli and its quote store where the store could mislead or hold a run up:
// only an answer free of the service's errors, asked no further ahead than the clock allows,
// stands in for the service; a store another program holds never holds a query up; a signal
// keeps in the store every row already written; another program's file is left unchanged;
// a damaged store is read as far as it can be.
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "store_simulator.h"

namespace consulta::testing {
namespace {

#ifdef CONSULTA_SIM_PATH

using ::testing::HasSubstr;
using ::testing::Not;

// Each fixture instance calls this once, so every test gets its own directory; mkdtemp replaces
// the six X characters in place and creates the directory, and on failure an empty path is
// returned, so the store path becomes a bare file name.
std::filesystem::path FreshFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cli-store-XXXXXX").string();
  const char* made = ::mkdtemp(pattern.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

// The whole file as raw bytes, for the byte-for-byte comparison; a file that cannot be opened
// reads as an empty string.
std::string Bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Counts newline characters, not lines: "a\nb" gives 1, so a last line without its newline is not
// counted.
std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  // The search restarts one character past the start of each match, so overlapping matches count:
  // "aa" in "aaa" gives 2.
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A connection of the test's own to a store file: another program, as far as the command
// line can tell.
class OtherProgram {
 public:
  explicit OtherProgram(const std::filesystem::path& file) {
    // sqlite3_open creates the file when it is absent, which the byte-for-byte test relies on to
    // make its foreign database; a failure is only recorded, so the test goes on.
    EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
  }
  ~OtherProgram() { sqlite3_close(db_); }
  OtherProgram(const OtherProgram&) = delete;
  OtherProgram& operator=(const OtherProgram&) = delete;

  // sqlite3_exec runs every statement in the string, so one call can both create a table and
  // insert into it; the error text belongs to SQLite and is released with sqlite3_free even when
  // it is null.
  void Execute(const std::string& sql) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
        << sql << ": " << (message ? message : "");
    sqlite3_free(message);
  }
  int64_t Number(const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
    const int64_t value =
        sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return value;
  }

 private:
  sqlite3* db_ = nullptr;
};

// The simulator, shared by the tests of a suite; each test has a store of its own.
class StoreGuard : public ::testing::TestWithParam<SimulatorBackend> {
 protected:
  // The simulator is shared by every test of the suite, and a test may leave it switched off, so
  // each test switches it back on first.
  void SetUp() override { SetAvailable(true); }
  static void SetUpTestSuite() {
    simulator_ = new SwitchableSimulator({"--latency", "20"});
    base_url_ = simulator_->base_url();
  }
  static void TearDownTestSuite() {
    delete simulator_;
    simulator_ = nullptr;
  }
  static void SetAvailable(bool available) { simulator_->SetAvailable(available); }

  // The store path is read from file_ at call time, so a test that reassigns file_ sends later
  // runs to the new file; the zone is a parameter so that the history's local days can be checked.
  std::vector<std::string> Environment(const std::string& zone = "UTC") const {
    return {"LC_ALL=C.UTF-8", "TZ=" + zone, "CONSULTA_CODIGO_ACESSO=sim-codigo",
            "CONSULTA_COTACOES=" + file_.string()};
  }

  // The back end's own arguments come first and the test's extras after them; watch is handed the
  // child's pid and its output, which lets a test signal the run part-way.
  ProgramResult Cli(std::vector<std::string> extra, const std::string& input = {},
                    const std::function<void(pid_t, const std::string&)>& watch = {}) {
    std::vector<std::string> arguments = GetParam().arguments(base_url_);
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunProgram(CONSULTA_CLI_PATH, arguments, input, Environment(), std::chrono::seconds(60),
                      watch);
  }
  // The "historico" subcommand gets no back-end arguments, so a listing reads the store without
  // the simulator's address.
  ProgramResult History(const std::vector<std::string>& arguments,
                        const std::string& zone = "UTC") {
    std::vector<std::string> all = {"historico"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(CONSULTA_CLI_PATH, all, {}, Environment(zone));
  }
  nlohmann::json HistoryJson() {
    const ProgramResult listed = History({"--json"});
    EXPECT_EQ(listed.exit_status, 0) << listed.err;
    return nlohmann::json::parse(listed.out);
  }

  static SwitchableSimulator* simulator_;
  static std::string base_url_;
  // folder_ is declared before file_, which is built from it; swapping the two declarations would
  // build file_ from an empty folder_.
  std::filesystem::path folder_ = FreshFolder();
  std::filesystem::path file_ = folder_ / "cotacoes.sqlite3";
};

SwitchableSimulator* StoreGuard::simulator_ = nullptr;
std::string StoreGuard::base_url_;

// A batch of `rows` rows, each to another destination.
std::string BatchInput(int rows) {
  std::string input = "cep-destino\n";
  // Each row gets a different destination, so no row can reuse another's answer: 3 rows give
  // 11420010, 11420011 and 11420012.
  for (int i = 0; i < rows; ++i) input += std::to_string(11420010 + i) + "\n";
  return input;
}

TEST_P(StoreGuard, AnAnswerWithAServiceErrorNeverStandsIn) {
  // The service answers with an error record, which is kept.
  const std::vector<std::string> refused_options = GetParam().refused;
  const ProgramResult refused = Cli(refused_options);
  ASSERT_EQ(refused.exit_status, 3) << refused.out << refused.err;
  SetAvailable(false);
  // Without --max-idade the stored record could serve only as a fallback when the service is down;
  // with it, as a reused answer; in both cases the stored error record must not be used, so the
  // run fails with nothing printed.
  for (const bool reuse : {false, true}) {  // contingency, and reuse
    std::vector<std::string> extra = refused_options;
    if (reuse) extra.insert(extra.end(), {"--max-idade", "1h"});
    const ProgramResult down = Cli(extra);
    EXPECT_EQ(down.exit_status, 1) << reuse << down.out;
    EXPECT_EQ(down.out, "") << reuse;
  }
}

TEST_P(StoreGuard, ARowAheadOfTheClockNeverStandsInAndIsMarkedInTheHistory) {
  ASSERT_EQ(Cli({}).exit_status, 0);
  {
    OtherProgram other(file_);
    // 86400 seconds is one day; the history must mark exactly one row as dated in the future.
    other.Execute("UPDATE quotes SET asked_at = asked_at + 86400");  // a clock a day ahead
  }
  SetAvailable(false);
  const ProgramResult down = Cli({});
  EXPECT_EQ(down.exit_status, 1) << down.out;
  const ProgramResult listed = History({});
  ASSERT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_EQ(Occurrences(listed.out, "data futura"), 1u) << listed.out;
  // A row a few minutes ahead (clocks differ a little) still stands in.
  {
    OtherProgram other(file_);
    // Undoing the day and adding 120 seconds leaves the successful row two minutes ahead; only
    // rows with succeeded = 1 are moved.
    other.Execute("UPDATE quotes SET asked_at = asked_at - 86400 + 120 WHERE succeeded = 1");
  }
  EXPECT_EQ(Cli({}).exit_status, 0);
}

TEST_P(StoreGuard, AStoreAnotherProgramHoldsNeverHoldsAQueryUp) {
  ASSERT_EQ(Cli({}).exit_status, 0);  // a stored answer, and the file in WAL mode
  OtherProgram other(file_);
  // The exclusive transaction and the pending insert keep this connection holding the write lock
  // until the ROLLBACK below, for the whole of the batch and the reads.
  other.Execute("BEGIN EXCLUSIVE");
  other.Execute("INSERT INTO keyed_answers VALUES ('held', '', 0)");

  // Every row answered while the file stays held; one warning.
  const ProgramResult batch = Cli({"--csv", "-"}, BatchInput(10));
  EXPECT_FALSE(batch.timed_out);
  EXPECT_EQ(batch.exit_status, 0) << batch.err;
  // A header line plus one line per row: 10 rows give 11.
  EXPECT_EQ(Lines(batch.out), 11u) << batch.out;
  EXPECT_EQ(Occurrences(batch.err, "Quote store"), 1u) << batch.err;
  EXPECT_THAT(batch.err, HasSubstr("another program")) << batch.err;

  // Reads still answer: reuse, and the history, which says nothing about keeping.
  const ProgramResult reused = Cli({"--max-idade", "1h", "--json"});
  EXPECT_EQ(reused.exit_status, 0) << reused.err;
  EXPECT_EQ(nlohmann::json::parse(reused.out)["origem"], "guardada") << reused.out;
  const ProgramResult listed = History({});
  EXPECT_FALSE(listed.timed_out);
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_EQ(listed.err, "");
  EXPECT_GE(Lines(listed.out), 1u);
  // Discards the held insert and releases the lock before the connection closes.
  other.Execute("ROLLBACK");
}

TEST_P(StoreGuard, ASignalKeepsInTheStoreEveryRowWritten) {
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    // A separate file for each signal, so each count of stored rows comes from one run only.
    file_ = folder_ / ("signal-" + std::to_string(signal_number) + ".sqlite3");
    bool sent = false;
    const ProgramResult batch =
        Cli({"--csv", "-"}, BatchInput(400), [&](pid_t pid, const std::string& out) {
          // The signal is sent once, after the header and at least 20 rows are out, while most of
          // the 400 rows are still to come.
          if (!sent && Lines(out) > 20) {
            sent = true;
            ::kill(pid, signal_number);
          }
        });
    ASSERT_TRUE(sent);
    EXPECT_EQ(batch.exit_status, 128 + signal_number) << batch.err;
    // Every row that was printed must also be in the history: the header is the one line that is
    // not a row.
    const std::size_t rows = Lines(batch.out) - 1;
    EXPECT_LT(rows, 400u);  // stopped half-way
    EXPECT_EQ(HistoryJson().size(), rows);
  }
}

TEST_P(StoreGuard, HistoryReadsAStoreWithoutWritingIt) {
  ASSERT_EQ(Cli({}).exit_status, 0);
  {
    // A row older than the retention: a run that asks prunes it, a listing does not.
    OtherProgram other(file_);
    // 400 days back; listing twice and still seeing one line shows that the first listing deleted
    // nothing.
    other.Execute("UPDATE quotes SET asked_at = asked_at - 400 * 86400");
  }
  for (int listing = 0; listing < 2; ++listing) {
    const ProgramResult listed = History({});
    EXPECT_EQ(listed.exit_status, 0);
    EXPECT_EQ(Lines(listed.out), 1u) << listed.out;
  }
}

TEST_P(StoreGuard, HistoryShowsAServiceErrorAsTheErrorAndLocalDays) {
  ASSERT_EQ(Cli(GetParam().refused).exit_status, 3);
  {
    // 2026-03-05 01:30 UTC: 2026-03-04 22:30 three hours west.
    OtherProgram other(file_);
    other.Execute("UPDATE quotes SET asked_at = 1772674200");
  }
  // A POSIX zone three hours west of UTC, so the stored instant falls on the day before in local
  // time.
  const std::string west = "BRT3";
  const ProgramResult listed = History({}, west);
  ASSERT_EQ(listed.exit_status, 0) << listed.err;
  EXPECT_THAT(listed.out, HasSubstr("04/03/2026 22:30 ")) << listed.out;
  EXPECT_THAT(listed.out, HasSubstr(" erro ")) << listed.out;
  EXPECT_THAT(listed.out, Not(HasSubstr("R$"))) << listed.out;
  // In the west zone the row belongs to the earlier day: --ate that day keeps it, --desde the next
  // day drops it, and in UTC the same --desde keeps it.
  EXPECT_EQ(Lines(History({"--ate", "2026-03-04"}, west).out), 1u);
  EXPECT_EQ(Lines(History({"--desde", "2026-03-05"}, west).out), 0u);
  EXPECT_EQ(Lines(History({"--desde", "2026-03-05"}).out), 1u);  // in UTC, the 5th
  const nlohmann::json machine = nlohmann::json::parse(History({"--json"}, west).out);
  ASSERT_EQ(machine.size(), 1u);
  // The machine form gives the instant in UTC whatever the zone is.
  EXPECT_EQ(machine[0]["quando"], "2026-03-05T01:30:00Z");
}

// Every stored-behaviour test runs once per back end, each named by the back end's name.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, StoreGuard, ::testing::ValuesIn(kSimulatorBackends),
                         [](const auto& info) { return std::string(info.param.name); });

// The file cases need one back end: SOAP.
class StoreFile : public StoreGuard {};

TEST_P(StoreFile, AnotherProgramsDatabaseIsLeftByteForByte) {
  const std::filesystem::path other_file = folder_ / "other.db";
  {
    OtherProgram other(other_file);
    other.Execute("CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES ('mine')");
  }
  const std::string before = Bytes(other_file);
  const ProgramResult run = Cli({"--cotacoes", other_file.string()});
  EXPECT_EQ(run.exit_status, 0) << run.err;  // the query goes on without the store
  EXPECT_EQ(Occurrences(run.err, "Quote store"), 1u) << run.err;
  EXPECT_THAT(run.err, HasSubstr("another program"));
  EXPECT_EQ(Bytes(other_file), before);
  // The folder holds one entry, the foreign file itself, so neither the store named in the
  // environment nor any side file was created.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST_P(StoreFile, OurStoreWithoutAnIdIsAdoptedAndAnEmptyFileBecomesOne) {
  ASSERT_EQ(Cli({}).exit_status, 0);
  const int64_t ours = OtherProgram(file_).Number("PRAGMA application_id");
  EXPECT_NE(ours, 0);
  // With the id set back to zero, the next run must take the file as its own store without a
  // warning and restore the same id.
  OtherProgram(file_).Execute("PRAGMA application_id = 0");  // as earlier builds made it
  const ProgramResult adopted = Cli({});
  EXPECT_EQ(adopted.err, "");
  EXPECT_EQ(OtherProgram(file_).Number("PRAGMA application_id"), ours);

  const std::filesystem::path empty = folder_ / "empty.sqlite3";
  // A zero-length file; the run must turn it into a store that carries the same id.
  std::ofstream{empty};
  const ProgramResult fresh = Cli({"--cotacoes", empty.string()});
  EXPECT_EQ(fresh.err, "");
  EXPECT_EQ(OtherProgram(empty).Number("PRAGMA application_id"), ours);
}

TEST_P(StoreFile, AFullDeviceIsNamedAndNothingIsMadeBesideIt) {
  const std::filesystem::path device = folder_ / "full";
  // Making a device node needs root, which the failure message says; the run must name the node as
  // not a regular file and create nothing beside it.
  ASSERT_EQ(::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0) << "needs root";
  const ProgramResult run = Cli({"--cotacoes", device.string()});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(Occurrences(run.err, "Quote store"), 1u) << run.err;
  EXPECT_THAT(run.err, Not(HasSubstr("older schema")));
  EXPECT_THAT(run.err, HasSubstr("not a regular file"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1);
}

TEST_P(StoreFile, ADamagedStoreIsReadAsFarAsItCanBe) {
  for (const char* destination : {"01001000", "20040000", "30130000", "40010000"})
    ASSERT_EQ(Cli({"--cep-destino", destination}).exit_status, 0);
  {
    OtherProgram other(file_);
    // Three rows damaged three ways: an undecodable records blob, the smallest 64-bit time, and a
    // time stored as text; only the first destination stays readable, and the three others are
    // counted on standard error.
    other.Execute("UPDATE quotes SET records = x'ff' WHERE destination_cep = '20040000'");
    other.Execute(
        "UPDATE quotes SET asked_at = -9223372036854775808 WHERE destination_cep = '30130000'");
    other.Execute("UPDATE quotes SET asked_at = 'ontem' WHERE destination_cep = '40010000'");
  }
  const ProgramResult listed = History({});
  EXPECT_EQ(listed.exit_status, 0);
  EXPECT_EQ(Lines(listed.out), 1u) << listed.out;
  EXPECT_THAT(listed.out, HasSubstr("01001000"));
  EXPECT_EQ(listed.err, "3 cotações ilegíveis omitidas\n");
  const ProgramResult machine = History({"--json"});
  EXPECT_EQ(nlohmann::json::parse(machine.out).size(), 1u);

  // 4096 bytes that are no SQLite database, so the listing fails with status 1 and prints nothing.
  std::ofstream(file_, std::ios::trunc) << std::string(4096, 'x');
  const ProgramResult unreadable = History({});
  EXPECT_EQ(unreadable.exit_status, 1);
  EXPECT_EQ(unreadable.out, "");
}

INSTANTIATE_TEST_SUITE_P(Soap, StoreFile, ::testing::Values(kSimulatorBackends[0]),
                         [](const auto& info) { return std::string(info.param.name); });

#endif

}  // namespace
}  // namespace consulta::testing
