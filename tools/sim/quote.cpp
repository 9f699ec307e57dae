// Builds the simulator's reply records from the rules and the tariff model.
#include "quote.h"

#include <string>
#include <string_view>

#include "consulta/text.h"

namespace consulta::sim {
namespace {

constexpr std::string_view kNoHomeDeliveryMessage =
    "O CEP de destino não tem entrega domiciliar. A entrega será efetuada na agência "
    "indicada no Aviso de Chegada.";

// Only the space character is stripped, so a code written as " 04014 " is read as "04014", while a
// tab around a code is kept.
std::string_view Trim(std::string_view text) {
  return ascii::Trim(text, [](char c) { return c == ' '; });
}

// The views point into `list`'s storage, so they stay valid only while the query's text lives. An
// empty list still yields one empty code. "04014, 04510," yields "04014", "04510" and a final
// empty code, and each of these gets its own record.
std::vector<std::string_view> SplitCodes(std::string_view list) {
  std::vector<std::string_view> codes;
  while (true) {
    const auto comma = list.find(',');
    codes.push_back(Trim(list.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return codes;
}

const char* YesNo(bool yes) { return yes ? "S" : "N"; }

// The fields that the kind answers are set to zero. Every kind except Fac gets a deadline of "0",
// and every kind except Deadline gets zero money values. Fields the kind does not answer stay
// empty, as in a successful record.
cServico ErrorRecord(QueryKind kind, int32_t code, const RuleError& error) {
  cServico record;
  record.Codigo = code;
  record.Erro = error.code;
  record.MsgErro = error.message;
  if (kind != QueryKind::Fac) record.PrazoEntrega = "0";
  if (kind != QueryKind::Deadline) {
    const std::string zero = FormatMoney(0);
    record.Valor = record.ValorMaoPropria = record.ValorAvisoRecebimento =
        record.ValorValorDeclarado = record.ValorSemAdicionais = zero;
  }
  return record;
}

// Valor is always the sum of the four parts written here, so its text matches ValorSemAdicionais
// plus the three fees. A fee is zero when its flag is "N".
void FillPrice(cServico& record, const ServiceInfo& service, int band, const ParcelQuery& query) {
  // The rules have accepted every input read here.
  const double weight = ReadWeightKg(query.weight_kg).value_or(0);
  const auto format = static_cast<Format>(query.format);
  const Cents freight =
      FreightCents(service, band, ChargeableWeightKg(weight, format, query.dimensions));
  const Cents own_hand = ReadYesNo(query.own_hand).value_or(false) ? kOwnHandFee : 0;
  const Cents receipt = ReadYesNo(query.receipt_notice).value_or(false) ? kReceiptNoticeFee : 0;
  const Cents declared = DeclaredValueFee(ToCents(query.declared_value).value_or(0));
  record.ValorSemAdicionais = FormatMoney(freight);
  record.ValorMaoPropria = FormatMoney(own_hand);
  record.ValorAvisoRecebimento = FormatMoney(receipt);
  record.ValorValorDeclarado = FormatMoney(declared);
  record.Valor = FormatMoney(freight + own_hand + receipt + declared);
}

// An unreadable code still gets a record, with Codigo 0. FindService is dereferenced only after
// FirstError has accepted the code.
cServico Answer(QueryKind kind, std::string_view code, const ParcelQuery& query) {
  const int32_t number = ServiceCodeNumber(code).value_or(0);
  if (auto error = FirstError(kind, code, query)) return ErrorRecord(kind, number, *error);

  const ServiceInfo& service = *FindService(code);
  cServico record;
  record.Codigo = number;
  record.Erro = "0";
  // A FAC price ignores the CEPs, format and additional services. It is always priced as an
  // envelope in band 3 and leaves the deadline and delivery fields empty.
  if (kind == QueryKind::Fac) {
    ParcelQuery national = query;
    national.format = static_cast<int32_t>(Format::Envelope);
    national.own_hand = national.receipt_notice = "N";
    national.declared_value = 0;
    FillPrice(record, service, 3, national);
    return record;
  }

  const int band = DistanceBand(query.origin_cep, query.destination_cep);
  if (kind != QueryKind::Deadline) FillPrice(record, service, band, query);
  if (kind != QueryKind::Price) record.PrazoEntrega = std::to_string(DeadlineDays(service, band));
  const bool home = HomeDelivery(query.destination_cep);
  record.EntregaDomiciliar = YesNo(home);
  record.EntregaSabado = YesNo(SaturdayDelivery(service, band));
  // Erro "010" is set only after the price and deadline are filled in. The record therefore
  // carries both the note and a usable answer, and callers such as the REST layer do not count it
  // as a failure.
  if (!home) {
    record.Erro = kNoHomeDeliveryCode;
    record.MsgErro = record.obsFim = kNoHomeDeliveryMessage;
  }
  return record;
}

}  // namespace

std::vector<cServico> Quote(QueryKind kind, const ParcelQuery& query) {
  const auto codes = SplitCodes(query.service_codes);
  // A list of 21 or more codes gets one error record with Codigo 0 instead of one record per code.
  if (codes.size() > kMaxServicesPerQuery) {
    return {ErrorRecord(kind, 0,
                        UnreadableInput("Máximo de " + std::to_string(kMaxServicesPerQuery) +
                                        " códigos de serviço por consulta."))};
  }
  std::vector<cServico> records;
  records.reserve(codes.size());
  for (const auto code : codes) records.push_back(Answer(kind, code, query));
  return records;
}

}  // namespace consulta::sim
