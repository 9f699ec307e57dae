// "Configurações": which back end the window asks and, for the REST API, the
// environment, the contract customer's login and the contract's products. OK saves the
// access code in the credential store (in memory only when the system has none); the
// caller keeps the other settings.
#pragma once

#include <QDialog>
#include <functional>
#include <vector>

#include "backend_settings.h"
#include "consulta/credential_store.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QDialogButtonBox;
class QGroupBox;
class QPushButton;

namespace consulta {

class SettingsDialog : public QDialog {
  Q_OBJECT

 public:
  SettingsDialog(const BackendChoice& settings, FallbackCredentialStore& store,
                 QWidget* parent = nullptr);

  // The settings as the controls hold them.
  BackendChoice Settings() const;

  // Checks the REST settings and saves the access code; stays open, saying why, when a
  // setting is missing or the code could not be kept in the system's store.
  void accept() override;
  // Adds a group of other settings above the notice (the quote store's); its complaint,
  // when not empty, keeps the dialog open.
  void AddSection(QWidget* section, std::function<QString()> complaint);

  QComboBox* cbApi;
  QComboBox* cbAmbiente;
  QLineEdit* eUrl;
  QLineEdit* eUsuario;
  QLineEdit* eCodigoAcesso;
  QLineEdit* eCartao;
  QLineEdit* eContrato;
  QLineEdit* eDR;
  QPlainTextEdit* mProdutos;
  QPushButton* btnServicosContrato;  // fills mProdutos with the contract's services
  QLabel* lblAviso;                  // where the store's absence or a missing setting is told
  QDialogButtonBox* buttons;

 private:
  void UpdateEnabled();
  // Asks the REST API for the contract's services with the settings and the code as
  // typed, and puts them in mProdutos (the user may still edit them).
  void FillProductsFromContract();
  void ShowStoreState();
  std::string CodeKey() const;

  FallbackCredentialStore& store_;
  QGroupBox* rest_group_;
  std::vector<std::function<QString()>> section_complaints_;
};

}  // namespace consulta
