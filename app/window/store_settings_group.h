// The "Cotações" group of the settings dialog: the quote store on or off, its file,
// reuse within an age, the stored answer when the service is down, and the retention.
#pragma once

#include <QGroupBox>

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
  // A complaint about an age that is not "30m", "12h" or "7d", or empty.
  QString Complaint() const;

  QCheckBox* cbAtivo;
  QLineEdit* eArquivo;
  QLineEdit* eMaxIdade;
  QCheckBox* cbContingencia;
  QLineEdit* eContingenciaMaxIdade;
  QSpinBox* sReterDias;
};

}  // namespace consulta
