// Every test starts with a quote store of its own: XDG_DATA_HOME and CONSULTA_COTACOES
// point into a fresh folder, so that no test reads another's answers or the user's
// store, and the programs the tests run inherit them. Linked into every test
// executable; it registers itself before main.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class FreshStoreEnvironment : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "consulta-test-data-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    folder_ = pattern;
    ::setenv("XDG_DATA_HOME", folder_.c_str(), 1);
    ::setenv("CONSULTA_COTACOES", (folder_ / "cotacoes.sqlite3").c_str(), 1);
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
    folder_.clear();
  }

 private:
  std::filesystem::path folder_;
};

const bool kRegistered = [] {
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshStoreEnvironment);
  return true;
}();

}  // namespace
