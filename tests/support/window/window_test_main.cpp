// Runs the window tests headless: a QApplication on the offscreen platform unless a
// platform is chosen, with the application title the program would have.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QDir>
#include <string>

#include "startup.h"

namespace {

// The offscreen platform warns about window hints it cannot pass on; nothing else is hidden.
QtMessageHandler previous_handler = nullptr;

void FilterMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("does not support propagateSizeHints"))) return;
  if (previous_handler != nullptr) previous_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs this binary at build time without CTest's environment.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  if (getenv("XDG_RUNTIME_DIR") == nullptr) {
    std::string dir = (QDir::tempPath() + "/consulta-window-tests-XXXXXX").toStdString();
    if (mkdtemp(dir.data()) != nullptr) setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
  consulta::RegisterContractAtStart();
  previous_handler = qInstallMessageHandler(FilterMessages);
  QApplication application(argc, argv);
  consulta::InitialiseApplication(application);
  return RUN_ALL_TESTS();
}
