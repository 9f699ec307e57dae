// Every service of the current list side by side for one parcel: one row per service
// with its price, deadline, estimated delivery date and note, the orders a clerk sorts
// them in, the short text given to a customer and the CSV export.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "consulta/contract.h"

namespace consulta {

// The codes of the list's items ("40010 SEDEX Varejo", "03220 SEDEX"), joined by "," in
// list order: one query asks them all.
std::string JoinedServiceCodes(const std::vector<std::string>& items);

// The date `working_days` working days after `from`, Saturdays and Sundays skipped; a
// day count of 0 or less gives `from` itself.
std::chrono::year_month_day AddWorkingDays(std::chrono::year_month_day from, int working_days);

// "dd/mm/aaaa".
std::string DayMonthYear(std::chrono::year_month_day date);

// One service of the comparison, as shown and exported.
struct ComparisonRow {
  std::string code;  // the list item's code, "41106"
  std::string name;  // the rest of the item, "PAC Varejo"
  // The price in cents when the record carries one (also beside a warning).
  std::optional<long long> price_cents;
  std::string price;  // "R$ 19,47"; empty without a price
  std::optional<int> working_days;
  std::string deadline;       // "6 dias úteis", "1 dia útil"; empty without a deadline
  std::string delivery_date;  // "dd/mm/aaaa"; empty without a deadline
  std::string home_delivery;  // "Sim", "Não", or empty when the record does not say
  std::string saturday;       // the same for Saturday delivery
  std::string note;           // the service's error or warning, else its note
  bool error = false;         // the record's Erro is not "0"
};

// One row per item, in list order, from the records of a reply: a record goes to the
// item of its code (compared as numbers: "03220" is Codigo 3220); an item no record
// answers gets a row that says so. Delivery dates count from `today`.
std::vector<ComparisonRow> ComparisonRows(const std::vector<std::string>& items,
                                          const cResultado& reply,
                                          std::chrono::year_month_day today);

enum class ComparisonOrder { Price, Deadline };

// Sorts cheapest first (ties: the shorter deadline) or fastest first (ties: the lower
// price); rows without the key go last, in their previous order.
void SortRows(std::vector<ComparisonRow>& rows, ComparisonOrder order);

// One line per service with a price for a customer, "PAC – R$ 19,47 – 6 dias úteis", in
// the rows' order; a service without a deadline leaves its last part out.
std::string CustomerText(const std::vector<ComparisonRow>& rows);

// The rows as CSV ("," separated, RFC 4180 quoting, "\r\n" line ends) under a header.
std::string ComparisonCsv(const std::vector<ComparisonRow>& rows);

}  // namespace consulta
