// consulta-prazo-cli against the running simulator consulta-prazo-sim: the whole way from
// the command line through the description, the request, the exchange and the decoding.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "default_parcel_lines.h"
#include "program_run.h"

namespace consulta::testing {
namespace {

#ifdef CONSULTA_SIM_PATH

class CliAgainstSimulator : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    simulator_ = new BackgroundProgram(CONSULTA_SIM_PATH, {"--port", "0"});
    base_url_ = simulator_->FirstLine();
  }
  static void TearDownTestSuite() {
    delete simulator_;
    simulator_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(base_url_.rfind("http://127.0.0.1:", 0), 0u) << base_url_; }

  static ProgramResult Cli(std::vector<std::string> arguments, const std::string& input = {}) {
    arguments.insert(arguments.begin(),
                     {"--wsdl", base_url_ + "/calculador/CalcPrecoPrazo.asmx?WSDL"});
    return RunProgram(CONSULTA_CLI_PATH, arguments, input, {"LC_ALL=C.UTF-8"});
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
  }

  static BackgroundProgram* simulator_;
  static std::string base_url_;
};

BackgroundProgram* CliAgainstSimulator::simulator_ = nullptr;
std::string CliAgainstSimulator::base_url_;

TEST_F(CliAgainstSimulator, DefaultQueryPrintsTheTenValueLines) {
  ProgramResult run = Cli({});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out, DefaultParcelLines("40010"));
}

TEST_F(CliAgainstSimulator, SeveralServicesGiveOneRecordEachInOrder) {
  // SEDEX Hoje does not run between these two postal regions: its record is in error.
  // Each under a line naming the service as the window's list does.
  ProgramResult run = Cli({"--servico", "40010,41106,40290"});
  ASSERT_EQ(run.exit_status, 3) << run.err;  // a record in error
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 25u) << run.out;
  EXPECT_EQ(lines[0], "== 40010 SEDEX Varejo ==");
  EXPECT_EQ(lines[10], "Codigo = 40010");
  EXPECT_EQ(lines[11], "== 41106 PAC Varejo ==");
  EXPECT_EQ(lines[21], "Codigo = 41106");
  EXPECT_EQ(lines[22], "== 40290 SEDEX Hoje Varejo ==");
  EXPECT_EQ(lines[23].rfind("-6 ", 0), 0u) << lines[23];
  EXPECT_EQ(lines[24], "Erro código:-6 Serviço indisponível para o trecho informado");
}

TEST_F(CliAgainstSimulator, JsonCarriesEveryRecord) {
  ProgramResult run = Cli({"--json", "--servico", "40010,41106", "--mao-propria", "S"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const nlohmann::json document = nlohmann::json::parse(run.out);
  ASSERT_EQ(document["Servicos"].size(), 2u);
  EXPECT_EQ(document["Servicos"][0]["Codigo"], 40010);
  EXPECT_EQ(document["Servicos"][0]["ValorMaoPropria"], "5,50");
  EXPECT_EQ(document["Servicos"][1]["Codigo"], 41106);
  EXPECT_EQ(document["Servicos"][1]["Erro"], "0");
  EXPECT_EQ(document["Servicos"][1].size(), 12u);
}

TEST_F(CliAgainstSimulator, CsvBatchGoesOnPastAFailingRow) {
  const std::string csv =
      "servico,cep-destino,altura\n"
      "40010,11420010,20\n"
      "41106,11420010,vinte\n"
      "40010,1142,20\n";
  ProgramResult run = Cli({"--csv", "-"}, csv);

  EXPECT_EQ(run.exit_status, 2);  // a postal code that is none is bad input
  EXPECT_EQ(run.err, "3 linhas: 1 ok, 0 com erro do serviço, 2 falhas\n");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[1].rfind("40010,12420010,11420010,1,1,80,20,15,79,N,0,N,40010,\"23,75\",1,", 0),
            0u)
      << lines[1];
  EXPECT_TRUE(lines[1].ends_with(",,servico,"));  // no error, the service's answer
  EXPECT_EQ(lines[2],
            "41106,12420010,11420010,1,1,80,vinte,15,79,N,0,N,,,,,,,,,,,,,"
            "'vinte' is not a valid floating point value.,,");
  // A postal code without its 8 digits fails its row before anything is sent.
  EXPECT_EQ(lines[3],
            "40010,12420010,1142,1,1,80,20,15,79,N,0,N,,,,,,,,,,,,,"
            "\"line 4, column 2: cep-destino: '1142' is not a postal code of 8 digits\",,");
}

// A run that needs no credential store never maps Qt or the store's module: what the
// dynamic loader reports loading (LD_DEBUG=files, on standard error).
TEST_F(CliAgainstSimulator, NeitherHelpNorASoapQueryLoadsQtOrTheCredentialStore) {
  const std::string wsdl = base_url_ + "/calculador/CalcPrecoPrazo.asmx?WSDL";
  const std::vector<std::vector<std::string>> runs = {
      {"--help"},
      {"--wsdl", wsdl, "--sem-cotacoes"},
      {"--wsdl", wsdl, "--json", "--servico", "40010,41106"},
  };
  for (const std::vector<std::string>& arguments : runs) {
    const ProgramResult run =
        RunProgram(CONSULTA_CLI_PATH, arguments, {}, {"LC_ALL=C.UTF-8", "LD_DEBUG=files"});
    EXPECT_EQ(run.exit_status, 0) << arguments.back() << run.err;
    EXPECT_NE(run.err.find("file=libcurl.so"), std::string::npos) << run.err;  // reported
    for (const char* library : {"libQt6Core.so", "libqt6keychain.so", "consulta-prazo-keychain"})
      EXPECT_EQ(run.err.find(library), std::string::npos) << arguments.back() << ": " << library;
  }
}

#else

TEST(CliAgainstSimulator, NeedsTheSimulator) { GTEST_SKIP() << "consulta-prazo-sim is not built"; }

#endif

}  // namespace
}  // namespace consulta::testing
