// "Configurações": which back end the window asks and, for the REST API, the
// environment, the contract customer's login and the contract's products. OK saves the
// access code in the credential store (in memory only when the system has none); the
// caller keeps the other settings. Every problem of the settings is told at once, under
// its field.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "backend_settings.h"
#include "consulta/credential_store.h"
#include "field_problems.h"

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
  // `soap_location`: where the SOAP service's description is, to name the SOAP back end.
  SettingsDialog(const BackendChoice& settings, FallbackCredentialStore& store,
                 QWidget* parent = nullptr, std::string soap_location = {});

  // The settings as the controls hold them.
  BackendChoice Settings() const;

  // Checks the REST settings and saves the access code; stays open, saying why, when a
  // setting is missing or the code could not be kept in the system's store.
  void accept() override;
  // Adds a group of other settings above the notice (the quote store's); its complaint,
  // when not empty, keeps the dialog open (the group tells its problems itself).
  void AddSection(QWidget* section, std::function<QString()> complaint);
  // The problems told under a field of the REST settings; empty when none.
  QString ProblemFor(const QWidget* field) const { return problems_.ToldFor(field); }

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
  QLabel* lblConexao;       // the back end as the controls choose it, named as the window does
  QLabel* lblCodigoOrigem;  // shown when the access code comes from the variable instead
  QLabel* lblCofre;         // shown in REST mode when the system has no credential store
  QLabel* lblAviso;         // what keeps the dialog open, or what the last action did
  QDialogButtonBox* buttons;

 private:
  void UpdateEnabled();
  // Asks the REST API for the contract's services with the settings and the code as
  // typed, and puts them in mProdutos (the user may still edit them).
  void FillProductsFromContract();
  void ShowStoreState();
  std::string CodeKey() const;
  const QWidget* FieldOf(RestField field) const;

  FallbackCredentialStore& store_;
  std::string soap_location_;
  FieldProblems problems_;
  QGroupBox* rest_group_;
  std::vector<std::function<QString()>> section_complaints_;
};

}  // namespace consulta
