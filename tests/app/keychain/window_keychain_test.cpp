// The access code saved from the settings dialog through the system's credential store,
// here a real Secret Service (a private GNOME keyring, see with_secret_service.sh): it
// comes back in the next window and in a store of its own, and is in no file under the
// home folder.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "consulta/keychain_store.h"
#include "settings_dialog.h"
#include "window_test_support.h"

namespace consulta {
namespace {

constexpr char kCode[] = "k3yr1ng-c0d3-4c3ss0";
constexpr char kUser[] = "cliente-keyring";

// Files under the folder whose bytes hold the text.
QStringList FilesHolding(const QString& folder, const QByteArray& text) {
  QStringList found;
  QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    QFile file(files.next());
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text)) found << file.fileName();
  }
  return found;
}

// Answers the next settings dialog: reads its code field, then types the REST settings
// with the given code (none: Cancel).
void AnswerSettings(QString* code_shown, const char* new_code) {
  testing::OnNextModal<SettingsDialog>([=](SettingsDialog& d) {
    SettingsDialog* dialog = &d;
    *code_shown = dialog->eCodigoAcesso->text();
    if (new_code == nullptr) {
      dialog->buttons->button(QDialogButtonBox::Cancel)->click();
      return;
    }
    dialog->cbApi->setCurrentIndex(1);
    dialog->cbAmbiente->setCurrentIndex(1);
    dialog->eUsuario->setText(kUser);
    dialog->eCodigoAcesso->setText(new_code);
    dialog->eCartao->setText("0067599079");
    dialog->buttons->button(QDialogButtonBox::Ok)->click();
    EXPECT_FALSE(dialog->isVisible()) << dialog->lblAviso->text().toStdString();
  });
}

TEST(WindowKeychainTest, TheAccessCodeRoundTripsThroughTheSecretServiceAndNoFileHoldsIt) {
  const QString home = qEnvironmentVariable("CONSULTA_TEST_PRIVATE_KEYRING");
  if (home.isEmpty() || home != qEnvironmentVariable("HOME")) {
    GTEST_SKIP() << "runs only inside with_secret_service.sh, away from the user's keyring";
  }
  testing::SeamRecorder recorder;
  WindowSeams seams = SystemSeams();  // settings under HOME, the system's store
  seams.message_box = recorder.Seams().message_box;
  const std::string key = AccessCodeKey(kRestHomologationUrl, kUser);

  {
    TForm1 form(std::make_unique<testing::FakeService>(testing::EmptyReply), seams);
    QString code_shown;
    AnswerSettings(&code_shown, kCode);
    form.btnConfigurar->click();
    EXPECT_EQ(form.lblServico->text(), QString::fromUtf8("Conexão: API REST (homologação)"));
    ASSERT_TRUE(recorder.boxes.empty()) << recorder.boxes[0].text.toStdString();
  }

  // Saved: the settings file under HOME, the code in the keyring and in no file.
  EXPECT_FALSE(FilesHolding(home, kUser).isEmpty()) << "the settings were not saved under HOME";
  EXPECT_EQ(FilesHolding(home, kCode), QStringList());
  EXPECT_FALSE(QDir(home + "/.local/share/keyrings").entryList(QDir::Files).isEmpty())
      << "no keyring file: the code did not reach the Secret Service";
  const StoreOutcome read = MakeSystemCredentialStore()->Read(key);
  EXPECT_EQ(read.status, StoreOutcome::Status::Ok) << read.error;
  EXPECT_EQ(read.secret, kCode);

  // The next window shows it in its dialog.
  {
    TForm1 next(std::make_unique<testing::FakeService>(testing::EmptyReply), seams);
    QString code_shown;
    AnswerSettings(&code_shown, nullptr);
    next.btnConfigurar->click();
    EXPECT_EQ(code_shown, kCode);
  }

  // Removed from the store, it is gone.
  EXPECT_TRUE(MakeSystemCredentialStore()->Remove(key).Ok());
  EXPECT_EQ(MakeSystemCredentialStore()->Read(key).status, StoreOutcome::Status::NotFound);
}

}  // namespace
}  // namespace consulta
