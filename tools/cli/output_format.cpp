/*
 * Registers --json at construction and keeps the CSV option handed over later, so that Picked can
 * read both options' counts once parsing is done.
 */
#include "output_format.h"

#include <CLI/CLI.hpp>

namespace consulta::cli {

OutputFormatOptions::OutputFormatOptions(CLI::App& app, const std::string& json_help)
    : json_(app.add_flag("--json", json_requested_, json_help)) {}

CLI::Option* OutputFormatOptions::TakeCsvOption(CLI::Option* csv) {
  csv_ = csv->excludes(json_);
  return csv_;
}

OutputFormat OutputFormatOptions::Picked() const {
  if (json_->count() > 0) return OutputFormat::Json;
  // csv_ stays null until TakeCsvOption is called, so without a CSV option only Json or Lines can
  // come out.
  if (csv_ != nullptr && csv_->count() > 0) return OutputFormat::Csv;
  return OutputFormat::Lines;
}

}  // namespace consulta::cli
