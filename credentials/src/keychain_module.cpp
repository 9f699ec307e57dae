// The system's credential store as a loadable module: its one exported entry.
#include "consulta/keychain_store.h"

extern "C" consulta::CredentialStore* consulta_keychain_store_open_v1(const char* service) {
  // Checks at build time that the entry has the type and name the loaders look for.
  [[maybe_unused]] constexpr consulta::KeychainModuleEntry kEntry =
      &consulta_keychain_store_open_v1;
  try {
    return consulta::MakeSystemCredentialStore(service).release();
  } catch (...) {
    return nullptr;
  }
}
