// The window's answer to an authentication demand of the service or of a proxy: a
// modal dialog asking for a user name and a masked password, with OK and Cancel.
#pragma once

#include <QDialog>
#include <optional>

#include "consulta/credentials_prompt.h"

class QLineEdit;

namespace consulta {

class CredentialsDialog : public QDialog {
  Q_OBJECT

 public:
  CredentialsDialog(const AuthDemand& demand, QWidget* parent = nullptr);

  QLineEdit* UserName() const { return user_name_; }
  QLineEdit* Password() const { return password_; }

 private:
  QLineEdit* user_name_;
  QLineEdit* password_;
};

// Asks through a CredentialsDialog owned by the given window.
class DialogCredentialsPrompt : public CredentialsPrompt {
 public:
  explicit DialogCredentialsPrompt(QWidget* owner) : owner_(owner) {}
  // OK gives the typed credentials, Cancel nullopt. The normal cursor shows while the
  // dialog is open, even in the middle of a call.
  std::optional<Credentials> Ask(const AuthDemand& demand) override;

 private:
  QWidget* owner_;
};

}  // namespace consulta
