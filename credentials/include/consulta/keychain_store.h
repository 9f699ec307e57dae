// The system's credential store through QtKeychain. The window links it; the command
// line loads it as a module (the entry below) only when a run needs the store, so that
// a run without one never maps Qt.
#pragma once

#include <memory>
#include <string>

#include "consulta/credential_store.h"

namespace consulta {

// The system's store, never falling back to a plain-text file. Each call waits for the
// store's answer (no user input is handled meanwhile). A program without a Qt
// application object gets one for the life of the returned store.
std::unique_ptr<CredentialStore> MakeSystemCredentialStore(
    std::string service = std::string(kCredentialService));

// The module's one entry: a new system store for `service` (the caller owns it), or null
// when it cannot be made. The name carries the version of this interface, so that a
// module of another version is not found rather than misused.
inline constexpr char kKeychainModuleEntry[] = "consulta_keychain_store_open_v1";
using KeychainModuleEntry = CredentialStore* (*)(const char* service);

}  // namespace consulta
