// The products of the simulator's REST contract: their names, the tariff service each
// is priced as, and the additional services each takes (which of them it requires).
#pragma once

#include <span>
#include <string_view>

namespace consulta::sim {

// An additional service a product takes; `required` marks one the API insists on. It
// may require another (`requires_code`, which the API lists but does not insist on) and
// exclude one (`excludes_code`, refused beside it).
struct AddOn {
  std::string_view code;
  std::string_view name;
  std::string_view acronym;
  bool required = false;
  std::string_view requires_code = {};
  std::string_view excludes_code = {};
};

struct RestProductInfo {
  std::string_view code;       // five digits, as the contract lists it
  std::string_view name;       // as the contract's service list names it
  std::string_view priced_as;  // the tariff service of the same kind
  std::span<const AddOn> add_ons;
};

// The account's contract lists these, in this order.
std::span<const RestProductInfo> ContractProducts();
// The product of that code, or null.
const RestProductInfo* FindContractProduct(std::string_view code);
// The add-on of that code the product takes, or null.
const AddOn* FindAddOn(const RestProductInfo& product, std::string_view code);
// True for the codes that declare a value (of any family).
bool IsDeclaredValueCode(std::string_view code);

inline constexpr std::string_view kReceiptNoticeCode = "001";
inline constexpr std::string_view kOwnHandCode = "002";
// The range of a declared value the REST API's list states and its price rule keeps.
inline constexpr double kRestMinDeclaredValue = 24.5;
inline constexpr double kRestMaxDeclaredValue = 10000.0;

}  // namespace consulta::sim
