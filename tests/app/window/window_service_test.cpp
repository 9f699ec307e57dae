// The window against a price service on loopback, through the real service proxy: the
// description fetch, the request bytes, the reply decoding and the credentials dialog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fixtures.h"
#include "worked_example.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "credentials_dialog.h"
#include "test_server.h"
#include "window_test_support.h"

namespace consulta {
namespace {

using ::testing::ElementsAre;
using testing::LogLines;
using testing::SeamRecorder;
using testing::ShowActive;

// The description is fetched and the calls are posted at this one path; Settings adds "?WSDL" for
// the description.
constexpr char kPath[] = "/calculador/CalcPrecoPrazo.asmx";

std::string Fixture(const std::string& name) { return testing::ReadFixture(name); }

// Serves the real description, pointed at itself, and answers every POST with one reply;
// with credentials set, a POST without them gets 401.
class PriceService {
 public:
  // Registers both handlers before the server starts, and keeps one fixed reply for every call.
  explicit PriceService(std::string reply) : reply_(std::move(reply)) {
    auto& http = server_.server();
    http.Get(kPath, [this](const httplib::Request&, httplib::Response& res) {
      // The description is read per request, and each occurrence of the public host is replaced by
      // this server's base address, so the endpoint the proxy takes from it points back here.
      std::string wsdl = Fixture("real.wsdl");
      const std::string real = "http://ws.correios.com.br";
      for (auto at = wsdl.find(real); at != std::string::npos; at = wsdl.find(real, at))
        wsdl.replace(at, real.size(), server_.base_url());
      res.set_content(wsdl, "text/xml; charset=utf-8");
    });
    http.Post(kPath, [this](const httplib::Request& req, httplib::Response& res) {
      // Handlers run on the server's threads while the test reads from its own, so the recorded
      // lists are guarded by the mutex.
      std::lock_guard lock(mutex_);
      // Every request is recorded before any authorization check, so a rejected attempt shows up
      // in Authorizations as well.
      bodies_.push_back(req.body);
      soap_actions_.push_back(req.get_header_value("SOAPAction"));
      authorizations_.push_back(req.get_header_value("Authorization"));
      // An empty required value means no check; otherwise any other header value, the absent one
      // included, gets a 401 with a Basic challenge and no body.
      if (!authorization_.empty() && req.get_header_value("Authorization") != authorization_) {
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"correios\"");
        return;
      }
      res.set_content(reply_, "text/xml; charset=utf-8");
    });
    server_.Start();
  }

  ProxySettings Settings() const {
    ProxySettings settings;
    settings.WSDLLocation = server_.url(std::string(kPath) + "?WSDL");
    return settings;
  }
  // Read by the POST handler without the mutex, so it is set before any query is sent.
  void RequireAuthorization(std::string value) { authorization_ = std::move(value); }
  // Returns a copy taken under the lock, so the caller's vector does not change under later
  // requests.
  std::vector<std::string> Bodies() {
    std::lock_guard lock(mutex_);
    return bodies_;
  }
  std::vector<std::string> SoapActions() {
    std::lock_guard lock(mutex_);
    return soap_actions_;
  }
  std::vector<std::string> Authorizations() {
    std::lock_guard lock(mutex_);
    return authorizations_;
  }

 private:
  consulta::testing::TestServer server_;
  std::string reply_;
  std::string authorization_;
  std::mutex mutex_;
  std::vector<std::string> bodies_;
  std::vector<std::string> soap_actions_;
  std::vector<std::string> authorizations_;
};

class WindowServiceTest : public ::testing::Test {
 protected:
  WindowServiceTest() {
    // The window takes these two times in order: the first stamps the sending line and the second
    // the result line, as the expected logs show.
    seams.times = {QDateTime(QDate(2026, 3, 5), QTime(14, 7, 9)),
                   QDateTime(QDate(2026, 3, 5), QTime(14, 7, 12))};
  }
  // A mouse click rather than a key; the assertions right after it rely on the whole query
  // finishing while the click is handled.
  void Press(TForm1& form) { QTest::mouseClick(form.btnConsultar, Qt::LeftButton); }

  SeamRecorder seams;
};

TEST_F(WindowServiceTest, DefaultQuerySendsTheWorkedRequestAndShowsTheReply) {
  PriceService service(Fixture("reply-soap-olist-2017-10-erro-010.xml"));
  TForm1 form(service.Settings(), seams.Seams());
  ShowActive(form);
  Press(form);

  // Asserted first so that indexing element 0 below is valid.
  ASSERT_EQ(service.Bodies().size(), 1u);
  EXPECT_EQ(service.Bodies()[0], testing::kWorkedExampleRequest);
  EXPECT_EQ(service.SoapActions()[0], "\"http://tempuri.org/CalcPrecoPrazo\"");
  const QString message = QString::fromUtf8(
      "O CEP de destino está temporariamente sem entrega domiciliar. A entrega será efetuada "
      "na agência indicada no Aviso de Chegada que será entregue no endereço do destinatário.");
  EXPECT_THAT(
      LogLines(form),
      ElementsAre("05/03/2026 14:07:09.Consulta enviada ao webservice dos correios, "
                  "aguarde...",
                  "05/03/2026 14:07:12.Resultado:", "010 " + message,
                  QString::fromUtf8("Erro código:010 Área com entrega temporariamente "
                                    "sujeita a prazo diferenciado."),
                  // The warning does not hide the price it came with.
                  "Valor = 175,05", "Prazo Entrega = 2",
                  QString::fromUtf8("Valor Mão Própria = 5,90"), "Valor Aviso recebimento = 5,00",
                  "Valor Declarado = 134,25", "Localidade possui Entrega Domiciliar = N",
                  "Localidade possui Entrega Sabado = S", "Valor Sem Adicionais = 29,90",
                  "Obs Fim = " + message, "Codigo = 40010", "fim"));
  EXPECT_TRUE(seams.boxes.empty());
}

TEST_F(WindowServiceTest, TwoServicesInOneReply) {
  PriceService service(Fixture("reply-soap-olist-2017-04-two-services.xml"));
  TForm1 form(service.Settings(), seams.Seams());
  ShowActive(form);
  Press(form);
  const QStringList lines = LogLines(form);
  // Two header lines, ten lines for each of the two services and the closing "fim": 2 + 20 + 1 =
  // 23, so the first service spans 2 to 11, the second 12 to 21 and "fim" is 22.
  ASSERT_EQ(lines.size(), 2 + 10 + 10 + 1);
  EXPECT_EQ(lines[2], "Valor = 23,75");
  EXPECT_EQ(lines[11], "Codigo = 40096");
  EXPECT_EQ(lines[12], "Valor = 14,10");
  EXPECT_EQ(lines[18], "Localidade possui Entrega Sabado = N");
  EXPECT_EQ(lines[21], "Codigo = 41068");
  EXPECT_EQ(lines[22], "fim");
}

TEST_F(WindowServiceTest, AServiceThatCannotBeReachedLeavesTheSendingLineAndABox) {
  ProxySettings settings;
  {
    PriceService gone("");
    settings = gone.Settings();
  }  // stopped: its port refuses connections now
  TForm1 form(settings, seams.Seams());
  ShowActive(form);
  Press(form);
  // Only the sending line is logged, and the failure is shown in one box.
  EXPECT_EQ(LogLines(form).size(), 1);
  ASSERT_EQ(seams.boxes.size(), 1u);
  EXPECT_TRUE(seams.boxes[0].text.startsWith("Unable to load WSDL File/Location: "))
      << seams.boxes[0].text.toStdString();
}

// Points libcurl at a proxy that refuses connections for its lifetime, so that a host
// name is never looked up.
class RefusingProxy {
 public:
  RefusingProxy() {
    // Saves each variable's previous value in kVariables order, so the destructor can restore them
    // by index.
    for (const auto& [name, value] : kVariables) {
      saved_.push_back(qgetenv(name));
      qputenv(name, value);
    }
  }
  ~RefusingProxy() {
    for (std::size_t i = 0; i < std::size(kVariables); ++i) {
      // qgetenv gives a null array for an unset variable, which tells it apart from one set to an
      // empty value, so each variable returns to exactly its earlier state.
      if (saved_[i].isNull()) {
        qunsetenv(kVariables[i].first);
      } else {
        qputenv(kVariables[i].first, saved_[i]);
      }
    }
  }

 private:
  // Port 1 on loopback refuses connections, and empty no-proxy lists exempt no host, so every HTTP
  // request goes to the refusing proxy.
  static constexpr std::pair<const char*, const char*> kVariables[] = {
      {"http_proxy", "http://127.0.0.1:1"},
      {"HTTP_PROXY", "http://127.0.0.1:1"},
      {"no_proxy", ""},
      {"NO_PROXY", ""}};
  std::vector<QByteArray> saved_;
};

TEST_F(WindowServiceTest, TheDeadPublicHostIsNamedInTheLabelAndInOneLogLineAfterAFailure) {
  RefusingProxy proxy;
  ProxySettings settings;
  settings.WSDLLocation = "http://ws.correios.com.br/calculador/CalcPrecoPrazo.asmx?WSDL";
  TForm1 form(settings, seams.Seams());
  ShowActive(form);
  // The label names this back end as soon as the window is shown, before any query.
  EXPECT_EQ(form.lblServico->text(),
            QString::fromUtf8("Conexão: Serviço público SOAP (desligado em 2023)"));
  Press(form);
  const QStringList lines = LogLines(form);
  // Exactly two lines: the sending line and one line that names the shutdown, its year and the
  // Configurar… button.
  ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines[1].contains(QString::fromUtf8("desligado"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains("2023")) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].contains(QString::fromUtf8("Configurar…"))) << lines[1].toStdString();
  // The failure box is the one any unreachable host gets.
  ASSERT_EQ(seams.boxes.size(), 1u);
  EXPECT_TRUE(seams.boxes[0].text.startsWith("Unable to load WSDL File/Location: "))
      << seams.boxes[0].text.toStdString();
}

// Answers the credentials dialog once it is open (polls, since the query first runs a
// pass over pending events of its own).
void AnswerCredentialsDialog(const QString& user, const QString& password, bool ok, int* answered) {
  // The timer has no parent; deleteLater on the first hit is what frees it. The lambda copies the
  // strings, flag and pointers, so answered must outlive the query.
  auto* timer = new QTimer;
  timer->setInterval(5);
  QObject::connect(timer, &QTimer::timeout, [=] {
    // Until the dialog opens, the active modal widget is null or not a CredentialsDialog, and the
    // timer simply fires again 5 ms later.
    auto* dialog = qobject_cast<CredentialsDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr) return;
    timer->stop();
    timer->deleteLater();
    ++*answered;
    dialog->UserName()->setText(user);
    dialog->Password()->setText(password);
    // Clicks Ok or Cancel in the dialog's own button box, as a user would.
    dialog->findChild<QDialogButtonBox*>()
        ->button(ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel)
        ->click();
  });
  timer->start();
}

TEST_F(WindowServiceTest, AnAuthenticationDemandOpensTheDialogAndOkSendsAgain) {
  PriceService service(Fixture("reply-soap-olist-2017-04-two-services.xml"));
  service.RequireAuthorization("Basic dXNlcjpwYXNz");  // user:pass
  TForm1 form(service.Settings(), seams.Seams());
  ShowActive(form);
  int answered = 0;
  AnswerCredentialsDialog("user", "pass", true, &answered);
  Press(form);
  // The dialog was answered once: the first POST carried no header and got 401, and the second
  // carried the typed credentials.
  EXPECT_EQ(answered, 1);
  EXPECT_THAT(service.Authorizations(), ElementsAre("", "Basic dXNlcjpwYXNz"));
  EXPECT_EQ(LogLines(form).last(), "fim");
  EXPECT_TRUE(seams.boxes.empty());
}

TEST_F(WindowServiceTest, CancellingTheDialogEndsTheQuerySilently) {
  PriceService service(Fixture("reply-soap-olist-2017-04-two-services.xml"));
  service.RequireAuthorization("Basic dXNlcjpwYXNz");
  TForm1 form(service.Settings(), seams.Seams());
  ShowActive(form);
  int answered = 0;
  AnswerCredentialsDialog("", "", false, &answered);
  Press(form);
  EXPECT_EQ(answered, 1);
  // After Cancel nothing is sent again: the log keeps only the sending line, no box is shown and
  // no override cursor is left set.
  EXPECT_EQ(LogLines(form).size(), 1);
  EXPECT_TRUE(seams.boxes.empty());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace consulta
