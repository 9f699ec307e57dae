#include "startup.h"

#include <QApplication>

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
}

}  // namespace consulta
