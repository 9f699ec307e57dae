// The window's default query as the simulator reads it: 40010 from 12420010 to 11420010,
// 1 kg, an 80 x 20 x 15 box, no extra services.
#pragma once

#include "query_rules.h"

namespace consulta::sim::testing {

inline ParcelQuery DefaultQuery() {
  ParcelQuery q;
  q.service_codes = "40010";
  q.origin_cep = "12420010";
  q.destination_cep = "11420010";
  q.weight_kg = "1";
  q.format = 1;
  q.dimensions = {80, 20, 15, 79};
  q.own_hand = "N";
  q.declared_value = 0;
  q.receipt_notice = "N";
  return q;
}

}  // namespace consulta::sim::testing
