// The fields of the parcel query, one row each, with every name a field goes by: the
// typed query's member, the contract's parameter it fills, the command line's option,
// its CSV column, its JSON key and the window's label. The command line's options and
// CSV columns, the JSON and CSV outputs (query, batch, history), the window's labels
// and history columns and the manual page's option list take their names from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "consulta/parcel_query.h"
#include "consulta/presentation/query_inputs.h"

namespace consulta {

// A field's value in the typed query: a text, a whole number or a number.
using QueryFieldValue = std::variant<std::string, int32_t, double>;

struct QueryField {
  std::string_view name;           // the member of ParcelQuery ("receipt_notice")
  std::string_view parameter;      // the contract's parameter it fills ("sCdAvisoRecebimento")
  std::string_view option;         // the command line's long option, without dashes
  std::string_view csv_column;     // its column in a batch and in the CSV outputs
  std::string_view json_key;       // its key in the JSON outputs
  std::string_view label;          // the window's label of its control
  std::string_view heading;        // its heading where the window shows it as a column
  std::string QueryInputs::*text;  // the window's text of it
  QueryFieldValue (*value)(const ParcelQuery& query);  // its value in the typed query
  std::string help;                                    // the command line's --help line
};

// Every field a front end takes. The posting date is not among them: no front end
// takes one.
inline constexpr std::size_t kQueryFieldCount = 12;

// In the order of the window's controls.
const std::array<QueryField, kQueryFieldCount>& QueryFields();

// The row of the field held in that member of QueryInputs.
const QueryField& FieldOf(std::string QueryInputs::*text);

// The row of the CSV column of that name, or nullptr.
const QueryField* FindCsvColumn(std::string_view name);

// A value as text: a text as it is, a number in its shortest exact decimal form.
std::string QueryFieldText(const QueryFieldValue& value);

}  // namespace consulta
