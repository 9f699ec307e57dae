// The simulator's validation rules and their messages.
#include "query_rules.h"

#include <array>
#include <charconv>
#include <utility>

#include "consulta/text.h"

namespace consulta::sim {
namespace {

// ErrorOf scans this table in order and returns the first code that matches. Some codes share a
// message text, for example -12 and -24, and -22 and -42, so a code is told apart by its number
// and not by its text.
constexpr std::array<std::pair<std::string_view, std::string_view>, 38> kMessages{{
    {"-1", "Código de serviço inválido."},
    {"-2", "CEP de origem inválido."},
    {"-3", "CEP de destino inválido."},
    {"-4", "Peso excedido."},
    {"-5", "O Valor Declarado não deve exceder R$ 10.000,00."},
    {"-6", "Serviço indisponível para o trecho informado."},
    {"-7", "O Valor Declarado é obrigatório para este serviço."},
    {"-8", "Este serviço não aceita Mão Própria."},
    {"-9", "Este serviço não aceita Aviso de Recebimento."},
    {"-11",
     "Para definição do preço deverão ser informados, também, o comprimento, a largura "
     "e altura do objeto em centímetros (cm)."},
    {"-12", "Comprimento inválido."},
    {"-13", "Largura inválida."},
    {"-14", "Altura inválida."},
    {"-15", "O comprimento não pode ser maior que 105 cm."},
    {"-16", "A largura não pode ser maior que 105 cm."},
    {"-17", "A altura não pode ser maior que 105 cm."},
    {"-18", "A altura não pode ser inferior a 2 cm."},
    {"-20", "A largura não pode ser inferior a 11 cm."},
    {"-22", "O comprimento não pode ser inferior a 16 cm."},
    {"-23", "A soma resultante do comprimento + largura + altura não deve superar a 200 cm."},
    {"-24", "Comprimento inválido."},
    {"-25", "Diâmetro inválido."},
    {"-26", "Informe o comprimento."},
    {"-27", "Informe o diâmetro."},
    {"-28", "O comprimento não pode ser maior que 105 cm."},
    {"-29", "O diâmetro não pode ser maior que 91 cm."},
    {"-30", "O comprimento não pode ser inferior a 18 cm."},
    {"-31", "O diâmetro não pode ser inferior a 5 cm."},
    {"-32", "A soma resultante do comprimento + o dobro do diâmetro não deve superar a 200 cm."},
    {"-39", "Peso excedido para o formato envelope."},
    {"-40",
     "Para definição do preço deverão ser informados, também, o comprimento e a largura "
     "do objeto em centímetros (cm)."},
    {"-41", "O comprimento não pode ser maior que 60 cm."},
    {"-42", "O comprimento não pode ser inferior a 16 cm."},
    {"-43", "A soma resultante do comprimento + largura não deve superar a 120 cm."},
    {"-44", "A largura não pode ser inferior a 11 cm."},
    {"-45", "A largura não pode ser maior que 60 cm."},
    {"-888", "Erro ao calcular a tarifa: o Valor Declarado não pode ser inferior a R$ 21,00."},
    {"99", "Entrada inválida."},
}};

// Wraps ErrorOf so that a rule returns a Check holding both the code and its message.
Check Fail(std::string_view code) { return ErrorOf(code); }

// Removes only spaces and tabs, so a weight with a newline around it is rejected.
std::string_view Trim(std::string_view text) { return ascii::Trim(text, ascii::IsSpaceOrTab); }

// Checks run in a fixed order, and only the first failure is reported. A box with all three sides
// at zero gets -11. If only the length is zero, it gets -22, because the length is below 16. For
// each side, the upper bound is checked before the lower one, and the sum comes last: 100×100×5
// passes every side but sums to 205 and gets -23.
Check CheckBox(const Dimensions& d) {
  if (d.length == 0 && d.width == 0 && d.height == 0) return Fail("-11");
  // The negated form also rejects NaN, since any comparison with NaN is false.
  if (!(d.length >= 0)) return Fail("-12");
  if (!(d.width >= 0)) return Fail("-13");
  if (!(d.height >= 0)) return Fail("-14");
  if (d.length > 105) return Fail("-15");
  if (d.length < 16) return Fail("-22");
  if (d.width > 105) return Fail("-16");
  if (d.width < 11) return Fail("-20");
  if (d.height > 105) return Fail("-17");
  if (d.height < 2) return Fail("-18");
  if (d.length + d.width + d.height > 200) return Fail("-23");
  return std::nullopt;
}

// A roll has no all-zero case: a zero length gives -26 before the diameter is looked at. The sum
// counts the diameter twice, so 100 + 2×50 = 200 passes, while 100 + 2×51 = 202 gets -32.
Check CheckRoll(const Dimensions& d) {
  if (!(d.length >= 0)) return Fail("-24");
  if (!(d.diameter >= 0)) return Fail("-25");
  if (d.length == 0) return Fail("-26");
  if (d.diameter == 0) return Fail("-27");
  if (d.length > 105) return Fail("-28");
  if (d.length < 18) return Fail("-30");
  if (d.diameter > 91) return Fail("-29");
  if (d.diameter < 5) return Fail("-31");
  if (d.length + 2 * d.diameter > 200) return Fail("-32");
  return std::nullopt;
}

// Height and diameter are ignored here. The negated test rejects a zero, negative or NaN length or
// width with -40. 60×60 sums to exactly 120 and passes. The weight is checked last, against a
// fixed 1 kg.
Check CheckEnvelope(const Dimensions& d, double weight_kg) {
  if (!(d.length > 0) || !(d.width > 0)) return Fail("-40");
  if (d.length > 60) return Fail("-41");
  if (d.length < 16) return Fail("-42");
  if (d.width > 60) return Fail("-45");
  if (d.width < 11) return Fail("-44");
  if (d.length + d.width > 120) return Fail("-43");
  if (weight_kg > 1) return Fail("-39");
  return std::nullopt;
}

// The origin is checked before the destination, so a query with both CEPs bad reports only -2.
Check CheckRoute(const ParcelQuery& query) {
  if (!IsCep(query.origin_cep)) return Fail("-2");
  if (!IsCep(query.destination_cep)) return Fail("-3");
  return std::nullopt;
}

// An absent posting date is read as empty, which IsCalculationDate accepts.
Check CheckDate(const ParcelQuery& query) {
  if (!IsCalculationDate(query.posting_date.value_or("")))
    return UnreadableInput("Data de cálculo inválida.");
  return std::nullopt;
}

// The band comes from the two CEPs, so CheckRoute must have passed first.
Check CheckServedBand(const ServiceInfo& service, const ParcelQuery& query) {
  const int band = DistanceBand(query.origin_cep, query.destination_cep);
  if (DeadlineDays(service, band) == kNotServed) return Fail("-6");
  return std::nullopt;
}

// Weight, package, additional services and declared value: the rules of a price.
Check CheckPriceInputs(const ServiceInfo& service, const ParcelQuery& query) {
  // An unreadable weight is reported as 99 before any package rule. Package rules, such as the
  // envelope's 1 kg limit, are reported before the service's own weight limit.
  const auto weight = ReadWeightKg(query.weight_kg);
  if (!weight) return UnreadableInput("Peso inválido.");
  if (auto error = CheckPackage(query.format, query.dimensions, *weight)) return error;
  if (*weight > service.max_weight_kg) return Fail("-4");

  // An empty field counts as no. Any value other than S or N, in either case, is unreadable.
  const auto own_hand = ReadYesNo(query.own_hand);
  if (!own_hand) return UnreadableInput("Mão Própria deve ser S ou N.");
  if (*own_hand && !service.accepts_own_hand) return Fail("-8");
  const auto receipt = ReadYesNo(query.receipt_notice);
  if (!receipt) return UnreadableInput("Aviso de Recebimento deve ser S ou N.");
  if (*receipt && !service.accepts_receipt_notice) return Fail("-9");

  // A declared value that cannot be read is reported as -5, the same code as one above the
  // maximum. Zero means none was declared. A nonzero value is checked against the maximum before
  // the minimum.
  const auto declared = ToCents(query.declared_value);
  if (!declared) return Fail("-5");
  if (*declared == 0) {
    if (service.requires_declared_value) return Fail("-7");
  } else {
    if (*declared > kMaxDeclaredValue) return Fail("-5");
    if (*declared < kMinDeclaredValue) return Fail("-888");
  }
  return std::nullopt;
}

}  // namespace

// An unknown code keeps its number and gets the generic message "Erro.".
RuleError ErrorOf(std::string_view code) {
  for (const auto& [known, message] : kMessages)
    if (known == code) return {std::string(code), std::string(message)};
  return {std::string(code), "Erro."};
}

// Every unreadable input shares code 99 and differs only in its message.
RuleError UnreadableInput(std::string_view message) { return {"99", std::string(message)}; }

// Accepts digits with at most one '.' or ',', and turns the separator into '.'. Signs, blanks
// inside the number and a second separator are all rejected, so a weight is never negative. ",5"
// becomes "0.5", which gives 0.5; "." alone has no digit and is rejected.
std::optional<double> ReadWeightKg(std::string_view text) {
  text = Trim(text);
  if (text.empty() || text.size() > 32) return std::nullopt;
  std::string normal;
  bool separator = false;
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
      normal += c;
    } else if ((c == '.' || c == ',') && !separator) {
      separator = true;
      normal += '.';
    } else {
      return std::nullopt;
    }
  }
  if (!digit) return std::nullopt;
  if (normal.front() == '.') normal.insert(normal.begin(), '0');
  double value = 0;
  const auto [end, ec] = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  // Rejects the text on a parse error or if any character is left over.
  if (ec != std::errc() || end != normal.data() + normal.size()) return std::nullopt;
  return value;
}

// Exactly eight ASCII digits; the hyphenated form "12345-678" fails on its length.
bool IsCep(std::string_view text) {
  if (text.size() != 8) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Returns nullopt for anything else, such as "Y", which callers report as 99.
std::optional<bool> ReadYesNo(std::string_view text) {
  if (text.empty() || text == "N" || text == "n") return false;
  if (text == "S" || text == "s") return true;
  return std::nullopt;
}

// An empty date is accepted as "none given". Otherwise the format is DD/MM/YYYY with a year of at
// least 1900 and no upper bound. 29/02/1900 fails, because 1900 is divisible by 100 but not by
// 400; 29/02/2000 passes.
bool IsCalculationDate(std::string_view text) {
  if (text.empty()) return true;
  if (text.size() != 10 || text[2] != '/' || text[5] != '/') return false;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 3, 6};
  const std::size_t lengths[3] = {2, 2, 4};
  for (int i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < lengths[i]; ++j) {
      const char c = text[starts[i] + j];
      if (c < '0' || c > '9') return false;
      parts[i] = parts[i] * 10 + (c - '0');
    }
  }
  const int day = parts[0], month = parts[1], year = parts[2];
  if (month < 1 || month > 12 || day < 1 || year < 1900) return false;
  // February holds 29 here; non-leap years are cut to 28 by the line before the lookup.
  static constexpr int kDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && !leap) return day <= 28;
  return day <= kDays[month - 1];
}

// The format is compared against the Format enumerators; any other number gets 99 with the list of
// valid formats.
Check CheckPackage(int32_t format, const Dimensions& dims, double weight_kg) {
  switch (format) {
    case static_cast<int32_t>(Format::Box):
      return CheckBox(dims);
    case static_cast<int32_t>(Format::Roll):
      return CheckRoll(dims);
    case static_cast<int32_t>(Format::Envelope):
      return CheckEnvelope(dims, weight_kg);
    default:
      return UnreadableInput(
          "Formato inválido: use 1 (caixa/pacote), 2 (rolo/prisma) ou "
          "3 (envelope).");
  }
}

// An unknown service gives -1 before anything else is checked. Price kinds check the route, the
// price inputs, the date and then the band. Deadline skips the price inputs. Fac checks only the
// weight and the date, not the route. Each step returns at its first failure.
Check FirstError(QueryKind kind, std::string_view service_code, const ParcelQuery& query) {
  const ServiceInfo* service = FindService(service_code);
  if (!service) return Fail("-1");
  switch (kind) {
    case QueryKind::PriceAndDeadline:
    case QueryKind::Price:
      if (auto error = CheckRoute(query)) return error;
      if (auto error = CheckPriceInputs(*service, query)) return error;
      if (auto error = CheckDate(query)) return error;
      return CheckServedBand(*service, query);
    case QueryKind::Deadline:
      if (auto error = CheckRoute(query)) return error;
      if (auto error = CheckDate(query)) return error;
      return CheckServedBand(*service, query);
    case QueryKind::Fac: {
      const auto weight = ReadWeightKg(query.weight_kg);
      if (!weight) return UnreadableInput("Peso inválido.");
      if (*weight > service->max_weight_kg) return Fail("-4");
      return CheckDate(query);
    }
  }
  // Reached only for a kind outside the enumerators listed in the switch.
  return std::nullopt;
}

}  // namespace consulta::sim
