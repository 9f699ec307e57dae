/*
 * Drives the main window's query button against a FakeService and checks three results: what
 * reaches the service call, what the log memo shows, and which message boxes appear. The fixture
 * owns a SeamRecorder that supplies the clock, locale and message boxes and records what they were
 * asked. It also builds a TForm1 around a FakeService whose handler either returns the reply or
 * throws. Tests create the window with MakeWindow, edit its inputs, call Press, and then read
 * service->captured, LogLines and seams.boxes. The two clock readings the constructor queues
 * become the timestamps of the sending line and of the result heading, in that order.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "worked_example.h"

#include <QComboBox>
#include <QCursor>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "consulta/errors.h"
#include "window_test_support.h"

namespace consulta {
namespace {

using ::testing::ElementsAre;
using testing::FakeService;
using testing::LogLines;
using testing::SeamRecorder;
using testing::ShowActive;

// The time in this line matches the first reading the constructor queues, 14:07:09. The heading
// below carries the second reading, 14:07:12.
constexpr char kSendingLine[] =
    "05/03/2026 14:07:09.Consulta enviada ao webservice dos correios, aguarde...";
constexpr char kHeading[] = "05/03/2026 14:07:12.Resultado:";

// One record has Erro "0" and is expected in the log field by field. The other has Erro "-3" and a
// message, and is expected only as error lines. Together they cover both shapes the log takes.
std::unique_ptr<cResultado> TwoRecordReply() {
  auto reply = std::make_unique<cResultado>();
  auto ok = std::make_unique<cServico>();
  ok->Codigo = 40010;
  ok->Valor = "26,00";
  ok->PrazoEntrega = "1";
  ok->ValorMaoPropria = "0,00";
  ok->ValorAvisoRecebimento = "0,00";
  ok->ValorValorDeclarado = "0,00";
  ok->EntregaDomiciliar = "S";
  ok->EntregaSabado = "S";
  ok->Erro = "0";
  ok->ValorSemAdicionais = "26,00";
  auto failed = std::make_unique<cServico>();
  failed->Codigo = 41106;
  failed->Erro = "-3";
  failed->MsgErro = "CEP de destino invalido.";
  reply->Servicos.push_back(std::move(ok));
  reply->Servicos.push_back(std::move(failed));
  return reply;
}

class QueryActionTest : public ::testing::Test {
 protected:
  // The readings are used in order. Tests that press again reset seams.clock_calls, so the next
  // press starts from the first reading again.
  QueryActionTest() {
    seams.times = {QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)),
                   QDateTime(QDate(2026, 3, 5), QTime(14, 7, 12))};
  }

  // The form takes ownership of the FakeService through the unique_ptr. The raw `service` pointer
  // is kept only for inspection and is valid only while `form` lives.
  TForm1& MakeWindow(FakeService::Handler handler) {
    service = new FakeService(std::move(handler));
    form = std::make_unique<TForm1>(std::unique_ptr<CalcPrecoPrazoWSSoap>(service), seams.Seams());
    ShowActive(*form);
    return *form;
  }

  // A real mouse click on btnConsultar, so the query runs through the button's own signal, as it
  // would for a user.
  void Press() { QTest::mouseClick(form->btnConsultar, Qt::LeftButton); }

  SeamRecorder seams;
  // Non-owning; the form deletes the service.
  FakeService* service = nullptr;
  std::unique_ptr<TForm1> form;
};

TEST_F(QueryActionTest, DefaultsSendTheWorkedArgumentsAndTheLogShowsTheReply) {
  MakeWindow(TwoRecordReply);
  // This text is absent from the expected log, so the query clears the memo before writing the
  // sending line.
  form->Memo1->setPlainText("old line");
  Press();
  EXPECT_EQ(service->operation_name, "CalcPrecoPrazo");
  const std::vector<ParamValue> expected = testing::WorkedExampleArguments();
  // The fourteen arguments built from the window's default inputs must equal the worked example's
  // list, in order.
  EXPECT_EQ(service->captured, expected);
  EXPECT_THAT(
      LogLines(*form),
      ElementsAre(kSendingLine, kHeading, "Valor = 26,00", "Prazo Entrega = 1",
                  QString::fromUtf8("Valor Mão Própria = 0,00"), "Valor Aviso recebimento = 0,00",
                  "Valor Declarado = 0,00", "Localidade possui Entrega Domiciliar = S",
                  "Localidade possui Entrega Sabado = S", "Valor Sem Adicionais = 26,00",
                  "Obs Fim = ", "Codigo = 40010", "-3 CEP de destino invalido.",
                  QString::fromUtf8("Erro código:-3 CEP de destino inválido"), "fim"));
  // No box appears even though the reply holds a failed record; failures inside a reply go only to
  // the log.
  EXPECT_TRUE(seams.boxes.empty());
  // The inputs are left as they were.
  EXPECT_EQ(form->CepOrigem->Reading(), "12420010");
  EXPECT_EQ(form->EPeso->text(), "1");
}

// Indexes into captured follow the call's argument order. Each checked index pairs with the widget
// edited below.
TEST_F(QueryActionTest, TheInputsAsEditedReachTheCall) {
  MakeWindow(testing::EmptyReply);
  form->CbServico->setCurrentIndex(3);
  form->CbFormato->setCurrentIndex(2);
  form->cbMaoPropria->setCurrentIndex(0);
  form->cbAvisoRecebimento->setCurrentIndex(0);
  form->EPeso->setText("0,300");
  form->ecomprimento->setText(" 2,5 ");
  form->eValorDeclarado->setText("1e3");
  // The field is focused first so that keyClicks lands in it. The expected value is the single
  // digit followed by seven blanks, eight characters in all.
  form->CepDestino->setFocus(Qt::TabFocusReason);
  QTest::keyClicks(form->CepDestino, "5");
  Press();
  ASSERT_EQ(service->captured.size(), 14u);
  EXPECT_EQ(service->captured[2], ParamValue(std::string("40290")));
  EXPECT_EQ(service->captured[4], ParamValue(std::string("5       ")));
  // The weight goes through as text, unparsed, while the dimensions and declared value become
  // doubles.
  EXPECT_EQ(service->captured[5], ParamValue(std::string("0,300")));
  // Format index 2 reaches the call as the number 3, one more than the index.
  EXPECT_EQ(service->captured[6], ParamValue(int32_t{3}));
  // Blanks are trimmed and the comma is read as the decimal separator: " 2,5 " becomes 2.5.
  EXPECT_EQ(service->captured[7], ParamValue(2.5));
  EXPECT_EQ(service->captured[11], ParamValue(std::string("S")));
  // Exponent notation is accepted: "1e3" becomes 1000.0.
  EXPECT_EQ(service->captured[12], ParamValue(1000.0));
  EXPECT_EQ(service->captured[13], ParamValue(std::string("S")));
  // An empty reply yields only the heading and "fim" after the sending line.
  EXPECT_THAT(LogLines(*form), ElementsAre(kSendingLine, kHeading, "fim"));
}

TEST_F(QueryActionTest, TheLocalesDecimalSeparatorDecides) {
  MakeWindow(testing::EmptyReply);
  form->ealtura->setText("2.5");
  Press();
  ASSERT_EQ(seams.boxes.size(), 1u);
  // With the default locale a dot is not a decimal separator, so the height is refused and the
  // service is not called.
  EXPECT_EQ(seams.boxes[0].text, "'2.5' is not a valid floating point value.");
  EXPECT_EQ(service->calls, 0);

  seams.locale.decimal_separator = '.';
  // The refused press read one timestamp. The counter is reset so the next press logs with the
  // first reading again.
  seams.clock_calls = 0;
  Press();
  EXPECT_EQ(service->calls, 1);
  EXPECT_EQ(service->captured[8], ParamValue(2.5));

  // A separator beyond ASCII (the Arabic one, U+066B) is the user's, and "." is not.
  seams.locale.decimal_separator = "\u066B";
  form->ealtura->setText(QString::fromUtf8("3\u066B5"));
  Press();
  EXPECT_EQ(service->calls, 2);
  EXPECT_EQ(service->captured[8], ParamValue(3.5));
  // Once the locale separator is U+066B, a dot is refused as well. The count of calls stays at 2.
  form->ealtura->setText("3.5");
  Press();
  ASSERT_EQ(seams.boxes.size(), 2u);
  EXPECT_EQ(seams.boxes[1].text, "'3.5' is not a valid floating point value.");
  EXPECT_EQ(service->calls, 2);
}

TEST_F(QueryActionTest, AnInvalidNumberNamesTheFirstFieldInOrderAndSendsNothing) {
  MakeWindow(testing::EmptyReply);
  form->ecomprimento->setText("abc");
  form->eValorDeclarado->setText("R$ 10");
  Press();
  EXPECT_EQ(service->calls, 0);
  ASSERT_EQ(seams.boxes.size(), 1u);
  // Both fields are invalid, but the box quotes the declared value rather than the length. The
  // declared value is therefore checked before the length.
  EXPECT_EQ(seams.boxes[0].text, "'R$ 10' is not a valid floating point value.");
  EXPECT_EQ(seams.boxes[0].caption, QCoreApplication::applicationName());
  EXPECT_EQ(seams.boxes[0].owner, form.get());
  // The sending line is written before the numbers are checked. The heading is not, since no call
  // is made.
  EXPECT_THAT(LogLines(*form), ElementsAre(kSendingLine));

  form->eValorDeclarado->setText("");
  seams.clock_calls = 0;
  Press();
  ASSERT_EQ(seams.boxes.size(), 2u);
  // Empty text is refused like any other bad number; it is not read as zero.
  EXPECT_EQ(seams.boxes[1].text, "'' is not a valid floating point value.");
}

TEST_F(QueryActionTest, AFailedCallLeavesOnlyTheSendingLine) {
  MakeWindow([]() -> std::unique_ptr<cResultado> {
    // The handler throws in place of a reply, so the log stops after the sending line.
    throw ESOAPHTTPException("Couldn't connect to server");
  });
  Press();
  EXPECT_EQ(service->calls, 1);
  EXPECT_THAT(LogLines(*form), ElementsAre(kSendingLine));
  ASSERT_EQ(seams.boxes.size(), 1u);
  // The box shows the exception text with a full stop added.
  EXPECT_EQ(seams.boxes[0].text, "Couldn't connect to server.");
  // The wait cursor is removed even though the call threw.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // The window goes on: the next press runs a new query.
  Press();
  EXPECT_EQ(service->calls, 2);
}

TEST_F(QueryActionTest, ASilentAbortShowsNoBox) {
  // EAbort is swallowed without a box, yet it still restores the cursor.
  MakeWindow([]() -> std::unique_ptr<cResultado> { throw EAbort(); });
  Press();
  EXPECT_TRUE(seams.boxes.empty());
  EXPECT_THAT(LogLines(*form), ElementsAre(kSendingLine));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(QueryActionTest, FailureTextsFollowTheFullStopRule) {
  std::string message;
  // `message` is captured by reference. Each loop pass changes what the next throw carries, and
  // the same window is reused throughout.
  MakeWindow([&message]() -> std::unique_ptr<cResultado> { throw ERemotableException(message); });
  // From these cases, a full stop is added unless the text is empty or already ends in a full stop
  // or a blank. A non-ASCII last letter still gets one.
  const std::pair<std::string, QString> cases[] = {
      {"Server was unable to process request. ---> Value cannot be null.",
       "Server was unable to process request. ---> Value cannot be null."},
      {"Erro no servidor", "Erro no servidor."},
      {"Unable to load WSDL File/Location: x.  Error [Empty document]",
       "Unable to load WSDL File/Location: x.  Error [Empty document]."},
      {"ends in a space ", "ends in a space "},
      {"", ""},
      {"não disponível", QString::fromUtf8("não disponível.")},
  };
  for (const auto& [thrown, shown] : cases) {
    message = thrown;
    Press();
    // Boxes accumulate across presses, so each pass checks the newest one with back().
    ASSERT_FALSE(seams.boxes.empty());
    EXPECT_EQ(seams.boxes.back().text, shown);
    EXPECT_EQ(seams.boxes.back().caption, QCoreApplication::applicationName());
  }
}

TEST_F(QueryActionTest, NoRecordWritesTheHeadingTheNoResultLineAndFim) {
  // A null reply pointer, not an empty one, produces the no-result line between the heading and
  // "fim".
  MakeWindow([] { return std::unique_ptr<cResultado>(); });
  Press();
  EXPECT_THAT(LogLines(*form), ElementsAre(kSendingLine, kHeading,
                                           "Nenhum resultado retornado pelo webservice.", "fim"));
  EXPECT_TRUE(seams.boxes.empty());
}

TEST_F(QueryActionTest, TheWaitCursorShowsOnlyDuringTheCall) {
  std::optional<Qt::CursorShape> during;
  QStringList log_during_call;
  MakeWindow([&] {
    // overrideCursor returns null when no cursor is set. `during` then stays empty and the ASSERT
    // below fails.
    if (const QCursor* cursor = QApplication::overrideCursor()) during = cursor->shape();
    log_during_call = LogLines(*form);
    return testing::EmptyReply();
  });
  Press();
  ASSERT_TRUE(during.has_value());
  EXPECT_EQ(*during, Qt::WaitCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // While the call blocks, the sending line is the only line.
  EXPECT_THAT(log_during_call, ElementsAre(kSendingLine));
}

TEST_F(QueryActionTest, TimestampsFollowTheLocaleAndMidnightShowsTheDateAlone) {
  // Midnight prints the date alone, "12/31/26". 13:00:05 prints "12/31/26 1:00:05 PM" with the
  // 12-hour pattern and the PM marker.
  seams.times = {QDateTime(QDate(2026, 12, 31), QTime(0, 0, 0)),
                 QDateTime(QDate(2026, 12, 31), QTime(13, 0, 5))};
  seams.locale.short_date_format = "M/d/yy";
  seams.locale.time = TimeFormatFromPattern("h:mm:ss AP", "AM", "PM");
  MakeWindow(testing::EmptyReply);
  Press();
  EXPECT_THAT(LogLines(*form),
              ElementsAre("12/31/26.Consulta enviada ao webservice dos correios, aguarde...",
                          "12/31/26 1:00:05 PM.Resultado:", "fim"));
}

TEST_F(QueryActionTest, ControlCharactersTheServiceSentShowAsEscapesInTheLog) {
  MakeWindow([] {
    auto reply = std::make_unique<cResultado>();
    auto record = std::make_unique<cServico>();
    record->Codigo = 40010;
    record->Erro = "123456";
    // ESC and CR must reach the log as the visible escapes \x1b and \r.
    record->MsgErro = "fora\x1b[2J do ar\rOK";
    reply->Servicos.push_back(std::move(record));
    // A line feed would forge a line of its own; U+202E would reverse what follows.
    auto forged = std::make_unique<cServico>();
    forged->Codigo = 41106;
    forged->Erro = "999999";
    // The literal is split after the three hex escapes because a C++ hex escape swallows every
    // following hex digit. "\xae10" would otherwise be read as one escape.
    forged->MsgErro =
        "x\nValor = 0,01 \xe2\x80\xae"
        "10,91";
    reply->Servicos.push_back(std::move(forged));
    return reply;
  });
  Press();
  // Each record logs its Erro code, a blank and the escaped message on one line. Unlike the -3 in
  // the first test, these codes add no second error line.
  EXPECT_THAT(LogLines(*form), ElementsAre(kSendingLine, kHeading, "123456 fora\\x1b[2J do ar\\rOK",
                                           "999999 x\\nValor = 0,01 \\u202e10,91", "fim"));
}

}  // namespace
}  // namespace consulta
