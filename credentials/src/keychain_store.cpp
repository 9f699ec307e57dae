// The system's credential store through QtKeychain. Its jobs are Qt objects, and
// QtKeychain queues every job of the process in one object that lives on the thread of
// the first job: so the jobs are made, run and deleted on one thread of the process that
// runs an event loop, never on a caller's. A caller hands its call over and waits for the
// answer at most kStoreAnswerDeadline; a store that does not answer in time is taken as
// absent.
#include <qt6keychain/keychain.h>
#include <QCoreApplication>
#include <QObject>
#include <QString>
#include <QThread>
#include <condition_variable>
#include <deque>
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

// The thread of the process that owns the jobs: made at the first call, never
// destroyed; it runs while an application object exists (ended with it, started again
// with the next one).
class JobThread {
 public:
  // The object the jobs' work is queued to, on the running thread.
  static QObject* Context() {
    JobThread& self = Instance();
    std::lock_guard lock(self.mutex_);
    if (!self.thread_.isRunning()) {
      self.thread_.start();
      qAddPostRoutine(&JobThread::Stop);
    }
    return self.context_;
  }

  // Runs `work` on the thread, after the work handed over before it. The work travels in
  // a queue of our own under a standard mutex, and Qt's queued call that wakes the thread
  // carries nothing: so the hand-over is one that a thread checker sees even when Qt is
  // not built for it.
  static void Post(std::function<void()> work) {
    QObject* const context = Context();
    JobThread& self = Instance();
    {
      std::lock_guard lock(self.queue_mutex_);
      self.queue_.push_back(std::move(work));
    }
    QMetaObject::invokeMethod(
        context, [] { RunQueued(); }, Qt::QueuedConnection);
  }

 private:
  JobThread() {
    thread_.setObjectName(QStringLiteral("credential store"));
    context_ = new QObject;
    context_->moveToThread(&thread_);
  }

  static JobThread& Instance() {
    static JobThread* const instance = new JobThread;
    return *instance;
  }

  static void RunQueued() {
    JobThread& self = Instance();
    for (;;) {
      std::function<void()> work;
      {
        std::lock_guard lock(self.queue_mutex_);
        if (self.queue_.empty()) return;
        work = std::move(self.queue_.front());
        self.queue_.pop_front();
      }
      work();
    }
  }

  static void Stop() {
    JobThread& self = Instance();
    std::lock_guard lock(self.mutex_);
    self.thread_.quit();
    self.thread_.wait();
  }

  std::mutex mutex_;
  QThread thread_;
  QObject* context_ = nullptr;  // lives on thread_
  std::mutex queue_mutex_;
  std::deque<std::function<void()>> queue_;  // the work handed over, not yet run
};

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
  }

  // The jobs handed over are waited for (at most the deadline) before the application
  // object this store made, if any, ends and stops the thread.
  ~KeychainStore() override { Settle(); }

  KeychainStore(const KeychainStore&) = delete;
  KeychainStore& operator=(const KeychainStore&) = delete;

  StoreOutcome Read(const std::string& key) override {
    return Wait(Start([service = service_, key] {
      auto* job = new QKeychain::ReadPasswordJob(service);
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
    Calls& calls = *calls_;
    std::unique_lock lock(calls.mutex);
    if (calls.silent) return;
    if (!calls.idle.wait_for(lock, kStoreAnswerDeadline, [&calls] { return calls.pending == 0; }))
      calls.silent = true;
  }

 private:
  using MakeJob = std::function<QKeychain::Job*()>;

  MakeJob WriteJob(const std::string& key, const std::string& secret) {
    return [service = service_, key, secret] {
      auto* job = new QKeychain::WritePasswordJob(service);
      job->setKey(QString::fromStdString(key));
      job->setTextData(QString::fromStdString(secret));
      return job;
    };
  }

  MakeJob RemoveJob(const std::string& key) {
    return [service = service_, key] {
      auto* job = new QKeychain::DeletePasswordJob(service);
      job->setKey(QString::fromStdString(key));
      return job;
    };
  }

  // Hands the job over to the owner thread, which makes, starts and deletes it; null
  // when the store has stopped answering.
  std::shared_ptr<Answer> Start(MakeJob make) {
    {
      std::lock_guard lock(calls_->mutex);
      if (calls_->silent) return nullptr;
      ++calls_->pending;
    }
    auto answer = std::make_shared<Answer>();
    JobThread::Post(
        [calls = calls_, answer, context = JobThread::Context(), make = std::move(make)] {
          QKeychain::Job* job = make();
          job->setAutoDelete(true);  // deleted on this thread once finished
          job->setInsecureFallback(false);
          QObject::connect(job, &QKeychain::Job::finished, context, [calls, answer, job] {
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
            std::lock_guard lock(calls->mutex);
            if (--calls->pending == 0) calls->idle.notify_all();
          });
          job->start();
        });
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
    std::lock_guard silent(calls_->mutex);
    calls_->silent = true;
    return NoAnswer();
  }

  QString service_;
  // Only for a program that has no application object of its own.
  int argc_ = 1;
  char program_name_[16] = "consulta-prazo";
  char* argv_[2] = {program_name_, nullptr};
  std::unique_ptr<QCoreApplication> application_;

  // Shared with the jobs' work, which may end after the store (past the deadline).
  struct Calls {
    std::mutex mutex;
    std::condition_variable idle;
    int pending = 0;      // calls handed over and not yet answered
    bool silent = false;  // a call went unanswered past the deadline
  };
  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
};

}  // namespace

std::unique_ptr<CredentialStore> MakeSystemCredentialStore(std::string service) {
  return std::make_unique<KeychainStore>(std::move(service));
}

}  // namespace consulta
