/*
 * Moves a BackendChoice between QSettings and memory, and checks its REST fields before they are
 * used. LoadBackendSettings reads each key and keeps the value of a default-constructed
 * BackendChoice wherever a key is missing or not recognised. SaveBackendSettings writes every key
 * back and syncs. The environment is stored as a name from EnvironmentName, so loading compares
 * the stored text against that same function's output. RestSettingsProblems inspects a loaded or
 * edited choice and returns one entry per problem, in field order, for the dialog to show beside
 * the field.
 */
#include "backend_settings.h"

#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

namespace consulta {

namespace {

// Keys and stored values. The access code has none on purpose.
constexpr char kApiKey[] = "backend/api";
// Holds one of the three names EnvironmentName gives, not the enum's number.
constexpr char kEnvironmentKey[] = "rest/environment";
constexpr char kUrlKey[] = "rest/url";
constexpr char kUserKey[] = "rest/user";
constexpr char kPostcardKey[] = "rest/postcard";
constexpr char kContractKey[] = "rest/contract";
constexpr char kDrKey[] = "rest/dr";
constexpr char kProductsKey[] = "rest/products";

// Production leaves the switch and reaches the return below it, so every enum value gets a name.
// When loading, any other stored text, including a missing key, leaves the default environment in
// place.
QString EnvironmentName(RestEnvironment environment) {
  switch (environment) {
    case RestEnvironment::Homologation:
      return QStringLiteral("homologation");
    case RestEnvironment::Other:
      return QStringLiteral("other");
    case RestEnvironment::Production:
      break;
  }
  return QStringLiteral("production");
}

// Matches five ASCII digits at the start, followed by either nothing or a space and any text.
// "03220 SEDEX" and "03220" match; "3220 SEDEX" and "03220-SEDEX" do not. The pattern is built
// once and shared by every call.
const QRegularExpression& ProductItemPattern() {
  static const QRegularExpression pattern(QStringLiteral("^[0-9]{5}( .*)?$"));
  return pattern;
}

// A saved text as the dialog would give it.
std::string TrimmedText(const QSettings& settings, const char* key) {
  // A missing key gives an empty string here.
  return settings.value(key).toString().trimmed().toStdString();
}

// An empty text and a text of spaces alone both count as blank.
bool Blank(const std::string& text) { return QString::fromStdString(text).trimmed().isEmpty(); }

}  // namespace

QStringList ProductItems(const std::vector<std::string>& products) {
  QStringList items;
  for (const std::string& product : products) items << QString::fromStdString(product);
  return items;
}

std::vector<std::string> ProductTexts(const QStringList& items) {
  std::vector<std::string> products;
  for (const QString& item : items) products.push_back(item.toStdString());
  return products;
}

// Each field starts from a default-constructed BackendChoice and is overwritten only when its key
// gives something. An api name that BackendApiNamed does not recognise falls back to Soap.
// Products are replaced only when their key exists, so an absent key keeps the default list, while
// a saved empty list replaces it with none.
BackendChoice LoadBackendSettings(QSettings& settings) {
  BackendChoice backend;
  backend.api =
      BackendApiNamed(settings.value(kApiKey).toString().toStdString()).value_or(BackendApi::Soap);
  const QString environment = settings.value(kEnvironmentKey).toString();
  if (environment == EnvironmentName(RestEnvironment::Homologation)) {
    backend.environment = RestEnvironment::Homologation;
  } else if (environment == EnvironmentName(RestEnvironment::Other)) {
    backend.environment = RestEnvironment::Other;
  }
  backend.other_url = TrimmedText(settings, kUrlKey);
  backend.user = TrimmedText(settings, kUserKey);
  backend.postcard = TrimmedText(settings, kPostcardKey);
  backend.contract = TrimmedText(settings, kContractKey);
  backend.dr = TrimmedText(settings, kDrKey);
  if (settings.contains(kProductsKey)) {
    backend.products = ProductTexts(settings.value(kProductsKey).toStringList());
  }
  return backend;
}

// Writes every key, products as a string list, then syncs so the values reach storage before
// returning.
void SaveBackendSettings(QSettings& settings, const BackendChoice& backend) {
  const std::string_view api = BackendApiName(backend.api);
  // Takes the length explicitly because a string_view need not end in a null.
  settings.setValue(kApiKey, QString::fromUtf8(api.data(), static_cast<qsizetype>(api.size())));
  settings.setValue(kEnvironmentKey, EnvironmentName(backend.environment));
  settings.setValue(kUrlKey, QString::fromStdString(backend.other_url));
  settings.setValue(kUserKey, QString::fromStdString(backend.user));
  settings.setValue(kPostcardKey, QString::fromStdString(backend.postcard));
  settings.setValue(kContractKey, QString::fromStdString(backend.contract));
  settings.setValue(kDrKey, QString::fromStdString(backend.dr));
  settings.setValue(kProductsKey, ProductItems(backend.products));
  settings.sync();
}

// The checks are independent of one another, so one choice can yield several problems, several of
// them for Products.
std::vector<RestSettingsProblem> RestSettingsProblems(const BackendChoice& backend) {
  std::vector<RestSettingsProblem> problems;
  const auto add = [&problems](RestField field, QString text) {
    problems.push_back({field, std::move(text)});
  };
  if (backend.environment == RestEnvironment::Other) {
    // Only the Other environment is checked here. The URL is parsed strictly and needs to be
    // valid, to use the http or https scheme and to have a non-empty host; a text without a scheme
    // fails.
    const QUrl url(QString::fromStdString(RestBaseUrl(backend)).trimmed(), QUrl::StrictMode);
    const bool web =
        url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || !web || url.host().isEmpty()) {
      add(RestField::Url, QStringLiteral("Informe um endereço http:// ou https:// válido."));
    }
  }
  if (Blank(backend.user)) add(RestField::User, QStringLiteral("Informe o Usuário."));
  if (Blank(backend.postcard)) {
    add(RestField::Postcard, QStringLiteral("Informe o Cartão de postagem."));
  }
  // The DR is required only once a contract is given; with a blank contract the DR may also be
  // blank.
  if (!Blank(backend.contract) && Blank(backend.dr)) {
    add(RestField::Dr, QStringLiteral("Com um Contrato, informe também a DR."));
  }
  // An empty list gives one problem here and none from the loop below. A non-empty list gives one
  // problem per non-matching item: ["03220 SEDEX", "SEDEX"] yields a single problem, which quotes
  // "SEDEX".
  if (backend.products.empty()) {
    add(RestField::Products, QStringLiteral("Informe ao menos um produto."));
  }
  for (const QString& item : ProductItems(backend.products)) {
    if (!ProductItemPattern().match(item).hasMatch()) {
      add(RestField::Products,
          QStringLiteral("Produto \"%1\": comece pelo código de 5 dígitos (ex.: 03220 SEDEX).")
              .arg(item));
    }
  }
  return problems;
}

}  // namespace consulta
