// Cost of building request messages: the default CalcPrecoPrazo request of the query
// window, and the double form on its own.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "consulta/contract.h"
#include "consulta/lexical.h"
#include "consulta/parcel_query.h"
#include "soap/request_builder.h"
#include "worked_example.h"

namespace {

void BM_BuildDefaultCalcPrecoPrazoRequest(benchmark::State& state) {
  const consulta::OperationDesc& operation = *consulta::FindOperation("CalcPrecoPrazo");
  const std::vector<consulta::ParamValue> arguments = consulta::testing::WorkedExampleArguments();
  for (auto _ : state) {
    std::string request = consulta::BuildRequest(operation, arguments, "http://tempuri.org/");
    benchmark::DoNotOptimize(request);
  }
}
BENCHMARK(BM_BuildDefaultCalcPrecoPrazoRequest);

void BM_BuildRequestWithFractionalDoubles(benchmark::State& state) {
  const consulta::OperationDesc& operation = *consulta::FindOperation("CalcPrecoPrazo");
  // The default query with fractions in every double and the optional services asked for.
  consulta::ParcelQuery query = consulta::testing::WorkedExampleQuery();
  query.weight_kg = "1,5";
  query.dimensions = {80.5, 20.25, 15.0 / 7, 1.0 / 3};
  query.own_hand = "S";
  query.declared_value = 1234.56;
  query.receipt_notice = "S";
  const std::vector<consulta::ParamValue> arguments = consulta::ArgumentsOf(query, operation);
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
