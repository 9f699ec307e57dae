#include "consulta/credential_store.h"

#include <utility>

namespace consulta {

std::string AccessCodeKey(std::string_view base_url, std::string_view user) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  std::string key = "codigo-acesso:";
  key += user;
  key += '@';
  key += base_url;
  return key;
}

StoredAccessCode ReadAccessCode(CredentialStore& store, std::string_view base_url,
                                std::string_view user) {
  StoreOutcome outcome = store.Read(AccessCodeKey(base_url, user));
  StoredAccessCode stored;
  switch (outcome.status) {
    case StoreOutcome::Status::Ok:
      stored.status = StoredAccessCode::Status::Found;
      stored.code = std::move(outcome.secret);
      break;
    case StoreOutcome::Status::Failed:
      stored.status = StoredAccessCode::Status::Failed;
      stored.error = std::move(outcome.error);
      break;
    case StoreOutcome::Status::NotFound:
    case StoreOutcome::Status::Unavailable:
      break;
  }
  return stored;
}

}  // namespace consulta
