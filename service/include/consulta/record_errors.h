// Which records of a reply carry an error of the service, and whether a reply answers its
// query: the rule the exit status, the history and the quote store share.
#pragma once

#include "consulta/contract.h"

namespace consulta {

// Whether a record carries an error of the service. The codes 010 and 011 are warnings
// that come with the price and deadline (restricted delivery areas): answered.
bool IsServiceErrorRecord(const cServico& record);

// Whether a reply answers its query: at least one record, none with an error of the
// service. Only such a reply may stand in for the service later.
bool AnswersWithoutServiceError(const cResultado* result);

}  // namespace consulta
