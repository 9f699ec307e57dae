#include "window_quote_store.h"

#include <QSettings>

#include "consulta/presentation/backend_choice.h"
#include "consulta/presentation/stored_quote.h"

namespace consulta {

QuoteStoreSettings LoadQuoteStoreSettings(const QSettings& settings) {
  QuoteStoreSettings values;
  values.enabled = settings.value(QStringLiteral("cotacoes/ativo"), values.enabled).toBool();
  values.file = settings.value(QStringLiteral("cotacoes/arquivo"), values.file).toString();
  values.reuse_max_age =
      settings.value(QStringLiteral("cotacoes/max_idade"), values.reuse_max_age).toString();
  values.contingency =
      settings.value(QStringLiteral("cotacoes/contingencia"), values.contingency).toBool();
  values.contingency_max_age =
      settings.value(QStringLiteral("cotacoes/contingencia_max_idade"), values.contingency_max_age)
          .toString();
  values.retention_days =
      settings.value(QStringLiteral("cotacoes/reter_dias"), values.retention_days).toInt();
  return values;
}

void SaveQuoteStoreSettings(QSettings& settings, const QuoteStoreSettings& values) {
  settings.setValue(QStringLiteral("cotacoes/ativo"), values.enabled);
  settings.setValue(QStringLiteral("cotacoes/arquivo"), values.file);
  settings.setValue(QStringLiteral("cotacoes/max_idade"), values.reuse_max_age);
  settings.setValue(QStringLiteral("cotacoes/contingencia"), values.contingency);
  settings.setValue(QStringLiteral("cotacoes/contingencia_max_idade"), values.contingency_max_age);
  settings.setValue(QStringLiteral("cotacoes/reter_dias"), values.retention_days);
}

WindowQuoteStore::WindowQuoteStore(const QuoteStoreSettings& settings) {
  if (!settings.enabled) return;
  policy_.is_service_failure = IsServiceFailure;
  policy_.reuse_max_age = ParseAge(settings.reuse_max_age.toStdString());
  policy_.contingency_max_age =
      settings.contingency ? ParseAge(settings.contingency_max_age.toStdString()) : std::nullopt;
  const std::filesystem::path file = settings.file.isEmpty()
                                         ? store::DefaultStoreFile(ProcessEnvironment())
                                         : std::filesystem::path(settings.file.toStdString());
  store::StoreOptions options;
  options.retention_days = settings.retention_days;
  store_ = store::QuoteStore::Open(
      file,
      [this](const std::string& warning) {
        std::lock_guard lock(warning_mutex_);
        warning_ = warning;
      },
      options);
}

std::optional<std::string> WindowQuoteStore::TakeWarning() {
  std::optional<std::string> warning;
  std::lock_guard lock(warning_mutex_);
  warning.swap(warning_);
  return warning;
}

store::StoredCallResult WindowQuoteStore::Call(CalcPrecoPrazoWSSoap& contract,
                                               const ParcelQuery& query,
                                               const store::QuoteContext& context) const {
  return store::CallThroughStore(contract, query, store_.get(), context, policy_);
}

}  // namespace consulta
