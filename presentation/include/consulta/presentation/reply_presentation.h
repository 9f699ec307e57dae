// The lines that the reply of one query adds to the result log, and the fixed table
// of the service's error codes with their Portuguese explanations.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "consulta/contract.h"

namespace consulta {

// The line written after the result heading when the call returns no record at all.
extern const std::string kNoResultLine;

// The explanation of an error code, compared exactly (no trimming, no numeric
// comparison), or nullptr when the table has no row for it. Each explanation begins
// with a space.
const std::string* ErrorCodeExplanation(std::string_view code);

// Whether a record's Valor holds a price: any digit other than 0. A record in error may
// still quote a real one (restricted delivery areas answer 010 or 011 with price and
// deadline).
bool HoldsPrice(std::string_view valor);

// Appends the lines of one record, as ReplyLines gives them for a reply of that record
// alone.
void AppendReplyLines(const cServico& servico, std::vector<std::string>& lines);

// The lines of a reply, UTF-8, in the order of its Servicos: for a record whose Erro is
// exactly "0" its ten value lines, otherwise its error line ("Erro MsgErro"); then, when
// the code is in the table, "Erro código:" + code + explanation; a record in error whose
// Valor holds a digit other than 0 then gets its ten value lines as well. Null entries of
// the array yield no lines.
std::vector<std::string> ReplyLines(const cResultado& resultado);

}  // namespace consulta
