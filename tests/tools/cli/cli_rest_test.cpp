// consulta-prazo-cli in REST mode: the settings as options and variables, usage errors
// that name both, the access code never on the command line, and the whole way through
// the simulator's REST API (the same lines as the window, one token for a batch, a
// refused login). Also the note after a failure to reach the public SOAP host.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "default_parcel_lines.h"
#include "program_run.h"

namespace consulta::testing {
namespace {

// The credential store cannot be reached (no session bus), so the tests never read a
// developer's real keyring; the locale is fixed.
const std::vector<std::string> kIsolated = {
    "LC_ALL=C.UTF-8", "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent", "CONSULTA_CODIGO_ACESSO="};

ProgramResult Cli(const std::vector<std::string>& arguments,
                  std::vector<std::string> environment = {}, const std::string& input = {}) {
  for (const std::string& entry : kIsolated) {
    const std::string name = entry.substr(0, entry.find('=') + 1);
    bool given = false;
    for (const std::string& other : environment) given = given || other.rfind(name, 0) == 0;
    if (!given) environment.push_back(entry);
  }
  return RunProgram(CONSULTA_CLI_PATH, arguments, input, environment);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(CliRestOptions, UsageErrorsNameTheOptionAndItsVariable) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::vector<std::string> named;  // what the message must name
  };
  const Case cases[] = {
      {"no user",
       {"--api", "rest", "--cartao-postagem", "1"},
       {},
       {"--usuario", "CONSULTA_USUARIO"}},
      {"no postcard",
       {"--usuario", "u"},
       {"CONSULTA_API=rest"},
       {"--cartao-postagem", "CONSULTA_CARTAO_POSTAGEM"}},
      {"a contract without its DR",
       {"--api", "rest", "--usuario", "u", "--cartao-postagem", "1", "--contrato", "9"},
       {},
       {"--dr", "CONSULTA_DR"}},
      {"an unknown back end", {}, {"CONSULTA_API=grpc"}, {"--api", "CONSULTA_API", "grpc"}},
      {"a base URL that is not on the web",
       {"--api", "rest", "--usuario", "u", "--cartao-postagem", "1"},
       {"CONSULTA_API_URL=ftp://example.com"},
       {"--api-url", "CONSULTA_API_URL"}},
      {"both ways of choosing the base URL",
       {"--api", "rest", "--usuario", "u", "--cartao-postagem", "1", "--homologacao", "--api-url",
        "http://127.0.0.1:1"},
       {},
       {"--api-url", "--homologacao"}},
      // The access code is never an option: it would show in the process list.
      {"the access code as an option",
       {"--api", "rest", "--usuario", "u", "--cartao-postagem", "1", "--codigo-acesso", "x"},
       {},
       {"--codigo-acesso"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProgramResult run = Cli(c.arguments, c.environment);
    EXPECT_EQ(run.exit_status, 2) << run.err;
    EXPECT_EQ(run.out, "");
    for (const std::string& name : c.named) EXPECT_TRUE(Contains(run.err, name)) << run.err;
  }
}

TEST(CliRestOptions, WithoutAnyAccessCodeTheCommandSaysWhatToSet) {
  // Not a terminal (a pipe), no variable, no reachable store.
  const ProgramResult run = Cli({"--api", "rest", "--usuario", "u", "--cartao-postagem", "1",
                                 "--api-url", "http://127.0.0.1:1"});
  EXPECT_EQ(run.exit_status, 2) << run.err;
  EXPECT_TRUE(Contains(run.err, "CONSULTA_CODIGO_ACESSO")) << run.err;
  EXPECT_TRUE(Contains(run.err, "credential store")) << run.err;
  EXPECT_TRUE(Contains(run.err, "terminal")) << run.err;
}

TEST(CliRestOptions, HelpDocumentsTheRestModeWithAnExampleOnTheSimulator) {
  const ProgramResult run = Cli({"--help"});
  ASSERT_EQ(run.exit_status, 0);
  for (const char* part : {"--api", "--api-url", "--homologacao", "--usuario", "--cartao-postagem",
                           "--contrato", "--dr", "CONSULTA_CODIGO_ACESSO", "03220,03298",
                           "consulta-prazo-sim", "--api rest --api-url http://127.0.0.1:8531"})
    EXPECT_TRUE(Contains(run.out, part)) << part;
}

TEST(CliSoapNote, AFailureToReachThePublicHostAddsOneLineNamingTheWayOut) {
  // Through a proxy that refuses connections, so that no name is looked up.
  const std::vector<std::string> refused_proxy = {
      "http_proxy=http://127.0.0.1:1", "HTTP_PROXY=http://127.0.0.1:1", "no_proxy=", "NO_PROXY="};
  const ProgramResult real = Cli(
      {"--wsdl", "http://ws.correios.com.br/calculador/CalcPrecoPrazo.asmx?WSDL"}, refused_proxy);
  EXPECT_EQ(real.exit_status, 1) << real.err;
  std::istringstream lines(real.err);
  std::string message, note, more;
  std::getline(lines, message);
  std::getline(lines, note);
  EXPECT_FALSE(std::getline(lines, more)) << real.err;
  EXPECT_FALSE(Contains(message, "September 2023")) << message;
  EXPECT_TRUE(Contains(note, "switched off in September 2023")) << note;
  EXPECT_TRUE(Contains(note, "--api rest")) << note;
  EXPECT_TRUE(Contains(note, "consulta-prazo-sim")) << note;

  // The same failure anywhere else gets the message alone, as before.
  const ProgramResult elsewhere =
      Cli({"--wsdl", "http://127.0.0.1:1/calculador/CalcPrecoPrazo.asmx?WSDL"});
  EXPECT_EQ(elsewhere.exit_status, 1);
  EXPECT_FALSE(Contains(elsewhere.err, "September 2023")) << elsewhere.err;
  EXPECT_EQ(std::count(elsewhere.err.begin(), elsewhere.err.end(), '\n'), 1) << elsewhere.err;
}

#ifdef CONSULTA_SIM_PATH

// The window's default parcel asked as 03220 by REST, as the window shows it: priced
// under the token's contract.
const std::string kSedexLines = DefaultParcelLines("3220", kContractPrice);
// The same in a reply of several products: a batch's deadline items state neither home
// nor Saturday delivery, so those lines are empty, as for a SOAP record without them.
const std::string kSedexBatchLines =
    std::regex_replace(kSedexLines, std::regex("(Entrega (Domiciliar|Sabado) = )[SN]"), "$1");

// The simulator as a process with its request log in a file, for counting requests.
// No token rate: each run is a process that asks for its own token, and the tests count
// them.
class LoggedSimulator {
 public:
  explicit LoggedSimulator(const std::string& options = {})
      : log_path_(std::filesystem::temp_directory_path() /
                  ("consulta-cli-rest-" + std::to_string(::getpid()) + "-" +
                   std::to_string(++made_) + ".log")),
        program_("/bin/sh",
                 {"-c", "exec \"$0\" --port 0 --token-rate 0 " + options + " --log 2>\"$1\"",
                  CONSULTA_SIM_PATH, log_path_}),
        base_url_(program_.FirstLine()) {}
  ~LoggedSimulator() { std::remove(log_path_.c_str()); }
  LoggedSimulator(const LoggedSimulator&) = delete;
  LoggedSimulator& operator=(const LoggedSimulator&) = delete;

  const std::string& BaseUrl() const { return base_url_; }

  // The requests so far whose log line begins with `start` ("POST /token/").
  long Requests(const std::string& start) const {
    std::ifstream log(log_path_);
    long count = 0;
    for (std::string line; std::getline(log, line);)
      if (line.rfind(start, 0) == 0) ++count;
    return count;
  }
  long TokenRequests() const { return Requests("POST /token/"); }

  // A POST to one of the simulator's controls ("/_simulador/...").
  void Control(const std::string& path, const std::string& body) const {
    httplib::Client client(base_url_);
    const auto answer = client.Post(path, body, "text/plain");
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 200) << path;
  }

  // The options of a REST run on this simulator's API with its account.
  std::vector<std::string> Rest(std::vector<std::string> more) const {
    std::vector<std::string> arguments = {"--api",     "rest", "--api-url",         base_url_,
                                          "--usuario", "sim",  "--cartao-postagem", "0000000000"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
  }

 private:
  static inline int made_ = 0;
  std::string log_path_;
  BackgroundProgram program_;
  std::string base_url_;
};

// One simulator for the suite.
class CliRestAgainstSimulator : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    simulator_ = new LoggedSimulator();
    base_url_ = &simulator_->BaseUrl();
  }
  static void TearDownTestSuite() { delete simulator_; }
  void SetUp() override { ASSERT_EQ(base_url_->rfind("http://127.0.0.1:", 0), 0u) << *base_url_; }

  static std::vector<std::string> Rest(std::vector<std::string> more) {
    return simulator_->Rest(std::move(more));
  }

  // Waits out the token API's one-second window, so that earlier tests' requests do not
  // push the next one into a 429.
  static void QuietTokenWindow() { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }

  static long Requests(const std::string& start) { return simulator_->Requests(start); }
  static long TokenRequests() { return simulator_->TokenRequests(); }

  static LoggedSimulator* simulator_;
  static const std::string* base_url_;
};

LoggedSimulator* CliRestAgainstSimulator::simulator_ = nullptr;
const std::string* CliRestAgainstSimulator::base_url_ = nullptr;

const std::string kCode = "CONSULTA_CODIGO_ACESSO=sim-codigo";

TEST_F(CliRestAgainstSimulator, OneProductPrintsTheWindowsLines) {
  const ProgramResult run = Cli(Rest({"--servico", "03220"}), {kCode});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, kSedexLines);
}

TEST_F(CliRestAgainstSimulator, VariablesStandInForOptionsAndAnOptionWins) {
  // Everything from the environment but the user, whose variable is wrong and whose
  // option is right; --servico left at the contract's two products.
  const ProgramResult run =
      Cli({"--usuario", "sim"},
          {kCode, "CONSULTA_API=rest", "CONSULTA_API_URL=" + *base_url_,
           "CONSULTA_USUARIO=not-the-user", "CONSULTA_CARTAO_POSTAGEM=0000000000"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Two products: each under the line naming it as the contract's list does.
  const std::string sedex = "== 03220 SEDEX CONTRATO AG ==\n" + kSedexBatchLines;
  EXPECT_EQ(run.out.substr(0, sedex.size()), sedex);
  EXPECT_TRUE(Contains(run.out, "\n== 03298 PAC CONTRATO AG ==\nValor = ")) << run.out;
  EXPECT_TRUE(Contains(run.out, "\nCodigo = 3298\n")) << run.out;
}

TEST_F(CliRestAgainstSimulator, JsonCarriesTheRecordsInTheOrderAsked) {
  const ProgramResult run = Cli(Rest({"--json", "--servico", "03298,03220"}), {kCode});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const nlohmann::json document = nlohmann::json::parse(run.out);
  ASSERT_EQ(document["Servicos"].size(), 2u) << run.out;
  EXPECT_EQ(document["Servicos"][0]["Codigo"], 3298);
  EXPECT_EQ(document["Servicos"][1]["Codigo"], 3220);
  EXPECT_EQ(document["Servicos"][1]["Valor"], "21,38");
}

TEST_F(CliRestAgainstSimulator, ACsvBatchAsksForOneTokenForAllItsRows) {
  QuietTokenWindow();
  const long before = TokenRequests();
  const std::string csv =
      "servico,cep-destino,peso\n"
      "03220,01310100,1\n"
      "03298,01310100,2\n"
      "03220,20040020,0.5\n";
  const ProgramResult run = Cli(Rest({"--csv", "-"}), {kCode}, csv);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  std::istringstream rows(run.out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(rows, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << run.out;  // the header and one row per query
  EXPECT_TRUE(Contains(lines[1], ",3220,")) << lines[1];
  EXPECT_TRUE(Contains(lines[2], ",3298,")) << lines[2];
  EXPECT_EQ(TokenRequests() - before, 1);
}

// Run inside a throwaway Secret Service (the cli_token_kept test): the token the first run
// got is kept in the store, the second run asks for none, and no file under the home
// folder nor any output holds it.
TEST_F(CliRestAgainstSimulator, ASecondRunWithinTheTokensLifeAsksForNoToken) {
  const char* home = std::getenv("CONSULTA_TEST_PRIVATE_KEYRING");
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (home == nullptr || bus == nullptr) GTEST_SKIP() << "needs a throwaway Secret Service";
  const std::vector<std::string> store = {kCode, std::string("DBUS_SESSION_BUS_ADDRESS=") + bus};
  QuietTokenWindow();
  const long before = TokenRequests();
  const ProgramResult first = Cli(Rest({"--servico", "03220"}), store);
  ASSERT_EQ(first.exit_status, 0) << first.err;
  EXPECT_EQ(TokenRequests() - before, 1);
  const ProgramResult second = Cli(Rest({"--servico", "03220,03298"}), store);
  ASSERT_EQ(second.exit_status, 0) << second.err;
  EXPECT_EQ(TokenRequests() - before, 1);
  const std::string first_service = "== 03220 SEDEX CONTRATO AG ==\n" + kSedexBatchLines;
  EXPECT_EQ(second.out.substr(0, first_service.size()), first_service);

  const std::regex token(R"(sim\.[0-9a-f]{32})");
  for (const std::string& output : {first.out, first.err, second.out, second.err})
    EXPECT_FALSE(std::regex_search(output, token)) << output;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    EXPECT_FALSE(std::regex_search(bytes, token)) << entry.path();
  }
}

// A REST run keeps its token in the system's credential store: the store's module is
// loaded (LD_DEBUG=files reports it), found beside the program, and the answer is the
// same whether or not a store answers.
TEST_F(CliRestAgainstSimulator, ARestRunLoadsTheCredentialStoreModule) {
  const ProgramResult run = Cli(Rest({"--servico", "03220"}), {kCode, "LD_DEBUG=files"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, kSedexLines);
  EXPECT_TRUE(Contains(run.err, "consulta-prazo-keychain.so [0];  dynamically loaded by"))
      << run.err;
}

TEST_F(CliRestAgainstSimulator, ARefusedLoginNamesWhatToCheckAndNeverTheCode) {
  const ProgramResult run =
      Cli(Rest({"--servico", "03220"}), {"CONSULTA_CODIGO_ACESSO=w r o n g-c0de"});
  EXPECT_EQ(run.exit_status, 1) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(Contains(run.err, "refused the login")) << run.err;
  for (const char* named : {"--usuario", "CONSULTA_USUARIO", "CONSULTA_CODIGO_ACESSO",
                            "--cartao-postagem", "CONSULTA_CARTAO_POSTAGEM"})
    EXPECT_TRUE(Contains(run.err, named)) << named;
  // One message: the refusal and what to check said once, then the server's words.
  EXPECT_EQ(run.err.find("login"), run.err.rfind("login")) << run.err;
  EXPECT_EQ(run.err.find("check"), run.err.rfind("check")) << run.err;
  EXPECT_TRUE(Contains(run.err, "Usuário ou código de acesso inválido. (HTTP 401)")) << run.err;
  EXPECT_FALSE(Contains(run.err, "w r o n g-c0de")) << run.err;
}

// A product's additional services are kept in the quote store: the next runs with the
// same store, a query or a batch of two jobs, ask the API for them no more, and send
// what the first one did; with the store off, each run asks.
TEST_F(CliRestAgainstSimulator, ARunWithTheStoreOfAnEarlierOneAsksNoMoreForTheAddOns) {
  const std::string route = "GET /preco/v1/servicos-adicionais/03247 ";
  for (const bool store_on : {true, false}) {
    const std::vector<std::string> off =
        store_on ? std::vector<std::string>() : std::vector<std::string>{"--sem-cotacoes"};
    std::vector<std::string> arguments = {"--json", "--servico", "03247", "--valor-declarado",
                                          "100"};
    arguments.insert(arguments.end(), off.begin(), off.end());
    const long before = Requests(route);
    std::vector<std::string> outputs;
    for (int run = 0; run < 2; ++run) {
      const ProgramResult result = Cli(Rest(arguments), {kCode});
      ASSERT_EQ(result.exit_status, 0) << result.err;
      outputs.push_back(result.out);
    }
    std::vector<std::string> batch = {"--csv", "-", "--jobs", "2"};
    batch.insert(batch.end(), off.begin(), off.end());
    const ProgramResult rows =
        Cli(Rest(batch), {kCode}, "servico,valor-declarado\n03247,100\n03247,100\n");
    ASSERT_EQ(rows.exit_status, 0) << rows.err;
    // Without a store, the two jobs of the batch may both ask when they start together.
    if (store_on)
      EXPECT_EQ(Requests(route) - before, 1);
    else
      EXPECT_GE(Requests(route) - before, 3);
    // The mandatory service the first run was told of, in both runs' records.
    EXPECT_TRUE(Contains(outputs[0], "Serviço adicional obrigatório 016 incluído.")) << outputs[0];
    EXPECT_EQ(outputs[1], outputs[0]);
  }
}

// The record's field of that name in --json output.
std::string Field(const nlohmann::json& record, const char* name) {
  return record[name].is_string() ? record[name].get<std::string>() : record[name].dump();
}

TEST_F(CliRestAgainstSimulator, TheTokensContractPricesUnlessAnotherIsGiven) {
  // The simulator's contract price is 90% of its counter price (23,75 for this parcel).
  const ProgramResult own = Cli(Rest({"--json", "--servico", "03220"}), {kCode});
  ASSERT_EQ(own.exit_status, 0) << own.err;
  const nlohmann::json record = nlohmann::json::parse(own.out)["Servicos"][0];
  EXPECT_EQ(Field(record, "Erro"), "0") << own.out;
  EXPECT_EQ(Field(record, "Valor"), "21,38") << own.out;
  // An explicit contract wins, here one the postcard does not hold.
  const ProgramResult other = Cli(
      Rest({"--json", "--servico", "03220,03298", "--contrato", "1234", "--dr", "10"}), {kCode});
  ASSERT_EQ(other.exit_status, 3) << other.err;  // answered, with a service error
  EXPECT_EQ(Field(nlohmann::json::parse(other.out)["Servicos"][0], "Erro"), "PRC-110") << other.out;
}

TEST_F(CliRestAgainstSimulator, EachProductGetsItsOwnAddOnsAndABusinessErrorIsARecord) {
  const struct {
    const char* product;
    std::vector<std::string> more;
    const char* error;
    const char* note;
    int status;
  } cases[] = {
      {"03140", {"--valor-declarado", "100"}, "0", "", 0},
      {"03158", {"--valor-declarado", "100"}, "0", "", 0},
      {"04227", {"--valor-declarado", "100"}, "0", "", 0},
      {"03247", {}, "0", "Serviço adicional obrigatório 016 incluído.", 0},
      // SEDEX Reverso's 016 excludes the receipt notice and requires the declared value.
      {"03247",
       {"--aviso-recebimento", "S"},
       "0",
       "Serviço adicional 001 retirado: o serviço obrigatório 016 não o admite. Serviço "
       "adicional 019 incluído: o serviço 016 o requer.",
       0},
      // Below the declared value's range the list gives: refused before sending.
      {"03220", {"--valor-declarado", "10"}, "ERP", "", 3},
      // Mini Envios takes no own-hand delivery: the API's 400 is the record's error.
      {"04227", {"--mao-propria", "S"}, "ERP-048", "", 3},
  };
  for (const auto& c : cases) {
    std::vector<std::string> arguments = {"--json", "--servico", c.product};
    arguments.insert(arguments.end(), c.more.begin(), c.more.end());
    const ProgramResult run = Cli(Rest(arguments), {kCode});
    ASSERT_EQ(run.exit_status, c.status) << c.product << run.err;
    const nlohmann::json record = nlohmann::json::parse(run.out)["Servicos"][0];
    EXPECT_EQ(Field(record, "Erro"), c.error) << c.product << " " << run.out;
    EXPECT_TRUE(Contains(Field(record, "obsFim"), c.note)) << run.out;
  }
  // The same business error in the window's lines.
  const ProgramResult lines = Cli(Rest({"--servico", "04227", "--mao-propria", "S"}), {kCode});
  ASSERT_EQ(lines.exit_status, 3) << lines.err;
  EXPECT_TRUE(Contains(lines.out, "ERP-048 Servico adicional 002")) << lines.out;
}

TEST_F(CliRestAgainstSimulator, HeadingsNameProductsAsTheContractsListDoesOnEveryPage) {
  // 03247 is on the list's second page.
  const ProgramResult run = Cli(Rest({"--servico", "03247,03140"}), {kCode});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out.rfind("== 03247 SEDEX REVERSO CONTRATO AG ==\n", 0), 0u) << run.out;
  EXPECT_TRUE(Contains(run.out, "\n== 03140 SEDEX 12 CONTRATO AG ==\n")) << run.out;
  EXPECT_FALSE(Contains(run.out, "não consta")) << run.out;
}

TEST_F(CliRestAgainstSimulator, PostalCodesAsPeopleTypeThemAndRefusedOnesBeforeSending) {
  const ProgramResult typed =
      Cli(Rest({"--servico", "03220", "--cep-origem", "12420-010", "--cep-destino", "01.310-100"}),
          {kCode});
  EXPECT_EQ(typed.exit_status, 0) << typed.err;
  EXPECT_TRUE(Contains(typed.out, "Valor = 28,26\n")) << typed.out;

  QuietTokenWindow();
  const long before = TokenRequests();
  for (const char* cep : {"1242001", "12420-0100", "12420O10"}) {
    for (const std::vector<std::string>& api :
         {Rest({}), std::vector<std::string>{"--wsdl", "http://127.0.0.1:1/x?WSDL"}}) {
      std::vector<std::string> arguments = api;
      arguments.insert(arguments.end(), {"--cep-destino", cep});
      const ProgramResult run = Cli(arguments, {kCode});
      EXPECT_EQ(run.exit_status, 2) << cep << run.err;
      EXPECT_TRUE(Contains(run.err, "--cep-destino")) << run.err;
    }
  }
  // A CSV row: it fails naming its line and column; the other rows go on, and the batch
  // ends as bad input does.
  const ProgramResult csv =
      Cli(Rest({"--csv", "-"}), {kCode}, "servico,cep-destino\n03220,01310-100\n03220,0131010\n");
  EXPECT_EQ(csv.exit_status, 2) << csv.err;
  EXPECT_TRUE(Contains(csv.out, "line 3, column 2: cep-destino: '0131010'")) << csv.out;
  EXPECT_TRUE(Contains(csv.out, "03220,12420010,01310100,")) << csv.out;
  EXPECT_EQ(TokenRequests() - before, 1);  // only the CSV's good row was sent
}

TEST_F(CliRestAgainstSimulator, EightJobsUnderTheTokenRateLimitAskForOneTokenAndLoseNoRow) {
  const std::string path = std::filesystem::temp_directory_path() /
                           ("consulta-rows-" + std::to_string(::getpid()) + ".csv");
  {
    std::ofstream rows(path);
    rows << "servico,cep-destino,peso\n";
    for (int i = 0; i < 16; ++i)
      rows << (i % 2 ? "03298" : "03220") << ",01310100," << i + 1 << "\n";
  }
  QuietTokenWindow();
  const long before = TokenRequests();
  const ProgramResult run = Cli(Rest({"--csv", path, "--jobs", "8"}), {kCode});
  std::remove(path.c_str());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 17) << run.out;
  EXPECT_EQ(TokenRequests() - before, 1);
}

TEST_F(CliRestAgainstSimulator, TheFirstRefusedLoginStopsTheBatchWhateverTheJobs) {
  constexpr int kRows = 50;
  std::string csv = "servico,cep-destino\n";
  for (int i = 0; i < kRows; ++i) csv += (i % 2 ? "03298" : "03220") + std::string(",01310100\n");
  for (const int jobs : {1, 8}) {
    SCOPED_TRACE(jobs);
    QuietTokenWindow();
    const long before = TokenRequests();
    const ProgramResult run = Cli(Rest({"--csv", "-", "--jobs", std::to_string(jobs)}),
                                  {"CONSULTA_CODIGO_ACESSO=not-the-code"}, csv);
    const long logins = TokenRequests() - before;
    EXPECT_GE(logins, 1);
    EXPECT_LE(logins, jobs);  // the rows under way when the first refusal came, no more
    EXPECT_EQ(run.exit_status, 1) << run.err;
    // Every row is written, in order: the refused ones naming what to check, the others
    // as not run.
    std::istringstream rows(run.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(rows, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), kRows + 1u) << run.out;
    EXPECT_TRUE(Contains(lines[1], "refused the login")) << lines[1];
    long refused = 0;
    long not_run = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].rfind(i % 2 ? "03220," : "03298,", 0), 0u) << lines[i];
      refused += Contains(lines[i], "refused the login");
      not_run += Contains(lines[i], "não executada");
    }
    EXPECT_EQ(refused + not_run, kRows);
    EXPECT_LE(refused, jobs);
    EXPECT_TRUE(Contains(
        run.err, "50 linhas: 0 ok, 0 com erro do serviço, " + std::to_string(refused) + " falha"))
        << run.err;
    EXPECT_TRUE(Contains(run.err, std::to_string(not_run) + " não executadas")) << run.err;
  }
}

TEST_F(CliRestAgainstSimulator, TheContractsServicesAsLinesAndAsJson) {
  const ProgramResult lines = Cli(Rest({"--listar-servicos"}), {kCode});
  ASSERT_EQ(lines.exit_status, 0) << lines.err;
  EXPECT_TRUE(Contains(lines.out, "03220 SEDEX CONTRATO AG\n")) << lines.out;
  EXPECT_TRUE(Contains(lines.out, "03247 SEDEX REVERSO CONTRATO AG\n")) << lines.out;
  EXPECT_EQ(std::count(lines.out.begin(), lines.out.end(), '\n'), 7) << lines.out;
  const ProgramResult json = Cli(Rest({"--listar-servicos", "--json"}), {kCode});
  ASSERT_EQ(json.exit_status, 0) << json.err;
  const nlohmann::json list = nlohmann::json::parse(json.out);
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[1]["codigo"], "03298");
  EXPECT_EQ(Cli({"--listar-servicos"}).exit_status, 2);  // SOAP mode has no contract list
}

#endif  // CONSULTA_SIM_PATH

// A CSV of `rows` rows of both products.
std::string BothProductsRows(int rows) {
  std::string csv = "servico,cep-destino,peso\n";
  for (int i = 0; i < rows; ++i)
    csv += (i % 2 ? "03298" : "03220") + std::string(",01310100,") + std::to_string(i + 1) + "\n";
  return csv;
}

std::vector<std::string> Lines(const std::string& text) {
  std::istringstream stream(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// A token whose expiry is inside the renewal margin when it arrives (here it lives one
// minute) serves the run: one token request for a query, one for a batch of 8 jobs.
TEST(CliRestTokenRequests, ATokenInsideTheMarginOnArrivalIsAskedForOncePerRun) {
  const LoggedSimulator simulator("--token-ttl 60");
  const ProgramResult query =
      Cli(simulator.Rest({"--servico", "03220,03298", "--valor-declarado", "100"}), {kCode});
  ASSERT_EQ(query.exit_status, 0) << query.err;
  EXPECT_EQ(simulator.TokenRequests(), 1);
  const ProgramResult batch =
      Cli(simulator.Rest({"--csv", "-", "--jobs", "8"}), {kCode}, BothProductsRows(20));
  ASSERT_EQ(batch.exit_status, 0) << batch.err;
  EXPECT_EQ(Lines(batch.out).size(), 21u) << batch.out;
  EXPECT_EQ(simulator.TokenRequests(), 2);
}

// A token endpoint that answers 429: one wait for all the jobs, then the batch stops and
// says why; a query fails after its one wait.
TEST(CliRestTokenRequests, ATokenEndpointAnswering429StopsTheBatchAfterOneWait) {
  const LoggedSimulator simulator;
  simulator.Control("/_simulador/recusar-tokens", "1");
  const ProgramResult batch =
      Cli(simulator.Rest({"--csv", "-", "--jobs", "8"}), {kCode}, BothProductsRows(20));
  EXPECT_EQ(batch.exit_status, 1) << batch.err;
  EXPECT_LE(simulator.TokenRequests(), 3);
  const std::vector<std::string> lines = Lines(batch.out);
  ASSERT_EQ(lines.size(), 21u) << batch.out;
  long refused = 0;
  long not_run = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    refused += Contains(lines[i], "refused token requests");
    not_run += Contains(lines[i], "não executada: a API REST recusou pedidos de token (429)");
  }
  EXPECT_GE(refused, 1);
  EXPECT_LE(refused, 8);
  EXPECT_EQ(refused + not_run, 20) << batch.out;
  EXPECT_TRUE(
      Contains(batch.err, std::to_string(not_run) + " não executadas (pedidos de token recusados)"))
      << batch.err;

  const long before = simulator.TokenRequests();
  const ProgramResult query = Cli(simulator.Rest({"--servico", "03220"}), {kCode});
  EXPECT_EQ(query.exit_status, 1);
  EXPECT_TRUE(Contains(query.err, "refused token requests")) << query.err;
  EXPECT_EQ(simulator.TokenRequests() - before, 2);

  simulator.Control("/_simulador/recusar-tokens", "0");
  EXPECT_EQ(Cli(simulator.Rest({"--servico", "03220"}), {kCode}).exit_status, 0);
}

// Run inside a throwaway Secret Service (the cli_token_revoked test): the token a first
// run kept is refused by the API; a query and a batch of 8 jobs each renew it once and
// answer.
TEST(CliRestTokenRequests, AKeptTokenTheApiRefusesIsRenewedOnceByAQueryAndByABatch) {
  const char* home = std::getenv("CONSULTA_TEST_PRIVATE_KEYRING");
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (home == nullptr || bus == nullptr) GTEST_SKIP() << "needs a throwaway Secret Service";
  const std::vector<std::string> store = {kCode, std::string("DBUS_SESSION_BUS_ADDRESS=") + bus};
  const LoggedSimulator simulator;
  const ProgramResult first = Cli(simulator.Rest({"--servico", "03220"}), store);
  ASSERT_EQ(first.exit_status, 0) << first.err;
  ASSERT_EQ(simulator.TokenRequests(), 1);

  simulator.Control("/_simulador/revogar-tokens", "");
  const ProgramResult query = Cli(simulator.Rest({"--servico", "03220"}), store);
  EXPECT_FALSE(query.timed_out);
  ASSERT_EQ(query.exit_status, 0) << query.err;
  EXPECT_EQ(query.out, kSedexLines);
  EXPECT_EQ(simulator.TokenRequests(), 2);

  simulator.Control("/_simulador/revogar-tokens", "");
  const ProgramResult batch =
      Cli(simulator.Rest({"--csv", "-", "--jobs", "8"}), store, BothProductsRows(20));
  EXPECT_FALSE(batch.timed_out);
  ASSERT_EQ(batch.exit_status, 0) << batch.err;
  EXPECT_EQ(Lines(batch.out).size(), 21u) << batch.out;
  EXPECT_EQ(simulator.TokenRequests(), 3);
}

}  // namespace
}  // namespace consulta::testing
