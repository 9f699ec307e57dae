// The icon of the window and the application, drawn at run time.
#pragma once

#include <QIcon>

namespace consulta {

QIcon ApplicationIcon();

}  // namespace consulta
