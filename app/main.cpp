// consulta-prazo: registers the price service's contract, starts the application with
// its title from the executable's name, shows the query window and runs the message
// loop until the window is closed.
#include <QApplication>

#include "app_icon.h"
#include "consulta/app/app_title.h"
#include "consulta/installation_settings.h"
#include "consulta/proxy.h"
#include "consulta/registry.h"
#include "query_window.h"

int main(int argc, char** argv) {
  consulta::RegisterCalcPrecoPrazoContract(consulta::InstallationServiceNamespace());

  QApplication application(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(
      consulta::ApplicationTitle(QCoreApplication::applicationFilePath().toStdString())));
  QApplication::setWindowIcon(consulta::ApplicationIcon());

  consulta::TForm1 Form1(consulta::InstallationProxySettings());
  Form1.show();
  return application.exec();
}
