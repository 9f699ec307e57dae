/*
 * Turns the text inputs of a query into a ParcelQuery. Every input's length is checked first. Then
 * the service and format items are cut to their codes, and the dimensions and declared value are
 * read as numbers under the accepted decimal separators. Weight, postal codes and the S/N flags
 * pass through as text.
 */
#include "consulta/presentation/query_inputs.h"

#include <utility>

#include "consulta/echoed_value.h"
#include "consulta/errors.h"
#include "consulta/presentation/myunit.h"
#include "consulta/presentation/number_conversion.h"
#include "consulta/presentation/query_fields.h"

namespace consulta {

namespace {

// Each separator except the last is tried with its failure swallowed, so only the last one's error
// reaches the caller. With {",", "."}, "1.5" fails under "," and then reads as 1.5 under ".". An
// empty list means ".".
double ConvertNumber(const std::string& text, std::span<const std::string> decimal_separators) {
  if (decimal_separators.empty()) return TextToFloat(text, ".");
  for (std::size_t i = 0; i + 1 < decimal_separators.size(); ++i) {
    try {
      return TextToFloat(text, decimal_separators[i]);
    } catch (const EConvertError&) {
      // try the next separator; the last one reports the failure
    }
  }
  return TextToFloat(text, decimal_separators.back());
}

}  // namespace

std::string CepComplaint(std::string_view name, std::string_view text) {
  return std::string(name) + ": '" + Echoed(text) + "' is not a postal code of 8 digits";
}

std::optional<std::string> OverLongInput(std::string_view name, std::string_view text) {
  if (text.size() <= kMaxInputCharacters) return std::nullopt;  // bytes bound characters
  std::size_t characters = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so "ção" is five bytes but
  // three characters.
  for (const char c : text)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++characters;
  if (characters <= kMaxInputCharacters) return std::nullopt;
  return std::string(name) + ": an input of " + std::to_string(characters) +
         " characters, more than the " + std::to_string(kMaxInputCharacters) + " accepted";
}

std::string CodeOfItem(const std::string& item) { return item.substr(0, item.find(' ')); }

// At most nine digits, so the number stays below the int32 limit. An empty code or any non-digit
// gives nullopt, which then matches no reply record.
std::optional<int32_t> ItemCodeNumber(const std::string& item) {
  const std::string code = CodeOfItem(item);
  if (code.empty() || code.size() > 9) return std::nullopt;
  int32_t number = 0;
  for (const char c : code) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

// Every input's length is checked before anything converts, so an over-long input is reported as
// such rather than as a bad number.
ParcelQuery ConvertQueryInputs(const QueryInputs& inputs,
                               std::span<const std::string> decimal_separators) {
  // Named by their JSON keys, which are the names of the members of QueryInputs.
  for (const QueryField& field : QueryFields())
    if (std::optional<std::string> complaint = OverLongInput(field.json_key, inputs.*field.text))
      throw EConvertError(*complaint);

  ParcelQuery query;
  query.service_codes = CodeOfItem(inputs.servico);
  query.format = TextToIntOrZero(CodeOfItem(inputs.formato));

  query.receipt_notice = inputs.aviso_recebimento;
  // The numbers convert in this order, declared value first and length last. The first one that
  // fails ends the conversion with its EConvertError, which quotes the text but not the field.
  query.declared_value = ConvertNumber(inputs.valor_declarado, decimal_separators);
  query.own_hand = inputs.mao_propria;
  query.dimensions.diameter = ConvertNumber(inputs.diametro, decimal_separators);
  query.dimensions.width = ConvertNumber(inputs.largura, decimal_separators);
  query.dimensions.height = ConvertNumber(inputs.altura, decimal_separators);
  query.dimensions.length = ConvertNumber(inputs.comprimento, decimal_separators);
  query.weight_kg = inputs.peso;
  query.destination_cep = inputs.cep_destino;
  query.origin_cep = inputs.cep_origem;
  return query;
}

}  // namespace consulta
