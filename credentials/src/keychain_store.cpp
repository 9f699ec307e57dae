// The system's credential store through QtKeychain, each job waited for in a local
// event loop.
#include <qt6keychain/keychain.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QString>
#include <memory>

#include "consulta/keychain_store.h"

namespace consulta {

namespace {

StoreOutcome OutcomeOf(const QKeychain::Job& job) {
  StoreOutcome outcome;
  switch (job.error()) {
    case QKeychain::NoError:
      return outcome;
    case QKeychain::EntryNotFound:
      outcome.status = StoreOutcome::Status::NotFound;
      break;
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
      outcome.status = StoreOutcome::Status::Unavailable;
      break;
    default:
      outcome.status = StoreOutcome::Status::Failed;
      break;
  }
  outcome.error = job.errorString().toStdString();
  return outcome;
}

// Starts the job and waits for it to finish, handling no user input meanwhile.
void RunToEnd(QKeychain::Job& job) {
  job.setAutoDelete(false);
  job.setInsecureFallback(false);
  QEventLoop loop;
  QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
  job.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
}

class KeychainStore : public CredentialStore {
 public:
  explicit KeychainStore(std::string service) : service_(QString::fromStdString(service)) {}

  StoreOutcome Read(const std::string& key) override {
    EnsureApplication();
    QKeychain::ReadPasswordJob job(service_);
    job.setKey(QString::fromStdString(key));
    RunToEnd(job);
    StoreOutcome outcome = OutcomeOf(job);
    if (outcome.Ok()) outcome.secret = job.textData().toStdString();
    return outcome;
  }

  StoreOutcome Write(const std::string& key, const std::string& secret) override {
    EnsureApplication();
    QKeychain::WritePasswordJob job(service_);
    job.setKey(QString::fromStdString(key));
    job.setTextData(QString::fromStdString(secret));
    RunToEnd(job);
    return OutcomeOf(job);
  }

  StoreOutcome Remove(const std::string& key) override {
    EnsureApplication();
    QKeychain::DeletePasswordJob job(service_);
    job.setKey(QString::fromStdString(key));
    RunToEnd(job);
    return OutcomeOf(job);
  }

 private:
  // The jobs need an application object (for their event loop and the session bus).
  void EnsureApplication() {
    if (QCoreApplication::instance() == nullptr) {
      application_ = std::make_unique<QCoreApplication>(argc_, argv_);
    }
  }

  QString service_;
  // Only for a program that has no application object of its own.
  int argc_ = 1;
  char program_name_[16] = "consulta-prazo";
  char* argv_[2] = {program_name_, nullptr};
  std::unique_ptr<QCoreApplication> application_;
};

}  // namespace

std::unique_ptr<CredentialStore> MakeSystemCredentialStore(std::string service) {
  return std::make_unique<KeychainStore>(std::move(service));
}

}  // namespace consulta
