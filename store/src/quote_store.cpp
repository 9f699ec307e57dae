#include "consulta/quote_store.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>

#include "consulta/digest.h"
#include "consulta/record_errors.h"
#include "consulta/text.h"
#include "packed_records.h"

namespace consulta::store {
namespace {

constexpr char kFromService[] = "servico";
constexpr char kFromStore[] = "guardada";

// The schema, one step per version: step i brings version i to version i + 1.
constexpr std::string_view kMigrations[] = {
    // 1: the queries, one row per product, and their records.
    "CREATE TABLE quotes("
    " id INTEGER PRIMARY KEY, asked_at INTEGER NOT NULL, backend TEXT NOT NULL,"
    " base_url TEXT NOT NULL, homologation INTEGER NOT NULL, contract TEXT NOT NULL,"
    " postcard TEXT NOT NULL, product TEXT NOT NULL, origin_cep TEXT NOT NULL,"
    " destination_cep TEXT NOT NULL, weight TEXT NOT NULL, format INTEGER NOT NULL,"
    " length REAL NOT NULL, height REAL NOT NULL, width REAL NOT NULL,"
    " diameter REAL NOT NULL, own_hand INTEGER NOT NULL, receipt_notice INTEGER NOT NULL,"
    " declared_value REAL NOT NULL, match_key TEXT NOT NULL, succeeded INTEGER NOT NULL,"
    " failure TEXT NOT NULL, origin TEXT NOT NULL);"
    "CREATE TABLE records("
    " quote_id INTEGER NOT NULL, position INTEGER NOT NULL, Codigo INTEGER NOT NULL,"
    " Valor TEXT NOT NULL, PrazoEntrega TEXT NOT NULL, ValorMaoPropria TEXT NOT NULL,"
    " ValorAvisoRecebimento TEXT NOT NULL, ValorValorDeclarado TEXT NOT NULL,"
    " EntregaDomiciliar TEXT NOT NULL, EntregaSabado TEXT NOT NULL, Erro TEXT NOT NULL,"
    " MsgErro TEXT NOT NULL, ValorSemAdicionais TEXT NOT NULL, obsFim TEXT NOT NULL,"
    " PRIMARY KEY(quote_id, position)) WITHOUT ROWID;"
    "CREATE INDEX quotes_by_time ON quotes(asked_at);"
    "CREATE INDEX quotes_by_destination ON quotes(destination_cep, asked_at);",
    // 2: matching by index, and answers kept by key.
    "CREATE INDEX quotes_by_match ON quotes(match_key, succeeded, origin, asked_at);"
    "CREATE TABLE keyed_answers(key TEXT PRIMARY KEY, answer TEXT NOT NULL,"
    " asked_at INTEGER NOT NULL);",
    // 3: a quote's records packed into its row, and matching by a 64-bit hash of the match
    // key. PackQuotes then fills the new columns and drops the records' table.
    "ALTER TABLE quotes ADD COLUMN match_hash INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE quotes ADD COLUMN records BLOB NOT NULL DEFAULT x'';"
    "DROP INDEX quotes_by_match;",
    // 4: reuse found through the destination's index, which now holds the match key's hash
    // too, the key itself compared on the row's own columns: every answer kept writes one
    // index less and no copy of its key (match_key stays, empty in the rows written from
    // now on).
    "DROP INDEX quotes_by_match;"
    "DROP INDEX quotes_by_destination;"
    "CREATE INDEX quotes_by_destination ON quotes(destination_cep, match_hash, asked_at);",
    // 5: an answer is found by the identity of the request its back end sent (the SHA-256 of
    // the back end's text, its first 8 bytes as match_hash in the index), never by the
    // query's columns, which stay for the history. The rows of earlier schemas have no
    // identity: they stay in the history and never answer.
    "ALTER TABLE quotes ADD COLUMN identity BLOB NOT NULL DEFAULT x'';"
    "DROP INDEX quotes_by_destination;"
    "CREATE INDEX quotes_by_identity ON quotes(match_hash, asked_at);",
};
static_assert(std::size(kMigrations) == kSchemaVersion);
constexpr int kPackedSchema = 3;
constexpr int kIdentitySchema = 5;
// The match key of schemas 1 to 4, written empty since: a text, never NULL.
constexpr std::string_view kNoMatchKey = "";

// The end of the packing, once the rows hold their records: the match index of schema 3
// (replaced in schema 4).
const std::string kPackedIndexes =
    std::string(
        "DROP TABLE records;"
        "CREATE INDEX quotes_by_match ON quotes(match_hash, asked_at)"
        " WHERE succeeded = 1 AND origin = '") +
    kFromService + "';";

// The columns of a quote in every schema, in the order they are bound and read.
constexpr std::string_view kQuoteColumns =
    "asked_at, backend, base_url, homologation, contract, postcard, product, origin_cep,"
    " destination_cep, weight, format, length, height, width, diameter, own_hand,"
    " receipt_notice, declared_value, succeeded, failure, origin";
constexpr int kQuoteColumnCount = 21;

// Writes are grouped: one transaction holds the writes of this long, then commits (from
// the next write, or from the committing thread when no write follows). Committing each
// answer on its own cost a batch more than the rest of its work; readers in other
// processes see an answer at most this late, and a process killed outright loses at most
// this much.
constexpr auto kCommitDelay = std::chrono::milliseconds(200);
// Queued writes run (in the group's transaction) once this many wait, and a group commits
// once it holds the larger number, so that a fast writer never piles up much in memory
// between two commits.
constexpr std::size_t kQueuedWritesRun = 256;
constexpr std::size_t kGroupWritesCommit = 4096;
// At most this many writes wait for the write thread, so that memory stays bounded when
// writes come faster than the disk takes them.
constexpr std::size_t kQueuedWritesLimit = 4096;

// The store never holds a query up. A read waits for the file at most kReadWait (by
// default), then finds nothing. Writes run on a thread of their own, which waits for a file
// another program holds at most kLockedWait (once the store closes, until the wait is
// kClosingWait long), then drops what it was to write and writes nothing for kQuietTime.
// Opening waits at most kOpeningWait.
constexpr auto kLockedWait = std::chrono::seconds(5);
constexpr auto kClosingWait = std::chrono::milliseconds(100);
constexpr auto kQuietTime = std::chrono::seconds(60);
constexpr auto kOpeningWait = std::chrono::milliseconds(1000);

// "CPZQ": what tells this program's store from another program's SQLite file.
constexpr int64_t kApplicationId = 0x43505A51;

// The last second of year 9999: a stored time beyond is damage.
constexpr int64_t kLatestSecond = 253402300799;

// A failed SQLite call, with its message.
struct SqlError {
  int code;
  std::string message;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) {
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) !=
        SQLITE_OK)
      throw SqlError{sqlite3_errcode(db), sqlite3_errmsg(db)};
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // Binds without a copy: `text` must stay valid until the statement is reset.
  Statement& BindKept(int index, std::string_view text) {
    sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    return *this;
  }
  Statement& Bind(int index, int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Statement& Bind(const char* name, std::string_view text) {
    return Bind(sqlite3_bind_parameter_index(stmt_, name), text);
  }
  Statement& Bind(const char* name, int64_t value) {
    return Bind(sqlite3_bind_parameter_index(stmt_, name), value);
  }
  Statement& Bind(int index, double value) {
    sqlite3_bind_double(stmt_, index, value);
    return *this;
  }
  // Binds without a copy, as BindKept.
  Statement& BindBlob(int index, std::string_view bytes) {
    sqlite3_bind_blob(stmt_, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_STATIC);
    return *this;
  }
  Statement& BindBlob(const char* name, std::string_view bytes) {
    return BindBlob(sqlite3_bind_parameter_index(stmt_, name), bytes);
  }
  // True while a row is there.
  bool Step() {
    const int code = sqlite3_step(stmt_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    sqlite3* db = sqlite3_db_handle(stmt_);
    throw SqlError{code, sqlite3_errmsg(db)};
  }
  // Every use binds all its parameters again.
  void Reset() { sqlite3_reset(stmt_); }
  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  int Type(int column) const { return sqlite3_column_type(stmt_, column); }
  double Real(int column) const { return sqlite3_column_double(stmt_, column); }
  std::string Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string(text, sqlite3_column_bytes(stmt_, column)) : std::string();
  }
  // Valid until the statement steps again or is reset.
  std::string_view Blob(int column) const {
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return bytes ? std::string_view(bytes, sqlite3_column_bytes(stmt_, column))
                 : std::string_view();
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

void Execute(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    SqlError error{sqlite3_errcode(db), message ? message : sqlite3_errmsg(db)};
    sqlite3_free(message);
    throw error;
  }
}

int64_t PragmaInt(sqlite3* db, const char* pragma) {
  Statement statement(db, std::string("PRAGMA ") + pragma);
  return statement.Step() ? statement.Int(0) : 0;
}

std::string Digits(std::string_view text) {
  std::string digits;
  for (char c : text)
    if (c >= '0' && c <= '9') digits += c;
  return digits;
}

std::string Trimmed(std::string_view text) { return std::string(ascii::TrimBlanks(text)); }

// "0,300", "0.3" and " .30" become "0.3"; a text that is no number stays as it is.
std::string NormalisedNumber(std::string_view text) {
  std::string plain = Trimmed(text);
  for (char& c : plain)
    if (c == ',') c = '.';
  double value = 0;
  const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (error != std::errc() || end != plain.data() + plain.size()) return plain;
  char buffer[64];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, written.ptr);
}

using ascii::IsYes;

// A row to keep: the quote and the digest of its product's identity.
struct KeptQuote {
  HistoryEntry entry;
  Sha256Digest identity;
};

// The index's part of an identity's digest: its first 8 bytes.
int64_t IdentityHash(const Sha256Digest& identity) {
  uint64_t hash = 0;
  for (int i = 0; i < 8; ++i) hash = hash << 8 | identity[i];
  return static_cast<int64_t>(hash);
}

std::string_view DigestBytes(const Sha256Digest& digest) {
  return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

// Binds a quote's kQuoteColumns to the statement's first parameters (?1 to ?21).
void BindQuote(Statement& statement, TimePoint asked_at, const QuoteContext& context,
               const NormalisedQuery& query, bool succeeded, std::string_view failure,
               std::string_view origin) {
  statement.Bind(1, static_cast<int64_t>(asked_at.time_since_epoch().count()))
      .BindKept(2, context.backend)
      .BindKept(3, context.base_url)
      .Bind(4, int64_t{context.homologation})
      .BindKept(5, context.contract)
      .BindKept(6, context.postcard)
      .BindKept(7, query.product)
      .BindKept(8, query.origin_cep)
      .BindKept(9, query.destination_cep)
      .BindKept(10, query.weight_kg)
      .Bind(11, int64_t{query.format})
      .Bind(12, query.dimensions.length)
      .Bind(13, query.dimensions.height)
      .Bind(14, query.dimensions.width)
      .Bind(15, query.dimensions.diameter)
      .Bind(16, int64_t{query.own_hand})
      .Bind(17, int64_t{query.receipt_notice})
      .Bind(18, query.declared_value)
      .Bind(19, int64_t{succeeded})
      .BindKept(20, failure)
      .BindKept(21, origin);
}

void BindQuote(Statement& statement, const HistoryEntry& quote) {
  BindQuote(statement, quote.asked_at, quote.context, quote.query, quote.succeeded, quote.failure,
            quote.origin);
}

// A quote's kQuoteColumns from `first` on, without its records.
HistoryEntry ReadQuote(const Statement& row, int first) {
  HistoryEntry entry;
  entry.asked_at = TimePoint(std::chrono::seconds(row.Int(first)));
  entry.context = {row.Text(first + 1), row.Text(first + 2), row.Int(first + 3) != 0,
                   row.Text(first + 4), row.Text(first + 5)};
  NormalisedQuery& query = entry.query;
  query.product = row.Text(first + 6);
  query.origin_cep = row.Text(first + 7);
  query.destination_cep = row.Text(first + 8);
  query.weight_kg = row.Text(first + 9);
  query.format = static_cast<int32_t>(row.Int(first + 10));
  query.dimensions = {row.Real(first + 11), row.Real(first + 12), row.Real(first + 13),
                      row.Real(first + 14)};
  query.own_hand = row.Int(first + 15) != 0;
  query.receipt_notice = row.Int(first + 16) != 0;
  query.declared_value = row.Real(first + 17);
  entry.succeeded = row.Int(first + 18) != 0;
  entry.failure = row.Text(first + 19);
  entry.origin = row.Text(first + 20);
  return entry;
}

std::string Placeholders(int count) {
  std::string text = "?";
  for (int i = 1; i < count; ++i) text += ",?";
  return text;
}

// The record columns in declaration order, after quote_id and position.
std::string RecordColumns() {
  std::string columns(kCodigoField);
  for (const ServicoTextField& field : kServicoTextFields)
    columns += ", " + std::string(field.name);
  return columns;
}

cServico ReadRecord(const Statement& statement, int first_column) {
  cServico record;
  record.Codigo = static_cast<int32_t>(statement.Int(first_column));
  int column = first_column + 1;
  for (const ServicoTextField& field : kServicoTextFields)
    record.*field.member = statement.Text(column++);
  return record;
}

// The records of the reply that belong to the product: those with its code, or all of
// them when the query has one product.
std::vector<cServico> RecordsOf(const cResultado* result, const std::string& product,
                                bool only_product) {
  std::vector<cServico> records;
  if (result == nullptr) return records;
  int32_t code = 0;
  const bool numeric =
      std::from_chars(product.data(), product.data() + product.size(), code).ec == std::errc();
  for (const auto& record : result->Servicos) {
    if (!record) continue;
    if (only_product || (numeric && record->Codigo == code)) records.push_back(*record);
  }
  return records;
}

}  // namespace

std::vector<NormalisedQuery> NormaliseQuery(const ParcelQuery& query) {
  std::vector<NormalisedQuery> queries;
  std::string_view codes = query.service_codes;
  while (true) {
    const std::size_t comma = codes.find(',');
    NormalisedQuery one;
    one.product = Trimmed(codes.substr(0, comma));
    one.origin_cep = Digits(query.origin_cep);
    one.destination_cep = Digits(query.destination_cep);
    one.weight_kg = NormalisedNumber(query.weight_kg);
    one.format = query.format;
    one.dimensions = query.dimensions;
    one.own_hand = IsYes(query.own_hand);
    one.receipt_notice = IsYes(query.receipt_notice);
    one.declared_value = query.declared_value;
    if (!one.product.empty() || queries.empty()) queries.push_back(std::move(one));
    if (comma == std::string_view::npos) break;
    codes.remove_prefix(comma + 1);
  }
  return queries;
}

ParcelQuery ParcelQueryOf(const NormalisedQuery& query) {
  ParcelQuery parcel;
  parcel.service_codes = query.product;
  parcel.origin_cep = query.origin_cep;
  parcel.destination_cep = query.destination_cep;
  parcel.weight_kg = query.weight_kg;
  parcel.format = query.format;
  parcel.dimensions = query.dimensions;
  parcel.own_hand = query.own_hand ? "S" : "N";
  parcel.receipt_notice = query.receipt_notice ? "S" : "N";
  parcel.declared_value = query.declared_value;
  return parcel;
}

namespace {

// One SQLite connection and the statements prepared on it. One thread uses it at a time.
struct Connection {
  sqlite3* db = nullptr;
  // Statements prepared once for the connection, by their text.
  std::map<std::string, std::unique_ptr<Statement>, std::less<>> statements;
  std::vector<Statement*> in_use;  // used since the last reset of them all

  Connection() = default;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { Close(); }

  void Close() {
    in_use.clear();
    statements.clear();
    if (db) sqlite3_close_v2(db);
    db = nullptr;
  }

  // The statement for `sql`, prepared on first use, reset for a new use.
  Statement& Prepared(std::string_view sql) {
    auto found = statements.find(sql);
    if (found == statements.end())
      found = statements.emplace(std::string(sql), std::make_unique<Statement>(db, sql)).first;
    Statement& statement = *found->second;
    statement.Reset();
    in_use.push_back(&statement);
    return statement;
  }

  // Ends every statement's last use, so that none keeps a read snapshot open.
  void ResetStatements() {
    for (Statement* statement : in_use) statement->Reset();
    in_use.clear();
  }

  // Undoes the open transaction, if any.
  void RollBack() {
    ResetStatements();
    if (db && !sqlite3_get_autocommit(db)) sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
};

// Ends every statement's use when a read or write is over, whichever way it ends.
struct StatementsReset {
  Connection& connection;
  ~StatementsReset() { connection.ResetStatements(); }
};

bool IsLocked(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

bool CannotWrite(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_FULL || primary == SQLITE_READONLY || primary == SQLITE_IOERR ||
         primary == SQLITE_CANTOPEN || primary == SQLITE_PERM;
}

// Whether the asked_at column of `row` holds a moment this build can show: a whole number of
// seconds from 1970 to the end of year 9999.
bool HoldsSensibleTime(const Statement& row, int column) {
  if (row.Type(column) != SQLITE_INTEGER) return false;
  const int64_t seconds = row.Int(column);
  return seconds >= 0 && seconds <= kLatestSecond;
}

}  // namespace

bool AskedAheadOfClock(TimePoint asked_at, TimePoint now) {
  return asked_at > now + kClockTolerance;
}

struct QuoteStore::Impl {
  Warning warning;
  std::filesystem::path file;
  int64_t version = 0;  // of the schema, once opened
  int64_t max_pages = 0;
  std::chrono::milliseconds read_wait = kReadWait;
  std::atomic<bool> writable{false};

  std::mutex warn_mutex;
  bool warned = false;

  // The reads: one connection, one read at a time, each waiting for it at most kReadWait.
  Connection reader;
  std::timed_mutex read_mutex;

  // The writes: queued by any thread, run and committed by the write thread alone on a
  // connection of its own.
  std::mutex queue_mutex;
  std::condition_variable queue_changed;
  std::condition_variable flushed;
  std::condition_variable queue_taken;
  std::vector<std::function<void()>> queued;
  std::atomic<bool> waiting_for_lock{false};  // the write thread waits for a held file
  bool uncommitted = false;                   // a write queued, or run and not yet committed
  uint64_t flushes_asked = 0;
  uint64_t flushes_done = 0;
  bool closing = false;
  std::atomic<bool> closing_now{false};
  std::chrono::steady_clock::time_point closing_at{};  // set before closing_now
  std::thread write_thread;

  // The write thread's own.
  Connection writer;
  bool in_transaction = false;
  std::vector<std::function<void()>> group;  // its writes, to write again if SQLite drops it
  std::chrono::steady_clock::time_point group_due{};
  std::optional<std::chrono::steady_clock::time_point> paused_until;
  std::chrono::steady_clock::time_point busy_since{};

  ~Impl() {
    {
      std::lock_guard lock(queue_mutex);
      closing = true;
      closing_at = std::chrono::steady_clock::now();
      closing_now.store(true, std::memory_order_release);
    }
    queue_changed.notify_all();
    if (write_thread.joinable()) write_thread.join();
    writer.Close();
    reader.Close();
  }

  // The first problem is told; later ones would only repeat it.
  void Warn(const std::string& what) {
    std::lock_guard lock(warn_mutex);
    if (warned) return;
    warned = true;
    if (warning)
      warning("Quote store " + file.string() + ": " + what +
              "; queries go on without it where it cannot help.");
  }

  void Close() {
    reader.Close();
    writable = false;
  }

  bool OpenReader(bool read_only) {
    const int flags = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const std::string name = file.string();
    // Every use of a connection is by one thread at a time: SQLite's own locking of it would
    // repeat that.
    if (sqlite3_open_v2(name.c_str(), &reader.db, flags | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      Warn(std::string("cannot be opened (") +
           (reader.db ? sqlite3_errmsg(reader.db) : "out of memory") + ")");
      Close();
      return false;
    }
    writable = !read_only;
    sqlite3_busy_timeout(reader.db, static_cast<int>(kOpeningWait.count()));
    return true;
  }

  // Whether the open file is this program's store: one with its application id, an empty
  // database, or one of its schema from before the id was set.
  bool IsOurs(int64_t application_id) {
    if (application_id == kApplicationId) return true;
    if (application_id != 0) return false;
    Statement tables(reader.db, "SELECT count(*) FROM sqlite_master");
    if (tables.Step() && tables.Int(0) == 0 && version == 0) return true;
    Statement columns(reader.db,
                      "SELECT count(*) FROM pragma_table_info('quotes') WHERE name IN"
                      " ('asked_at', 'backend', 'base_url', 'match_key', 'succeeded', 'origin')");
    return version > 0 && columns.Step() && columns.Int(0) == 6;
  }

  void Migrate(int target) {
    sqlite3* db = reader.db;
    Execute(db, "BEGIN IMMEDIATE");
    try {
      // Read again inside the transaction: another process may have migrated meanwhile.
      for (int step = static_cast<int>(PragmaInt(db, "user_version")); step < target; ++step) {
        Execute(db, std::string(kMigrations[step]));
        if (step + 1 == kPackedSchema) PackQuotes(reader);
        Execute(db, "PRAGMA user_version = " + std::to_string(step + 1));
      }
      Execute(db, "PRAGMA application_id = " + std::to_string(kApplicationId));
      Execute(db, "COMMIT");
    } catch (...) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }

  // The write thread's connection, and the thread.
  void StartWriting() {
    const std::string name = file.string();
    if (sqlite3_open_v2(name.c_str(), &writer.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
      Warn(std::string("cannot be written (") +
           (writer.db ? sqlite3_errmsg(writer.db) : "out of memory") + ")");
      writer.Close();
      writable = false;
      return;
    }
    sqlite3_busy_handler(writer.db, &Impl::WhileLocked, this);
    try {
      Execute(writer.db, "PRAGMA synchronous = NORMAL");
      if (max_pages > 0) Execute(writer.db, "PRAGMA max_page_count = " + std::to_string(max_pages));
    } catch (const SqlError& error) {
      Warn("cannot be written (" + error.message + ")");
      writer.Close();
      writable = false;
      return;
    }
    write_thread = std::thread([this] { WriteLoop(); });
  }

  // SQLite's busy handler of the write connection: waits while another program holds the
  // file, for kLockedWait at most, or kClosingWait once the store is closing.
  static int WhileLocked(void* impl, int count) {
    Impl& self = *static_cast<Impl*>(impl);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0) self.busy_since = now;
    self.waiting_for_lock.store(true, std::memory_order_relaxed);
    auto deadline = self.busy_since + kLockedWait;
    // Closing, the run is over: a wait that began kClosingWait before ends now.
    if (self.closing_now.load(std::memory_order_acquire))
      deadline = std::min(deadline, std::max(self.closing_at, self.busy_since + kClosingWait));
    if (now >= deadline) {
      self.waiting_for_lock.store(false, std::memory_order_relaxed);
      return 0;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
        std::chrono::milliseconds(5), deadline - now));
    return 1;
  }

  // Queues a write for the write thread; the writes of kCommitDelay run and commit together,
  // the database's pages and SQLite's code hot from one to the next, and its write lock held
  // only while they run. `write` owns what it writes: it may run again.
  void Writing(std::function<void()> write) {
    {
      std::unique_lock lock(queue_mutex);
      if (!writable || closing) return;
      if (queued.size() >= kQueuedWritesLimit) {
        // Writes come faster than the disk takes them: wait for the write thread a little,
        // never for a file another program holds (what waits then is dropped anyway, and
        // the write thread tells why).
        queue_changed.notify_one();
        if (waiting_for_lock.load(std::memory_order_relaxed)) return;
        queue_taken.wait_for(lock, read_wait,
                             [this] { return queued.size() < kQueuedWritesLimit || closing; });
        if (closing) return;
        if (queued.size() >= kQueuedWritesLimit) {
          lock.unlock();
          Warn("cannot keep the answers as fast as they come");
          return;
        }
      }
      queued.push_back(std::move(write));
      uncommitted = true;
      if (queued.size() != 1 && queued.size() != kQueuedWritesRun) return;
    }
    queue_changed.notify_one();
  }

  // The write thread: runs the queued writes in the group's transaction and commits it when
  // it is due, when a read asks for it, or when the store closes.
  void WriteLoop() {
    std::unique_lock lock(queue_mutex);
    while (true) {
      const auto now = std::chrono::steady_clock::now();
      const bool flush = flushes_asked > flushes_done;
      const bool due = in_transaction && (now >= group_due || group.size() >= kGroupWritesCommit);
      if (!queued.empty() &&
          (closing || flush || due || !in_transaction || queued.size() >= kQueuedWritesRun)) {
        std::vector<std::function<void()>> writes = std::move(queued);
        queued.clear();
        queue_taken.notify_all();
        lock.unlock();
        RunWrites(writes);
        lock.lock();
        continue;
      }
      if (closing || flush || due) {
        const uint64_t asked = flushes_asked;
        lock.unlock();
        Commit();
        lock.lock();
        flushes_done = asked;
        if (queued.empty()) uncommitted = false;
        flushed.notify_all();
        if (closing && queued.empty()) return;
        continue;
      }
      if (in_transaction)
        queue_changed.wait_until(lock, group_due);
      else
        queue_changed.wait(lock);
    }
  }

  // Another program has held the file for kLockedWait: the writes waiting are dropped, and
  // none is tried for kQuietTime.
  void GiveUpWhileLocked() {
    writer.RollBack();
    in_transaction = false;
    group.clear();
    paused_until = std::chrono::steady_clock::now() + kQuietTime;
    {
      std::lock_guard lock(queue_mutex);
      queued.clear();
    }
    Warn(
        "is held by another program: the answers of the last seconds are not kept, and none for a "
        "minute");
  }

  bool Paused() {
    if (!paused_until) return false;
    if (std::chrono::steady_clock::now() < *paused_until) return true;
    paused_until.reset();
    return false;
  }

  // Runs writes inside the group's transaction, so that a read sees them once committed. A
  // failed write undoes the group and writes it again one by one, so that only what fails is
  // not kept; it warns once.
  void RunWrites(std::vector<std::function<void()>>& writes) {
    for (auto& write : writes) {
      if (Paused()) return;
      try {
        if (in_transaction && sqlite3_get_autocommit(writer.db)) WriteAgainOneByOne(nullptr);
        if (!in_transaction) {
          writer.Prepared("BEGIN IMMEDIATE").Step();
          waiting_for_lock.store(false, std::memory_order_relaxed);
          in_transaction = true;
          group_due = std::chrono::steady_clock::now() + kCommitDelay;
        }
        write();
        group.push_back(std::move(write));
      } catch (const SqlError& error) {
        writer.ResetStatements();
        if (IsLocked(error.code)) {
          GiveUpWhileLocked();
          return;
        }
        Warn("cannot keep the answer (" + error.message + ")");
        if (in_transaction) WriteAgainOneByOne(write);
      }
      writer.ResetStatements();
    }
  }

  // Commits the group's transaction.
  void Commit() {
    if (!in_transaction) return;
    in_transaction = false;
    try {
      if (sqlite3_get_autocommit(writer.db)) throw SqlError{SQLITE_ABORT, "transaction ended"};
      writer.Prepared("COMMIT").Step();
      group.clear();
    } catch (const SqlError& error) {
      writer.ResetStatements();
      if (IsLocked(error.code)) {
        GiveUpWhileLocked();
      } else {
        Warn("cannot keep the answers (" + error.message + ")");
        WriteAgainOneByOne(nullptr);
      }
    }
    writer.ResetStatements();
  }

  // SQLite ended the whole transaction on an error (a full disk does): writes the group
  // again, each on its own, so that what still fits is kept.
  void WriteAgainOneByOne(const std::function<void()>& failed) {
    writer.RollBack();
    in_transaction = false;
    std::vector<std::function<void()>> writes = std::move(group);
    group.clear();
    if (failed) writes.push_back(failed);
    for (const auto& write : writes) {
      try {
        writer.Prepared("BEGIN IMMEDIATE").Step();
        waiting_for_lock.store(false, std::memory_order_relaxed);
        write();
        writer.Prepared("COMMIT").Step();
      } catch (const SqlError& error) {
        writer.RollBack();
        if (IsLocked(error.code)) {
          GiveUpWhileLocked();
          return;
        }
      }
      writer.ResetStatements();
    }
  }

  // Waits, until `deadline` at most, for the write thread to commit what was written before
  // now, so that a read sees it.
  void WaitForCommit(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(queue_mutex);
    if (!uncommitted || !write_thread.joinable()) return;
    const uint64_t ticket = ++flushes_asked;
    queue_changed.notify_one();
    flushed.wait_until(lock, deadline, [&] { return flushes_done >= ticket; });
  }

  // Runs `read` on the read connection within kReadWait; `empty` when the file or the
  // connection is not free by then, or the read fails.
  template <typename Read, typename Result>
  Result Reading(Read&& read, Result empty) {
    const auto deadline = std::chrono::steady_clock::now() + read_wait;
    WaitForCommit(deadline);
    std::unique_lock lock(read_mutex, deadline);
    if (!lock.owns_lock() || !reader.db) return empty;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    sqlite3_busy_timeout(reader.db, static_cast<int>(std::max<int64_t>(1, left.count())));
    StatementsReset reset{reader};
    try {
      return read();
    } catch (const SqlError& error) {
      if (!IsLocked(error.code)) Warn("cannot be read (" + error.message + ")");
      return empty;
    }
  }

  // Keeps one quote in the layout of the file's schema. The stores of earlier builds
  // (schemas before kIdentitySchema, made by tests) get no identity: their rows never
  // answer.
  void Insert(const KeptQuote& quote) {
    if (version < kPackedSchema)
      InsertUnpacked(quote.entry);
    else if (version < kIdentitySchema)
      InsertPacked(quote.entry);
    else
      InsertIdentified(quote);
  }

  // A quote, its records and its identity in one row.
  void InsertIdentified(const KeptQuote& quote) {
    static const std::string sql = "INSERT INTO quotes(" + std::string(kQuoteColumns) +
                                   ", match_hash, match_key, records, identity) VALUES (" +
                                   Placeholders(kQuoteColumnCount + 4) + ")";
    const std::string records = PackRecords(quote.entry.records);
    Statement& insert = writer.Prepared(sql);
    BindQuote(insert, quote.entry);
    insert.Bind(kQuoteColumnCount + 1, IdentityHash(quote.identity))
        .BindKept(kQuoteColumnCount + 2, kNoMatchKey)
        .BindBlob(kQuoteColumnCount + 3, records)
        .BindBlob(kQuoteColumnCount + 4, DigestBytes(quote.identity))
        .Step();
    insert.Reset();  // before the texts it points to go
  }

  // The layout of schemas 3 and 4: a quote and its records in one row.
  void InsertPacked(const HistoryEntry& quote) {
    static const std::string sql = "INSERT INTO quotes(" + std::string(kQuoteColumns) +
                                   ", match_hash, match_key, records) VALUES (" +
                                   Placeholders(kQuoteColumnCount + 3) + ")";
    const std::string records = PackRecords(quote.records);
    Statement& insert = writer.Prepared(sql);
    BindQuote(insert, quote);
    insert.Bind(kQuoteColumnCount + 1, int64_t{0})
        .BindKept(kQuoteColumnCount + 2, kNoMatchKey)
        .BindBlob(kQuoteColumnCount + 3, records)
        .Step();
    insert.Reset();  // before the texts it points to go
  }

  // The layout of schemas 1 and 2 (the stores of earlier builds): the records in a table
  // of their own.
  void InsertUnpacked(const HistoryEntry& quote) {
    static const std::string sql = "INSERT INTO quotes(" + std::string(kQuoteColumns) +
                                   ", match_key) VALUES (" + Placeholders(kQuoteColumnCount + 1) +
                                   ")";
    Statement& insert_quote = writer.Prepared(sql);
    BindQuote(insert_quote, quote);
    insert_quote.BindKept(kQuoteColumnCount + 1, kNoMatchKey).Step();
    insert_quote.Reset();  // before the texts it points to go
    const int64_t id = sqlite3_last_insert_rowid(writer.db);
    static const std::string records_sql =
        "INSERT INTO records(quote_id, position, " + RecordColumns() + ") VALUES (" +
        Placeholders(static_cast<int>(kServicoTextFields.size()) + 3) + ")";
    Statement& insert = writer.Prepared(records_sql);
    int64_t position = 0;
    for (const cServico& record : quote.records) {
      insert.Reset();
      insert.Bind(1, id).Bind(2, position++).Bind(3, int64_t{record.Codigo});
      int index = 4;
      for (const ServicoTextField& field : kServicoTextFields)
        insert.BindKept(index++, record.*field.member);
      insert.Step();
    }
    insert.Reset();
  }

  // Fills the column schema 3 added to every quote, its records, from their table; then
  // drops the records' table. Part of the migration's transaction. (The hashes of the
  // match keys of schemas 3 and 4 are left out: since schema 5 no such row answers.)
  static void PackQuotes(Connection& connection) {
    sqlite3* db = connection.db;
    Statement quotes(db, "SELECT id, " + std::string(kQuoteColumns) + " FROM quotes ORDER BY id");
    Statement records(
        db, "SELECT quote_id, " + RecordColumns() + " FROM records ORDER BY quote_id, position");
    Statement update(db, "UPDATE quotes SET records = ? WHERE id = ?");
    bool more_records = records.Step();
    while (quotes.Step()) {
      const int64_t id = quotes.Int(0);
      HistoryEntry quote = ReadQuote(quotes, 1);
      while (more_records && records.Int(0) < id) more_records = records.Step();
      for (; more_records && records.Int(0) == id; more_records = records.Step())
        quote.records.push_back(ReadRecord(records, 1));
      const std::string packed = PackRecords(quote.records);
      update.Reset();
      update.BindBlob(1, packed).Bind(2, id).Step();
      update.Reset();
    }
    quotes.Reset();
    records.Reset();
    Execute(db, kPackedIndexes);
  }
};

QuoteStore::QuoteStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

bool QuoteStore::Flush(std::chrono::milliseconds deadline) {
  const auto until = std::chrono::steady_clock::now() + deadline;
  impl_->WaitForCommit(until);
  std::lock_guard lock(impl_->queue_mutex);
  return !impl_->uncommitted;
}
QuoteStore::~QuoteStore() = default;

std::unique_ptr<QuoteStore> QuoteStore::Open(const std::filesystem::path& file, Warning warning,
                                             const StoreOptions& options) {
  auto impl = std::make_unique<Impl>();
  impl->warning = std::move(warning);
  impl->file = file;
  impl->max_pages = options.max_pages;
  impl->read_wait = options.read_wait;
  std::unique_ptr<QuoteStore> store(new QuoteStore(std::move(impl)));
  Impl& self = *store->impl_;
  std::error_code error;
  // A device or a folder is no store: SQLite would make its journal beside it.
  const auto status = std::filesystem::status(file, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    self.Warn("is not a regular file, left as it is");
    return store;
  }
  if (!options.read_only && file.has_parent_path())
    std::filesystem::create_directories(file.parent_path(), error);
  if (!self.OpenReader(options.read_only)) return store;
  sqlite3* db = self.reader.db;
  try {
    // Reading the version is the first access to the file: a file that is no database
    // fails here, and is left as it is.
    const int64_t version = PragmaInt(db, "user_version");
    self.version = version;
    if (!self.IsOurs(PragmaInt(db, "application_id"))) {
      self.Warn("is a database of another program, left as it is");
      self.Close();
      return store;
    }
    if (version > kSchemaVersion) {
      self.Warn("was written by a newer version (schema " + std::to_string(version) +
                "), opened read-only");
      self.Close();
      self.OpenReader(true);
      return store;
    }
    if (self.writable) {
      if (options.max_pages > 0)
        Execute(db, "PRAGMA max_page_count = " + std::to_string(options.max_pages));
      Execute(db, "PRAGMA journal_mode = WAL");
      if (version < options.schema_version) {
        self.Migrate(options.schema_version);
      } else if (PragmaInt(db, "application_id") == 0) {
        Execute(db, "PRAGMA application_id = " + std::to_string(kApplicationId));
      }
      self.version = PragmaInt(db, "user_version");
    } else if (version < kSchemaVersion) {
      // Only reading: an older schema is brought up to date if the file can be written,
      // and nothing else is written.
      self.Close();
      if (version == 0 || !self.OpenReader(false)) return store;
      db = self.reader.db;
      Execute(db, "PRAGMA journal_mode = WAL");
      self.Migrate(kSchemaVersion);
      self.version = PragmaInt(db, "user_version");
      self.writable = false;
    }
  } catch (const SqlError& sql_error) {
    const int code = sql_error.code & 0xff;
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT) {
      self.Warn("is not a usable database (" + sql_error.message + "), left as it is");
      self.Close();
    } else if (CannotWrite(code) || IsLocked(code)) {
      // Read-only media, a full disk, a file held by another program: what is there can
      // still be read when it is of this build's schema.
      self.Warn("cannot be written (" + sql_error.message + ")");
      if (self.version < kSchemaVersion)
        self.Close();
      else
        self.writable = false;
    } else if (self.version < kSchemaVersion) {
      // An older schema that could not be migrated: this build reads only its own.
      self.Warn("is of an older schema and cannot be brought up to date (" + sql_error.message +
                "), not used");
      self.Close();
    } else {
      self.Warn("cannot be written (" + sql_error.message + ")");
      self.writable = false;
    }
    return store;
  }
  if (!self.writable) return store;
  self.StartWriting();
  if (options.retention_days > 0) store->Prune(Now() - std::chrono::days(options.retention_days));
  return store;
}

bool QuoteStore::Readable() const { return impl_->reader.db != nullptr; }
bool QuoteStore::Writable() const { return impl_->writable; }

namespace {

// The rows of a query: one per product, shown as the query was given, found by the
// product's identity; `records` gives each product's records.
template <typename Records>
std::vector<KeptQuote> RowsOf(const QuoteContext& context, const ParcelQuery& query,
                              const std::vector<ProductIdentity>& identities, TimePoint when,
                              bool succeeded, const std::string& failure, const char* origin,
                              Records&& records) {
  std::vector<KeptQuote> rows;
  const std::vector<NormalisedQuery> shown = NormaliseQuery(query);
  for (const ProductIdentity& identity : identities) {
    NormalisedQuery product = shown.front();
    product.product = identity.product;
    rows.push_back(
        {{when, context, std::move(product), succeeded, failure, origin, records(identity.product)},
         Sha256(identity.text)});
  }
  return rows;
}

}  // namespace

void QuoteStore::KeepAnswer(const QuoteContext& context, const ParcelQuery& query,
                            const std::vector<ProductIdentity>& identities,
                            const cResultado* result, TimePoint when, bool from_service) {
  const bool only_product = identities.size() == 1;
  std::vector<KeptQuote> rows =
      RowsOf(context, query, identities, when, true, {}, from_service ? kFromService : kFromStore,
             [&](const std::string& product) { return RecordsOf(result, product, only_product); });
  impl_->Writing([impl = impl_.get(), rows = std::move(rows)] {
    for (const KeptQuote& row : rows) impl->Insert(row);
  });
}

void QuoteStore::KeepFailure(const QuoteContext& context, const ParcelQuery& query,
                             const std::vector<ProductIdentity>& identities,
                             const std::string& message, TimePoint when) {
  std::vector<KeptQuote> rows =
      RowsOf(context, query, identities, when, false, message, kFromService,
             [](const std::string&) { return std::vector<cServico>(); });
  impl_->Writing([impl = impl_.get(), rows = std::move(rows)] {
    for (const KeptQuote& row : rows) impl->Insert(row);
  });
}

std::optional<StoredAnswer> QuoteStore::FindAnswer(const std::vector<ProductIdentity>& identities,
                                                   TimePoint not_before, TimePoint not_after) {
  if (identities.empty()) return std::nullopt;
  return impl_->Reading(
      [&]() -> std::optional<StoredAnswer> {
        // Stores of earlier builds (made by tests) have no identities.
        if (impl_->version < kIdentitySchema) return std::nullopt;
        // The hash finds the candidates in the index; the row's whole digest decides, so
        // that two requests whose digests share a hash never get each other's answer.
        // Only a successful answer from the service is reused, and of those only one
        // whose records hold no error of the service.
        static const std::string sql = std::string(
                                           "SELECT asked_at, records FROM quotes WHERE"
                                           " match_hash = :hash AND asked_at >= :since"
                                           " AND asked_at <= :until AND identity = :identity"
                                           " AND succeeded = 1 AND origin = '") +
                                       kFromService + "' ORDER BY asked_at DESC, id DESC";
        Statement& select = impl_->reader.Prepared(sql);
        StoredAnswer answer{TimePoint::max(), std::make_unique<cResultado>()};
        for (const ProductIdentity& product : identities) {
          const Sha256Digest identity = Sha256(product.text);
          select.Reset();
          select.Bind(":hash", IdentityHash(identity))
              .Bind(":since", static_cast<int64_t>(not_before.time_since_epoch().count()))
              .Bind(":until", static_cast<int64_t>(
                                  std::min(not_after.time_since_epoch().count(), kLatestSecond)))
              .BindBlob(":identity", DigestBytes(identity));
          cResultado found;
          TimePoint asked_at{};
          while (found.Servicos.empty() && select.Step()) {
            auto records = UnpackRecords(select.Blob(1));
            if (!records) {
              impl_->Warn("holds answers that cannot be read, skipped");
              continue;
            }
            for (cServico& record : *records)
              found.Servicos.push_back(std::make_unique<cServico>(std::move(record)));
            if (!AnswersWithoutServiceError(&found)) found.Servicos.clear();
            asked_at = TimePoint(std::chrono::seconds(select.Int(0)));
          }
          if (found.Servicos.empty()) return std::nullopt;
          answer.asked_at = std::min(answer.asked_at, asked_at);
          for (auto& record : found.Servicos) answer.result->Servicos.push_back(std::move(record));
          select.Reset();  // before the texts it points to go
        }
        return answer;
      },
      std::optional<StoredAnswer>());
}

HistoryReading QuoteStore::ReadHistory(const HistoryFilter& filter) {
  return impl_->Reading(
      [&] {
        // A bound only when asked for: a row whose time is no number (damaged) is then
        // counted as unreadable rather than left out unseen.
        std::string sql = "SELECT " + std::string(kQuoteColumns) + ", records FROM quotes WHERE 1";
        if (filter.since) sql += " AND asked_at >= :since";
        if (filter.until) sql += " AND asked_at < :until";
        if (!filter.destination_cep.empty()) sql += " AND destination_cep = :destination";
        sql += " ORDER BY asked_at DESC, id DESC";
        if (filter.limit > 0) sql += " LIMIT " + std::to_string(filter.limit);
        Statement select(impl_->reader.db, sql);
        if (filter.since)
          select.Bind(":since", static_cast<int64_t>(filter.since->time_since_epoch().count()));
        if (filter.until)
          select.Bind(":until", static_cast<int64_t>(filter.until->time_since_epoch().count()));
        if (!filter.destination_cep.empty())
          select.Bind(":destination", Digits(filter.destination_cep));
        HistoryReading reading;
        while (select.Step()) {
          auto records = UnpackRecords(select.Blob(kQuoteColumnCount));
          if (!records || !HoldsSensibleTime(select, 0)) {
            ++reading.unreadable;
            continue;
          }
          reading.entries.push_back(ReadQuote(select, 0));
          reading.entries.back().records = std::move(*records);
        }
        reading.read = true;
        return reading;
      },
      HistoryReading());
}

std::vector<HistoryEntry> QuoteStore::History(const HistoryFilter& filter) {
  return ReadHistory(filter).entries;
}

void QuoteStore::Prune(TimePoint before) {
  impl_->Writing([impl = impl_.get(), before] {
    const int64_t limit = before.time_since_epoch().count();
    sqlite3* db = impl->writer.db;
    if (impl->version < kPackedSchema) {
      Statement records(db,
                        "DELETE FROM records WHERE quote_id IN"
                        " (SELECT id FROM quotes WHERE asked_at < ?)");
      records.Bind(1, limit).Step();
    }
    Statement quotes(db, "DELETE FROM quotes WHERE asked_at < ?");
    quotes.Bind(1, limit).Step();
    if (impl->version >= 2) {
      Statement keyed(db, "DELETE FROM keyed_answers WHERE asked_at < ?");
      keyed.Bind(1, limit).Step();
    }
  });
}

std::optional<std::string> QuoteStore::FindAnswer(const std::string& key, TimePoint not_before) {
  return impl_->Reading(
      [&]() -> std::optional<std::string> {
        Statement& select = impl_->reader.Prepared(
            "SELECT answer FROM keyed_answers WHERE key = ? AND asked_at >= ?");
        select.Bind(1, key).Bind(2, static_cast<int64_t>(not_before.time_since_epoch().count()));
        if (!select.Step()) return std::nullopt;
        return select.Text(0);
      },
      std::optional<std::string>());
}

void QuoteStore::KeepAnswer(const std::string& key, const std::string& answer, TimePoint when) {
  impl_->Writing([impl = impl_.get(), key, answer, when] {
    Statement& insert = impl->writer.Prepared(
        "INSERT OR REPLACE INTO keyed_answers(key, answer, asked_at) VALUES (?,?,?)");
    insert.Bind(1, key).Bind(2, answer).Bind(3,
                                             static_cast<int64_t>(when.time_since_epoch().count()));
    insert.Step();
  });
}

std::filesystem::path DefaultStoreFile(
    const std::function<std::optional<std::string>(const char*)>& environment) {
  std::filesystem::path base;
  if (auto data = environment("XDG_DATA_HOME"); data && !data->empty()) {
    base = *data;
  } else if (auto local = environment("LOCALAPPDATA"); local && !local->empty()) {
    base = *local;
  } else {
    const auto home = environment("HOME");
    base = std::filesystem::path(home ? *home : std::string(".")) / ".local" / "share";
  }
  return base / "consulta-prazo" / "cotacoes.sqlite3";
}

namespace {

class KeptKeyedAnswers : public KeptAnswers {
 public:
  explicit KeptKeyedAnswers(std::shared_ptr<KeyedAnswerCache> cache) : cache_(std::move(cache)) {}
  std::optional<std::string> Find(const std::string& key) override {
    return cache_->FindAnswer(key, TimePoint::min());
  }
  void Keep(const std::string& key, const std::string& answer) override {
    cache_->KeepAnswer(key, answer, Now());
  }

 private:
  const std::shared_ptr<KeyedAnswerCache> cache_;
};

}  // namespace

std::shared_ptr<KeptAnswers> MakeKeptAnswers(std::shared_ptr<KeyedAnswerCache> cache) {
  if (!cache) return nullptr;
  return std::make_shared<KeptKeyedAnswers>(std::move(cache));
}

TimePoint Now() { return std::chrono::floor<std::chrono::seconds>(Clock::now()); }

}  // namespace consulta::store
