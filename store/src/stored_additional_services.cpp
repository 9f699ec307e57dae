#include "consulta/stored_additional_services.h"

#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace consulta::store {
namespace {

// The kinds of these keyed answers: no other kind's key begins with either.
constexpr std::string_view kKeyKind = "additional-services|";
constexpr std::string_view kContractKeyKind = "contract-services|";

// A kept answer: the version, then counts and texts, each text as its length, ':', the
// text and ';': the number of mandatory codes, the declared-value code and the
// mandatory ones; the declared value's least and most (texts, "" for none); the number
// of rules, and for each its code, the number of required codes and each with its
// substitute, the number of excluded codes and each ("2;1;3:019;3:016;0:;0:;0;"). Any
// text comes back exactly, and a value cut short anywhere does not read. Answers kept
// by an older version do not read either: they are asked again.
constexpr std::string_view kEncodingVersion = "2;";
// A product takes a handful of services: a value that claims more is damaged.
constexpr std::size_t kMaxMandatory = 64;
// A kept contract's list: the version, the number of services, then each one's code,
// name and segment as texts.
constexpr std::string_view kContractEncodingVersion = "1;";
// 20 pages of 500.
constexpr std::size_t kMaxContractServices = 10000;

// The base URL's length goes first, so that no two pairs of base URL and product give
// the same key.
std::string KeyOf(const std::string& base_url, const std::string& product,
                  std::string_view kind = kKeyKind) {
  return std::string(kind) + std::to_string(base_url.size()) + '|' + base_url + '|' + product;
}

void AppendText(std::string& out, const std::string& text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
  out += ';';
}

void AppendCount(std::string& out, std::size_t count) {
  out += std::to_string(count);
  out += ';';
}

// An amount as the shortest text that reads back as the same number; "" for none.
std::string AmountText(const std::optional<double>& amount) {
  if (!amount) return {};
  char text[64];
  const auto [end, ec] = std::to_chars(text, text + sizeof text, *amount);
  return ec == std::errc() ? std::string(text, end) : std::string();
}

std::string Encode(const ProductAdditionalServices& services) {
  std::string out(kEncodingVersion);
  AppendCount(out, services.mandatory.size());
  AppendText(out, services.declared_value);
  for (const std::string& code : services.mandatory) AppendText(out, code);
  AppendText(out, AmountText(services.declared_min));
  AppendText(out, AmountText(services.declared_max));
  AppendCount(out, services.rules.size());
  for (const AdditionalServiceRule& rule : services.rules) {
    AppendText(out, rule.code);
    AppendCount(out, rule.required.size());
    for (const auto& [code, substitute] : rule.required) {
      AppendText(out, code);
      AppendText(out, substitute);
    }
    AppendCount(out, rule.excluded.size());
    for (const std::string& code : rule.excluded) AppendText(out, code);
  }
  return out;
}

std::string EncodeContract(const std::vector<ContractService>& services) {
  std::string out(kContractEncodingVersion);
  AppendCount(out, services.size());
  for (const ContractService& service : services) {
    AppendText(out, service.code);
    AppendText(out, service.name);
    AppendText(out, service.segment);
  }
  return out;
}

// Takes a decimal number and the `end` after it off the front of `in`.
std::optional<std::size_t> TakeNumber(std::string_view& in, char end) {
  std::size_t value = 0;
  const auto [after, error] = std::from_chars(in.data(), in.data() + in.size(), value);
  if (error != std::errc() || after == in.data() + in.size() || *after != end) return std::nullopt;
  in.remove_prefix(static_cast<std::size_t>(after - in.data()) + 1);
  return value;
}

std::optional<std::string> TakeText(std::string_view& in) {
  const std::optional<std::size_t> length = TakeNumber(in, ':');
  if (!length || *length >= in.size() || in[*length] != ';') return std::nullopt;
  std::string text(in.substr(0, *length));
  in.remove_prefix(*length + 1);
  return text;
}

// Takes `count` texts into `out`; false when one does not read.
bool TakeTexts(std::string_view& in, std::size_t count, std::vector<std::string>& out) {
  for (std::size_t i = 0; i < count; ++i) {
    std::optional<std::string> text = TakeText(in);
    if (!text) return false;
    out.push_back(std::move(*text));
  }
  return true;
}

// An amount AmountText wrote; false when the text is neither empty nor a number.
bool TakeAmount(std::string_view& in, std::optional<double>& amount) {
  const std::optional<std::string> text = TakeText(in);
  if (!text) return false;
  if (text->empty()) return true;
  double value = 0;
  const auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (ec != std::errc() || end != text->data() + text->size()) return false;
  amount = value;
  return true;
}

// nullopt for anything Encode did not write.
std::optional<ProductAdditionalServices> Decode(std::string_view in) {
  if (!in.starts_with(kEncodingVersion)) return std::nullopt;
  in.remove_prefix(kEncodingVersion.size());
  const std::optional<std::size_t> count = TakeNumber(in, ';');
  if (!count || *count > kMaxMandatory) return std::nullopt;
  std::optional<std::string> declared = TakeText(in);
  if (!declared) return std::nullopt;
  ProductAdditionalServices services;
  services.declared_value = std::move(*declared);
  if (!TakeTexts(in, *count, services.mandatory) || !TakeAmount(in, services.declared_min) ||
      !TakeAmount(in, services.declared_max))
    return std::nullopt;
  const std::optional<std::size_t> rules = TakeNumber(in, ';');
  if (!rules || *rules > kMaxMandatory) return std::nullopt;
  for (std::size_t i = 0; i < *rules; ++i) {
    AdditionalServiceRule rule;
    std::optional<std::string> code = TakeText(in);
    const std::optional<std::size_t> required = code ? TakeNumber(in, ';') : std::nullopt;
    if (!required || *required > kMaxMandatory) return std::nullopt;
    rule.code = std::move(*code);
    for (std::size_t r = 0; r < *required; ++r) {
      std::optional<std::string> needed = TakeText(in);
      std::optional<std::string> substitute = needed ? TakeText(in) : std::nullopt;
      if (!substitute) return std::nullopt;
      rule.required.emplace_back(std::move(*needed), std::move(*substitute));
    }
    const std::optional<std::size_t> excluded = TakeNumber(in, ';');
    if (!excluded || *excluded > kMaxMandatory || !TakeTexts(in, *excluded, rule.excluded))
      return std::nullopt;
    services.rules.push_back(std::move(rule));
  }
  if (!in.empty()) return std::nullopt;
  return services;
}

// nullopt for anything EncodeContract did not write.
std::optional<std::vector<ContractService>> DecodeContract(std::string_view in) {
  if (!in.starts_with(kContractEncodingVersion)) return std::nullopt;
  in.remove_prefix(kContractEncodingVersion.size());
  const std::optional<std::size_t> count = TakeNumber(in, ';');
  if (!count || *count > kMaxContractServices) return std::nullopt;
  std::vector<ContractService> services;
  for (std::size_t i = 0; i < *count; ++i) {
    std::vector<std::string> fields;
    if (!TakeTexts(in, 3, fields)) return std::nullopt;
    services.push_back({std::move(fields[0]), std::move(fields[1]), std::move(fields[2])});
  }
  if (!in.empty()) return std::nullopt;
  return services;
}

class StoredAdditionalServices : public AdditionalServicesStore {
 public:
  StoredAdditionalServices(std::shared_ptr<KeyedAnswerCache> cache, std::function<TimePoint()> now)
      : cache_(std::move(cache)), now_(std::move(now)) {}

  std::optional<ProductAdditionalServices> Find(const std::string& base_url,
                                                const std::string& product) override {
    return FindKept(known_, KeyOf(base_url, product), &Decode);
  }

  std::optional<ProductAdditionalServices> FindLast(const std::string& base_url,
                                                    const std::string& product) override {
    const std::string key = KeyOf(base_url, product);
    {
      std::lock_guard lock(mutex_);
      if (const auto known = known_.find(key); known != known_.end() && known->second)
        return known->second;
    }
    if (std::optional<std::string> text = cache_->FindAnswer(key, TimePoint::min()))
      return Decode(*text);
    return std::nullopt;
  }

  void Keep(const std::string& base_url, const std::string& product,
            const ProductAdditionalServices& services) override {
    KeepKept(known_, KeyOf(base_url, product), services, Encode(services));
  }

  std::optional<std::vector<ContractService>> FindContractServices(
      const std::string& base_url, const std::string& account) override {
    return FindKept(contracts_, KeyOf(base_url, account, kContractKeyKind), &DecodeContract);
  }

  void KeepContractServices(const std::string& base_url, const std::string& account,
                            const std::vector<ContractService>& services) override {
    KeepKept(contracts_, KeyOf(base_url, account, kContractKeyKind), services,
             EncodeContract(services));
  }

 private:
  const std::shared_ptr<KeyedAnswerCache> cache_;
  const std::function<TimePoint()> now_;
  std::mutex mutex_;
  // What the cache said of each key this run (nullopt: nothing usable), and what was
  // kept since: the products' answers and the contracts' lists.
  std::map<std::string, std::optional<ProductAdditionalServices>> known_;
  std::map<std::string, std::optional<std::vector<ContractService>>> contracts_;

  // The value of `key`, asked of the cache once per run and key.
  template <typename Value>
  std::optional<Value> FindKept(std::map<std::string, std::optional<Value>>& known,
                                const std::string& key,
                                std::optional<Value> (*decode)(std::string_view)) {
    // Held while the cache is asked, so that threads wanting the same key ask it once.
    std::lock_guard lock(mutex_);
    auto found = known.find(key);
    if (found == known.end()) {
      std::optional<Value> kept;
      if (std::optional<std::string> text =
              cache_->FindAnswer(key, now_() - kAdditionalServicesMaxAge))
        kept = decode(*text);
      found = known.emplace(key, std::move(kept)).first;
    }
    return found->second;
  }

  // Keeps the value in memory and writes its text through.
  template <typename Value>
  void KeepKept(std::map<std::string, std::optional<Value>>& known, const std::string& key,
                const Value& value, const std::string& text) {
    {
      std::lock_guard lock(mutex_);
      known[key] = value;
    }
    cache_->KeepAnswer(key, text, now_());
  }
};

}  // namespace

std::shared_ptr<AdditionalServicesStore> MakeStoredAdditionalServices(
    std::shared_ptr<KeyedAnswerCache> cache, std::function<TimePoint()> now) {
  if (!cache) return MakeMemoryAdditionalServicesStore();
  return std::make_shared<StoredAdditionalServices>(std::move(cache), std::move(now));
}

}  // namespace consulta::store
