// The window's default query: the items of its four lists with the item each starts
// on, and the initial content of every input. The window builds its controls from
// these; the command line takes its options' defaults and choices from them.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "consulta/presentation/query_inputs.h"

namespace consulta {

// One of the window's lists: its items (UTF-8) and the one selected at the start.
struct QueryList {
  std::span<const std::string_view> items;
  std::size_t selected;

  std::string_view SelectedItem() const { return items[selected]; }
};

const QueryList& ServicoList();           // "40010 SEDEX Varejo", ...; the first
const QueryList& FormatoList();           // "1 Caixa/Pacote", ...; the first
const QueryList& MaoPropriaList();        // "S", "N"; N
const QueryList& AvisoRecebimentoList();  // "S", "N"; N

// Every input at the window's initial content: the lists at their selected item
// ("40010 SEDEX Varejo", "1 Caixa/Pacote"), the text boxes and postal codes at theirs.
QueryInputs InitialQueryInputs();

}  // namespace consulta
