// "Configurações" from the window: the back end chosen, saved in the window's settings
// and read back by the next window; the access code only in the credential store, or
// in memory when the system's store is missing or fails.
#include "settings_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "backend_settings.h"
#include "consulta/errors.h"
#include "window_test_support.h"

namespace consulta {
namespace {

using testing::FakeService;
using testing::SeamRecorder;

constexpr char kCode[] = "c0d1g0-s3cr3t0";
constexpr char kHomologation[] = "https://apihom.correios.com.br";

QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

// Runs the step on the settings dialog once it is open; the step must close it.
void OnNextSettingsDialog(std::function<void(SettingsDialog&)> step) {
  testing::OnNextModal<SettingsDialog>(std::move(step));
}

void Press(SettingsDialog& dialog, QDialogButtonBox::StandardButton button) {
  dialog.buttons->button(button)->click();
}

// What OK left: the dialog open or not, and what it tells.
struct AfterOk {
  bool still_open;
  QString told;
};

AfterOk PressOk(SettingsDialog& dialog) {
  Press(dialog, QDialogButtonBox::Ok);
  return {dialog.isVisible(), dialog.lblAviso->text()};
}

// The access code that the window's settings dialog shows when it opens.
QString CodeShownBySettings(TForm1& form) {
  QString code_shown = "not opened";
  OnNextSettingsDialog([&](SettingsDialog& dialog) {
    code_shown = dialog.eCodigoAcesso->text();
    Press(dialog, QDialogButtonBox::Cancel);
  });
  form.btnConfigurar->click();
  return code_shown;
}

// A contract customer in homologation, typed as a user would.
void TypeRestSettings(SettingsDialog& dialog, const QString& code) {
  dialog.cbApi->setCurrentIndex(1);
  dialog.cbAmbiente->setCurrentIndex(1);
  QTest::keyClicks(dialog.eUsuario, "cliente");
  dialog.eCodigoAcesso->clear();
  QTest::keyClicks(dialog.eCodigoAcesso, code);
  QTest::keyClicks(dialog.eCartao, "0067599079");
  QTest::keyClicks(dialog.eContrato, "9912208555");
  QTest::keyClicks(dialog.eDR, "20");
  dialog.mProdutos->setPlainText("03220 SEDEX\n\n  04162   SEDEX antigo \n");
}

BackendChoice ExpectedRestSettings() {
  BackendChoice expected;
  expected.api = BackendApi::Rest;
  expected.environment = RestEnvironment::Homologation;
  expected.user = "cliente";
  expected.postcard = "0067599079";
  expected.contract = "9912208555";
  expected.dr = "20";
  expected.products = {"03220 SEDEX", "04162 SEDEX antigo"};
  return expected;
}

QByteArray FileBytes(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  return file.readAll();
}

TEST(SettingsDialogTest, SettingsAreSavedAndReadBackWithTheCodeOnlyInTheStore) {
  SeamRecorder seams;
  {
    TForm1 form(std::make_unique<FakeService>(testing::EmptyReply), seams.Seams());
    testing::ShowActive(form);
    EXPECT_EQ(form.lblServico->text(), QString::fromUtf8("Serviço: Calculador SOAP"));
    bool rest_disabled_for_soap = false;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    OnNextSettingsDialog([&](SettingsDialog& dialog) {
      rest_disabled_for_soap = !dialog.eUsuario->isEnabled();
      echo = dialog.eCodigoAcesso->echoMode();
      TypeRestSettings(dialog, kCode);
      Press(dialog, QDialogButtonBox::Ok);
    });
    form.btnConfigurar->click();
    EXPECT_TRUE(rest_disabled_for_soap);
    EXPECT_EQ(echo, QLineEdit::Password);
    EXPECT_TRUE(seams.boxes.empty());
    EXPECT_EQ(form.lblServico->text(), QString::fromUtf8("Serviço: API REST (homologação)"));
    EXPECT_EQ(Items(form.CbServico), QStringList({"03220 SEDEX", "04162 SEDEX antigo"}));
    EXPECT_EQ(form.CbServico->currentIndex(), 0);
  }

  QSettings saved(seams.SettingsPath(), QSettings::IniFormat);
  EXPECT_EQ(LoadBackendSettings(saved), ExpectedRestSettings());
  EXPECT_FALSE(FileBytes(seams.SettingsPath()).contains(kCode));
  const StoreOutcome code = seams.store->Read(AccessCodeKey(kHomologation, "cliente"));
  EXPECT_TRUE(code.Ok());
  EXPECT_EQ(code.secret, kCode);

  // The next window starts in REST mode, and its dialog shows what was saved.
  TForm1 next(std::make_unique<FakeService>(testing::EmptyReply), seams.Seams());
  testing::ShowActive(next);
  EXPECT_EQ(next.lblServico->text(), QString::fromUtf8("Serviço: API REST (homologação)"));
  EXPECT_EQ(Items(next.CbServico), QStringList({"03220 SEDEX", "04162 SEDEX antigo"}));
  BackendChoice shown;
  QString shown_code;
  OnNextSettingsDialog([&](SettingsDialog& dialog) {
    shown = dialog.Settings();
    shown_code = dialog.eCodigoAcesso->text();
    // Back to SOAP: the window is today's again.
    dialog.cbApi->setCurrentIndex(0);
    Press(dialog, QDialogButtonBox::Ok);
  });
  next.btnConfigurar->click();
  EXPECT_EQ(shown, ExpectedRestSettings());
  EXPECT_EQ(shown_code, kCode);
  EXPECT_EQ(next.lblServico->text(), QString::fromUtf8("Serviço: Calculador SOAP"));
  EXPECT_EQ(next.CbServico->count(), 5);
  EXPECT_EQ(next.CbServico->currentText(), "40010 SEDEX Varejo");
}

TEST(SettingsDialogTest, CancelChangesNothing) {
  SeamRecorder seams;
  TForm1 form(std::make_unique<FakeService>(testing::EmptyReply), seams.Seams());
  OnNextSettingsDialog([](SettingsDialog& dialog) {
    TypeRestSettings(dialog, kCode);
    Press(dialog, QDialogButtonBox::Cancel);
  });
  form.btnConfigurar->click();
  EXPECT_EQ(form.lblServico->text(), QString::fromUtf8("Serviço: Calculador SOAP"));
  EXPECT_FALSE(QFile::exists(seams.SettingsPath()));
  EXPECT_FALSE(seams.store->Read(AccessCodeKey(kHomologation, "cliente")).Ok());
}

TEST(SettingsDialogTest, IncompleteRestSettingsKeepTheDialogOpenSayingWhatIsMissing) {
  struct Case {
    const char* name;
    std::function<void(SettingsDialog&)> spoil;
    const char* message;
  };
  const Case cases[] = {
      {"no user", [](SettingsDialog& d) { d.eUsuario->clear(); }, "Informe o Usuário."},
      {"no postcard", [](SettingsDialog& d) { d.eCartao->setText("  "); },
       "Informe o Cartão de postagem."},
      {"contract without DR", [](SettingsDialog& d) { d.eDR->clear(); },
       "Com um Contrato, informe também a DR."},
      {"other address, none typed", [](SettingsDialog& d) { d.cbAmbiente->setCurrentIndex(2); },
       "Informe um endereço http:// ou https:// válido."},
      {"other address not on the web",
       [](SettingsDialog& d) {
         d.cbAmbiente->setCurrentIndex(2);
         d.eUrl->setText("file:///etc/passwd");
       },
       "Informe um endereço http:// ou https:// válido."},
      {"no products", [](SettingsDialog& d) { d.mProdutos->setPlainText("\n \n"); },
       "Informe ao menos um produto."},
      {"a product without its code",
       [](SettingsDialog& d) { d.mProdutos->setPlainText("03220 SEDEX\nPAC 03298"); },
       "Produto \"PAC 03298\": comece pelo código de 5 dígitos (ex.: 03220 SEDEX)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SeamRecorder seams;
    TForm1 form(std::make_unique<FakeService>(testing::EmptyReply), seams.Seams());
    AfterOk after{};
    OnNextSettingsDialog([&](SettingsDialog& dialog) {
      TypeRestSettings(dialog, kCode);
      c.spoil(dialog);
      after = PressOk(dialog);
      Press(dialog, QDialogButtonBox::Cancel);
    });
    form.btnConfigurar->click();
    EXPECT_TRUE(after.still_open);
    EXPECT_EQ(after.told, QString::fromUtf8(c.message));
    EXPECT_EQ(form.lblServico->text(), QString::fromUtf8("Serviço: Calculador SOAP"));
    EXPECT_FALSE(QFile::exists(seams.SettingsPath()));
  }
}

TEST(SettingsDialogTest, OtherAddressesNameThemselvesInTheLabel) {
  SeamRecorder seams;
  TForm1 form(std::make_unique<FakeService>(testing::EmptyReply), seams.Seams());
  OnNextSettingsDialog([](SettingsDialog& dialog) {
    TypeRestSettings(dialog, kCode);
    dialog.cbAmbiente->setCurrentIndex(2);
    QTest::keyClicks(dialog.eUrl, " http://127.0.0.1:8531/ ");
    Press(dialog, QDialogButtonBox::Ok);
  });
  form.btnConfigurar->click();
  EXPECT_EQ(form.lblServico->text(), "Serviço: API REST (http://127.0.0.1:8531/)");
  EXPECT_EQ(seams.store->Read(AccessCodeKey("http://127.0.0.1:8531", "cliente")).secret, kCode);
  BackendChoice production = ExpectedRestSettings();
  production.environment = RestEnvironment::Production;
  EXPECT_EQ(BackendLabelText(production), QString::fromUtf8("Serviço: API REST (produção)"));
}

// A store that answers reads with one status and everything else with another.
class BrokenStore : public CredentialStore {
 public:
  BrokenStore(StoreOutcome::Status reads, StoreOutcome::Status others)
      : reads_(reads), others_(others) {}
  StoreOutcome Read(const std::string&) override { return Answer(reads_); }
  StoreOutcome Write(const std::string&, const std::string&) override { return Answer(others_); }
  StoreOutcome Remove(const std::string&) override { return Answer(others_); }
  int calls = 0;

 private:
  StoreOutcome Answer(StoreOutcome::Status status) {
    ++calls;
    return {status, {}, "the store's reason"};
  }
  StoreOutcome::Status reads_;
  StoreOutcome::Status others_;
};

TEST(SettingsDialogTest, WithoutAStoreTheDialogSaysSoAndTheCodeLivesAsLongAsTheWindow) {
  // No store at all, or one that cannot be reached (no session bus): the same to the user.
  for (const auto status : {StoreOutcome::Status::Unavailable, StoreOutcome::Status::Failed}) {
    SCOPED_TRACE(static_cast<int>(status));
    SeamRecorder seams;
    seams.store = std::make_shared<BrokenStore>(status, status);
    {
      TForm1 form(std::make_unique<FakeService>(testing::EmptyReply), seams.Seams());
      QString note_at_opening;
      OnNextSettingsDialog([&](SettingsDialog& dialog) {
        note_at_opening = dialog.lblAviso->text();
        TypeRestSettings(dialog, kCode);
        Press(dialog, QDialogButtonBox::Ok);
      });
      form.btnConfigurar->click();
      EXPECT_TRUE(note_at_opening.startsWith(QString::fromUtf8("Não há cofre de senhas")))
          << note_at_opening.toStdString();
      EXPECT_EQ(form.lblServico->text(), QString::fromUtf8("Serviço: API REST (homologação)"));

      EXPECT_EQ(CodeShownBySettings(form), kCode);
    }
    EXPECT_FALSE(FileBytes(seams.SettingsPath()).contains(kCode));

    // A new window has the settings but not the code.
    TForm1 next(std::make_unique<FakeService>(testing::EmptyReply), seams.Seams());
    EXPECT_EQ(CodeShownBySettings(next), "");
  }
}

TEST(SettingsDialogTest, AStoreThatFailsToKeepTheCodeIsToldBeforeTheDialogCloses) {
  SeamRecorder seams;
  auto store =
      std::make_shared<BrokenStore>(StoreOutcome::Status::NotFound, StoreOutcome::Status::Failed);
  seams.store = store;
  TForm1 form(std::make_unique<FakeService>(testing::EmptyReply), seams.Seams());
  AfterOk first{};
  OnNextSettingsDialog([&](SettingsDialog& dialog) {
    TypeRestSettings(dialog, kCode);
    first = PressOk(dialog);
    Press(dialog, QDialogButtonBox::Ok);
  });
  form.btnConfigurar->click();
  EXPECT_TRUE(first.still_open);
  const QString& note = first.told;
  EXPECT_TRUE(note.contains("the store's reason")) << note.toStdString();
  EXPECT_TRUE(note.contains(QString::fromUtf8("só na memória"))) << note.toStdString();
  EXPECT_FALSE(note.contains(kCode));
  EXPECT_EQ(form.lblServico->text(), QString::fromUtf8("Serviço: API REST (homologação)"));
  const int calls = store->calls;
  EXPECT_EQ(CodeShownBySettings(form), kCode);
  EXPECT_EQ(store->calls, calls);  // the failing store is left alone from then on
}

TEST(SettingsDialogTest, ARestQueryWithoutAnAccessCodeSaysWhereToSetIt) {
  SeamRecorder seams;
  {
    QSettings settings(seams.SettingsPath(), QSettings::IniFormat);
    SaveBackendSettings(settings, ExpectedRestSettings());
  }
  ProxySettings soap;
  soap.WSDLLocation = "http://127.0.0.1:1/unused?WSDL";
  TForm1 form(soap, seams.Seams());
  form.btnConsultar->click();
  ASSERT_EQ(seams.boxes.size(), 1u);
  EXPECT_EQ(seams.boxes[0].text,
            QString::fromUtf8("Falta o código de acesso da API REST: informe-o em Configurar… "
                              "(Código de acesso) ou na variável CONSULTA_CODIGO_ACESSO."));
  EXPECT_EQ(testing::LogLines(form).size(), 1);  // the sending line only
}

}  // namespace
}  // namespace consulta
