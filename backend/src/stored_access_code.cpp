/*
 * Reads the access code kept under the key for a base URL and user, and turns the store's four
 * outcomes into the three-way StoredAccessCode answer, moving the secret or error out of the
 * outcome.
 */
#include "consulta/backend/backend_choice.h"
#include "consulta/credential_store.h"

#include <utility>

namespace consulta {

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
    // Both cases return stored as default-constructed, with no code and no error.
    case StoreOutcome::Status::NotFound:
    case StoreOutcome::Status::Unavailable:
      break;
  }
  return stored;
}

}  // namespace consulta
