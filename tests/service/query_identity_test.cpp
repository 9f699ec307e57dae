// What names a query's request, for each back end: every field the back end sends changes
// it, a field it drops or rounds changes it only beyond the rounding, and a part the run
// does not know never makes it another request's.
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "consulta/digest.h"
#include "consulta/parcel_query.h"
#include "consulta/proxy.h"
#include "consulta/quote_source.h"
#include "consulta/rest_service.h"

namespace consulta {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::SizeIs;

TEST(Sha256Test, DigestsTheStandardsExamples) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits in the first padded block.
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// Answers kept in memory, as the quote store keeps them between runs.
class MemoryKeptAnswers : public KeptAnswers {
 public:
  std::optional<std::string> Find(const std::string& key) override {
    std::lock_guard lock(mutex_);
    const auto found = answers_.find(key);
    if (found == answers_.end()) return std::nullopt;
    return found->second;
  }
  void Keep(const std::string& key, const std::string& answer) override {
    std::lock_guard lock(mutex_);
    answers_[key] = answer;
  }
  std::map<std::string, std::string> Answers() {
    std::lock_guard lock(mutex_);
    return answers_;
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> answers_;
};

// A box of 1 kg without additional services, SEDEX: every field has a value to change.
ParcelQuery BaseQuery() {
  return {.service_codes = "03220",
          .origin_cep = "01310100",
          .destination_cep = "20040002",
          .weight_kg = "1",
          .format = 1,
          .dimensions = {.length = 20, .height = 10, .width = 15, .diameter = 0},
          .own_hand = "N",
          .declared_value = 0,
          .receipt_notice = "N",
          .posting_date = std::nullopt};
}

// A REST service that is never reached: its identities come from its settings and the
// additional services already known.
struct RestSide {
  explicit RestSide(RestSettings settings = Settings()) {
    auto services = MakeMemoryAdditionalServicesStore();
    services->Keep(settings.base_url, "03220", {"019", {}});
    services->Keep(settings.base_url, "03298", {"064", {"016"}});
    service = std::make_unique<RestService>(settings, MakeRestSharedState(settings, services));
  }
  static RestSettings Settings() {
    RestSettings settings;
    settings.base_url = "http://127.0.0.1:9";
    settings.user = "sim";
    settings.postcard = "0000000000";
    settings.contract = "9912345678";
    settings.dr = "20";
    return settings;
  }
  std::string Text(const ParcelQuery& query) const {
    const auto identities = service->QueryIdentity(query);
    EXPECT_THAT(identities, SizeIs(1));
    return identities.empty() ? std::string() : identities[0].text;
  }
  std::unique_ptr<RestService> service;
};

// A SOAP proxy with a configured endpoint that is never reached.
struct SoapSide {
  SoapSide() {
    ProxySettings settings;
    settings.URL = "http://127.0.0.1:9/calculador/CalcPrecoPrazo.asmx";
    proxy = std::make_unique<ServiceProxy>(settings);
  }
  std::string Text(const ParcelQuery& query) const {
    const auto identities = proxy->QueryIdentity(query);
    EXPECT_THAT(identities, SizeIs(1));
    return identities.empty() ? std::string() : identities[0].text;
  }
  std::unique_ptr<ServiceProxy> proxy;
};

// One change of one field of the query (named by its contract parameter), and whether
// each back end then sends another request.
struct FieldChange {
  const char* parameter;
  const char* change;
  std::function<void(ParcelQuery&)> apply;
  bool rest_sends_another;
  bool soap_sends_another;
};

const FieldChange kFieldChanges[] = {
    {"nCdServico", "another product", [](ParcelQuery& q) { q.service_codes = "03298"; }, true,
     true},
    {"nCdServico", "the code without its leading zero (REST pads it)",
     [](ParcelQuery& q) { q.service_codes = "3220"; }, false, true},
    {"sCepOrigem", "another CEP", [](ParcelQuery& q) { q.origin_cep = "01310200"; }, true, true},
    {"sCepOrigem", "blanks around it (REST trims them)",
     [](ParcelQuery& q) { q.origin_cep = " 01310100 "; }, false, true},
    {"sCepDestino", "another CEP", [](ParcelQuery& q) { q.destination_cep = "20040003"; }, true,
     true},
    {"nVlPeso", "another weight", [](ParcelQuery& q) { q.weight_kg = "1,5"; }, true, true},
    {"nVlPeso", "a gram more, below a double's precision (REST sends 1001 g)",
     [](ParcelQuery& q) { q.weight_kg = "1.0000000000000001"; }, true, true},
    {"nVlPeso", "the same grams written otherwise (REST sends grams)",
     [](ParcelQuery& q) { q.weight_kg = "1,000"; }, false, true},
    {"nVlPeso", "an exponent (SOAP posts the text; REST takes no such weight)",
     [](ParcelQuery& q) { q.weight_kg = "1e0"; }, true, true},
    {"nCdFormato", "an envelope", [](ParcelQuery& q) { q.format = 3; }, true, true},
    {"nVlComprimento", "a centimetre more", [](ParcelQuery& q) { q.dimensions.length = 21; }, true,
     true},
    {"nVlComprimento", "less, within REST's rounding up to whole centimetres",
     [](ParcelQuery& q) { q.dimensions.length = 19.5; }, false, true},
    {"nVlComprimento", "beyond the 15 digits SOAP writes",
     [](ParcelQuery& q) { q.dimensions.length = 20.000000000000004; }, false, false},
    {"nVlAltura", "a centimetre more", [](ParcelQuery& q) { q.dimensions.height = 11; }, true,
     true},
    {"nVlAltura", "less, within REST's rounding", [](ParcelQuery& q) { q.dimensions.height = 9.2; },
     false, true},
    {"nVlLargura", "a centimetre more", [](ParcelQuery& q) { q.dimensions.width = 16; }, true,
     true},
    {"nVlLargura", "less, within REST's rounding",
     [](ParcelQuery& q) { q.dimensions.width = 14.01; }, false, true},
    {"nVlDiametro", "a diameter (REST sends none for a box)",
     [](ParcelQuery& q) { q.dimensions.diameter = 5; }, false, true},
    {"sCdMaoPropria", "own hand", [](ParcelQuery& q) { q.own_hand = "S"; }, true, true},
    {"sCdMaoPropria", "no in lower case (REST sends no service either way)",
     [](ParcelQuery& q) { q.own_hand = "n"; }, false, true},
    {"nVlValorDeclarado", "a declared value", [](ParcelQuery& q) { q.declared_value = 100; }, true,
     true},
    {"sCdAvisoRecebimento", "receipt notice", [](ParcelQuery& q) { q.receipt_notice = "S"; }, true,
     true},
    {"sCdAvisoRecebimento", "empty for no (REST sends no service either way)",
     [](ParcelQuery& q) { q.receipt_notice = ""; }, false, true},
    {"sDtCalculo", "a posting date (another SOAP operation; REST sends nothing)",
     [](ParcelQuery& q) { q.posting_date = "16/12/2026"; }, true, true},
    {"strDataCalculo", "a posting date", [](ParcelQuery& q) { q.posting_date = "16/12/2026"; },
     true, true},
};

TEST(QueryIdentityTest, EveryFieldSentChangesTheIdentityAndOnlyThoseSent) {
  // Every field of the typed query is in the table, with a change that each back end
  // sends: a field added to the query without a row here fails this test.
  ParcelQuery dated = BaseQuery();
  dated.posting_date = "01/01/2027";
  std::set<std::string> parameters;
  std::istringstream lines(CanonicalQueryText(dated));
  for (std::string line; std::getline(lines, line);)
    parameters.insert(line.substr(0, line.find('=')));
  std::set<std::string> sent_by_rest, sent_by_soap;
  for (const FieldChange& change : kFieldChanges) {
    EXPECT_TRUE(parameters.count(change.parameter)) << change.parameter;
    if (change.rest_sends_another) sent_by_rest.insert(change.parameter);
    if (change.soap_sends_another) sent_by_soap.insert(change.parameter);
  }
  EXPECT_EQ(sent_by_soap, parameters);
  std::set<std::string> rest_expected = parameters;
  rest_expected.erase("nVlDiametro");  // a box has none; a roll's is sent (below)
  EXPECT_EQ(sent_by_rest, rest_expected);

  const RestSide rest;
  const SoapSide soap;
  const std::string rest_base = rest.Text(BaseQuery());
  const std::string soap_base = soap.Text(BaseQuery());
  EXPECT_EQ(rest.Text(BaseQuery()), rest_base) << "the same query, the same identity";
  EXPECT_EQ(soap.Text(BaseQuery()), soap_base);
  for (const FieldChange& change : kFieldChanges) {
    SCOPED_TRACE(std::string(change.parameter) + ": " + change.change);
    ParcelQuery changed = BaseQuery();
    change.apply(changed);
    EXPECT_EQ(rest.Text(changed) != rest_base, change.rest_sends_another);
    EXPECT_EQ(soap.Text(changed) != soap_base, change.soap_sends_another);
  }

  // A roll sends its diameter, rounded up as the other sizes.
  ParcelQuery roll = BaseQuery();
  roll.format = 2;
  roll.dimensions.diameter = 5;
  ParcelQuery wider = roll;
  wider.dimensions.diameter = 6;
  ParcelQuery within = roll;
  within.dimensions.diameter = 4.5;
  EXPECT_NE(rest.Text(wider), rest.Text(roll));
  EXPECT_EQ(rest.Text(within), rest.Text(roll));
}

TEST(QueryIdentityTest, RestNamesTheServiceTheContractAndTheItemAsItGoesOut) {
  const std::string base = RestSide().Text(BaseQuery());
  // What the service's settings send.
  const std::vector<std::pair<const char*, std::function<void(RestSettings&)>>> settings = {
      {"another DR (the service refuses DR 10 for this contract)",
       [](RestSettings& s) { s.dr = "10"; }},
      {"another contract", [](RestSettings& s) { s.contract = "9912208555"; }},
      {"another postcard", [](RestSettings& s) { s.postcard = "0000000001"; }},
      {"another environment", [](RestSettings& s) { s.base_url = "http://127.0.0.1:10"; }},
  };
  for (const auto& [what, change] : settings) {
    SCOPED_TRACE(what);
    RestSettings changed = RestSide::Settings();
    change(changed);
    EXPECT_NE(RestSide(changed).Text(BaseQuery()), base);
  }
  RestSettings other_user = RestSide::Settings();
  other_user.user = "another";  // the user is not sent with the item
  EXPECT_EQ(RestSide(other_user).Text(BaseQuery()), base);

  // An item is the same request alone in a GET and among others in a batch POST.
  ParcelQuery two = BaseQuery();
  two.service_codes = "03298, 3220";
  const auto identities = RestSide().service->QueryIdentity(two);
  ASSERT_THAT(identities, SizeIs(2));
  EXPECT_EQ(identities[0].product, "03298");
  EXPECT_EQ(identities[1].product, "03220");
  EXPECT_EQ(identities[1].text, base);
  // With the mandatory service the API lists for the product, as it is sent.
  EXPECT_THAT(identities[0].text, HasSubstr("\"016\""));
}

TEST(QueryIdentityTest, RestTakesTheContractOfTheTokenAsKeptAndNeverMatchesWithoutIt) {
  RestSettings settings = RestSide::Settings();
  settings.contract.clear();
  settings.dr.clear();
  // Nothing known of the token: two identities of the same query differ, and differ
  // from any other run's.
  const RestSide unknown(settings);
  EXPECT_NE(unknown.Text(BaseQuery()), unknown.Text(BaseQuery()));

  // The contract and DR a token named, kept by an earlier run.
  auto kept = std::make_shared<MemoryKeptAnswers>();
  settings.kept_answers = kept;
  RestSettings with_contract = RestSide::Settings();
  {
    const RestSide nothing_kept(settings);
    EXPECT_THAT(nothing_kept.Text(BaseQuery()), HasSubstr("unknown"));
  }
  // What Effective keeps, written as it writes it: the key holds the base URL, user and
  // postcard.
  kept->Keep("rest-account|" + std::to_string(settings.base_url.size()) + ':' + settings.base_url +
                 '|' + std::to_string(settings.user.size()) + ':' + settings.user + '|' +
                 std::to_string(settings.postcard.size()) + ':' + settings.postcard + '|',
             "10:991234567820");
  const RestSide known(settings);
  EXPECT_EQ(known.Text(BaseQuery()), known.Text(BaseQuery()));
  EXPECT_EQ(known.Text(BaseQuery()), RestSide(with_contract).Text(BaseQuery()));
}

TEST(QueryIdentityTest, RestWithoutTheAdditionalServicesOfAProductNeverMatches) {
  RestSettings settings = RestSide::Settings();
  RestService service(settings, MakeRestSharedState(settings, MakeMemoryAdditionalServicesStore()));
  const auto first = service.QueryIdentity(BaseQuery());
  const auto second = service.QueryIdentity(BaseQuery());
  ASSERT_THAT(first, SizeIs(1));
  ASSERT_THAT(second, SizeIs(1));
  EXPECT_NE(first[0].text, second[0].text);
  EXPECT_EQ(first[0].product, "03220");
}

// A folder of its own, made the current one while it lives.
class InFolder {
 public:
  explicit InFolder(const std::filesystem::path& folder)
      : before_(std::filesystem::current_path()) {
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

std::filesystem::path FreshFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "identity-XXXXXX").string();
  const char* made = ::mkdtemp(pattern.data());
  return made ? std::filesystem::path(made) : std::filesystem::path();
}

std::string DescribedIdentity(const ProxySettings& settings, const ParcelQuery& query,
                              std::shared_ptr<KeptAnswers> kept = nullptr) {
  ServiceProxy proxy(settings);
  proxy.SetKeptAnswers(std::move(kept));
  const auto identities = proxy.QueryIdentity(query);
  EXPECT_THAT(identities, SizeIs(1));
  return identities.empty() ? std::string() : identities[0].text;
}

TEST(QueryIdentityTest, SoapNamesTheDescriptionFileByItsPathAndBytes) {
  const std::filesystem::path root = FreshFolder();
  const auto write = [](const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  };
  std::filesystem::create_directories(root / "a");
  std::filesystem::create_directories(root / "b");
  write(root / "a" / "desc.wsdl", "<definitions>endpoint a</definitions>");
  write(root / "b" / "desc.wsdl", "<definitions>endpoint b</definitions>");
  ProxySettings settings;
  settings.WSDLLocation = "desc.wsdl";  // as typed, in either folder
  std::string in_a, in_b;
  {
    const InFolder folder(root / "a");
    in_a = DescribedIdentity(settings, BaseQuery());
  }
  {
    const InFolder folder(root / "b");
    in_b = DescribedIdentity(settings, BaseQuery());
  }
  EXPECT_NE(in_a, in_b);
  EXPECT_THAT(in_a, HasSubstr((root / "a" / "desc.wsdl").string()));
  EXPECT_THAT(in_a, HasSubstr(Sha256Hex("<definitions>endpoint a</definitions>")));
  // The same path, other bytes: another identity.
  {
    const InFolder folder(root / "a");
    write(root / "a" / "desc.wsdl", "<definitions>endpoint b</definitions>");
    EXPECT_NE(DescribedIdentity(settings, BaseQuery()), in_a);
  }
  // A file that cannot be read names no request.
  settings.WSDLLocation = (root / "missing.wsdl").string();
  EXPECT_NE(DescribedIdentity(settings, BaseQuery()), DescribedIdentity(settings, BaseQuery()));
}

TEST(QueryIdentityTest, SoapNamesADescriptionAtAWebLocationByTheEndpointKeptForIt) {
  ProxySettings settings;
  settings.WSDLLocation = "http://127.0.0.1:9/calculador/CalcPrecoPrazo.asmx?WSDL";
  // Never loaded, nothing kept: the endpoint is unknown, and the identity matches nothing.
  EXPECT_NE(DescribedIdentity(settings, BaseQuery()), DescribedIdentity(settings, BaseQuery()));

  auto kept = std::make_shared<MemoryKeptAnswers>();
  const std::string key = "soap-endpoint|" + std::to_string(settings.WSDLLocation.size()) + ':' +
                          settings.WSDLLocation + "|16:CalcPrecoPrazoWS|20:CalcPrecoPrazoWSSoap|";
  kept->Keep(key, "http://127.0.0.1:9/a.asmx");
  const std::string at_a = DescribedIdentity(settings, BaseQuery(), kept);
  EXPECT_EQ(DescribedIdentity(settings, BaseQuery(), kept), at_a);
  EXPECT_THAT(at_a, HasSubstr("http://127.0.0.1:9/a.asmx"));
  kept->Keep(key, "http://127.0.0.1:9/b.asmx");
  EXPECT_NE(DescribedIdentity(settings, BaseQuery(), kept), at_a);
}

}  // namespace
}  // namespace consulta
