// The command line's checks of the query's inputs: the window's lists allow only some
// texts, its postal-code inputs only digits. The fields themselves, their options and
// CSV columns are the query's field table (consulta/presentation/query_fields.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "consulta/presentation/query_fields.h"

namespace consulta::cli {

// Every input at the window's default; a list input holds its selected item's code
// ("40010", "1").
QueryInputs DefaultQueryInputs();

// Checks a text against the choices that the window's lists allow for that field
// (formato 1, 2 or 3; mao-propria and aviso-recebimento S or N; service codes without
// blanks), and any field against the length an input may have (OverLongInput). Returns
// the complaint, or nullopt when the text is acceptable. Free-text fields accept any
// text of that length: their numbers are checked by the conversion.
std::optional<std::string> CheckFieldText(const QueryField& field, std::string_view text);

// A postal code field (cep-origem, cep-destino) reduced to its 8 digits (CepDigits);
// the complaint naming the field when it holds anything else or is over-long. Other
// fields are left as they are.
std::optional<std::string> CleanCepField(const QueryField& field, std::string& text);

// CheckFieldText for every field of the inputs; the first complaint, or nullopt.
std::optional<std::string> CheckQueryInputs(const QueryInputs& inputs);

}  // namespace consulta::cli
