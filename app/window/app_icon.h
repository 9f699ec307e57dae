// The identity of the window on the desktop: its desktop entry's name and its icon, the
// one installed in the desktop's icon theme (packaging/icons).
#pragma once

#include <QIcon>
#include <QString>

namespace consulta {

// The desktop entry's name without ".desktop"; also the icon's name in the theme.
QString DesktopId();
// The icon of the window and the application.
QIcon ApplicationIcon();

}  // namespace consulta
