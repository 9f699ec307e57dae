// Reply decoding against libxml2's bare parse of the same bytes into its tree. Goal:
// decoding costs at most 1.5 times the bare parse, for a realistic one-record reply and
// for 10,000 records.
#include <benchmark/benchmark.h>
#include <libxml/parser.h>

#include <string>

#include "consulta/contract.h"
#include "soap/reply_decoder.h"

namespace {

// Fields vary with i so that records differ. For example, i=3 gives Codigo 40003, Valor "13,13"
// and PrazoEntrega 4. Codigo wraps every 10000 records, so i=10000 gives 40000 again.
std::string Servico(int i) {
  std::string n = std::to_string(i);
  return "<cServico><Codigo>" + std::to_string(40000 + i % 10000) + "</Codigo><Valor>" +
         std::to_string(10 + i % 90) + "," + std::to_string(10 + i % 89) +
         "</Valor><PrazoEntrega>" + std::to_string(1 + i % 12) +
         "</PrazoEntrega><ValorMaoPropria>5,50</ValorMaoPropria><ValorAvisoRecebimento>4,30"
         "</ValorAvisoRecebimento><ValorValorDeclarado>62,48</ValorValorDeclarado>"
         "<EntregaDomiciliar>S</EntregaDomiciliar><EntregaSabado>S</EntregaSabado><Erro>0</Erro>"
         "<MsgErro /><ValorSemAdicionais>23,75</ValorSemAdicionais><obsFim /></cServico>";
}

// The shape of the service's recorded replies, with `count` records.
std::string Reply(int count) {
  std::string reply =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?><soap:Envelope "
      "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"><soap:Body><CalcPrecoPrazoResponse "
      "xmlns=\"http://tempuri.org/\"><CalcPrecoPrazoResult><Servicos>";
  for (int i = 0; i < count; ++i) reply += Servico(i);
  return reply +
         "</Servicos></CalcPrecoPrazoResult></CalcPrecoPrazoResponse></soap:Body>"
         "</soap:Envelope>";
}

// One decoder is reused across iterations, so only DecodeReply is timed. Bytes processed is
// iterations times reply size, so throughput compares directly with the bare parse.
void BM_DecodeReply(benchmark::State& state) {
  const std::string reply = Reply(static_cast<int>(state.range(0)));
  consulta::ReplyDecoder decoder;
  for (auto _ : state) {
    auto result = decoder.DecodeReply(reply, "");
    // Keeps the compiler from dropping the decode whose result is otherwise unused.
    benchmark::DoNotOptimize(result.get());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

void BM_BareLibxml2Parse(benchmark::State& state) {
  const std::string reply = Reply(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // XML_PARSE_NONET stops network fetches, and the NOERROR and NOWARNING flags silence
    // diagnostics. The tree is freed every iteration, so the bare figure includes building and
    // freeing it.
    xmlDoc* doc = xmlReadMemory(reply.data(), static_cast<int>(reply.size()), nullptr, nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    benchmark::DoNotOptimize(doc);
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * reply.size()));
}

// Both benchmarks run at 1 and 10000 records, in microseconds, so each pair of rows gives the
// ratio the goal sets.
BENCHMARK(BM_DecodeReply)->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLibxml2Parse)->Arg(1)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
