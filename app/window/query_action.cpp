// The query action behind "Consultar".
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <optional>
#include <utility>

#include "consulta/errors.h"
#include "consulta/parcel_query.h"
#include "consulta/presentation/query_fields.h"
#include "consulta/presentation/query_inputs.h"
#include "consulta/presentation/reply_presentation.h"
#include "consulta/presentation/stored_quote.h"
#include "query_window.h"

namespace consulta {

namespace {

// Shows the wait cursor for its lifetime.
class WaitCursor {
 public:
  // The destructor pairs with this constructor, so the cursor is restored even when the call
  // throws.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
  // Copying is deleted so that one override is never restored twice.
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace

// Reads every field as shown, with the CEP fields giving their Reading. A bad CEP throws here,
// before any service is touched.
QueryInputs TForm1::FormInputs() const {
  QueryInputs inputs;
  inputs.servico = CbServico->currentText().toStdString();
  inputs.formato = CbFormato->currentText().toStdString();
  inputs.aviso_recebimento = cbAvisoRecebimento->currentText().toStdString();
  inputs.valor_declarado = eValorDeclarado->text().toStdString();
  inputs.mao_propria = cbMaoPropria->currentText().toStdString();
  inputs.diametro = ediametro->text().toStdString();
  inputs.largura = elargura->text().toStdString();
  inputs.altura = ealtura->text().toStdString();
  inputs.comprimento = ecomprimento->text().toStdString();
  inputs.peso = EPeso->text().toStdString();
  inputs.cep_destino = CepDestino->Reading().toStdString();
  inputs.cep_origem = CepOrigem->Reading().toStdString();
  if (TakesCepDigitsOnly(backend_.api)) {
    // The back end takes a postal code as its 8 digits only.
    for (auto member : {&QueryInputs::cep_destino, &QueryInputs::cep_origem}) {
      std::string& cep = inputs.*member;
      std::optional<std::string> digits = CepDigits(cep);
      // A CEP that CepDigits cannot reduce to digits throws EConvertError, naming the field by its
      // heading.
      if (!digits) throw EConvertError(CepComplaint(FieldOf(member).heading, cep));
      cep = std::move(*digits);
    }
  }
  return inputs;
}

void TForm1::btnConsultarClick(QObject* /*sender*/) {
  // The log holds only the latest query's lines.
  Memo1->clear();
  AppendLogLine(Timestamp() + ".Consulta enviada ao webservice dos correios, aguarde...");
  // Paint the sending line before the call blocks. Input waiting now is handled after
  // the query, as input that arrives during the call is.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);

  // The inputs are read only after the sending line is painted. A conversion failure here leaves
  // that line in place and propagates to the caller, which shows it.
  const QueryInputs inputs = FormInputs();
  // Throws when no service is configured, before the store is asked.
  CalcPrecoPrazoWSSoap& contract = Service();
  const std::string separator = seams_.locale().decimal_separator;
  // The locale's decimal separator is passed as a one-element list.
  const ParcelQuery query = ConvertQueryInputs(inputs, {&separator, 1});

  // Any warning the store holds is logged ahead of the result.
  if (auto warning = quote_store_->TakeWarning()) AppendLogLine(*warning);
  store::StoredCallResult answer;
  {
    // The wait cursor lasts only as long as the blocking call.
    WaitCursor wait;
    answer = quote_store_->Call(contract, query, QuoteContext());
  }
  const std::unique_ptr<cResultado>& reply = answer.result;

  AppendLogLine(Timestamp() + ".Resultado:");
  // A reply served from the store is marked with its local storage time and any failure.
  if (answer.stored) AppendLogLine(StoredAnswerLine(LocalTimeOf(answer.stored_at), answer.failure));
  if (reply) {
    for (const std::string& line : ReplyLines(*reply)) AppendLogLine(line);
  } else {
    // With no reply, the log says so in a fixed line.
    AppendLogLine(kNoResultLine);
  }
  AppendLogLine("fim");
}

}  // namespace consulta
