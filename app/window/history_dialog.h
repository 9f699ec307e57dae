// "Histórico": the recent queries of the quote store (when, route, product, price,
// deadline, origin), filtered by destination CEP and date, with "Repetir" to load one
// back into the form and "Exportar CSV".
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "consulta/quote_store.h"

class QDateEdit;
class QLineEdit;
class QTableWidget;

namespace consulta {

class HistoryDialog : public QDialog {
  Q_OBJECT

 public:
  // `repeat` loads a query back into the form.
  HistoryDialog(store::QuoteStore& store, std::function<void(const ParcelQuery&)> repeat,
                QWidget* parent = nullptr);

  QLineEdit* cep_filter;
  QDateEdit* since;
  QTableWidget* table;

  // Reads the store again with the filters.
  void Refresh();
  // Writes the rows shown to `file` as CSV; false when it cannot be written.
  bool ExportCsv(const QString& file) const;

 private:
  store::QuoteStore& store_;
  std::function<void(const ParcelQuery&)> repeat_;
  std::vector<store::HistoryEntry> entries_;
  std::vector<std::size_t> row_entries_;  // the entry of each table row
};

}  // namespace consulta
