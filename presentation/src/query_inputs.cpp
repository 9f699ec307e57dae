#include "consulta/presentation/query_inputs.h"

#include "consulta/errors.h"
#include "consulta/presentation/myunit.h"
#include "consulta/presentation/number_conversion.h"

namespace consulta {

namespace {

double ConvertNumber(const std::string& text, std::span<const std::string> decimal_separators) {
  if (decimal_separators.empty()) return TextToFloat(text, ".");
  for (std::size_t i = 0; i + 1 < decimal_separators.size(); ++i) {
    try {
      return TextToFloat(text, decimal_separators[i]);
    } catch (const EConvertError&) {
      // try the next separator; the last one reports the failure
    }
  }
  return TextToFloat(text, decimal_separators.back());
}

}  // namespace

std::string CodeOfItem(const std::string& item) { return item.substr(0, item.find(' ')); }

CalcPrecoPrazoArguments ConvertQueryInputs(const QueryInputs& inputs,
                                           std::span<const std::string> decimal_separators) {
  CalcPrecoPrazoArguments arguments;
  arguments.nCdServico = CodeOfItem(inputs.servico);
  arguments.nCdFormato = TextToIntOrZero(CodeOfItem(inputs.formato));

  arguments.sCdAvisoRecebimento = inputs.aviso_recebimento;
  arguments.nVlValorDeclarado = ConvertNumber(inputs.valor_declarado, decimal_separators);
  arguments.sCdMaoPropria = inputs.mao_propria;
  arguments.nVlDiametro = ConvertNumber(inputs.diametro, decimal_separators);
  arguments.nVlLargura = ConvertNumber(inputs.largura, decimal_separators);
  arguments.nVlAltura = ConvertNumber(inputs.altura, decimal_separators);
  arguments.nVlComprimento = ConvertNumber(inputs.comprimento, decimal_separators);
  arguments.nVlPeso = inputs.peso;
  arguments.sCepDestino = inputs.cep_destino;
  arguments.sCepOrigem = inputs.cep_origem;
  return arguments;
}

std::unique_ptr<cResultado> CallCalcPrecoPrazo(CalcPrecoPrazoWSSoap& service,
                                               const CalcPrecoPrazoArguments& arguments) {
  return service.CalcPrecoPrazo(
      arguments.nCdEmpresa, arguments.sDsSenha, arguments.nCdServico, arguments.sCepOrigem,
      arguments.sCepDestino, arguments.nVlPeso, arguments.nCdFormato, arguments.nVlComprimento,
      arguments.nVlAltura, arguments.nVlLargura, arguments.nVlDiametro, arguments.sCdMaoPropria,
      arguments.nVlValorDeclarado, arguments.sCdAvisoRecebimento);
}

}  // namespace consulta
