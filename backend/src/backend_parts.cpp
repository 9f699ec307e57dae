/*
 * Builds BackendParts by moving each source across. A credential store source, when given, becomes
 * a token-keeping callback that calls that source afresh on every use and hands its result, with
 * base URL, user and postcard, to KeepTokenIn.
 */
#include <utility>

#include "consulta/backend/backend_choice.h"
#include "consulta/credential_store.h"

namespace consulta {

BackendParts MakeBackendParts(BackendSources sources) {
  BackendParts parts;
  parts.soap = std::move(sources.soap);
  parts.credentials_prompt = sources.credentials_prompt;
  parts.access_code = std::move(sources.access_code);
  // Without a store, token_keeping stays default-constructed, so no callback is set.
  if (sources.credential_store) {
    parts.token_keeping = [store = std::move(sources.credential_store)](
                              const std::string& base_url, const std::string& user,
                              const std::string& postcard) {
      return KeepTokenIn(store(), base_url, user, postcard);
    };
  }
  parts.decimal_separators = std::move(sources.decimal_separators);
  parts.additional_services = std::move(sources.additional_services);
  parts.kept_answers = std::move(sources.kept_answers);
  return parts;
}

}  // namespace consulta
