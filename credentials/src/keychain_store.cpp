// The system's credential store through QtKeychain. Its jobs are Qt objects: they are
// made, run and deleted on one thread of the store's own that runs an event loop, and
// never on the caller's. A caller hands its call over and waits for the answer at most
// kStoreAnswerDeadline; a store that does not answer in time is taken as absent.
#include <qt6keychain/keychain.h>
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QThread>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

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

StoreOutcome NoAnswer() {
  StoreOutcome outcome;
  outcome.status = StoreOutcome::Status::Unavailable;
  outcome.no_answer = true;
  outcome.error = "the system's credential store did not answer within " +
                  std::to_string(kStoreAnswerDeadline.count()) + " s";
  return outcome;
}

// The answer to one call, filled on the owner thread, waited for on the caller's.
struct Answer {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  StoreOutcome outcome;
};

class KeychainStore : public CredentialStore {
 public:
  explicit KeychainStore(std::string service) : service_(QString::fromStdString(service)) {
    // The jobs need an application object (for the session bus). A program without one
    // (the command line) gets one here, for the life of the store.
    if (QCoreApplication::instance() == nullptr)
      application_ = std::make_unique<QCoreApplication>(argc_, argv_);
    owner_.setObjectName(QStringLiteral("credential store"));
    context_ = new QObject;
    context_->moveToThread(&owner_);
    owner_.start();
  }

  ~KeychainStore() override {
    Settle();
    owner_.quit();
    owner_.wait();
    delete context_;  // its thread has ended
  }

  KeychainStore(const KeychainStore&) = delete;
  KeychainStore& operator=(const KeychainStore&) = delete;

  StoreOutcome Read(const std::string& key) override {
    return Wait(Start([this, key] {
      auto* job = new QKeychain::ReadPasswordJob(service_);
      job->setKey(QString::fromStdString(key));
      return job;
    }));
  }

  StoreOutcome Write(const std::string& key, const std::string& secret) override {
    return Wait(Start(WriteJob(key, secret)));
  }

  StoreOutcome Remove(const std::string& key) override { return Wait(Start(RemoveJob(key))); }

  void WriteLater(const std::string& key, const std::string& secret) override {
    Start(WriteJob(key, secret));
  }

  void RemoveLater(const std::string& key) override { Start(RemoveJob(key)); }

  void Settle() override {
    std::unique_lock lock(mutex_);
    if (silent_) return;
    if (!idle_.wait_for(lock, kStoreAnswerDeadline, [this] { return pending_ == 0; }))
      silent_ = true;
  }

 private:
  using MakeJob = std::function<QKeychain::Job*()>;

  MakeJob WriteJob(const std::string& key, const std::string& secret) {
    return [this, key, secret] {
      auto* job = new QKeychain::WritePasswordJob(service_);
      job->setKey(QString::fromStdString(key));
      job->setTextData(QString::fromStdString(secret));
      return job;
    };
  }

  MakeJob RemoveJob(const std::string& key) {
    return [this, key] {
      auto* job = new QKeychain::DeletePasswordJob(service_);
      job->setKey(QString::fromStdString(key));
      return job;
    };
  }

  // Hands the job over to the owner thread, which makes, starts and deletes it; null
  // when the store has stopped answering.
  std::shared_ptr<Answer> Start(MakeJob make) {
    {
      std::lock_guard lock(mutex_);
      if (silent_) return nullptr;
      ++pending_;
    }
    auto answer = std::make_shared<Answer>();
    QMetaObject::invokeMethod(
        context_,
        [this, answer, make = std::move(make)] {
          QKeychain::Job* job = make();
          job->setAutoDelete(true);  // deleted on this thread once finished
          job->setInsecureFallback(false);
          QObject::connect(job, &QKeychain::Job::finished, context_, [this, answer, job] {
            StoreOutcome outcome = OutcomeOf(*job);
            if (const auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job);
                read != nullptr && outcome.Ok())
              outcome.secret = read->textData().toStdString();
            {
              std::lock_guard lock(answer->mutex);
              answer->outcome = std::move(outcome);
              answer->finished = true;
            }
            answer->done.notify_all();
            std::lock_guard lock(mutex_);
            if (--pending_ == 0) idle_.notify_all();
          });
          job->start();
        },
        Qt::QueuedConnection);
    return answer;
  }

  // The answer, or NoAnswer when the store stays silent past the deadline (and from
  // then on: the calls after it are not handed over).
  StoreOutcome Wait(const std::shared_ptr<Answer>& answer) {
    if (answer == nullptr) return NoAnswer();
    std::unique_lock lock(answer->mutex);
    if (answer->done.wait_for(lock, kStoreAnswerDeadline, [&] { return answer->finished; }))
      return std::move(answer->outcome);
    lock.unlock();
    std::lock_guard silent(mutex_);
    silent_ = true;
    return NoAnswer();
  }

  QString service_;
  // Only for a program that has no application object of its own.
  int argc_ = 1;
  char program_name_[16] = "consulta-prazo";
  char* argv_[2] = {program_name_, nullptr};
  std::unique_ptr<QCoreApplication> application_;

  QThread owner_;               // runs the jobs in its event loop
  QObject* context_ = nullptr;  // lives on owner_: the jobs' calls are queued to it
  std::mutex mutex_;            // guards pending_ and silent_
  std::condition_variable idle_;
  int pending_ = 0;      // calls handed over and not yet answered
  bool silent_ = false;  // a call went unanswered past the deadline
};

}  // namespace

std::unique_ptr<CredentialStore> MakeSystemCredentialStore(std::string service) {
  return std::make_unique<KeychainStore>(std::move(service));
}

}  // namespace consulta
