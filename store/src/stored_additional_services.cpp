#include "consulta/stored_additional_services.h"

#include <charconv>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace consulta::store {
namespace {

// The kind of these keyed answers: no other kind's key begins with it.
constexpr std::string_view kKeyKind = "additional-services|";

// A kept answer: the version, the number of mandatory codes, then the declared-value code
// and the mandatory ones, each as its length, ':', the text and ';' ("1;1;3:019;3:016;").
// Any text comes back exactly, and a value cut short anywhere does not read.
constexpr std::string_view kEncodingVersion = "1;";
// A product takes a handful of services: a value that claims more is damaged.
constexpr std::size_t kMaxMandatory = 64;

// The base URL's length goes first, so that no two pairs of base URL and product give
// the same key.
std::string KeyOf(const std::string& base_url, const std::string& product) {
  return std::string(kKeyKind) + std::to_string(base_url.size()) + '|' + base_url + '|' + product;
}

void AppendText(std::string& out, const std::string& text) {
  out += std::to_string(text.size());
  out += ':';
  out += text;
  out += ';';
}

std::string Encode(const ProductAdditionalServices& services) {
  std::string out(kEncodingVersion);
  out += std::to_string(services.mandatory.size());
  out += ';';
  AppendText(out, services.declared_value);
  for (const std::string& code : services.mandatory) AppendText(out, code);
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
  for (std::size_t i = 0; i < *count; ++i) {
    std::optional<std::string> code = TakeText(in);
    if (!code) return std::nullopt;
    services.mandatory.push_back(std::move(*code));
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
    const std::string key = KeyOf(base_url, product);
    // Held while the cache is asked, so that threads wanting the same product ask it once.
    std::lock_guard lock(mutex_);
    auto known = known_.find(key);
    if (known == known_.end()) {
      std::optional<ProductAdditionalServices> kept;
      if (std::optional<std::string> text =
              cache_->FindAnswer(key, now_() - kAdditionalServicesMaxAge))
        kept = Decode(*text);
      known = known_.emplace(key, std::move(kept)).first;
    }
    return known->second;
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
    const std::string key = KeyOf(base_url, product);
    {
      std::lock_guard lock(mutex_);
      known_[key] = services;
    }
    cache_->KeepAnswer(key, Encode(services), now_());
  }

 private:
  const std::shared_ptr<KeyedAnswerCache> cache_;
  const std::function<TimePoint()> now_;
  std::mutex mutex_;
  // What the cache said of each key this run (nullopt: nothing usable), and what was
  // kept since.
  std::map<std::string, std::optional<ProductAdditionalServices>> known_;
};

}  // namespace

std::shared_ptr<AdditionalServicesStore> MakeStoredAdditionalServices(
    std::shared_ptr<KeyedAnswerCache> cache, std::function<TimePoint()> now) {
  if (!cache) return MakeMemoryAdditionalServicesStore();
  return std::make_shared<StoredAdditionalServices>(std::move(cache), std::move(now));
}

}  // namespace consulta::store
