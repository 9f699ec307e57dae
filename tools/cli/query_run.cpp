#include "query_run.h"

#include "consulta/errors.h"
#include "consulta/presentation/control_escapes.h"
#include "consulta/presentation/failure_message.h"
#include "consulta/presentation/query_inputs.h"

namespace consulta::cli {

std::unique_ptr<cResultado> RunQuery(CalcPrecoPrazoWSSoap& contract, const QueryInputs& inputs,
                                     std::span<const std::string> decimal_separators) {
  const CalcPrecoPrazoArguments arguments = ConvertQueryInputs(inputs, decimal_separators);
  return CallCalcPrecoPrazo(contract, arguments);
}

std::string FailureLine(const std::exception& error, const TerminalPrompt& prompt) {
  if (dynamic_cast<const EAbort*>(&error) != nullptr && prompt.LastUnanswered())
    return EscapeControlCharacters(FailureBoxText(UnansweredMessage(*prompt.LastUnanswered())));
  return EscapeControlCharacters(FailureBoxText(error.what()));
}

}  // namespace consulta::cli
