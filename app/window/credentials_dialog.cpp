/*
 * Builds the authentication dialog from an AuthDemand and turns its answer into Credentials. The
 * constructor writes a prompt naming the proxy or the server, the address and any realm, above the
 * two fields. DialogCredentialsPrompt::Ask runs the dialog modally over its owner and reads the
 * fields only when the dialog is accepted.
 */
#include "credentials_dialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "consulta/presentation/control_escapes.h"

namespace consulta {

CredentialsDialog::CredentialsDialog(const AuthDemand& demand, QWidget* parent)
    : QDialog(parent), user_name_(new QLineEdit(this)), password_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Autenticação"));
  setModal(true);

  // 407 is HTTP's proxy-authentication status; any other status is attributed to the server
  // itself.
  const QString who =
      demand.status == 407 ? QStringLiteral("O servidor proxy") : QStringLiteral("O servidor");
  // The address and the realm come from the server: shown with their controls escaped.
  QString question = who + QStringLiteral(" pede usuário e senha para ") +
                     QString::fromStdString(EscapeControlCharacters(demand.url));
  // An empty realm leaves out the brackets entirely.
  if (!demand.realm.empty()) {
    question += QStringLiteral(" (") +
                QString::fromStdString(EscapeControlCharacters(demand.realm)) + QStringLiteral(")");
  }
  auto* prompt = new QLabel(question + QStringLiteral("."), this);
  // Plain text, so markup in the escaped address or realm is shown as written rather than
  // rendered.
  prompt->setTextFormat(Qt::PlainText);
  prompt->setWordWrap(true);

  user_name_->setObjectName(QStringLiteral("userName"));
  password_->setObjectName(QStringLiteral("password"));
  password_->setEchoMode(QLineEdit::Password);

  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Usuário:"), user_name_);
  form->addRow(QStringLiteral("Senha:"), password_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(prompt);
  layout->addLayout(form);
  layout->addWidget(buttons);
  user_name_->setFocus();
}

std::optional<Credentials> DialogCredentialsPrompt::Ask(const AuthDemand& demand) {
  CredentialsDialog dialog(demand, owner_);
  // The override pushed here is popped right after exec, whatever the result, so any cursor set
  // before comes back.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  const int result = dialog.exec();
  QApplication::restoreOverrideCursor();
  if (result != QDialog::Accepted) return std::nullopt;
  // Both texts are taken exactly as typed, without trimming.
  return Credentials{dialog.UserName()->text().toStdString(),
                     dialog.Password()->text().toStdString()};
}

}  // namespace consulta
