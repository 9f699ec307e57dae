/*
 * Builds the store keys of access codes and tokens, and wires one postcard's token to a fallback
 * store. A key joins a kind, the user and the base URL with its trailing slashes stripped, so
 * AccessCodeKey("base//", "u") gives "codigo-acesso:u@base".
 */
#include "consulta/credential_store.h"

#include <utility>

namespace consulta {

namespace {

// "<kind>:<user>@<base URL without trailing slashes>".
std::string UserKey(std::string_view kind, std::string_view base_url, std::string_view user) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  std::string key(kind);
  key += ':';
  key += user;
  key += '@';
  key += base_url;
  return key;
}

}  // namespace

std::string AccessCodeKey(std::string_view base_url, std::string_view user) {
  return UserKey("codigo-acesso", base_url, user);
}

std::string TokenKey(std::string_view base_url, std::string_view user, std::string_view postcard) {
  // The postcard goes into the kind, so postcard "p" gives "token-p:u@base".
  return UserKey("token-" + std::string(postcard), base_url, user);
}

TokenKeeping KeepTokenIn(std::shared_ptr<FallbackCredentialStore> store, std::string_view base_url,
                         std::string_view user, std::string_view postcard) {
  const std::string key = TokenKey(base_url, user, postcard);
  TokenKeeping keeping;
  keeping.read = [store, key]() -> std::optional<std::string> {
    StoreOutcome outcome = store->Read(key);
    // NotFound, Unavailable and Failed all read as no token, so the token is asked for again.
    if (!outcome.Ok()) return std::nullopt;
    return std::move(outcome.secret);
  };
  keeping.write = [store, key](const std::string& kept) { store->WriteLater(key, kept); };
  keeping.remove = [store, key] { store->RemoveLater(key); };
  return keeping;
}

}  // namespace consulta
