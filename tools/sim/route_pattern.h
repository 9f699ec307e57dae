// The path of a route: literal text with placeholders, matched in one pass over the path
// however long it is (no backtracking, no recursion).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace consulta::sim {

class RoutePattern {
 public:
  // `pattern` is literal text with the placeholders "{alnum}" (one or more ASCII letters
  // and digits) and "{digits}" (one or more ASCII digits), and may end in "/?" (a final
  // slash or none). A placeholder is followed by the end, "/?" or text whose first
  // character it cannot hold. Throws std::invalid_argument for any other pattern.
  explicit RoutePattern(std::string_view pattern);

  // When `path` matches the whole pattern, the text each placeholder took, in order.
  std::optional<std::vector<std::string>> Match(std::string_view path) const;

 private:
  enum class Kind { Literal, Alnum, Digits };
  struct Piece {
    Kind kind;
    std::string text;  // of a literal
  };
  std::vector<Piece> pieces_;
  bool optional_slash_ = false;
};

}  // namespace consulta::sim
