// The REST token kept in a real Secret Service (a private GNOME keyring, see
// with_secret_service.sh) after the API stopped accepting it (the simulator revoked its
// tokens, as a restart or a rotation does): the window's query ends with its answer after
// one renewal, and the comparison gets its answers, with one token request in all; a
// window closed while its comparison runs leaves nothing destroyed in the call's way.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTableWidget>
#include <QThread>

#include "backend_settings.h"
#include "comparison_support.h"
#include "consulta/keychain_store.h"
#include "query_window.h"
#include "sim_server.h"
#include "window_test_support.h"

namespace consulta {
namespace {

class WindowTokenKeychain : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString home = qEnvironmentVariable("CONSULTA_TEST_PRIVATE_KEYRING");
    if (home.isEmpty() || home != qEnvironmentVariable("HOME"))
      GTEST_SKIP() << "runs only inside with_secret_service.sh, away from the user's keyring";
    sim::ServerOptions options;
    options.latency_ms = 200;  // long enough to close a window while a call runs
    server_ = std::make_unique<sim::SimServer>(options);
    server_->Start();
    seams_.store = std::shared_ptr<CredentialStore>(MakeSystemCredentialStore());
    ASSERT_TRUE(seams_.store->Write(AccessCodeKey(server_->BaseUrl(), "sim"), "sim-codigo").Ok());
    BackendChoice backend;
    backend.api = BackendApi::Rest;
    backend.environment = RestEnvironment::Other;
    backend.other_url = server_->BaseUrl();
    backend.user = "sim";
    backend.postcard = "0000000000";
    QSettings settings(seams_.SettingsPath(), QSettings::IniFormat);
    SaveBackendSettings(settings, backend);
  }

  // A window in REST mode on the simulator, reading the keyring.
  std::unique_ptr<TForm1> Window() {
    ProxySettings soap;
    soap.WSDLLocation = server_->DescriptionUrl();
    auto form = std::make_unique<TForm1>(soap, seams_.Seams());
    testing::ShowActive(*form);
    return form;
  }

  // The first answer line of a query, and no failure box.
  QString FirstAnswerLine(TForm1& form) {
    QTest::mouseClick(form.btnConsultar, Qt::LeftButton);
    EXPECT_TRUE(seams_.boxes.empty()) << seams_.boxes.front().text.toStdString();
    return testing::LogLines(form).value(2);
  }

  // A first window's query, whose token stays in the keyring; then the API refuses it.
  void KeepATokenThenRevokeIt() {
    {
      const auto first = Window();
      ASSERT_EQ(FirstAnswerLine(*first), "Valor = 21,38");
    }
    ASSERT_EQ(server_->TokenRequests(), 1u);
    server_->RevokeTokens();
  }

  std::unique_ptr<sim::SimServer> server_;
  testing::SeamRecorder seams_;
};

TEST_F(WindowTokenKeychain, AQueryWhoseKeptTokenIsRefusedEndsWithItsAnswerAfterOneRenewal) {
  KeepATokenThenRevokeIt();
  {
    const auto form = Window();
    EXPECT_EQ(FirstAnswerLine(*form), "Valor = 21,38");
    EXPECT_EQ(server_->TokenRequests(), 2u);
  }
  // The new token was kept: the next window asks for none.
  const auto next = Window();
  EXPECT_EQ(FirstAnswerLine(*next), "Valor = 21,38");
  EXPECT_EQ(server_->TokenRequests(), 2u);
}

TEST_F(WindowTokenKeychain, TheComparisonGetsItsAnswersAfterTheKeptTokenIsRefused) {
  KeepATokenThenRevokeIt();
  const auto form = Window();
  CompareDialog* dialog = testing::OpenComparison(*form);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(testing::WaitForAnswer(*dialog));
  EXPECT_TRUE(seams_.boxes.empty()) << seams_.boxes.front().text.toStdString();
  ASSERT_EQ(dialog->table->rowCount(), form->CbServico->count());
  EXPECT_TRUE(testing::Column(*dialog, 1).contains("R$ 21,38"))
      << testing::Column(*dialog, 1).join(' ').toStdString();
  EXPECT_EQ(server_->TokenRequests(), 2u);
  // The window's own query takes the comparison's token from the keyring... or asks
  // once; never more.
  EXPECT_EQ(FirstAnswerLine(*form), "Valor = 21,38");
  EXPECT_LE(server_->TokenRequests(), 3u);
}

// The comparison's call goes on after its window is closed, and keeps the token it got
// in the store the window shared with it.
TEST_F(WindowTokenKeychain, ClosingTheWindowWhileTheComparisonRunsTouchesNothingDestroyed) {
  auto form = Window();
  CompareDialog* dialog = testing::OpenComparison(*form);
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(dialog->Waiting());
  const QPointer<QThread> worker = dialog->Worker();
  form.reset();
  QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 20'000);
  EXPECT_EQ(server_->TokenRequests(), 1u);
  const StoreOutcome kept = seams_.store->Read(TokenKey(server_->BaseUrl(), "sim", "0000000000"));
  EXPECT_EQ(kept.status, StoreOutcome::Status::Ok) << kept.error;
}

}  // namespace
}  // namespace consulta
