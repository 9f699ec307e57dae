// The window's parts around the quote store: the history dialog, loading a stored query
// back into the form, and what a query is asked of as the store keys it.
#include <QComboBox>
#include <QLineEdit>

#include "consulta/backend/quote_context.h"
#include "consulta/errors.h"
#include "history_dialog.h"
#include "query_window.h"

namespace consulta {
namespace {

// Selects the first item that starts with `prefix` ("40010" for "40010 SEDEX"); an
// editable list without one takes the text.
void SelectByPrefix(QComboBox* list, const std::string& prefix) {
  const QString text = QString::fromStdString(prefix);
  for (int i = 0; i < list->count(); ++i) {
    if (list->itemText(i).startsWith(text)) {
      list->setCurrentIndex(i);
      return;
    }
  }
  if (list->isEditable()) list->setCurrentText(text);
}

QString Number(double value) { return QString::number(value, 'g', 15); }

}  // namespace

void TForm1::btnHistoricoClick() {
  store::QuoteStore* store = quote_store_->Store();
  if (store == nullptr) throw Exception("O histórico de cotações está desligado em Configurar…");
  HistoryDialog dialog(
      *store, [this](const ParcelQuery& query) { LoadQuery(query); }, this);
  dialog.exec();
}

void TForm1::LoadQuery(const ParcelQuery& query) {
  SelectByPrefix(CbServico, query.service_codes);
  CepOrigem->SetDigits(QString::fromStdString(query.origin_cep));
  CepDestino->SetDigits(QString::fromStdString(query.destination_cep));
  QString weight = QString::fromStdString(query.weight_kg);
  EPeso->setText(weight.replace('.', QString::fromStdString(seams_.locale().decimal_separator)));
  SelectByPrefix(CbFormato, std::to_string(query.format));
  const QString separator = QString::fromStdString(seams_.locale().decimal_separator);
  auto number = [&](double value) { return Number(value).replace('.', separator); };
  ecomprimento->setText(number(query.dimensions.length));
  ealtura->setText(number(query.dimensions.height));
  elargura->setText(number(query.dimensions.width));
  ediametro->setText(number(query.dimensions.diameter));
  SelectByPrefix(cbMaoPropria, query.own_hand);
  eValorDeclarado->setText(number(query.declared_value));
  SelectByPrefix(cbAvisoRecebimento, query.receipt_notice);
}

store::QuoteContext TForm1::QuoteContext() const {
  return store::QuoteContextOf(backend_,
                               soap_settings_ ? soap_settings_->WSDLLocation : std::string());
}

}  // namespace consulta
