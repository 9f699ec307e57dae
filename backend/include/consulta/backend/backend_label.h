// How the front ends name the back end they ask, and the note that follows a failure to
// reach the operator's public SOAP host, which was switched off in 2023.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "consulta/backend/backend_choice.h"

namespace consulta {

// The operator's public SOAP host.
inline constexpr char kPublicSoapHost[] = "ws.correios.com.br";

// The host of an http or https location, with its ":port" when it has one and without
// any user name or password; empty when the location names no host.
std::string LocationHost(std::string_view location);
// Whether the location is on the public SOAP host (any scheme, port or letter case).
bool IsPublicSoapLocation(std::string_view location);

// The back end's name: "Serviço público SOAP (desligado em 2023)" for SOAP at the
// public host, "Calculador SOAP (HOST)" for SOAP elsewhere (the location itself when it
// names no host, no parenthesis when it is empty), "API REST (produção)",
// "API REST (homologação)" or "API REST (URL)" for REST.
std::string BackendName(const BackendChoice& backend, std::string_view soap_location);
// "Conexão: " and the back end's name, as the window's label shows it.
std::string BackendLabel(const BackendChoice& backend, std::string_view soap_location);

// Whether `error` says that the SOAP service at `soap_location` could not be reached
// (its description not loaded, or the exchange itself failed) and that location is on
// the public host. A fault or a reply the service did send says nothing of it being gone.
bool PublicSoapHostUnreachable(std::string_view soap_location, const std::exception& error);

// What follows such a failure: the command line's note on its error stream, naming its
// options, and the window's log line, naming the settings dialog.
extern const std::string kPublicSoapOffCommandLineNote;
extern const std::string kPublicSoapOffLogLine;

}  // namespace consulta
