#include "cli_options.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

#include "consulta/echoed_value.h"
#include "consulta/installation_settings.h"
#include "consulta/presentation/control_escapes.h"
#include "query_fields.h"
#include "record_fields.h"

namespace consulta::cli {
namespace {

constexpr const char* kProgram = "consulta-prazo-cli";

std::string CsvColumns() {
  std::string names;
  for (const QueryField& field : QueryFields()) {
    if (!names.empty()) names += ",";
    names += field.name;
  }
  return names;
}

// The names of the record's fields separated by commas, a line break after the comma
// that would take a line past 66 characters.
std::string RecordColumns() {
  std::string text;
  std::size_t line = 0;
  for (const std::string& name : RecordFieldNames()) {
    if (!text.empty()) {
      text += ',';
      ++line;
      if (line + name.size() + 1 > 66) {
        text += '\n';
        line = 0;
      }
    }
    text += name;
    line += name.size();
  }
  return text;
}

std::string Footer() {
  return std::string(
             "Numbers take \".\" as the decimal separator, and the locale's separator too.\n"
             "Postal codes keep only their digits (12420-010 is 12420010); anything but 8\n"
             "digits is refused before sending, in options and in CSV rows.\n"
             "\n"
             "Output: the lines of the reply, one per line, in UTF-8; with --json one JSON\n"
             "document {\"Servicos\": [{\"Codigo\": ..., \"Valor\": ..., ...}]} with every\n"
             "field of every record named as in the contract ({\"Servicos\": null} when the\n"
             "service sent no result).\n"
             "\n"
             "Batch (--csv FILE, or - for standard input): the first row names the columns\n"
             "like the long options:\n  ") +
         CsvColumns() +
         "\n"
         "in any order; a column left out takes the value of its option (by default the\n"
         "window's). Every row is one query, all over one kept-alive connection; with\n"
         "--jobs N, N rows at a time over N connections. The output is CSV on standard\n"
         "output in the order of the input, one row per returned record: the inputs, then\n" +
         RecordColumns() +
         ", then erro_consulta: the message of a row that failed\n"
         "(the other rows go on), or the line saying that the service sent no result.\n"
         "So that a spreadsheet does not run the service's text as a formula, a cell that\n"
         "begins with =, +, -, @, a tab or a carriage return gets a ' in front, unless it\n"
         "is a plain number (an optional -, then digits, . and , only, e.g. -1,50).\n"
         "A progress bar is drawn on standard error when it is a terminal.\n"
         "\n"
         "When the service asks for credentials they are asked on the terminal (the\n"
         "password is not shown) if standard input is a terminal; otherwise the query\n"
         "fails saying so.\n"
         "\n"
         "Control characters in the service's text (in a message, a reply line or the\n"
         "credentials question) are shown as escapes such as \\x1b or \\r.\n"
         "\n"
         "Exit status: 0 success; 1 the query failed, at least one row of a batch failed,\n"
         "or the output could not be written (the message is on standard error); 2 a bad\n"
         "option, a postal code that is not 8 digits (an option, or a CSV row: that row is\n"
         "written as failed and the others still run), an unusable or unreadable CSV file,\n"
         "or no access code for the REST API.\n"
         "\n" +
         RestHelp() + StoreHelp();
}

}  // namespace

std::optional<int> ParseCommandLine(int argc, const char* const* argv, CliOptions& options,
                                    const EnvironmentLookup& environment) {
  CLI::App app{
      "Asks the price-and-deadline service of the Correios for the price and delivery time "
      "of a parcel, like the window's \"Consultar\" button.",
      kProgram};
  app.footer(Footer());
  app.set_version_flag("--version", std::string(kProgram) + " " + ConsultaVersion());

  options.query = DefaultQueryInputs();
  CLI::Option* servico = nullptr;
  for (const QueryField& field : QueryFields()) {
    CLI::Option* option = app.add_option("--" + std::string(field.name), options.query.*field.text,
                                         std::string(field.help))
                              ->default_str(options.query.*field.text)
                              ->type_name("TEXT");
    if (field.text == &QueryInputs::servico) servico = option;
  }
  options.wsdl = InstallationWsdlLocation();
  app.add_option("--wsdl", options.wsdl,
                 "Location of the service description (an http or https URL, or a file)")
      ->default_str(options.wsdl)
      ->type_name("URL");
  auto* json = app.add_flag("--json", options.json, "Write the reply as one JSON document");
  std::string csv_file;
  auto* csv = app.add_option("--csv", csv_file, "Run one query per row of a CSV file (- for stdin)")
                  ->type_name("FILE")
                  ->excludes(json);
  app.add_option("--jobs", options.jobs,
                 "With --csv: run N rows side by side, each on a connection of its own")
      ->type_name("N")
      ->check(CLI::Range(1, kMaxJobs))
      ->needs(csv)
      ->capture_default_str();
  app.add_flag("--listar-servicos", options.list_services,
               "REST: list the services of the postcard's contract (code and name, one a "
               "line; with --json a JSON list) and exit")
      ->excludes(csv);
  AddRestOptions(app, options.rest);
  AddStoreOptions(app, options.store);

  // CLI11's complaints quote the values given: cut, and their control characters shown.
  app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
    std::string text = CLI::FailureMessage::simple(failed, error);
    const std::string_view what = error.what();
    if (text.rfind(what, 0) == 0) text.replace(0, what.size(), EscapeMessage(Echoed(what)));
    return text;
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);  // prints the help, the version or the complaint
    return status == 0 ? kExitOk : kExitBadOption;
  }
  if (csv->count() > 0) options.csv = csv_file;
  auto complaint = FinishRestOptions(options.rest, environment);
  if (!complaint) complaint = FinishStoreOptions(options.store, environment);
  if (complaint) {
    std::cerr << kProgram << ": " << EscapeControlCharacters(*complaint)
              << "\nRun with --help for more information.\n";
    return kExitBadOption;
  }
  if (options.list_services && options.rest.choice.api != BackendApi::Rest) {
    std::cerr << kProgram << ": --listar-servicos needs --api rest"
              << "\nRun with --help for more information.\n";
    return kExitBadOption;
  }
  if (options.rest.choice.api == BackendApi::Rest && servico->count() == 0)
    options.query.servico = DefaultRestServices();
  for (const QueryField& field : QueryFields()) {
    if (auto complaint = CleanCepField(field, options.query.*field.text)) {
      std::cerr << kProgram << ": --" << EscapeControlCharacters(*complaint)
                << "\nRun with --help for more information.\n";
      return kExitBadOption;
    }
  }
  if (auto complaint = CheckQueryInputs(options.query)) {
    std::cerr << kProgram << ": " << EscapeControlCharacters(*complaint)
              << "\nRun with --help for more information.\n";
    return kExitBadOption;
  }
  return std::nullopt;
}

}  // namespace consulta::cli
