// The REST API's JSON replies as plain records, on nlohmann-json.
#include "rest/rest_reply_reader.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include "clock_time.h"
#include "consulta/errors.h"
#include "echoed_value.h"
#include "rest/rest_choices.h"

namespace consulta::rest {
namespace {

using nlohmann::json;

// Walks a JSON text without building it, counting its values and its nesting, and stops
// at the first syntax error or at the first bound exceeded.
class JsonBounds : public nlohmann::json_sax<json> {
 public:
  // Why the text may not be read: "" when it may.
  const std::string& refusal() const { return refusal_; }

  // Each scalar counts as one value toward kMaxJsonValues, null and binary included; returning
  // false makes sax_parse stop at once and return false.
  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t) override { return Value(); }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t&) override { return Value(); }
  bool binary(binary_t&) override { return Value(); }
  // Keys are not counted, so an object's entry adds one value through its value alone: {"a":1} is
  // two values, the object and the 1.
  bool key(string_t&) override { return true; }
  // An object or array is counted as a value before it opens a nesting level, so both bounds apply
  // to containers.
  bool start_object(std::size_t) override { return Open(); }
  bool start_array(std::size_t) override { return Open(); }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  // A syntax error leaves the refusal text and stops the walk, so the text is never built
  // afterwards.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    refusal_ = "is not JSON";
    return false;
  }

 private:
  // The count is raised before it is compared, so exactly kMaxJsonValues values pass. With a bound
  // of 3, [1,2] is three values (the array and two numbers) and passes, while [1,2,3] is four and
  // is refused at the third number.
  bool Value() {
    if (++values_ <= kMaxJsonValues) return true;
    refusal_ = "holds more than " + std::to_string(kMaxJsonValues) + " values";
    return false;
  }
  // The top-level container is level 1. With a depth bound of 1, {"a":{}} is refused when the
  // inner object opens at level 2.
  bool Open() {
    if (!Value()) return false;
    if (++depth_ <= kMaxJsonDepth) return true;
    refusal_ = "is nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
    return false;
  }
  // No check is needed here: the SAX parser reports each end only after its matching start, so the
  // depth never drops below zero.
  bool Close() {
    --depth_;
    return true;
  }

  std::size_t values_ = 0;
  int depth_ = 0;
  std::string refusal_;
};

// The body parsed when it is JSON within the bounds of kMaxJsonDepth and
// kMaxJsonValues; else a discarded value and, in `refusal`, why.
json ParseWithinBounds(std::string_view body, std::string* refusal = nullptr) {
  // The text is walked twice: first against the bounds without building anything, and only then
  // built. A reply over the bounds is therefore never turned into a tree. The fallback text covers
  // a failed walk that left no reason.
  JsonBounds bounds;
  if (!json::sax_parse(body.begin(), body.end(), &bounds)) {
    if (refusal) *refusal = bounds.refusal().empty() ? "is not JSON" : bounds.refusal();
    return json(json::value_t::discarded);
  }
  // allow_exceptions=false makes a failure come back as a discarded value instead of an exception,
  // the same signal as the refusal above.
  return json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
}

// The message names the reply kind and the reason, as in "The price reply of the REST API holds
// more than N values".
json Parse(std::string_view body, std::string_view what) {
  std::string refusal;
  json value = ParseWithinBounds(body, &refusal);
  if (value.is_discarded())
    throw ERestReplyError("The " + std::string(what) + " reply of the REST API " +
                          (refusal.empty() ? "is not JSON" : refusal));
  return value;
}

// A field's value; null when it is absent or null.
const json* Field(const json& object, const char* name) {
  // An absent field and a JSON null are treated alike, so callers test one pointer.
  const auto it = object.find(name);
  return it == object.end() || it->is_null() ? nullptr : &*it;
}

// A given field's value as text: strings as they are, numbers written out.
std::string TextOf(const json& field, const char* name, std::string_view what) {
  // Booleans also pass and are written as "true" or "false". Floats are written as dump writes
  // them. Arrays and objects throw.
  if (field.is_string()) return field.get<std::string>();
  if (field.is_number_integer() || field.is_number_unsigned() || field.is_number_float() ||
      field.is_boolean())
    return field.dump();
  throw ERestReplyError("The " + std::string(what) + " reply of the REST API has a field '" + name +
                        "' that is not a text or number");
}

// A field as text: strings as they are, numbers written out, absent or null as empty.
std::string Text(const json& object, const char* name, std::string_view what) {
  const json* field = Field(object, name);
  return field ? TextOf(*field, name, what) : std::string();
}

// The same reference is returned, so a caller can check and bind in one step.
const json& Object(const json& value, std::string_view what) {
  if (!value.is_object())
    throw ERestReplyError("The " + std::string(what) +
                          " reply of the REST API is not an object as expected");
  return value;
}

// Whether the text is a sum of money as the API writes it: digits with a decimal comma,
// the thousands either run together or parted by "." ("1.215,32", "1215,32", "7").
bool IsMoneyText(std::string_view text) {
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::size_t comma = text.find(',');
  const std::string_view whole = text.substr(0, comma);
  if (comma != std::string_view::npos) {
    const std::string_view cents = text.substr(comma + 1);
    if (cents.empty() || !std::all_of(cents.begin(), cents.end(), is_digit)) return false;
  }
  if (whole.empty()) return false;
  if (std::all_of(whole.begin(), whole.end(), is_digit)) return true;
  // Groups of three after a first group of one to three digits.
  const std::size_t first = whole.find('.');
  // find returns npos when there is no dot, and npos is greater than 3, so a whole part with a
  // non-digit and no dot ends here.
  if (first == 0 || first > 3) return false;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    // Dots must sit at first, first+4, first+8, and so on, with digits everywhere else. For
    // "1.215", first is 1, so index 1 is the dot and indices 2 to 4 are digits.
    const bool dot_here = i >= first && (i - first) % 4 == 0;
    if (dot_here ? whole[i] != '.' : !is_digit(whole[i])) return false;
  }
  // The last group must have exactly three digits. "1.215" gives (5−1)%4 = 0 and is accepted;
  // "1.21" gives (4−1)%4 = 3 and is refused.
  return (whole.size() - first) % 4 == 0;
}

// An amount in reais given as a number (25.0) or as a text, with a decimal comma
// ("10.000,50") or a decimal point ("25.0"); nullopt when absent or unreadable.
std::optional<double> AmountOf(const json& object, const char* name) {
  // A JSON number is taken as it is. A money text is rewritten before from_chars: "10.000,50"
  // becomes "10000.50" and reads as 10000.5. A text such as "1.215" matches the grouped form and
  // reads as 1215. "25.0" does not match and reads as 25.
  const json* field = Field(object, name);
  if (!field) return std::nullopt;
  if (field->is_number()) return field->get<double>();
  if (!field->is_string()) return std::nullopt;
  std::string text = field->get<std::string>();
  if (IsMoneyText(text)) {
    std::erase(text, '.');
    std::replace(text.begin(), text.end(), ',', '.');
  }
  double value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed, and an infinite or NaN result is refused, so "25x", "" and
  // "inf" all give nullopt.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The objects of a list field; none when it is absent or null.
std::vector<const json*> ListOf(const json& object, const char* name, std::string_view what) {
  // Every entry must be an object, or Object throws. The pointers point into `object`, so they
  // stay valid only while that json lives.
  std::vector<const json*> entries;
  const json* field = Field(object, name);
  if (!field) return entries;
  if (!field->is_array())
    throw ERestReplyError("The " + std::string(what) + " reply of the REST API has a '" + name +
                          "' that is not a list");
  for (const auto& entry : *field) entries.push_back(&Object(entry, what));
  return entries;
}

// A price field of an item as Text reads it. One that is given but is no sum of money (a
// number, true, "1e+308") leaves the record's error in `error`, unless an earlier field
// left one there.
std::string PriceText(const json& object, const char* name, std::string& error) {
  // An empty string counts as no price and raises no error. A JSON number such as 25.5 is still
  // returned as text but is flagged, because only strings in money form are accepted. Only the
  // first flagged field's message is kept.
  const json* field = Field(object, name);
  if (!field) return {};
  std::string text = TextOf(*field, name, "price");
  if (error.empty() && !(field->is_string() && (text.empty() || IsMoneyText(text))))
    error = "The REST API's price " + std::string(name) + " is not a sum of money: " + Echoed(text);
  return text;
}

// Fields are read in a fixed order: product, request number, final price, product price, then the
// service prices. That order decides which bad price's message ends up in price_error.
PriceItem PriceFrom(const json& value) {
  constexpr std::string_view kWhat = "price";
  const json& object = Object(value, kWhat);
  PriceItem item;
  std::string price_error;
  item.product = Text(object, "coProduto", kWhat);
  item.request_number = Text(object, "nuRequisicao", kWhat);
  item.final_price = PriceText(object, "pcFinal", price_error);
  item.product_price = PriceText(object, "pcProduto", price_error);
  item.error = Echoed(Text(object, "txErro", kWhat));
  // Each service entry must be an object. Its price goes through PriceText with the same
  // price_error, so one bad service price also clears the item's own prices.
  if (const auto it = object.find("servicoAdicional"); it != object.end() && !it->is_null()) {
    if (!it->is_array())
      throw ERestReplyError(
          "The price reply of the REST API has a 'servicoAdicional' that is "
          "not a list");
    for (const auto& service : *it) {
      const json& entry = Object(service, kWhat);
      item.additional.emplace_back(Text(entry, "coServAdicional", kWhat),
                                   PriceText(entry, "pcServicoAdicional", price_error));
    }
  }
  if (!price_error.empty()) {
    // No price of such an item is shown; the API's own error, when it gives one, is kept.
    item.final_price.clear();
    item.product_price.clear();
    item.additional.clear();
    if (item.error.empty()) item.error = std::move(price_error);
  }
  // After the clearing above, every returned item carries either a final price or an error; an
  // item with neither throws for the whole reply.
  if (item.error.empty() && item.final_price.empty())
    throw ERestReplyError("The price reply of the REST API has neither a price nor an error");
  return item;
}

// All fields are kept as the texts the API gives. An item must have a deadline in days or an
// error, or it throws.
DeadlineItem DeadlineFrom(const json& value) {
  constexpr std::string_view kWhat = "deadline";
  const json& object = Object(value, kWhat);
  DeadlineItem item;
  item.product = Text(object, "coProduto", kWhat);
  item.request_number = Text(object, "nuRequisicao", kWhat);
  item.days = Text(object, "prazoEntrega", kWhat);
  item.home_delivery = Text(object, "entregaDomiciliar", kWhat);
  item.saturday = Text(object, "entregaSabado", kWhat);
  item.latest_date = Text(object, "dataMaxima", kWhat);
  item.message = Text(object, "msgPrazo", kWhat);
  item.error = Echoed(Text(object, "txErro", kWhat));
  if (item.error.empty() && item.days.empty())
    throw ERestReplyError(
        "The deadline reply of the REST API has neither a deadline nor an "
        "error");
  return item;
}

// A batch reply must be a list. One bad entry throws for the whole list, and no partial result is
// returned.
template <typename Item>
std::vector<Item> ItemsFrom(std::string_view body, std::string_view what,
                            Item (*read)(const json&)) {
  const json value = Parse(body, what);
  if (!value.is_array())
    throw ERestReplyError("The " + std::string(what) +
                          " reply of the REST API is not a list as expected");
  std::vector<Item> items;
  for (const auto& entry : value) items.push_back(read(entry));
  return items;
}

// Digits of a fixed width at text[at...], or -1.
int Digits(std::string_view text, std::size_t at, std::size_t width) {
  if (at + width > text.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// "+HH:MM", "-HHMM", "+HH", "Z" as minutes east of UTC.
std::optional<int> OffsetMinutes(std::string_view offset) {
  if (offset == "Z" || offset == "z") return 0;
  if (offset.size() < 3 || (offset[0] != '+' && offset[0] != '-')) return std::nullopt;
  const int hours = Digits(offset, 1, 2);
  int minutes = 0;
  if (offset.size() == 6 && offset[3] == ':') {
    minutes = Digits(offset, 4, 2);
  } else if (offset.size() == 5) {
    minutes = Digits(offset, 3, 2);
  } else if (offset.size() != 3) {
    return std::nullopt;
  }
  if (hours < 0 || hours > 18 || minutes < 0 || minutes > 59) return std::nullopt;
  const int total = hours * 60 + minutes;
  return offset[0] == '-' ? -total : total;
}

}  // namespace

// Expects "YYYY-MM-DD" then "T" or a blank, then "hh:mm:ss". Seconds may be 60, for a leap second.
std::optional<std::chrono::system_clock::time_point> ReadExpiry(std::string_view local_time,
                                                                std::string_view zone_offset) {
  using namespace std::chrono;
  const std::string_view t = local_time;
  if (t.size() < 19 || t[4] != '-' || t[7] != '-' || (t[10] != 'T' && t[10] != ' ') ||
      t[13] != ':' || t[16] != ':')
    return std::nullopt;
  const int y = Digits(t, 0, 4), mo = Digits(t, 5, 2), d = Digits(t, 8, 2);
  const int h = Digits(t, 11, 2), mi = Digits(t, 14, 2), s = Digits(t, 17, 2);
  if (y < 0 || mo < 0 || d < 0 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60)
    return std::nullopt;
  // A fraction of a second is skipped. An offset written in the text wins over zone_offset, and
  // any other trailing text makes OffsetMinutes refuse.
  std::string_view rest = t.substr(19);
  if (!rest.empty() && rest.front() == '.') {
    rest.remove_prefix(1);
    while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') rest.remove_prefix(1);
  }
  const std::optional<int> offset = OffsetMinutes(rest.empty() ? zone_offset : rest);
  if (!offset) return std::nullopt;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)},
                            day{static_cast<unsigned>(d)}};
  // date.ok() refuses a day beyond its month, such as day 31 of a 30-day month, which the digit
  // checks above let through.
  if (!date.ok()) return std::nullopt;
  // The offset is subtracted to reach UTC. A local 10:00:00 at "-03:00" has an offset of −180, so
  // it becomes 13:00:00 UTC.
  const sys_seconds utc = sys_days{date} + hours{h} + minutes{mi} + seconds{s} - minutes{*offset};
  return ClockTime(utc);
}

// The token and a readable expiry are required. kDefaultZoneOffset is used only when zoneOffset is
// absent, null or empty.
TokenReply ReadTokenReply(std::string_view body) {
  constexpr std::string_view kWhat = "token";
  const json value = Parse(body, kWhat);
  const json& object = Object(value, kWhat);
  TokenReply reply;
  reply.token = Text(object, "token", kWhat);
  if (reply.token.empty()) throw ERestReplyError("The token reply of the REST API has no token");
  const std::string offset = Text(object, "zoneOffset", kWhat);
  const auto expires =
      ReadExpiry(Text(object, "expiraEm", kWhat), offset.empty() ? kDefaultZoneOffset : offset);
  if (!expires)
    throw ERestReplyError(
        "The token reply of the REST API has no valid expiry time "
        "(expiraEm, zoneOffset)");
  reply.expires = *expires;
  reply.environment = Text(object, "ambiente", kWhat);
  reply.cnpj = Text(object, "cnpj", kWhat);
  // cartaoPostagem is read only when it is an object. A DR of "0" is treated as none, so the
  // "contrato" object below may still supply one.
  if (const auto card = object.find("cartaoPostagem"); card != object.end() && card->is_object()) {
    reply.postcard = Text(*card, "numero", kWhat);
    reply.contract = Text(*card, "contrato", kWhat);
    reply.dr = Text(*card, "dr", kWhat);
    if (reply.dr == "0") reply.dr.clear();
  }
  // Some replies name the DR (and the contract) only in a "contrato" of their own.
  if (const auto contract = object.find("contrato");
      contract != object.end() && contract->is_object()) {
    // "contrato" fills only what cartaoPostagem left empty, and a "0" from it is cleared the same
    // way.
    if (reply.contract.empty()) reply.contract = Text(*contract, "numero", kWhat);
    if (reply.dr.empty()) reply.dr = Text(*contract, "dr", kWhat);
    if (reply.dr == "0") reply.dr.clear();
  }
  return reply;
}

// A single GET returns one object, while a batch returns a list of them. Both go through the same
// item readers.
PriceItem ReadPriceItem(std::string_view body) { return PriceFrom(Parse(body, "price")); }
DeadlineItem ReadDeadlineItem(std::string_view body) {
  return DeadlineFrom(Parse(body, "deadline"));
}
std::vector<PriceItem> ReadPriceItems(std::string_view body) {
  return ItemsFrom<PriceItem>(body, "price", &PriceFrom);
}
std::vector<DeadlineItem> ReadDeadlineItems(std::string_view body) {
  return ItemsFrom<DeadlineItem>(body, "deadline", &DeadlineFrom);
}

// Services with an empty code are dropped. So are required and excluded entries whose code is
// empty. A required entry keeps its substitute code, which may be empty.
std::vector<AdditionalServiceItem> ReadAdditionalServices(std::string_view body) {
  constexpr std::string_view kWhat = "additional services";
  const json value = Parse(body, kWhat);
  if (!value.is_array())
    throw ERestReplyError("The additional services reply of the REST API is not a list");
  std::vector<AdditionalServiceItem> services;
  for (const auto& entry : value) {
    const json& object = Object(entry, kWhat);
    AdditionalServiceItem service;
    service.code = Text(object, "codigo", kWhat);
    service.mandatory = Text(object, "sgIndicador", kWhat) == kMandatoryIndicator;
    const std::string most = Text(object, "vlMaxDeclarado", kWhat);
    // A maximum made only of zeros, commas and dots counts as no declared value: "0,00" gives
    // false and "3.000,00" gives true. Codes in kDeclaredValueServices declare a value whatever
    // the maximum says.
    service.declares_value = !most.empty() && most.find_first_not_of("0,.") != std::string::npos;
    for (const auto code : kDeclaredValueServices)
      if (service.code == code) service.declares_value = true;
    service.declared_min = AmountOf(object, "vlMinDeclarado");
    service.declared_max = AmountOf(object, "vlMaxDeclarado");
    for (const json* entry : ListOf(object, "requeridos", kWhat)) {
      std::string required = Text(*entry, "coRequerido", kWhat);
      if (!required.empty())
        service.required.emplace_back(std::move(required), Text(*entry, "coSubstituto", kWhat));
    }
    for (const json* entry : ListOf(object, "excludentes", kWhat)) {
      std::string excluded = Text(*entry, "coExcludente", kWhat);
      if (!excluded.empty()) service.excluded.push_back(std::move(excluded));
    }
    if (!service.code.empty()) services.push_back(std::move(service));
  }
  return services;
}

// Only the services of the page in this body are returned; the page count is dropped.
std::vector<ContractService> ReadContractServices(std::string_view body) {
  return ReadContractServicesPage(body).services;
}

// A missing or non-list "itens" throws, and entries with an empty code are dropped. total_pages
// stays 1 unless page.totalPages is an integer. A float such as 3.0 is ignored, and an integer is
// clamped to 0 through 1048576, so −2 becomes 0.
ContractServicesPage ReadContractServicesPage(std::string_view body) {
  constexpr std::string_view kWhat = "contract services";
  const json value = Parse(body, kWhat);
  const json& object = Object(value, kWhat);
  const auto items = object.find("itens");
  if (items == object.end() || !items->is_array())
    throw ERestReplyError("The contract services reply of the REST API has no list 'itens'");
  std::vector<ContractService> services;
  for (const auto& entry : *items) {
    const json& item = Object(entry, kWhat);
    ContractService service{Text(item, "codigo", kWhat), Text(item, "descricao", kWhat),
                            Text(item, "coSegmento", kWhat)};
    if (!service.code.empty()) services.push_back(std::move(service));
  }
  ContractServicesPage page{std::move(services), 1};
  if (const auto about = object.find("page"); about != object.end() && about->is_object()) {
    const auto total = about->find("totalPages");
    if (total != about->end() && total->is_number_integer())
      page.total_pages = static_cast<int>(
          std::clamp<std::int64_t>(total->get<std::int64_t>(), 0, std::int64_t{1} << 20));
  }
  return page;
}

// Returns the code's length without the ": ", or 0. "ERP-049: text" gives 7. The code must start
// with 2 to 6 capital letters and have one or more dash-and-digits groups, so "ABC-1-22: x" is
// accepted. A lowercase letter, a dash with no digits, or a missing ": " gives 0.
std::size_t ErrorCodeLength(std::string_view text) {
  const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t i = 0;
  while (i < text.size() && text[i] >= 'A' && text[i] <= 'Z') ++i;
  if (i < 2 || i > 6 || i >= text.size() || text[i] != '-') return 0;
  while (i < text.size() && text[i] == '-') {
    const std::size_t digits = ++i;
    while (i < text.size() && is_digit(text[i])) ++i;
    if (i == digits) return 0;
  }
  if (text.substr(i, 2) != ": ") return 0;
  return i;
}

bool IsGatewayError(std::string_view text) {
  return ErrorCodeLength(text) != 0 && text.starts_with(kGatewayCodePrefix);
}

// The "msgs" list is used first and "mensagens" only when "msgs" gave nothing. Non-empty strings
// are joined with "; ". Failing both lists, the first string field in the order below is taken;
// there, "msgs" and "mensagens" count only when they are plain strings. A body that is not an
// object, or that breaks the bounds, gives "".
std::string ServerWords(std::string_view body) {
  std::string words;
  const json value = ParseWithinBounds(body);
  if (!value.is_object()) return words;
  for (const char* list : {"msgs", "mensagens"}) {
    const auto msgs = value.find(list);
    if (!words.empty() || msgs == value.end() || !msgs->is_array()) continue;
    for (const auto& msg : *msgs) {
      if (!msg.is_string() || msg.get_ref<const std::string&>().empty()) continue;
      if (!words.empty()) words += "; ";
      words += msg.get<std::string>();
    }
  }
  for (const char* name : {"msgs", "mensagens", "mensagem", "message", "msg", "txErro", "causa"}) {
    if (!words.empty()) break;
    const auto it = value.find(name);
    if (it != value.end() && it->is_string()) words = it->get<std::string>();
  }
  return Echoed(words);
}

// The server's own words come first, then the reason; with both empty, status 500 gives "HTTP
// error (HTTP 500)".
std::string ErrorMessage(long status, std::string_view reason, std::string_view body) {
  std::string words = ServerWords(body);
  if (words.empty()) words = reason.empty() ? std::string("HTTP error") : Echoed(reason);
  return words + " (HTTP " + std::to_string(status) + ")";
}

// Only a 400 or 422 whose words begin with a code per ErrorCodeLength, and not a gateway code, is
// taken as the item's own error. Any other failure gives nullopt.
std::optional<std::string> ItemErrorOf(long status, std::string_view body) {
  if (status != 400 && status != 422) return std::nullopt;
  std::string words = ServerWords(body);
  if (ErrorCodeLength(words) == 0 || IsGatewayError(words)) return std::nullopt;
  return words;
}

// Only the first element is inspected, so a list whose later entries are not items still counts as
// an item list.
bool IsItemList(std::string_view body) {
  const json value = ParseWithinBounds(body);
  return value.is_array() && !value.empty() && value.front().is_object() &&
         (value.front().contains("coProduto") || value.front().contains("nuRequisicao"));
}

}  // namespace consulta::rest
