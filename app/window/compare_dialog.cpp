/*
 * Runs one ContractQuotes call for every listed service on a QThread and shows the result in a
 * sortable table. Start moves the service and the query into a shared Call that the thread's
 * lambda holds, so the call stays alive even if the dialog goes first. The thread's finished
 * signal brings control back to TakeAnswer on the dialog's thread, which reads the reply or the
 * failure only once the atomic ended flag reads true. Abandon, used by reject and by the
 * destructor, disconnects the dialog from the worker, drops call_ and cancels the transfer. Each
 * worker started is recorded in a static list so that WaitForWorkers can join the workers at exit.
 */
#include "compare_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDate>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>
#include <atomic>
#include <exception>
#include <utility>

#include "consulta/quote_source.h"
#include "failure_display.h"

namespace consulta {

namespace {

namespace chrono = std::chrono;

QString Text(const std::string& text) { return QString::fromStdString(text); }

// Used once, for the seams' clock date, so that delivery dates count from that clock.
chrono::year_month_day DateOf(const QDate& date) {
  return chrono::year_month_day{chrono::year{date.year()},
                                chrono::month{static_cast<unsigned>(date.month())},
                                chrono::day{static_cast<unsigned>(date.day())}};
}

}  // namespace

// What the worker thread owns: the service, the query, and what the call gave. The
// dialog reads the outcome only after the thread has finished; `ended` hands it over
// in the language's own terms (the thread's end is told through Qt's event queue, which
// a thread checker built into our code alone cannot see).
struct CompareDialog::Call {
  // Reset on the worker once the call is done, so the service is destroyed on the worker's thread.
  std::unique_ptr<CalcPrecoPrazoWSSoap> service;
  ParcelQuery query;
  std::unique_ptr<cResultado> reply;
  std::exception_ptr failure;
  // Stored with release after reply and failure are set, and loaded with acquire in TakeAnswer, so
  // those fields are visible once the flag reads true.
  std::atomic<bool> ended{false};
};

CompareDialog::CompareDialog(std::unique_ptr<CalcPrecoPrazoWSSoap> service, ParcelQuery query,
                             std::vector<std::string> items, WindowSeams seams,
                             std::shared_ptr<CallCancellation> cancellation, QWidget* parent)
    : QDialog(parent),
      items_(std::move(items)),
      seams_(std::move(seams)),
      today_(DateOf(seams_.clock().date())),
      cancellation_(std::move(cancellation)),
      choose_csv_path_([this] {
        // The default chooser; SetCsvPathChooser can replace it. An empty path from it means
        // nothing is written.
        return QFileDialog::getSaveFileName(this, QString::fromUtf8("Exportar CSV"),
                                            QStringLiteral("comparacao.csv"),
                                            QStringLiteral("CSV (*.csv)"));
      }) {
  setObjectName(QStringLiteral("CompareDialog"));
  setWindowTitle(QString::fromUtf8("Comparar serviços"));
  setModal(false);

  status = new QLabel(this);
  status->setTextFormat(Qt::PlainText);
  status->setWordWrap(true);
  busy = new QProgressBar(this);
  busy->setRange(0, 0);  // no known end: a busy indicator
  busy->setTextVisible(false);

  table = new QTableWidget(0, 7, this);
  table->setHorizontalHeaderLabels(
      {QString::fromUtf8("Serviço"), QString::fromUtf8("Preço"), QString::fromUtf8("Prazo"),
       QString::fromUtf8("Entrega estimada"), QString::fromUtf8("Entrega em casa"),
       QString::fromUtf8("Sábado"), QString::fromUtf8("Observação")});
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->verticalHeader()->setVisible(false);
  table->horizontalHeader()->setStretchLastSection(true);

  order = new QComboBox(this);
  order->addItems({QString::fromUtf8("Preço (mais barato primeiro)"),
                   QString::fromUtf8("Prazo (mais rápido primeiro)")});
  btnCopiar = new QPushButton(QStringLiteral("Copiar"), this);
  btnExportar = new QPushButton(QString::fromUtf8("Exportar CSV…"), this);
  btnCancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  // Copy, export and sorting stay disabled until TakeAnswer has rows; after a failure they stay
  // disabled.
  btnCopiar->setEnabled(false);
  btnExportar->setEnabled(false);
  order->setEnabled(false);

  auto* sort_label = new QLabel(QStringLiteral("Ordenar por:"), this);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(sort_label);
  buttons->addWidget(order);
  buttons->addStretch(1);
  buttons->addWidget(btnCopiar);
  buttons->addWidget(btnExportar);
  buttons->addWidget(btnCancelar);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(status);
  layout->addWidget(busy);
  layout->addWidget(table, 1);
  layout->addLayout(buttons);
  resize(760, 320);

  // Re-sorts the rows already held and redraws the table. Index 0 sorts by price; any other index
  // sorts by deadline.
  connect(order, &QComboBox::currentIndexChanged, this, [this] {
    SortRows(rows_,
             order->currentIndex() == 0 ? ComparisonOrder::Price : ComparisonOrder::Deadline);
    ShowRows();
  });
  connect(btnCopiar, &QPushButton::clicked, this, [this] {
    QApplication::clipboard()->setText(Text(CustomerText(rows_)));
    status->setText(QString::fromUtf8("Resumo copiado para a área de transferência."));
  });
  connect(btnExportar, &QPushButton::clicked, this, [this] {
    // A null chooser is treated like one that returned an empty path.
    const QString path = choose_csv_path_ ? choose_csv_path_() : QString();
    if (!path.isEmpty()) ExportCsv(path);
  });
  // Goes through the overridden reject, so it also cancels the call. Once the answer is in, the
  // same button, relabelled "Fechar", only closes the dialog.
  connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);

  status->setText(QString::fromUtf8("Consultando %1 serviços, aguarde…").arg(items_.size()));
  Start(std::move(service), std::move(query));
}

// Abandon does nothing once the answer has been taken, since call_ is null by then.
CompareDialog::~CompareDialog() { Abandon(); }

namespace {

// The workers that may still run: made, watched and deleted on the window's thread only.
std::vector<QPointer<QThread>>& RunningWorkers() {
  // QPointer entries turn null when their thread deletes itself through deleteLater.
  static std::vector<QPointer<QThread>> workers;
  return workers;
}

}  // namespace

bool CompareDialog::WaitForWorkers(QDeadlineTimer deadline) {
  std::vector<QPointer<QThread>>& workers = RunningWorkers();
  bool all_ended = true;
  for (QPointer<QThread>& worker : workers) {
    if (worker.isNull()) continue;
    // Every thread waits against the same absolute deadline, so the whole wait is bounded by the
    // deadline itself, not by a multiple of it. A thread still running keeps its entry and makes
    // the result false.
    if (worker->wait(deadline)) {
      delete worker.data();  // its queued deleteLater goes with it
    } else {
      all_ended = false;
    }
  }
  // Removes the entries just deleted and those of threads that had already deleted themselves.
  std::erase_if(workers, [](const QPointer<QThread>& worker) { return worker.isNull(); });
  return all_ended;
}

void CompareDialog::Start(std::unique_ptr<CalcPrecoPrazoWSSoap> service, ParcelQuery query) {
  call_ = std::make_shared<Call>();
  call_->service = std::move(service);
  call_->query = std::move(query);
  // The thread keeps the call alive; the service is used, and dropped, there only.
  worker_ = QThread::create([call = call_] {
    try {
      call->reply = ContractQuotes(*call->service).Quote(call->query);
    } catch (...) {
      call->failure = std::current_exception();
    }
    call->service.reset();
    call->ended.store(true, std::memory_order_release);
  });
  worker_->setObjectName(QStringLiteral("comparacao"));
  // Entries of threads that have already deleted themselves are pruned before this one is added.
  std::erase_if(RunningWorkers(), [](const QPointer<QThread>& worker) { return worker.isNull(); });
  RunningWorkers().emplace_back(worker_);
  // The thread deletes itself when done, whether the dialog still waits or not; the
  // answer reaches the dialog only while it exists (a queued call, dropped with it).
  connect(worker_, &QThread::finished, worker_, &QObject::deleteLater);
  // Connected with the dialog as context, so the connection ends with the dialog and Abandon can
  // cut it with disconnect.
  connect(worker_, &QThread::finished, this, &CompareDialog::TakeAnswer);
  worker_->start();
}

void CompareDialog::Abandon() {
  if (!call_) return;
  // Should TakeAnswer still run after this, the null call_ makes it return at once.
  if (worker_) disconnect(worker_, nullptr, this, nullptr);
  call_.reset();
  // Cancels only when a cancellation was given; without one, the worker runs its call to the end.
  if (cancellation_) cancellation_->Cancel();
}

void CompareDialog::reject() {
  Abandon();
  QDialog::reject();
}

void CompareDialog::TakeAnswer() {
  if (!call_) return;
  worker_ = nullptr;
  // Moving call_ out leaves it null, so Waiting turns false and a later Abandon does nothing.
  const std::shared_ptr<Call> call = std::move(call_);
  if (!call->ended.load(std::memory_order_acquire)) return;  // cannot be: finished came first
  busy->hide();
  btnCancelar->setText(QStringLiteral("Fechar"));
  if (call->failure) {
    status->setText(QString::fromUtf8("A consulta falhou; nenhum serviço foi comparado."));
    // The stored exception is rethrown inside RunShowingFailures, which shows it through the
    // seams.
    RunShowingFailures(seams_, this, [&] { std::rethrow_exception(call->failure); });
  } else {
    const cResultado empty;
    // A call that ended with neither a reply nor a failure is compared against an empty cResultado
    // instead.
    rows_ = ComparisonRows(items_, call->reply ? *call->reply : empty, today_);
    // Sorted by the combo's current choice, which is price unless it has been changed.
    SortRows(rows_,
             order->currentIndex() == 0 ? ComparisonOrder::Price : ComparisonOrder::Deadline);
    ShowRows();
    status->setText(QString::fromUtf8("%1 serviços; entrega estimada contada de hoje, %2, "
                                      "em dias úteis (sem sábados e domingos).")
                        .arg(rows_.size())
                        .arg(Text(DayMonthYear(today_))));
    btnCopiar->setEnabled(true);
    btnExportar->setEnabled(true);
    order->setEnabled(true);
  }
  // Emitted after either branch, the failure included.
  emit Answered();
}

void CompareDialog::ShowRows() {
  table->setRowCount(static_cast<int>(rows_.size()));
  for (int r = 0; r < static_cast<int>(rows_.size()); ++r) {
    const ComparisonRow& row = rows_[static_cast<std::size_t>(r)];
    // The cells in column order, matching the seven header labels. Only the first carries a
    // tooltip with the code and the name, and only the price is right-aligned.
    const std::string* const cells[] = {&row.name,          &row.price,         &row.deadline,
                                        &row.delivery_date, &row.home_delivery, &row.saturday,
                                        &row.note};
    for (int c = 0; c < static_cast<int>(std::size(cells)); ++c) {
      auto* item = new QTableWidgetItem(Text(*cells[c]));
      if (c == 0) item->setToolTip(Text(row.code + " " + row.name));
      if (c == 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table->setItem(r, c, item);
    }
  }
  table->resizeColumnsToContents();
}

bool CompareDialog::ExportCsv(const QString& path) {
  // QSaveFile replaces the target only on commit, so a failed open or a short write leaves an
  // existing file as it was; the && chain skips commit after either.
  QSaveFile file(path);
  const std::string csv = ComparisonCsv(rows_);
  const bool written =
      file.open(QIODevice::WriteOnly) &&
      file.write(csv.data(), static_cast<qint64>(csv.size())) == static_cast<qint64>(csv.size()) &&
      file.commit();
  // file.errorString gives the reason open, write or commit failed.
  status->setText(
      written ? QString::fromUtf8("Comparação gravada em %1.").arg(path)
              : QString::fromUtf8("Não foi possível gravar %1: %2").arg(path, file.errorString()));
  return written;
}

}  // namespace consulta
