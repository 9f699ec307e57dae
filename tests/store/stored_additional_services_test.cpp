#include "consulta/stored_additional_services.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store_test_support.h"

namespace consulta::store {
namespace {

using consulta::testing::FreshFolder;
using consulta::testing::PatientOptions;
using ::testing::AllOf;
using ::testing::ElementsAreArray;
using ::testing::Field;
using ::testing::Optional;
using namespace std::chrono_literals;

::testing::Matcher<std::optional<ProductAdditionalServices>> Holds(
    const ProductAdditionalServices& services) {
  return Optional(
      AllOf(Field(&ProductAdditionalServices::declared_value, services.declared_value),
            Field(&ProductAdditionalServices::mandatory, ElementsAreArray(services.mandatory)),
            Field(&ProductAdditionalServices::rules, ElementsAreArray(services.rules)),
            Field(&ProductAdditionalServices::declared_min, services.declared_min),
            Field(&ProductAdditionalServices::declared_max, services.declared_max)));
}

const std::string kBase = "http://127.0.0.1:8531";

// Each adapter starts with an empty memory, so what it finds comes from the store.
class StoredAdditionalServicesTest : public ::testing::Test {
 protected:
  std::shared_ptr<AdditionalServicesStore> At(TimePoint when) {
    return MakeStoredAdditionalServices(store_, [when] { return when; });
  }

  std::shared_ptr<QuoteStore> store_ = QuoteStore::Open(
      FreshFolder() / "cotacoes.sqlite3", [](const std::string&) {}, PatientOptions());
  TimePoint now_ = Now();
};

TEST_F(StoredAdditionalServicesTest, AnAnswerComesBackExactlyFromTheStore) {
  const struct {
    std::string product;
    ProductAdditionalServices services;
  } cases[] = {
      {"03220", {"019", {}}},
      {"03247", {"019", {"016", "017", "001"}}},
      {"04227", {"", {"016"}}},
      // The encoding's own separators inside the texts.
      {"09999", {"1;0;3:", {"", "a|b;c:", "2:x;"}}},
      // What one service requires (with its substitute or none) and excludes, and the
      // declared value's range, numbers that must come back exactly.
      {"03248",
       {"019",
        {"016"},
        {{"016", {{"019", ""}, {"064", "065"}}, {"001", "002"}}, {"2;", {}, {"0:"}}},
        25.0,
        10000.5}},
      {"03249", {"019", {}, {}, 0.1 + 0.2, std::nullopt}},
  };
  for (const auto& c : cases) At(now_)->Keep(kBase, c.product, c.services);
  const auto later = At(now_ + 1h);
  for (const auto& c : cases) EXPECT_THAT(later->Find(kBase, c.product), Holds(c.services));
}

TEST_F(StoredAdditionalServicesTest, AnAnswerIsUsedForADayAndThenAskedForAgain) {
  const ProductAdditionalServices services{"064", {}};
  At(now_)->Keep(kBase, "03298", services);
  EXPECT_THAT(At(now_ + kAdditionalServicesMaxAge - 1s)->Find(kBase, "03298"), Holds(services));
  EXPECT_EQ(At(now_ + kAdditionalServicesMaxAge + 1s)->Find(kBase, "03298"), std::nullopt);
}

TEST_F(StoredAdditionalServicesTest, BaseUrlsAndProductsNeverShareAnAnswer) {
  const struct {
    std::string base_url;
    std::string product;
    ProductAdditionalServices services;
  } cases[] = {
      {"http://a", "03220", {"019", {}}},
      {"http://b", "03220", {"064", {}}},
      {"http://a", "03298", {"065", {}}},
      // Two pairs whose texts joined with a separator would be alike.
      {"http://a|1", "2", {"001", {}}},
      {"http://a", "1|2", {"002", {}}},
  };
  const auto run = At(now_);
  for (const auto& c : cases) run->Keep(c.base_url, c.product, c.services);
  const auto later = At(now_);
  for (const auto& c : cases)
    EXPECT_THAT(later->Find(c.base_url, c.product), Holds(c.services)) << c.base_url << c.product;
  EXPECT_EQ(later->Find("http://c", "03220"), std::nullopt);
  EXPECT_EQ(later->Find("http://a", "04227"), std::nullopt);
}

// Answers every key with one text, counting the questions.
class OneAnswerCache : public KeyedAnswerCache {
 public:
  std::optional<std::string> FindAnswer(const std::string&, TimePoint) override {
    ++finds;
    return answer;
  }
  void KeepAnswer(const std::string&, const std::string& text, TimePoint) override {
    ++keeps;
    answer = text;
  }
  std::optional<std::string> answer;
  std::atomic<int> finds{0};
  int keeps = 0;
};

// 65 mandatory codes, more than any product takes.
std::string TooManyCodes() {
  std::string value = "2;65;3:019;";
  for (int i = 0; i < 65; ++i) value += "3:016;";
  return value + "0:;0:;0;";
}

TEST(StoredAdditionalServicesValues, ADamagedOrForeignValueIsNoAnswer) {
  const std::string values[] = {
      "",
      "{\"servicos\":[]}",
      "3;0;3:019;0:;0:;0;",          // a later encoding
      "1;0;3:019;",                  // an earlier one: its services carry no rules
      "2;1;3:019;0:;0:;0;",          // one mandatory code short
      "2;0;3:019;0:;0:;0",           // cut after the last count
      "2;0;3:019;0:;0:;",            // cut before the rules
      "2;0;3:019;0:;0:;1;3:016;0;",  // a rule cut short
      "2;0;3:019;0:;0:;0;016",       // something after the last text
      "2;0;3:019;2:xy;0:;0;",        // a range that is no number
      "2;0;3:019;4:25.0",            // cut inside a range
      "2;0;9:019;",                  // a length past the end
      "2;-1;3:019;0:;0:;0;",
      "2;+0;3:019;0:;0:;0;",
      "2; 0;3:019;0:;0:;0;",
      "2;0;x:019;0:;0:;0;",
      "2;99999999999999999999999;3:019;0:;0:;0;",
      TooManyCodes(),
  };
  for (const std::string& value : values) {
    auto cache = std::make_shared<OneAnswerCache>();
    cache->answer = value;
    EXPECT_EQ(MakeStoredAdditionalServices(cache)->Find(kBase, "03220"), std::nullopt) << value;
  }
}

TEST(StoredAdditionalServicesValues, ARunAsksTheCacheOncePerProductWhateverTheThreads) {
  auto cache = std::make_shared<OneAnswerCache>();
  const auto run = MakeStoredAdditionalServices(cache);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&run] {
      for (int j = 0; j < 10; ++j) EXPECT_EQ(run->Find(kBase, "03220"), std::nullopt);
    });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(cache->finds, 1);

  // What the run keeps is written through and found in memory.
  const ProductAdditionalServices services{"019", {"016"}};
  run->Keep(kBase, "03220", services);
  EXPECT_THAT(run->Find(kBase, "03220"), Holds(services));
  EXPECT_EQ(cache->finds, 1);
  EXPECT_EQ(cache->keeps, 1);
  EXPECT_THAT(MakeStoredAdditionalServices(cache)->Find(kBase, "03220"), Holds(services));
}

TEST_F(StoredAdditionalServicesTest, TheContractsListIsKeptForADayBesideTheProductsAnswers) {
  const std::vector<ContractService> services = {
      {"03220", "SEDEX CONTRATO AG", "2"},
      {"03140", "SEDEX 12 CONTRATO AG", "2"},
      {"09999", "1;2:x;|", ""},  // the encoding's own separators
  };
  At(now_)->KeepContractServices(kBase, "10|0067599079|", services);
  // A product's answer under the same text is another kind of key.
  At(now_)->Keep(kBase, "10|0067599079|", {"019", {}});
  const auto later = At(now_ + kAdditionalServicesMaxAge - 1s);
  const auto kept = later->FindContractServices(kBase, "10|0067599079|");
  ASSERT_TRUE(kept.has_value());
  ASSERT_EQ(kept->size(), services.size());
  for (std::size_t i = 0; i < services.size(); ++i) {
    EXPECT_EQ((*kept)[i].code, services[i].code);
    EXPECT_EQ((*kept)[i].name, services[i].name);
    EXPECT_EQ((*kept)[i].segment, services[i].segment);
  }
  EXPECT_EQ(later->FindContractServices(kBase, "10|0067599079|9912345678"), std::nullopt);
  EXPECT_EQ(later->FindContractServices("http://other", "10|0067599079|"), std::nullopt);
  EXPECT_EQ(
      At(now_ + kAdditionalServicesMaxAge + 1s)->FindContractServices(kBase, "10|0067599079|"),
      std::nullopt);
}

}  // namespace
}  // namespace consulta::store
