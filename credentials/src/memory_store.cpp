/*
 * Keeps secrets in a map with no lock of its own; FallbackCredentialStore locks around it. Write
 * overwrites an existing key; Read and Remove report NotFound for a missing one.
 */
#include "consulta/credential_store.h"

namespace consulta {

StoreOutcome MemoryCredentialStore::Read(const std::string& key) {
  const auto found = entries_.find(key);
  if (found == entries_.end()) return {StoreOutcome::Status::NotFound, {}, {}};
  return {StoreOutcome::Status::Ok, found->second, {}};
}

StoreOutcome MemoryCredentialStore::Write(const std::string& key, const std::string& secret) {
  entries_[key] = secret;
  return {};
}

StoreOutcome MemoryCredentialStore::Remove(const std::string& key) {
  if (entries_.erase(key) == 0) return {StoreOutcome::Status::NotFound, {}, {}};
  return {};
}

}  // namespace consulta
