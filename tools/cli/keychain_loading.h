// The system's credential store for the command line, from the module installed beside
// it: Qt and QtKeychain are mapped only by a run that opens the store (REST mode
// without CONSULTA_CODIGO_ACESSO, or keeping the REST token), never by a SOAP query or
// --help.
#pragma once

#include <filesystem>
#include <memory>

#include "consulta/credential_store.h"

namespace consulta::cli {

// Where the module is: relative to the folder of the running program (bin/ beside
// lib/consulta-prazo/ when installed, and the same layout in the build tree).
std::filesystem::path KeychainModulePath();

// The system's store from the module at `module`. A module that is missing or cannot be
// loaded is a system without a store: every call reports the store unavailable, with
// the loader's reason, and the caller's fallback keeps the secrets in memory.
std::unique_ptr<CredentialStore> LoadSystemCredentialStore(
    const std::filesystem::path& module = KeychainModulePath());

}  // namespace consulta::cli
