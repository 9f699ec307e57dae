/*
 * Parses the command line with CLI11 into CliOptions and writes every complaint about it to
 * stderr. ParseCommandLine registers one option per query field, then the description location,
 * output format, batch, REST and store options, and parses. Leftover arguments get suggestions of
 * close option names, or a list that leaves out their values, and other parse errors go to CLI11's
 * exit handling. After parsing it finishes the REST and store options against the environment,
 * fills in the REST services when none was given, and checks the postal codes and then the query
 * inputs as a whole. It returns an exit status to end with, or nothing when the run should go on.
 */
#include "cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <string_view>
#include <vector>

#include "consulta/echoed_value.h"
#include "consulta/installation_settings.h"
#include "consulta/joined.h"
#include "consulta/presentation/control_escapes.h"
#include "query_field_checks.h"
#include "record_fields.h"

namespace consulta::cli {
namespace {

constexpr const char* kProgram = "consulta-prazo-cli";

// The batch header names listed in the help, one per query field, taken from the same table that
// creates the options.
std::string CsvColumns() {
  std::vector<std::string_view> names;
  for (const QueryField& field : QueryFields()) names.push_back(field.csv_column);
  return Joined(names, ",");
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
      // The +1 keeps room for the comma that follows the name. With 59 characters on the line
      // after the comma, a 6-letter name reaches 66 and stays, while a 7-letter one reaches 67 and
      // starts a new line.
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

// The number of single-character insertions, deletions, substitutions and swaps of
// neighbours that turn `a` into `b`.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // A full (|a|+1) by (|b|+1) table in one vector: row i stands for the first i characters of a,
  // and column j for the first j characters of b.
  const std::size_t width = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * width);
  const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * width + j]; };
  // Turning a prefix into the empty string, or the empty string into a prefix, costs one edit per
  // character.
  for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
  for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      at(i, j) = std::min(
          {at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of neighbours: for "ab" against "ba", the cell two steps back plus one edit gives a
      // distance of 1, where substitutions alone give 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
    }
  }
  return at(a.size(), b.size());
}

std::string Footer() {
  // Wrapping the first literal in std::string makes each following + concatenate strings instead
  // of adding pointers. The column lists come from QueryFields and RecordFieldNames, and RestHelp
  // and StoreHelp are appended at the end.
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
             "like the long options, separated by \",\" or, as spreadsheets set to Brazilian\n"
             "Portuguese write them, by \";\" (the first of the two in the header decides):\n  ") +
         CsvColumns() +
         "\n"
         "in any order; a column left out takes the value of its option (by default the\n"
         "window's). Numbers in a batch also take the decimal comma (1,5). Every row is\n"
         "one query, all over one kept-alive connection; with --jobs N, N rows at a time\n"
         "over N connections. The output is CSV on standard\n"
         "output in the order of the input, one row per returned record: the inputs, then\n" +
         RecordColumns() +
         ", then erro_consulta: the message of a row that failed\n"
         "(the other rows go on), or the line saying that the service sent no result.\n"
         "So that a spreadsheet does not run the service's text as a formula, a cell that\n"
         "begins with =, +, -, @, a tab or a carriage return gets a ' in front, unless it\n"
         "is a plain number (an optional -, then digits, . and , only, e.g. -1,50).\n"
         "--separador ';' writes the output separated by \";\". A progress bar is drawn\n"
         "on standard error when it is a terminal, and a summary is written there at the\n"
         "end: \"200 linhas: 180 ok, 20 com erro do serviço, 0 falhas\". The first login\n"
         "that the REST API refuses stops the batch: the rows not yet started are written\n"
         "as not run, so that no more logins are tried. So does a token request that the\n"
         "API still refuses (HTTP 429) after the wait it asked for.\n"
         "\n"
         "With several services, the output of a query puts a line naming the service\n"
         "above the lines of each one: \"== 03220 SEDEX ==\"; in REST mode, with the name\n"
         "the contract's list gives it once the list is known (\"== 03140 SEDEX 12 CONTRATO\n"
         "AG ==\").\n"
         "\n"
         "When the service asks for credentials they are asked on the terminal (the\n"
         "password is not shown) if standard input is a terminal; otherwise the query\n"
         "fails saying so.\n"
         "\n"
         "Control characters in the service's text (in a message, a reply line or the\n"
         "credentials question) are shown as escapes such as \\x1b or \\r.\n"
         "\n"
         "Exit status, the same for one query and a batch:\n"
         "  0  every query was answered without a service error (the warnings 010 and 011\n"
         "     and answers from the quote store count as answered);\n"
         "  1  a query (a row of a batch) failed with no stored answer, a refused login\n"
         "     or refused token requests stopped the batch, or the output could not be\n"
         "     written (the message is on standard error);\n"
         "  2  a bad option, a postal code that is not 8 digits or an unusable or\n"
         "     unreadable CSV file, found before any query, or no access code for the REST\n"
         "     API; a CSV row whose postal code is none is written as failed, the others\n"
         "     still run, and the batch ends with 2;\n"
         "  3  every query was answered, but at least one record carries a service error\n"
         "     (or a query, a row of a batch, got no record at all).\n"
         "When several apply, 2 comes before 1 and 1 before 3.\n"
         "\n" +
         RestHelp() + StoreHelp();
}

// The long options of `app` close to `typed` ("--cep" gives --cep-origem and
// --cep-destino): those it begins, and those within a few edits of it.
std::vector<std::string> CloseOptions(const CLI::App& app, std::string_view typed) {
  std::vector<std::string> close;
  // Nothing long is a typing slip, and the distance costs its length times a name's.
  constexpr std::size_t kLongestSlip = 64;
  // About one edit for every four typed characters, and at least one: "--cep" (5 characters)
  // allows 1, and "--separator" (11 characters) allows 2.
  const std::size_t allowed = std::max<std::size_t>(1, typed.size() / 4);
  for (const CLI::Option* option : app.get_options()) {
    for (const std::string& name : option->get_lnames()) {
      const std::string long_name = "--" + name;
      // The prefix test needs more than the bare "--", which begins every option. Past
      // kLongestSlip characters, only the prefix test is tried.
      if ((typed.size() > 2 && long_name.rfind(typed, 0) == 0) ||
          (typed.size() <= kLongestSlip && EditDistance(typed, long_name) <= allowed))
        close.push_back(long_name);
    }
  }
  return close;
}

// For each unknown option left after parsing, the known ones it may stand for, in
// Portuguese on standard error. False when none comes close to any of them.
bool SuggestOptions(const CLI::App& app) {
  bool suggested = false;
  for (const std::string& argument : app.remaining()) {
    // Only long options get suggestions. When any suggestion is made, no other leftover argument
    // is reported.
    if (argument.rfind("--", 0) != 0) continue;
    // The name without any "=value", so a value typed with it is never echoed: "--cepp=123" is
    // looked up as "--cepp".
    const std::string typed = argument.substr(0, argument.find('='));
    const std::vector<std::string> close = CloseOptions(app, typed);
    if (close.empty()) continue;
    std::string names;
    // Joins the names as "a", "a ou b" or "a, b ou c, d".
    for (std::size_t i = 0; i < close.size(); ++i)
      names += (i == 0 ? "" : i + 1 == close.size() ? " ou " : ", ") + close[i];
    // Short: it is a name's beginning or a few edits from one.
    std::cerr << kProgram << ": opção desconhecida " << EscapeControlCharacters(typed)
              << "; quis dizer " << names << "?\n";
    suggested = true;
  }
  if (suggested) std::cerr << "Execute com --help para ver todas as opções.\n";
  return suggested;
}

// The parser's own complaint about arguments left over would repeat every one of them,
// the value given to a mistyped option among them (a password, perhaps): only the
// options are named, without their values.
void UnexpectedArguments(const CLI::App& app) {
  std::string options;
  std::size_t values = 0;
  for (const std::string& argument : app.remaining()) {
    // Anything that starts with '-' counts as an option and is named only up to its '=';
    // everything else is counted but not shown.
    if (argument.rfind('-', 0) == 0)
      options += " " + EscapeControlCharacters(Echoed(argument.substr(0, argument.find('='))));
    else
      ++values;
  }
  std::cerr << kProgram << ": ";
  if (!options.empty()) std::cerr << "unknown option(s):" << options;
  if (!options.empty() && values > 0) std::cerr << "; ";
  if (values > 0) std::cerr << values << " argument(s) not expected (not shown)";
  std::cerr << "\nRun with --help for more information.\n";
}

}  // namespace

// Returns nothing when the run goes on with `options` filled in. It returns kExitOk after --help
// or --version, and kExitBadOption after a complaint that is already on stderr.
std::optional<int> ParseCommandLine(int argc, const char* const* argv, CliOptions& options,
                                    const EnvironmentLookup& environment) {
  CLI::App app{
      "Asks the price-and-deadline service of the Correios for the price and delivery time "
      "of a parcel, like the window's \"Consultar\" button.",
      kProgram};
  app.footer(Footer());
  app.set_version_flag("--version", std::string(kProgram) + " " + ConsultaVersion());

  // The defaults are set before the options are added, so default_str shows them in --help and a
  // field left out of the command line keeps them.
  options.query = DefaultQueryInputs();
  CLI::Option* servico = nullptr;
  for (const QueryField& field : QueryFields()) {
    CLI::Option* option = app.add_option("--" + std::string(field.option),
                                         options.query.*field.text, std::string(field.help))
                              ->default_str(options.query.*field.text)
                              ->type_name("TEXT");
    // Kept so that the code after parsing can tell whether --servico was given.
    if (field.text == &QueryInputs::servico) servico = option;
  }
  options.wsdl = InstallationWsdlLocation();
  app.add_option("--wsdl", options.wsdl,
                 "Location of the service description (an http or https URL, or a file)")
      ->default_str(options.wsdl)
      ->type_name("URL");
  OutputFormatOptions format(app, "Write the reply as one JSON document");
  std::string csv_file;
  // The --csv option goes through the format options; the pointer it returns is what --jobs and
  // --separador require, and what the count after parsing reads.
  auto* csv = format.TakeCsvOption(
      app.add_option("--csv", csv_file, "Run one query per row of a CSV file (- for stdin)")
          ->type_name("FILE"));
  app.add_option("--jobs", options.jobs,
                 "With --csv: run N rows side by side, each on a connection of its own")
      ->type_name("N")
      ->check(CLI::Range(1, kMaxJobs))
      ->needs(csv)
      ->capture_default_str();
  // The separator is parsed as a one-character string so that IsMember can check it; its first
  // character goes back into options after parsing.
  std::string separator(1, options.separator);
  app.add_option("--separador", separator,
                 "With --csv: the separator of the output, \",\" or \";\" (as spreadsheets set "
                 "to Brazilian Portuguese write it)")
      ->type_name("SEP")
      ->check(CLI::IsMember({",", ";"}))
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
    // Only a message that starts with the error's own text is changed: that part goes through
    // Echoed and escaping, and the rest of CLI11's text stays as it is.
    if (text.rfind(what, 0) == 0) text.replace(0, what.size(), EscapeMessage(Echoed(what)));
    return text;
  });
  try {
    app.parse(argc, argv);
  } catch (const CLI::ExtrasError&) {
    // With no close option names to suggest, the leftovers are reported in a way that hides their
    // values.
    if (!SuggestOptions(app)) UnexpectedArguments(app);
    return kExitBadOption;
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);  // prints the help, the version or the complaint
    return status == 0 ? kExitOk : kExitBadOption;
  }
  options.format = format.Picked();
  // The batch is set only when --csv appeared on the command line, whatever csv_file holds.
  if (csv->count() > 0) options.csv = csv_file;
  // Never empty: the default has one character, and IsMember accepts only "," or ";".
  options.separator = separator.front();
  auto complaint = FinishRestOptions(options.rest, environment);
  // The store options are finished only when the REST options raised no complaint, so at most one
  // complaint is printed.
  if (!complaint) complaint = FinishStoreOptions(options.store, environment);
  if (complaint) {
    std::cerr << kProgram << ": " << EscapeControlCharacters(*complaint)
              << "\nRun with --help for more information.\n";
    return kExitBadOption;
  }
  if (options.list_services && !ListsContractServices(options.rest.choice.api)) {
    std::cerr << kProgram << ": --listar-servicos needs --api rest"
              << "\nRun with --help for more information.\n";
    return kExitBadOption;
  }
  // In product-list modes an unset --servico takes the REST defaults instead of the field's
  // default; a value that was given is kept, even if it equals the default text.
  if (UsesProductList(options.rest.choice.api) && servico->count() == 0)
    options.query.servico = DefaultRestServices();
  for (const QueryField& field : QueryFields()) {
    // Each field is handed by reference to CleanCepField; the first field that fails stops the
    // parse.
    if (auto complaint = CleanCepField(field, options.query.*field.text)) {
      std::cerr << kProgram << ": --" << EscapeControlCharacters(*complaint)
                << "\nRun with --help for more information.\n";
      return kExitBadOption;
    }
  }
  // Checks the inputs as a whole, and runs only after every postal code has passed.
  if (auto complaint = CheckQueryInputs(options.query)) {
    std::cerr << kProgram << ": " << EscapeControlCharacters(*complaint)
              << "\nRun with --help for more information.\n";
    return kExitBadOption;
  }
  return std::nullopt;
}

}  // namespace consulta::cli
