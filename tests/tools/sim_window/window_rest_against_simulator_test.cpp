// The query window in REST mode, headless, asking the simulator's REST API through the
// library's REST client: the same lines as in SOAP mode, the access code from
// CONSULTA_CODIGO_ACESSO before the store, and a rejected login told in the failure box.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>

#include "backend_settings.h"
#include "cep_edit.h"
#include "comparison_support.h"
#include "consulta/proxy.h"
#include "consulta/stored_additional_services.h"
#include "query_window.h"
#include "settings_dialog.h"
#include "sim_server.h"
#include "window_test_support.h"

namespace consulta {
namespace {

constexpr char kLoginRejected[] =
    "A API REST recusou o login. Confira em Configurar… o Usuário, o Código de acesso (ou a "
    "variável CONSULTA_CODIGO_ACESSO, quando definida) e o Cartão de postagem.";

// A window on the simulator: its SOAP description, and saved REST settings naming its
// REST API with the simulator's default account; the access code in the store.
class RestWindow {
 public:
  explicit RestWindow(sim::SimServer& server, testing::SeamRecorder& seams,
                      const char* postcard = "0000000000",
                      std::vector<std::string> products = DefaultRestProductItems()) {
    BackendChoice backend;
    backend.api = BackendApi::Rest;
    backend.environment = RestEnvironment::Other;
    backend.other_url = server.BaseUrl();
    backend.user = "sim";
    backend.postcard = postcard;
    backend.products = std::move(products);
    {
      QSettings settings(seams.SettingsPath(), QSettings::IniFormat);
      SaveBackendSettings(settings, backend);
    }
    seams.store->Write(AccessCodeKey(server.BaseUrl(), "sim"), "sim-codigo");
    ProxySettings soap;
    soap.WSDLLocation = server.DescriptionUrl();
    form = std::make_unique<TForm1>(soap, seams.Seams());
    testing::ShowActive(*form);
  }
  std::unique_ptr<TForm1> form;
};

QStringList QueryLines(TForm1& form, testing::SeamRecorder& seams) {
  QTest::mouseClick(form.btnConsultar, Qt::LeftButton);
  EXPECT_TRUE(seams.boxes.empty()) << seams.boxes.front().text.toStdString();
  return testing::LogLines(form).mid(2);  // after the sending line and the heading
}

TEST(WindowRestAgainstSimulator, TheContractProductsGetTheSoapServicesLines) {
  sim::SimServer server({});
  server.Start();
  testing::SeamRecorder seams;
  RestWindow rest(server, seams);
  TForm1& form = *rest.form;
  ASSERT_EQ(form.CbServico->currentText(), "03220 SEDEX");

  // The window's default parcel, 1 kg box 80 x 20 x 15 from 12420010 to 11420010, at
  // the price of the token's contract (90% of the counter's 23,75).
  const QStringList lines = QueryLines(form, seams);
  EXPECT_EQ(lines,
            testing::Utf8Lines(
                {"Valor = 21,38", "Prazo Entrega = 1", "Valor Mão Própria = 0,00",
                 "Valor Aviso recebimento = 0,00", "Valor Declarado = 0,00",
                 "Localidade possui Entrega Domiciliar = S", "Localidade possui Entrega Sabado = S",
                 "Valor Sem Adicionais = 21,38", "Obs Fim = ", "Codigo = 3220", "fim"}));
  ASSERT_EQ(testing::LogLines(form).size(), 13);
  EXPECT_TRUE(testing::LogLines(form)[0].endsWith(
      QString::fromUtf8(".Consulta enviada ao webservice dos correios, aguarde...")));

  // PAC by REST matches PAC by SOAP but for the contract's prices and the code line.
  form.CbServico->setCurrentIndex(1);
  form.cbAvisoRecebimento->setCurrentIndex(0);
  const QStringList pac_rest = QueryLines(form, seams);
  testing::SeamRecorder soap_seams;
  ProxySettings soap;
  soap.WSDLLocation = server.DescriptionUrl();
  TForm1 soap_form(soap, soap_seams.Seams());
  soap_form.CbServico->setCurrentIndex(4);  // 41106 PAC Varejo
  soap_form.cbAvisoRecebimento->setCurrentIndex(0);
  const QStringList pac_soap = QueryLines(soap_form, soap_seams);
  ASSERT_EQ(pac_rest.size(), pac_soap.size()) << pac_rest.join('\n').toStdString();
  EXPECT_EQ(pac_rest.mid(1, 6), pac_soap.mid(1, 6));
  EXPECT_NE(pac_rest.value(0), pac_soap.value(0));
  EXPECT_EQ(pac_rest.last(2), QStringList({"Codigo = 3298", "fim"}));
}

TEST(WindowRestAgainstSimulator, ARejectedLoginIsToldAndTheNextQueryReadsTheCodeAgain) {
  sim::SimServer server({});
  server.Start();
  testing::SeamRecorder seams;
  seams.environment["CONSULTA_CODIGO_ACESSO"] = "not-the-code";  // wins over the store
  RestWindow rest(server, seams);
  TForm1& form = *rest.form;

  QTest::mouseClick(form.btnConsultar, Qt::LeftButton);
  ASSERT_EQ(seams.boxes.size(), 1u);
  EXPECT_EQ(seams.boxes[0].text, QString::fromUtf8(kLoginRejected));
  EXPECT_EQ(testing::LogLines(form).size(), 1);  // the sending line only

  seams.environment.clear();  // now the store's code
  seams.boxes.clear();
  const QStringList lines = QueryLines(form, seams);
  EXPECT_EQ(lines.value(0), "Valor = 21,38");
}

TEST(WindowRestAgainstSimulator, EachProductsAddOnsAndBusinessErrorsAreShownInTheLines) {
  sim::SimServer server({});
  server.Start();
  testing::SeamRecorder seams;
  RestWindow rest(server, seams, "0000000000",
                  {"03158 SEDEX 10", "04227 MINI ENVIOS", "03247 SEDEX REVERSO"});
  TForm1& form = *rest.form;
  form.eValorDeclarado->setText("100");
  for (int product = 0; product < 2; ++product) {
    // SEDEX 10 declares with 019, Mini Envios with 065: both accepted.
    form.CbServico->setCurrentIndex(product);
    const QStringList lines = QueryLines(form, seams);
    EXPECT_FALSE(lines.join('\n').contains("ERP-")) << lines.join('\n').toStdString();
    EXPECT_NE(lines.value(4), "Valor Declarado = 0,00") << lines.join('\n').toStdString();
  }
  // SEDEX Reverso cannot go without 016, which requires 019: both added, and said.
  form.eValorDeclarado->setText("0");
  form.CbServico->setCurrentIndex(2);
  EXPECT_TRUE(QueryLines(form, seams)
                  .contains(QString::fromUtf8(
                      "Obs Fim = Serviço adicional obrigatório 016 incluído. Serviço adicional "
                      "019 incluído: o serviço 016 o requer.")));
  // Mini Envios without own-hand delivery: the API's 400 is the record's error line.
  form.CbServico->setCurrentIndex(1);
  form.cbMaoPropria->setCurrentIndex(form.cbMaoPropria->findText("S"));
  const QStringList refused = QueryLines(form, seams);
  EXPECT_TRUE(refused.value(0).startsWith("ERP-048 ")) << refused.join('\n').toStdString();
}

// What the API listed of a product's additional services is kept in the window's quote
// store, under the REST base URL, for the runs after this one.
TEST(WindowRestAgainstSimulator, TheAddOnsTheApiListedAreKeptInTheQuoteStore) {
  sim::SimServer server({});
  server.Start();
  testing::SeamRecorder seams;
  RestWindow rest(server, seams, "0000000000", {"03247 SEDEX REVERSO"});
  TForm1& form = *rest.form;
  QueryLines(form, seams);
  store::QuoteStore* kept = form.QuoteStore().Store();
  ASSERT_NE(kept, nullptr);
  // A later run's view of the same store (not owned here).
  const auto later = store::MakeStoredAdditionalServices(
      std::shared_ptr<store::QuoteStore>(std::shared_ptr<store::QuoteStore>(), kept));
  const std::optional<ProductAdditionalServices> services = later->Find(server.BaseUrl(), "03247");
  ASSERT_TRUE(services);
  EXPECT_EQ(services->declared_value, "019");
  EXPECT_EQ(services->mandatory, std::vector<std::string>{"016"});
}

// The comparison asks the configured products in one batch; a product the API refuses
// is its row's error, the others keep their contract prices.
TEST(WindowRestAgainstSimulator, TheComparisonAsksEveryProductAndShowsARefusalInItsRow) {
  sim::SimServer server({});
  server.Start();
  testing::SeamRecorder seams;
  RestWindow rest(server, seams, "0000000000", {"03220 SEDEX", "03298 PAC", "04227 MINI ENVIOS"});
  TForm1& form = *rest.form;
  form.cbMaoPropria->setCurrentIndex(form.cbMaoPropria->findText("S"));

  CompareDialog* dialog = testing::OpenComparison(form);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testing::WaitForAnswer(*dialog));
  ASSERT_TRUE(seams.boxes.empty()) << seams.boxes.front().text.toStdString();
  const std::vector<ComparisonRow>& rows = dialog->Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].code, "03298");
  EXPECT_EQ(rows[1].code, "03220");
  EXPECT_LT(*rows[0].price_cents, *rows[1].price_cents);
  EXPECT_EQ(rows[1].deadline, QString::fromUtf8("1 dia útil").toStdString());
  EXPECT_EQ(rows[2].code, "04227");
  EXPECT_TRUE(rows[2].error);
  EXPECT_FALSE(rows[2].price_cents);
  EXPECT_NE(rows[2].note.find("ERP-048"), std::string::npos) << rows[2].note;
  EXPECT_TRUE(form.Memo1->toPlainText().isEmpty());
}

// The window's queries and its comparisons share one token: after the API refused it,
// whichever asks first renews it for both.
TEST(WindowRestAgainstSimulator, TheWindowAndItsComparisonRenewARefusedTokenOnce) {
  sim::SimServer server({});
  server.Start();
  testing::SeamRecorder seams;
  RestWindow rest(server, seams);
  TForm1& form = *rest.form;
  ASSERT_EQ(QueryLines(form, seams).value(0), "Valor = 21,38");
  ASSERT_EQ(server.TokenRequests(), 1u);

  server.RevokeTokens();
  CompareDialog* dialog = testing::OpenComparison(form);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testing::WaitForAnswer(*dialog));
  ASSERT_TRUE(seams.boxes.empty()) << seams.boxes.front().text.toStdString();
  EXPECT_EQ(server.TokenRequests(), 2u);
  // The window's next query takes the comparison's new token, and the next comparison too.
  EXPECT_EQ(QueryLines(form, seams).value(0), "Valor = 21,38");
  CompareDialog* again = testing::OpenComparison(form);
  ASSERT_NE(again, nullptr);
  ASSERT_TRUE(testing::WaitForAnswer(*again));
  EXPECT_EQ(server.TokenRequests(), 2u);
}

// A system's store that never answers in time, as a locked or hung keyring does.
class SilentCredentialStore : public CredentialStore {
 public:
  StoreOutcome Read(const std::string&) override { return Silence(); }
  StoreOutcome Write(const std::string&, const std::string&) override { return Silence(); }
  StoreOutcome Remove(const std::string&) override { return Silence(); }

 private:
  static StoreOutcome Silence() {
    StoreOutcome outcome;
    outcome.status = StoreOutcome::Status::Unavailable;
    outcome.no_answer = true;
    outcome.error = "the system's credential store did not answer within 10 s";
    return outcome;
  }
};

TEST(WindowRestAgainstSimulator, AKeyringThatStaysSilentIsToldOnceInTheLogNotInABox) {
  sim::SimServer server({});
  server.Start();
  testing::SeamRecorder seams;
  seams.store = std::make_shared<SilentCredentialStore>();
  seams.environment["CONSULTA_CODIGO_ACESSO"] = "sim-codigo";
  RestWindow rest(server, seams);
  TForm1& form = *rest.form;
  const auto warnings = [&form] {
    QCoreApplication::processEvents();  // the warning comes through the window's queue
    return testing::LogLines(form).filter(QString::fromUtf8("não respondeu a tempo")).size();
  };

  // The query goes on, the token kept in memory; the log says why, once.
  EXPECT_TRUE(QueryLines(form, seams).contains("Valor = 21,38"));
  EXPECT_EQ(warnings(), 1);
  EXPECT_TRUE(testing::LogLines(form)
                  .filter(QString::fromUtf8("não respondeu a tempo"))
                  .value(0)
                  .contains("did not answer within 10 s"));
  // The next query starts a new log: the store is not asked again, nor is it told again.
  EXPECT_TRUE(QueryLines(form, seams).contains("Valor = 21,38"));
  CompareDialog* dialog = testing::OpenComparison(form);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testing::WaitForAnswer(*dialog));
  EXPECT_EQ(warnings(), 0);
  EXPECT_TRUE(seams.boxes.empty()) << seams.boxes.front().text.toStdString();
  EXPECT_EQ(server.TokenRequests(), 1u);
}

TEST(WindowRestAgainstSimulator, AnIncompletePostalCodeIsRefusedBeforeSending) {
  sim::SimServer server({});
  server.Start();
  testing::SeamRecorder seams;
  RestWindow rest(server, seams);
  rest.form->CepOrigem->SetDigits("1242001");
  QTest::mouseClick(rest.form->btnConsultar, Qt::LeftButton);
  ASSERT_EQ(seams.boxes.size(), 1u);
  EXPECT_TRUE(seams.boxes[0].text.contains("CEP de origem")) << seams.boxes[0].text.toStdString();
  EXPECT_EQ(testing::LogLines(*rest.form).size(), 1);  // the sending line only
}

TEST(WindowRestAgainstSimulator, APostcardWithoutTheApisFailsWithTheLibrarysWords) {
  sim::SimServer server({});
  server.Start();
  testing::SeamRecorder seams;
  RestWindow rest(server, seams, "9999999999");
  QTest::mouseClick(rest.form->btnConsultar, Qt::LeftButton);
  ASSERT_EQ(seams.boxes.size(), 1u);
  EXPECT_TRUE(seams.boxes[0].text.contains("9999999999")) << seams.boxes[0].text.toStdString();
  EXPECT_TRUE(seams.boxes[0].text.contains("403")) << seams.boxes[0].text.toStdString();
}

TEST(WindowRestAgainstSimulator, TheSettingsButtonFillsTheProductsWithTheContractsServices) {
  sim::SimServer server({});
  server.Start();
  testing::SeamRecorder seams;
  BackendChoice backend;
  backend.api = BackendApi::Rest;
  backend.environment = RestEnvironment::Other;
  backend.other_url = server.BaseUrl();
  backend.user = "sim";
  backend.postcard = "0000000000";
  FallbackCredentialStore store(seams.store);
  SettingsDialog dialog(backend, store);
  dialog.eCodigoAcesso->setText("sim-codigo");
  QTest::mouseClick(dialog.btnServicosContrato, Qt::LeftButton);
  const QStringList lines = dialog.mProdutos->toPlainText().split('\n');
  ASSERT_EQ(lines.size(), 7) << dialog.lblAviso->text().toStdString();
  EXPECT_EQ(lines[0], "03220 SEDEX CONTRATO AG");
  EXPECT_EQ(dialog.Settings().products.size(), 7u);

  dialog.eCodigoAcesso->setText("wrong");
  QTest::mouseClick(dialog.btnServicosContrato, Qt::LeftButton);
  EXPECT_TRUE(dialog.lblAviso->text().contains("401")) << dialog.lblAviso->text().toStdString();
  EXPECT_EQ(dialog.mProdutos->toPlainText().split('\n').size(), 7);  // kept
}

}  // namespace
}  // namespace consulta
