#include "consulta/credential_store.h"

namespace consulta {

std::string AccessCodeKey(std::string_view base_url, std::string_view user) {
  while (!base_url.empty() && base_url.back() == '/') base_url.remove_suffix(1);
  std::string key = "codigo-acesso:";
  key += user;
  key += '@';
  key += base_url;
  return key;
}

}  // namespace consulta
