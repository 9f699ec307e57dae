// How a run of the command line writes its answer, picked from its options in one place
// for the query, the batch and the history alike.
#pragma once

#include <string>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace consulta::cli {

// The reply's lines (the default), one JSON document, or CSV rows.
enum class OutputFormat { Lines, Json, Csv };

// The options that pick the format: --json, and the option that asks for CSV (the
// history's flag, or the query's batch file: a batch writes CSV).
class OutputFormatOptions {
 public:
  // Adds --json to `app` with that help. Add the CSV option next, and hand it to
  // TakeCsvOption. The object must outlive the parsing.
  OutputFormatOptions(CLI::App& app, const std::string& json_help);
  OutputFormatOptions(const OutputFormatOptions&) = delete;
  OutputFormatOptions& operator=(const OutputFormatOptions&) = delete;
  // Makes `csv` the option that asks for CSV; it excludes --json. Returns it.
  CLI::Option* TakeCsvOption(CLI::Option* csv);
  // Once the arguments are parsed: the format they ask for.
  OutputFormat Picked() const;

 private:
  bool json_requested_ = false;
  CLI::Option* json_ = nullptr;
  CLI::Option* csv_ = nullptr;
};

}  // namespace consulta::cli
