#include "backend_settings.h"

#include <QRegularExpression>
#include <QSettings>
#include <QUrl>

namespace consulta {

namespace {

// Keys and stored values. The access code has none on purpose.
constexpr char kApiKey[] = "backend/api";
constexpr char kEnvironmentKey[] = "rest/environment";
constexpr char kUrlKey[] = "rest/url";
constexpr char kUserKey[] = "rest/user";
constexpr char kPostcardKey[] = "rest/postcard";
constexpr char kContractKey[] = "rest/contract";
constexpr char kDrKey[] = "rest/dr";
constexpr char kProductsKey[] = "rest/products";

QString EnvironmentName(BackendSettings::Environment environment) {
  switch (environment) {
    case BackendSettings::Environment::kHomologation:
      return QStringLiteral("homologation");
    case BackendSettings::Environment::kOther:
      return QStringLiteral("other");
    case BackendSettings::Environment::kProduction:
      break;
  }
  return QStringLiteral("production");
}

const QRegularExpression& ProductItemPattern() {
  static const QRegularExpression pattern(QStringLiteral("^[0-9]{5}( .*)?$"));
  return pattern;
}

}  // namespace

QStringList BackendSettings::DefaultProductItems() {
  QStringList items;
  for (const RestProduct& product : DefaultRestProducts()) {
    items << QString::fromStdString(product.code + " " + product.name);
  }
  return items;
}

BackendSettings LoadBackendSettings(QSettings& settings) {
  BackendSettings backend;
  if (settings.value(kApiKey).toString() == QLatin1String("rest")) {
    backend.api = BackendSettings::Api::kRest;
  }
  const QString environment = settings.value(kEnvironmentKey).toString();
  if (environment == EnvironmentName(BackendSettings::Environment::kHomologation)) {
    backend.environment = BackendSettings::Environment::kHomologation;
  } else if (environment == EnvironmentName(BackendSettings::Environment::kOther)) {
    backend.environment = BackendSettings::Environment::kOther;
  }
  backend.other_url = settings.value(kUrlKey).toString();
  backend.user = settings.value(kUserKey).toString();
  backend.postcard = settings.value(kPostcardKey).toString();
  backend.contract = settings.value(kContractKey).toString();
  backend.dr = settings.value(kDrKey).toString();
  if (settings.contains(kProductsKey)) {
    backend.products = settings.value(kProductsKey).toStringList();
  }
  return backend;
}

void SaveBackendSettings(QSettings& settings, const BackendSettings& backend) {
  settings.setValue(kApiKey, backend.api == BackendSettings::Api::kRest ? QStringLiteral("rest")
                                                                        : QStringLiteral("soap"));
  settings.setValue(kEnvironmentKey, EnvironmentName(backend.environment));
  settings.setValue(kUrlKey, backend.other_url);
  settings.setValue(kUserKey, backend.user);
  settings.setValue(kPostcardKey, backend.postcard);
  settings.setValue(kContractKey, backend.contract);
  settings.setValue(kDrKey, backend.dr);
  settings.setValue(kProductsKey, backend.products);
  settings.sync();
}

QString RestBaseUrl(const BackendSettings& backend) {
  switch (backend.environment) {
    case BackendSettings::Environment::kHomologation:
      return QString::fromUtf8(kRestHomologationUrl.data(), kRestHomologationUrl.size());
    case BackendSettings::Environment::kOther:
      return backend.other_url.trimmed();
    case BackendSettings::Environment::kProduction:
      break;
  }
  return QString::fromUtf8(kRestProductionUrl.data(), kRestProductionUrl.size());
}

QString BackendLabelText(const BackendSettings& backend) {
  if (backend.api == BackendSettings::Api::kSoap) return QStringLiteral("Serviço: Calculador SOAP");
  QString where;
  switch (backend.environment) {
    case BackendSettings::Environment::kProduction:
      where = QStringLiteral("produção");
      break;
    case BackendSettings::Environment::kHomologation:
      where = QStringLiteral("homologação");
      break;
    case BackendSettings::Environment::kOther:
      where = RestBaseUrl(backend);
      break;
  }
  return QStringLiteral("Serviço: API REST (%1)").arg(where);
}

QString RestSettingsProblem(const BackendSettings& backend) {
  if (backend.environment == BackendSettings::Environment::kOther) {
    const QUrl url(RestBaseUrl(backend), QUrl::StrictMode);
    const bool web =
        url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    if (!url.isValid() || !web || url.host().isEmpty()) {
      return QStringLiteral("Informe um endereço http:// ou https:// válido.");
    }
  }
  if (backend.user.trimmed().isEmpty()) return QStringLiteral("Informe o Usuário.");
  if (backend.postcard.trimmed().isEmpty()) return QStringLiteral("Informe o Cartão de postagem.");
  if (!backend.contract.trimmed().isEmpty() && backend.dr.trimmed().isEmpty()) {
    return QStringLiteral("Com um Contrato, informe também a DR.");
  }
  if (backend.products.isEmpty()) return QStringLiteral("Informe ao menos um produto.");
  for (const QString& item : backend.products) {
    if (!ProductItemPattern().match(item).hasMatch()) {
      return QStringLiteral("Produto \"%1\": comece pelo código de 5 dígitos (ex.: 03220 SEDEX).")
          .arg(item);
    }
  }
  return {};
}

RestSettings MakeRestSettings(const BackendSettings& backend, std::string access_code,
                              const std::string& decimal_separator) {
  RestSettings settings;
  settings.base_url = RestBaseUrl(backend).toStdString();
  settings.user = backend.user.trimmed().toStdString();
  settings.access_code = std::move(access_code);
  settings.postcard = backend.postcard.trimmed().toStdString();
  settings.contract = backend.contract.trimmed().toStdString();
  settings.dr = backend.dr.trimmed().toStdString();
  settings.decimal_separators = {decimal_separator};
  return settings;
}

}  // namespace consulta
