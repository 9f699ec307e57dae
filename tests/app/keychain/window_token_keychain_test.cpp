// The REST token kept in a real Secret Service (a private GNOME keyring, see
// with_secret_service.sh) after the API stopped accepting it (the simulator revoked its
// tokens, as a restart or a rotation does): the window's query ends with its answer after
// one renewal, and the comparison gets its answers, with one token request for both; a
// comparison cancelled, closed, or whose window is closed while its call waits for a slow
// API ends at once, leaving nothing destroyed in the call's way.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <utility>

#include <QComboBox>
#include <QElapsedTimer>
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
    seams_.store = std::shared_ptr<CredentialStore>(MakeSystemCredentialStore());
    StartSimulator(200);
  }

  // A simulator that answers after `latency_ms`, chosen in the saved settings, with the
  // access code in the keyring.
  void StartSimulator(int latency_ms) {
    sim::ServerOptions options;
    options.latency_ms = latency_ms;
    server_ = std::make_unique<sim::SimServer>(options);
    server_->Start();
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
  // The window's own query shares the comparison's token client: no renewal of its own.
  EXPECT_EQ(FirstAnswerLine(*form), "Valor = 21,38");
  EXPECT_EQ(server_->TokenRequests(), 2u);
}

// Far longer than a cancelled call may take to end: a call that waited for the answer
// would be seen.
constexpr int kSlowApiMs = 30'000;
constexpr std::chrono::seconds kWellBeforeTheAnswer{10};

// Opens a comparison on a slow API and returns it once its call is in flight: its token
// request has reached the API, which holds the answer back. Null when that never came.
CompareDialog* ComparisonInFlight(TForm1& form, sim::SimServer& server) {
  CompareDialog* dialog = testing::OpenComparison(form);
  if (dialog == nullptr || !dialog->Waiting()) return nullptr;
  for (int waited = 0; server.TokenRequests() == 0u; waited += 10) {
    if (waited > 10'000) return nullptr;
    QTest::qWait(10);
  }
  return dialog;
}

TEST_F(WindowTokenKeychain, ACancelledOrClosedComparisonEndsItsCallAtOnce) {
  const std::pair<const char*, std::function<void(CompareDialog&)>> stops[] = {
      {"Cancelar",
       [](CompareDialog& dialog) { QTest::mouseClick(dialog.btnCancelar, Qt::LeftButton); }},
      {"closed", [](CompareDialog& dialog) { dialog.close(); }},
  };
  for (const auto& [how, stop] : stops) {
    SCOPED_TRACE(how);
    StartSimulator(kSlowApiMs);
    const auto form = Window();
    QPointer<CompareDialog> dialog = ComparisonInFlight(*form, *server_);
    ASSERT_FALSE(dialog.isNull());
    const QPointer<QThread> worker = dialog->Worker();
    ASSERT_FALSE(worker.isNull());
    QElapsedTimer waited;
    waited.start();
    stop(*dialog);
    QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull(), 2000);
    // The worker's transfer was cut short: it ends long before the API would answer.
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 20'000);
    EXPECT_LT(std::chrono::milliseconds(waited.elapsed()), kWellBeforeTheAnswer);
    EXPECT_TRUE(seams_.boxes.empty()) << seams_.boxes.front().text.toStdString();
  }
}

TEST_F(WindowTokenKeychain, ClosingTheWindowWhileTheComparisonRunsEndsItsCallAtOnce) {
  StartSimulator(kSlowApiMs);
  auto form = Window();
  CompareDialog* dialog = ComparisonInFlight(*form, *server_);
  ASSERT_NE(dialog, nullptr);
  const QPointer<QThread> worker = dialog->Worker();
  QElapsedTimer waited;
  waited.start();
  form.reset();
  // The window waited for the cancelled call, which touched nothing of it afterwards.
  EXPECT_LT(std::chrono::milliseconds(waited.elapsed()), kWellBeforeTheAnswer);
  EXPECT_TRUE(worker.isNull());
  EXPECT_TRUE(seams_.boxes.empty()) << seams_.boxes.front().text.toStdString();
  // The keyring still answers: nothing of the store went with the window.
  EXPECT_EQ(seams_.store->Read(AccessCodeKey(server_->BaseUrl(), "sim")).secret, "sim-codigo");
}

}  // namespace
}  // namespace consulta
