// The window's quote store: its settings under "cotacoes/" in QSettings (the same
// choices as the command line's options), the store they open, and one query through it.
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "consulta/contract.h"
#include "consulta/parcel_query.h"
#include "consulta/quote_store.h"
#include "consulta/rest_service.h"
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
  // Where the REST back end keeps the products' additional services: in the store, null
  // when it is turned off. The services made with it hold the store.
  std::shared_ptr<AdditionalServicesStore> AdditionalServices() const {
    return additional_services_;
  }
  // Where the parts of a query's identity that come from a service's answer are kept: in
  // the store, null when it is turned off.
  std::shared_ptr<KeptAnswers> KeptIdentityParts() const { return kept_answers_; }

  // The store's warning not yet shown, once.
  std::optional<std::string> TakeWarning();

  store::StoredCallResult Call(CalcPrecoPrazoWSSoap& contract, const ParcelQuery& query,
                               const store::QuoteContext& context) const;

 private:
  // The store's warning not yet shown. The store's callback holds it too: the store may
  // outlive this object (a service made with AdditionalServices()) and warn from its
  // committing thread.
  struct PendingWarning;
  std::shared_ptr<PendingWarning> warning_;
  std::shared_ptr<store::QuoteStore> store_;
  std::shared_ptr<AdditionalServicesStore> additional_services_;
  std::shared_ptr<KeptAnswers> kept_answers_;
  store::StorePolicy policy_;
};

}  // namespace consulta
