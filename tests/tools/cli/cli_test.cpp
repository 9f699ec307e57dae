// consulta-prazo-cli run as a program against scripted loopback services: its outputs,
// its batch mode and its exit statuses and messages.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "raw_http_server.h"
#include "scripted_service.h"

namespace consulta::testing {
namespace {

// Every run below executes this built program.
const std::string kCli = CONSULTA_CLI_PATH;

ProgramResult RunCli(const ScriptedService& service, std::vector<std::string> arguments,
                     const std::string& input = {}) {
  // `--wsdl` goes first, so the test's own options follow it. LC_ALL is the only variable set, so
  // no access code is passed.
  arguments.insert(arguments.begin(), {"--wsdl", service.WsdlUrl()});
  return RunProgram(kCli, arguments, input, {"LC_ALL=C.UTF-8"});
}

// The reply is captured by value, so every request gets the same copy for the handler's whole
// life.
ScriptedService::Handler Always(ScriptedReply reply) {
  return [reply](const std::string&) { return reply; };
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // getline drops each newline and yields no empty element for a final newline, so "a\nb\n" gives
  // {"a", "b"}.
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// A loopback port on which nothing listens: bound by the kernel, then released.
int ClosedLoopbackPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The zeroed address asks for port 0, so the kernel picks a free port. getsockname reads the
  // chosen number back.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // After close nothing listens on the port, so a connection to it is refused unless another
  // process takes the port in between.
  close(fd);
  return ntohs(address.sin_port);
}

TEST(CliOutput, DefaultQuerySendsTheWindowDefaultsAndPrintsTheReplyLines) {
  ScriptedService service(
      Always({200, FixtureText("reply-soap-olist-2017-04-extra-services.xml")}));
  ProgramResult run = RunCli(service, {});

  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "Valor = 96,03\n"
            "Prazo Entrega = 1\n"
            "Valor Mão Própria = 5,50\n"
            "Valor Aviso recebimento = 4,30\n"
            "Valor Declarado = 62,48\n"
            "Localidade possui Entrega Domiciliar = S\n"
            "Localidade possui Entrega Sabado = S\n"
            "Valor Sem Adicionais = 23,75\n"
            "Obs Fim = \n"
            "Codigo = 40096\n");
  // A default query is a single POST, and the elements checked below are the defaults it sends.
  ASSERT_EQ(service.Posts().size(), 1u);
  const std::string request = service.Posts()[0];
  for (const char* element :
       {"<nCdServico>40010</nCdServico>", "<sCepOrigem>12420010</sCepOrigem>",
        "<sCepDestino>11420010</sCepDestino>", "<nVlPeso>1</nVlPeso>", "<nCdFormato>1</nCdFormato>",
        "<nVlComprimento>80</nVlComprimento>", "<nVlAltura>20</nVlAltura>",
        "<nVlLargura>15</nVlLargura>", "<nVlDiametro>79</nVlDiametro>",
        "<sCdMaoPropria>N</sCdMaoPropria>", "<nVlValorDeclarado>0</nVlValorDeclarado>",
        "<sCdAvisoRecebimento>N</sCdAvisoRecebimento>"})
    EXPECT_NE(request.find(element), std::string::npos) << element << " in " << request;
}

TEST(CliOutput, SeveralServicesGoAsOneCodeListAndEachRecordIsPrinted) {
  ScriptedService service(Always({200, FixtureText("reply-soap-olist-2017-04-two-services.xml")}));
  ProgramResult run = RunCli(service, {"--servico", "40096,41068", "--peso", "0,3"});

  ASSERT_EQ(run.exit_status, 0) << run.err;
  // Each record under a line naming its service: these two are in no list, so their
  // codes alone.
  const std::vector<std::string> lines = Lines(run.out);
  // Two records, each made of a "== code ==" line plus ten field lines: 2 × 11 = 22.
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[0], "== 40096 ==");
  EXPECT_EQ(lines[1], "Valor = 23,75");
  EXPECT_EQ(lines[10], "Codigo = 40096");
  EXPECT_EQ(lines[11], "== 41068 ==");
  EXPECT_EQ(lines[12], "Valor = 14,10");
  EXPECT_EQ(lines[21], "Codigo = 41068");
  ASSERT_EQ(service.Posts().size(), 1u);
  // Both codes travel in one element, joined by the comma as typed.
  EXPECT_NE(service.Posts()[0].find("<nCdServico>40096,41068</nCdServico>"), std::string::npos);
  // The weight is text: sent as typed, decimal comma included.
  EXPECT_NE(service.Posts()[0].find("<nVlPeso>0,3</nVlPeso>"), std::string::npos);
}

// A carriage return typed into a text value reaches the server as one; a byte that XML
// cannot carry ends the run before the query is sent.
TEST(CliOutput, TextValuesKeepTheirCarriageReturnsAndUnsendableBytesAreRefused) {
  ScriptedService service(Always({200, FixtureText("reply-soap-olist-2017-04-two-services.xml")}));
  // The carriage return must reach the server as the character reference `&#13;`, since a raw CR
  // in XML text would be read back as a line feed.
  ProgramResult run = RunCli(service, {"--peso", "1\r5"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  ASSERT_EQ(service.Posts().size(), 1u);
  EXPECT_NE(service.Posts()[0].find("<nVlPeso>1&#13;5</nVlPeso>"), std::string::npos)
      << service.Posts()[0];

  ScriptedService refusing(Always({200, FixtureText("reply-soap-olist-2017-04-two-services.xml")}));
  // The literal is split so that "\x01" is not read as "\x015": a hex escape takes every hex digit
  // that follows it.
  run = RunCli(refusing, {"--peso",
                          "1\x01"
                          "5"});
  EXPECT_EQ(run.exit_status, 1);
  // "byte 2" counts from 1: in "1\x015" the control byte is the second one.
  EXPECT_EQ(run.err, "Value of nVlPeso cannot be sent: byte 2 is not a character XML can carry.\n");
  EXPECT_TRUE(refusing.Posts().empty());
}

TEST(CliOutput, ErrorRecordGetsItsLineTheExplanationAndThePriceItCarries) {
  ScriptedService service(Always({200, FixtureText("reply-soap-olist-2017-10-erro-010.xml")}));
  ProgramResult run = RunCli(service, {"--comprimento", "2.5"});

  ASSERT_EQ(run.exit_status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  // Two message lines come before the record's ten field lines. The first line comes from the
  // program, the second from MsgErro.
  ASSERT_EQ(lines.size(), 2u + 10u);
  EXPECT_EQ(lines[2], "Valor = 175,05");
  EXPECT_EQ(lines[11], "Codigo = 40010");
  // Prefix test. The first line may go on past this sentence.
  EXPECT_EQ(lines[0].rfind("010 O CEP de destino está temporariamente sem entrega domiciliar.", 0),
            0u);
  EXPECT_EQ(lines[1],
            "Erro código:010 Área com entrega temporariamente sujeita a prazo diferenciado.");
  EXPECT_NE(service.Posts().at(0).find("<nVlComprimento>2.5</nVlComprimento>"), std::string::npos);
}

TEST(CliOutput, JsonHasEveryFieldOfEveryRecordUnderItsContractName) {
  ScriptedService service(Always({200, FixtureText("reply-soap-olist-2017-04-two-services.xml")}));
  ProgramResult run = RunCli(service, {"--json", "--servico", "40096,41068"});

  ASSERT_EQ(run.exit_status, 0) << run.err;
  // ordered_json keeps the keys in document order, which is what the comparison of `names` below
  // relies on.
  const nlohmann::ordered_json document = nlohmann::ordered_json::parse(run.out);
  ASSERT_EQ(document["Servicos"].size(), 2u);
  const auto& second = document["Servicos"][1];
  std::vector<std::string> names;
  for (const auto& [name, value] : second.items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"Codigo", "Valor", "PrazoEntrega", "ValorMaoPropria",
                                             "ValorAvisoRecebimento", "ValorValorDeclarado",
                                             "EntregaDomiciliar", "EntregaSabado", "Erro",
                                             "MsgErro", "ValorSemAdicionais", "obsFim"}));
  // Codigo is a JSON number, while Valor stays the service's text with its decimal comma.
  EXPECT_EQ(second["Codigo"], 41068);
  EXPECT_EQ(second["Valor"], "14,10");
  EXPECT_EQ(second["EntregaSabado"], "N");
  EXPECT_EQ(second["Erro"], "0");
  EXPECT_EQ(second["MsgErro"], "");
  EXPECT_EQ(document["Servicos"][0]["Codigo"], 40096);
}

TEST(CliOutput, ReplyWithoutAResultSaysSoInEveryForm) {
  const std::string empty_response =
      "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
      "<CalcPrecoPrazoResponse xmlns=\"http://tempuri.org/\" /></soap:Body></soap:Envelope>";
  ScriptedService service(Always({200, empty_response}));

  // Answered, but with no record: the status of a service error.
  ProgramResult lines = RunCli(service, {});
  // A reply with no record counts as a service error (status 3), not as a failure (status 1).
  EXPECT_EQ(lines.exit_status, 3) << lines.err;
  EXPECT_EQ(lines.out, "Nenhum resultado retornado pelo webservice.\n");

  ProgramResult json = RunCli(service, {"--json"});
  EXPECT_EQ(json.exit_status, 3) << json.err;
  EXPECT_EQ(
      nlohmann::json::parse(json.out),
      nlohmann::json::parse(R"({"Servicos": null, "origem": "servico", "guardada_em": null})"));

  ProgramResult csv = RunCli(service, {"--csv", "-"}, "servico\n40010\n");
  EXPECT_EQ(csv.exit_status, 3) << csv.err;
  // The row is twelve echoed inputs, twelve empty record fields (the twelve commas after "N,"),
  // the message in erro_consulta, origin "servico" and an empty storing time.
  EXPECT_EQ(Lines(csv.out).at(1), "40010,12420010,11420010,1,1,80,20,15,79,N,0,N," +
                                      std::string(12, ',') +
                                      "Nenhum resultado retornado pelo webservice.,servico,");
}

TEST(CliBatch, EveryRowIsOneQueryOverOneConnectionAndAFailingRowDoesNotStopTheRest) {
  // The service answers with one record whose Codigo and Valor echo the request.
  ScriptedService service([](const std::string& request) -> ScriptedReply {
    // Service code 99999 gets an HTTP 500 fault, which makes that row a failure.
    if (request.find("<nCdServico>99999</nCdServico>") != std::string::npos)
      return {500, FaultReply("Server was unable to process request. ---> boom")};
    // The two-code row gets a second record whose Erro of -3 is a service error.
    const bool two = request.find("<nCdServico>40010,41106</nCdServico>") != std::string::npos;
    std::vector<std::string> records{
        "<Codigo>40010</Codigo><Valor>1,00</Valor><Erro>0</Erro><MsgErro /><obsFim>a, "
        "\"b\"</obsFim>"};
    if (two)
      records.push_back(
          "<Codigo>41106</Codigo><Valor>2,00</Valor><Erro>-3</Erro><MsgErro>CEP de destino "
          "invalido.</MsgErro>");
    return {200, ReplyWithRecords(records)};
  });
  // CRLF line ends. The quoted cell keeps its comma as one service list, and "abc" is not a
  // number.
  const std::string csv =
      "servico,cep-destino,comprimento\r\n"
      "40010,01310100,80\r\n"
      "\"40010,41106\",01310100,16\r\n"
      "40010,01310100,abc\r\n"
      "99999,01310100,80\r\n";
  ProgramResult run = RunCli(service, {"--csv", "-", "--peso", "2"}, csv);

  // Status 1 because rows failed, even though others were answered.
  EXPECT_EQ(run.exit_status, 1);
  // Four rows: row 1 ok, row 2 carries Erro -3 (service error), and rows 3 and 4 (abc, fault)
  // failed.
  EXPECT_EQ(run.err, "4 linhas: 1 ok, 1 com erro do serviço, 2 falhas\n");
  const std::string inputs_head =
      "servico,cep-origem,cep-destino,peso,formato,comprimento,altura,"
      "largura,diametro,mao-propria,valor-declarado,aviso-recebimento";
  const std::string fields_head =
      "Codigo,Valor,PrazoEntrega,ValorMaoPropria,"
      "ValorAvisoRecebimento,ValorValorDeclarado,EntregaDomiciliar,"
      "EntregaSabado,Erro,MsgErro,ValorSemAdicionais,obsFim";
  const std::string no_record(12, ',');  // the twelve empty record fields
  // A reply with two records gives two output lines, each repeating the row's inputs. obsFim
  // contains a comma and quotes, so it is quoted, with its quotes doubled.
  EXPECT_EQ(Lines(run.out),
            (std::vector<std::string>{
                inputs_head + "," + fields_head + ",erro_consulta,origem,guardada_em",
                "40010,12420010,01310100,2,1,80,20,15,79,N,0,N,"
                "40010,\"1,00\",,,,,,,0,,,\"a, \"\"b\"\"\",,servico,",
                "\"40010,41106\",12420010,01310100,2,1,16,20,15,79,N,0,N,"
                "40010,\"1,00\",,,,,,,0,,,\"a, \"\"b\"\"\",,servico,",
                "\"40010,41106\",12420010,01310100,2,1,16,20,15,79,N,0,N,"
                "41106,\"2,00\",,,,,,,-3,CEP de destino invalido.,,,,servico,",
                "40010,12420010,01310100,2,1,abc,20,15,79,N,0,N," + no_record +
                    "'abc' is not a valid floating point value.,,",
                "99999,12420010,01310100,2,1,80,20,15,79,N,0,N," + no_record +
                    "Server was unable to process request. ---> boom.,,",
            }));
  // The invalid number sent nothing; the other three rows shared one connection.
  EXPECT_EQ(service.Posts().size(), 3u);
  // The three POSTs are made over a single kept-alive connection, and the description is fetched
  // only once for the whole batch.
  EXPECT_EQ(service.PostConnections().size(), 1u);
  EXPECT_EQ(service.Gets(), 1);
}

TEST(CliBatch, UnusableInputIsRejectedBeforeAnyQuery) {
  ScriptedService service(Always({200, ReplyWithRecords({})}));
  // The four inputs are an unknown column name (underscore instead of hyphen), a duplicated
  // column, an unclosed quote and an empty input. Each one is refused with status 2 before any
  // query.
  for (const std::string& csv :
       {std::string("servico,cep_origem\n40010,1\n"), std::string("servico,servico\n1,2\n"),
        std::string("servico\n\"40010\n"), std::string()}) {
    ProgramResult run = RunCli(service, {"--csv", "-"}, csv);
    EXPECT_EQ(run.exit_status, 2) << csv;
    EXPECT_NE(run.err, "") << csv;
    EXPECT_EQ(run.out, "") << csv;
  }
  EXPECT_EQ(service.Posts().size(), 0u);
}

// A file of the test's own in the temporary folder, removed with the object.
class TempPath {
 public:
  // The pid in the name keeps concurrent test processes apart. The destructor removes the file
  // even when an assertion returns early.
  explicit TempPath(const std::string& stem)
      : path_((std::filesystem::temp_directory_path() /
               (stem + "-" + std::to_string(::getpid()) + ".csv"))
                  .string()) {}
  ~TempPath() { std::filesystem::remove(path_); }
  const std::string& str() const { return path_; }

 private:
  std::string path_;
};

TEST(CliBatch, AnUnreadableRowStopsAFileBeforeAnyQueryAndAPipeWhenReached) {
  const struct {
    std::string third_line;
    std::string complaint;
  } cases[] = {
      {"\"40010\n", "consulta-prazo-cli: CSV line 3: a quoted field is not closed\n"},
      {std::string(4097, '4') + "\n", "consulta-prazo-cli: CSV line 3: field longer than 4 KiB\n"},
      {"\"" + std::string(5000, '4') + "\"\n",
       "consulta-prazo-cli: CSV line 3: field longer than 4 KiB\n"},
      {std::string(70000, ',') + "\n",
       "consulta-prazo-cli: CSV line 3: record longer than 64 KiB\n"},
      {std::string(100000, '\0'), "consulta-prazo-cli: CSV line 3: field longer than 4 KiB\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.complaint);
    ScriptedService service(Always({200, ReplyWithRecords({"<Codigo>40010</Codigo>"})}));
    const std::string csv = "servico\n40010\n" + c.third_line;
    // A file is counted first: nothing runs.
    TempPath file("consulta-cli-unreadable-row");
    std::ofstream(file.str(), std::ios::binary) << csv;
    ProgramResult counted = RunCli(service, {"--csv", file.str()});
    EXPECT_EQ(counted.exit_status, 2);
    EXPECT_EQ(counted.out, "");
    EXPECT_EQ(counted.err, c.complaint);
    EXPECT_EQ(service.Posts().size(), 0u);
    // Standard input is read once: the rows before the bad one run and are written.
    ProgramResult piped = RunCli(service, {"--csv", "-"}, csv);
    EXPECT_EQ(piped.exit_status, 2);
    EXPECT_EQ(Lines(piped.out).size(), 2u);
    EXPECT_EQ(piped.err, c.complaint);
    EXPECT_EQ(service.Posts().size(), 1u);
  }
}

TEST(CliBatch, AnInputWithoutEndIsRefusedAtOnce) {
  // A device that never ends a line: the header's first field is already too long.
  ScriptedService service(Always({200, ReplyWithRecords({"<Codigo>40010</Codigo>"})}));
  // /dev/zero never ends a line, so the header's first field passes 4 KiB, and the run stops
  // before any description is loaded.
  ProgramResult run = RunCli(service, {"--csv", "/dev/zero"});
  EXPECT_EQ(run.exit_status, 2);
  EXPECT_EQ(run.err, "consulta-prazo-cli: CSV line 1: field longer than 4 KiB\n");
  EXPECT_EQ(service.Posts().size(), 0u);
}

TEST(CliBatch, RowsRunAsTheyAreReadNotAfterTheWholeInput) {
  ScriptedService service(Always({200, ReplyWithRecords({"<Codigo>40010</Codigo>"})}));
  TempPath fifo("consulta-cli-fifo");
  // A named pipe lets the test hold back the second row until the first has been sent.
  ASSERT_EQ(::mkfifo(fifo.str().c_str(), 0600), 0);
  auto run = std::async(std::launch::async, [&] { return RunCli(service, {"--csv", fifo.str()}); });
  bool ran_before_the_end = false;
  {
    // Opening the write side blocks until the program opens the read side.
    std::ofstream input(fifo.str(), std::ios::binary);  // waits for the program to open it
    input << "servico\n40010\n" << std::flush;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits up to 20 s, polling every 5 ms, for the first row's POST to arrive while the input is
    // still open.
    while (!ran_before_the_end && std::chrono::steady_clock::now() < deadline) {
      ran_before_the_end = service.Posts().size() == 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The second row is written, then leaving the scope closes the pipe, and the program sees the
    // end of its input.
    input << "41106\n";
  }
  const ProgramResult result = run.get();
  EXPECT_TRUE(ran_before_the_end);
  EXPECT_EQ(result.exit_status, 0) << result.err;
  // Header plus two rows.
  EXPECT_EQ(Lines(result.out).size(), 3u);
  EXPECT_EQ(service.Posts().size(), 2u);
}

TEST(CliBatch, JobsRunRowsSideBySideAndWriteTheSameOutputInInputOrder) {
  // Each reply echoes the row's destination in Codigo; earlier rows answer later, so
  // that rows run side by side finish out of order. One row gets a fault.
  constexpr int kRows = 12;
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};
  ScriptedService service([&](const std::string& request) -> ScriptedReply {
    // 13 is the length of "<sCepDestino>". The eight digits after it are the destination, and its
    // last two digits are the row number.
    const std::size_t at = request.find("<sCepDestino>") + 13;
    const int row = std::stoi(request.substr(at, 8)) % 100;
    const int now = ++running;
    // compare_exchange_weak reloads `most` when it fails. The loop ends once `now` is stored or
    // another thread has stored a larger count.
    for (int most = most_running; now > most && !most_running.compare_exchange_weak(most, now);) {
    }
    // Row 0 sleeps 48 ms and row 11 sleeps 4 ms, so later rows finish first when they run side by
    // side.
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * (kRows - row)));
    --running;
    if (row == 5) return {500, FaultReply("boom")};
    return {200, ReplyWithRecords({"<Codigo>" + std::to_string(row) + "</Codigo>"})};
  });
  std::string csv = "cep-destino,formato\n";
  // Row r asks destination 010000rr. For example, row 5 asks 01000005, which the handler reads
  // back as 5.
  for (int row = 0; row < kRows; ++row)
    csv += "010000" + std::string(row < 10 ? "0" : "") + std::to_string(row) +
           (row == 8 ? ",9\n" : ",1\n");  // row 8 fails before it is sent

  ProgramResult sequential = RunCli(service, {"--csv", "-"}, csv);
  // most_running is not reset between the runs. The sequential run comes first, so its maximum of
  // 1 is checked before the second run can raise it.
  EXPECT_EQ(most_running, 1);
  ProgramResult side_by_side = RunCli(service, {"--csv", "-", "--jobs", "4"}, csv);
  EXPECT_GE(most_running, 2);
  EXPECT_LE(most_running, 4);

  EXPECT_EQ(sequential.exit_status, 1);
  // Rows 5 (fault) and 8 (rejected format) are the two failures.
  EXPECT_EQ(sequential.err, "12 linhas: 10 ok, 0 com erro do serviço, 2 falhas\n");
  const std::vector<std::string> lines = Lines(sequential.out);
  ASSERT_EQ(lines.size(), kRows + 1u);
  for (int row = 0; row < kRows; ++row) {
    // The destination is the eight digits after ",0100" begins. Checking it row by row shows the
    // output follows input order.
    const std::string cep = lines[row + 1].substr(lines[row + 1].find(",0100") + 1, 8);
    EXPECT_EQ(std::stoi(cep) % 100, row) << lines[row + 1];
  }
  // Both the timing of the rows and the jobs count leave the output unchanged.
  EXPECT_EQ(side_by_side.out, sequential.out);
  EXPECT_EQ(side_by_side.err, sequential.err);
  EXPECT_EQ(side_by_side.exit_status, sequential.exit_status);
  EXPECT_EQ(service.Gets(), 2);  // one description load per run
  // Row 8 is never sent, so each run makes 11 POSTs.
  EXPECT_EQ(service.Posts().size(), 2u * (kRows - 1));
}

struct FailureCase {
  const char* name;
  ScriptedReply reply;
  std::vector<std::string> arguments;
  int exit_status;
  std::string err_start;  // standard error begins with this
  // When false, the case must fail before the description is loaded or any query is sent.
  bool sends = true;
};

// gtest prints the case's name for a parameter instead of dumping its bytes.
void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class CliFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CliFailure, EndsWithItsStatusAndMessage) {
  const FailureCase& c = GetParam();
  ScriptedService service(Always(c.reply));
  ProgramResult run = RunCli(service, c.arguments);

  EXPECT_EQ(run.exit_status, c.exit_status);
  EXPECT_EQ(run.out, "");
  // Prefix test. An empty err_start only checks the status, the empty output and the final
  // newline.
  EXPECT_EQ(run.err.rfind(c.err_start, 0), 0u) << run.err;
  EXPECT_EQ(run.err.back(), '\n');
  if (!c.sends) {
    EXPECT_EQ(service.Posts().size() + service.Gets(), 0u);
  }
}

const ScriptedReply kGoodReply{200, ReplyWithRecords({"<Codigo>1</Codigo><Erro>0</Erro>"})};

// The cases cover both kinds of failure: a failed query exits with 1, and bad usage exits with 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliFailure,
    ::testing::Values(
        // The first invalid number in the window's order is the one named.
        FailureCase{"InvalidNumber",
                    kGoodReply,
                    {"--comprimento", "x", "--valor-declarado", "1,5"},
                    1,
                    "'1,5' is not a valid floating point value.\n",
                    false},
        FailureCase{"EmptyNumber",
                    kGoodReply,
                    {"--altura", ""},
                    1,
                    "'' is not a valid floating point value.\n",
                    false},
        FailureCase{"SoapFault",
                    {500, FaultReply("Server was unable to process request. ---> boom")},
                    {},
                    1,
                    "Server was unable to process request. ---> boom.\n"},
        FailureCase{"FaultEndingInAFullStop",
                    {500, FaultReply("Peso excedido.")},
                    {},
                    1,
                    "Peso excedido.\n"},
        FailureCase{"MalformedReply", {200, "<soap:Envelope><soap:Body><broken"}, {}, 1, ""},
        FailureCase{"NotFound", {404, "gone"}, {}, 1, "Not Found (404) - 'http://127.0.0.1:"},
        FailureCase{"UnknownOption", kGoodReply, {"--bogus"}, 2, "", false},
        FailureCase{"FormatNotInTheList", kGoodReply, {"--formato", "4"}, 2, "", false},
        FailureCase{"OwnHandNotSOrN", kGoodReply, {"--mao-propria", "sim"}, 2, "", false},
        FailureCase{"ServiceWithBlanks", kGoodReply, {"--servico", "40010, 41106"}, 2, "", false},
        FailureCase{"JsonWithCsv", kGoodReply, {"--json", "--csv", "-"}, 2, "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CliFailure, UnreachableHostNamesTheDescriptionLocation) {
  // A port that nothing listens on makes the description load itself fail, before any query.
  const std::string url = "http://127.0.0.1:" + std::to_string(ClosedLoopbackPort()) +
                          "/calculador/CalcPrecoPrazo.asmx?WSDL";
  ProgramResult run = RunProgram(kCli, {"--wsdl", url});

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("Unable to load WSDL File/Location: " + url + ".  Error [", 0), 0u)
      << run.err;
  // The error text in the brackets comes from the system, so only its closing "].\n" is checked.
  EXPECT_EQ(run.err.substr(run.err.size() - 3), "].\n");
}

TEST(CliFailure, CredentialsDemandWithoutTerminalIsExplained) {
  ScriptedService service(Always(kGoodReply));
  service.RequireAuthorization("Basic dmVuZGVkb3I6eA==");
  // Standard input is a text, not a terminal, so the program cannot ask for credentials and
  // explains why.
  ProgramResult run = RunCli(service, {}, "not a terminal\n");

  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("asked for credentials (HTTP 401)"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("standard input is a terminal"), std::string::npos) << run.err;
}

TEST(CliHelp, HelpNamesEveryOptionAndTheBatchColumnsAndVersionPrintsTheVersion) {
  ProgramResult help = RunProgram(kCli, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  for (const char* text :
       {"--servico", "--cep-origem", "--cep-destino", "--peso", "--formato", "--comprimento",
        "--altura", "--largura", "--diametro", "--mao-propria", "--valor-declarado",
        "--aviso-recebimento", "--wsdl", "--json", "--csv", "--version", "erro_consulta",
        "servico,cep-origem,cep-destino,peso,formato", "Exit status"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;
  // The help also describes the separator option and exit status 3.
  for (const char* text : {"--separador", "3  every query was answered"})
    EXPECT_NE(help.out.find(text), std::string::npos) << text;

  ProgramResult version = RunProgram(kCli, {"--version"});
  EXPECT_EQ(version.exit_status, 0);
  EXPECT_EQ(version.out.rfind("consulta-prazo-cli ", 0), 0u) << version.out;
}

// Text from the service reaches the terminal with its control characters escaped: no
// raw ESC, CR or C1 control in what the program writes.
void ExpectNoRawControls(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Every C0 control except a line feed counts as raw, and so does DEL.
    EXPECT_FALSE((c < 0x20 && c != '\n') || c == 0x7f) << "byte " << int(c) << " in " << text;
    // C1 controls are U+0080 to U+009F, encoded in UTF-8 as C2 80 to C2 9F. U+009B is C2 9B and is
    // rejected, while U+00A0 (C2 A0) passes.
    if (c == 0xc2 && i + 1 < text.size()) {
      EXPECT_GT(static_cast<unsigned char>(text[i + 1]), 0x9f) << text;
    }
  }
}

TEST(CliHostileText, ControlCharactersFromTheServiceShowAsEscapes) {
  // A reason phrase that would set the terminal's title and ring its bell.
  RawHttpServer raw([](const RawRequest&) {
    // The reason phrase itself carries the sequence. Only the reason phrase differs from a plain
    // 404.
    return RawResponse(404, "Gone\x1b]0;owned\x07", "text/plain", "x");
  });
  ProgramResult reason = RunProgram(kCli, {"--wsdl", raw.url("/d?WSDL")});
  EXPECT_EQ(reason.exit_status, 1);
  EXPECT_NE(reason.err.find("Gone\\x1b]0;owned\\x07"), std::string::npos) << reason.err;
  ExpectNoRawControls(reason.err);

  // A carriage return in a reply value would overwrite the price on screen; U+009B is a
  // terminal's one-byte CSI.
  ScriptedService values(Always(
      {200, ReplyWithRecords({"<Codigo>40010</Codigo><Valor>14,10&#13;R$ 0,01</Valor>"
                              "<Erro>0</Erro><obsFim>clear&#x9B;2J</obsFim>",
                              "<Codigo>41106</Codigo><Erro>123456</Erro><MsgErro>a&#13;b</MsgErro>",
                              "<Codigo>41106</Codigo><Erro>999999</Erro>"
                              "<MsgErro>x&#10;Valor = 0,01 &#x202E;10,91</MsgErro>"})}));
  ProgramResult lines = RunCli(values, {});
  EXPECT_EQ(lines.exit_status, 3) << lines.err;  // records in error
  const std::vector<std::string> out = Lines(lines.out);
  ASSERT_EQ(out.size(), 15u) << lines.out;
  // The carriage return is written as the two characters `\r`, so the line cannot be redrawn.
  EXPECT_EQ(out[1], "Valor = 14,10\\rR$ 0,01");
  EXPECT_EQ(out[9], "Obs Fim = clear\\u009b2J");
  EXPECT_EQ(out[12], "123456 a\\rb");
  // A line feed in a value cannot forge a line; a bidi override cannot reorder one.
  EXPECT_EQ(out[14], "999999 x\\nValor = 0,01 \\u202e10,91");
  ExpectNoRawControls(lines.out);

  // The batch's CSV cells too, the inputs echoed from the file included.
  ProgramResult csv = RunCli(values, {"--csv", "-"},
                             "servico,cep-destino\n40010,01310100\n40010,0131\x1b[2J0100\n");
  // Status 2 because the second row's destination is not a postal code once its escape bytes are
  // counted.
  EXPECT_EQ(csv.exit_status, 2) << csv.err;  // the second row's postal code is none
  EXPECT_NE(csv.out.find("\"14,10\\rR$ 0,01\""), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("clear\\u009b2J"), std::string::npos) << csv.out;
  EXPECT_NE(csv.out.find("0131\\x1b[2J0100"), std::string::npos) << csv.out;
  ExpectNoRawControls(csv.out);

  // The "." rule sees the raw text (ending in a control character: no "."); the escape
  // comes after it.
  ScriptedService fault(Always({500, FaultReply("falha&#x85;&#13;")}));
  ProgramResult failed = RunCli(fault, {});
  EXPECT_EQ(failed.exit_status, 1);
  // The fault ends in a control character, not a ".", so the program adds no "." when it writes
  // the message. Compare the SoapFault case, where a "." is added.
  EXPECT_EQ(failed.err, "falha\\u0085\\r\n");
}

TEST(CliHostileText, SpreadsheetFormulasInTheBatchOutputAreDefused) {
  // Every record field carries one case: "'" goes in front of a would-be formula; plain
  // numbers, negative ones included, stay as they are.
  ScriptedService service(
      Always({200, ReplyWithRecords({"<Codigo>40010</Codigo>"
                                     "<Valor>-1,50</Valor>"
                                     "<PrazoEntrega>@SUM(A1:A9)</PrazoEntrega>"
                                     "<ValorMaoPropria>-</ValorMaoPropria>"
                                     "<ValorAvisoRecebimento>&#9;=1+1</ValorAvisoRecebimento>"
                                     "<ValorValorDeclarado>&#13;=1</ValorValorDeclarado>"
                                     "<EntregaDomiciliar>-2+3</EntregaDomiciliar>"
                                     "<EntregaSabado>S=1</EntregaSabado>"
                                     "<Erro>-3</Erro>"
                                     "<MsgErro>=HYPERLINK(\"http://x\",\"y\")</MsgErro>"
                                     "<ValorSemAdicionais>-1.215,32</ValorSemAdicionais>"
                                     "<obsFim>+cmd|' /C calc'!A0</obsFim>"})}));
  // The input cell "=1+2" gets the same "'" in front. "-10" is a plain negative number and stays
  // as it is.
  ProgramResult run = RunCli(service, {"--csv", "-"}, "servico,valor-declarado\n=1+2,-10\n");

  // The record's Erro of -3 makes this a service error.
  EXPECT_EQ(run.exit_status, 3) << run.err;  // Erro -3
  EXPECT_EQ(
      Lines(run.out).at(1),
      "'=1+2,12420010,11420010,1,1,80,20,15,79,N,-10,N,"
      // A tab or carriage return is shown as an escape, which no sheet runs.
      "40010,\"-1,50\",'@SUM(A1:A9),'-,\\t=1+1,\\r=1,'-2+3,S=1,-3,"
      "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",\"-1.215,32\",'+cmd|' /C calc'!A0,,servico,")
      << run.out;
  ProgramResult help = RunProgram(kCli, {"--help"});
  EXPECT_NE(help.out.find("gets a ' in front"), std::string::npos) << help.out;
}

TEST(CliHostileInput, UnreadableBatchInputIsNamedAndRejected) {
  ScriptedService service(Always(kGoodReply));
  struct Case {
    std::vector<std::string> arguments;
    std::string err_part;
  };
  // Run through the shell so that standard input can be a folder too.
  const Case cases[] = {
      {{"--csv", "/"}, "cannot read /: Is a directory"},
      {{"--csv", "/proc/self/mem"}, "cannot read /proc/self/mem: "},
      {{"--csv", "-"}, "cannot read standard input: Is a directory"},
  };
  for (const Case& c : cases) {
    // The shell runs `exec "$0" "$@" </`, where $0 is the program and $@ the rest. Standard input
    // becomes the root folder, which only the `-` case reads.
    std::vector<std::string> arguments{"-c", "exec \"$0\" \"$@\" </", kCli, "--wsdl",
                                       service.WsdlUrl()};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    ProgramResult run = RunProgram("/bin/sh", arguments);
    EXPECT_EQ(run.exit_status, 2) << c.err_part << ": " << run.err;
    EXPECT_EQ(run.err.rfind("consulta-prazo-cli: " + c.err_part, 0), 0u) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(service.Posts().size(), 0u);
}

TEST(CliHostileOutput, OutputThatCannotBeWrittenIsAFailureWithTheReason) {
  // Every write to /dev/full fails with ENOSPC, which is the reason the message must give.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  ScriptedService service(
      Always({200, FixtureText("reply-soap-olist-2017-04-extra-services.xml")}));
  const std::vector<std::string> forms[] = {{}, {"--json"}, {"--csv", "-"}};
  // One service serves all three runs. The lines and JSON forms each send their query before the
  // write fails, which makes the two POSTs counted at the end.
  for (const auto& form : forms) {
    std::vector<std::string> arguments{"-c", "exec \"$0\" \"$@\" >/dev/full", kCli, "--wsdl",
                                       service.WsdlUrl()};
    arguments.insert(arguments.end(), form.begin(), form.end());
    // The input is read only by the `--csv -` form.
    ProgramResult run = RunProgram("/bin/sh", arguments, "servico\n40010\n40010\n");
    const std::string name = form.empty() ? "lines" : form[0];
    EXPECT_EQ(run.exit_status, 1) << name << ": " << run.err;
    EXPECT_EQ(run.err, "consulta-prazo-cli: cannot write the output: No space left on device\n")
        << name;
  }
  // The batch stops at the header it could not write: no query is lost in silence.
  EXPECT_EQ(service.Posts().size(), 2u);
}

// One reply for each service code asked: 1 an answer, 2 the warning 011 with its price, 3 a
// record in error, 4 no record, 5 a fault; two codes get two records.
ScriptedReply ReplyForCodes(const std::string& request) {
  // 12 is the length of "<nCdServico>". The codes run up to the next '<', so "1,3" yields two
  // records, in that order.
  const std::size_t at = request.find("<nCdServico>") + 12;
  const std::string codes = request.substr(at, request.find('<', at) - at);
  if (codes == "5") return {500, FaultReply("boom")};
  if (codes == "4") return {200, ReplyWithRecords({})};
  std::vector<std::string> records;
  for (char code : codes) {
    if (code == ',') continue;
    // Code 1 gives Erro "0", code 2 gives "011", and every other code gives "-3".
    const std::string error = code == '1' ? "0" : code == '2' ? "011" : "-3";
    records.push_back(std::string("<Codigo>") + code + "</Codigo><Valor>21,00</Valor><Erro>" +
                      error + "</Erro><MsgErro>m</MsgErro>");
  }
  return {200, ReplyWithRecords(records)};
}

TEST(CliExitStatus, OneRuleForASingleQueryAndABatch) {
  ScriptedService service(ReplyForCodes);
  const struct {
    const char* servico;
    int status;
  } cases[] = {
      {"1", 0},    // answered
      {"2", 0},    // a warning that comes with a price is an answer
      {"3", 3},    // a service error in the record
      {"1,3", 3},  // in one of the records
      {"4", 3},    // no record at all
      {"5", 1},    // failed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.servico);
    // The same status rule is checked three times: as lines, as JSON and as a one-row batch.
    EXPECT_EQ(RunCli(service, {"--servico", c.servico}).exit_status, c.status);
    EXPECT_EQ(RunCli(service, {"--servico", c.servico, "--json"}).exit_status, c.status);
    // The codes are quoted so that a list such as "1,3" stays one cell.
    const ProgramResult batch =
        RunCli(service, {"--csv", "-"}, "servico\n\"" + std::string(c.servico) + "\"\n");
    EXPECT_EQ(batch.exit_status, c.status) << batch.err;
  }
}

TEST(CliExitStatus, ABatchEndsWithItsWorstRowAndSumsItsRowsUpOnStandardError) {
  ScriptedService service(ReplyForCodes);
  const struct {
    std::string csv;
    int status;
    std::string summary;
  } cases[] = {
      {"servico\n1\n2\n", 0, "2 linhas: 2 ok, 0 com erro do serviço, 0 falhas\n"},
      {"servico\n1\n3\n4\n", 3, "3 linhas: 1 ok, 2 com erro do serviço, 0 falhas\n"},
      {"servico\n3\n5\n1\n", 1, "3 linhas: 1 ok, 1 com erro do serviço, 1 falha\n"},
      // A postal code that is none is bad input, whatever else the batch met.
      {"servico,cep-destino\n5,01310100\n1,0131\n", 2,
       "2 linhas: 0 ok, 0 com erro do serviço, 2 falhas\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.csv);
    // One job and three jobs must give the same status and the same summary.
    for (const char* jobs : {"1", "3"}) {
      const ProgramResult run = RunCli(service, {"--csv", "-", "--jobs", jobs}, c.csv);
      EXPECT_EQ(run.exit_status, c.status) << run.err;
      EXPECT_EQ(run.err, c.summary);
    }
  }
}

TEST(CliBatch, SemicolonSeparatedInputWithDecimalCommasAndOutputOnRequest) {
  ScriptedService service(Always({200, ReplyWithRecords({"<Codigo>40010</Codigo><Valor>1,50</Valor>"
                                                         "<Erro>0</Erro><obsFim>a;b</obsFim>"})}));
  const std::string csv =
      "servico;cep-destino;comprimento;peso\r\n"
      "\"40010,41106\";01310-100;16,5;0,5\r\n";
  // The input uses ";" between cells and decimal commas. The same ";" is used in the output only
  // because the option asks for it.
  const ProgramResult run = RunCli(service, {"--csv", "-", "--separador", ";"}, csv);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  ASSERT_EQ(service.Posts().size(), 1u);
  const std::string request = service.Posts()[0];
  EXPECT_NE(request.find("<nCdServico>40010,41106</nCdServico>"), std::string::npos) << request;
  // The length typed as "16,5" is sent as 16.5, while the weight goes as typed, as "0,5".
  EXPECT_NE(request.find("<nVlComprimento>16.5</nVlComprimento>"), std::string::npos) << request;
  EXPECT_NE(request.find("<nVlPeso>0,5</nVlPeso>"), std::string::npos) << request;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(lines[0].rfind("servico;cep-origem;cep-destino;peso;formato;", 0), 0u) << lines[0];
  // Commas stay bare; a cell holding the separator is quoted.
  EXPECT_EQ(lines[1],
            "40010,41106;12420010;01310100;0,5;1;16,5;20;15;79;N;0;N;"
            "40010;1,50;;;;;;;0;;;\"a;b\";;servico;");

  // Without the option the output keeps the comma, whatever the input's separator.
  const ProgramResult commas = RunCli(service, {"--csv", "-"}, csv);
  ASSERT_EQ(commas.exit_status, 0) << commas.err;
  // With comma output, the cells holding commas are quoted.
  EXPECT_EQ(Lines(commas.out).at(1).rfind("\"40010,41106\",12420010,01310100,\"0,5\",", 0), 0u)
      << commas.out;

  // A two-character separator, a word and "|" are each refused with status 2 before anything is
  // sent.
  for (const char* refused : {",;", "tab", "|"}) {
    const ProgramResult run = RunCli(service, {"--csv", "-", "--separador", refused}, csv);
    EXPECT_EQ(run.exit_status, 2) << refused;
  }
  EXPECT_EQ(RunCli(service, {"--separador", ";"}).exit_status, 2);  // only for a batch
  // Only the two accepted batch runs sent a query.
  EXPECT_EQ(service.Posts().size(), 2u);
}

TEST(CliOptions, AnUnknownOptionSuggestsTheCloseOnesInPortuguese) {
  ScriptedService service(Always(kGoodReply));
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } cases[] = {
      {{"--cep", "01310100"},
       "consulta-prazo-cli: opção desconhecida --cep; quis dizer --cep-origem ou "
       "--cep-destino?\n"},
      {{"--pezo=1"}, "consulta-prazo-cli: opção desconhecida --pezo; quis dizer --peso?\n"},
      {{"--jsno"}, "consulta-prazo-cli: opção desconhecida --jsno; quis dizer --json?\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const ProgramResult run = RunCli(service, c.arguments);
    EXPECT_EQ(run.exit_status, 2);
    EXPECT_EQ(run.out, "");
    // Only the first line is compared. Anything the program writes after it is not checked.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1), c.err);
  }
  // Nothing close: the options named, never the values left over (a password, perhaps).
  const ProgramResult far = RunCli(service, {"--xyzzy-plugh"});
  EXPECT_EQ(far.exit_status, 2);
  EXPECT_EQ(far.err.find("quis dizer"), std::string::npos) << far.err;
  EXPECT_NE(far.err.find("--xyzzy-plugh"), std::string::npos) << far.err;
  // The option names appear in the message, but the values that follow them never do.
  const ProgramResult secret = RunCli(service, {"--codigo-acesso", "s3gr3d0", "--senha=0utr0"});
  EXPECT_EQ(secret.exit_status, 2);
  EXPECT_NE(secret.err.find("--codigo-acesso"), std::string::npos) << secret.err;
  for (const char* value : {"s3gr3d0", "0utr0"})
    EXPECT_EQ(secret.err.find(value), std::string::npos) << secret.err;
  EXPECT_TRUE(service.Posts().empty());
}

}  // namespace
}  // namespace consulta::testing
