/*
 * Builds the quote window at fixed pixel positions and wires its four buttons, each through
 * RunShowingFailures so that a failure becomes a message box. backend_ holds the chosen back end.
 * ApplyBackend refills the service list when the API or products change and drops the shared REST
 * state. When the window makes its own clients, it also rebuilds HR1 at once, or leaves it for
 * Service() when an access code is needed. ServiceParts assembles what each client is made from,
 * for queries and comparisons alike. Credential-store warnings reach the log through a queued
 * relay, and destruction cancels and awaits open comparisons.
 */
#include "query_window.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <limits>
#include <string>
#include <string_view>

#include "app_icon.h"
#include "compare_dialog.h"
#include "consulta/backend/backend_label.h"
#include "consulta/errors.h"
#include "consulta/presentation/control_escapes.h"
#include "consulta/presentation/default_query.h"
#include "consulta/presentation/query_fields.h"
#include "consulta/presentation/service_comparison.h"
#include "credentials_dialog.h"
#include "failure_display.h"
#include "settings_dialog.h"
#include "store_settings_group.h"

namespace consulta {

namespace {

// The log's line when the system's credential store stops answering in time.
constexpr std::string_view kStoreSilentLogLine =
    "Aviso: o cofre de senhas do sistema não respondeu a tempo; até fechar o programa, o "
    "código de acesso e o token ficam só na memória (";

// How long a closing window waits at most for the comparisons it cancelled: their
// transfers end within about a second, a wait asked for by a 429 within kMaxRetryAfter.
constexpr std::chrono::milliseconds kComparisonEndDeadline{10'000};

// The client size and the screen position are applied at the end of BuildLayout.
constexpr int kClientWidth = 688;
constexpr int kClientHeight = 649;
constexpr int kLeft = 302;
constexpr int kTop = 17;
// Height of the fixed panel that holds the fields; the log below takes the rest of the window.
constexpr int kPanelHeight = 433;
constexpr int kLabelHeight = 16;
constexpr int kListRowHeight = 16;

std::optional<BackendChoice> SavedBackend(const WindowSeams& seams) {
  // With no settings seam nothing is saved, and the built-in back end stays.
  if (!seams.settings) return std::nullopt;
  // The seam hands over a QSettings that is owned here and freed on return.
  const std::unique_ptr<QSettings> settings = seams.settings();
  return LoadBackendSettings(*settings);
}

// Rows of a list's drop-down part, 16 pixels high.
class ListRowDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Only the height is forced; the width stays the style's.
    size.setHeight(kListRowHeight);
    return size;
  }
};

QLabel* MakeLabel(QWidget* parent, const char* name, std::string_view text, int left, int top) {
  auto* label =
      new QLabel(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), parent);
  label->setObjectName(QString::fromLatin1(name));
  // Plain text, so characters such as "<" show as written.
  label->setTextFormat(Qt::PlainText);
  // The width fits the text as the style measures it, and the height is fixed at 16.
  label->setGeometry(left, top, label->sizeHint().width(), kLabelHeight);
  return label;
}

// Replaces the list's items, selecting the default one.
void FillList(QComboBox* list, const QueryList& items) {
  list->clear();
  for (std::string_view item : items.items)
    list->addItem(QString::fromUtf8(item.data(), static_cast<qsizetype>(item.size())));
  // items.selected indexes items.items, and that entry is shown first.
  list->setCurrentIndex(static_cast<int>(items.selected));
}

QComboBox* MakeList(QWidget* parent, const char* name, const QueryList& items, QRect geometry) {
  auto* list = new QComboBox(parent);
  list->setObjectName(QString::fromLatin1(name));
  list->setEditable(false);
  FillList(list, items);
  // The delegate has the list as its parent and is deleted with it.
  list->setItemDelegate(new ListRowDelegate(list));
  list->setGeometry(geometry);
  return list;
}

QLineEdit* MakeTextBox(QWidget* parent, const char* name, const std::string& text, QRect geometry) {
  auto* box = new QLineEdit(QString::fromStdString(text), parent);
  box->setObjectName(QString::fromLatin1(name));
  // Without this, QLineEdit cuts input at 32767 characters.
  box->setMaxLength(std::numeric_limits<int>::max());  // no length limit
  box->setGeometry(geometry);
  return box;
}

CepEdit* MakeCepEdit(QWidget* parent, const char* name, const std::string& digits, QRect geometry,
                     const WindowSeams& seams) {
  auto* field = new CepEdit(parent);
  field->setObjectName(QString::fromLatin1(name));
  // The digits are read as Latin-1, one byte per character.
  field->SetDigits(QString::fromLatin1(digits.data(), static_cast<qsizetype>(digits.size())));
  // The beep is replaced only when the seam provides one.
  if (seams.beep) field->SetBeep(seams.beep);
  field->setGeometry(geometry);
  return field;
}

}  // namespace

// Delegates with no service, then sets soap_settings_ and applies backend_ once more. Any
// ApplyBackend call in the delegated constructor found no soap_settings_ and stopped after the
// label and list. So only this call makes HR1, unless an access code is needed, in which case
// Service() makes it later. quote_store_ already exists by now, so ServiceParts finds it.
TForm1::TForm1(ProxySettings settings, WindowSeams seams, QWidget* parent)
    : TForm1(std::unique_ptr<CalcPrecoPrazoWSSoap>(), std::move(seams), parent) {
  soap_settings_ = std::move(settings);
  ApplyBackend(backend_);
}

// Used directly, the window keeps the given service for good. With soap_settings_ empty,
// ApplyBackend never replaces HR1, and a refused login does not drop it.
TForm1::TForm1(std::unique_ptr<CalcPrecoPrazoWSSoap> service, WindowSeams seams, QWidget* parent)
    : QWidget(parent),
      seams_(std::move(seams)),
      store_warnings_(std::make_shared<StoreWarningRelay>()),
      codes_(std::make_shared<FallbackCredentialStore>(
          seams_.credential_store,
          [relay = store_warnings_](const std::string& words) {
            // The lambda holds its own share of the relay, so the relay lives as long as the store
            // that may warn through it.
            emit relay->Warned(QString::fromStdString(words));
          })),
      credentials_prompt_(std::make_unique<DialogCredentialsPrompt>(this)),
      HR1(std::move(service)) {
  setObjectName(QStringLiteral("Form1"));
  // The layout comes first because ApplyBackend below writes to lblServico and CbServico, which
  // BuildLayout creates.
  BuildLayout();
  // Once, in the log: a modal box would stop the query that met the silence.
  connect(
      store_warnings_.get(), &StoreWarningRelay::Warned, this,
      [this](const QString& words) {
        // The words close the parenthesis that ends kStoreSilentLogLine. The queued connection
        // posts each warning to the window's event loop, so a warning raised on a comparison's
        // worker thread is logged on the window's thread.
        AppendLogLine(std::string(kStoreSilentLogLine) + words.toStdString() + ")");
      },
      Qt::QueuedConnection);
  // A saved back end replaces the default. Because soap_settings_ is not set yet, ApplyBackend
  // here only sets the label and the list.
  if (const std::optional<BackendChoice> saved = SavedBackend(seams_)) ApplyBackend(*saved);
  // Uses the saved quote-store settings, or the defaults when there is no settings seam.
  quote_store_ = std::make_unique<WindowQuoteStore>(
      seams_.settings ? LoadQuoteStoreSettings(*seams_.settings()) : QuoteStoreSettings());
  connect(btnConsultar, &QPushButton::clicked, this, [this] {
    RunShowingFailures(seams_, this, [this] {
      try {
        btnConsultarClick(btnConsultar);
      } catch (const ELoginRejected&) {
        // The next query makes a new client, reading the access code again.
        if (soap_settings_ && UsesAccessCode(backend_.api)) {
          // Both go: a kept rest_shared_ would carry its token client into the new service.
          HR1.reset();
          rest_shared_.reset();
        }
        // Rethrown so that RunShowingFailures shows the refused-login message.
        throw;
      } catch (const std::exception& error) {
        // The public host is gone for good: say so and where to choose another back end.
        if (UsesServiceDescription(backend_.api) &&
            PublicSoapHostUnreachable(SoapLocation(), error))
          AppendLogLine(kPublicSoapOffLogLine);
        // The log line comes before the box, which shows the error itself.
        throw;
      }
    });
  });
  // Each button's action runs through RunShowingFailures, so no failure leaves a slot.
  connect(btnConfigurar, &QPushButton::clicked, this,
          [this] { RunShowingFailures(seams_, this, [this] { btnConfigurarClick(); }); });
  connect(btnHistorico, &QPushButton::clicked, this,
          [this] { RunShowingFailures(seams_, this, [this] { btnHistoricoClick(); }); });
  connect(btnComparar, &QPushButton::clicked, this,
          [this] { RunShowingFailures(seams_, this, [this] { btnCompararClick(); }); });
}

TForm1::~TForm1() {
  // The comparisons still asking are cancelled and waited for (their transfers end within
  // about a second), so that none outlives the window and the program.
  for (CompareDialog* dialog : findChildren<CompareDialog*>()) dialog->reject();
  // Rejecting first cancels each dialog's call, so the wait covers only transfers already ending,
  // bounded by kComparisonEndDeadline.
  CompareDialog::WaitForWorkers(QDeadlineTimer(kComparisonEndDeadline));
}

void TForm1::BuildLayout() {
  setWindowTitle(QString::fromUtf8(kWindowCaption));
  setWindowIcon(ApplicationIcon());
  // The family may be missing; the SansSerif hint lets Qt pick a substitute.
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setPixelSize(13);
  font.setStyleHint(QFont::SansSerif);
  font.setWeight(QFont::Normal);
  setFont(font);
  // With autofill, the whole window is painted in the button colour.
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setLineWidth(1);
  // The panel keeps a fixed height, and the log takes the stretch below it.
  Panel1->setFixedHeight(kPanelHeight);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // A vertical scroll bar appears only when the lines overflow the log.
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Tab leaves the log instead of typing a tab character, so the log ends the tab order.
  Memo1->setTabChangesFocus(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Panel1);
  layout->addWidget(Memo1, 1);

  // Every field sits at a fixed pixel rectangle inside the panel, which has no layout of its own.
  QWidget* p = Panel1;
  // Supplies the initial values for the text and CEP fields; the lists take their own default
  // selections.
  const QueryInputs initial = InitialQueryInputs();
  CbServico = MakeList(p, "CbServico", ServicoList(), QRect(152, 20, 217, 22));
  Label2 = MakeLabel(p, "Label2", FieldOf(&QueryInputs::servico).label, 24, 24);
  CepOrigem = MakeCepEdit(p, "CepOrigem", initial.cep_origem, QRect(152, 56, 119, 24), seams_);
  Label1 = MakeLabel(p, "Label1", FieldOf(&QueryInputs::cep_origem).label, 32, 64);
  CepDestino = MakeCepEdit(p, "CepDestino", initial.cep_destino, QRect(152, 88, 118, 24), seams_);
  Label3 = MakeLabel(p, "Label3", FieldOf(&QueryInputs::cep_destino).label, 32, 96);
  EPeso = MakeTextBox(p, "EPeso", initial.peso, QRect(152, 120, 121, 24));
  Label4 = MakeLabel(p, "Label4", FieldOf(&QueryInputs::peso).label, 32, 128);
  Label5 = MakeLabel(p, "Label5", "Para envelopes o máximo é 1 kg", 296, 120);
  CbFormato = MakeList(p, "CbFormato", FormatoList(), QRect(192, 156, 177, 22));
  Label6 = MakeLabel(p, "Label6", FieldOf(&QueryInputs::formato).label, 32, 160);
  ecomprimento = MakeTextBox(p, "ecomprimento", initial.comprimento, QRect(176, 192, 121, 24));
  Label7 = MakeLabel(p, "Label7", FieldOf(&QueryInputs::comprimento).label, 32, 192);
  ealtura = MakeTextBox(p, "ealtura", initial.altura, QRect(176, 224, 121, 24));
  Label8 = MakeLabel(p, "Label8", FieldOf(&QueryInputs::altura).label, 32, 224);
  Label11 = MakeLabel(p, "Label11", "Se envelope informar 0", 320, 224);
  elargura = MakeTextBox(p, "elargura", initial.largura, QRect(176, 256, 121, 24));
  Label9 = MakeLabel(p, "Label9", FieldOf(&QueryInputs::largura).label, 32, 256);
  ediametro = MakeTextBox(p, "ediametro", initial.diametro, QRect(176, 288, 121, 24));
  Label10 = MakeLabel(p, "Label10", FieldOf(&QueryInputs::diametro).label, 32, 288);
  cbMaoPropria = MakeList(p, "cbMaoPropria", MaoPropriaList(), QRect(176, 320, 105, 22));
  Label12 = MakeLabel(p, "Label12", FieldOf(&QueryInputs::mao_propria).label, 32, 324);
  eValorDeclarado =
      MakeTextBox(p, "eValorDeclarado", initial.valor_declarado, QRect(176, 352, 121, 24));
  Label13 = MakeLabel(p, "Label13", FieldOf(&QueryInputs::valor_declarado).label, 34, 356);
  Label14 = MakeLabel(p, "Label14", "Se não optar pelo serviço informar 0", 320, 360);
  cbAvisoRecebimento =
      MakeList(p, "cbAvisoRecebimento", AvisoRecebimentoList(), QRect(176, 384, 105, 22));
  Label15 = MakeLabel(p, "Label15", FieldOf(&QueryInputs::aviso_recebimento).label, 32, 388);
  btnConsultar = new QPushButton(QStringLiteral("Consultar"), p);
  btnConsultar->setObjectName(QStringLiteral("btnConsultar"));
  btnConsultar->setGeometry(344, 392, 75, 25);
  // Enter presses the button only while it has the focus; it is not a default button.
  btnConsultar->setAutoDefault(true);

  // The back end, in the free corner at the top right.
  btnConfigurar = new QPushButton(QString::fromUtf8("Configurar…"), p);
  btnConfigurar->setObjectName(QStringLiteral("btnConfigurar"));
  btnConfigurar->setGeometry(584, 18, 90, 25);
  btnHistorico = new QPushButton(QString::fromUtf8("Histórico…"), p);
  btnHistorico->setObjectName(QStringLiteral("btnHistorico"));
  btnHistorico->setGeometry(490, 18, 90, 25);
  // The label text depends on the back end and the SOAP location, and ApplyBackend sets it again.
  lblServico = new QLabel(QString::fromStdString(BackendLabel(backend_, SoapLocation())), p);
  lblServico->setObjectName(QStringLiteral("lblServico"));
  lblServico->setTextFormat(Qt::PlainText);
  lblServico->setAlignment(Qt::AlignRight | Qt::AlignTop);
  lblServico->setWordWrap(true);
  // The label is two lines high, so a wrapped back-end description fits.
  lblServico->setGeometry(390, 50, 284, 2 * kLabelHeight);
  btnComparar = new QPushButton(QString::fromUtf8("Comparar serviços…"), p);
  btnComparar->setObjectName(QStringLiteral("btnComparar"));
  btnComparar->setGeometry(519, 88, 155, 25);

  QWidget* const order[] = {CbServico,    CepOrigem,     CepDestino,      EPeso,
                            CbFormato,    ecomprimento,  ealtura,         elargura,
                            ediametro,    cbMaoPropria,  eValorDeclarado, cbAvisoRecebimento,
                            btnConsultar, btnConfigurar, btnComparar,     Memo1};
  // Chains each widget to the next: sixteen widgets make fifteen links, ending at the log.
  for (std::size_t i = 0; i + 1 < std::size(order); ++i) setTabOrder(order[i], order[i + 1]);
  CbServico->setFocus(Qt::OtherFocusReason);

  resize(kClientWidth, kClientHeight);
  move(kLeft, kTop);
}

void TForm1::ApplyBackend(const BackendChoice& backend) {
  // The list is refilled only when the API or the product set differs, so reapplying the same back
  // end keeps the user's choice.
  const bool items_change = backend.api != backend_.api || backend.products != backend_.products;
  backend_ = backend;
  lblServico->setText(QString::fromStdString(BackendLabel(backend_, SoapLocation())));
  // An API with a product list shows the configured products with the first one selected; any
  // other API gets the fixed service list with its default.
  if (items_change && UsesProductList(backend_.api)) {
    CbServico->clear();
    CbServico->addItems(ProductItems(backend_.products));
    CbServico->setCurrentIndex(0);
  } else if (items_change) {
    FillList(CbServico, ServicoList());
  }
  // The shared token client belongs to the old settings and always goes.
  rest_shared_.reset();
  if (!soap_settings_) return;  // a window given its service keeps it
  // Every call that gets this far drops the client, even for an unchanged back end, so new
  // settings reach the next query.
  HR1.reset();
  // A client that needs the access code is made when first asked (Service()).
  if (!UsesAccessCode(backend_.api)) HR1 = MakeBackendService(backend_, ServiceParts());
}

void TForm1::btnConfigurarClick() {
  // The dialog edits backend_ and the access codes in codes_; the quote-store section starts from
  // the saved settings.
  SettingsDialog dialog(backend_, *codes_, this, SoapLocation());
  auto* quotes = new StoreSettingsGroup(seams_.settings ? LoadQuoteStoreSettings(*seams_.settings())
                                                        : QuoteStoreSettings());
  dialog.AddSection(quotes, [quotes] { return quotes->Complaint(); });
  // Cancelling leaves the settings, the store and the client untouched.
  if (dialog.exec() != QDialog::Accepted) return;
  const BackendChoice chosen = dialog.Settings();
  if (seams_.settings) SaveBackendSettings(*seams_.settings(), chosen);
  if (seams_.settings) SaveQuoteStoreSettings(*seams_.settings(), quotes->Values());
  // The store is rebuilt before ApplyBackend, so the new client's kept answers come from the new
  // store.
  quote_store_ = std::make_unique<WindowQuoteStore>(quotes->Values());
  ApplyBackend(chosen);
}

std::string TForm1::SoapLocation() const {
  // The window's own SOAP settings come first. A given service reports its settings only when it
  // is a ServiceProxy; otherwise the location is empty.
  if (soap_settings_) return soap_settings_->WSDLLocation;
  if (const auto* proxy = dynamic_cast<const ServiceProxy*>(HR1.get()))
    return proxy->Settings().WSDLLocation;
  return {};
}

BackendParts TForm1::ServiceParts() {
  BackendSources sources;
  if (soap_settings_) sources.soap = *soap_settings_;
  // The prompt points into the window's credentials_prompt_; btnCompararClick removes it for the
  // worker thread.
  sources.credentials_prompt = credentials_prompt_.get();
  if (quote_store_) sources.kept_answers = quote_store_->KeptIdentityParts();
  switch (backend_.api) {
    // SOAP needs nothing beyond the common sources.
    case BackendApi::Soap:
      break;
    case BackendApi::Rest:
      // Each call of this source runs RestAccessCode afresh on the window.
      sources.access_code = [this] { return std::optional<std::string>(RestAccessCode()); };
      // Uses the locale's separator as it stands when the parts are made.
      sources.decimal_separators = {seams_.locale().decimal_separator};
      // The token goes beside the access code. The keeping shares the store: a comparison's
      // service may outlive the window.
      sources.credential_store = [codes = codes_] { return codes; };
      if (quote_store_) sources.additional_services = quote_store_->AdditionalServices();
      break;
  }
  BackendParts parts = MakeBackendParts(std::move(sources));
  // One token client for the window's queries and its comparisons: a renewal serves them
  // all. Made with the first service, dropped with the back end's settings.
  if (rest_shared_) {
    parts.rest_shared = rest_shared_;
  } else if (UsesAccessCode(backend_.api) && ShareRestState(backend_, parts)) {
    // The state is kept only when ShareRestState accepts the parts for an access-code API;
    // otherwise nothing is kept, and the next call tries again.
    rest_shared_ = parts.rest_shared;
  }
  return parts;
}

// The variable, else the store; no question.
std::string TForm1::RestAccessCode() {
  // Both sources are handed over. FindAccessCode picks between them and reports a store error
  // apart from a missing code.
  AccessCodeSources sources;
  sources.environment = seams_.environment_variable;
  sources.store = [this](const std::string& base_url, const std::string& user) {
    return ReadAccessCode(*codes_, base_url, user);
  };
  FoundAccessCode found = FindAccessCode(backend_, sources);
  if (found.code) return std::move(*found.code);
  // A store that failed is named along with its error; a code that is simply absent gets the
  // advice on where to set it.
  if (found.store_error) {
    throw Exception("O cofre de senhas do sistema não deu o código de acesso da API REST (" +
                    *found.store_error + ")");
  }
  throw Exception(
      std::string("Falta o código de acesso da API REST: informe-o em Configurar… (Código de "
                  "acesso) ou na variável ") +
      kAccessCodeVariable);
}

void TForm1::btnCompararClick() {
  const std::string separator = seams_.locale().decimal_separator;
  // A bad CEP throws here, before any service or dialog exists.
  ParcelQuery query = ConvertQueryInputs(FormInputs(), {&separator, 1});
  std::vector<std::string> items;
  for (int i = 0; i < CbServico->count(); ++i)
    items.push_back(CbServico->itemText(i).toStdString());
  // Every item in the service list is compared, not just the selected one.
  query.service_codes = JoinedServiceCodes(items);
  // A service of its own, used on the dialog's worker thread: nobody can be asked for
  // credentials from there.
  BackendParts parts = ServiceParts();
  parts.credentials_prompt = nullptr;
  // The access code is found here, on the window's thread, where the settings live.
  if (UsesAccessCode(backend_.api))
    parts.access_code = [code = RestAccessCode()] { return std::optional<std::string>(code); };
  // Closing the dialog or the window cuts the call's transfer short.
  auto cancellation = std::make_shared<CallCancellation>();
  parts.cancellation = cancellation;
  std::unique_ptr<CalcPrecoPrazoWSSoap> service = MakeBackendService(backend_, parts);
  // A null service ends the action with a message before any dialog is shown.
  if (service == nullptr) throw Exception("Nenhum serviço configurado");
  auto* dialog = new CompareDialog(std::move(service), std::move(query), std::move(items), seams_,
                                   std::move(cancellation), this);
  // The dialog, parented to the window, deletes itself on close; until then the destructor's
  // findChildren still finds it.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // Shown modeless, so the window stays usable during the comparison.
  dialog->show();
}

CalcPrecoPrazoWSSoap& TForm1::Service() {
  // Access-code clients are made here on first use, and others by ApplyBackend, so a null HR1
  // after this means no service.
  if (HR1 == nullptr && UsesAccessCode(backend_.api)) {
    HR1 = MakeBackendService(backend_, ServiceParts());
  }
  if (HR1 == nullptr) throw Exception("Nenhum serviço configurado");
  return *HR1;
}

void TForm1::AppendLogLine(const std::string& line) {
  // EscapeForOneLine keeps each entry on a single log line, whatever the text holds.
  Memo1->appendPlainText(QString::fromStdString(EscapeForOneLine(line)));
  // The newest line stays in view.
  QScrollBar* bar = Memo1->verticalScrollBar();
  bar->setValue(bar->maximum());
}

std::string TForm1::Timestamp() const {
  const LocaleSettings locale = seams_.locale();
  // The clock and locale seams are read on each call.
  return FormatTimestamp(ToLocalDateTime(seams_.clock()), locale.short_date_format, locale.time,
                         &locale.names);
}

}  // namespace consulta
