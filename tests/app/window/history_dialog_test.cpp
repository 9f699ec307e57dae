// The history dialog's CSV export: what a stored answer or failure says reaches a
// spreadsheet as text, never as a formula.
#include "history_dialog.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <chrono>
#include <memory>
#include <string>

#include "worked_example.h"

namespace consulta {
namespace {

// Stores one answer and one failure whose texts begin with "@", "+" and "=". The export must
// prefix each such field with a quote so a spreadsheet reads it as text.
TEST(HistoryDialogTest, TheCsvExportKeepsStoredTextsFromRunningAsFormulas) {
  QTemporaryDir folder;
  std::unique_ptr<store::QuoteStore> quotes = store::QuoteStore::Open(
      folder.filePath(QStringLiteral("cotacoes.sqlite3")).toStdString(), [](const std::string&) {});
  ASSERT_TRUE(quotes->Writable());
  const store::QuoteContext context{"soap", "http://127.0.0.1:8080/calcprecoprazo.asmx?WSDL", false,
                                    "", ""};
  const auto now = std::chrono::time_point_cast<std::chrono::seconds>(store::Clock::now());
  auto reply = std::make_unique<cResultado>();
  auto record = std::make_unique<cServico>();
  record->Codigo = 40010;
  record->Erro = "-3";
  record->MsgErro = "@SUM(1+1)";
  record->PrazoEntrega = "+2";
  reply->Servicos.push_back(std::move(record));
  const ParcelQuery query = testing::WorkedExampleQuery();
  const std::vector<ProductIdentity> identities =
      IdentitiesOfOneRequest(query, CanonicalQueryText(query));
  // The answer is stamped one minute before the failure, and the failure row comes first in the
  // file.
  quotes->KeepAnswer(context, query, identities, reply.get(), now - std::chrono::minutes(1));
  quotes->KeepFailure(context, query, identities, "=HYPERLINK(\"http://x\",\"y\")", now);

  HistoryDialog dialog(*quotes, [](const ParcelQuery&) {});
  ASSERT_EQ(dialog.table->rowCount(), 2);
  const QString file = folder.filePath(QStringLiteral("historico.csv"));
  ASSERT_TRUE(dialog.ExportCsv(file));
  QFile csv(file);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = csv.readAll().split('\n');
  // split('\n') yields an empty last element after the final line end.
  ASSERT_EQ(lines.size(), 4);  // the header, two rows and the empty text after the last line end
  EXPECT_EQ(lines[0], QString::fromUtf8("Quando,Rota,Serviço,Preço,Prazo,Origem").toUtf8());
  // The failure text contains commas and quotes, so after the "'" prefix it is wrapped in quotes
  // and each inner quote is doubled.
  EXPECT_TRUE(
      lines[1].endsWith(",40010,falhou,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",serviço"))
      << lines[1].toStdString();
  EXPECT_TRUE(lines[2].endsWith(",40010,'@SUM(1+1),'+2,serviço")) << lines[2].toStdString();
  EXPECT_TRUE(lines[3].isEmpty());
}

}  // namespace
}  // namespace consulta
