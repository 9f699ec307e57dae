#include "csv_batch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "consulta/echoed_value.h"
#include "consulta/errors.h"
#include "consulta/presentation/control_escapes.h"
#include "consulta/presentation/csv_writer.h"
#include "consulta/presentation/failure_message.h"
#include "consulta/presentation/reply_presentation.h"
#include "consulta/presentation/stored_quote.h"
#include "csv_reader.h"
#include "exit_status.h"
#include "output_check.h"
#include "progress_bar.h"
#include "query_field_checks.h"
#include "query_run.h"
#include "record_fields.h"

namespace consulta::cli {
namespace {

// Rows read ahead of the output per worker: enough to keep every worker busy while the
// row that is due next is still running, few enough that memory stays small.
constexpr std::size_t kRowsAheadPerWorker = 4;

constexpr std::string_view kNotRunMessage =
    "não executada: a API REST recusou o login numa linha anterior";
constexpr std::string_view kNotRunTokenMessage =
    "não executada: a API REST recusou pedidos de token (429)";

// The query field of each column of the header, in column order.
std::vector<const QueryField*> ColumnFields(const CsvRecord& header) {
  std::vector<const QueryField*> columns;
  for (const std::string& name : header.fields) {
    const QueryField* field = FindCsvColumn(name);
    if (field == nullptr)
      throw BatchInputError("CSV header: unknown column '" + Echoed(name) +
                            "' (columns are named like the long options, e.g. cep-origem)");
    for (const QueryField* seen : columns)
      if (seen == field)
        throw BatchInputError("CSV header: column '" + Echoed(name) + "' appears twice");
    columns.push_back(field);
  }
  return columns;
}

std::string HeaderText(bool with_origin, char separator) {
  std::vector<std::string> names;
  for (const QueryField& field : QueryFields()) names.emplace_back(field.csv_column);
  for (std::string& name : RecordFieldNames()) names.push_back(std::move(name));
  names.emplace_back(kErrorColumn);
  if (with_origin) {
    names.emplace_back("origem");
    names.emplace_back("guardada_em");
  }
  std::string text;
  AppendCsvRow(text, names, {.separator = separator});
  return text;
}

// One output row: the inputs, the record's fields (empty without a record), the error,
// and where the answer came from when the store is on.
void AppendRow(std::string& out, char separator, const QueryInputs& inputs, const cServico* record,
               const std::string& error, const std::vector<std::string>& origin = {}) {
  std::vector<std::string> cells;
  for (const QueryField& field : QueryFields()) cells.push_back(inputs.*field.text);
  std::vector<std::string> fields = record != nullptr
                                        ? RecordFieldTexts(*record)
                                        : std::vector<std::string>(RecordFieldNames().size());
  for (std::string& field : fields) cells.push_back(std::move(field));
  cells.push_back(error);
  cells.insert(cells.end(), origin.begin(), origin.end());
  // A terminal or viewer that shows the CSV must not run what a cell holds.
  AppendCsvRow(out, cells, {.separator = separator, .escape_controls = true});
}

// What one input row gives: its output rows, whether it failed, or an unexpected error
// to raise when its turn to be written comes.
struct RowOutcome {
  std::string text;
  bool failed = false;
  bool refused_input = false;  // nothing was sent: the row's input cannot be
  bool service_error = false;  // answered with a record in error, or with no record
  bool not_run = false;        // left out after a refused login or refused token requests
  bool token_refusal = false;  // not run because the token requests were refused
  std::exception_ptr error;
};

// Runs rows on any worker, and stops running them once a login is refused, or the token
// endpoint keeps refusing requests (429).
class RowRunner {
 public:
  RowRunner(std::vector<const QueryField*> columns, const QueryInputs& defaults,
            const BatchContext& context)
      : columns_(std::move(columns)),
        defaults_(defaults),
        separators_(context.decimal_separators),
        store_(context.store),
        output_separator_(context.separator) {}

  RowOutcome Run(const CsvRecord& record, const BatchWorker& worker) const {
    RowOutcome outcome;
    try {
      QueryInputs inputs = defaults_;
      const std::size_t cells = std::min(record.fields.size(), columns_.size());
      for (std::size_t i = 0; i < cells; ++i) inputs.*(columns_[i]->text) = record.fields[i];
      if (const Stop stop = stop_; stop != Stop::No) {
        outcome.not_run = true;
        outcome.token_refusal = stop == Stop::TokenRequestsRefused;
        AppendRow(outcome.text, output_separator_, inputs, nullptr,
                  std::string(outcome.token_refusal ? kNotRunTokenMessage : kNotRunMessage),
                  store_.store ? std::vector<std::string>(2) : std::vector<std::string>());
        return outcome;
      }
      // A postal code is sent as its digits; another one fails its row, named.
      std::optional<std::string> cep_complaint;
      for (std::size_t i = 0; i < cells; ++i) {
        if (auto complaint = CleanCepField(*columns_[i], inputs.*(columns_[i]->text));
            complaint && !cep_complaint)
          cep_complaint = "line " + std::to_string(record.line) + ", column " +
                          std::to_string(i + 1) + ": " + *complaint;
      }

      std::optional<std::string> failure;
      store::StoredCallResult answer;
      std::unique_ptr<cResultado>& result = answer.result;
      if (record.fields.size() != columns_.size()) {
        failure = FailureBoxText("line " + std::to_string(record.line) + ": " +
                                 std::to_string(record.fields.size()) +
                                 " fields where the header has " + std::to_string(columns_.size()));
      } else if (cep_complaint) {
        failure = EscapeControlCharacters(*cep_complaint);
        outcome.refused_input = true;
      } else if (auto complaint = CheckQueryInputs(inputs)) {
        failure = EscapeControlCharacters(FailureBoxText(*complaint));
      } else {
        worker.prompt.Forget();
        try {
          answer = RunStoredQuery(worker.contract, inputs, separators_, store_);
        } catch (const std::exception& error) {
          if (dynamic_cast<const ELoginRejected*>(&error) != nullptr) {
            Stop none = Stop::No;
            stop_.compare_exchange_strong(none, Stop::LoginRefused);
          } else if (dynamic_cast<const ETokenRequestsRefused*>(&error) != nullptr) {
            Stop none = Stop::No;
            stop_.compare_exchange_strong(none, Stop::TokenRequestsRefused);
          }
          failure = FailureLine(error, worker.prompt);
        }
      }

      std::vector<std::string> origin;
      if (store_.store) {
        origin = {failure ? std::string() : OriginText(answer),
                  answer.stored ? IsoUtcText(answer.stored_at) : std::string()};
      }
      const char separator = output_separator_;
      if (failure) {
        outcome.failed = true;
        AppendRow(outcome.text, separator, inputs, nullptr, *failure, origin);
        return outcome;
      }
      outcome.service_error = HasServiceError(result.get());
      if (!result) {
        AppendRow(outcome.text, separator, inputs, nullptr, std::string(kNoResultLine), origin);
      } else if (result->Servicos.empty()) {
        AppendRow(outcome.text, separator, inputs, nullptr, std::string(), origin);
      } else {
        for (const auto& servico : result->Servicos)
          AppendRow(outcome.text, separator, inputs, servico.get(), std::string(), origin);
      }
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  }

 private:
  std::vector<const QueryField*> columns_;
  const QueryInputs& defaults_;
  std::span<const std::string> separators_;
  StoreUse store_;
  char output_separator_;
  // Set by the first row whose login or token requests were refused; read by every
  // worker before a row.
  enum class Stop { No, LoginRefused, TokenRequestsRefused };
  mutable std::atomic<Stop> stop_ = Stop::No;
};

// Writes the outcomes in input order, with the progress bar kept out of their way.
class OutputWriter {
 public:
  OutputWriter(const BatchContext& context, std::optional<std::size_t> rows)
      : context_(context), progress_(context.progress, rows) {
    progress_.Show(0);
  }

  void Write(RowOutcome outcome) {
    if (outcome.error) std::rethrow_exception(outcome.error);
    progress_.Erase();
    context_.out.write(outcome.text.data(), static_cast<std::streamsize>(outcome.text.size()));
    // A row that cannot be written stops the batch, so that no more queries are lost.
    if (context_.flush_each_row || !context_.out) FlushOrThrow(context_.out);
    ++summary_.queries;
    if (outcome.not_run) {
      ++summary_.not_run;
      summary_.token_requests_refused = summary_.token_requests_refused || outcome.token_refusal;
    } else if (outcome.failed)
      ++summary_.failed;
    else if (outcome.service_error)
      ++summary_.service_errors;
    else
      ++summary_.ok;
    if (outcome.refused_input) ++summary_.refused_input;
    progress_.Show(summary_.queries);
  }

  const BatchSummary& summary() const { return summary_; }

 private:
  const BatchContext& context_;
  ProgressBar progress_;
  BatchSummary summary_;
};

// Rows run by several workers side by side: the reader hands rows in, each worker takes
// the oldest waiting one, and finished rows wait until every row before them is written.
class ParallelRows {
 public:
  ParallelRows(const RowRunner& runner, std::span<const BatchWorker> workers, OutputWriter& writer,
               std::function<bool()> stopped)
      : runner_(runner),
        writer_(writer),
        window_(kRowsAheadPerWorker * workers.size()),
        stopped_(std::move(stopped)) {
    for (const BatchWorker& worker : workers)
      threads_.emplace_back([this, &worker] { Work(worker); });
  }

  // Stops the workers after the rows in hand (their outcomes are dropped unless
  // Finish() wrote them).
  ~ParallelRows() {
    Close();
    threads_.clear();  // joins
  }

  // Hands a row in; writes the rows that are due, and waits for the row due next while
  // too many are under way.
  void Add(CsvRecord record) {
    {
      std::lock_guard lock(mutex_);
      waiting_.emplace_back(added_++, std::move(record));
    }
    work_ready_.notify_one();
    WriteDue(added_ - written_ >= window_);
  }

  // Writes every row handed in; once the batch is asked to stop, only those that started.
  void Finish() {
    Close();
    if (stopped_()) {
      threads_.clear();  // joins, once the rows under way end
      std::lock_guard lock(mutex_);
      waiting_.clear();
      added_ = written_ + finished_.size();
    }
    while (written_ < added_) WriteDue(true);
  }

 private:
  void Close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    work_ready_.notify_all();
  }

  void Work(const BatchWorker& worker) {
    for (;;) {
      std::pair<std::size_t, CsvRecord> row;
      {
        std::unique_lock lock(mutex_);
        work_ready_.wait(lock, [this] { return closed_ || !waiting_.empty(); });
        if (waiting_.empty()) return;
        if (stopped_()) {
          row_finished_.notify_all();  // the reader waits for no row that will not run
          return;
        }
        row = std::move(waiting_.front());
        waiting_.pop_front();
      }
      RowOutcome outcome = runner_.Run(row.second, worker);
      {
        std::lock_guard lock(mutex_);
        finished_.emplace(row.first, std::move(outcome));
      }
      row_finished_.notify_all();
    }
  }

  // Writes the finished rows that are due in order; with `wait`, first waits for the
  // row due next.
  void WriteDue(bool wait) {
    std::unique_lock lock(mutex_);
    for (;;) {
      auto due = finished_.find(written_);
      if (due == finished_.end()) {
        if (!wait || stopped_()) return;
        row_finished_.wait(lock);
        continue;
      }
      RowOutcome outcome = std::move(due->second);
      finished_.erase(due);
      lock.unlock();
      writer_.Write(std::move(outcome));
      ++written_;
      wait = false;
      lock.lock();
    }
  }

  const RowRunner& runner_;
  OutputWriter& writer_;
  const std::size_t window_;
  std::size_t added_ = 0;    // rows handed in (used by the reading thread only)
  std::size_t written_ = 0;  // rows written (idem)
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable row_finished_;
  std::deque<std::pair<std::size_t, CsvRecord>> waiting_;
  std::map<std::size_t, RowOutcome> finished_;
  bool closed_ = false;
  std::function<bool()> stopped_;
  std::vector<std::jthread> threads_;  // last: joined before the rest is destroyed
};

}  // namespace

std::string BatchSummaryLine(const BatchSummary& summary) {
  const auto count = [](std::size_t n, const char* one, const char* several) {
    return std::to_string(n) + " " + (n == 1 ? one : several);
  };
  std::string line = count(summary.queries, "linha", "linhas") + ": " + std::to_string(summary.ok) +
                     " ok, " + std::to_string(summary.service_errors) + " com erro do serviço, " +
                     count(summary.failed, "falha", "falhas");
  if (summary.not_run > 0)
    line +=
        ", " + count(summary.not_run,
                     summary.token_requests_refused ? "não executada (pedidos de token recusados)"
                                                    : "não executada (login recusado)",
                     summary.token_requests_refused ? "não executadas (pedidos de token recusados)"
                                                    : "não executadas (login recusado)");
  return line;
}

BatchSummary RunCsvBatch(int input, std::optional<std::size_t> rows, const QueryInputs& defaults,
                         const BatchContext& context) {
  CsvReader reader(input);
  auto next = [&reader]() -> std::optional<CsvRecord> {
    try {
      return reader.Next();
    } catch (const CsvSyntaxError& error) {
      throw BatchInputError(std::string("CSV ") + error.what());
    }
  };
  std::optional<CsvRecord> header = next();
  if (!header) throw BatchInputError("CSV input has no header row");
  const RowRunner runner(ColumnFields(*header), defaults, context);
  std::optional<CsvRecord> record = next();  // the first row is read before any output

  const std::string header_text = HeaderText(context.store.store != nullptr, context.separator);
  context.out.write(header_text.data(), static_cast<std::streamsize>(header_text.size()));
  FlushOrThrow(context.out);  // an output that takes nothing stops the batch before any query
  OutputWriter writer(context, rows);
  const auto stopped = [&context] { return context.stop_requested && context.stop_requested(); };
  if (context.workers.size() == 1) {
    for (; record && !stopped(); record = next())
      writer.Write(runner.Run(*record, context.workers.front()));
    return writer.summary();
  }
  ParallelRows parallel(runner, context.workers, writer, stopped);
  std::exception_ptr input_error;  // the rows read before it are still written
  try {
    for (; record && !stopped(); record = next()) parallel.Add(std::move(*record));
  } catch (const BatchInputError&) {
    input_error = std::current_exception();
  } catch (const CsvReadError&) {
    input_error = std::current_exception();
  }
  parallel.Finish();
  if (input_error) std::rethrow_exception(input_error);
  return writer.summary();
}

}  // namespace consulta::cli
