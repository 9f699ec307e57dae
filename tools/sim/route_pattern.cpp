// Route paths as literal pieces and placeholder runs.
#include "route_pattern.h"

#include <stdexcept>

#include "consulta/text.h"

namespace consulta::sim {
namespace {

using ascii::IsAlnum;
using ascii::IsDigit;

constexpr std::string_view kAlnum = "{alnum}";
constexpr std::string_view kDigits = "{digits}";

}  // namespace

// Example: "/a/{digits}/b/?" sets optional_slash_ and yields the pieces Literal "/a/", Digits,
// Literal "/b".
RoutePattern::RoutePattern(std::string_view pattern) {
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == "/?") {
    optional_slash_ = true;
    pattern.remove_suffix(2);
  }
  while (!pattern.empty()) {
    // When no brace remains, find gives npos, which also differs from 0, so the rest of the
    // pattern becomes one literal.
    const std::size_t brace = pattern.find('{');
    if (brace != 0) {
      const std::string_view text = pattern.substr(0, brace);
      if (text.find('}') != std::string_view::npos)
        throw std::invalid_argument("route pattern: a '}' without its '{'");
      if (!pieces_.empty() && pieces_.back().kind != Kind::Literal) {
        // The run before ends where this text begins: its first character must not be one
        // the run may hold, so that the longest run is the only one that can match.
        const bool alnum = pieces_.back().kind == Kind::Alnum;
        if (alnum ? IsAlnum(text.front()) : IsDigit(text.front()))
          throw std::invalid_argument("route pattern: a placeholder runs into its text");
      }
      pieces_.push_back({Kind::Literal, std::string(text)});
      pattern.remove_prefix(text.size());
      continue;
    }
    // Two runs side by side would leave the boundary between them undecided, so the pattern is
    // refused.
    if (!pieces_.empty() && pieces_.back().kind != Kind::Literal)
      throw std::invalid_argument("route pattern: two placeholders side by side");
    if (pattern.substr(0, kAlnum.size()) == kAlnum) {
      pieces_.push_back({Kind::Alnum, {}});
      pattern.remove_prefix(kAlnum.size());
    } else if (pattern.substr(0, kDigits.size()) == kDigits) {
      pieces_.push_back({Kind::Digits, {}});
      pattern.remove_prefix(kDigits.size());
    } else {
      // Any other brace text, such as "{id}" or a lone "{", ends here.
      throw std::invalid_argument("route pattern: an unknown placeholder");
    }
  }
}

// Each run is taken greedily; because the constructor refuses a literal that starts with a
// character the run before it may hold, the greedy split is the only possible one.
std::optional<std::vector<std::string>> RoutePattern::Match(std::string_view path) const {
  std::vector<std::string> taken;
  std::size_t at = 0;
  for (const Piece& piece : pieces_) {
    if (piece.kind == Kind::Literal) {
      // `at` only advances past text that matched, so it never exceeds path.size() and substr
      // never throws; a short tail simply compares unequal.
      if (path.substr(at, piece.text.size()) != piece.text) return std::nullopt;
      at += piece.text.size();
      continue;
    }
    const auto allowed = piece.kind == Kind::Alnum ? IsAlnum : IsDigit;
    const std::size_t start = at;
    while (at < path.size() && allowed(path[at])) ++at;
    // A placeholder must take at least one character: "/preco/v1/nacional/" fails for "{alnum}".
    if (at == start) return std::nullopt;
    taken.emplace_back(path.substr(start, at - start));
  }
  // At most one final slash is skipped; "/x//" still fails because `at` stops short of the end.
  if (optional_slash_ && at < path.size() && path[at] == '/') ++at;
  // Leftover text fails the match: "/preco/v1/nacional/03220/" fails "/preco/v1/nacional/{alnum}",
  // which has no "/?".
  if (at != path.size()) return std::nullopt;
  return taken;
}

}  // namespace consulta::sim
