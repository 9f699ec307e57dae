/*
 * A settings group that shows QuoteStoreSettings in its controls, reads them back with Values()
 * and checks the two ages with Complaint(). Complaint() marks each bad age under its field and
 * returns the text that keeps a dialog open. The enabled state of the controls follows the two
 * check boxes through one update lambda, which also runs once at construction.
 */
#include "store_settings_group.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

#include "consulta/backend/backend_choice.h"
#include "consulta/presentation/stored_quote.h"

namespace consulta {

StoreSettingsGroup::StoreSettingsGroup(const QuoteStoreSettings& values, QWidget* parent)
    : QGroupBox(QString::fromUtf8("Cotações"), parent) {
  setObjectName(QStringLiteral("gbCotacoes"));
  cbAtivo = new QCheckBox(QString::fromUtf8("Guardar as cotações"), this);
  cbAtivo->setChecked(values.enabled);
  eArquivo = new QLineEdit(values.file, this);
  // The placeholder shows the default file, which WindowQuoteStore opens when this field is left
  // empty.
  eArquivo->setPlaceholderText(
      QString::fromStdString(store::DefaultStoreFile(ProcessEnvironment()).string()));
  eMaxIdade = new QLineEdit(values.reuse_max_age, this);
  eMaxIdade->setPlaceholderText(QString::fromUtf8("desligado (ex.: 12h)"));
  cbContingencia = new QCheckBox(
      QString::fromUtf8("Responder com a cotação guardada quando o serviço estiver fora"), this);
  cbContingencia->setChecked(values.contingency);
  eContingenciaMaxIdade = new QLineEdit(values.contingency_max_age, this);
  sReterDias = new QSpinBox(this);
  sReterDias->setRange(0, 100000);
  sReterDias->setValue(values.retention_days);
  // 0 is the minimum and is shown as "sempre".
  sReterDias->setSpecialValueText(QStringLiteral("sempre"));
  const char* names[] = {
      "cbAtivo", "eArquivo", "eMaxIdade", "cbContingencia", "eContingenciaMaxIdade", "sReterDias"};
  QWidget* widgets[] = {cbAtivo,   eArquivo, eMaxIdade, cbContingencia, eContingenciaMaxIdade,
                        sReterDias};
  // The two arrays are paired by index, six entries each.
  for (int i = 0; i < 6; ++i) widgets[i]->setObjectName(QString::fromLatin1(names[i]));

  auto* form = new QFormLayout(this);
  form->addRow(cbAtivo);
  form->addRow(QStringLiteral("Arquivo:"), eArquivo);
  form->addRow(QString::fromUtf8("Reutilizar cotações até (m, h, d):"), eMaxIdade);
  form->addRow(cbContingencia);
  form->addRow(QString::fromUtf8("Cotação guardada até (m, h, d):"), eContingenciaMaxIdade);
  form->addRow(QStringLiteral("Manter por (dias):"), sReterDias);
  problems_.AddLine(form, eMaxIdade);
  problems_.AddLine(form, eContingenciaMaxIdade);
  // Every field follows cbAtivo, and the contingency age also needs cbContingencia checked.
  auto update = [this] {
    const bool on = cbAtivo->isChecked();
    for (QWidget* widget :
         std::initializer_list<QWidget*>{eArquivo, eMaxIdade, cbContingencia, sReterDias})
      widget->setEnabled(on);
    eContingenciaMaxIdade->setEnabled(on && cbContingencia->isChecked());
  };
  connect(cbAtivo, &QCheckBox::toggled, this, update);
  connect(cbContingencia, &QCheckBox::toggled, this, update);
  update();
}

QuoteStoreSettings StoreSettingsGroup::Values() const {
  QuoteStoreSettings values;
  values.enabled = cbAtivo->isChecked();
  values.file = eArquivo->text().trimmed();
  values.reuse_max_age = eMaxIdade->text().trimmed();
  values.contingency = cbContingencia->isChecked();
  values.contingency_max_age = eContingenciaMaxIdade->text().trimmed();
  values.retention_days = sReterDias->value();
  return values;
}

QString StoreSettingsGroup::Complaint() {
  // The marks are cleared on every call, so a group that was switched off loses its old marks.
  problems_.Clear();
  const QuoteStoreSettings values = Values();
  // When the store is off, bad ages are not reported.
  if (!values.enabled) return {};
  QStringList complaints;
  const auto tell = [&](const QWidget* field, const char* complaint) {
    problems_.Tell(field, QString::fromUtf8(complaint));
    complaints << QString::fromUtf8(complaint);
  };
  // An empty reuse age is allowed, since the placeholder calls it off. The contingency age is
  // checked even when empty, so whether empty passes is up to ParseAge.
  if (!values.reuse_max_age.isEmpty() && !ParseAge(values.reuse_max_age.toStdString()))
    tell(eMaxIdade, "Cotações: idade de reutilização inválida (use 30m, 12h ou 7d)");
  if (values.contingency && !ParseAge(values.contingency_max_age.toStdString()))
    tell(eContingenciaMaxIdade,
         "Cotações: idade da cotação guardada inválida (use 30m, 12h ou 7d)");
  return complaints.join(QLatin1Char('\n'));
}

}  // namespace consulta
