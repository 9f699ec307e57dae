/*
 * Runs the historico subcommand. It parses the day and destination filters, reads the matching
 * entries from the quote store without writing to it, and prints them as lines, JSON or CSV.
 * ParseDay turns each --desde or --ate day into the time point of local midnight; for --ate,
 * NextDayText moves the bound to the following day's midnight. Each writer walks the entries in
 * the order ReadHistory returned them. The CSV and line writers expand an entry into one row per
 * record.
 */
#include "history_command.h"

#include <CLI/CLI.hpp>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "cli_options.h"
#include "consulta/echoed_value.h"
#include "consulta/presentation/control_escapes.h"
#include "consulta/presentation/csv_writer.h"
#include "consulta/presentation/query_fields.h"
#include "consulta/presentation/stored_quote.h"
#include "json_output.h"
#include "output_check.h"
#include "output_format.h"
#include "record_fields.h"

namespace consulta::cli {
namespace {

constexpr const char* kCommand = "consulta-prazo-cli historico";

// "2026-03-05" as the first second of that day in the user's time zone (TZ).
std::optional<store::TimePoint> ParseDay(const std::string& text) {
  int year = 0;
  unsigned month = 0, day = 0;
  // `rest` catches any character after the day, so "2026-03-05x" scans four items and is refused;
  // "2026-3-5" still scans three and is accepted.
  char rest = 0;
  if (std::sscanf(text.c_str(), "%4d-%2u-%2u%c", &year, &month, &day, &rest) != 3)
    return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                         std::chrono::day(day)};
  // Refuses dates that the scan accepts but the calendar lacks, such as 2026-02-30 or month 13.
  if (!date.ok()) return std::nullopt;
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = static_cast<int>(month) - 1;
  parts.tm_mday = static_cast<int>(day);
  // A value of -1 lets mktime decide whether daylight saving time applies on that date, so
  // midnight comes out right in either season.
  parts.tm_isdst = -1;
  const std::time_t midnight = std::mktime(&parts);
  // -1 is mktime's failure value, so a midnight it cannot represent is refused.
  if (midnight == static_cast<std::time_t>(-1)) return std::nullopt;
  return store::TimePoint(std::chrono::seconds(midnight));
}

// "05/03/2026 09:07", local time.
std::string LocalText(store::TimePoint when) {
  // The format always fills the day, month and year in that order; 32 bytes hold the 16-character
  // form with room to spare.
  const LocalDateTime local = LocalTimeOf(when);
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d %02d:%02d", local.day, local.month, local.year,
                local.hour, local.minute);
  return text;
}

// The day after "AAAA-MM-DD", in the same form.
std::string NextDayText(const std::string& text) {
  int year = 0;
  unsigned month = 0, day = 0;
  // Called only on text that ParseDay has already accepted, so the scan's count is not checked.
  std::sscanf(text.c_str(), "%4d-%2u-%2u", &year, &month, &day);
  // Adding a day through sys_days rolls over months and years: 2026-12-31 becomes 2027-01-01.
  const std::chrono::year_month_day next{
      std::chrono::sys_days(std::chrono::year_month_day{
          std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)}) +
      std::chrono::days(1)};
  char out[16];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(next.year()),
                static_cast<unsigned>(next.month()), static_cast<unsigned>(next.day()));
  return out;
}

// The query's fields that a row of the history shows: its product, route and weight.
constexpr std::string QueryInputs::*kHistoryRowFields[] = {
    &QueryInputs::servico, &QueryInputs::cep_origem, &QueryInputs::cep_destino, &QueryInputs::peso};

// These cells are shared by every row of an entry: the UTC time, the backend, the four
// kHistoryRowFields, then the origin. Their order must match the header built by WriteCsvHistory.
std::vector<std::string> QueryCells(const store::HistoryEntry& entry) {
  const ParcelQuery query = store::ParcelQueryOf(entry.query);
  std::vector<std::string> cells = {IsoUtcText(entry.asked_at), entry.context.backend};
  for (auto text : kHistoryRowFields) cells.push_back(QueryFieldText(FieldOf(text).value(query)));
  cells.push_back(entry.origin);
  return cells;
}

void WriteCsvHistory(std::ostream& out, const std::vector<store::HistoryEntry>& entries) {
  // The header order is time, api, the query columns, origem, the record columns, then
  // erro_consulta. QueryCells and the row lambda must produce cells in this same order.
  std::vector<std::string> header = {"quando", "api"};
  for (auto text : kHistoryRowFields) header.emplace_back(FieldOf(text).csv_column);
  header.emplace_back("origem");
  for (std::string& name : RecordFieldNames()) header.push_back(std::move(name));
  header.emplace_back("erro_consulta");
  WriteCsvRow(out, header);
  for (const store::HistoryEntry& entry : entries) {
    const std::vector<std::string> query = QueryCells(entry);
    auto row = [&](const cServico* record) {
      std::vector<std::string> cells = query;
      // A row without a record gets one empty cell per record column, so every row keeps the
      // header's width.
      std::vector<std::string> fields =
          record ? RecordFieldTexts(*record) : std::vector<std::string>(RecordFieldNames().size());
      cells.insert(cells.end(), fields.begin(), fields.end());
      // erro_consulta stays empty for a query that succeeded and holds the failure text otherwise.
      cells.push_back(entry.succeeded ? std::string() : entry.failure);
      WriteCsvRow(out, cells);
    };
    // An entry without records, such as a failed query, still gets one row so that it appears in
    // the CSV.
    if (entry.records.empty()) row(nullptr);
    for (const cServico& record : entry.records) row(&record);
  }
}

// One line per record: when (local time), route, product, price and deadline, or the
// service's error; and the origin. A row asked further ahead of the clock than a stored
// answer may be (a clock once set wrong) is marked: it never stands in for the service.
void WriteLineHistory(std::ostream& out, const std::vector<store::HistoryEntry>& entries) {
  // The clock is read once, so every row is compared with the same instant.
  const store::TimePoint now = store::Now();
  for (const store::HistoryEntry& entry : entries) {
    const std::string head = LocalText(entry.asked_at) + " " + entry.query.origin_cep + " -> " +
                             entry.query.destination_cep + " " + entry.query.product + " ";
    const std::string tail =
        " (" + entry.origin +
        (store::AskedAheadOfClock(entry.asked_at, now) ? ", data futura" : "") + ")";
    // A failed query writes one line with its failure and without the origin tail.
    if (!entry.succeeded) {
      out << EscapeControlCharacters(head + "falhou: " + entry.failure) << '\n';
      continue;
    }
    // A succeeded entry with no records writes no line.
    for (const cServico& record : entry.records) {
      const std::string answer =
          IsServiceErrorRecord(record)
              ? "erro " + record.Erro + ": " + record.MsgErro
              : "R$ " + record.Valor + ", " + record.PrazoEntrega + " dia(s)";
      // Record texts come from the service, so the whole line passes through
      // EscapeControlCharacters.
      out << EscapeControlCharacters(head + answer + tail) << '\n';
    }
  }
}

}  // namespace

int RunHistoryCommand(int argc, const char* const* argv, const EnvironmentLookup& environment) {
  CLI::App app{"Lists the queries kept in the quote store, newest first.", kCommand};
  StoreOptions options;
  AddStoreOptions(app, options, false);
  std::string since, until, destination;
  app.add_option("--desde", since, "From this day on (local time)")->type_name("AAAA-MM-DD");
  app.add_option("--ate", until, "Up to and including this day (local time)")
      ->type_name("AAAA-MM-DD");
  app.add_option("--cep-destino", destination, "Only queries to this CEP")->type_name("CEP");
  OutputFormatOptions format(app, "An array of queries, each with its records");
  bool csv = false;
  format.TakeCsvOption(app.add_flag("--csv", csv, "CSV, one row per record"));
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // app.exit prints the help text or the parse error. Status 0, as for --help, exits 0; any
    // other parse error exits 2.
    const int status = app.exit(error);
    return status == 0 ? kExitOk : kExitBadOption;
  }
  store::HistoryFilter filter;
  filter.destination_cep = destination;
  // For each bound, days is 0 for --desde and 1 for --ate. For example, --ate 2026-03-05 sets the
  // bound to the local midnight that starts 2026-03-06.
  for (auto [text, bound, days] :
       {std::tuple{&since, &filter.since, 0}, std::tuple{&until, &filter.until, 1}}) {
    if (text->empty()) continue;
    const auto day = ParseDay(*text);
    if (!day) {
      std::cerr << kCommand << ": '" << EscapeControlCharacters(Echoed(*text))
                << "' is not a date AAAA-MM-DD\n";
      return kExitBadOption;
    }
    *bound = *day;
    if (days > 0) {
      // The next local day's first second: the day may be 23 or 25 hours long.
      const auto next = ParseDay(NextDayText(*text));
      if (!next) return kExitBadOption;
      *bound = *next;
    }
  }
  if (auto complaint = FinishStoreOptions(options, environment)) {
    std::cerr << kCommand << ": " << *complaint << '\n';
    return kExitBadOption;
  }
  // With the store switched off there is nothing to list, and the run exits 0 with no output.
  if (options.off) return kExitOk;
  // No store yet: nothing was kept, and listing makes none. Listing writes nothing: no
  // pruning, and a read-only or busy store is read as it is.
  store::HistoryReading reading;
  // When the file is missing, the empty reading is printed instead of creating a store.
  if (std::filesystem::exists(options.file)) {
    reading = OpenStore(options, true)->ReadHistory(filter);
    // A store that exists but cannot be read exits 1.
    if (!reading.read) {
      std::cerr << kCommand << ": the quote store cannot be read\n";
      return kExitFailure;
    }
  }
  const std::vector<store::HistoryEntry>& entries = reading.entries;
  // Omitted entries are counted on standard error, singular or plural, and do not change the exit
  // status.
  if (reading.unreadable > 0)
    std::cerr << reading.unreadable
              << (reading.unreadable == 1 ? " cotação ilegível omitida"
                                          : " cotações ilegíveis omitidas")
              << '\n';
  switch (format.Picked()) {
    case OutputFormat::Json:
      WriteJsonHistory(std::cout, entries);
      break;
    case OutputFormat::Csv:
      WriteCsvHistory(std::cout, entries);
      break;
    case OutputFormat::Lines:
      WriteLineHistory(std::cout, entries);
      break;
  }
  // The status depends on whether standard output can be flushed.
  return ExitAfterFlushing(std::cout, kCommand);
}

}  // namespace consulta::cli
