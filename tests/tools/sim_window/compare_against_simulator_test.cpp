// The window's service comparison, headless, against the simulator's SOAP service:
// every service of the list in one call on a worker thread, the rows and their orders,
// the customer's text and the CSV, a cancel while the call runs, and invalid inputs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QThread>

#include "comparison_support.h"
#include "consulta/proxy.h"
#include "sim_server.h"
#include "window_test_support.h"

namespace consulta {
namespace {

using testing::Column;

class SoapWindow {
 public:
  explicit SoapWindow(sim::SimServer& server, testing::SeamRecorder& seams) {
    ProxySettings settings;
    settings.WSDLLocation = server.DescriptionUrl();
    form = std::make_unique<TForm1>(settings, seams.Seams());
    testing::ShowActive(*form);
  }
  std::unique_ptr<TForm1> form;
};

TEST(CompareAgainstSimulator, EveryServiceIsAskedOnceAndShownCheapestFirst) {
  sim::ServerOptions options;
  options.latency_ms = 200;  // long enough to see the dialog wait
  sim::SimServer server(options);
  server.Start();
  testing::SeamRecorder seams;  // today is Thursday 05/03/2026
  SoapWindow soap(server, seams);
  TForm1& form = *soap.form;
  form.CbServico->setCurrentIndex(2);  // the comparison asks the whole list all the same

  CompareDialog* dialog = testing::OpenComparison(form);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(seams.boxes.empty()) << seams.boxes.front().text.toStdString();
  // The click came back before the answer: the call runs off the window's thread.
  EXPECT_TRUE(dialog->Waiting());
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(dialog->isModal());
  EXPECT_TRUE(dialog->busy->isVisible());
  EXPECT_FALSE(dialog->btnCopiar->isEnabled());
  EXPECT_EQ(dialog->btnCancelar->text(), "Cancelar");
  ASSERT_TRUE(testing::WaitForAnswer(*dialog));
  ASSERT_TRUE(seams.boxes.empty()) << seams.boxes.front().text.toStdString();
  EXPECT_FALSE(dialog->busy->isVisible());
  EXPECT_EQ(dialog->btnCancelar->text(), "Fechar");

  // One row per item of CbServico; the priced ones cheapest first, the services the
  // route or the parcel rules out after them with the simulator's reason.
  const std::vector<ComparisonRow>& rows = dialog->Rows();
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(Column(*dialog, 0).size(), 5);
  EXPECT_EQ(rows[0].code, "41106");
  EXPECT_EQ(rows[0].name, "PAC Varejo");
  int priced = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].code + " " + rows[i].note);
    if (!rows[i].price_cents) {
      EXPECT_TRUE(rows[i].error);
      EXPECT_TRUE(rows[i].note.starts_with("Erro -")) << rows[i].note;
      continue;
    }
    ++priced;
    EXPECT_EQ(i, static_cast<std::size_t>(priced - 1)) << "a priced row after an unpriced one";
    if (i > 0) {
      EXPECT_LE(*rows[i - 1].price_cents, *rows[i].price_cents);
    }
  }
  EXPECT_GE(priced, 2);
  EXPECT_LT(priced, 5);  // at least one service in error
  const auto sedex = std::find_if(rows.begin(), rows.end(),
                                  [](const ComparisonRow& row) { return row.code == "40010"; });
  ASSERT_NE(sedex, rows.end());
  EXPECT_EQ(sedex->price, "R$ 23,75");
  EXPECT_EQ(sedex->deadline, "1 dia útil");
  EXPECT_EQ(sedex->delivery_date, "06/03/2026");
  EXPECT_EQ(sedex->home_delivery, "Sim");
  EXPECT_EQ(Column(*dialog, 1).value(static_cast<int>(sedex - rows.begin())), "R$ 23,75");

  // Fastest first: SEDEX's one day before PAC's.
  dialog->order->setCurrentIndex(1);
  EXPECT_EQ(dialog->Rows().front().working_days, 1);
  EXPECT_EQ(Column(*dialog, 2).value(0), QString::fromUtf8("1 dia útil"));
  dialog->order->setCurrentIndex(0);
  EXPECT_EQ(dialog->Rows().front().code, "41106");

  // "Copiar": one line per priced service, as shown.
  QApplication::clipboard()->clear();
  QTest::mouseClick(dialog->btnCopiar, Qt::LeftButton);
  const QStringList copied = QApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(copied.size(), priced);
  EXPECT_TRUE(copied[0].startsWith(QString::fromUtf8("PAC Varejo – R$ ")))
      << copied[0].toStdString();
  EXPECT_TRUE(copied.contains(QString::fromUtf8("SEDEX Varejo – R$ 23,75 – 1 dia útil")))
      << copied.join('\n').toStdString();

  // "Exportar CSV…" writes where the chooser says: a header and a line per service.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("comparacao.csv"));
  dialog->SetCsvPathChooser([path] { return path; });
  QTest::mouseClick(dialog->btnExportar, Qt::LeftButton);
  QFile csv(path);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << dialog->status->text().toStdString();
  const QStringList lines = QString::fromUtf8(csv.readAll()).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 6);
  EXPECT_TRUE(lines[0].startsWith("codigo,servico,preco,"));
  EXPECT_TRUE(lines[1].startsWith("41106,PAC Varejo,\"")) << lines[1].toStdString();
  EXPECT_FALSE(dialog->ExportCsv(dir.filePath(QStringLiteral("no/such/folder/x.csv"))));
  EXPECT_TRUE(dialog->status->text().contains("no/such/folder"));

  // The window's own query and log were left alone.
  EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
  EXPECT_EQ(form.CbServico->currentIndex(), 2);
}

TEST(CompareAgainstSimulator, CancelStopsWaitingAndTheCallEndsOnItsOwn) {
  sim::ServerOptions options;
  options.latency_ms = 700;
  sim::SimServer server(options);
  server.Start();
  testing::SeamRecorder seams;
  SoapWindow soap(server, seams);
  TForm1& form = *soap.form;

  QPointer<CompareDialog> dialog = testing::OpenComparison(form);
  ASSERT_FALSE(dialog.isNull());
  ASSERT_TRUE(dialog->Waiting());
  QPointer<QThread> worker = dialog->Worker();
  ASSERT_FALSE(worker.isNull());
  ASSERT_TRUE(worker->isRunning());

  QTest::mouseClick(dialog->btnCancelar, Qt::LeftButton);
  // Closed at once and gone, while the call still runs.
  QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 2000);
  EXPECT_FALSE(worker.isNull());
  // The call ends on its own and its thread goes; nothing reaches the window.
  QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 20'000);
  EXPECT_TRUE(seams.boxes.empty());
  EXPECT_EQ(form.findChild<CompareDialog*>(), nullptr);

  // A new comparison works as the first one would.
  CompareDialog* again = testing::OpenComparison(form);
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(testing::WaitForAnswer(*again));
  EXPECT_EQ(again->Rows().size(), 5u);
}

TEST(CompareAgainstSimulator, AFailedCallIsShownInTheFailureBox) {
  sim::SimServer server({});
  server.Start();
  testing::SeamRecorder seams;
  SoapWindow soap(server, seams);
  server.SetUnavailable(true);

  CompareDialog* dialog = testing::OpenComparison(*soap.form);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testing::WaitForAnswer(*dialog));
  ASSERT_EQ(seams.boxes.size(), 1u);
  EXPECT_TRUE(seams.boxes[0].text.contains("503")) << seams.boxes[0].text.toStdString();
  EXPECT_TRUE(dialog->Rows().empty());
  EXPECT_FALSE(dialog->btnCopiar->isEnabled());
}

// Inputs the query would refuse: the same failure, and no dialog, no call.
TEST(CompareAgainstSimulator, InvalidInputsFailAsTheQueryWouldWithoutAsking) {
  sim::SimServer server({});
  server.Start();
  testing::SeamRecorder seams;
  SoapWindow soap(server, seams);
  TForm1& form = *soap.form;
  form.ealtura->setText("2,5x");

  EXPECT_EQ(testing::OpenComparison(form), nullptr);
  ASSERT_EQ(seams.boxes.size(), 1u);
  QTest::mouseClick(form.btnConsultar, Qt::LeftButton);
  ASSERT_EQ(seams.boxes.size(), 2u);
  EXPECT_EQ(seams.boxes[0].text, seams.boxes[1].text);
  EXPECT_TRUE(seams.boxes[0].text.contains("'2,5x'")) << seams.boxes[0].text.toStdString();
}

}  // namespace
}  // namespace consulta
