// The --csv batch: one query per row of a CSV file whose header names the inputs like
// the long options (servico, cep-origem, ...). Columns that are left out take the
// values of the command line, which default to the window's. The output is CSV on
// one stream: the inputs, then every field of the record, then erro_consulta; one row
// per returned record. A row that fails gets its message in erro_consulta and the
// batch goes on. Every row goes through the same proxy, so one kept-alive connection
// serves the batch.
#pragma once

#include <cstddef>
#include <cstdio>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string_view>

#include "consulta/contract.h"
#include "consulta/presentation/query_inputs.h"
#include "terminal_prompt.h"

namespace consulta::cli {

inline constexpr std::string_view kErrorColumn = "erro_consulta";

// The input cannot be used as a batch at all (no header, an unknown or repeated
// column, a quoted field never closed).
class BatchInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct BatchSummary {
  std::size_t queries = 0;
  std::size_t failed = 0;
};

struct BatchContext {
  CalcPrecoPrazoWSSoap& contract;
  TerminalPrompt& prompt;
  std::span<const std::string> decimal_separators;
  std::ostream& out;
  std::FILE* progress;  // the stream of the progress bar, drawn only on a terminal
};

// Runs the batch. Throws BatchInputError before any query when the input is unusable,
// and OutputError (output_check.h) when a row cannot be written.
BatchSummary RunCsvBatch(std::string_view csv_text, const QueryInputs& defaults,
                         const BatchContext& context);

}  // namespace consulta::cli
