// One query of the command line: the window's conversion of the inputs, then the call,
// and the text of its failure as the window's failure box would show it.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "consulta/contract.h"
#include "consulta/presentation/query_inputs.h"
#include "terminal_prompt.h"

namespace consulta::cli {

// Converts the inputs (an invalid number throws EConvertError before anything is sent)
// and calls CalcPrecoPrazo. The result may be null when the service sent none.
std::unique_ptr<cResultado> RunQuery(CalcPrecoPrazoWSSoap& contract, const QueryInputs& inputs,
                                     std::span<const std::string> decimal_separators);

// The failure's message with the "." rule applied to the raw text, then with its control
// characters shown as escapes, ready for the terminal. A silent abort that followed a
// credentials demand the prompt could not answer says so; a login that the REST API
// refused names the settings to check.
std::string FailureLine(const std::exception& error, const TerminalPrompt& prompt);

// The line added after a failure to reach the public SOAP service's own host, whose
// service was switched off; nullopt for any other failure or description location.
std::optional<std::string> SwitchedOffServiceNote(const std::string& wsdl,
                                                  const std::exception& error);

}  // namespace consulta::cli
