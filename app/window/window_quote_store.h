// The window's quote store: its settings under "cotacoes/" in QSettings (the same
// choices as the command line's options), the store they open, and one query through it.
#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "consulta/contract.h"
#include "consulta/parcel_query.h"
#include "consulta/quote_store.h"
#include "consulta/stored_call.h"

class QSettings;

namespace consulta {

struct QuoteStoreSettings {
  bool enabled = true;                                 // cotacoes/ativo
  QString file;                                        // cotacoes/arquivo; empty: the default file
  QString reuse_max_age;                               // cotacoes/max_idade, "12h"; empty: off
  bool contingency = true;                             // cotacoes/contingencia
  QString contingency_max_age = QStringLiteral("7d");  // cotacoes/contingencia_max_idade
  int retention_days = 365;                            // cotacoes/reter_dias
};

QuoteStoreSettings LoadQuoteStoreSettings(const QSettings& settings);
void SaveQuoteStoreSettings(QSettings& settings, const QuoteStoreSettings& values);

class WindowQuoteStore {
 public:
  explicit WindowQuoteStore(const QuoteStoreSettings& settings);

  // The store, null when turned off.
  store::QuoteStore* Store() const { return store_.get(); }

  // The store's warning not yet shown, once.
  std::optional<std::string> TakeWarning();

  store::StoredCallResult Call(CalcPrecoPrazoWSSoap& contract, const ParcelQuery& query,
                               const store::QuoteContext& context) const;

 private:
  // The store's warning comes from the thread that commits its writes as well, and from
  // its closing: declared before the store, so that it outlives it.
  std::mutex warning_mutex_;
  std::optional<std::string> warning_;
  std::unique_ptr<store::QuoteStore> store_;
  store::StorePolicy policy_;
};

}  // namespace consulta
