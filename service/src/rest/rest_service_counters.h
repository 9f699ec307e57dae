// What tests and benchmarks count of a REST service (private header of the library).
#pragma once

#include "consulta/rest_service.h"

namespace consulta {

class RestServiceCounters {
 public:
  // Token requests the service has sent so far.
  static long TokenRequests(const RestService& service);
};

}  // namespace consulta
