// Values that go into Datalog queries and how they are written as EDN, and the checked values
// made from a caller's input (journal days, block uuids) with the error of a value that fails.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "result.hpp"

namespace quillmap::edn {

/// A rejected entity id, journal day or block uuid.
struct InvalidValue {
  struct JournalDay {
    std::string digits;  // year padded to 4 digits, then month and day padded to 2
  };
  struct EntityId {
    std::int64_t id;
  };
  struct BlockUuid {
    std::string text;  // exactly as it was passed in
  };
  std::variant<JournalDay, EntityId, BlockUuid> kind;

  std::string text() const;
};

/// A real calendar date with a four-digit year, as the number YYYYMMDD that journal pages carry
/// in their journal-day attribute.
class JournalDay {
 public:
  /// Checks the date: year 1000 to 9999, month 1 to 12, day within the month (leap years
  /// counted).
  static Result<JournalDay, InvalidValue> from_ymd(std::uint32_t year, std::uint32_t month,
                                                   std::uint32_t day);

  std::uint32_t number() const { return number_; }

 private:
  explicit JournalDay(std::uint32_t number) : number_(number) {}
  std::uint32_t number_;
};

/// A block's uuid: 8-4-4-4-12 hexadecimal digits, stored in lower case.
class BlockUuid {
 public:
  /// Checks the form (36 bytes, "-" at 8, 13, 18 and 23, hex digits elsewhere, either case).
  static Result<BlockUuid, InvalidValue> parse(std::string_view text);

  const std::string& text() const { return text_; }

 private:
  explicit BlockUuid(std::string text) : text_(std::move(text)) {}
  std::string text_;
};

/// One input of a Datalog query, bound to an `:in` variable after the database.
struct DatalogInput {
  struct Text {
    std::string text;
  };
  /// A page name to match against the pages' names; written like Text.
  struct Name {
    std::string name;
  };
  struct Texts {
    std::vector<std::string> texts;
  };
  struct JournalDay {
    edn::JournalDay day;
  };
  struct EntityId {
    std::int64_t id;
  };
  /// A plain number, such as a bound of a range of journal days; written in decimal.
  struct Integer {
    std::int64_t number;
  };
  /// The last segment of a namespaced page name, matched as a suffix, so written with "/" in
  /// front.
  struct NamespaceLeaf {
    std::string leaf;
  };
  std::variant<Text, Name, Texts, JournalDay, EntityId, Integer, NamespaceLeaf> kind;

  /// The input's EDN text: texts as JSON string literals, lists as compact JSON arrays of them,
  /// numbers in decimal.
  std::string to_edn() const;
};

/// A Datalog query ready to send: its text and the inputs bound, in order, to the variables of
/// its `:in` clause after the database. Names and dates travel as inputs, never in the text.
struct Query {
  std::string text;
  std::vector<DatalogInput> inputs;
};

/// "[(ground [5 12]) [?p ...]]": binds `variable` to each id. The ids travel inside the query
/// text. A variable that is not "?" followed by ASCII letters, digits, "_" or "-" is a defect of
/// the calling query builder and stops the program.
std::string ground_ids(std::span<const std::uint64_t> ids, std::string_view variable);

/// The same clause for block uuids, each written as an EDN tagged literal: #uuid "…".
std::string ground_uuids(std::span<const BlockUuid> uuids, std::string_view variable);

}  // namespace quillmap::edn
