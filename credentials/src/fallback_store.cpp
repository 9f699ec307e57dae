/*
 * Sends each call to the system's store while it answers, and to memory from the first failure on.
 * Each call copies the system pointer under the mutex, then asks the store unlocked. A fall back
 * drops that pointer and keeps the store's error as the reason.
 */
#include "consulta/credential_store.h"

namespace consulta {

FallbackCredentialStore::FallbackCredentialStore(std::shared_ptr<CredentialStore> system,
                                                 std::function<void(const std::string&)> warn)
    : system_(std::move(system)), warn_(std::move(warn)) {
  if (system_ == nullptr) reason_ = "no credential store";
}

bool FallbackCredentialStore::InMemoryOnly() const { return System() == nullptr; }

std::string FallbackCredentialStore::Reason() const {
  std::lock_guard lock(mutex_);
  return reason_;
}

std::shared_ptr<CredentialStore> FallbackCredentialStore::System() const {
  std::lock_guard lock(mutex_);
  return system_;
}

void FallbackCredentialStore::FallBack(const std::shared_ptr<CredentialStore>& system,
                                       const StoreOutcome& outcome) {
  {
    std::lock_guard lock(mutex_);
    // Comparing with the pointer this call used makes two calls that fail at once fall back, and
    // warn, only once.
    if (system_ != system) return;  // another call fell back first
    system_.reset();
    reason_ = outcome.error;
  }
  // Runs after the lock is released; only a store that did not answer in time warns.
  if (outcome.no_answer && warn_) warn_(outcome.error);
}

StoreOutcome FallbackCredentialStore::Read(const std::string& key) {
  if (const auto system = System()) {
    StoreOutcome outcome = system->Read(key);
    // A store that cannot even be read (no session bus, say) is as good as none.
    if (outcome.Ok() || outcome.status == StoreOutcome::Status::NotFound) return outcome;
    // Memory gets entries only after a fall back, so a read that fails here then finds NotFound
    // unless something was written since.
    FallBack(system, outcome);
  }
  std::lock_guard lock(mutex_);
  return memory_.Read(key);
}

StoreOutcome FallbackCredentialStore::Write(const std::string& key, const std::string& secret) {
  if (const auto system = System()) {
    StoreOutcome outcome = system->Write(key, secret);
    if (outcome.Ok()) return outcome;
    FallBack(system, outcome);
  }
  std::lock_guard lock(mutex_);
  return memory_.Write(key, secret);
}

StoreOutcome FallbackCredentialStore::Remove(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    memory_.Remove(key);
  }
  const auto system = System();
  if (system == nullptr) return {};
  StoreOutcome outcome = system->Remove(key);
  // A missing entry and an absent store both count as removed; only Failed is passed on.
  if (outcome.status == StoreOutcome::Status::NotFound) return {};
  if (outcome.status == StoreOutcome::Status::Unavailable) {
    FallBack(system, outcome);
    return {};
  }
  return outcome;
}

void FallbackCredentialStore::WriteLater(const std::string& key, const std::string& secret) {
  if (const auto system = System()) {
    // Hands the write over without waiting; no outcome comes back, so a failure here never causes
    // a fall back.
    system->WriteLater(key, secret);
    return;
  }
  std::lock_guard lock(mutex_);
  memory_.Write(key, secret);
}

void FallbackCredentialStore::RemoveLater(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    memory_.Remove(key);
  }
  if (const auto system = System()) system->RemoveLater(key);
}

void FallbackCredentialStore::Settle() {
  if (const auto system = System()) system->Settle();
}

}  // namespace consulta
