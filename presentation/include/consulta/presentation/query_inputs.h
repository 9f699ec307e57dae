// The query's inputs as the window's controls hold them, and their conversion into
// the fourteen arguments of CalcPrecoPrazo.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "consulta/contract.h"

namespace consulta {

// Texts as the controls hold them (UTF-8). servico and formato are the selected items
// ("40010 SEDEX Varejo", "1 Caixa/Pacote"); their code is the text up to the first
// space, or the whole text when it has none. The postal codes are their 8-character
// readings.
struct QueryInputs {
  std::string servico;
  std::string cep_origem;
  std::string cep_destino;
  std::string peso;
  std::string formato;
  std::string comprimento;
  std::string altura;
  std::string largura;
  std::string diametro;
  std::string mao_propria;
  std::string valor_declarado;
  std::string aviso_recebimento;
};

// The arguments of CalcPrecoPrazo in contract order.
struct CalcPrecoPrazoArguments {
  std::string nCdEmpresa;
  std::string sDsSenha;
  std::string nCdServico;
  std::string sCepOrigem;
  std::string sCepDestino;
  std::string nVlPeso;
  int32_t nCdFormato = 0;
  double nVlComprimento = 0;
  double nVlAltura = 0;
  double nVlLargura = 0;
  double nVlDiametro = 0;
  std::string sCdMaoPropria;
  double nVlValorDeclarado = 0;
  std::string sCdAvisoRecebimento;
};

// The text up to, not including, its first space.
std::string CodeOfItem(const std::string& item);

// Builds the arguments: the service and format codes from the two lists, then the
// other inputs in the window's order (aviso_recebimento, valor_declarado, mao_propria,
// diametro, largura, altura, comprimento, peso, cep_destino, cep_origem). A number is
// accepted when it converts with any of the given separators ("." when none is
// given); the first one that does not throws EConvertError naming its text. peso and
// the postal codes pass unchanged; nCdEmpresa and sDsSenha are empty.
CalcPrecoPrazoArguments ConvertQueryInputs(const QueryInputs& inputs,
                                           std::span<const std::string> decimal_separators);

// Calls the operation with the arguments; the reply (possibly null) goes to the caller.
std::unique_ptr<cResultado> CallCalcPrecoPrazo(CalcPrecoPrazoWSSoap& service,
                                               const CalcPrecoPrazoArguments& arguments);

}  // namespace consulta
