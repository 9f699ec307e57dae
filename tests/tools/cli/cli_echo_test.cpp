// What the command line's messages show of outside text: a peer's fault, an option's
// value, a CSV column, the REST base URL; and over-long inputs refused by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"
#include "scripted_service.h"

namespace consulta::testing {
namespace {

const std::string kCli = CONSULTA_CLI_PATH;

struct EchoCase {
  const char* name;
  ScriptedReply reply;
  std::vector<std::string> arguments;
  std::string input;
  int exit_status;
  std::vector<std::string> shown;      // each found in standard error
  std::vector<std::string> not_shown;  // none found in standard error
};

void PrintTo(const EchoCase& c, std::ostream* out) { *out << c.name; }

class CliEcho : public ::testing::TestWithParam<EchoCase> {};

// Standard error stays within the cut value (512 characters and "...") and the
// message's own words around it.
constexpr std::size_t kMaxErrorBytes = 1024;

TEST_P(CliEcho, OutsideTextIsCutAndShownSafely) {
  const EchoCase& c = GetParam();
  ScriptedService service([&](const std::string&) { return c.reply; });
  std::vector<std::string> arguments = c.arguments;
  arguments.insert(arguments.begin(), {"--wsdl", service.WsdlUrl(), "--sem-cotacoes"});
  ProgramResult run = RunProgram(kCli, arguments, c.input, {"LC_ALL=C.UTF-8"});

  EXPECT_EQ(run.exit_status, c.exit_status) << run.err.substr(0, 2000);
  EXPECT_LE(run.err.size(), kMaxErrorBytes) << run.err.substr(0, 2000);
  for (const std::string& text : c.shown)
    EXPECT_NE(run.err.find(text), std::string::npos) << text << "\n" << run.err.substr(0, 2000);
  for (const std::string& text : c.not_shown)
    EXPECT_EQ(run.err.find(text), std::string::npos) << text << "\n" << run.err.substr(0, 2000);
}

const ScriptedReply kGoodReply{200, ReplyWithRecords({"<Codigo>1</Codigo><Erro>0</Erro>"})};
const std::string kLong(100'000, '7');
const std::string kCut = std::string(512, '7') + "...";

INSTANTIATE_TEST_SUITE_P(
    Cases, CliEcho,
    ::testing::Values(
        EchoCase{"FaultString",
                 {500, FaultReply("boom " + std::string(100'000, 'x'))},
                 {},
                 {},
                 1,
                 {"boom " + std::string(507, 'x') + "..."},
                 {}},
        // The parse message's own line breaks are line breaks; its source line keeps what
        // follows a NUL, escaped.
        EchoCase{"NulInAMalformedReply",
                 {200, std::string("<a>x\0yz</a>", 11)},
                 {},
                 {},
                 1,
                 {"\nLine: 1\n", "x\\x00yz"},
                 {"\\r"}},
        EchoCase{"UnknownCsvColumn",
                 kGoodReply,
                 {"--csv", "-"},
                 "servico," + std::string(1000, '7') + "\n40010,1\n",
                 2,
                 {"unknown column '" + kCut + "'"},
                 {}},
        EchoCase{"OptionValueCliRefuses",
                 kGoodReply,
                 {"--csv", "-", "--jobs", kLong},
                 {},
                 2,
                 {std::string(100, '7'), "...\n"},
                 {}},
        EchoCase{"AgeOption", kGoodReply, {"--max-idade", kLong}, {}, 2, {"'" + kCut + "'"}, {}},
        EchoCase{"OverLongCep",
                 kGoodReply,
                 {"--cep-destino", kLong},
                 {},
                 2,
                 {"cep-destino: an input of 100000 characters, more than the 256 accepted"},
                 {}},
        EchoCase{"OverLongWeight",
                 kGoodReply,
                 {"--peso", std::string(257, '1')},
                 {},
                 2,
                 {"peso: an input of 257 characters, more than the 256 accepted"},
                 {}},
        EchoCase{"PasswordInTheRestUrl",
                 kGoodReply,
                 {"--api", "rest", "--usuario", "u", "--cartao-postagem", "1", "--api-url",
                  "ftp://user:s3cret@example.test/"},
                 {},
                 2,
                 {"'ftp://user:***@example.test/'"},
                 {"s3cret"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliEchoInputs, AnInputOfTheMostCharactersAcceptedIsSent) {
  ScriptedService service([](const std::string&) { return kGoodReply; });
  // 256 characters, the last of them two bytes long.
  const std::string weight = std::string(255, '1') + "\xc3\xa9";
  ProgramResult run =
      RunProgram(kCli, {"--wsdl", service.WsdlUrl(), "--sem-cotacoes", "--peso", weight}, {}, {});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  ASSERT_EQ(service.Posts().size(), 1u);
}

}  // namespace
}  // namespace consulta::testing
