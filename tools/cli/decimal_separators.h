// The decimal separators the command line accepts in numbers: "." always, and the one
// of the user's locale (LC_ALL, LC_NUMERIC, LANG) when it is a different single byte.
#pragma once

#include <vector>

namespace consulta::cli {

// Reads the locale without changing the process's own, so that nothing else that
// formats numbers is affected.
std::vector<char> AcceptedDecimalSeparators();

}  // namespace consulta::cli
