#include "consulta/credential_store.h"

namespace consulta {

FallbackCredentialStore::FallbackCredentialStore(std::shared_ptr<CredentialStore> system)
    : system_(std::move(system)) {
  if (system_ == nullptr) reason_ = "no credential store";
}

bool FallbackCredentialStore::InMemoryOnly() const {
  std::lock_guard lock(mutex_);
  return system_ == nullptr;
}

std::string FallbackCredentialStore::Reason() const {
  std::lock_guard lock(mutex_);
  return reason_;
}

void FallbackCredentialStore::FallBack(const StoreOutcome& outcome) {
  system_.reset();
  reason_ = outcome.error;
}

StoreOutcome FallbackCredentialStore::Read(const std::string& key) {
  std::lock_guard lock(mutex_);
  if (system_ != nullptr) {
    StoreOutcome outcome = system_->Read(key);
    // A store that cannot even be read (no session bus, say) is as good as none.
    if (outcome.Ok() || outcome.status == StoreOutcome::Status::NotFound) return outcome;
    FallBack(outcome);
  }
  return memory_.Read(key);
}

StoreOutcome FallbackCredentialStore::Write(const std::string& key, const std::string& secret) {
  std::lock_guard lock(mutex_);
  if (system_ != nullptr) {
    StoreOutcome outcome = system_->Write(key, secret);
    if (outcome.Ok()) return outcome;
    FallBack(outcome);
  }
  return memory_.Write(key, secret);
}

StoreOutcome FallbackCredentialStore::Remove(const std::string& key) {
  std::lock_guard lock(mutex_);
  memory_.Remove(key);
  if (system_ == nullptr) return {};
  StoreOutcome outcome = system_->Remove(key);
  if (outcome.status == StoreOutcome::Status::NotFound) return {};
  if (outcome.status == StoreOutcome::Status::Unavailable) {
    FallBack(outcome);
    return {};
  }
  return outcome;
}

}  // namespace consulta
