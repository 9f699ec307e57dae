// Cost of building request messages: the default CalcPrecoPrazo request of the query
// window, and the double form on its own.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "consulta/contract.h"
#include "consulta/lexical.h"
#include "consulta/request_builder.h"

namespace {

void BM_BuildDefaultCalcPrecoPrazoRequest(benchmark::State& state) {
  const consulta::OperationDesc& operation = *consulta::FindOperation("CalcPrecoPrazo");
  const std::vector<consulta::ParamValue> arguments{std::string(),
                                                    std::string(),
                                                    std::string("40010"),
                                                    std::string("12420010"),
                                                    std::string("11420010"),
                                                    std::string("1"),
                                                    int32_t{1},
                                                    80.0,
                                                    20.0,
                                                    15.0,
                                                    79.0,
                                                    std::string("N"),
                                                    0.0,
                                                    std::string("N")};
  for (auto _ : state) {
    std::string request = consulta::BuildRequest(operation, arguments, "http://tempuri.org/");
    benchmark::DoNotOptimize(request);
  }
}
BENCHMARK(BM_BuildDefaultCalcPrecoPrazoRequest);

void BM_BuildRequestWithFractionalDoubles(benchmark::State& state) {
  const consulta::OperationDesc& operation = *consulta::FindOperation("CalcPrecoPrazo");
  const std::vector<consulta::ParamValue> arguments{std::string(),
                                                    std::string(),
                                                    std::string("40010"),
                                                    std::string("12420010"),
                                                    std::string("11420010"),
                                                    std::string("1,5"),
                                                    int32_t{1},
                                                    80.5,
                                                    20.25,
                                                    15.0 / 7,
                                                    1.0 / 3,
                                                    std::string("S"),
                                                    1234.56,
                                                    std::string("S")};
  for (auto _ : state) {
    std::string request = consulta::BuildRequest(operation, arguments, "http://tempuri.org/");
    benchmark::DoNotOptimize(request);
  }
}
BENCHMARK(BM_BuildRequestWithFractionalDoubles);

void BM_WriteFractionalDouble(benchmark::State& state) {
  double value = 2.0 / 3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(value);
    std::string text = consulta::WriteDouble(value);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteFractionalDouble);

}  // namespace
