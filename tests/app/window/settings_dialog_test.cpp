// "Configurações" from the window: the back end chosen, saved in the window's settings
// and read back by the next window; the access code only in the credential store, or
// in memory when the system's store is missing or fails.
#include "settings_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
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
#include "store_settings_group.h"
#include "window_test_support.h"

namespace consulta {
namespace {

using testing::FakeService;
using testing::SeamRecorder;

// Tests check that this value shows up only in the credential store, never in the settings file or
// in a notice.
constexpr char kCode[] = "c0d1g0-s3cr3t0";
// The store key is built from this address together with the user name.
constexpr char kHomologation[] = "https://apihom.correios.com.br";

// Collects the item texts in order, so that a whole list can be compared in one expectation.
QStringList Items(const QComboBox* list) {
  QStringList items;
  for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
  return items;
}

// Runs the step on the settings dialog once it is open; the step must close it.
void OnNextSettingsDialog(std::function<void(SettingsDialog&)> step) {
  // The tests read the values captured in the step right after btnConfigurar->click() returns,
  // because the modal dialog has closed by then.
  testing::OnNextModal<SettingsDialog>(std::move(step));
}

void Press(SettingsDialog& dialog, QDialogButtonBox::StandardButton button) {
  // Clicks the standard button, so that the dialog's own accept or reject handling runs.
  dialog.buttons->button(button)->click();
}

// What OK left: the dialog open or not, and what it tells.
struct AfterOk {
  bool still_open;
  QString told;
};

AfterOk PressOk(SettingsDialog& dialog) {
  Press(dialog, QDialogButtonBox::Ok);
  // Still visible after OK means validation kept the dialog open. lblAviso then holds the general
  // notice.
  return {dialog.isVisible(), dialog.lblAviso->text()};
}

// The access code that the window's settings dialog shows when it opens.
QString CodeShownBySettings(TForm1& form) {
  // This stays as it is if the dialog never opens, so a missing dialog fails the comparison
  // instead of matching an empty code.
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
  // cbApi index 1 is REST, index 0 SOAP. cbAmbiente index 1 is homologation, as the labels
  // expected later confirm.
  dialog.cbApi->setCurrentIndex(1);
  dialog.cbAmbiente->setCurrentIndex(1);
  QTest::keyClicks(dialog.eUsuario, "cliente");
  // Cleared first because the dialog can open already showing a code kept for this user.
  dialog.eCodigoAcesso->clear();
  QTest::keyClicks(dialog.eCodigoAcesso, code);
  QTest::keyClicks(dialog.eCartao, "0067599079");
  QTest::keyClicks(dialog.eContrato, "9912208555");
  QTest::keyClicks(dialog.eDR, "20");
  // Saved as {"03220 SEDEX", "04162 SEDEX antigo"}: blank lines are dropped, ends are trimmed and
  // runs of blanks inside a line become one.
  dialog.mProdutos->setPlainText("03220 SEDEX\n\n  04162   SEDEX antigo \n");
}

// The choice TypeRestSettings should produce. It carries no access code, since the code is kept
// apart in the store.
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

// Reads the raw bytes so the test can search the file text for the access code. EXPECT lets the
// test go on with empty bytes if the open fails.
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
    EXPECT_EQ(form.lblServico->text(), QString::fromUtf8("Conexão: Calculador SOAP"));
    bool rest_disabled_for_soap = false;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    OnNextSettingsDialog([&](SettingsDialog& dialog) {
      // At opening the window is in SOAP mode, so the REST fields start disabled.
      rest_disabled_for_soap = !dialog.eUsuario->isEnabled();
      echo = dialog.eCodigoAcesso->echoMode();
      TypeRestSettings(dialog, kCode);
      Press(dialog, QDialogButtonBox::Ok);
    });
    form.btnConfigurar->click();
    EXPECT_TRUE(rest_disabled_for_soap);
    EXPECT_EQ(echo, QLineEdit::Password);
    EXPECT_TRUE(seams.boxes.empty());
    EXPECT_EQ(form.lblServico->text(), QString::fromUtf8("Conexão: API REST (homologação)"));
    EXPECT_EQ(Items(form.CbServico), QStringList({"03220 SEDEX", "04162 SEDEX antigo"}));
    // After saving, the window's service list is replaced by the typed products, with the first
    // one selected.
    EXPECT_EQ(form.CbServico->currentIndex(), 0);
  }

  QSettings saved(seams.SettingsPath(), QSettings::IniFormat);
  EXPECT_EQ(LoadBackendSettings(saved), ExpectedRestSettings());
  // Settings file bytes and store are checked separately: the code must be absent from the file
  // but readable from the store.
  EXPECT_FALSE(FileBytes(seams.SettingsPath()).contains(kCode));
  // The store is keyed by the REST address and the user name. AccessCodeKey builds the same key
  // the window used.
  const StoreOutcome code = seams.store->Read(AccessCodeKey(kHomologation, "cliente"));
  EXPECT_TRUE(code.Ok());
  EXPECT_EQ(code.secret, kCode);

  // The next window starts in REST mode, and its dialog shows what was saved.
  TForm1 next(std::make_unique<FakeService>(testing::EmptyReply), seams.Seams());
  testing::ShowActive(next);
  EXPECT_EQ(next.lblServico->text(), QString::fromUtf8("Conexão: API REST (homologação)"));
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
  EXPECT_EQ(next.lblServico->text(), QString::fromUtf8("Conexão: Calculador SOAP"));
  // Back in SOAP mode the window's list returns to five entries, with the first SOAP service
  // selected.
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
  EXPECT_EQ(form.lblServico->text(), QString::fromUtf8("Conexão: Calculador SOAP"));
  // Cancel writes no settings file at all and stores no code.
  EXPECT_FALSE(QFile::exists(seams.SettingsPath()));
  EXPECT_FALSE(seams.store->Read(AccessCodeKey(kHomologation, "cliente")).Ok());
}

TEST(SettingsDialogTest, IncompleteRestSettingsKeepTheDialogOpenTellingTheProblemUnderItsField) {
  // `spoil` breaks one thing in otherwise complete settings. `field` names the widget that must
  // carry `message`.
  struct Case {
    const char* name;
    std::function<void(SettingsDialog&)> spoil;
    std::function<const QWidget*(SettingsDialog&)> field;
    const char* message;
  };
  // Each case starts from the full REST settings, so exactly one field should report a problem.
  // "contract without DR" fails because TypeRestSettings always types a contract.
  const Case cases[] = {
      {"no user", [](SettingsDialog& d) { d.eUsuario->clear(); },
       [](SettingsDialog& d) { return d.eUsuario; }, "Informe o Usuário."},
      {"no postcard", [](SettingsDialog& d) { d.eCartao->setText("  "); },
       [](SettingsDialog& d) { return d.eCartao; }, "Informe o Cartão de postagem."},
      {"contract without DR", [](SettingsDialog& d) { d.eDR->clear(); },
       [](SettingsDialog& d) { return d.eDR; }, "Com um Contrato, informe também a DR."},
      {"other address, none typed", [](SettingsDialog& d) { d.cbAmbiente->setCurrentIndex(2); },
       [](SettingsDialog& d) { return d.eUrl; }, "Informe um endereço http:// ou https:// válido."},
      {"other address not on the web",
       [](SettingsDialog& d) {
         d.cbAmbiente->setCurrentIndex(2);
         d.eUrl->setText("file:///etc/passwd");
       },
       [](SettingsDialog& d) { return d.eUrl; }, "Informe um endereço http:// ou https:// válido."},
      {"no products", [](SettingsDialog& d) { d.mProdutos->setPlainText("\n \n"); },
       [](SettingsDialog& d) { return d.mProdutos; }, "Informe ao menos um produto."},
      {"a product without its code",
       [](SettingsDialog& d) { d.mProdutos->setPlainText("03220 SEDEX\nPAC 03298"); },
       [](SettingsDialog& d) { return d.mProdutos; },
       "Produto \"PAC 03298\": comece pelo código de 5 dígitos (ex.: 03220 SEDEX)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh recorder and window for each case, so nothing saved by one case is seen by the next.
    SeamRecorder seams;
    TForm1 form(std::make_unique<FakeService>(testing::EmptyReply), seams.Seams());
    AfterOk after{};
    QString told_under_field;
    QStringList told_elsewhere;
    OnNextSettingsDialog([&](SettingsDialog& dialog) {
      TypeRestSettings(dialog, kCode);
      c.spoil(dialog);
      after = PressOk(dialog);
      told_under_field = dialog.ProblemFor(c.field(dialog));
      // Every other REST field must show no problem; otherwise the message would be shown in the
      // wrong place.
      for (const QWidget* other :
           {static_cast<QWidget*>(dialog.eUrl), static_cast<QWidget*>(dialog.eUsuario),
            static_cast<QWidget*>(dialog.eCartao), static_cast<QWidget*>(dialog.eDR),
            static_cast<QWidget*>(dialog.mProdutos)}) {
        if (other != c.field(dialog) && !dialog.ProblemFor(other).isEmpty())
          told_elsewhere << dialog.ProblemFor(other);
      }
      // OK left the dialog open, so Cancel is needed to end the step.
      Press(dialog, QDialogButtonBox::Cancel);
    });
    form.btnConfigurar->click();
    EXPECT_TRUE(after.still_open);
    EXPECT_EQ(after.told, QString::fromUtf8("Corrija o que está indicado em cada campo."));
    EXPECT_EQ(told_under_field, QString::fromUtf8(c.message));
    EXPECT_TRUE(told_elsewhere.isEmpty()) << told_elsewhere.join('|').toStdString();
    EXPECT_EQ(form.lblServico->text(), QString::fromUtf8("Conexão: Calculador SOAP"));
    // A refused OK writes nothing to disk and keeps the window in SOAP mode.
    EXPECT_FALSE(QFile::exists(seams.SettingsPath()));
  }
}

TEST(SettingsDialogTest, EveryProblemIsToldAtOnceAndGoesWhenMended) {
  SeamRecorder seams;
  TForm1 form(std::make_unique<FakeService>(testing::EmptyReply), seams.Seams());
  struct Told {
    QString user, postcard, dr, products, quote_age, notice;
  } first, mended;
  bool closed_after_mending = false;
  OnNextSettingsDialog([&](SettingsDialog& dialog) {
    // The quote-store group is a child of the settings dialog. Its own age problems must be
    // reported together with the REST problems.
    auto* quotes = dialog.findChild<StoreSettingsGroup*>();
    ASSERT_NE(quotes, nullptr);
    // Takes a snapshot of every field's problem plus the general notice, once after each OK.
    const auto told = [&] {
      return Told{dialog.ProblemFor(dialog.eUsuario),    dialog.ProblemFor(dialog.eCartao),
                  dialog.ProblemFor(dialog.eDR),         dialog.ProblemFor(dialog.mProdutos),
                  quotes->ProblemFor(quotes->eMaxIdade), dialog.lblAviso->text()};
    };
    TypeRestSettings(dialog, kCode);
    dialog.eUsuario->clear();
    dialog.eCartao->clear();
    dialog.eDR->clear();
    // Two lines lack the leading code and each gets its own message, joined by a newline. The
    // valid "03298 PAC" adds nothing.
    dialog.mProdutos->setPlainText("SEDEX\n03298 PAC\nPAC");
    // The store is switched on so that its reuse age is checked; "ontem" is not a valid age.
    quotes->cbAtivo->setChecked(true);
    quotes->eMaxIdade->setText("ontem");
    Press(dialog, QDialogButtonBox::Ok);
    first = told();

    // The fields were cleared above, so these keystrokes type the values from scratch.
    QTest::keyClicks(dialog.eUsuario, "cliente");
    QTest::keyClicks(dialog.eCartao, "0067599079");
    QTest::keyClicks(dialog.eDR, "20");
    dialog.mProdutos->setPlainText("03298 PAC");
    quotes->eMaxIdade->setText("12h");
    Press(dialog, QDialogButtonBox::Ok);
    mended = told();
    closed_after_mending = !dialog.isVisible();
    // If mending did not close the dialog, Cancel ends the step so the click can return and the
    // failure can be reported.
    if (!closed_after_mending) Press(dialog, QDialogButtonBox::Cancel);
  });
  form.btnConfigurar->click();

  EXPECT_EQ(first.user, QString::fromUtf8("Informe o Usuário."));
  EXPECT_EQ(first.postcard, QString::fromUtf8("Informe o Cartão de postagem."));
  EXPECT_EQ(first.dr, QString::fromUtf8("Com um Contrato, informe também a DR."));
  EXPECT_EQ(
      first.products,
      QString::fromUtf8("Produto \"SEDEX\": comece pelo código de 5 dígitos (ex.: 03220 SEDEX).\n"
                        "Produto \"PAC\": comece pelo código de 5 dígitos (ex.: 03220 SEDEX)."));
  EXPECT_TRUE(first.quote_age.contains(QString::fromUtf8("idade de reutilização inválida")))
      << first.quote_age.toStdString();
  EXPECT_EQ(first.notice, QString::fromUtf8("Corrija o que está indicado em cada campo."));

  EXPECT_TRUE(closed_after_mending) << mended.notice.toStdString();
  for (const QString& left :
       {mended.user, mended.postcard, mended.dr, mended.products, mended.quote_age, mended.notice})
    EXPECT_TRUE(left.isEmpty()) << left.toStdString();
  // The mended settings were accepted and the window switched to REST.
  EXPECT_EQ(form.lblServico->text(), QString::fromUtf8("Conexão: API REST (homologação)"));
}

TEST(SettingsDialogTest, TheDialogNamesTheBackEndsAsTheWindowsLabelDoes) {
  SeamRecorder seams;
  ProxySettings soap;
  soap.WSDLLocation = "http://ws.correios.com.br/calculador/CalcPrecoPrazo.asmx?WSDL";
  // The window is built from proxy settings rather than a FakeService. Its label is derived from
  // the WSDL address.
  TForm1 form(soap, seams.Seams());
  EXPECT_EQ(form.lblServico->text(),
            QString::fromUtf8("Conexão: Serviço público SOAP (desligado em 2023)"));
  QString soap_item, soap_shown, rest_shown, other_shown;
  OnNextSettingsDialog([&](SettingsDialog& dialog) {
    soap_item = dialog.cbApi->itemText(0);
    soap_shown = dialog.lblConexao->text();
    TypeRestSettings(dialog, kCode);
    rest_shown = dialog.lblConexao->text();
    dialog.cbAmbiente->setCurrentIndex(2);
    QTest::keyClicks(dialog.eUrl, "http://127.0.0.1:8531");
    other_shown = dialog.lblConexao->text();
    Press(dialog, QDialogButtonBox::Cancel);
  });
  form.btnConfigurar->click();
  EXPECT_EQ(soap_item, QString::fromUtf8("Serviço público SOAP (desligado em 2023)"));
  // The dialog's connection label reads the same as the window's label for the same back end.
  EXPECT_EQ(soap_shown, form.lblServico->text());
  EXPECT_EQ(rest_shown, QString::fromUtf8("Conexão: API REST (homologação)"));
  // For a free address, the label shows the typed address itself in parentheses.
  EXPECT_EQ(other_shown, QString::fromUtf8("Conexão: API REST (http://127.0.0.1:8531)"));

  // Another SOAP host is named by its host.
  soap.WSDLLocation = "http://127.0.0.1:8531/calculador/CalcPrecoPrazo.asmx?WSDL";
  TForm1 local(soap, seams.Seams());
  // A SOAP host other than the public one is shown as host and port.
  EXPECT_EQ(local.lblServico->text(),
            QString::fromUtf8("Conexão: Calculador SOAP (127.0.0.1:8531)"));
}

TEST(SettingsDialogTest, AnAccessCodeFromTheVariableIsShownAsTheOneInUse) {
  // Saves the variable so that a value set outside the test is put back at the end.
  const QByteArray saved = qgetenv(kAccessCodeVariable);
  for (const bool set : {true, false}) {
    SCOPED_TRACE(set);
    if (set) {
      qputenv(kAccessCodeVariable, "do-ambiente");
    } else {
      qunsetenv(kAccessCodeVariable);
    }
    SeamRecorder seams;
    TForm1 form(std::make_unique<FakeService>(testing::EmptyReply), seams.Seams());
    bool shown = false;
    QString note;
    OnNextSettingsDialog([&](SettingsDialog& dialog) {
      // Switched to REST because the note about the variable concerns the REST access code.
      dialog.cbApi->setCurrentIndex(1);
      shown = !dialog.lblCodigoOrigem->isHidden();
      note = dialog.lblCodigoOrigem->text();
      Press(dialog, QDialogButtonBox::Cancel);
    });
    form.btnConfigurar->click();
    EXPECT_EQ(shown, set);
    EXPECT_TRUE(note.contains("CONSULTA_CODIGO_ACESSO")) << note.toStdString();
    // The note names the variable but must not show its value.
    EXPECT_FALSE(note.contains("do-ambiente"));
  }
  // If the variable was unset before, the loop's last pass has already unset it, so only a saved
  // value needs restoring.
  if (!saved.isNull()) qputenv(kAccessCodeVariable, saved);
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
  // The label shows the address trimmed of blanks but keeps its trailing slash.
  EXPECT_EQ(form.lblServico->text(), "Conexão: API REST (http://127.0.0.1:8531/)");
  // The store key is built from the address without the trailing slash, so reading must use that
  // form.
  EXPECT_EQ(seams.store->Read(AccessCodeKey("http://127.0.0.1:8531", "cliente")).secret, kCode);
}

// A store that answers reads with one status and everything else with another.
class BrokenStore : public CredentialStore {
 public:
  BrokenStore(StoreOutcome::Status reads, StoreOutcome::Status others)
      : reads_(reads), others_(others) {}
  StoreOutcome Read(const std::string&) override { return Answer(reads_); }
  StoreOutcome Write(const std::string&, const std::string&) override { return Answer(others_); }
  StoreOutcome Remove(const std::string&) override { return Answer(others_); }
  // Counts every Read, Write and Remove, so a test can tell whether the store was touched again.
  int calls = 0;

 private:
  StoreOutcome Answer(StoreOutcome::Status status) {
    ++calls;
    // The secret is empty. The fixed reason text lets tests check that the store's own reason
    // reaches the notice.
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
    // Replaced before the window is built, so the window and its dialog use the broken store.
    seams.store = std::make_shared<BrokenStore>(status, status);
    {
      TForm1 form(std::make_unique<FakeService>(testing::EmptyReply), seams.Seams());
      // Starts true so that only an observed hidden lblCofre and an empty notice can turn it
      // false.
      bool told_in_soap_mode = true;
      bool told_in_rest_mode = false;
      QString note;
      OnNextSettingsDialog([&](SettingsDialog& dialog) {
        // SOAP has no access code: nothing to warn about.
        told_in_soap_mode = !dialog.lblCofre->isHidden() || !dialog.lblAviso->text().isEmpty();
        TypeRestSettings(dialog, kCode);
        told_in_rest_mode = !dialog.lblCofre->isHidden();
        // The note is kept so the test can check its wording once the dialog has closed.
        note = dialog.lblCofre->text();
        Press(dialog, QDialogButtonBox::Ok);
      });
      form.btnConfigurar->click();
      EXPECT_FALSE(told_in_soap_mode);
      EXPECT_TRUE(told_in_rest_mode);
      EXPECT_TRUE(note.startsWith(QString::fromUtf8("Não há cofre de senhas")))
          << note.toStdString();
      EXPECT_EQ(form.lblServico->text(), QString::fromUtf8("Conexão: API REST (homologação)"));

      // Within the same window the code is still shown, since it was kept in memory.
      EXPECT_EQ(CodeShownBySettings(form), kCode);
    }
    // Even without a store, the code is not written to the settings file.
    EXPECT_FALSE(FileBytes(seams.SettingsPath()).contains(kCode));

    // A new window has the settings but not the code.
    TForm1 next(std::make_unique<FakeService>(testing::EmptyReply), seams.Seams());
    // The second window shares the recorder's settings file but not the first window's memory, so
    // it shows no code.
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
    // The first OK fails to write the code and keeps the dialog open with the notice. The second
    // OK then closes it.
    first = PressOk(dialog);
    Press(dialog, QDialogButtonBox::Ok);
  });
  form.btnConfigurar->click();
  EXPECT_TRUE(first.still_open);
  const QString& note = first.told;
  EXPECT_TRUE(note.contains("the store's reason")) << note.toStdString();
  EXPECT_TRUE(note.contains(QString::fromUtf8("só na memória"))) << note.toStdString();
  // The notice gives the store's reason and says the code is kept only in memory, without showing
  // the code.
  EXPECT_FALSE(note.contains(kCode));
  EXPECT_EQ(form.lblServico->text(), QString::fromUtf8("Conexão: API REST (homologação)"));
  // The count is taken before the dialog reopens, so any further store access while it opens would
  // show up.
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
  // The window starts in REST mode from the saved file, so this WSDL address is not contacted.
  soap.WSDLLocation = "http://127.0.0.1:1/unused?WSDL";
  TForm1 form(soap, seams.Seams());
  form.btnConsultar->click();
  ASSERT_EQ(seams.boxes.size(), 1u);
  EXPECT_EQ(seams.boxes[0].text,
            QString::fromUtf8("Falta o código de acesso da API REST: informe-o em Configurar… "
                              "(Código de acesso) ou na variável CONSULTA_CODIGO_ACESSO."));
  // The missing code is reported after the sending line is written and before any call.
  EXPECT_EQ(testing::LogLines(form).size(), 1);  // the sending line only
}

}  // namespace
}  // namespace consulta
