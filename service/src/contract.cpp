// Operation table of CalcPrecoPrazoWSSoap and the generic packing of typed calls.
#include "consulta/contract.h"

#include <array>

namespace consulta {

cResultado::~cResultado() {
  for (auto& servico : Servicos) servico.reset();
  Servicos.clear();
}

namespace {

constexpr XsType S = XsType::String;
constexpr XsType I = XsType::Int32;
constexpr XsType D = XsType::Double;

// The fourteen parameters of CalcPrecoPrazo, then sDtCalculo for the dated variants.
constexpr std::array<ParamDesc, 15> kPrecoPrazoParams{{{"nCdEmpresa", S},
                                                       {"sDsSenha", S},
                                                       {"nCdServico", S},
                                                       {"sCepOrigem", S},
                                                       {"sCepDestino", S},
                                                       {"nVlPeso", S},
                                                       {"nCdFormato", I},
                                                       {"nVlComprimento", D},
                                                       {"nVlAltura", D},
                                                       {"nVlLargura", D},
                                                       {"nVlDiametro", D},
                                                       {"sCdMaoPropria", S},
                                                       {"nVlValorDeclarado", D},
                                                       {"sCdAvisoRecebimento", S},
                                                       {"sDtCalculo", S}}};
constexpr std::array<ParamDesc, 4> kPrazoParams{
    {{"nCdServico", S}, {"sCepOrigem", S}, {"sCepDestino", S}, {"sDtCalculo", S}}};
constexpr std::array<ParamDesc, 3> kPrecoFACParams{
    {{"nCdServico", S}, {"nVlPeso", S}, {"strDataCalculo", S}}};

constexpr std::span<const ParamDesc> kFourteen{kPrecoPrazoParams.data(), 14};
constexpr std::span<const ParamDesc> kFifteen{kPrecoPrazoParams.data(), 15};
constexpr std::span<const ParamDesc> kThree{kPrazoParams.data(), 3};
constexpr std::span<const ParamDesc> kFour{kPrazoParams.data(), 4};

const std::array<OperationDesc, 9> kOperations{{
    {"CalcPrecoPrazo", kFourteen},
    {"CalcPrecoPrazoData", kFifteen},
    {"CalcPrecoPrazoRestricao", kFifteen},
    {"CalcPreco", kFourteen},
    {"CalcPrecoData", kFifteen},
    {"CalcPrazo", kThree},
    {"CalcPrazoData", kFour},
    {"CalcPrazoRestricao", kFour},
    {"CalcPrecoFAC", std::span<const ParamDesc>(kPrecoFACParams)},
}};

const OperationDesc& Op(std::string_view name) { return *FindOperation(name); }

std::vector<ParamValue> Fourteen(const std::string& nCdEmpresa, const std::string& sDsSenha,
                                 const std::string& nCdServico, const std::string& sCepOrigem,
                                 const std::string& sCepDestino, const std::string& nVlPeso,
                                 int32_t nCdFormato, double nVlComprimento, double nVlAltura,
                                 double nVlLargura, double nVlDiametro,
                                 const std::string& sCdMaoPropria, double nVlValorDeclarado,
                                 const std::string& sCdAvisoRecebimento) {
  return {nCdEmpresa,  sDsSenha,      nCdServico,        sCepOrigem,         sCepDestino,
          nVlPeso,     nCdFormato,    nVlComprimento,    nVlAltura,          nVlLargura,
          nVlDiametro, sCdMaoPropria, nVlValorDeclarado, sCdAvisoRecebimento};
}

}  // namespace

std::span<const OperationDesc> CalcPrecoPrazoOperations() { return kOperations; }

const OperationDesc* FindOperation(std::string_view name) {
  for (const auto& op : kOperations)
    if (op.name == name) return &op;
  return nullptr;
}

#define CONSULTA_FOURTEEN_PARAMS                                                                 \
  const std::string &nCdEmpresa, const std::string &sDsSenha, const std::string &nCdServico,     \
      const std::string &sCepOrigem, const std::string &sCepDestino, const std::string &nVlPeso, \
      int32_t nCdFormato, double nVlComprimento, double nVlAltura, double nVlLargura,            \
      double nVlDiametro, const std::string &sCdMaoPropria, double nVlValorDeclarado,            \
      const std::string &sCdAvisoRecebimento
#define CONSULTA_FOURTEEN_ARGS                                                                    \
  nCdEmpresa, sDsSenha, nCdServico, sCepOrigem, sCepDestino, nVlPeso, nCdFormato, nVlComprimento, \
      nVlAltura, nVlLargura, nVlDiametro, sCdMaoPropria, nVlValorDeclarado, sCdAvisoRecebimento

std::unique_ptr<cResultado> InvokableBase::CalcPrecoPrazo(CONSULTA_FOURTEEN_PARAMS) {
  return Invoke(Op("CalcPrecoPrazo"), Fourteen(CONSULTA_FOURTEEN_ARGS));
}

std::unique_ptr<cResultado> InvokableBase::CalcPreco(CONSULTA_FOURTEEN_PARAMS) {
  return Invoke(Op("CalcPreco"), Fourteen(CONSULTA_FOURTEEN_ARGS));
}

namespace {
std::vector<ParamValue> Dated(std::vector<ParamValue> args, const std::string& sDtCalculo) {
  args.emplace_back(sDtCalculo);
  return args;
}
}  // namespace

std::unique_ptr<cResultado> InvokableBase::CalcPrecoPrazoData(CONSULTA_FOURTEEN_PARAMS,
                                                              const std::string& sDtCalculo) {
  return Invoke(Op("CalcPrecoPrazoData"), Dated(Fourteen(CONSULTA_FOURTEEN_ARGS), sDtCalculo));
}

std::unique_ptr<cResultado> InvokableBase::CalcPrecoPrazoRestricao(CONSULTA_FOURTEEN_PARAMS,
                                                                   const std::string& sDtCalculo) {
  return Invoke(Op("CalcPrecoPrazoRestricao"), Dated(Fourteen(CONSULTA_FOURTEEN_ARGS), sDtCalculo));
}

std::unique_ptr<cResultado> InvokableBase::CalcPrecoData(CONSULTA_FOURTEEN_PARAMS,
                                                         const std::string& sDtCalculo) {
  return Invoke(Op("CalcPrecoData"), Dated(Fourteen(CONSULTA_FOURTEEN_ARGS), sDtCalculo));
}

#undef CONSULTA_FOURTEEN_PARAMS
#undef CONSULTA_FOURTEEN_ARGS

std::unique_ptr<cResultado> InvokableBase::CalcPrazo(const std::string& nCdServico,
                                                     const std::string& sCepOrigem,
                                                     const std::string& sCepDestino) {
  return Invoke(Op("CalcPrazo"), {nCdServico, sCepOrigem, sCepDestino});
}

std::unique_ptr<cResultado> InvokableBase::CalcPrazoData(const std::string& nCdServico,
                                                         const std::string& sCepOrigem,
                                                         const std::string& sCepDestino,
                                                         const std::string& sDtCalculo) {
  return Invoke(Op("CalcPrazoData"), {nCdServico, sCepOrigem, sCepDestino, sDtCalculo});
}

std::unique_ptr<cResultado> InvokableBase::CalcPrazoRestricao(const std::string& nCdServico,
                                                              const std::string& sCepOrigem,
                                                              const std::string& sCepDestino,
                                                              const std::string& sDtCalculo) {
  return Invoke(Op("CalcPrazoRestricao"), {nCdServico, sCepOrigem, sCepDestino, sDtCalculo});
}

std::unique_ptr<cResultado> InvokableBase::CalcPrecoFAC(const std::string& nCdServico,
                                                        const std::string& nVlPeso,
                                                        const std::string& strDataCalculo) {
  return Invoke(Op("CalcPrecoFAC"), {nCdServico, nVlPeso, strDataCalculo});
}

}  // namespace consulta
