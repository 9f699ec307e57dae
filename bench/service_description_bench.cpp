// The service description: loading it (once per run) against the lookups that every call
// makes in the kept document (binding, operation namespace, binding again, SOAP action,
// endpoint). Goal: the lookups of one call cost under a tenth of one load.
#include <benchmark/benchmark.h>

#include <string>

#include "consulta/registry.h"
#include "consulta/service_description.h"

namespace {

constexpr const char* kOperations[] = {
    "CalcPrecoPrazo", "CalcPrecoPrazoData", "CalcPrecoPrazoRestricao",
    "CalcPreco",      "CalcPrecoData",      "CalcPrazo",
    "CalcPrazoData",  "CalcPrazoRestricao", "CalcPrecoFAC"};

// A description in the shape an .asmx service publishes: nine operations on a SOAP 1.1,
// a SOAP 1.2, an HTTP GET and an HTTP POST binding, and a service with the four ports.
std::string Description() {
  std::string text =
      R"(<?xml version="1.0" encoding="utf-8"?><wsdl:definitions)"
      R"( xmlns:s="http://www.w3.org/2001/XMLSchema")"
      R"( xmlns:soap12="http://schemas.xmlsoap.org/wsdl/soap12/")"
      R"( xmlns:http="http://schemas.xmlsoap.org/wsdl/http/")"
      R"( xmlns:mime="http://schemas.xmlsoap.org/wsdl/mime/" xmlns:tns="http://tempuri.org/")"
      R"( xmlns:soap="http://schemas.xmlsoap.org/wsdl/soap/" targetNamespace="http://tempuri.org/")"
      R"( xmlns:wsdl="http://schemas.xmlsoap.org/wsdl/">)";
  for (const char* op : kOperations) {
    for (const char* suffix : {"SoapIn", "SoapOut"})
      text += std::string(R"(<wsdl:message name=")") + op + suffix +
              R"("><wsdl:part name="parameters" element="tns:)" + op + R"(" /></wsdl:message>)";
  }
  for (const char* binding : {"Soap", "Soap12", "HttpGet", "HttpPost"}) {
    const std::string prefix = binding == std::string("Soap")     ? "soap"
                               : binding == std::string("Soap12") ? "soap12"
                                                                  : "http";
    text += std::string(R"(<wsdl:binding name="CalcPrecoPrazoWS)") + binding +
            R"(" type="tns:CalcPrecoPrazoWSSoap"><)" + prefix + R"(:binding />)";
    for (const char* op : kOperations)
      text += std::string(R"(<wsdl:operation name=")") + op + R"("><)" + prefix +
              R"(:operation soapAction="http://tempuri.org/)" + op +
              R"(" style="document" /><wsdl:input><)" + prefix +
              R"(:body use="literal" /></wsdl:input><wsdl:output><)" + prefix +
              R"(:body use="literal" /></wsdl:output></wsdl:operation>)";
    text += "</wsdl:binding>";
  }
  text += R"(<wsdl:service name="CalcPrecoPrazoWS">)";
  for (const char* port : {"Soap", "Soap12", "HttpGet", "HttpPost"}) {
    const std::string prefix = port == std::string("Soap")     ? "soap"
                               : port == std::string("Soap12") ? "soap12"
                                                               : "http";
    text += std::string(R"(<wsdl:port name="CalcPrecoPrazoWS)") + port +
            R"(" binding="tns:CalcPrecoPrazoWS)" + port + R"("><)" + prefix +
            R"(:address location="http://127.0.0.1/calculador/CalcPrecoPrazo.asmx" /></wsdl:port>)";
  }
  return text + "</wsdl:service></wsdl:definitions>";
}

constexpr const char* kLocation = "http://127.0.0.1/calculador/CalcPrecoPrazo.asmx?WSDL";

void BM_DescriptionLoad(benchmark::State& state) {
  const std::string text = Description();
  for (auto _ : state) {
    consulta::ServiceDescription description(kLocation, [&](const std::string&) { return text; });
    description.EnsureLoaded();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_DescriptionLoad);

// The lookups of one call of CalcPrecoFAC, the last operation of every binding.
void BM_DescriptionLookupsOfOneCall(benchmark::State& state) {
  consulta::RegisterCalcPrecoPrazoContract("http://tempuri.org/");
  const std::string text = Description();
  consulta::ServiceDescription description(kLocation, [&](const std::string&) { return text; });
  description.EnsureLoaded();
  const consulta::InterfaceRegistration contract = consulta::ContractRegistration();
  for (auto _ : state) {
    auto binding = description.Binding("CalcPrecoPrazoWS", "CalcPrecoPrazoWSSoap");
    benchmark::DoNotOptimize(description.OperationNamespace(binding, "CalcPrecoFAC", contract));
    binding = description.Binding("CalcPrecoPrazoWS", "CalcPrecoPrazoWSSoap");
    benchmark::DoNotOptimize(description.SoapAction(binding, "CalcPrecoFAC", contract));
    benchmark::DoNotOptimize(description.Endpoint("CalcPrecoPrazoWS", "CalcPrecoPrazoWSSoap"));
  }
}
BENCHMARK(BM_DescriptionLookupsOfOneCall);

}  // namespace
