// Where secrets are kept between runs: the system's credential store (the Secret
// Service on Linux), behind an interface that tests and the in-memory fallback share.
// The window writes the REST access code; the command line reads it with the same
// service name and key.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "consulta/rest_service.h"

namespace consulta {

// The service name under which the access codes are kept.
inline constexpr std::string_view kCredentialService = "consulta-prazo";

// How long a call waits for the system's store to answer; past it the store is taken as
// absent for the rest of the run.
inline constexpr std::chrono::seconds kStoreAnswerDeadline{10};

// The key of the REST access code of one user at one base URL.
std::string AccessCodeKey(std::string_view base_url, std::string_view user);

// The key of the REST token of one user's postcard at one base URL.
std::string TokenKey(std::string_view base_url, std::string_view user, std::string_view postcard);

struct StoreOutcome {
  enum class Status {
    Ok,
    NotFound,     // a read or a removal found no entry under the key
    Unavailable,  // no credential store on this system
    Failed,       // the store is there but refused or failed
  };
  Status status = Status::Ok;
  std::string secret;      // what a successful read found
  std::string error;       // the store's own description of a failure; never holds a secret
  bool no_answer = false;  // Unavailable because the store did not answer in time

  bool Ok() const { return status == Status::Ok; }
};

class CredentialStore {
 public:
  virtual ~CredentialStore() = default;
  virtual StoreOutcome Read(const std::string& key) = 0;
  virtual StoreOutcome Write(const std::string& key, const std::string& secret) = 0;
  virtual StoreOutcome Remove(const std::string& key) = 0;
  // A write or a removal handed over without waiting for it; it runs in order with the
  // calls before and after it, and a failure is not reported. By default, done at once.
  virtual void WriteLater(const std::string& key, const std::string& secret) { Write(key, secret); }
  virtual void RemoveLater(const std::string& key) { Remove(key); }
  // Waits until what was handed over so far is done, at most kStoreAnswerDeadline.
  virtual void Settle() {}
};

class FallbackCredentialStore;

// The REST token of the user's postcard at the base URL kept in `store`, beside the
// access code. A token is written and removed without waiting for the store (the store
// runs the calls in the order they come). A store that fails is as good as none: the
// token is then asked for again.
TokenKeeping KeepTokenIn(std::shared_ptr<FallbackCredentialStore> store, std::string_view base_url,
                         std::string_view user, std::string_view postcard);

// Keeps the secrets in this process's memory only: the fallback when the system has no
// store, and the store of tests.
class MemoryCredentialStore : public CredentialStore {
 public:
  StoreOutcome Read(const std::string& key) override;
  StoreOutcome Write(const std::string& key, const std::string& secret) override;
  StoreOutcome Remove(const std::string& key) override;

 private:
  std::map<std::string, std::string> entries_;
};

// The system's store while it answers; once it reports that it is not there, or fails
// to read or keep a secret, the secrets stay in memory for the life of this object
// instead.
class FallbackCredentialStore : public CredentialStore {
 public:
  // `warn` is told once, with the store's words, when the system's store stops answering
  // in time (it may be called on any thread).
  explicit FallbackCredentialStore(std::shared_ptr<CredentialStore> system,
                                   std::function<void(const std::string&)> warn = nullptr);

  StoreOutcome Read(const std::string& key) override;
  StoreOutcome Write(const std::string& key, const std::string& secret) override;
  StoreOutcome Remove(const std::string& key) override;
  void WriteLater(const std::string& key, const std::string& secret) override;
  void RemoveLater(const std::string& key) override;
  void Settle() override;

  // True once the secrets are kept in memory only; the reason is the store's own words.
  bool InMemoryOnly() const;
  std::string Reason() const;

 private:
  // The system's store while it answers; null once fallen back.
  std::shared_ptr<CredentialStore> System() const;
  // Falls back after `outcome` from `system`, unless another call already did.
  void FallBack(const std::shared_ptr<CredentialStore>& system, const StoreOutcome& outcome);

  // Guards the members, and is never held while the system's store is asked: a window's
  // worker thread keeps its token while the window reads, and the jobs of a batch keep
  // theirs (the system's store takes the calls one at a time on a thread of its own).
  mutable std::mutex mutex_;
  std::shared_ptr<CredentialStore> system_;  // null once fallen back
  MemoryCredentialStore memory_;
  std::string reason_;
  std::function<void(const std::string&)> warn_;
};

}  // namespace consulta
