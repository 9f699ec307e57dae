// The "Cotações" group of the settings dialog: the quote store on or off, its file,
// reuse within an age, the stored answer when the service is down, and the retention.
#pragma once

#include <QGroupBox>

#include "field_problems.h"
#include "window_quote_store.h"

class QCheckBox;
class QLineEdit;
class QSpinBox;

namespace consulta {

class StoreSettingsGroup : public QGroupBox {
  Q_OBJECT

 public:
  explicit StoreSettingsGroup(const QuoteStoreSettings& values, QWidget* parent = nullptr);
  QuoteStoreSettings Values() const;
  // Tells under each age that is not "30m", "12h" or "7d" what is wrong with it, and
  // returns those complaints, one a line; empty when there is none.
  QString Complaint();
  // What is told under a field; empty when nothing.
  QString ProblemFor(const QWidget* field) const { return problems_.ToldFor(field); }

  QCheckBox* cbAtivo;
  QLineEdit* eArquivo;
  QLineEdit* eMaxIdade;
  QCheckBox* cbContingencia;
  QLineEdit* eContingenciaMaxIdade;
  QSpinBox* sReterDias;

 private:
  FieldProblems problems_;
};

}  // namespace consulta
