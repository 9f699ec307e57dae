// A service that answers every call with an empty result and keeps the operation and the
// arguments of the last one, as the contract packs them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "consulta/contract.h"

namespace consulta::testing {

class RecordingService : public InvokableBase {
 public:
  std::unique_ptr<cResultado> Invoke(const OperationDesc& operation,
                                     std::vector<ParamValue> arguments) override {
    operation_name = std::string(operation.name);
    captured = std::move(arguments);
    return std::make_unique<cResultado>();
  }

  std::string operation_name;
  std::vector<ParamValue> captured;
};

}  // namespace consulta::testing
