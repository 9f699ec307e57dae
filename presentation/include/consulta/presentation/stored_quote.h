// What the front ends share about the quote store: which failures let a stored answer
// stand in, the line that marks a stored answer, and the age options ("12h").
#pragma once

#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "consulta/contract.h"
#include "consulta/presentation/timestamp.h"
#include "consulta/record_errors.h"

namespace consulta {

// True when the failure is the service's: it could not be reached or did not answer in
// time, answered 5xx or 429, or sent a page that is no reply (a gateway's HTML). A bad
// input, a refused login, a fault or business error of the service are not.
bool IsServiceFailure(const std::exception& error);

// "30m", "12h", "7d" (a whole number and its unit); nullopt for anything else.
std::optional<std::chrono::seconds> ParseAge(std::string_view text);

// The local time of a moment (seconds since the epoch, UTC).
LocalDateTime LocalTimeOf(std::chrono::sys_seconds when);

// "2026-03-05T12:07:41Z".
std::string IsoUtcText(std::chrono::sys_seconds when);

// "Cotação guardada em DD/MM/AAAA HH:MM (serviço indisponível: <message>)", or without
// the parenthesis when no failure is given (a reused answer). `when` is local time.
std::string StoredAnswerLine(const LocalDateTime& when, const std::optional<std::string>& failure);

}  // namespace consulta
