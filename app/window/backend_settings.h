// The back end the window asks, as the settings dialog sets it and QSettings keeps it
// between runs. The REST access code is not part of it: it lives in the credential
// store (or comes from CONSULTA_CODIGO_ACESSO).
#pragma once

#include <QString>
#include <QStringList>
#include <string>

#include "consulta/rest_service.h"

class QSettings;

namespace consulta {

struct BackendSettings {
  enum class Api { kSoap, kRest };
  enum class Environment { kProduction, kHomologation, kOther };

  Api api = Api::kSoap;
  Environment environment = Environment::kProduction;
  QString other_url;  // the base URL when environment is kOther
  QString user;
  QString postcard;
  QString contract;
  QString dr;
  // CbServico's items in REST mode: "code name", code first.
  QStringList products = DefaultProductItems();

  static QStringList DefaultProductItems();
  bool operator==(const BackendSettings&) const = default;
};

// What the settings hold; the defaults (SOAP) where nothing is saved.
BackendSettings LoadBackendSettings(QSettings& settings);
void SaveBackendSettings(QSettings& settings, const BackendSettings& backend);

QString RestBaseUrl(const BackendSettings& backend);
// "Serviço: Calculador SOAP", "Serviço: API REST (homologação)", ...
QString BackendLabelText(const BackendSettings& backend);
// What keeps REST settings from being used, in the dialog's words; empty when nothing.
QString RestSettingsProblem(const BackendSettings& backend);

// The library's settings for a REST query: number texts read with the window's decimal
// separator.
RestSettings MakeRestSettings(const BackendSettings& backend, std::string access_code,
                              const std::string& decimal_separator);

}  // namespace consulta
