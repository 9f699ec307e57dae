// The decimal separators the command line accepts in numbers: "." always, and the one
// of the user's locale (LC_ALL, LC_NUMERIC, LANG) when it differs, whatever its length.
#pragma once

#include <string>
#include <vector>

namespace consulta::cli {

// Reads the locale without changing the process's own, so that nothing else that
// formats numbers is affected.
std::vector<std::string> AcceptedDecimalSeparators();

}  // namespace consulta::cli
