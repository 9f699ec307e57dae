/*
 * Builds a side-by-side comparison of the services asked for. ComparisonRows pairs each requested
 * item with the reply record whose Codigo equals the item's code. It turns each pair into a row
 * with parsed price, working-day deadline, estimated delivery date, yes/no flags and a note.
 * SortRows orders the rows by price or by deadline, and CustomerText and ComparisonCsv render
 * them. An item with no matching record still gets an error row, so every requested code appears.
 */
#include "consulta/presentation/service_comparison.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "consulta/joined.h"
#include "consulta/presentation/csv_writer.h"
#include "consulta/presentation/myunit.h"
#include "consulta/presentation/query_inputs.h"
#include "consulta/presentation/reply_presentation.h"
#include "consulta/text.h"

namespace consulta {

namespace {

namespace chrono = std::chrono;

constexpr char kNoAnswer[] = "Sem resposta do serviço para este código";

using ascii::IsDigit;

// "19,47", "1.234,56", "19.47" in cents; nullopt unless the text holds a digit other
// than 0 and only digits and separators. The last separator followed by one or two
// digits at the end is the decimal one; any other separates thousands.
std::optional<long long> PriceCents(std::string_view text) {
  const std::string trimmed = TrimSpaces(text);
  if (!HoldsPrice(trimmed)) return std::nullopt;
  // Trace: "1.234,56" has its last separator at index 5 with two digits after it, so 1234 is whole
  // and 56 is cents, giving 123456. "19.5" gives 1950. "1.234", with three digits after the dot,
  // gives 123400.
  const std::size_t last = trimmed.find_last_of(",.");
  const bool decimals =
      last != std::string::npos && trimmed.size() - last - 1 >= 1 && trimmed.size() - last - 1 <= 2;
  long long whole = 0;
  long long cents = 0;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    if (c == ',' || c == '.') continue;
    // Stopping once whole passes 10^12 keeps whole * 10 and the final whole * 100 within long
    // long.
    if (!IsDigit(c) || whole > 1'000'000'000'000LL) return std::nullopt;
    if (decimals && i > last) {
      cents = cents * 10 + (c - '0');
    } else {
      whole = whole * 10 + (c - '0');
    }
  }
  // A single decimal digit means tenths, so ",5" counts as 50 cents.
  if (decimals && trimmed.size() - last - 1 == 1) cents *= 10;
  return whole * 100 + cents;
}

std::string MoneyText(long long cents) {
  std::string reais = std::to_string(cents / 100);
  // Dots are inserted from the right end leftwards, so positions still to be visited are not
  // shifted: "1234567" becomes "1.234.567".
  for (int at = static_cast<int>(reais.size()) - 3; at > 0; at -= 3) reais.insert(at, ".");
  char fraction[4];
  std::snprintf(fraction, sizeof fraction, "%02lld", cents % 100);
  return "R$ " + reais + "," + fraction;
}

std::string YesNo(std::string_view flag) {
  const std::string trimmed = TrimSpaces(flag);
  // S or N in either case is accepted after trimming; anything else leaves the cell blank.
  if (trimmed == "S" || trimmed == "s") return "Sim";
  if (trimmed == "N" || trimmed == "n") return "Não";
  return "";
}

std::string DeadlineText(int days) {
  return std::to_string(days) + (days == 1 ? " dia útil" : " dias úteis");
}

// The error with its code, then the record's own note.
std::string NoteOf(const cServico& record, bool error) {
  std::string note;
  if (error) {
    std::string message = TrimSpaces(record.MsgErro);
    // With no message of its own, the table's explanation is used, so Erro "-4" with an empty
    // MsgErro gives "Erro -4: Peso excedido".
    if (message.empty()) {
      const std::string* explanation = ErrorCodeExplanation(record.Erro);
      message = explanation ? TrimSpaces(*explanation) : "erro do serviço";
    }
    note = "Erro " + TrimSpaces(record.Erro) + ": " + message;
  }
  const std::string remark = TrimSpaces(record.obsFim);
  // The remark is left out when the note already contains it, so a message repeated in obsFim is
  // not shown twice.
  if (!remark.empty() && note.find(remark) == std::string::npos)
    note += (note.empty() ? "" : " ") + remark;
  return note;
}

// "2026-10-06" as a date; nullopt for anything else.
std::optional<chrono::year_month_day> IsoDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  int parts[3] = {0, 0, 0};
  const std::size_t starts[3] = {0, 5, 8}, widths[3] = {4, 2, 2};
  for (int p = 0; p < 3; ++p)
    for (std::size_t i = starts[p]; i < starts[p] + widths[p]; ++i) {
      if (!IsDigit(text[i])) return std::nullopt;
      parts[p] = parts[p] * 10 + (text[i] - '0');
    }
  const chrono::year_month_day date{chrono::year{parts[0]},
                                    chrono::month{static_cast<unsigned>(parts[1])},
                                    chrono::day{static_cast<unsigned>(parts[2])}};
  // ok() rejects impossible dates such as a 30th of February or a 13th month.
  if (!date.ok()) return std::nullopt;
  return date;
}

ComparisonRow RowOf(std::string code, std::string name, const cServico* record,
                    chrono::year_month_day today) {
  ComparisonRow row;
  row.code = std::move(code);
  row.name = std::move(name);
  // A requested code missing from the reply becomes an error row with no price, deadline or date.
  if (record == nullptr) {
    row.error = true;
    row.note = kNoAnswer;
    return row;
  }
  row.error = TrimSpaces(record->Erro) != "0";
  row.price_cents = PriceCents(record->Valor);
  if (row.price_cents) row.price = MoneyText(*row.price_cents);
  // A deadline means something when the service answered, or priced beside a warning.
  const std::string days = TrimSpaces(record->PrazoEntrega);
  // Allowing at most four digits keeps std::stoi in range and bounds the day-by-day walk in
  // AddWorkingDays.
  if ((!row.error || row.price_cents) && !days.empty() && days.size() <= 4 &&
      std::all_of(days.begin(), days.end(), IsDigit)) {
    row.working_days = std::stoi(days);
    row.deadline = DeadlineText(*row.working_days);
    row.delivery_date = DayMonthYear(AddWorkingDays(today, *row.working_days));
    // The service's own last day, when it states one, is the estimate.
    if (const auto stated = IsoDate(record->latest_delivery_date))
      row.delivery_date = DayMonthYear(*stated);
  }
  row.home_delivery = YesNo(record->EntregaDomiciliar);
  row.saturday = YesNo(record->EntregaSabado);
  row.note = NoteOf(*record, row.error);
  return row;
}

}  // namespace

std::string JoinedServiceCodes(const std::vector<std::string>& items) {
  std::vector<std::string> codes;
  for (const std::string& item : items) codes.push_back(CodeOfItem(item));
  return Joined(codes, ",");
}

// Steps one calendar day at a time, starting the day after from, and counts only Monday to Friday.
// A Friday plus 1 gives the next Monday, and a count of zero or less returns from unchanged. No
// holidays are skipped.
chrono::year_month_day AddWorkingDays(chrono::year_month_day from, int working_days) {
  chrono::sys_days day{from};
  for (int left = working_days; left > 0;) {
    day += chrono::days{1};
    const chrono::weekday weekday{day};
    if (weekday != chrono::Saturday && weekday != chrono::Sunday) --left;
  }
  return chrono::year_month_day{day};
}

std::string DayMonthYear(chrono::year_month_day date) {
  char text[16];
  // Writes day/month/year with slashes, day and month padded to two digits and the year to four.
  std::snprintf(text, sizeof text, "%02u/%02u/%04d", static_cast<unsigned>(date.day()),
                static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
  return text;
}

std::vector<ComparisonRow> ComparisonRows(const std::vector<std::string>& items,
                                          const cResultado& reply, chrono::year_month_day today) {
  std::vector<ComparisonRow> rows;
  for (const std::string& item : items) {
    std::string code = CodeOfItem(item);
    // The name is the item text after the code, trimmed; an item with no space uses the code as
    // its name.
    std::string name = code.size() < item.size() ? TrimSpaces(item.substr(code.size())) : code;
    const std::optional<int32_t> number = ItemCodeNumber(item);
    const cServico* record = nullptr;
    for (const auto& candidate : reply.Servicos) {
      // An optional compared with Codigo is false when empty, so an item whose code is not a
      // number never finds a record. The first matching record wins.
      if (candidate && candidate->Codigo == number) {
        record = candidate.get();
        break;
      }
    }
    rows.push_back(RowOf(std::move(code), std::move(name), record, today));
  }
  return rows;
}

void SortRows(std::vector<ComparisonRow>& rows, ComparisonOrder order) {
  const auto key = [order](const ComparisonRow& row) {
    const long long price = row.price_cents.value_or(0);
    const long long days = row.working_days.value_or(0);
    return order == ComparisonOrder::Price ? std::pair(price, days) : std::pair(days, price);
  };
  const auto has_key = [order](const ComparisonRow& row) {
    return order == ComparisonOrder::Price ? row.price_cents.has_value()
                                           : row.working_days.has_value();
  };
  // Rows that have the chosen key come first, in ascending key order, with a missing secondary
  // value counted as 0. Rows without the key compare equal, so the stable sort keeps them at the
  // end in request order. By Price, rows priced 20,00, none and 15,00 end up as 15,00, 20,00,
  // none.
  std::stable_sort(rows.begin(), rows.end(), [&](const ComparisonRow& a, const ComparisonRow& b) {
    if (has_key(a) != has_key(b)) return has_key(a);
    return has_key(a) && key(a) < key(b);
  });
}

std::string CustomerText(const std::vector<ComparisonRow>& rows) {
  std::string text;
  for (const ComparisonRow& row : rows) {
    // Only priced rows are listed, as "name – price – deadline", with the deadline left off when
    // empty; if no row is priced the text is empty.
    if (!row.price_cents) continue;
    text += row.name + " – " + row.price;
    if (!row.deadline.empty()) text += " – " + row.deadline;
    text += '\n';
  }
  return text;
}

std::string ComparisonCsv(const std::vector<ComparisonRow>& rows) {
  // Rows end with CR LF; the other CsvFormat settings keep their defaults.
  constexpr CsvFormat kFormat{.line_end = "\r\n"};
  std::string csv;
  AppendCsvRow(
      csv,
      std::vector<std::string>{"codigo", "servico", "preco", "prazo_dias_uteis", "entrega_estimada",
                               "entrega_domiciliar", "entrega_sabado", "observacao"},
      kFormat);
  for (const ComparisonRow& row : rows) {
    // The "R$ " prefix is cut off, leaving e.g. "1.234,56"; CsvField quotes the cell if it
    // contains the separator.
    const std::string price =
        row.price_cents ? MoneyText(*row.price_cents).substr(3) : std::string();
    const std::string days = row.working_days ? std::to_string(*row.working_days) : std::string();
    AppendCsvRow(csv,
                 std::vector<std::string>{row.code, row.name, price, days, row.delivery_date,
                                          row.home_delivery, row.saturday, row.note},
                 kFormat);
  }
  return csv;
}

}  // namespace consulta
