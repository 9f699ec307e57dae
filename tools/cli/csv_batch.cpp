#include "csv_batch.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "consulta/presentation/control_escapes.h"
#include "consulta/presentation/failure_message.h"
#include "consulta/presentation/reply_presentation.h"
#include "csv_format.h"
#include "output_check.h"
#include "progress_bar.h"
#include "query_fields.h"
#include "query_run.h"
#include "record_fields.h"

namespace consulta::cli {
namespace {

// The query field of each column of the header, in column order.
std::vector<const QueryField*> ColumnFields(const CsvRecord& header) {
  std::vector<const QueryField*> columns;
  for (const std::string& name : header.fields) {
    const QueryField* field = FindQueryField(name);
    if (field == nullptr)
      throw BatchInputError("CSV header: unknown column '" + name +
                            "' (columns are named like the long options, e.g. cep-origem)");
    for (const QueryField* seen : columns)
      if (seen == field) throw BatchInputError("CSV header: column '" + name + "' appears twice");
    columns.push_back(field);
  }
  return columns;
}

void WriteHeader(std::ostream& out) {
  std::vector<std::string> names;
  for (const QueryField& field : QueryFields()) names.emplace_back(field.name);
  for (std::string& name : RecordFieldNames()) names.push_back(std::move(name));
  names.emplace_back(kErrorColumn);
  WriteCsvRow(out, names);
}

// One output row: the inputs, the record's fields (empty without a record), the error.
void WriteRow(std::ostream& out, const QueryInputs& inputs, const cServico* record,
              const std::string& error) {
  std::vector<std::string> cells;
  for (const QueryField& field : QueryFields()) cells.push_back(inputs.*field.text);
  std::vector<std::string> fields = record != nullptr
                                        ? RecordFieldTexts(*record)
                                        : std::vector<std::string>(RecordFieldNames().size());
  for (std::string& field : fields) cells.push_back(std::move(field));
  cells.push_back(error);
  WriteCsvRow(out, cells);
}

}  // namespace

BatchSummary RunCsvBatch(std::string_view csv_text, const QueryInputs& defaults,
                         const BatchContext& context) {
  std::vector<CsvRecord> records;
  try {
    records = ParseCsv(csv_text);
  } catch (const CsvSyntaxError& error) {
    throw BatchInputError(std::string("CSV ") + error.what());
  }
  if (records.empty()) throw BatchInputError("CSV input has no header row");
  const std::vector<const QueryField*> columns = ColumnFields(records.front());

  BatchSummary summary;
  summary.queries = records.size() - 1;
  WriteHeader(context.out);
  FlushOrThrow(context.out);
  ProgressBar progress(context.progress, summary.queries);
  progress.Show(0);

  for (std::size_t row = 1; row < records.size(); ++row) {
    const CsvRecord& record = records[row];
    QueryInputs inputs = defaults;
    const std::size_t cells = std::min(record.fields.size(), columns.size());
    for (std::size_t i = 0; i < cells; ++i) inputs.*(columns[i]->text) = record.fields[i];

    std::optional<std::string> failure;
    std::unique_ptr<cResultado> result;
    if (record.fields.size() != columns.size()) {
      failure = FailureBoxText("line " + std::to_string(record.line) + ": " +
                               std::to_string(record.fields.size()) +
                               " fields where the header has " + std::to_string(columns.size()));
    } else if (auto complaint = CheckQueryInputs(inputs)) {
      failure = EscapeControlCharacters(FailureBoxText(*complaint));
    } else {
      context.prompt.Forget();
      try {
        result = RunQuery(context.contract, inputs, context.decimal_separators);
      } catch (const std::exception& error) {
        failure = FailureLine(error, context.prompt);
      }
    }

    progress.Erase();
    if (failure) {
      ++summary.failed;
      WriteRow(context.out, inputs, nullptr, *failure);
    } else if (!result) {
      WriteRow(context.out, inputs, nullptr, std::string(kNoResultLine));
    } else if (result->Servicos.empty()) {
      WriteRow(context.out, inputs, nullptr, std::string());
    } else {
      for (const auto& servico : result->Servicos)
        WriteRow(context.out, inputs, servico.get(), std::string());
    }
    // A row that cannot be written stops the batch: its queries would be lost.
    FlushOrThrow(context.out);
    progress.Show(row);
  }
  return summary;
}

}  // namespace consulta::cli
