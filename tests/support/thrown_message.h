// The message of the exception a test's action throws, for tests that check what a
// failure says.
#pragma once

#include <exception>
#include <string>

#include "consulta/errors.h"

namespace consulta::testing {

struct NoInspection {
  void operator()(const std::exception&) const {}
};

// The whole message of the exception of kind `Error` that `action` throws, after handing
// the exception to `inspect`; "(other exception) <what>" for an exception of another
// kind, "(no exception)" when it throws none.
template <typename Error = Exception, typename Action, typename Inspect = NoInspection>
std::string ThrownMessage(Action&& action, Inspect&& inspect = {}) {
  try {
    action();
  } catch (const Error& error) {
    inspect(error);
    return error.Message();
  } catch (const std::exception& error) {
    return std::string("(other exception) ") + error.what();
  }
  return "(no exception)";
}

}  // namespace consulta::testing
