// The --csv batch: one query per row of a CSV file whose header names the inputs like
// the long options (servico, cep-origem, ...), separated by "," or ";". Columns that are
// left out take the values of the command line, which default to the window's. The
// output is CSV on one stream: the inputs, then every field of the record, then
// erro_consulta; one row per returned record. A row that fails gets its message in
// erro_consulta and the batch goes on, unless the REST API refused the login: the
// rows not yet started are then written as not run, so that no more logins are tried
// (the operator may lock the user after a few).
//
// Rows are read and written as the batch goes, so that its memory does not grow with
// the input. Each worker (a proxy with its prompt, on a kept-alive connection of its
// own) runs one row at a time; with several workers, rows run side by side and the
// output keeps the input's order.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "consulta/contract.h"
#include "consulta/presentation/query_inputs.h"
#include "store_options.h"
#include "terminal_prompt.h"

namespace consulta::cli {

inline constexpr std::string_view kErrorColumn = "erro_consulta";

// The input cannot be used as a batch (no header, an unknown or repeated column, a
// quoted field never closed).
class BatchInputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The rows of a batch by what they came to; every row is counted once, under ok,
// service_errors, failed or not_run.
struct BatchSummary {
  std::size_t queries = 0;
  std::size_t ok = 0;
  std::size_t service_errors = 0;  // answered with a service error in a record, or no record
  std::size_t failed = 0;
  std::size_t refused_input = 0;        // of the failed: refused for their input (a postal code)
  std::size_t not_run = 0;              // left out after a refused login or token requests
  bool token_requests_refused = false;  // the rows not run are so for refused token requests
};

// "200 linhas: 180 ok, 20 com erro do serviço, 0 falhas", and the rows not run when
// there are any.
std::string BatchSummaryLine(const BatchSummary& summary);

struct BatchWorker {
  CalcPrecoPrazoWSSoap& contract;
  TerminalPrompt& prompt;
};

struct BatchContext {
  std::span<const BatchWorker> workers;  // at least one
  std::span<const std::string> decimal_separators;
  std::ostream& out;
  char separator;       // of the output: "," or ";"
  bool flush_each_row;  // someone reads the output as it comes (a terminal)
  std::FILE* progress;  // the stream of the progress bar, drawn only on a terminal
  // The quote store the rows go through; with one, two more columns: origem and
  // guardada_em.
  StoreUse store = {};
  // Whether the batch was asked to stop (a signal): no row starts after that, the rows
  // under way are written. Empty: never.
  std::function<bool()> stop_requested = {};
};

// Runs the batch on the file descriptor `input`, which holds `rows` records after its header when
// that is known (for the progress bar). Throws BatchInputError before any query when the header or
// the first row is unusable; a quoted field left open further on ends the batch with
// BatchInputError after the rows before it have been written. Throws CsvReadError (csv_reader.h)
// when the input cannot be read, and OutputError (output_check.h) when the output cannot be
// written: the batch stops there.
BatchSummary RunCsvBatch(int input, std::optional<std::size_t> rows, const QueryInputs& defaults,
                         const BatchContext& context);

}  // namespace consulta::cli
