// The back-end choice the window and the command line share: the REST base URL of each
// environment, the order of the access code's sources, and the service made for a
// choice.
#include "consulta/backend/backend_choice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "consulta/credential_store.h"

namespace consulta {
namespace {

// A REST choice pointed at a loopback address with every field set to a distinct value, so each
// value can be traced to where it is read.
BackendChoice RestChoice() {
  BackendChoice choice;
  choice.api = BackendApi::Rest;
  choice.environment = RestEnvironment::Other;
  choice.other_url = "http://127.0.0.1:8531/";
  choice.user = "cliente";
  choice.postcard = "0067599079";
  choice.contract = "9912208555";
  choice.dr = "20";
  return choice;
}

TEST(BackendChoice, TheBaseUrlFollowsTheEnvironment) {
  struct Case {
    RestEnvironment environment;
    std::string other_url;
    std::string expected;
  };
  // The other address counts only for the Other environment; there it is returned as given,
  // trailing slash included, and empty stays empty.
  const Case cases[] = {
      {RestEnvironment::Production, "", "https://api.correios.com.br"},
      // Another address counts only for the environment that names it.
      {RestEnvironment::Production, "http://127.0.0.1:8531", "https://api.correios.com.br"},
      {RestEnvironment::Homologation, "http://127.0.0.1:8531", "https://apihom.correios.com.br"},
      {RestEnvironment::Other, "http://127.0.0.1:8531/", "http://127.0.0.1:8531/"},
      {RestEnvironment::Other, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.other_url + " -> " + c.expected);
    BackendChoice choice;
    choice.environment = c.environment;
    choice.other_url = c.other_url;
    EXPECT_EQ(RestBaseUrl(choice), c.expected);
  }
}

TEST(BackendChoice, TheDefaultsAreSoapInProductionWithTheOperatorsTwoProducts) {
  // A default-constructed choice, with no field set.
  const BackendChoice choice;
  EXPECT_EQ(choice.api, BackendApi::Soap);
  EXPECT_EQ(RestBaseUrl(choice), "https://api.correios.com.br");
  EXPECT_EQ(choice.products, (std::vector<std::string>{"03220 SEDEX", "03298 PAC"}));
}

TEST(BackendChoice, EachKindHasOneNameThatNamesItBack) {
  EXPECT_EQ(BackendApiName(BackendApi::Soap), "soap");
  EXPECT_EQ(BackendApiName(BackendApi::Rest), "rest");
  // Every kind named by BackendApiName comes back from BackendApiNamed; the match is exact, so
  // other case, surrounding spaces, an empty string or an unknown name give nullopt.
  for (BackendApi api : kBackendApis) EXPECT_EQ(BackendApiNamed(BackendApiName(api)), api);
  for (const char* other : {"", "SOAP", "Rest", " rest", "rest ", "grpc"})
    EXPECT_EQ(BackendApiNamed(other), std::nullopt) << other;
}

TEST(AccessCode, TheCredentialStoreGivesTheCodeOfTheUserAtTheBaseUrl) {
  MemoryCredentialStore store;
  // The code is written under a base address with a trailing slash and read without one, and is
  // still found, so both forms name the same key; another user at the same address finds nothing.
  ASSERT_TRUE(store.Write(AccessCodeKey("https://api.example/", "ana"), "segredo").Ok());
  const StoredAccessCode found = ReadAccessCode(store, "https://api.example", "ana");
  EXPECT_EQ(found.status, StoredAccessCode::Status::Found);
  EXPECT_EQ(found.code, "segredo");
  EXPECT_EQ(ReadAccessCode(store, "https://api.example", "bia").status,
            StoredAccessCode::Status::Missing);
}

TEST(BackendParts, TheTokenIsKeptBesideTheAccessCodeInTheFrontEndsStore) {
  auto store = std::make_shared<FallbackCredentialStore>(std::make_shared<MemoryCredentialStore>());
  int opened = 0;
  BackendSources sources;
  // The store's factory counts its calls, showing the store is opened at the first use rather than
  // when the parts are made.
  sources.credential_store = [&] {
    ++opened;
    return store;
  };
  sources.decimal_separators = {","};
  const BackendParts parts = MakeBackendParts(std::move(sources));
  EXPECT_EQ(opened, 0);  // opened at the first use, not before
  ASSERT_TRUE(parts.token_keeping);
  // The keeping is made for a base address, a user and a third value, and the token written
  // through it is stored under TokenKey of the same three.
  const TokenKeeping keeping = parts.token_keeping("https://api.example", "ana", "0067");
  ASSERT_TRUE(keeping.write);
  keeping.write("token");
  EXPECT_EQ(store->Read(TokenKey("https://api.example", "ana", "0067")).secret, "token");
  EXPECT_EQ(parts.decimal_separators, std::vector<std::string>{","});

  // With no sources at all, no token keeping is made.
  EXPECT_FALSE(MakeBackendParts({}).token_keeping);
}

TEST(AccessCode, TheVariableThenTheStoreThenThePromptGiveTheCode) {
  using Source = FoundAccessCode::Source;
  using Status = StoredAccessCode::Status;
  struct Case {
    const char* name;
    std::optional<std::string> variable;
    StoredAccessCode stored;
    std::optional<std::string> typed;
    Source source;
    std::optional<std::string> code;
    bool store_asked;
    bool prompt_asked;
    std::optional<std::string> store_error;
  };
  // The order is the variable, then the store, then the prompt; an empty variable, an empty stored
  // code or an empty typed answer counts as none and passes on. A failing store's error is passed
  // through even when it is empty, as in "none at all", where store_error is "" rather than
  // nullopt.
  const Case cases[] = {
      {"the variable first",
       "from-variable",
       {Status::Found, "from-store", ""},
       "typed",
       Source::Environment,
       "from-variable",
       false,
       false,
       std::nullopt},
      {"an empty variable counts as unset",
       "",
       {Status::Found, "from-store", ""},
       "typed",
       Source::Store,
       "from-store",
       true,
       false,
       std::nullopt},
      {"the store before the prompt",
       std::nullopt,
       {Status::Found, "from-store", ""},
       "typed",
       Source::Store,
       "from-store",
       true,
       false,
       std::nullopt},
      {"an empty saved code counts as none",
       std::nullopt,
       {Status::Found, "", ""},
       "typed",
       Source::Prompt,
       "typed",
       true,
       true,
       std::nullopt},
      {"the prompt when the store has none",
       std::nullopt,
       {Status::Missing, "", ""},
       "typed",
       Source::Prompt,
       "typed",
       true,
       true,
       std::nullopt},
      {"a failing store is told and passed over",
       std::nullopt,
       {Status::Failed, "", "no session bus"},
       "typed",
       Source::Prompt,
       "typed",
       true,
       true,
       "no session bus"},
      {"none at all",
       std::nullopt,
       {Status::Failed, "", ""},
       std::nullopt,
       Source::None,
       std::nullopt,
       true,
       true,
       ""},
      {"an empty answer is none",
       std::nullopt,
       {Status::Missing, "", ""},
       "",
       Source::None,
       std::nullopt,
       true,
       true,
       std::nullopt},
  };
  const BackendChoice choice = RestChoice();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> variables;
    std::vector<std::string> store_asked;
    std::vector<std::string> prompt_asked;
    AccessCodeSources sources;
    // Each lambda records what it was asked: the variable is always looked up once by name, and
    // the store and prompt are each asked at most once for the choice's user at its base address.
    sources.environment = [&](const char* name) {
      variables.push_back(name);
      return c.variable;
    };
    sources.store = [&](const std::string& base_url, const std::string& user) {
      store_asked.push_back(user + "@" + base_url);
      return c.stored;
    };
    sources.prompt = [&](const std::string& base_url, const std::string& user) {
      prompt_asked.push_back(user + "@" + base_url);
      return c.typed;
    };
    const FoundAccessCode found = FindAccessCode(choice, sources);
    EXPECT_EQ(found.source, c.source);
    EXPECT_EQ(found.code, c.code);
    EXPECT_EQ(found.store_error, c.store_error);
    EXPECT_EQ(variables, std::vector<std::string>{"CONSULTA_CODIGO_ACESSO"});
    const std::vector<std::string> asked = {"cliente@http://127.0.0.1:8531/"};
    EXPECT_EQ(store_asked, c.store_asked ? asked : std::vector<std::string>{});
    EXPECT_EQ(prompt_asked, c.prompt_asked ? asked : std::vector<std::string>{});
  }
}

TEST(AccessCode, SourcesLeftEmptyAreSkipped) {
  const BackendChoice choice = RestChoice();
  // Sources left as empty functions are skipped, so with none set the result is Source::None; with
  // only a prompt, its answer is used.
  EXPECT_EQ(FindAccessCode(choice, AccessCodeSources{}).source, FoundAccessCode::Source::None);
  AccessCodeSources only_prompt;
  only_prompt.prompt = [](const std::string&, const std::string&) {
    return std::optional<std::string>("typed");
  };
  EXPECT_EQ(FindAccessCode(choice, only_prompt).code, "typed");
}

TEST(EnvironmentLookup, TheProcessEnvironmentTellsUnsetFromEmpty) {
  const EnvironmentLookup environment = ProcessEnvironment();
  // Sets one variable to a value, one to empty and removes a third, then cleans up, so the lookup
  // is seen returning a value, an empty string and nullopt respectively.
  ASSERT_EQ(setenv("CONSULTA_BACKEND_TEST_VALUE", "código", 1), 0);
  ASSERT_EQ(setenv("CONSULTA_BACKEND_TEST_EMPTY", "", 1), 0);
  unsetenv("CONSULTA_BACKEND_TEST_UNSET");
  EXPECT_EQ(environment("CONSULTA_BACKEND_TEST_VALUE"), "código");
  EXPECT_EQ(environment("CONSULTA_BACKEND_TEST_EMPTY"), "");
  EXPECT_EQ(environment("CONSULTA_BACKEND_TEST_UNSET"), std::nullopt);
  unsetenv("CONSULTA_BACKEND_TEST_VALUE");
  unsetenv("CONSULTA_BACKEND_TEST_EMPTY");
}

// Answers nothing: only its address matters.
class SilentPrompt : public CredentialsPrompt {
 public:
  std::optional<Credentials> Ask(const AuthDemand&) override { return std::nullopt; }
};

TEST(BackendService, TheChoiceGivesTheProxyOrTheRestClient) {
  SilentPrompt prompt;
  int codes_asked = 0;
  BackendParts parts;
  parts.soap.WSDLLocation = "http://127.0.0.1:1/calculador/CalcPrecoPrazo.asmx?WSDL";
  parts.credentials_prompt = &prompt;
  parts.access_code = [&] {
    ++codes_asked;
    return std::optional<std::string>("segredo");
  };
  parts.decimal_separators = {","};

  // The same parts give a SOAP proxy built from parts.soap without asking for an access code, and
  // a REST client that asks for it once.
  BackendChoice soap = RestChoice();
  soap.api = BackendApi::Soap;
  const auto proxy = MakeBackendService(soap, parts);
  const auto* soap_service = dynamic_cast<const ServiceProxy*>(proxy.get());
  ASSERT_NE(soap_service, nullptr);
  EXPECT_EQ(soap_service->Settings().WSDLLocation, parts.soap.WSDLLocation);
  EXPECT_EQ(codes_asked, 0);  // SOAP needs no access code

  const auto rest = MakeBackendService(RestChoice(), parts);
  // dynamic_cast checks the concrete type behind the returned service before its settings are
  // read.
  const auto* rest_service = dynamic_cast<const RestService*>(rest.get());
  ASSERT_NE(rest_service, nullptr);
  EXPECT_EQ(codes_asked, 1);
  const RestSettings& settings = rest_service->Settings();
  EXPECT_EQ(settings.base_url, "http://127.0.0.1:8531/");
  EXPECT_EQ(settings.user, "cliente");
  EXPECT_EQ(settings.access_code, "segredo");
  EXPECT_EQ(settings.postcard, "0067599079");
  EXPECT_EQ(settings.contract, "9912208555");
  EXPECT_EQ(settings.dr, "20");
  // Every REST setting comes from the choice except the access code and the decimal separators,
  // which come from the parts.
  EXPECT_EQ(settings.decimal_separators, std::vector<std::string>{","});
}

TEST(BackendService, RestWithoutAnAccessCodeGivesNoService) {
  BackendParts parts;
  // REST needs an access code: with no source, or with one that gives nothing, no service is made.
  EXPECT_EQ(MakeBackendService(RestChoice(), parts), nullptr);  // no source at all
  parts.access_code = [] { return std::optional<std::string>(); };
  EXPECT_EQ(MakeBackendService(RestChoice(), parts), nullptr);
}

}  // namespace
}  // namespace consulta
