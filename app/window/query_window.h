// The query window TForm1: the inputs of a price-and-deadline query on the top panel,
// the result log below it, and the service HR1 that the query calls: the SOAP proxy,
// or the REST API when the settings ask for it.
#pragma once

#include <QWidget>
#include <memory>
#include <optional>
#include <string>

#include "backend_settings.h"
#include "cep_edit.h"
#include "consulta/contract.h"
#include "consulta/credential_store.h"
#include "consulta/presentation/query_inputs.h"
#include "consulta/proxy.h"
#include "window_quote_store.h"
#include "window_seams.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace consulta {

class DialogCredentialsPrompt;

inline constexpr char kWindowCaption[] = "Consulta Prazo e Preço dos Correios Sedex / PAC";

// Hands the credential store's warning, given on whichever thread asked the store, to the
// window's thread: a queued signal, dropped when the window has gone. Lives as long as the
// store that warns through it.
class StoreWarningRelay : public QObject {
  Q_OBJECT

 signals:
  void Warned(const QString& words);
};

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The program's window: HR1 is a service proxy with these settings, asking for
  // credentials through the window's dialog, or the REST API when the saved settings
  // choose it.
  explicit TForm1(ProxySettings settings, WindowSeams seams = SystemSeams(),
                  QWidget* parent = nullptr);
  // A window that calls the given service whatever the settings say (tests pass fakes).
  TForm1(std::unique_ptr<CalcPrecoPrazoWSSoap> service, WindowSeams seams,
         QWidget* parent = nullptr);
  ~TForm1() override;

  // The query action of btnConsultar. It catches nothing: a failure leaves it at once,
  // with the lines written so far left in the log.
  void btnConsultarClick(QObject* sender);

  // Appends one line after the last one of the result log.
  void AppendLogLine(const std::string& line);
  const WindowSeams& Seams() const { return seams_; }

  // Opens "Configurações"; OK saves the settings and switches the back end.
  void btnConfigurarClick();
  const BackendChoice& Backend() const { return backend_; }

  // Opens "Histórico"; "Repetir" loads the chosen query into the form.
  void btnHistoricoClick();
  // Opens "Comparar serviços" for every service of CbServico with the form's inputs,
  // asked through a back end of its own; invalid inputs fail as the query would.
  void btnCompararClick();

  // Loads a query into the form's controls.
  void LoadQuery(const ParcelQuery& query);
  // The quote store, as the settings under cotacoes/ choose it.
  WindowQuoteStore& QuoteStore() { return *quote_store_; }

  QFrame* Panel1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QLabel* Label10;
  QLabel* Label11;
  QLabel* Label12;
  QLabel* Label13;
  QLabel* Label14;
  QLabel* Label15;
  QComboBox* CbServico;
  CepEdit* CepOrigem;
  CepEdit* CepDestino;
  QLineEdit* EPeso;
  QComboBox* CbFormato;
  QLineEdit* ecomprimento;
  QLineEdit* ealtura;
  QLineEdit* elargura;
  QLineEdit* ediametro;
  QComboBox* cbMaoPropria;
  QLineEdit* eValorDeclarado;
  QComboBox* cbAvisoRecebimento;
  QPushButton* btnConsultar;
  QLabel* lblServico;  // the active back end
  QPushButton* btnConfigurar;
  QPushButton* btnHistorico;
  QPushButton* btnComparar;  // under the back end's label
  QPlainTextEdit* Memo1;

 private:
  void BuildLayout();
  std::string Timestamp() const;
  // The form's inputs as the query reads them; in REST mode the postal codes as their
  // digits (EConvertError when one is not 8 digits).
  QueryInputs FormInputs() const;
  // Shows the back end in the label and CbServico and, for the program's window,
  // replaces HR1 (the REST client is made at the first query).
  void ApplyBackend(const BackendChoice& backend);
  // The service a query calls; in REST mode made here, with the access code.
  CalcPrecoPrazoWSSoap& Service();
  // What HR1 is made of for the current back end.
  BackendParts ServiceParts();
  // Where the SOAP service's description is: the program's settings, or the location of
  // the proxy a window was given; empty for any other service.
  std::string SoapLocation() const;
  std::string RestAccessCode();
  // What the query is asked of, as the quote store keys it.
  store::QuoteContext QuoteContext() const;

  WindowSeams seams_;
  std::optional<ProxySettings> soap_settings_;  // the program's window only
  BackendChoice backend_;
  // Where the store's warning goes; before the store, which holds it.
  std::shared_ptr<StoreWarningRelay> store_warnings_;
  // Shared with the token keepings of the services it makes, which may outlive the window.
  std::shared_ptr<FallbackCredentialStore> codes_;
  std::unique_ptr<DialogCredentialsPrompt> credentials_prompt_;
  std::unique_ptr<WindowQuoteStore> quote_store_;
  // REST: what the window's service and its comparisons' share (one token client); made
  // with the first of them, dropped when the back end's settings change.
  std::shared_ptr<RestSharedState> rest_shared_;

 public:
  // The service proxy. Declared after the prompt it may use, so it goes first.
  std::unique_ptr<CalcPrecoPrazoWSSoap> HR1;
};

}  // namespace consulta
