// The parcel query as REST query strings and batch bodies, and the REST items
// merged back into one cServico per product code.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "consulta/contract.h"
#include "consulta/parcel_query.h"
#include "consulta/rest_service.h"
#include "rest/rest_reply_reader.h"

namespace consulta::rest {

// One product of a query, at its 1-based position in the list asked (nuRequisicao).
struct ParcelItem {
  std::string product;  // five digits
  int position = 1;
  std::vector<std::string> additional_services = {};  // codes, "001", "002", "019"/"064"
  // Services the product cannot go without, added although the query did not ask.
  std::vector<std::string> added_mandatory = {};
  // Services left out because a mandatory one excludes them, with that one's code.
  std::vector<std::pair<std::string, std::string>> dropped = {};
  // Services added because a chosen one requires them, with that one's code.
  std::vector<std::pair<std::string, std::string>> added_required = {};
  // Why the item is not sent at all (a declared value out of the product's range): the
  // record's error. Empty when it is sent.
  std::string refusal = {};
};

// What every product of a query shares. Texts as the API takes them; the dimensions
// and the declared value are empty when the query does not send them.
struct Parcel {
  std::string cep_origem;
  std::string cep_destino;
  std::string weight_grams;  // psObjeto
  std::string object_type;   // tpObjeto: 1 envelope, 2 package, 3 roll
  std::string length, width, height, diameter;
  std::string declared_value;  // vlDeclarado
  double declared_amount = 0;  // the same, as a number (0 when not sent)
  std::vector<ParcelItem> items;
};

// A query of CalcPrecoPrazo / CalcPreco. Throws EConvertError naming an input that the
// API cannot take (a product code, weight, format or number).
Parcel MapPriceQuery(const ParcelQuery& query, const RestSettings& settings);
// A query of CalcPrazo: the product codes and the postal codes.
Parcel MapDeadlineQuery(const ParcelQuery& query);

// "03220,3298" as {"03220", "03298"}; blanks around a code ignored.
std::vector<std::string> ProductCodes(std::string_view list);
// A weight in kg, written with one of the separators, as whole grams rounded up.
std::string WeightGrams(std::string_view text, const std::vector<std::string>& separators);
// "80" for a whole number, else kNumberDecimals decimals after ".".
std::string RestNumber(double value, std::string_view input_name);
// A dimension in whole centimetres, rounded up ("10.2" as "11").
std::string WholeCentimetres(double value, std::string_view input_name);
// The DR of a contract as the number the API takes; EConvertError when it is missing or
// not a number.
int DrNumber(const RestSettings& settings);
// What a product takes when the API cannot say: the declared-value service the
// settings' products give, else that of kKnownProductServices (064 for a product it
// does not list), and the table's mandatory service.
ProductAdditionalServices KnownAdditionalServices(const RestSettings& settings,
                                                  std::string_view product);
// The item's declared-value service replaced by the product's own; the services the
// product cannot go without added (noted in added_mandatory); those a mandatory service
// excludes left out (noted in dropped); and, with kAddRequiredServices, those a chosen
// service requires added when neither they nor their substitutes are there (noted in
// added_required). A declared value outside the product's range makes the item's
// refusal.
void ApplyAdditionalServices(ParcelItem& item, const ProductAdditionalServices& services,
                             double declared_amount = 0);
// "R$ 10.000,50".
std::string Reais(double amount);
// Whether a deadline note says nothing beyond the deadline (kRoutineDeadlineMessages).
bool IsRoutineDeadlineMessage(std::string_view message);
// A postal code as the API takes it: its 8 digits when it reads as one (CepDigits),
// else the text without the blanks around it (the API answers its own error).
std::string ApiCep(std::string_view text);
// "Serviço adicional obrigatório 016 incluído." for the services added; empty for none.
std::string AddedServicesNote(const std::vector<std::string>& added);
// "Produto 04014 não consta dos serviços do contrato." appended to the record's obsFim
// (the note the front ends print).
void NoteProductOutsideContract(cServico& record, std::string_view product);
// The note of a price asked without a contract (none set, none in the token's reply):
// the counter's price, appended to the record's obsFim.
void NoteCounterPrice(cServico& record);
inline constexpr std::string_view kCounterPriceNote =
    "Preço de balcão: nenhum contrato (nuContrato, nuDR) foi enviado.";

// "/preco/v1/nacional/03220?cepOrigem=...", "/prazo/v1/nacional/03220?...".
std::string PriceQueryTarget(const Parcel& parcel, const ParcelItem& item,
                             const RestSettings& settings);
std::string DeadlineQueryTarget(const Parcel& parcel, const ParcelItem& item);
// Batch bodies of the POSTs to "/preco/v1/nacional" and "/prazo/v1/nacional".
std::string PriceBatchBody(const Parcel& parcel, std::span<const ParcelItem> items,
                           const RestSettings& settings, std::string_view batch_id);
std::string DeadlineBatchBody(const Parcel& parcel, std::span<const ParcelItem> items,
                              std::string_view batch_id);
// What names the price and deadline requests of the item: the base URL, the postcard and
// every parameter the item goes out with, built as the requests are, the same whether it
// goes in a GET or in a batch POST (its request number and the batch id left out).
std::string ItemIdentity(const Parcel& parcel, const ParcelItem& item,
                         const RestSettings& settings);

// One record from the price and deadline items of a product (either may be null when
// the operation does not ask for it).
cServico MergeRecord(const ParcelItem& item, const PriceItem* price, const DeadlineItem* deadline);
// "ERP-049: text" as Erro "ERP-049" and MsgErro "text"; other texts as "ERP" and the
// whole text; an empty text as "0" and "".
void SplitItemError(std::string_view text, cServico& record);

}  // namespace consulta::rest
