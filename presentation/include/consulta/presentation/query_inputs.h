// The query's inputs as the window's controls hold them, and their conversion into
// the parcel query.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "consulta/parcel_query.h"
#include "consulta/postal_code.h"  // CepDigits, which the front ends send postal codes through

namespace consulta {

// Texts as the controls hold them (UTF-8). servico and formato are the selected items
// ("40010 SEDEX Varejo", "1 Caixa/Pacote"); their code is the text up to the first
// space, or the whole text when it has none. The postal codes are their 8-character
// readings.
struct QueryInputs {
  std::string servico;
  std::string cep_origem;
  std::string cep_destino;
  std::string peso;
  std::string formato;
  std::string comprimento;
  std::string altura;
  std::string largura;
  std::string diametro;
  std::string mao_propria;
  std::string valor_declarado;
  std::string aviso_recebimento;
};

// The text up to, not including, its first space.
std::string CodeOfItem(const std::string& item);

// The number of the item's code, the one a record's Codigo gives ("03220 SEDEX" is
// 3220); nullopt unless the code is one to nine digits and nothing else.
std::optional<int32_t> ItemCodeNumber(const std::string& item);

// "<name>: '<text>' is not a postal code of 8 digits".
std::string CepComplaint(std::string_view name, std::string_view text);

// Characters any one input may have: far more than any real code, number or postal
// code has, and few enough that a file pasted by mistake is refused naming its input
// instead of being sent.
inline constexpr std::size_t kMaxInputCharacters = 256;
// "<name>: an input of N characters, more than the 256 accepted" for a text over
// kMaxInputCharacters characters (UTF-8); nullopt for any other.
std::optional<std::string> OverLongInput(std::string_view name, std::string_view text);

// Builds the query: the service and format codes from the two lists, then the other
// inputs in the window's order (aviso_recebimento, valor_declarado, mao_propria,
// diametro, largura, altura, comprimento, peso, cep_destino, cep_origem). A number is
// accepted when it converts with any of the given separators ("." when none is
// given); the first one that does not throws EConvertError naming its text. peso and
// the postal codes pass unchanged; the query has no posting date. Before all that, an
// over-long input (OverLongInput) throws EConvertError naming the first one, in the
// order of the members of QueryInputs.
ParcelQuery ConvertQueryInputs(const QueryInputs& inputs,
                               std::span<const std::string> decimal_separators);

}  // namespace consulta
