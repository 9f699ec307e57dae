// consulta-prazo-cli with the quote store against the simulator made unavailable on
// demand: the stored answer marked in every output, for both back ends, and the
// history listing the service's answer and the stored one.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "program_run.h"
#include "store_simulator.h"

namespace consulta::testing {
namespace {

#ifdef CONSULTA_SIM_PATH

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Parameterised over the entries of kSimulatorBackends, so every test below runs once per back
// end. The simulator is a suite-wide static: it is started once in SetUpTestSuite and shared, and
// the tests switch it on and off between runs.
class CliStore : public ::testing::TestWithParam<SimulatorBackend> {
 protected:
  // A test that ends with the simulator switched off would otherwise leave the next test's first
  // query without a service, so every test starts with it available.
  void SetUp() override { SetAvailable(true); }
  static void SetUpTestSuite() {
    simulator_ = new SwitchableSimulator();
    // The address is read once here and reused by every Cli call, since the simulator lives for
    // the whole suite.
    base_url_ = simulator_->base_url();
  }
  static void TearDownTestSuite() {
    delete simulator_;
    simulator_ = nullptr;
  }
  static void SetAvailable(bool available) { simulator_->SetAvailable(available); }

  // The back end's own options come first and `extra` is appended after them, so a test's options
  // follow the back-end options on the command line. The environment passes the access code that
  // the queries need.
  ProgramResult Cli(std::vector<std::string> extra) {
    std::vector<std::string> arguments = GetParam().arguments(base_url_);
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return RunProgram(CONSULTA_CLI_PATH, arguments, {},
                      {"LC_ALL=C.UTF-8", "TZ=UTC", "CONSULTA_CODIGO_ACESSO=sim-codigo"});
  }
  // `historico` lists what earlier runs recorded. It gets no back-end options and no access code,
  // because it only reads.
  static ProgramResult History(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"historico"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return RunProgram(CONSULTA_CLI_PATH, all, {}, {"LC_ALL=C.UTF-8"});
  }

  static SwitchableSimulator* simulator_;
  static std::string base_url_;
};

SwitchableSimulator* CliStore::simulator_ = nullptr;
std::string CliStore::base_url_;

// The sequence is one answer from the service, then the service switched off and the same query
// run twice (lines, then JSON), which both get the stored answer. Three variants then fail, and
// the history is checked against all of these runs.
TEST_P(CliStore, AStoredAnswerIsMarkedWhenTheServiceIsDown) {
  const ProgramResult fresh = Cli({"--json"});
  ASSERT_EQ(fresh.exit_status, 0) << fresh.err;
  const nlohmann::json served = nlohmann::json::parse(fresh.out);
  EXPECT_EQ(served["origem"], "servico");
  // An answer fresh from the service has no storing time, so the field is present but null.
  EXPECT_TRUE(served["guardada_em"].is_null());

  SetAvailable(false);
  const ProgramResult lines = Cli({});
  ASSERT_EQ(lines.exit_status, 0) << lines.err;
  EXPECT_TRUE(Contains(lines.err, "503")) << lines.err;
  // `rfind(prefix, 0) == 0` is a prefix test. The marker opens the output, and the same first line
  // also names the unavailability.
  EXPECT_EQ(lines.out.rfind("Cotação guardada em ", 0), 0u) << lines.out;
  EXPECT_TRUE(Contains(lines.out.substr(0, lines.out.find('\n')), "(serviço indisponível: "))
      << lines.out;
  // The stored price matches the first Valor of the served JSON, which ties the stored record to
  // the answer the service gave.
  EXPECT_TRUE(Contains(lines.out, "Valor = " + served["Servicos"][0]["Valor"].get<std::string>()))
      << lines.out;

  const ProgramResult json = Cli({"--json"});
  ASSERT_EQ(json.exit_status, 0) << json.err;
  const nlohmann::json stored = nlohmann::json::parse(json.out);
  EXPECT_EQ(stored["origem"], "guardada");
  // Only the length is checked, 20 characters, because the exact storing time depends on when the
  // first run happened.
  EXPECT_EQ(stored["guardada_em"].get<std::string>().size(), 20u) << json.out;
  EXPECT_EQ(stored["Servicos"], served["Servicos"]);

  // A query never answered, no contingency, no store: the failure as before.
  for (const std::vector<std::string>& extra :
       {std::vector<std::string>{"--cep-destino", "01001000"},
        std::vector<std::string>{"--sem-contingencia"},
        std::vector<std::string>{"--sem-cotacoes"}}) {
    // Each variant fails as if there were no store: a destination never asked before has nothing
    // stored, while `--sem-contingencia` and `--sem-cotacoes` turn the fallback off. The result is
    // status 1 and nothing on standard output.
    const ProgramResult failed = Cli(extra);
    EXPECT_EQ(failed.exit_status, 1) << extra[0] << failed.out;
    EXPECT_EQ(failed.out, "") << extra[0];
  }

  const ProgramResult history = History({"--json"});
  ASSERT_EQ(history.exit_status, 0) << history.err;
  const nlohmann::json entries = nlohmann::json::parse(history.out);
  int from_service = 0, from_store = 0;
  // Entries with a query error are the failed runs and are skipped. Each successful entry is
  // counted by its origin and must carry exactly one record.
  for (const auto& entry : entries) {
    if (!entry["erro_consulta"].is_null()) continue;
    (entry["origem"] == "servico" ? from_service : from_store) += 1;
    EXPECT_EQ(entry["Servicos"].size(), 1u);
  }
  // One served run and two stored ones: the lines run and the JSON run made while the service was
  // down.
  EXPECT_EQ(from_service, 1) << history.out;
  EXPECT_EQ(from_store, 2) << history.out;
  // The query that was never answered, alone: its failure.
  const nlohmann::json other =
      nlohmann::json::parse(History({"--json", "--cep-destino", "01001-000"}).out);
  // The filter is given with a hyphen, yet it finds the entry recorded as "01001000". Only the run
  // that asked that destination matches.
  ASSERT_EQ(other.size(), 1u) << other;
  EXPECT_EQ(other[0]["cep_destino"], "01001000");
  EXPECT_TRUE(Contains(other[0]["erro_consulta"].get<std::string>(), "503"));
}

// The batch output gains the origin and storing-time columns. The second run adds `--max-idade
// 1h`, so the stored answer is young enough to be reused without asking the switched-off service.
TEST_P(CliStore, ABatchCarriesTheOriginAndReusesYoungAnswers) {
  const std::string input = "cep-destino\n11420010\n";
  std::vector<std::string> arguments = {"--csv", "-"};
  const std::vector<std::string> backend = GetParam().arguments(base_url_);
  arguments.insert(arguments.end(), backend.begin(), backend.end());
  const std::vector<std::string> environment = {"LC_ALL=C.UTF-8",
                                                "CONSULTA_CODIGO_ACESSO=sim-codigo"};
  const ProgramResult first = RunProgram(CONSULTA_CLI_PATH, arguments, input, environment);
  ASSERT_EQ(first.exit_status, 0) << first.err;
  EXPECT_TRUE(
      Contains(first.out.substr(0, first.out.find('\n')), ",erro_consulta,origem,guardada_em"))
      << first.out;
  // The row ends with origin "servico" followed by an empty storing time.
  EXPECT_TRUE(Contains(first.out, ",servico,\n")) << first.out;

  // Reuse: the service is down but never asked.
  SetAvailable(false);
  arguments.insert(arguments.end(), {"--max-idade", "1h"});
  const ProgramResult reused = RunProgram(CONSULTA_CLI_PATH, arguments, input, environment);
  ASSERT_EQ(reused.exit_status, 0) << reused.err;
  // The summary counts the reused row as ok even though the service is down, and nothing else is
  // written to standard error.
  EXPECT_EQ(reused.err, "1 linha: 1 ok, 0 com erro do serviço, 0 falhas\n");  // answered
  // The origin is followed by the storing time, which is only checked for its first characters.
  EXPECT_TRUE(Contains(reused.out, ",guardada,20")) << reused.out;
}

// Usage errors exit with 2. For each age option, the message names the option that was given. A
// calendar date that does not exist, such as February 30, is a usage error for `historico --desde`
// as well.
TEST(CliStoreOptions, BadAgesAreUsageErrors) {
  for (const char* option : {"--max-idade", "--contingencia-max-idade"}) {
    const ProgramResult run = RunProgram(CONSULTA_CLI_PATH, {option, "12x"}, {}, {});
    EXPECT_EQ(run.exit_status, 2) << option;
    EXPECT_TRUE(Contains(run.err, option)) << run.err;
  }
  EXPECT_EQ(RunProgram(CONSULTA_CLI_PATH, {"historico", "--desde", "2026-02-30"}).exit_status, 2);
}

// Each instance is named after its back end, so failures read as CliStore/BothBackEnds.<name>.
INSTANTIATE_TEST_SUITE_P(BothBackEnds, CliStore, ::testing::ValuesIn(kSimulatorBackends),
                         [](const auto& info) { return std::string(info.param.name); });

#endif

}  // namespace
}  // namespace consulta::testing
