#include "app_icon.h"

#include <QString>

// The resources of app_icon.qrc live in a static library: nothing would pull them into the
// program unless they are initialised by name (which only works outside a namespace).
static void InitialiseIconResources() {
  static const bool initialised = [] {
    Q_INIT_RESOURCE(app_icon);
    return true;
  }();
  (void)initialised;
}

namespace consulta {

QString DesktopId() { return QStringLiteral(CONSULTA_APP_ID); }

QIcon ApplicationIcon() {
  InitialiseIconResources();
  // The copy built into the program stands in when the desktop's theme has none, as when
  // the program runs from its build folder.
  QIcon built_in;
  for (int size : {48, 128, 256})
    built_in.addFile(QStringLiteral(":/icons/app-icon-%1.png").arg(size), QSize(size, size));
  return QIcon::fromTheme(DesktopId(), built_in);
}

}  // namespace consulta
