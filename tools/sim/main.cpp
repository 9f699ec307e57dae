// consulta-prazo-sim: a local simulator of the price-and-deadline web service. Prints
// its base URL as the first line of standard output once it accepts connections and
// runs until SIGINT or SIGTERM.
#include <pthread.h>
#include <signal.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>

#include "consulta/installation_settings.h"
#include "sim_server.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Request bodies (up to 1 MiB each, 64 MiB in all at once) are mapped on their own and go
  // back to the system when freed. Otherwise each event thread's heap keeps the high-water
  // mark of the bodies it has seen, and together they grow well past the bodies' budget.
  mallopt(M_MMAP_THRESHOLD, 64 * 1024);
#endif
  consulta::sim::ServerOptions options;
  CLI::App app{"Local simulator of the price-and-deadline SOAP service (CalcPrecoPrazoWS)"};
  app.add_option("--host", options.host, "Address to listen on")->capture_default_str();
  app.add_option("--port", options.port, "Port to listen on; 0 picks a free port")
      ->check(CLI::Range(0, 65535))
      ->capture_default_str();
  app.add_flag("--log", options.log, "Write one line per request to standard error");
  app.add_option(
         "--latency", options.latency_ms,
         "Milliseconds each SOAP or REST answer waits before it is sent, like a distant service")
      ->check(CLI::Range(0, 600'000))
      ->type_name("MS")
      ->capture_default_str();
  long long token_ttl = options.token_ttl.count();
  app.add_option("--token-ttl", token_ttl, "Life of a REST API token in seconds")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  app.add_option("--token-rate", options.token_rate,
                 "REST token requests answered per second; more get 429 (0: no limit)")
      ->capture_default_str();
  app.add_flag("--indisponivel", options.unavailable,
               "Start unavailable: 503 to every request until a POST of \"0\" to " +
                   std::string(consulta::sim::kUnavailablePath) + " from this machine");
  options.rest_account = consulta::sim::RestAccountFromEnvironment();
  app.set_version_flag("--version", "consulta-prazo-sim " + consulta::ConsultaVersion());
  CLI11_PARSE(app, argc, argv);
  options.token_ttl = std::chrono::seconds(token_ttl);

  // Every thread, the server's included, leaves SIGINT and SIGTERM to sigwait below.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  consulta::sim::SimServer server(options);
  try {
    server.Start();
  } catch (const std::exception& e) {
    std::cerr << "consulta-prazo-sim: " << e.what() << '\n';
    return 1;
  }
  std::cout << server.BaseUrl() << std::endl;
  std::cerr << "consulta-prazo-sim: serving " << server.DescriptionUrl() << " (stop with Ctrl+C)"
            << std::endl;
  // The default access code is a public test value; one set in the environment is not shown.
  const auto& account = options.rest_account;
  const bool public_code = account.access_code == consulta::sim::RestAccount{}.access_code;
  std::cerr << "consulta-prazo-sim: REST API at " << server.BaseUrl() << ": user " << account.user
            << ", access code "
            << (public_code ? account.access_code
                            : std::string("(from CONSULTA_SIM_CODIGO_ACESSO)"))
            << ", postcard " << account.postcard << " of contract " << account.contract << " (DR "
            << account.dr << ", company " << account.cnpj << "; postcard "
            << consulta::sim::kPostcardWithoutApis << " lacks the price and deadline APIs)"
            << std::endl;

  int received = 0;
  sigwait(&stop_signals, &received);
  server.Stop();
  std::cerr << "consulta-prazo-sim: stopped" << std::endl;
  return 0;
}
