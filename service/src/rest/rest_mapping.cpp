// Arguments to REST requests and REST items to cServico records.
#include "rest/rest_mapping.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

#include "consulta/errors.h"
#include "consulta/postal_code.h"
#include "consulta/text.h"
#include "rest/rest_choices.h"
#include "rest/token_client.h"

namespace consulta::rest {
namespace {

using nlohmann::json;

using ascii::IsDigit;
using ascii::IsYes;
constexpr auto Trim = ascii::TrimBlanks;

// Appends "?name=value" for the first parameter and "&name=value" after it; value bytes other than
// letters, digits and "-._~" become %XX in upper-case hex, so "a b" gives "a%20b". The name is
// appended as given.
void AppendQuery(std::string& target, std::string_view name, std::string_view value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  target += target.find('?') == std::string::npos ? '?' : '&';
  target += name;
  target += '=';
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      target += c;
    } else {
      target += '%';
      target += kHex[byte >> 4];
      target += kHex[byte & 15];
    }
  }
}

// Builds one product's parameter object, used alike for the price GET's query, the batch POST body
// and the item identity. Dimensions and declared value appear only when set, and nuRequisicao is
// the position as text; a contract adds nuContrato and nuDR, where DrNumber throws on a bad DR.
json ProductParameters(const Parcel& parcel, const ParcelItem& item, const RestSettings& settings) {
  json entry = {{"coProduto", item.product},       {"nuRequisicao", std::to_string(item.position)},
                {"cepOrigem", parcel.cep_origem},  {"cepDestino", parcel.cep_destino},
                {"psObjeto", parcel.weight_grams}, {"tpObjeto", parcel.object_type}};
  const std::pair<const char*, const std::string*> numbers[] = {
      {"comprimento", &parcel.length},
      {"largura", &parcel.width},
      {"altura", &parcel.height},
      {"diametro", &parcel.diameter},
      {"vlDeclarado", &parcel.declared_value}};
  for (const auto& [name, value] : numbers)
    if (!value->empty()) entry[name] = *value;
  if (!item.additional_services.empty()) {
    json services = json::array();
    for (const auto& code : item.additional_services) {
      // kBatchAdditionalServicesForm picks the list's shape: ["001"] or [{"coServAdicional":
      // "001"}].
      if (kBatchAdditionalServicesForm == AdditionalServicesForm::CodeObjects)
        services.push_back({{"coServAdicional", code}});
      else
        services.push_back(code);
    }
    entry["servicosAdicionais"] = std::move(services);
  }
  if (!settings.contract.empty()) {
    entry["nuContrato"] = settings.contract;
    entry["nuDR"] = DrNumber(settings);
  }
  return entry;
}

const std::string* AdditionalPrice(const PriceItem& price, std::string_view code) {
  for (const auto& [service, value] : price.additional)
    if (service == code) return &value;
  return nullptr;
}

std::string MoneyOrZero(const std::string& value) { return value.empty() ? "0,00" : value; }

// "2026-10-06" of "2026-10-06T23:59:59" when it is a date; else empty.
std::string DateOf(std::string_view date_time) {
  // The first ten characters must be digits with "-" at offsets 4 and 7, and anything after them
  // must start with "T": "2026-10-06 12:00" and "06/10/2026" both give empty, as does a shorter
  // text at the size check.
  const std::string_view date = date_time.substr(0, 10);
  for (std::size_t i = 0; i < date.size(); ++i)
    if (i == 4 || i == 7 ? date[i] != '-' : !IsDigit(date[i])) return {};
  if (date.size() != 10 || (date_time.size() > 10 && date_time[10] != 'T')) return {};
  return std::string(date);
}

}  // namespace

// Reads the trimmed DR as a whole decimal number: empty text, a "+" sign, trailing text, overflow
// or a negative value throws; " 20 " gives 20.
int DrNumber(const RestSettings& settings) {
  const std::string_view dr = Trim(settings.dr);
  int value = 0;
  const auto [end, ec] = std::from_chars(dr.data(), dr.data() + dr.size(), value);
  if (dr.empty() || ec != std::errc() || end != dr.data() + dr.size() || value < 0)
    throw EConvertError("'" + settings.dr + "' is not a valid DR number (required with contract " +
                        settings.contract + ")");
  return value;
}

// Splits on commas and left-pads each trimmed code of one to five digits to five: "4014, 3298"
// gives "04014" and "03298". An empty list, a stray comma or a six-digit code throws; duplicates
// are kept.
std::vector<std::string> ProductCodes(std::string_view list) {
  std::vector<std::string> codes;
  for (;;) {
    const std::size_t comma = list.find(',');
    const std::string_view code = Trim(list.substr(0, comma));
    const bool digits = std::all_of(code.begin(), code.end(), IsDigit);
    if (code.empty() || code.size() > 5 || !digits)
      throw EConvertError("'" + std::string(code) +
                          "' is not a product code of the REST API (nCdServico)");
    codes.push_back(std::string(5 - code.size(), '0') + std::string(code));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return codes;
}

// Accepts digits with at most one separator, tried in the configured order with empty ones
// skipped; any other character, inner blanks included, throws. With ",": "1,5" gives whole 1 and
// fraction 5, so 1000 + 500 = 1500 grams; ",25" gives 250 and "2," gives 2000.
std::string WeightGrams(std::string_view text, const std::vector<std::string>& separators) {
  const auto refuse = [&] {
    return EConvertError("'" + std::string(text) + "' is not a valid weight in kg (nVlPeso)");
  };
  std::string_view rest = Trim(text);
  std::string whole;
  std::string fraction;
  bool separated = false;
  while (!rest.empty()) {
    if (IsDigit(rest.front())) {
      (separated ? fraction : whole) += rest.front();
      rest.remove_prefix(1);
      continue;
    }
    const auto separator = std::find_if(
        separators.begin(), separators.end(),
        [&](const std::string& s) { return !s.empty() && rest.substr(0, s.size()) == s; });
    if (separated || separator == separators.end()) throw refuse();
    separated = true;
    rest.remove_prefix(separator->size());
  }
  if (whole.empty() && fraction.empty()) throw refuse();
  // Leading zeros go before the nine-digit bound, so the product with 1000 below stays far inside
  // long long; all zeros leave it empty, read as 0.
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.size() > 9) throw refuse();
  long long grams = whole.empty() ? 0 : std::stoll(whole) * 1000;
  // Only the first three fraction digits count, as 100, 10 and 1 gram; "0.0004" makes 0 here and 1
  // after the rounding below.
  for (std::size_t i = 0; i < 3; ++i)
    grams += (i < fraction.size() ? fraction[i] - '0' : 0) * (i == 0 ? 100 : i == 1 ? 10 : 1);
  // Rounded up to a whole gram.
  if (fraction.size() > 3 && fraction.find_first_not_of('0', 3) != std::string::npos) ++grams;
  return std::to_string(grams);
}

std::string RestNumber(double value, std::string_view input_name) {
  if (!std::isfinite(value) || std::fabs(value) >= 1e12)
    throw EConvertError("The value of " + std::string(input_name) + " is not a valid number");
  char buffer[64];
  const bool whole = value == std::floor(value);
  const auto [end, ec] =
      whole ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 0)
            : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                            kNumberDecimals);
  std::string text(buffer, ec == std::errc() ? end : buffer);
  if (text == "-0") text = "0";
  return text;
}

// Rounds up to whole centimetres after taking 1e-9 off: 10.2 gives 11, 10.0000000001 gives 10. A
// NaN or infinity goes to RestNumber only to be refused under the input's name.
std::string WholeCentimetres(double value, std::string_view input_name) {
  if (!std::isfinite(value)) return RestNumber(value, input_name);  // refused there
  // A value a rounding error above a whole number is that number.
  const double whole = std::ceil(value - 1e-9);
  return RestNumber(whole, input_name);
}

// Starts from 064 with no mandatory service, lets the product's kKnownProductServices entry set
// the declared-value code and its mandatory service, then lets each settings.products entry for it
// that names a service override that code, the last one winning. Nothing else is filled in.
ProductAdditionalServices KnownAdditionalServices(const RestSettings& settings,
                                                  std::string_view product) {
  ProductAdditionalServices services;
  services.declared_value = kPacDeclaredValue;
  for (const auto& known : kKnownProductServices) {
    if (known.product != product) continue;
    services.declared_value = known.declared_value;
    if (!known.mandatory.empty()) services.mandatory.emplace_back(known.mandatory);
  }
  for (const auto& listed : settings.products)
    if (listed.code == product && !listed.declared_value_service.empty())
      services.declared_value = listed.declared_value_service;
  return services;
}

// Adjusts one item's additional services in this order: declared-value codes are swapped for the
// product's own, mandatory services are added, services a mandatory one excludes are removed,
// required services are added, and the declared amount is checked against its limits. The first
// three changes are recorded for MergeRecord's notes.
void ApplyAdditionalServices(ParcelItem& item, const ProductAdditionalServices& services,
                             double declared_amount) {
  auto& codes = item.additional_services;
  const auto has = [&codes](std::string_view code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  const auto rule_of = [&services](std::string_view code) -> const AdditionalServiceRule* {
    for (const auto& rule : services.rules)
      if (rule.code == code) return &rule;
    return nullptr;
  };
  bool declares = false;
  for (auto& code : codes) {
    const bool declared =
        std::find(std::begin(kDeclaredValueServices), std::end(kDeclaredValueServices), code) !=
        std::end(kDeclaredValueServices);
    // Any of 019, 064 or 065 becomes this product's declared-value code, so an item of 03298 given
    // 019 sends 064; declares remembers that one was asked for.
    if (declared && !services.declared_value.empty()) code = services.declared_value;
    declares = declares || declared;
  }
  for (const auto& mandatory : services.mandatory) {
    if (has(mandatory)) continue;
    codes.push_back(mandatory);
    item.added_mandatory.push_back(mandatory);
  }
  // What a mandatory service excludes cannot be sent beside it.
  std::vector<std::pair<std::string, std::string>> excluded;  // code, by
  for (const auto& mandatory : services.mandatory)
    if (const AdditionalServiceRule* rule = rule_of(mandatory))
      for (const auto& code : rule->excluded)
        if (std::find(services.mandatory.begin(), services.mandatory.end(), code) ==
            services.mandatory.end())
          excluded.emplace_back(code, mandatory);
  const auto excluded_by = [&excluded](std::string_view code) -> const std::string* {
    for (const auto& [out, by] : excluded)
      if (out == code) return &by;
    return nullptr;
  };
  for (auto it = codes.begin(); it != codes.end();) {
    if (const std::string* by = excluded_by(*it)) {
      item.dropped.emplace_back(*it, *by);
      it = codes.erase(it);
    } else {
      ++it;
    }
  }
  // What a chosen service requires, unless its substitute is there; what is added may
  // require more, so until nothing more is added.
  for (std::size_t at = 0; kAddRequiredServices && at < codes.size(); ++at) {
    const AdditionalServiceRule* rule = rule_of(codes[at]);
    if (!rule) continue;
    for (const auto& [required, substitute] : rule->required) {
      if (has(required) || (!substitute.empty() && has(substitute)) || excluded_by(required))
        continue;
      item.added_required.emplace_back(required, codes[at]);
      codes.push_back(required);
    }
  }
  // Checked only when a declared-value code was among the item's and the amount is positive; the
  // codes stay as they are. With only a minimum of 24.50 and an amount of 10, the refusal ends "R$
  // 10,00 não permitido para o produto 03298: aceito a partir de R$ 24,50."
  if (declares && declared_amount > 0) {
    const bool below = services.declared_min && declared_amount < *services.declared_min;
    const bool above = services.declared_max && declared_amount > *services.declared_max;
    if (below || above) {
      std::string range;
      if (services.declared_min && services.declared_max)
        range =
            "aceito entre " + Reais(*services.declared_min) + " e " + Reais(*services.declared_max);
      else if (services.declared_min)
        range = "aceito a partir de " + Reais(*services.declared_min);
      else
        range = "aceito até " + Reais(*services.declared_max);
      item.refusal = "Valor declarado " + Reais(declared_amount) +
                     " não permitido para o produto " + item.product + ": " + range + ".";
    }
  }
}

// Rounds to whole cents, groups thousands with "." and writes cents after ",": 1234567.891 gives
// 123456789 cents and "R$ 1.234.567,89"; a negative amount gets "-" before "R$".
std::string Reais(double amount) {
  const long long cents = std::llround(amount * 100);
  std::string whole = std::to_string(std::llabs(cents) / 100);
  for (std::size_t at = whole.size(); at > 3; at -= 3) whole.insert(at - 3, ".");
  const long long fraction = std::llabs(cents) % 100;
  return std::string(cents < 0 ? "-" : "") + "R$ " + whole + "," + (fraction < 10 ? "0" : "") +
         std::to_string(fraction);
}

// Trims, drops one final "." and trims again before the case-insensitive comparison, so " prazo
// calculado. " is routine; an empty message is not.
bool IsRoutineDeadlineMessage(std::string_view message) {
  std::string_view text = Trim(message);
  if (!text.empty() && text.back() == '.') text = Trim(text.substr(0, text.size() - 1));
  for (const auto routine : kRoutineDeadlineMessages)
    if (ascii::EqualsIgnoreCase(text, routine)) return true;
  return false;
}

std::string ApiCep(std::string_view text) {
  if (std::optional<std::string> digits = CepDigits(text)) return *digits;
  return std::string(Trim(text));
}

namespace {
void AppendNote(cServico& record, const std::string& note) {
  if (!note.empty()) record.obsFim += (record.obsFim.empty() ? "" : " ") + note;
}
}  // namespace

void NoteProductOutsideContract(cServico& record, std::string_view product) {
  AppendNote(record, "Produto " + std::string(product) + " não consta dos serviços do contrato.");
}

void NoteCounterPrice(cServico& record) { AppendNote(record, std::string(kCounterPriceNote)); }

// Empty for no codes, which AppendNote then skips; ["016"] gives "Serviço adicional obrigatório
// 016 incluído." and two or more codes the plural, joined by ", ".
std::string AddedServicesNote(const std::vector<std::string>& added) {
  if (added.empty()) return {};
  std::string codes;
  for (const auto& code : added) codes += (codes.empty() ? "" : ", ") + code;
  return (added.size() == 1 ? "Serviço adicional obrigatório "
                            : "Serviços adicionais obrigatórios ") +
         codes + (added.size() == 1 ? " incluído." : " incluídos.");
}

// Checks every input before any request, throwing EConvertError on the first bad one, and builds
// one item per product code at positions 1, 2 and on. Each item starts with 001 for a receipt
// notice, 002 for own hand, and the product's declared-value code when a value is declared.
Parcel MapPriceQuery(const ParcelQuery& query, const RestSettings& settings) {
  Parcel parcel;
  const auto codes = ProductCodes(query.service_codes);
  parcel.cep_origem = ApiCep(query.origin_cep);
  parcel.cep_destino = ApiCep(query.destination_cep);
  parcel.weight_grams = WeightGrams(query.weight_kg, settings.decimal_separators);
  const ParcelDimensions& size = query.dimensions;
  // Format 1 sends object type 2 with length, height and width; 2 sends type 3 with length and
  // diameter; 3 sends type 1 with no dimensions; any other number throws.
  switch (query.format) {
    case 1:  // box
      parcel.object_type = "2";
      parcel.length = WholeCentimetres(size.length, "nVlComprimento");
      parcel.height = WholeCentimetres(size.height, "nVlAltura");
      parcel.width = WholeCentimetres(size.width, "nVlLargura");
      break;
    case 2:  // roll
      parcel.object_type = "3";
      parcel.length = WholeCentimetres(size.length, "nVlComprimento");
      parcel.diameter = WholeCentimetres(size.diameter, "nVlDiametro");
      break;
    case 3:  // envelope
      parcel.object_type = "1";
      break;
    default:
      throw EConvertError("'" + std::to_string(query.format) +
                          "' is not a valid format (nCdFormato): 1 box, 2 roll, 3 envelope");
  }
  const double declared = query.declared_value;
  // Zero or negative declares nothing; NaN passes this test and RestNumber refuses it under the
  // input's name.
  if (declared > 0 || std::isnan(declared)) {
    parcel.declared_value = RestNumber(declared, "nVlValorDeclarado");
    parcel.declared_amount = declared;
  }
  // The result is unused: the call only makes a bad DR fail here, before any item is built.
  if (!settings.contract.empty()) DrNumber(settings);

  for (std::size_t i = 0; i < codes.size(); ++i) {
    ParcelItem item;
    item.product = codes[i];
    item.position = static_cast<int>(i) + 1;
    if (IsYes(query.receipt_notice)) item.additional_services.emplace_back(kReceiptNoticeService);
    if (IsYes(query.own_hand)) item.additional_services.emplace_back(kOwnHandService);
    if (!parcel.declared_value.empty())
      item.additional_services.push_back(
          KnownAdditionalServices(settings, item.product).declared_value);
    parcel.items.push_back(std::move(item));
  }
  return parcel;
}

// Only products and CEPs are read; weight, format and services play no part in a deadline.
Parcel MapDeadlineQuery(const ParcelQuery& query) {
  Parcel parcel;
  const auto codes = ProductCodes(query.service_codes);
  parcel.cep_origem = ApiCep(query.origin_cep);
  parcel.cep_destino = ApiCep(query.destination_cep);
  for (std::size_t i = 0; i < codes.size(); ++i)
    parcel.items.push_back({.product = codes[i], .position = static_cast<int>(i) + 1});
  return parcel;
}

// The product's parameters follow the path in a fixed order, only those set, then one
// servicosAdicionais pair per code and, with a contract, nuContrato and nuDR from the settings:
// "/preco/v1/nacional/03298?coProduto=03298&cepOrigem=...". Each value read here must be a JSON
// string.
std::string PriceQueryTarget(const Parcel& parcel, const ParcelItem& item,
                             const RestSettings& settings) {
  std::string target = "/preco/v1/nacional/" + item.product;
  if (kProductInPriceQuery) AppendQuery(target, "coProduto", item.product);
  const json entry = ProductParameters(parcel, item, settings);
  for (const char* name : {"cepOrigem", "cepDestino", "psObjeto", "tpObjeto", "comprimento",
                           "largura", "altura", "diametro", "vlDeclarado"})
    if (entry.contains(name)) AppendQuery(target, name, entry[name].get<std::string>());
  for (const auto& code : item.additional_services) AppendQuery(target, "servicosAdicionais", code);
  if (!settings.contract.empty()) {
    AppendQuery(target, "nuContrato", settings.contract);
    AppendQuery(target, "nuDR", std::to_string(DrNumber(settings)));
  }
  return target;
}

std::string DeadlineQueryTarget(const Parcel& parcel, const ParcelItem& item) {
  std::string target = "/prazo/v1/nacional/" + item.product;
  AppendQuery(target, "cepOrigem", parcel.cep_origem);
  AppendQuery(target, "cepDestino", parcel.cep_destino);
  return target;
}

// One POST body for several items, {"idLote": batch_id, "parametrosProduto": [...]}, each element
// as ProductParameters builds it with its position as nuRequisicao.
std::string PriceBatchBody(const Parcel& parcel, std::span<const ParcelItem> items,
                           const RestSettings& settings, std::string_view batch_id) {
  json products = json::array();
  for (const auto& item : items) products.push_back(ProductParameters(parcel, item, settings));
  return json{{"idLote", batch_id}, {"parametrosProduto", std::move(products)}}.dump();
}

std::string DeadlineBatchBody(const Parcel& parcel, std::span<const ParcelItem> items,
                              std::string_view batch_id) {
  json products = json::array();
  for (const auto& item : items)
    products.push_back({{"coProduto", item.product},
                        {"nuRequisicao", std::to_string(item.position)},
                        {"cepOrigem", parcel.cep_origem},
                        {"cepDestino", parcel.cep_destino}});
  return json{{"idLote", batch_id}, {"parametrosPrazo", std::move(products)}}.dump();
}

std::string ItemIdentity(const Parcel& parcel, const ParcelItem& item,
                         const RestSettings& settings) {
  // The position is left out, so one product and parcel give the same identity wherever the
  // product stands in the query.
  json entry = ProductParameters(parcel, item, settings);
  entry.erase("nuRequisicao");
  // The JSON text quotes every value and orders the names: one text per request.
  return json{{"rest", ApiUrl(settings, "")},
              {"cartaoPostagem", settings.postcard},
              {"item", std::move(entry)}}
      .dump();
}

// An empty text means no error, Erro "0". Otherwise ErrorCodeLength measures a leading code: with
// none, the whole text is the message under "ERP"; with one, Erro is the code and MsgErro what
// follows two characters after it.
void SplitItemError(std::string_view text, cServico& record) {
  if (text.empty()) {
    record.Erro = "0";
    record.MsgErro.clear();
    return;
  }
  const std::size_t code = ErrorCodeLength(text);
  if (code == 0) {
    record.Erro = "ERP";
    record.MsgErro = text;
  } else {
    record.Erro = text.substr(0, code);
    record.MsgErro = text.substr(code + 2);
  }
}

// Builds one cServico from the item and whichever of its price and deadline replies exist; either
// may be null. Missing money fields become "0,00", and the declared-value price is the first of
// 019, 064 and 065 that the reply lists.
cServico MergeRecord(const ParcelItem& item, const PriceItem* price, const DeadlineItem* deadline) {
  cServico record;
  std::string product = item.product;
  if (price && !price->product.empty())
    product = price->product;
  else if (deadline && !deadline->product.empty())
    product = deadline->product;
  // The code is read from the price's product, else the deadline's, else the item's; when that is
  // not a whole number the item's own is read, and leading zeros go: "04014" gives 4014. If both
  // reads fail it stays 0.
  int32_t number = 0;
  const auto [end, ec] = std::from_chars(product.data(), product.data() + product.size(), number);
  if (ec != std::errc() || end != product.data() + product.size())
    std::from_chars(item.product.data(), item.product.data() + item.product.size(), number);
  record.Codigo = number;
  if (price) {
    record.Valor = MoneyOrZero(price->final_price);
    record.ValorSemAdicionais = MoneyOrZero(price->product_price);
    const std::string* own_hand = AdditionalPrice(*price, kOwnHandService);
    const std::string* receipt = AdditionalPrice(*price, kReceiptNoticeService);
    const std::string* declared = nullptr;
    for (const auto code : kDeclaredValueServices)
      if (!declared) declared = AdditionalPrice(*price, code);
    record.ValorMaoPropria = MoneyOrZero(own_hand ? *own_hand : std::string());
    record.ValorAvisoRecebimento = MoneyOrZero(receipt ? *receipt : std::string());
    record.ValorValorDeclarado = MoneyOrZero(declared ? *declared : std::string());
  }
  if (deadline) {
    record.PrazoEntrega = deadline->days.empty() ? "0" : deadline->days;
    record.EntregaDomiciliar = deadline->home_delivery;
    record.EntregaSabado = deadline->saturday;
    // obsFim is set here, before the service notes below are appended after it; a routine message
    // leaves it untouched.
    if (!IsRoutineDeadlineMessage(deadline->message)) record.obsFim = deadline->message;
    record.latest_delivery_date = DateOf(deadline->latest_date);
  }
  // The price's error wins when it has one; otherwise the deadline's, even an empty one, and with
  // no deadline there is none.
  const std::string& error = price && !price->error.empty() ? price->error
                             : deadline                     ? deadline->error
                                                            : std::string();
  SplitItemError(error, record);
  AppendNote(record, AddedServicesNote(item.added_mandatory));
  for (const auto& [code, by] : item.dropped)
    AppendNote(record, "Serviço adicional " + code + " retirado: o serviço obrigatório " + by +
                           " não o admite.");
  for (const auto& [code, by] : item.added_required)
    AppendNote(record, "Serviço adicional " + code + " incluído: o serviço " + by + " o requer.");
  return record;
}

}  // namespace consulta::rest
