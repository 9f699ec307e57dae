#include "failure_display.h"

#include <QCoreApplication>

#include "consulta/app/control_escapes.h"
#include "consulta/app/failure_message.h"
#include "consulta/errors.h"

namespace consulta {

void ShowCurrentFailure(const WindowSeams& seams, QWidget* owner) {
  std::string message;
  try {
    throw;
  } catch (const EAbort&) {
    return;
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "Unknown failure";
  }
  seams.message_box(owner, QCoreApplication::applicationName(),
                    QString::fromStdString(EscapeControlCharacters(FailureBoxText(message))));
}

}  // namespace consulta
