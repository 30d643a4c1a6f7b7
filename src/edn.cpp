/*
 * Writes values as the EDN text of Datalog queries and checks journal days and block uuids on
 * their way in. JournalDay::from_ymd and BlockUuid::parse either make the checked value or return
 * an InvalidValue holding what was refused, which its text() puts into words. Checked values then
 * leave by one of two routes: as query inputs through DatalogInput::to_edn, or inside the query
 * text through ground_ids and ground_uuids, which share one template.
 */
#include "edn.hpp"

#include <cstdio>
#include <cstdlib>

#include "json.hpp"

namespace quillmap::edn {
namespace {

bool is_leap_year(std::uint32_t year) {
  // Century years are common unless divisible by 400: 1900 has no leap day, 2000 has one.
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::uint32_t days_in_month(std::uint32_t year, std::uint32_t month) {
  switch (month) {
    case 2:
      return is_leap_year(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
      return 30;
    // Takes in any other number, even 13, so the month must be checked before the call, as
    // from_ymd does.
    default:
      return 31;
  }
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_variable_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// Variables are fixed texts of the query builders; anything else spliced into a query is a
// defect that must not reach Logseq, so it stops the program rather than travelling as an error.
void require_variable(std::string_view variable) {
  // The size is tested first so that an empty name is never indexed; a lone "?" fails too.
  bool valid = variable.size() >= 2 && variable[0] == '?';
  for (std::size_t i = 1; valid && i < variable.size(); ++i) valid = is_variable_char(variable[i]);
  if (valid) return;
  const std::string message =
      "a Datalog variable is written in the query: " + json::quote(variable) + "\n";
  std::fputs(message.c_str(), stderr);
  std::abort();
}

// Items are separated by spaces, and write_item appends one item without a separator. An empty
// list still gives a whole clause: [(ground []) [?p ...]].
template <class Items, class WriteItem>
std::string ground(const Items& items, std::string_view variable, WriteItem write_item) {
  require_variable(variable);
  std::string out = "[(ground [";
  bool first = true;
  for (const auto& item : items) {
    if (!first) out += ' ';
    first = false;
    write_item(out, item);
  }
  out += "]) [";
  out += variable;
  out += " ...]]";
  return out;
}

}  // namespace

std::string InvalidValue::text() const {
  struct Visitor {
    std::string operator()(const JournalDay& v) const {
      return "Invalid journal day: " + v.digits + " (expected a calendar date as YYYYMMDD)";
    }
    std::string operator()(const EntityId& v) const {
      return "Invalid entity id: " + std::to_string(v.id) + " (expected a positive integer)";
    }
    std::string operator()(const BlockUuid& v) const {
      return "Invalid block uuid: " + json::quote(v.text) + " (expected 8-4-4-4-12 hex digits)";
    }
  };
  // Each alternative needs its own overload in the visitor; a kind added without one does not
  // compile.
  return std::visit(Visitor{}, kind);
}

Result<JournalDay, InvalidValue> JournalDay::from_ymd(std::uint32_t year, std::uint32_t month,
                                                      std::uint32_t day) {
  // The tests run left to right, so days_in_month sees only a month from 1 to 12. The year limit
  // keeps the number to eight digits, at most 99991231.
  if (year >= 1000 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
      day <= days_in_month(year, month)) {
    return JournalDay(year * 10000 + month * 100 + day);
  }
  // Room for three unpadded 32-bit numbers of ten digits each and the terminator. The widths are
  // minimums: year 25, month 13, day 5 gives "00251305".
  char digits[40];
  std::snprintf(digits, sizeof digits, "%04u%02u%02u", year, month, day);
  return err(InvalidValue{InvalidValue::JournalDay{digits}});
}

Result<BlockUuid, InvalidValue> BlockUuid::parse(std::string_view text) {
  bool valid = text.size() == 36;
  for (std::size_t i = 0; valid && i < text.size(); ++i) {
    const bool dash_place = i == 8 || i == 13 || i == 18 || i == 23;
    valid = dash_place ? text[i] == '-' : is_hex_digit(text[i]);
  }
  if (!valid) return err(InvalidValue{InvalidValue::BlockUuid{std::string(text)}});
  // Lower case makes two spellings of one uuid equal as text. The error above keeps the caller's
  // spelling.
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  }
  return BlockUuid(std::move(lower));
}

std::string DatalogInput::to_edn() const {
  struct Visitor {
    std::string operator()(const Text& v) const { return json::quote(v.text); }
    std::string operator()(const Name& v) const { return json::quote(v.name); }
    std::string operator()(const Texts& v) const {
      std::string out = "[";
      for (std::size_t i = 0; i < v.texts.size(); ++i) {
        // EDN reads commas as white space, so this JSON array is also an EDN vector. An empty list
        // gives [].
        if (i > 0) out += ',';
        json::append_quoted(out, v.texts[i]);
      }
      out += ']';
      return out;
    }
    std::string operator()(const JournalDay& v) const { return std::to_string(v.day.number()); }
    std::string operator()(const EntityId& v) const { return std::to_string(v.id); }
    std::string operator()(const Integer& v) const { return std::to_string(v.number); }
    // The slash is joined on before quoting, so it lands inside the string literal.
    std::string operator()(const NamespaceLeaf& v) const { return json::quote("/" + v.leaf); }
  };
  return std::visit(Visitor{}, kind);
}

std::string ground_ids(std::span<const std::uint64_t> ids, std::string_view variable) {
  return ground(ids, variable,
                [](std::string& out, std::uint64_t id) { out += std::to_string(id); });
}

std::string ground_uuids(std::span<const BlockUuid> uuids, std::string_view variable) {
  return ground(uuids, variable, [](std::string& out, const BlockUuid& uuid) {
    // The text needs no escaping: parse let through only hex digits and dashes.
    out += "#uuid \"";
    out += uuid.text();
    out += '"';
  });
}

}  // namespace quillmap::edn
