/*
 * The "Configurações" dialog fills its controls from a BackendChoice and reads them back through
 * Settings(). It keeps the access code in the credential store under a key made from the REST base
 * URL and user the controls currently hold. Changing the kind, the environment or the URL reruns
 * UpdateEnabled, which renames the connection and refreshes the store notice. accept() collects
 * complaints from added sections and, in REST mode, from RestSettingsProblems, and stays open
 * while any exist; only then does it write or remove the code. FillProductsFromContract asks for
 * the contract's services with the code as typed and does not save it.
 */
#include "settings_dialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <optional>
#include <vector>

#include "consulta/backend/backend_label.h"
#include "consulta/presentation/control_escapes.h"

namespace consulta {

namespace {

// The text is shown as plain text, so error messages and store reasons are never read as markup,
// and word wrap keeps long notices within the dialog's 420-pixel minimum width.
QLabel* MakeNote(QWidget* parent, const char* name) {
  auto* note = new QLabel(parent);
  note->setObjectName(QString::fromLatin1(name));
  note->setTextFormat(Qt::PlainText);
  note->setWordWrap(true);
  return note;
}

QLineEdit* MakeField(QWidget* parent, const char* name, const QString& text) {
  auto* field = new QLineEdit(text, parent);
  field->setObjectName(QString::fromLatin1(name));
  return field;
}

// simplified() trims each line and collapses its inner whitespace, and blank lines are dropped: "
// 40010   SEDEX \n\n" gives the single item "40010 SEDEX".
QStringList NonEmptyLines(const QString& text) {
  QStringList lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QString item = line.simplified();
    if (!item.isEmpty()) lines << item;
  }
  return lines;
}

// The kind's row in cbApi.
int ApiIndex(BackendApi api) {
  switch (api) {
    case BackendApi::Soap:
      return 0;
    case BackendApi::Rest:
      return 1;
  }
  // Reached only for a value outside the enum, which falls back to the SOAP row.
  return 0;
}

}  // namespace

SettingsDialog::SettingsDialog(const BackendChoice& settings, FallbackCredentialStore& store,
                               QWidget* parent, std::string soap_location)
    : QDialog(parent), store_(store), soap_location_(std::move(soap_location)) {
  setObjectName(QStringLiteral("SettingsDialog"));
  setWindowTitle(QStringLiteral("Configurações"));
  setModal(true);

  cbApi = new QComboBox(this);
  cbApi->setObjectName(QStringLiteral("cbApi"));
  // The first row names SOAP the way the window does, from a default BackendChoice and the given
  // location. The rows must stay in ApiIndex's order, because UpdateEnabled and ShowStoreState
  // test for row 1.
  cbApi->addItems({QString::fromStdString(BackendName(BackendChoice{}, soap_location_)),
                   QStringLiteral("API REST com contrato")});
  cbApi->setCurrentIndex(ApiIndex(settings.api));

  rest_group_ = new QGroupBox(QStringLiteral("API REST"), this);
  cbAmbiente = new QComboBox(rest_group_);
  cbAmbiente->setObjectName(QStringLiteral("cbAmbiente"));
  cbAmbiente->addItems({QStringLiteral("Produção"), QStringLiteral("Homologação"),
                        QStringLiteral("Outro endereço")});
  // The enum value is used directly as the row, and Settings() casts the row back, so the three
  // rows must follow RestEnvironment's order.
  cbAmbiente->setCurrentIndex(static_cast<int>(settings.environment));
  eUrl = MakeField(rest_group_, "eUrl", QString::fromStdString(settings.other_url));
  eUrl->setPlaceholderText(QStringLiteral("https://..."));
  eUsuario = MakeField(rest_group_, "eUsuario", QString::fromStdString(settings.user));
  // The field starts empty and is filled from the store only at the end of the constructor.
  eCodigoAcesso = MakeField(rest_group_, "eCodigoAcesso", QString());
  eCodigoAcesso->setEchoMode(QLineEdit::Password);
  eCartao = MakeField(rest_group_, "eCartao", QString::fromStdString(settings.postcard));
  eContrato = MakeField(rest_group_, "eContrato", QString::fromStdString(settings.contract));
  eContrato->setPlaceholderText(QStringLiteral("opcional"));
  eDR = MakeField(rest_group_, "eDR", QString::fromStdString(settings.dr));
  eDR->setPlaceholderText(QStringLiteral("com o contrato"));
  mProdutos =
      new QPlainTextEdit(ProductItems(settings.products).join(QLatin1Char('\n')), rest_group_);
  mProdutos->setObjectName(QStringLiteral("mProdutos"));
  mProdutos->setTabChangesFocus(true);
  // The box is exactly five text lines high.
  mProdutos->setFixedHeight(mProdutos->fontMetrics().lineSpacing() * 5);
  mProdutos->setToolTip(QStringLiteral("Um produto por linha: código de 5 dígitos e nome"));

  auto* rest_form = new QFormLayout(rest_group_);
  rest_form->addRow(QStringLiteral("Ambiente:"), cbAmbiente);
  rest_form->addRow(QStringLiteral("Endereço:"), eUrl);
  rest_form->addRow(QStringLiteral("Usuário:"), eUsuario);
  rest_form->addRow(QStringLiteral("Código de acesso:"), eCodigoAcesso);
  lblCodigoOrigem = MakeNote(rest_group_, "lblCodigoOrigem");
  rest_form->addRow(QString(), lblCodigoOrigem);
  const std::optional<std::string> code_variable = ProcessEnvironment()(kAccessCodeVariable);
  // The note shows only when the variable is set and not empty in the process environment; its
  // text is set either way.
  lblCodigoOrigem->setVisible(code_variable && !code_variable->empty());
  lblCodigoOrigem->setText(
      QStringLiteral("Em uso: o código da variável %1 (o deste campo vale sem ela).")
          .arg(QLatin1String(kAccessCodeVariable)));
  lblCofre = MakeNote(rest_group_, "lblCofre");
  rest_form->addRow(QString(), lblCofre);
  rest_form->addRow(QStringLiteral("Cartão de postagem:"), eCartao);
  rest_form->addRow(QStringLiteral("Contrato:"), eContrato);
  rest_form->addRow(QStringLiteral("DR:"), eDR);
  rest_form->addRow(QStringLiteral("Produtos:"), mProdutos);
  btnServicosContrato =
      new QPushButton(QStringLiteral("Buscar os serviços do contrato"), rest_group_);
  btnServicosContrato->setObjectName(QStringLiteral("btnServicosContrato"));
  rest_form->addRow(QString(), btnServicosContrato);
  connect(btnServicosContrato, &QPushButton::clicked, this, [this] { FillProductsFromContract(); });
  // Every field FieldOf can return gets a problem line under it, where accept() tells
  // RestSettingsProblems. eCodigoAcesso and eContrato get none.
  for (const QWidget* field : {static_cast<QWidget*>(eUrl), static_cast<QWidget*>(eUsuario),
                               static_cast<QWidget*>(eCartao), static_cast<QWidget*>(eDR),
                               static_cast<QWidget*>(mProdutos)})
    problems_.AddLine(rest_form, field);

  lblConexao = MakeNote(this, "lblConexao");
  lblAviso = MakeNote(this, "lblAviso");

  buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* top = new QFormLayout;
  top->addRow(QStringLiteral("Serviço:"), cbApi);
  top->addRow(QString(), lblConexao);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(rest_group_);
  layout->addWidget(lblAviso);
  layout->addWidget(buttons);
  setMinimumWidth(420);

  // These are connected once every control exists. The direct call below then sets the initial
  // enabled state, the connection label and the store notice.
  connect(cbApi, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
  connect(cbAmbiente, &QComboBox::currentIndexChanged, this, [this] { UpdateEnabled(); });
  connect(eUrl, &QLineEdit::textChanged, this, [this] { UpdateEnabled(); });
  UpdateEnabled();

  // The saved code, masked. Reading it also tells whether the system has a store.
  const StoreOutcome saved = store_.Read(CodeKey());
  // With no user typed, the code is not shown even when the read succeeded.
  if (saved.Ok() && !settings.user.empty()) {
    eCodigoAcesso->setText(QString::fromStdString(saved.secret));
  }
  // Called again after the read, so lblCofre shows what the read found out about the store.
  ShowStoreState();
}

// Rebuilt from the controls on each call. The kind is the enum value whose ApiIndex equals the
// current row; if none matches, the default stays. Text fields are trimmed, and products are the
// non-empty simplified lines of mProdutos.
BackendChoice SettingsDialog::Settings() const {
  BackendChoice settings;
  for (BackendApi api : kBackendApis)
    if (ApiIndex(api) == cbApi->currentIndex()) settings.api = api;
  settings.environment = static_cast<RestEnvironment>(cbAmbiente->currentIndex());
  settings.other_url = eUrl->text().trimmed().toStdString();
  settings.user = eUsuario->text().trimmed().toStdString();
  settings.postcard = eCartao->text().trimmed().toStdString();
  settings.contract = eContrato->text().trimmed().toStdString();
  settings.dr = eDR->text().trimmed().toStdString();
  settings.products = ProductTexts(NonEmptyLines(mProdutos->toPlainText()));
  return settings;
}

// The key follows the base URL and user as currently typed. Changing either before OK writes under
// the new key and leaves the old key's entry as it is.
std::string SettingsDialog::CodeKey() const {
  const BackendChoice settings = Settings();
  return AccessCodeKey(RestBaseUrl(settings), settings.user);
}

void SettingsDialog::FillProductsFromContract() {
  const BackendChoice settings = Settings();
  const std::string code = eCodigoAcesso->text().toStdString();
  // All three are needed for the request, so without them only the notice changes.
  if (settings.user.empty() || settings.postcard.empty() || code.empty()) {
    lblAviso->setText(QStringLiteral(
        "Informe o usuário, o código de acesso e o cartão de postagem para buscar os serviços "
        "do contrato."));
    return;
  }
  BackendParts parts;
  parts.access_code = [code] { return std::optional<std::string>(code); };
  try {
    // The wait cursor is restored on success and again in the catch, so a std::exception from the
    // request does not leave it set.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::optional<std::vector<ContractService>> services =
        ListContractServices(settings, parts);
    QApplication::restoreOverrideCursor();
    QStringList lines;
    // An empty optional counts as no services, so mProdutos is cleared and the notice says 0. Two
    // services, "04014 SEDEX" and "04510 PAC", give two lines and "2 serviços…".
    for (const ContractService& service : services.value_or(std::vector<ContractService>{}))
      lines << QString::fromStdString(service.code + " " + service.name);
    mProdutos->setPlainText(lines.join(QLatin1Char('\n')));
    lblAviso->setText(
        QStringLiteral("%1 serviços do contrato em Produtos: edite a lista se quiser.")
            .arg(lines.size()));
  } catch (const std::exception& error) {
    QApplication::restoreOverrideCursor();
    // Control characters in the error text are escaped before it is shown.
    lblAviso->setText(QStringLiteral("Não foi possível buscar os serviços do contrato: ") +
                      QString::fromStdString(EscapeControlCharacters(error.what())));
  }
}

void SettingsDialog::UpdateEnabled() {
  // Row 1 is REST, so in SOAP mode the whole REST group is disabled.
  rest_group_->setEnabled(cbApi->currentIndex() == 1);
  eUrl->setEnabled(cbAmbiente->currentIndex() == static_cast<int>(RestEnvironment::Other));
  lblConexao->setText(QString::fromStdString(BackendLabel(Settings(), soap_location_)));
  ShowStoreState();
}

void SettingsDialog::ShowStoreState() {
  // Only the REST API has an access code to keep.
  lblCofre->setText(
      QStringLiteral("Não há cofre de senhas disponível no sistema: o código de acesso fica só na "
                     "memória, até a janela fechar."));
  // The text never changes; only its visibility follows the mode and InMemoryOnly.
  lblCofre->setVisible(cbApi->currentIndex() == 1 && store_.InMemoryOnly());
}

const QWidget* SettingsDialog::FieldOf(RestField field) const {
  switch (field) {
    case RestField::Url:
      return eUrl;
    case RestField::User:
      return eUsuario;
    case RestField::Postcard:
      return eCartao;
    case RestField::Dr:
      return eDR;
    case RestField::Products:
      break;
  }
  // Products, and any value outside the enum, map to mProdutos.
  return mProdutos;
}

void SettingsDialog::AddSection(QWidget* section, std::function<QString()> complaint) {
  // Each section is inserted just above lblAviso, so several sections keep the order they were
  // added in. layout() is the QVBoxLayout made in the constructor.
  static_cast<QVBoxLayout*>(layout())->insertWidget(layout()->indexOf(lblAviso), section);
  section_complaints_.push_back(std::move(complaint));
}

void SettingsDialog::accept() {
  bool problems = false;
  // Every complaint is called without stopping at the first, so each section marks its own fields.
  for (const auto& complaint : section_complaints_) {
    if (!complaint().isEmpty()) problems = true;
  }
  const BackendChoice settings = Settings();
  // Old marks are cleared first, so only the current problems stay shown.
  problems_.Clear();
  switch (settings.api) {
    case BackendApi::Soap:
      break;
    case BackendApi::Rest:
      // SOAP mode has no settings to check here.
      for (const RestSettingsProblem& problem : RestSettingsProblems(settings)) {
        problems_.Tell(FieldOf(problem.field), problem.text);
        problems = true;
      }
      break;
  }
  if (problems) {
    lblAviso->setText(QStringLiteral("Corrija o que está indicado em cada campo."));
    return;
  }
  lblAviso->clear();
  // With no user, the store is neither written nor cleared.
  if (!settings.user.empty()) {
    const std::string code = eCodigoAcesso->text().toStdString();
    const bool was_in_memory = store_.InMemoryOnly();
    const StoreOutcome saved =
        code.empty() ? store_.Remove(CodeKey()) : store_.Write(CodeKey(), code);
    if (!saved.Ok()) {
      lblAviso->setText(QStringLiteral("O cofre de senhas não apagou o código de acesso: %1")
                            .arg(QString::fromStdString(saved.error)));
      return;
    }
    // The first OK that makes the store fall back to memory stays open to warn. On the second OK,
    // was_in_memory is already true, so the dialog closes.
    if (!was_in_memory && store_.InMemoryOnly()) {
      ShowStoreState();
      // Tell the user before closing: the code will not outlive the window.
      lblAviso->setText(
          QStringLiteral(
              "O cofre de senhas do sistema não guardou o código de acesso (%1): ele fica só "
              "na memória, até a janela fechar. Clique OK de novo para continuar.")
              .arg(QString::fromStdString(store_.Reason())));
      return;
    }
  }
  QDialog::accept();
}

}  // namespace consulta
