/*
 * Saves and loads the quote store's settings under the cotacoes/ keys of QSettings and, when the
 * store is enabled, opens it with a reuse and contingency policy. The store's warnings go into a
 * slot guarded by a mutex and shared with its callback; TakeWarning empties that slot. Call sends
 * each query through the store with the policy.
 */
#include "window_quote_store.h"

#include <QSettings>
#include <mutex>

#include "consulta/backend/backend_choice.h"
#include "consulta/presentation/stored_quote.h"
#include "consulta/quote_source.h"
#include "consulta/stored_additional_services.h"

namespace consulta {

// The callback holds this through a shared_ptr, so the slot lives as long as either the callback
// or the window's store.
struct WindowQuoteStore::PendingWarning {
  std::mutex mutex;
  std::optional<std::string> text;
};

QuoteStoreSettings LoadQuoteStoreSettings(const QSettings& settings) {
  QuoteStoreSettings values;
  // A missing key falls back to the struct's default value.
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

WindowQuoteStore::WindowQuoteStore(const QuoteStoreSettings& settings)
    : warning_(std::make_shared<PendingWarning>()) {
  // When the store is off, store_ stays empty, and Call passes a null store to CallThroughStore.
  if (!settings.enabled) return;
  policy_.is_service_failure = IsServiceFailure;
  policy_.reuse_max_age = ParseAge(settings.reuse_max_age.toStdString());
  // The contingency age counts only when contingency is on.
  policy_.contingency_max_age =
      settings.contingency ? ParseAge(settings.contingency_max_age.toStdString()) : std::nullopt;
  const std::filesystem::path file = settings.file.isEmpty()
                                         ? store::DefaultStoreFile(ProcessEnvironment())
                                         : std::filesystem::path(settings.file.toStdString());
  store::StoreOptions options;
  options.retention_days = settings.retention_days;
  store_ = store::QuoteStore::Open(
      file,
      [pending = warning_](const std::string& warning) {
        const std::lock_guard lock(pending->mutex);
        // Only the latest warning is kept; one not yet taken is overwritten.
        pending->text = warning;
      },
      options);
  additional_services_ = store::MakeStoredAdditionalServices(store_);
  kept_answers_ = store::MakeKeptAnswers(store_);
}

std::optional<std::string> WindowQuoteStore::TakeWarning() {
  const std::lock_guard lock(warning_->mutex);
  std::optional<std::string> warning;
  // The swap leaves the slot empty, so each warning is returned once.
  warning.swap(warning_->text);
  return warning;
}

store::StoredCallResult WindowQuoteStore::Call(CalcPrecoPrazoWSSoap& contract,
                                               const ParcelQuery& query,
                                               const store::QuoteContext& context) const {
  ContractQuotes quotes(contract);
  return store::CallThroughStore(quotes, query, store_.get(), context, policy_);
}

}  // namespace consulta
