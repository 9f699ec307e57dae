// Arguments to REST requests and REST items to cServico records.
#include "rest/rest_mapping.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "consulta/errors.h"
#include "consulta/text.h"
#include "rest/rest_choices.h"

namespace consulta::rest {
namespace {

using nlohmann::json;

std::string_view Trim(std::string_view text) { return ascii::Trim(text, ascii::IsSpaceOrTab); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsYes(std::string_view text) {
  text = Trim(text);
  return text == "S" || text == "s";
}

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

// A code matching [A-Z]{2,5}-[0-9]+ at the start of the text, followed by ": ".
std::size_t ErrorCodeLength(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] >= 'A' && text[i] <= 'Z') ++i;
  if (i < 2 || i > 5 || i >= text.size() || text[i] != '-') return 0;
  const std::size_t digits = ++i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i == digits || text.substr(i, 2) != ": ") return 0;
  return i;
}

}  // namespace

int DrNumber(const RestSettings& settings) {
  const std::string_view dr = Trim(settings.dr);
  int value = 0;
  const auto [end, ec] = std::from_chars(dr.data(), dr.data() + dr.size(), value);
  if (dr.empty() || ec != std::errc() || end != dr.data() + dr.size() || value < 0)
    throw EConvertError("'" + settings.dr + "' is not a valid DR number (required with contract " +
                        settings.contract + ")");
  return value;
}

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
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  if (whole.size() > 9) throw refuse();
  long long grams = whole.empty() ? 0 : std::stoll(whole) * 1000;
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

std::string DeclaredValueService(const RestSettings& settings, std::string_view product) {
  for (const auto& listed : settings.products)
    if (listed.code == product && !listed.declared_value_service.empty())
      return listed.declared_value_service;
  for (const auto sedex : kSedexFamily)
    if (sedex == product) return std::string(kSedexDeclaredValue);
  return std::string(kPacDeclaredValue);
}

Parcel MapPriceQuery(const ParcelQuery& query, const RestSettings& settings) {
  Parcel parcel;
  const auto codes = ProductCodes(query.service_codes);
  parcel.cep_origem = Trim(query.origin_cep);
  parcel.cep_destino = Trim(query.destination_cep);
  parcel.weight_grams = WeightGrams(query.weight_kg, settings.decimal_separators);
  const ParcelDimensions& size = query.dimensions;
  switch (query.format) {
    case 1:  // box
      parcel.object_type = "2";
      parcel.length = RestNumber(size.length, "nVlComprimento");
      parcel.height = RestNumber(size.height, "nVlAltura");
      parcel.width = RestNumber(size.width, "nVlLargura");
      break;
    case 2:  // roll
      parcel.object_type = "3";
      parcel.length = RestNumber(size.length, "nVlComprimento");
      parcel.diameter = RestNumber(size.diameter, "nVlDiametro");
      break;
    case 3:  // envelope
      parcel.object_type = "1";
      break;
    default:
      throw EConvertError("'" + std::to_string(query.format) +
                          "' is not a valid format (nCdFormato): 1 box, 2 roll, 3 envelope");
  }
  const double declared = query.declared_value;
  if (declared > 0 || std::isnan(declared))
    parcel.declared_value = RestNumber(declared, "nVlValorDeclarado");
  if (!settings.contract.empty()) DrNumber(settings);

  for (std::size_t i = 0; i < codes.size(); ++i) {
    ParcelItem item;
    item.product = codes[i];
    item.position = static_cast<int>(i) + 1;
    if (IsYes(query.receipt_notice)) item.additional_services.emplace_back(kReceiptNoticeService);
    if (IsYes(query.own_hand)) item.additional_services.emplace_back(kOwnHandService);
    if (!parcel.declared_value.empty())
      item.additional_services.push_back(DeclaredValueService(settings, item.product));
    parcel.items.push_back(std::move(item));
  }
  return parcel;
}

Parcel MapDeadlineQuery(const ParcelQuery& query) {
  Parcel parcel;
  const auto codes = ProductCodes(query.service_codes);
  parcel.cep_origem = Trim(query.origin_cep);
  parcel.cep_destino = Trim(query.destination_cep);
  for (std::size_t i = 0; i < codes.size(); ++i)
    parcel.items.push_back({codes[i], static_cast<int>(i) + 1, {}});
  return parcel;
}

std::string PriceQueryTarget(const Parcel& parcel, const ParcelItem& item,
                             const RestSettings& settings) {
  std::string target = "/preco/v1/nacional/" + item.product;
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

cServico MergeRecord(const ParcelItem& item, const PriceItem* price, const DeadlineItem* deadline) {
  cServico record;
  std::string product = item.product;
  if (price && !price->product.empty())
    product = price->product;
  else if (deadline && !deadline->product.empty())
    product = deadline->product;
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
    const std::string* declared = AdditionalPrice(*price, kSedexDeclaredValue);
    if (!declared) declared = AdditionalPrice(*price, kPacDeclaredValue);
    record.ValorMaoPropria = MoneyOrZero(own_hand ? *own_hand : std::string());
    record.ValorAvisoRecebimento = MoneyOrZero(receipt ? *receipt : std::string());
    record.ValorValorDeclarado = MoneyOrZero(declared ? *declared : std::string());
  }
  if (deadline) {
    record.PrazoEntrega = deadline->days.empty() ? "0" : deadline->days;
    record.EntregaDomiciliar = deadline->home_delivery;
    record.EntregaSabado = deadline->saturday;
    record.obsFim = deadline->message;
  }
  const std::string& error = price && !price->error.empty() ? price->error
                             : deadline                     ? deadline->error
                                                            : std::string();
  SplitItemError(error, record);
  return record;
}

}  // namespace consulta::rest
