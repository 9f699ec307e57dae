// Placeholder until the REST back end lands: lets the front ends build against its
// interface. Removed when the implementation is merged.
#include "consulta/errors.h"
#include "consulta/rest_service.h"

namespace consulta {

std::vector<RestProduct> DefaultRestProducts() {
  return {{"03220", "SEDEX", "019"}, {"03298", "PAC", "064"}};
}

struct RestService::Impl {
  RestSettings settings;
};

RestService::RestService(RestSettings settings)
    : impl_(std::make_unique<Impl>(Impl{std::move(settings)})) {}
RestService::~RestService() = default;
const RestSettings& RestService::Settings() const { return impl_->settings; }
long RestService::TokenRequests() const { return 0; }

std::unique_ptr<cResultado> RestService::Invoke(const OperationDesc&, std::vector<ParamValue>) {
  throw Exception("REST back end not available in this build");
}

}  // namespace consulta
