// consulta-prazo: registers the price service's contract, starts the application,
// shows the query window and runs the message loop until the window is closed.
#include <QApplication>

#include "consulta/proxy.h"
#include "query_window.h"
#include "startup.h"

int main(int argc, char** argv) {
  consulta::RegisterContractAtStart();
  QApplication application(argc, argv);
  consulta::InitialiseApplication(application);

  consulta::TForm1 Form1(consulta::InstallationProxySettings());
  Form1.show();
  return application.exec();
}
