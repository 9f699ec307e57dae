/*
 * Turns the exception being handled into what the user sees. An EAbort ends silently, a refused
 * login gets fixed advice, any other exception shows its what() text and an unknown one a stock
 * text, all through the message_box seam.
 */
#include "failure_display.h"

#include <QCoreApplication>

#include "consulta/errors.h"
#include "consulta/presentation/control_escapes.h"
#include "consulta/presentation/failure_message.h"

namespace consulta {

void ShowCurrentFailure(const WindowSeams& seams, QWidget* owner) {
  std::string message;
  try {
    // Rethrows the failure being handled so that the catch clauses below can pick its text.
    throw;
  } catch (const EAbort&) {
    return;
  } catch (const ELoginRejected&) {
    message =
        "A API REST recusou o login. Confira em Configurar… o Usuário, o Código de acesso (ou a "
        "variável CONSULTA_CODIGO_ACESSO, quando definida) e o Cartão de postagem";
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
    message = "Unknown failure";
  }
  seams.message_box(owner, QCoreApplication::applicationName(),
                    QString::fromStdString(EscapeControlCharacters(FailureBoxText(message))));
}

}  // namespace consulta
