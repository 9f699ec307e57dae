/*
 * Lists the quote store's history in a six-column table, which Refresh reloads from the
 * destination-CEP and since-date filters whenever either changes. Refresh expands each entry into
 * rows and records in row_entries_ which entry each row came from. "Repetir" maps the selected row
 * back through row_entries_ to its stored query, hands it to the repeat callback and closes the
 * dialog. "Exportar CSV" writes the headings and every shown cell.
 */
#include "history_dialog.h"

#include <QDateEdit>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <string>

#include "consulta/presentation/csv_writer.h"
#include "consulta/presentation/query_fields.h"

namespace consulta {
namespace {

// Caps the entries read from the store, not the table rows: one entry may give several rows, one
// per record.
constexpr std::size_t kShownEntries = 1000;

// The conversion is sized, so the view needs no terminating null.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The service's price text ("23,75") in the user's currency format.
QString Money(const std::string& price) {
  // Parsing swaps the comma for a point, so "23,75" becomes 23.75. A text with a thousands point
  // such as "1.234,56" becomes "1.234.56", fails to parse and is shown unchanged.
  bool ok = false;
  const double value = QString::fromStdString(price).replace(',', '.').toDouble(&ok);
  return ok ? QLocale().toCurrencyString(value, QStringLiteral("R$")) : Text(price);
}

}  // namespace

HistoryDialog::HistoryDialog(store::QuoteStore& store,
                             std::function<void(const ParcelQuery&)> repeat, QWidget* parent)
    : QDialog(parent), store_(store), repeat_(std::move(repeat)) {
  setObjectName(QStringLiteral("HistoryDialog"));
  setWindowTitle(QString::fromUtf8("Histórico de cotações"));
  cep_filter = new QLineEdit(this);
  cep_filter->setObjectName(QStringLiteral("cep_filter"));
  // The since filter starts 30 days before today.
  since = new QDateEdit(QDate::currentDate().addDays(-30), this);
  since->setObjectName(QStringLiteral("since"));
  since->setCalendarPopup(true);
  table = new QTableWidget(0, 6, this);
  table->setObjectName(QStringLiteral("table"));
  table->setHorizontalHeaderLabels({QStringLiteral("Quando"), QStringLiteral("Rota"),
                                    Text(FieldOf(&QueryInputs::servico).heading),
                                    QString::fromUtf8("Preço"), QStringLiteral("Prazo"),
                                    QStringLiteral("Origem")});
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setStretchLastSection(true);
  auto* repeat_button = new QPushButton(QStringLiteral("Repetir"), this);
  repeat_button->setObjectName(QStringLiteral("repeat"));
  auto* export_button = new QPushButton(QString::fromUtf8("Exportar CSV…"), this);
  export_button->setObjectName(QStringLiteral("export"));
  auto* close_button = new QPushButton(QStringLiteral("Fechar"), this);

  auto* filters = new QHBoxLayout;
  filters->addWidget(new QLabel(QStringLiteral("CEP de destino:"), this));
  filters->addWidget(cep_filter);
  filters->addWidget(new QLabel(QStringLiteral("Desde:"), this));
  filters->addWidget(since);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(repeat_button);
  buttons->addWidget(export_button);
  buttons->addStretch(1);
  buttons->addWidget(close_button);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(filters);
  layout->addWidget(table, 1);
  layout->addLayout(buttons);
  resize(720, 420);

  // Every keystroke and every date change reloads the table from the store.
  connect(cep_filter, &QLineEdit::textChanged, this, [this] { Refresh(); });
  connect(since, &QDateEdit::dateChanged, this, [this] { Refresh(); });
  connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
  connect(repeat_button, &QPushButton::clicked, this, [this] {
    const int row = table->currentRow();
    // currentRow is -1 when no row is selected; a row beyond row_entries_ is ignored as well.
    if (row < 0 || static_cast<std::size_t>(row) >= row_entries_.size()) return;
    // The row's entry, found through row_entries_, supplies the query; accept then closes the
    // dialog.
    repeat_(store::ParcelQueryOf(entries_[row_entries_[row]].query));
    accept();
  });
  connect(export_button, &QPushButton::clicked, this, [this] {
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar CSV"),
                                                      QStringLiteral("historico.csv"),
                                                      QStringLiteral("CSV (*.csv)"));
    if (!file.isEmpty()) ExportCsv(file);
  });
  // Fills the table once with the default filters.
  Refresh();
}

void HistoryDialog::Refresh() {
  store::HistoryFilter filter;
  filter.destination_cep = cep_filter->text().toStdString();
  // The since date counts from the start of that day in local time, as seconds since the epoch.
  filter.since =
      store::TimePoint(std::chrono::seconds(since->date().startOfDay().toSecsSinceEpoch()));
  filter.limit = kShownEntries;
  // entries_ is replaced before the table is rebuilt, so every index in row_entries_ points into
  // the current list.
  entries_ = store_.History(filter);
  row_entries_.clear();
  table->setRowCount(0);
  const QLocale locale;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const store::HistoryEntry& entry = entries_[i];
    const QString when =
        locale.toString(QDateTime::fromSecsSinceEpoch(entry.asked_at.time_since_epoch().count()),
                        QLocale::ShortFormat);
    const QString route =
        Text(entry.query.origin_cep) + QString::fromUtf8(" → ") + Text(entry.query.destination_cep);
    // Any origin other than "guardada" is shown as "serviço".
    const QString origin =
        entry.origin == "guardada" ? QStringLiteral("guardada") : QString::fromUtf8("serviço");
    auto add_row = [&](const QString& price, const QString& deadline) {
      const int row = table->rowCount();
      table->insertRow(row);
      const QString cells[] = {when, route, Text(entry.query.product), price, deadline, origin};
      for (int column = 0; column < 6; ++column)
        table->setItem(row, column, new QTableWidgetItem(cells[column]));
      // Each added row records its entry's index, which keeps row_entries_ one-to-one with the
      // table rows.
      row_entries_.push_back(i);
    };
    // A failed entry gives one "falhou" row with its failure text before any record rows; a
    // succeeded entry with no records gives no row at all.
    if (!entry.succeeded) add_row(QStringLiteral("falhou"), Text(entry.failure));
    // A record whose Erro is empty or "0" shows its Valor as money; any other Erro shows MsgErro
    // in the price column.
    for (const cServico& record : entry.records)
      add_row(
          record.Erro.empty() || record.Erro == "0" ? Money(record.Valor) : Text(record.MsgErro),
          Text(record.PrazoEntrega));
  }
}

bool HistoryDialog::ExportCsv(const QString& file) const {
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Text)) return false;
  std::string csv;
  std::vector<std::string> cells;
  // The header row comes first, taken from the table's own column headings.
  for (int column = 0; column < table->columnCount(); ++column)
    cells.push_back(table->horizontalHeaderItem(column)->text().toStdString());
  AppendCsvRow(csv, cells);
  for (int row = 0; row < table->rowCount(); ++row) {
    cells.clear();
    for (int column = 0; column < table->columnCount(); ++column)
      cells.push_back(table->item(row, column)->text().toStdString());
    AppendCsvRow(csv, cells);
  }
  // True only when every byte was written; a failed or short write returns false.
  return out.write(csv.data(), static_cast<qint64>(csv.size())) == static_cast<qint64>(csv.size());
}

}  // namespace consulta
