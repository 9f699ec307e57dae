/*
 * Builds the access-code sources of a real command-line run and holds the one credential store
 * that the run shares. SystemCredentialStore creates that store under a mutex at its first call,
 * wrapping the loaded system store in a fallback that reports its failures on stderr. The store
 * source of SystemAccessCodeSources calls it, so the store is only opened when that source is
 * asked. CloseRunStore takes the store out of the slot, so a later SystemCredentialStore call
 * would build a new one.
 */
#include "access_code.h"

#include <unistd.h>

#include <iostream>
#include <memory>
#include <mutex>
#include <optional>

#include "consulta/credential_store.h"
#include "keychain_loading.h"
#include "terminal_prompt.h"

namespace consulta::cli {

namespace {

// The system's store of the run, loaded and opened at the first call; the secrets stay
// in memory when the system has none, or when it stops answering (said once on stderr).
// CloseRunStore ends it before the program's exit handlers run.
struct RunStoreSlot {
  std::mutex mutex;
  std::shared_ptr<FallbackCredentialStore> store;
};

RunStoreSlot& Slot() {
  // Allocated and never freed, so the slot outlives the static destructors and can still be
  // reached by code that runs at exit.
  static auto* const slot = new RunStoreSlot;
  return *slot;
}

}  // namespace

std::shared_ptr<FallbackCredentialStore> SystemCredentialStore() {
  RunStoreSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  if (slot.store == nullptr) {
    slot.store = std::make_shared<FallbackCredentialStore>(
        std::shared_ptr<CredentialStore>(LoadSystemCredentialStore()),
        [](const std::string& words) {
          std::cerr << "consulta-prazo-cli: " << words
                    << ": the REST token is kept in memory for this run only\n";
        });
  }
  return slot.store;
}

AccessCodeSources SystemAccessCodeSources(int terminal_input, std::FILE* terminal_output) {
  AccessCodeSources sources;
  sources.environment = ProcessEnvironment();
  sources.store = [](const std::string& base_url, const std::string& user) {
    return ReadAccessCode(*SystemCredentialStore(), base_url, user);
  };
  sources.prompt = [terminal_input, terminal_output](
                       const std::string& base_url,
                       const std::string& user) -> std::optional<std::string> {
    // Without a terminal there is nobody to ask, so this source gives no code.
    if (!isatty(terminal_input)) return std::nullopt;
    const std::string question = "Access code of " + user + " at " + base_url + ": ";
    return AskHidden(terminal_input, terminal_output, question);
  };
  return sources;
}

void CloseRunStore() {
  std::shared_ptr<FallbackCredentialStore> store;
  {
    RunStoreSlot& slot = Slot();
    std::lock_guard lock(slot.mutex);
    // Moving the store out leaves the slot empty; Settle runs after the lock is released, so its
    // wait does not hold up other callers of SystemCredentialStore.
    store = std::move(slot.store);
  }
  if (store != nullptr) store->Settle();
}

std::string MissingAccessCodeMessage() {
  return std::string("consulta-prazo-cli: the REST API needs the access code: set ") +
         kAccessCodeVariable +
         ", save it in the window's settings (Configurar…, kept in the system's credential "
         "store), or run on a terminal to be asked for it";
}

}  // namespace consulta::cli
