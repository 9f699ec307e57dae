// The quote store: every query the front ends send and what came back, kept in one
// SQLite file. A stored successful answer can answer the same request again (reuse
// within a chosen age, or a marked stored answer when the service is down), and the
// history lists what was quoted. What makes two queries the same request is the back
// end's to say (QuoteSource::QueryIdentity): the store keeps and compares the digest of
// each product's identity and knows no field of the query for it.
//
// The store never stops a query: a file that cannot be opened, is corrupt, read-only,
// written by a newer version or on a full disk gives one warning through the callback
// and the store then does what it still can (reads only, or nothing). A file is never
// deleted or overwritten.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "consulta/contract.h"
#include "consulta/parcel_query.h"
#include "consulta/quote_source.h"

namespace consulta::store {

using Clock = std::chrono::system_clock;
using TimePoint = std::chrono::sys_seconds;

// Which service was asked, as the history shows it. Never the access code, a token or a
// password.
struct QuoteContext {
  std::string backend;   // "soap" or "rest"
  std::string base_url;  // the service description location or the REST base URL
  bool homologation = false;
  std::string contract;
  std::string postcard;
};

// One product's query as the history shows it: the product code, the CEPs' digits and
// the other fields in one canonical form. It plays no part in finding an answer.
struct NormalisedQuery {
  std::string product;
  std::string origin_cep;
  std::string destination_cep;
  std::string weight_kg;
  int32_t format = 0;
  ParcelDimensions dimensions;
  bool own_hand = false;
  bool receipt_notice = false;
  double declared_value = 0;

  bool operator==(const NormalisedQuery&) const = default;
};

// One NormalisedQuery per product of the query, in the query's order.
std::vector<NormalisedQuery> NormaliseQuery(const ParcelQuery& query);

// The same query as the front ends hold it, for "Repetir".
ParcelQuery ParcelQueryOf(const NormalisedQuery& query);

// A stored answer for a whole query: its records in the query's product order, and when
// the oldest of them was asked.
struct StoredAnswer {
  TimePoint asked_at{};
  std::unique_ptr<cResultado> result;
};

// One stored query of one product.
struct HistoryEntry {
  TimePoint asked_at{};
  QuoteContext context;
  NormalisedQuery query;
  bool succeeded = false;
  std::string failure;  // the failure's message when it did not succeed
  std::string origin;   // "servico" or "guardada"
  std::vector<cServico> records;
};

// What a history read found: the rows it could read, and how many it could not (damaged).
// `read` is false when the store could not be read at all.
struct HistoryReading {
  std::vector<HistoryEntry> entries;
  std::size_t unreadable = 0;
  bool read = false;
};

// How far ahead of the clock a stored answer may have been asked and still stand in for the
// service: a row further ahead comes from a clock once set wrong.
inline constexpr std::chrono::minutes kClockTolerance{5};

// Whether a row asked at `asked_at` is further ahead of `now` than kClockTolerance.
bool AskedAheadOfClock(TimePoint asked_at, TimePoint now);

struct HistoryFilter {
  std::optional<TimePoint> since;  // inclusive
  std::optional<TimePoint> until;  // exclusive
  std::string destination_cep;     // digits; empty for any
  std::size_t limit = 0;           // 0 for no limit
};

// A place for other stored answers keyed by text (the REST back end's additional
// services of a product at a base URL). The store implements it; the REST back end may
// take one through its own settings.
class KeyedAnswerCache {
 public:
  virtual ~KeyedAnswerCache() = default;
  virtual std::optional<std::string> FindAnswer(const std::string& key, TimePoint not_before) = 0;
  virtual void KeepAnswer(const std::string& key, const std::string& answer, TimePoint when) = 0;
};

using Warning = std::function<void(const std::string& message)>;

// How long a read waits at most, by default: a store never holds a query up.
inline constexpr std::chrono::milliseconds kReadWait{100};

// The schema version this build writes.
inline constexpr int kSchemaVersion = 5;

struct StoreOptions {
  int retention_days = 365;  // entries older are pruned at opening; 0 keeps all
  bool read_only = false;    // reads only: no writing, no pruning
  // Limits of the file, for checks of what a full disk does: the largest number of
  // database pages (0 for SQLite's own), and the schema version a new or older file is
  // brought to (older versions make the stores of earlier builds).
  int64_t max_pages = 0;
  int schema_version = kSchemaVersion;
  // How long a read waits for the file (and for the writes before it to be committed)
  // before it finds nothing.
  std::chrono::milliseconds read_wait = kReadWait;
};

class QuoteStore : public KeyedAnswerCache {
 public:
  // Opens (creating it and its folder when missing) the store at `file`. Never throws:
  // a store that cannot be used warns once through `warning` and answers nothing.
  static std::unique_ptr<QuoteStore> Open(const std::filesystem::path& file, Warning warning,
                                          const StoreOptions& options = {});
  ~QuoteStore() override;
  QuoteStore(const QuoteStore&) = delete;
  QuoteStore& operator=(const QuoteStore&) = delete;

  bool Readable() const;
  bool Writable() const;

  // Keeps what one query got, one row per product of `identities` (the back end's, for
  // the request that was sent): the records of each product (by their code; all of them
  // when there is one product), or the failure's message for every product. `origin`
  // tells an answer from the service from a stored one given again.
  void KeepAnswer(const QuoteContext& context, const ParcelQuery& query,
                  const std::vector<ProductIdentity>& identities, const cResultado* result,
                  TimePoint when, bool from_service = true);
  void KeepFailure(const QuoteContext& context, const ParcelQuery& query,
                   const std::vector<ProductIdentity>& identities, const std::string& message,
                   TimePoint when);

  // The newest successful answer from the service for every product of `identities`,
  // asked at or after `not_before` and at or before `not_after`, whose records hold no
  // error of the service; nullopt when a product has none. Rows kept before identities
  // were (schemas before 5) never answer. Waits for the file at most the options'
  // read_wait, then finds none.
  std::optional<StoredAnswer> FindAnswer(const std::vector<ProductIdentity>& identities,
                                         TimePoint not_before,
                                         TimePoint not_after = TimePoint::max());

  // Stored queries, newest first. A damaged row (records that cannot be read, a time that is
  // no sensible one) is left out and counted.
  HistoryReading ReadHistory(const HistoryFilter& filter);
  std::vector<HistoryEntry> History(const HistoryFilter& filter);

  // Waits at most `deadline` for the writes queued so far to be committed; whether they
  // were.
  bool Flush(std::chrono::milliseconds deadline);

  // Removes the entries asked before `before`.
  void Prune(TimePoint before);

  std::optional<std::string> FindAnswer(const std::string& key, TimePoint not_before) override;
  void KeepAnswer(const std::string& key, const std::string& answer, TimePoint when) override;

 private:
  struct Impl;
  explicit QuoteStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The store's keyed answers as KeptAnswers: the last answer kept under a key, however
// old, and a new one kept with the time Now() gives. Holds `cache`; null for none.
std::shared_ptr<KeptAnswers> MakeKeptAnswers(std::shared_ptr<KeyedAnswerCache> cache);

// The default file: $XDG_DATA_HOME/consulta-prazo/cotacoes.sqlite3, or
// ~/.local/share/consulta-prazo/cotacoes.sqlite3 when XDG_DATA_HOME is unset (on
// Windows, %LOCALAPPDATA%). `environment` reads a variable; nullopt when unset.
std::filesystem::path DefaultStoreFile(
    const std::function<std::optional<std::string>(const char*)>& environment);

// The current time, to the second.
TimePoint Now();

}  // namespace consulta::store
