// "Comparar serviços": every service of the window's list asked at once for the form's
// parcel, one row each, sortable, copied as a short text for a customer or exported as
// CSV. The call runs on a worker thread with a service of its own; the dialog waits
// without blocking the window. "Cancelar", closing the dialog or destroying it cancels
// the call's transfer: the worker ends soon after on its own, touching nothing of the
// dialog or the window.
#pragma once

#include <QDeadlineTimer>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "consulta/contract.h"
#include "consulta/parcel_query.h"
#include "consulta/presentation/service_comparison.h"
#include "consulta/transport_settings.h"
#include "window_seams.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace consulta {

class CompareDialog : public QDialog {
  Q_OBJECT

 public:
  // Starts asking `service` (used only by the worker thread from now on) the query for
  // the codes of `items`, the list's items in order. `cancellation` is the one the
  // service's transfers watch (null: the call cannot be cut short). Delivery dates count
  // from the seams' clock; a failure of the call is shown through the seams' message box.
  CompareDialog(std::unique_ptr<CalcPrecoPrazoWSSoap> service, ParcelQuery query,
                std::vector<std::string> items, WindowSeams seams,
                std::shared_ptr<CallCancellation> cancellation, QWidget* parent = nullptr);
  // Cancels a call still running, which then ends on its own; its answer is dropped.
  ~CompareDialog() override;

  // Waits, up to `deadline`, for every comparison worker still running (their calls
  // cancelled), so that the program ends after them; true when none is left. Called on
  // the window's thread, which owns the list of workers.
  static bool WaitForWorkers(QDeadlineTimer deadline);

  // True until the answer or the failure has arrived.
  bool Waiting() const { return call_ != nullptr; }
  // The rows in the order shown.
  const std::vector<ComparisonRow>& Rows() const { return rows_; }
  // Writes the rows as CSV to the file; false (and a message in the status line) when
  // the file cannot be written.
  bool ExportCsv(const QString& path);
  // Where "Exportar CSV…" writes; the default asks with a file dialog (empty: nothing).
  void SetCsvPathChooser(std::function<QString()> chooser) { choose_csv_path_ = chooser; }
  // The thread of the call, while it runs (tests watch it end after a cancel).
  QThread* Worker() const { return worker_.data(); }
  // Stops waiting and cancels the call, which ends on its own; its answer is dropped.
  void reject() override;

  QLabel* status;
  QProgressBar* busy;
  QTableWidget* table;
  QComboBox* order;  // "Preço" or "Prazo", the cheapest or fastest first
  QPushButton* btnCopiar;
  QPushButton* btnExportar;
  QPushButton* btnCancelar;  // "Fechar" once the answer is in

 signals:
  // The answer or the failure is shown.
  void Answered();

 private:
  struct Call;
  void Start(std::unique_ptr<CalcPrecoPrazoWSSoap> service, ParcelQuery query);
  // Drops the call waited for, cancelling its transfer.
  void Abandon();
  void TakeAnswer();
  void ShowRows();

  std::vector<std::string> items_;
  WindowSeams seams_;
  std::chrono::year_month_day today_;
  std::shared_ptr<CallCancellation> cancellation_;
  std::shared_ptr<Call> call_;  // the call waited for; null once answered or cancelled
  QPointer<QThread> worker_;
  std::vector<ComparisonRow> rows_;
  std::function<QString()> choose_csv_path_;
};

}  // namespace consulta
