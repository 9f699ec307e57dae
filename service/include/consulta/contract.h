// The typed contract of the price-and-deadline service: the remote interface
// CalcPrecoPrazoWSSoap with its nine operations, and the reply records.
// Strings are Unicode text held as UTF-8.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace consulta {

// The answer for one postal service. Fields in declaration order.
struct cServico {
  int32_t Codigo = 0;
  std::string Valor;
  std::string PrazoEntrega;
  std::string ValorMaoPropria;
  std::string ValorAvisoRecebimento;
  std::string ValorValorDeclarado;
  std::string EntregaDomiciliar;
  std::string EntregaSabado;
  std::string Erro;
  std::string MsgErro;
  std::string ValorSemAdicionais;
  std::string obsFim;
  // No field of the contract: the last day of the deadline ("2026-10-06") when the REST
  // API states it (dataMaxima), else empty. No reply, writer or store carries it; the
  // comparison shows it as the estimated delivery date.
  std::string latest_delivery_date = {};
};

// The wire names of the cServico fields in declaration order: Codigo, the one integer
// field, first, then the text fields of kServicoTextFields. The decoder, the writers of
// every front end and the simulator read the fields through this table.
inline constexpr std::string_view kCodigoField = "Codigo";

struct ServicoTextField {
  std::string_view name;
  std::string cServico::*member;
  bool price;  // a price: the replies of the deadline operations leave it out
};

inline constexpr std::array<ServicoTextField, 11> kServicoTextFields{{
    {"Valor", &cServico::Valor, true},
    {"PrazoEntrega", &cServico::PrazoEntrega, false},
    {"ValorMaoPropria", &cServico::ValorMaoPropria, true},
    {"ValorAvisoRecebimento", &cServico::ValorAvisoRecebimento, true},
    {"ValorValorDeclarado", &cServico::ValorValorDeclarado, true},
    {"EntregaDomiciliar", &cServico::EntregaDomiciliar, false},
    {"EntregaSabado", &cServico::EntregaSabado, false},
    {"Erro", &cServico::Erro, false},
    {"MsgErro", &cServico::MsgErro, false},
    {"ValorSemAdicionais", &cServico::ValorSemAdicionais, true},
    {"obsFim", &cServico::obsFim, false},
}};

// Ordered references to cServico records, in reply order. An entry may be null.
using ArrayOfCServico = std::vector<std::unique_ptr<cServico>>;

// The answer of every operation. Owns its Servicos and every record in it.
class cResultado {
 public:
  cResultado() = default;
  cResultado(const cResultado&) = delete;
  cResultado& operator=(const cResultado&) = delete;
  // Destroys the records in index order, skipping null entries, then the sequence.
  ~cResultado();

  ArrayOfCServico Servicos;
};

// Wire types of parameters.
enum class XsType { String, Int32, Double };

struct ParamDesc {
  std::string_view name;
  XsType type;
};

// One operation of the contract: its name and its parameters in order.
struct OperationDesc {
  std::string_view name;
  std::span<const ParamDesc> params;
};

// A parameter value: std::string for string, int32_t for int32, double for double.
using ParamValue = std::variant<std::string, int32_t, double>;

// The nine operations in declaration order.
std::span<const OperationDesc> CalcPrecoPrazoOperations();
// The operation of that name, or nullptr.
const OperationDesc* FindOperation(std::string_view name);

inline constexpr std::string_view kInterfaceName = "CalcPrecoPrazoWSSoap";

// The remote interface. Every operation blocks until the reply is decoded and returns
// a new cResultado owned by the caller, or null when the reply holds no result; any
// failure is raised as an exception from errors.h.
class CalcPrecoPrazoWSSoap {
 public:
  virtual ~CalcPrecoPrazoWSSoap() = default;

  virtual std::unique_ptr<cResultado> CalcPrecoPrazo(
      const std::string& nCdEmpresa, const std::string& sDsSenha, const std::string& nCdServico,
      const std::string& sCepOrigem, const std::string& sCepDestino, const std::string& nVlPeso,
      int32_t nCdFormato, double nVlComprimento, double nVlAltura, double nVlLargura,
      double nVlDiametro, const std::string& sCdMaoPropria, double nVlValorDeclarado,
      const std::string& sCdAvisoRecebimento) = 0;
  virtual std::unique_ptr<cResultado> CalcPrecoPrazoData(
      const std::string& nCdEmpresa, const std::string& sDsSenha, const std::string& nCdServico,
      const std::string& sCepOrigem, const std::string& sCepDestino, const std::string& nVlPeso,
      int32_t nCdFormato, double nVlComprimento, double nVlAltura, double nVlLargura,
      double nVlDiametro, const std::string& sCdMaoPropria, double nVlValorDeclarado,
      const std::string& sCdAvisoRecebimento, const std::string& sDtCalculo) = 0;
  virtual std::unique_ptr<cResultado> CalcPrecoPrazoRestricao(
      const std::string& nCdEmpresa, const std::string& sDsSenha, const std::string& nCdServico,
      const std::string& sCepOrigem, const std::string& sCepDestino, const std::string& nVlPeso,
      int32_t nCdFormato, double nVlComprimento, double nVlAltura, double nVlLargura,
      double nVlDiametro, const std::string& sCdMaoPropria, double nVlValorDeclarado,
      const std::string& sCdAvisoRecebimento, const std::string& sDtCalculo) = 0;
  virtual std::unique_ptr<cResultado> CalcPreco(
      const std::string& nCdEmpresa, const std::string& sDsSenha, const std::string& nCdServico,
      const std::string& sCepOrigem, const std::string& sCepDestino, const std::string& nVlPeso,
      int32_t nCdFormato, double nVlComprimento, double nVlAltura, double nVlLargura,
      double nVlDiametro, const std::string& sCdMaoPropria, double nVlValorDeclarado,
      const std::string& sCdAvisoRecebimento) = 0;
  virtual std::unique_ptr<cResultado> CalcPrecoData(
      const std::string& nCdEmpresa, const std::string& sDsSenha, const std::string& nCdServico,
      const std::string& sCepOrigem, const std::string& sCepDestino, const std::string& nVlPeso,
      int32_t nCdFormato, double nVlComprimento, double nVlAltura, double nVlLargura,
      double nVlDiametro, const std::string& sCdMaoPropria, double nVlValorDeclarado,
      const std::string& sCdAvisoRecebimento, const std::string& sDtCalculo) = 0;
  virtual std::unique_ptr<cResultado> CalcPrazo(const std::string& nCdServico,
                                                const std::string& sCepOrigem,
                                                const std::string& sCepDestino) = 0;
  virtual std::unique_ptr<cResultado> CalcPrazoData(const std::string& nCdServico,
                                                    const std::string& sCepOrigem,
                                                    const std::string& sCepDestino,
                                                    const std::string& sDtCalculo) = 0;
  virtual std::unique_ptr<cResultado> CalcPrazoRestricao(const std::string& nCdServico,
                                                         const std::string& sCepOrigem,
                                                         const std::string& sCepDestino,
                                                         const std::string& sDtCalculo) = 0;
  virtual std::unique_ptr<cResultado> CalcPrecoFAC(const std::string& nCdServico,
                                                   const std::string& nVlPeso,
                                                   const std::string& strDataCalculo) = 0;
};

// Implements the nine typed operations by packing their arguments, in contract order,
// into one generic Invoke. The proxy and test fakes derive from it.
class InvokableBase : public CalcPrecoPrazoWSSoap {
 public:
  virtual std::unique_ptr<cResultado> Invoke(const OperationDesc& operation,
                                             std::vector<ParamValue> arguments) = 0;

  std::unique_ptr<cResultado> CalcPrecoPrazo(
      const std::string& nCdEmpresa, const std::string& sDsSenha, const std::string& nCdServico,
      const std::string& sCepOrigem, const std::string& sCepDestino, const std::string& nVlPeso,
      int32_t nCdFormato, double nVlComprimento, double nVlAltura, double nVlLargura,
      double nVlDiametro, const std::string& sCdMaoPropria, double nVlValorDeclarado,
      const std::string& sCdAvisoRecebimento) override;
  std::unique_ptr<cResultado> CalcPrecoPrazoData(
      const std::string& nCdEmpresa, const std::string& sDsSenha, const std::string& nCdServico,
      const std::string& sCepOrigem, const std::string& sCepDestino, const std::string& nVlPeso,
      int32_t nCdFormato, double nVlComprimento, double nVlAltura, double nVlLargura,
      double nVlDiametro, const std::string& sCdMaoPropria, double nVlValorDeclarado,
      const std::string& sCdAvisoRecebimento, const std::string& sDtCalculo) override;
  std::unique_ptr<cResultado> CalcPrecoPrazoRestricao(
      const std::string& nCdEmpresa, const std::string& sDsSenha, const std::string& nCdServico,
      const std::string& sCepOrigem, const std::string& sCepDestino, const std::string& nVlPeso,
      int32_t nCdFormato, double nVlComprimento, double nVlAltura, double nVlLargura,
      double nVlDiametro, const std::string& sCdMaoPropria, double nVlValorDeclarado,
      const std::string& sCdAvisoRecebimento, const std::string& sDtCalculo) override;
  std::unique_ptr<cResultado> CalcPreco(const std::string& nCdEmpresa, const std::string& sDsSenha,
                                        const std::string& nCdServico,
                                        const std::string& sCepOrigem,
                                        const std::string& sCepDestino, const std::string& nVlPeso,
                                        int32_t nCdFormato, double nVlComprimento, double nVlAltura,
                                        double nVlLargura, double nVlDiametro,
                                        const std::string& sCdMaoPropria, double nVlValorDeclarado,
                                        const std::string& sCdAvisoRecebimento) override;
  std::unique_ptr<cResultado> CalcPrecoData(
      const std::string& nCdEmpresa, const std::string& sDsSenha, const std::string& nCdServico,
      const std::string& sCepOrigem, const std::string& sCepDestino, const std::string& nVlPeso,
      int32_t nCdFormato, double nVlComprimento, double nVlAltura, double nVlLargura,
      double nVlDiametro, const std::string& sCdMaoPropria, double nVlValorDeclarado,
      const std::string& sCdAvisoRecebimento, const std::string& sDtCalculo) override;
  std::unique_ptr<cResultado> CalcPrazo(const std::string& nCdServico,
                                        const std::string& sCepOrigem,
                                        const std::string& sCepDestino) override;
  std::unique_ptr<cResultado> CalcPrazoData(const std::string& nCdServico,
                                            const std::string& sCepOrigem,
                                            const std::string& sCepDestino,
                                            const std::string& sDtCalculo) override;
  std::unique_ptr<cResultado> CalcPrazoRestricao(const std::string& nCdServico,
                                                 const std::string& sCepOrigem,
                                                 const std::string& sCepDestino,
                                                 const std::string& sDtCalculo) override;
  std::unique_ptr<cResultado> CalcPrecoFAC(const std::string& nCdServico,
                                           const std::string& nVlPeso,
                                           const std::string& strDataCalculo) override;
};

}  // namespace consulta
