/*
 * Loads a credential store from a shared module at run time with dlopen. If the path, the module,
 * its entry point or the store it makes is missing, it returns MissingStore instead. MissingStore
 * answers every read, write and remove with Unavailable and the loader's reason.
 */
#include "keychain_loading.h"

#include <dlfcn.h>

#include <string>
#include <system_error>

#include "consulta/keychain_store.h"

namespace consulta::cli {

namespace {

// A store that is not there, saying why.
class MissingStore : public CredentialStore {
 public:
  explicit MissingStore(std::string reason) : reason_(std::move(reason)) {}

  StoreOutcome Read(const std::string&) override { return Outcome(); }
  StoreOutcome Write(const std::string&, const std::string&) override { return Outcome(); }
  StoreOutcome Remove(const std::string&) override { return Outcome(); }

 private:
  StoreOutcome Outcome() const {
    StoreOutcome outcome;
    outcome.status = StoreOutcome::Status::Unavailable;
    outcome.error = reason_;
    return outcome;
  }

  std::string reason_;
};

}  // namespace

std::filesystem::path KeychainModulePath() {
  std::error_code error;
  // Uses the Linux /proc link to find the running program. If the link cannot be read, the path is
  // empty and the loader reports "no program path".
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return program.parent_path() / CONSULTA_KEYCHAIN_MODULE;
}

std::unique_ptr<CredentialStore> LoadSystemCredentialStore(const std::filesystem::path& module) {
  const std::string cannot_load = "the credential store's module could not be loaded";
  if (module.empty()) return std::make_unique<MissingStore>(cannot_load + ": no program path");
  // Never unloaded: the store it makes lives as long as the process.
  void* const handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror may return null, which is then written as an empty reason.
    const char* reason = dlerror();
    return std::make_unique<MissingStore>(cannot_load + " (" + (reason ? reason : "") + ")");
  }
  const auto open = reinterpret_cast<KeychainModuleEntry>(dlsym(handle, kKeychainModuleEntry));
  if (open == nullptr)
    return std::make_unique<MissingStore>(cannot_load + " (" + module.string() + " has no entry " +
                                          kKeychainModuleEntry + ")");
  // The service name is passed as a C string, and the returned store is adopted by a unique_ptr.
  std::unique_ptr<CredentialStore> store(open(std::string(kCredentialService).c_str()));
  if (!store) return std::make_unique<MissingStore>(cannot_load + " (it made no store)");
  return store;
}

}  // namespace consulta::cli
