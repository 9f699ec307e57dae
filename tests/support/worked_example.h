// The window's default query: as a parcel query, as the fourteen arguments of
// CalcPrecoPrazo, and the exact request bytes they make in the service namespace
// http://tempuri.org/.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "consulta/contract.h"
#include "consulta/parcel_query.h"

namespace consulta::testing {

inline ParcelQuery WorkedExampleQuery() {
  ParcelQuery query;
  query.service_codes = "40010";
  query.origin_cep = "12420010";
  query.destination_cep = "11420010";
  query.weight_kg = "1";
  query.format = 1;
  query.dimensions = {80, 20, 15, 79};
  query.own_hand = "N";
  query.declared_value = 0;
  query.receipt_notice = "N";
  return query;
}

inline std::vector<ParamValue> WorkedExampleArguments() {
  return {std::string(),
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
}

inline const std::string kWorkedExampleRequest =
    "<?xml version=\"1.0\"?>"
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
    "<SOAP-ENV:Body>"
    "<CalcPrecoPrazo xmlns=\"http://tempuri.org/\">"
    "<nCdEmpresa></nCdEmpresa>"
    "<sDsSenha></sDsSenha>"
    "<nCdServico>40010</nCdServico>"
    "<sCepOrigem>12420010</sCepOrigem>"
    "<sCepDestino>11420010</sCepDestino>"
    "<nVlPeso>1</nVlPeso>"
    "<nCdFormato>1</nCdFormato>"
    "<nVlComprimento>80</nVlComprimento>"
    "<nVlAltura>20</nVlAltura>"
    "<nVlLargura>15</nVlLargura>"
    "<nVlDiametro>79</nVlDiametro>"
    "<sCdMaoPropria>N</sCdMaoPropria>"
    "<nVlValorDeclarado>0</nVlValorDeclarado>"
    "<sCdAvisoRecebimento>N</sCdAvisoRecebimento>"
    "</CalcPrecoPrazo>"
    "</SOAP-ENV:Body>"
    "</SOAP-ENV:Envelope>";

}  // namespace consulta::testing
