// The back end the window asks, as the settings dialog sets it and QSettings keeps it
// between runs, and the checks of its REST settings. The REST access code is not part of
// it: it lives in the credential store (or comes from CONSULTA_CODIGO_ACESSO).
#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

#include "consulta/backend/backend_choice.h"

class QSettings;

namespace consulta {

// What the settings hold; the defaults (SOAP) where nothing is saved. The texts are read
// trimmed, as the dialog saves them.
BackendChoice LoadBackendSettings(QSettings& settings);
void SaveBackendSettings(QSettings& settings, const BackendChoice& backend);

// The settings of the REST API that a problem may concern.
enum class RestField { Url, User, Postcard, Dr, Products };
struct RestSettingsProblem {
  RestField field;
  QString text;  // in the dialog's words
};
// Everything that keeps REST settings from being used, in the order of the fields (one
// problem for each product without its code); empty when nothing.
std::vector<RestSettingsProblem> RestSettingsProblems(const BackendChoice& backend);

// The products between the choice's texts and the window's lists.
QStringList ProductItems(const std::vector<std::string>& products);
std::vector<std::string> ProductTexts(const QStringList& items);

}  // namespace consulta
