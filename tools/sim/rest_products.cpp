// The simulator's contract products and their additional services.
#include "rest_products.h"

#include <array>

namespace consulta::sim {
namespace {

// Each declared-value add-on has its own code per product family while sharing the acronym "VD",
// so a product's list holds only the code of its own family.
constexpr AddOn kReceiptNotice{"001", "AVISO DE RECEBIMENTO", "AR"};
constexpr AddOn kOwnHand{"002", "MAO PROPRIA NACIONAL", "MP"};
constexpr AddOn kSedexDeclared{"019", "VALOR DECLARADO NACIONAL", "VD"};
constexpr AddOn kPacDeclared{"064", "VALOR DECLARADO NACIONAL PAC", "VD"};
constexpr AddOn kMiniDeclared{"065", "VALOR DECLARADO MINI ENVIOS", "VD"};
// As the operator lists it for SEDEX Reverso: required, requires the declared value and
// excludes the receipt notice.
constexpr AddOn kReverseCollection{"016", "COLETA DOMICILIAR REVERSA", "CR", true, "019", "001"};

// Each array's size is deduced from its initializers; the spans in kProducts point into these
// namespace-scope constexpr arrays, which exist for the whole program.
constexpr std::array kSedexFamily{kReceiptNotice, kOwnHand, kSedexDeclared};
constexpr std::array kPacFamily{kReceiptNotice, kOwnHand, kPacDeclared};
constexpr std::array kMiniEnvios{kReceiptNotice, kMiniDeclared};
constexpr std::array kSedexReverse{kReverseCollection, kReceiptNotice, kOwnHand, kSedexDeclared};

// ContractProducts returns this order unchanged; several products share a priced_as value, such as
// "40010", "40215" and "41106".
constexpr std::array<RestProductInfo, 7> kProducts{{
    {"03220", "SEDEX CONTRATO AG", "40010", kSedexFamily},
    {"03298", "PAC CONTRATO AG", "41106", kPacFamily},
    {"03140", "SEDEX 12 CONTRATO AG", "40215", kSedexFamily},
    {"03158", "SEDEX 10 CONTRATO AG", "40215", kSedexFamily},
    {"03204", "SEDEX HOJE CONTRATO AG", "40290", kSedexFamily},
    {"04227", "CORREIOS MINI ENVIOS CTR AG", "41106", kMiniEnvios},
    {"03247", "SEDEX REVERSO CONTRATO AG", "40010", kSedexReverse},
}};

}  // namespace

std::span<const RestProductInfo> ContractProducts() { return kProducts; }

// Linear scan of the seven entries; the first code that matches wins, and the pointer stays valid
// because kProducts is static.
const RestProductInfo* FindContractProduct(std::string_view code) {
  for (const auto& product : kProducts)
    if (product.code == code) return &product;
  return nullptr;
}

// Looks only in this product's list: "065" on product "03220" gives null even though product
// "04227" takes it.
const AddOn* FindAddOn(const RestProductInfo& product, std::string_view code) {
  for (const auto& add_on : product.add_ons)
    if (add_on.code == code) return &add_on;
  return nullptr;
}

// Checks the code alone, not the product, so "064" is true even when asked about a SEDEX product.
bool IsDeclaredValueCode(std::string_view code) {
  return code == kSedexDeclared.code || code == kPacDeclared.code || code == kMiniDeclared.code;
}

}  // namespace consulta::sim
