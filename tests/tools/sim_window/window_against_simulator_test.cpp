// The query window, headless, asking the simulator through the real service proxy: the
// description fetched from the simulator, the request posted to it, its reply in the log.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "consulta/proxy.h"
#include "query_window.h"
#include "sim_server.h"
#include "window_test_support.h"

namespace consulta {
namespace {

TEST(WindowAgainstSimulator, QueriesShowTheSimulatorsRecords) {
  sim::SimServer server({});
  server.Start();
  testing::SeamRecorder seams;
  ProxySettings settings;
  settings.WSDLLocation = server.DescriptionUrl();
  TForm1 form(settings, seams.Seams());
  testing::ShowActive(form);

  // The window's defaults: 40010 from 12420010 to 11420010, 1 kg, box 80 x 20 x 15.
  QTest::mouseClick(form.btnConsultar, Qt::LeftButton);
  ASSERT_TRUE(seams.boxes.empty()) << seams.boxes.front().text.toStdString();
  QStringList lines = testing::LogLines(form);
  ASSERT_EQ(lines.size(), 13) << lines.join('\n').toStdString();
  EXPECT_EQ(lines.mid(2),
            testing::Utf8Lines(
                {"Valor = 23,75", "Prazo Entrega = 1", "Valor Mão Própria = 0,00",
                 "Valor Aviso recebimento = 0,00", "Valor Declarado = 0,00",
                 "Localidade possui Entrega Domiciliar = S", "Localidade possui Entrega Sabado = S",
                 "Valor Sem Adicionais = 23,75", "Obs Fim = ", "Codigo = 40010", "fim"}));

  // A weight over the limit: the service's error line, then the table's explanation.
  form.EPeso->setText("80");
  QTest::mouseClick(form.btnConsultar, Qt::LeftButton);
  ASSERT_TRUE(seams.boxes.empty()) << seams.boxes.front().text.toStdString();
  lines = testing::LogLines(form);
  EXPECT_EQ(lines.mid(2),
            testing::Utf8Lines({"-4 Peso excedido.", "Erro código:-4 Peso excedido", "fim"}));
}

}  // namespace
}  // namespace consulta
