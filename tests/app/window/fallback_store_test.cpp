// The fallback between the system's credential store and memory, as the window and the
// command line use it: no lock of its own held while the system's store is asked, and a
// store that stops answering left for memory with one warning.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "consulta/credential_store.h"

namespace consulta {
namespace {

// A system store whose calls run `during` before answering with `answer`.
class ScriptedSystemStore : public CredentialStore {
 public:
  std::function<void()> during = [] {};
  StoreOutcome answer;
  int calls = 0;

  StoreOutcome Read(const std::string&) override { return Answer(); }
  StoreOutcome Write(const std::string&, const std::string&) override { return Answer(); }
  StoreOutcome Remove(const std::string&) override { return Answer(); }

 private:
  StoreOutcome Answer() {
    ++calls;
    during();
    return answer;
  }
};

TEST(FallbackCredentialStore, HoldsNoLockWhileTheSystemsStoreIsAsked) {
  auto system = std::make_shared<ScriptedSystemStore>();
  system->answer = {StoreOutcome::Status::Ok, "kept", {}};
  FallbackCredentialStore store(system);
  std::vector<bool> answered_meanwhile;
  system->during = [&] {
    // Another thread's call while this one waits for the system's store.
    auto other = std::async(std::launch::async, [&] { return store.Reason(); });
    answered_meanwhile.push_back(other.wait_for(std::chrono::seconds(10)) ==
                                 std::future_status::ready);
  };
  EXPECT_EQ(store.Read("k").secret, "kept");
  EXPECT_TRUE(store.Write("k", "s").Ok());
  store.WriteLater("k", "s");
  store.RemoveLater("k");
  EXPECT_EQ(answered_meanwhile, std::vector<bool>(4, true));
}

TEST(FallbackCredentialStore, AStoreThatDoesNotAnswerIsLeftForMemoryWithOneWarning) {
  auto system = std::make_shared<ScriptedSystemStore>();
  system->answer.status = StoreOutcome::Status::Unavailable;
  system->answer.no_answer = true;
  system->answer.error = "the system's credential store did not answer within 10 s";
  std::vector<std::string> warnings;
  FallbackCredentialStore store(
      system, [&warnings](const std::string& words) { warnings.push_back(words); });
  EXPECT_EQ(store.Read("k").status, StoreOutcome::Status::NotFound);
  EXPECT_TRUE(store.Write("k", "s").Ok());
  EXPECT_EQ(store.Read("k").secret, "s");
  store.WriteLater("k", "t");
  EXPECT_EQ(store.Read("k").secret, "t");
  EXPECT_EQ(system->calls, 1);
  EXPECT_TRUE(store.InMemoryOnly());
  EXPECT_EQ(warnings, std::vector<std::string>{system->answer.error});
}

// A store that is simply absent (no session bus) is left without a warning.
TEST(FallbackCredentialStore, AnAbsentStoreIsLeftQuietly) {
  auto system = std::make_shared<ScriptedSystemStore>();
  system->answer = {StoreOutcome::Status::Unavailable, {}, "no session bus"};
  int warnings = 0;
  FallbackCredentialStore store(system, [&warnings](const std::string&) { ++warnings; });
  EXPECT_EQ(store.Read("k").status, StoreOutcome::Status::NotFound);
  EXPECT_EQ(store.Reason(), "no session bus");
  EXPECT_EQ(warnings, 0);
}

}  // namespace
}  // namespace consulta
