/*
 * Start-up steps: the contract is registered under the installation's namespace, then the
 * application is named from its executable path, given its icon and desktop id, and Qt's
 * Portuguese texts are installed.
 */
#include "startup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "app_icon.h"
#include "consulta/installation_settings.h"
#include "consulta/presentation/app_title.h"
#include "consulta/registry.h"

namespace consulta {

void RegisterContractAtStart() { RegisterCalcPrecoPrazoContract(InstallationServiceNamespace()); }

void InitialiseApplication(QApplication& application) {
  application.setApplicationName(QString::fromStdString(
      ApplicationTitle(QCoreApplication::applicationFilePath().toStdString())));
  application.setWindowIcon(ApplicationIcon());
  // Matches the running window to its desktop entry (the Wayland app id, for one).
  QGuiApplication::setDesktopFileName(DesktopId());
  InstallQtTranslations(application, QLocale::system());
}

bool InstallQtTranslations(QApplication& application, const QLocale& locale) {
  // Only the language is checked, so any Portuguese locale gets the pt_BR texts.
  if (locale.language() != QLocale::Portuguese) return false;
  // The application owns the translator. On a failed load or install it is deleted, so nothing is
  // left installed.
  auto* translator = new QTranslator(&application);
  if (!translator->load(QStringLiteral("qtbase_pt_BR"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

}  // namespace consulta
