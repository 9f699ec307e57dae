// consulta-prazo-cli and its quote store: a stored answer answers only the request that
// would be sent, and is found from the first query of a run with the service down.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "program_run.h"
#include "store_simulator.h"

namespace consulta::testing {
namespace {

#ifdef CONSULTA_SIM_PATH

using ::testing::HasSubstr;

std::filesystem::path FreshFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "cli-identity-XXXXXX").string();
  const char* made = ::mkdtemp(pattern.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

// The folder the command line runs in, while it lives.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder)
      : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

class StoreIdentity : public ::testing::Test {
 protected:
  void SetUp() override { simulator_->SetAvailable(true); }
  static void SetUpTestSuite() { simulator_ = new SwitchableSimulator(); }
  static void TearDownTestSuite() {
    delete simulator_;
    simulator_ = nullptr;
  }

  ProgramResult Cli(const std::vector<std::string>& arguments) const {
    return RunProgram(CONSULTA_CLI_PATH, arguments, {},
                      {"LC_ALL=C.UTF-8", "TZ=UTC", "CONSULTA_CODIGO_ACESSO=sim-codigo",
                       "CONSULTA_COTACOES=" + file_.string()});
  }
  // The back end's options, then `extra`.
  ProgramResult Cli(const SimulatorBackend& backend, std::vector<std::string> extra) const {
    std::vector<std::string> arguments = backend.arguments(simulator_->base_url());
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return Cli(arguments);
  }
  // Where the answer of a --json run came from: "servico" or "guardada".
  static std::string Origin(const ProgramResult& run) {
    const auto document = nlohmann::json::parse(run.out, nullptr, false);
    if (!document.is_object() || !document.contains("origem")) return "none: " + run.out;
    return document["origem"].get<std::string>();
  }

  static SwitchableSimulator* simulator_;
  std::filesystem::path folder_ = FreshFolder();
  std::filesystem::path file_ = folder_ / "cotacoes.sqlite3";
};

SwitchableSimulator* StoreIdentity::simulator_ = nullptr;

const SimulatorBackend& Soap() { return kSimulatorBackends[0]; }
const SimulatorBackend& Rest() { return kSimulatorBackends[1]; }

TEST_F(StoreIdentity, WithTheServiceDownFromTheStartTheStoredAnswerComesBack) {
  // The parts of a request that an answer gave (the endpoint the description names, the
  // contract of the token, the product's additional services) come from the store.
  for (const SimulatorBackend* backend : {&Soap(), &Rest()}) {
    SCOPED_TRACE(backend->name);
    std::filesystem::remove(file_);
    simulator_->SetAvailable(true);
    const ProgramResult asked = Cli(*backend, {"--json"});
    ASSERT_EQ(asked.exit_status, 0) << asked.err;
    EXPECT_EQ(Origin(asked), "servico");
    simulator_->SetAvailable(false);
    const ProgramResult reused = Cli(*backend, {"--json", "--max-idade", "1h"});
    EXPECT_EQ(reused.exit_status, 0) << reused.err;
    EXPECT_EQ(Origin(reused), "guardada");
    EXPECT_EQ(reused.err, "") << "a reuse asks nothing";
    const ProgramResult standing_in = Cli(*backend, {"--json"});
    EXPECT_EQ(standing_in.exit_status, 0) << standing_in.err;
    EXPECT_EQ(Origin(standing_in), "guardada");
    EXPECT_THAT(standing_in.err, HasSubstr("503"));
  }
}

TEST_F(StoreIdentity, RestAGramMoreIsAnotherRequest) {
  ASSERT_EQ(Cli(Rest(), {"--peso", "1"}).exit_status, 0);
  // Sent as 1001 g: the service is asked, and prices it otherwise.
  const ProgramResult heavier =
      Cli(Rest(), {"--peso", "1.0000000000000001", "--max-idade", "1h", "--json"});
  EXPECT_EQ(heavier.exit_status, 0) << heavier.err;
  EXPECT_EQ(Origin(heavier), "servico");
  EXPECT_EQ(Origin(Cli(Rest(), {"--peso", "1.000", "--max-idade", "1h", "--json"})), "guardada")
      << "the same 1000 g";
}

TEST_F(StoreIdentity, RestAnotherDrIsAnotherRequest) {
  ASSERT_EQ(Cli(Rest(), {"--contrato", "9912345678", "--dr", "20"}).exit_status, 0);
  // The service refuses DR 10 for this contract: its error, not the answer for DR 20.
  const ProgramResult other =
      Cli(Rest(), {"--contrato", "9912345678", "--dr", "10", "--max-idade", "1h"});
  EXPECT_EQ(other.exit_status, 3) << other.out << other.err;
  EXPECT_THAT(other.out, HasSubstr("PRC-110"));
}

TEST_F(StoreIdentity, SoapAnExponentInTheWeightIsAnotherRequest) {
  ASSERT_EQ(Cli(Soap(), {"--peso", "1"}).exit_status, 0);
  // Posted as typed: the service answers with its error, not the stored price of 1 kg.
  const ProgramResult exponent = Cli(Soap(), {"--peso", "1e0", "--max-idade", "1h"});
  EXPECT_EQ(exponent.exit_status, 3) << exponent.out << exponent.err;
  simulator_->SetAvailable(false);
  const ProgramResult down = Cli(Soap(), {"--peso", "1e0"});
  EXPECT_EQ(down.exit_status, 1) << down.out;
  EXPECT_EQ(down.out, "");
}

TEST_F(StoreIdentity, SoapTheSameDescriptionNameInAnotherFolderIsAnotherRequest) {
  const std::string location = "/calculador/CalcPrecoPrazo.asmx?WSDL";
  httplib::Client client(simulator_->base_url());
  const auto description = client.Get(location);
  ASSERT_TRUE(description);
  ASSERT_EQ(description->status, 200);
  std::string elsewhere = description->body;
  const std::string host = simulator_->base_url().substr(std::string("http://").size());
  ASSERT_NE(elsewhere.find(host), std::string::npos);
  for (auto at = elsewhere.find(host); at != std::string::npos; at = elsewhere.find(host, at))
    elsewhere.replace(at, host.size(), "127.0.0.1:1");  // nothing listens there
  std::filesystem::create_directories(folder_ / "a");
  std::filesystem::create_directories(folder_ / "b");
  std::ofstream(folder_ / "a" / "desc.wsdl", std::ios::binary) << description->body;
  std::ofstream(folder_ / "b" / "desc.wsdl", std::ios::binary) << elsewhere;
  {
    const InFolder in(folder_ / "a");
    const ProgramResult asked = Cli({"--wsdl", "desc.wsdl"});
    ASSERT_EQ(asked.exit_status, 0) << asked.err;
    EXPECT_EQ(Origin(Cli({"--wsdl", "desc.wsdl", "--max-idade", "1h", "--json"})), "guardada");
  }
  const InFolder in(folder_ / "b");
  // The second folder's endpoint is asked, and cannot be reached: no stored answer is of
  // its request.
  const ProgramResult other = Cli({"--wsdl", "desc.wsdl", "--max-idade", "1h"});
  EXPECT_EQ(other.exit_status, 1) << other.out;
  EXPECT_EQ(other.out, "");
}

#endif

}  // namespace
}  // namespace consulta::testing
