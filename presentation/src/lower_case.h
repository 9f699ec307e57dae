// Unicode simple lower-case mapping of single characters.
#pragma once

namespace consulta {

// The lower-case form of `c` (its simple mapping; "İ" gives "i"), or `c` itself when it
// has none.
char32_t LowerCase(char32_t c);

}  // namespace consulta
