// The query window with the quote store, headless, against the simulator made
// unavailable: the stored answer marked in the log instead of the failure box; with
// the store off, the failure box as before; the history dialog listing both answers,
// "Repetir" loading a query back into the form and "Exportar CSV".
#include <gtest/gtest.h>

#include <QDateEdit>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "consulta/proxy.h"
#include "history_dialog.h"
#include "query_window.h"
#include "sim_server.h"
#include "window_test_support.h"

namespace consulta {
namespace {

class WindowStore : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.Start();
    settings_.WSDLLocation = server_.DescriptionUrl();
  }
  sim::SimServer server_{{}};
  ProxySettings settings_;
  testing::SeamRecorder seams_;
};

TEST_F(WindowStore, AStoredAnswerIsMarkedInTheLogWhenTheServiceIsDown) {
  TForm1 form(settings_, seams_.Seams());
  testing::ShowActive(form);
  QTest::mouseClick(form.btnConsultar, Qt::LeftButton);
  ASSERT_TRUE(seams_.boxes.empty()) << seams_.boxes.front().text.toStdString();
  const QStringList served = testing::LogLines(form);

  server_.SetUnavailable(true);
  QTest::mouseClick(form.btnConsultar, Qt::LeftButton);
  ASSERT_TRUE(seams_.boxes.empty()) << seams_.boxes.front().text.toStdString();
  const QStringList stored = testing::LogLines(form);
  ASSERT_EQ(stored.size(), served.size() + 1) << stored.join('\n').toStdString();
  EXPECT_TRUE(stored[1].endsWith(".Resultado:")) << stored[1].toStdString();
  EXPECT_TRUE(stored[2].startsWith(QString::fromUtf8("Cotação guardada em ")))
      << stored[2].toStdString();
  EXPECT_TRUE(stored[2].contains(QString::fromUtf8("(serviço indisponível: ")))
      << stored[2].toStdString();
  EXPECT_TRUE(stored[2].contains(QStringLiteral("503"))) << stored[2].toStdString();
  EXPECT_EQ(stored.mid(3), served.mid(2));

  // The history: the service's answer and the stored one, newest first.
  HistoryDialog dialog(*form.QuoteStore().Store(),
                       [&](const ParcelQuery& query) { form.LoadQuery(query); });
  // The stored answer, the failure it stands in for, the service's answer.
  ASSERT_EQ(dialog.table->rowCount(), 3);
  EXPECT_EQ(dialog.table->item(0, 5)->text(), QStringLiteral("guardada"));
  EXPECT_EQ(dialog.table->item(1, 3)->text(), QStringLiteral("falhou"));
  EXPECT_EQ(dialog.table->item(2, 5)->text(), QString::fromUtf8("serviço"));
  EXPECT_EQ(dialog.table->item(2, 2)->text(), QStringLiteral("40010"));
  dialog.cep_filter->setText(QStringLiteral("01001000"));
  EXPECT_EQ(dialog.table->rowCount(), 0);
  dialog.cep_filter->setText(QStringLiteral("11420-010"));
  EXPECT_EQ(dialog.table->rowCount(), 3);
  dialog.since->setDate(QDate::currentDate().addDays(2));
  EXPECT_EQ(dialog.table->rowCount(), 0);
  dialog.since->setDate(QDate::currentDate().addDays(-1));

  QTemporaryDir folder;
  const QString file = folder.filePath(QStringLiteral("historico.csv"));
  ASSERT_TRUE(dialog.ExportCsv(file));
  QFile csv(file);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_EQ(csv.readAll().count('\n'), 4);

  form.EPeso->setText(QStringLiteral("7"));
  form.CepDestino->SetDigits(QStringLiteral("01001000"));
  dialog.table->selectRow(2);
  dialog.findChild<QPushButton*>(QStringLiteral("repeat"))->click();
  EXPECT_EQ(form.EPeso->text(), QStringLiteral("1"));
  EXPECT_EQ(form.CepDestino->Reading(), QStringLiteral("11420010"));
}

TEST_F(WindowStore, WithTheStoreOffTheFailureBoxIsAsBefore) {
  {
    const std::unique_ptr<QSettings> settings = seams_.Seams().settings();
    QuoteStoreSettings off;
    off.enabled = false;
    SaveQuoteStoreSettings(*settings, off);
  }
  TForm1 form(settings_, seams_.Seams());
  testing::ShowActive(form);
  QTest::mouseClick(form.btnConsultar, Qt::LeftButton);
  ASSERT_TRUE(seams_.boxes.empty());
  server_.SetUnavailable(true);
  QTest::mouseClick(form.btnConsultar, Qt::LeftButton);
  ASSERT_EQ(seams_.boxes.size(), 1u);
  EXPECT_TRUE(seams_.boxes[0].text.contains(QStringLiteral("503")));
  EXPECT_EQ(form.QuoteStore().Store(), nullptr);
}

}  // namespace
}  // namespace consulta
