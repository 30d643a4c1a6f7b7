// JSON values are Boost.JSON values (objects keep insertion order; erase moves the last member
// into the hole). This module is the program's one JSON writer and its strict whole-text reader.
#pragma once

#include <boost/json/value.hpp>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arena.hpp"
#include "result.hpp"

namespace quillmap::json {

using boost::json::array;
using boost::json::object;
using boost::json::storage_ptr;
using boost::json::string;
using boost::json::value;

/// The member of `key`, looked for in place from the first. For an object of a few members,
/// looked through for one, Boost's lookup costs more to set up; an object's keys are distinct,
/// so this finds the member that lookup would.
inline const value* member_in_place(const object& o, std::string_view key) {
  for (const auto& member : o) {
    if (member.key() == key) return &member.value();
  }
  return nullptr;
}
inline value* member_in_place(object& o, std::string_view key) {
  for (auto& member : o) {
    if (member.key() == key) return &member.value();
  }
  return nullptr;
}

/// The value as compact JSON: no white space between tokens, members in their order, strings
/// with `quote`'s escapes, integers in decimal, floats in their shortest round-trip digits (with
/// ".0" when integral so they read back as floats).
std::string write(const value& v);
void write_to(std::string& out, const value& v);
/// `write` of an object, without first copying it whole into a value.
std::string write(const object& o);
void write_to(std::string& out, const object& o);
/// `write` of an object whose member `list` (an array that the object holds) has items already
/// written: each item whose text `item_texts` gives (one per item, an empty view where none is),
/// which must be `write`'s text of that item, is copied from it rather than written again.
void write_to(std::string& out, const object& o, const array& list,
              std::span<const std::string_view> item_texts);
/// `write` of an array of the items, without first copying them into one.
void write_list_to(std::string& out, std::span<const value> items);
/// `write`'s texts of many values, kept together in the arena's chunks (arena::Pieces): a long
/// list kept as texts costs a chunk now and then rather than an allocation per text, and is
/// dropped at once. A text's view stays valid while its store lives, moved or not.
class WrittenTexts {
 public:
  /// `write`'s text of `v`, kept.
  std::string_view add(const value& v);
  /// A text, kept.
  std::string_view keep(std::string_view text);
  /// Takes over every text of `other`, whose views stay valid.
  void absorb(WrittenTexts&& other) { pieces_.absorb(std::move(other.pieces_)); }

 private:
  arena::Pieces pieces_;
};

/// `write`'s texts of a list's items as they were read, for a caller that keeps the items as
/// texts: one per item in order, an empty view for an item whose text is not at hand (such as
/// one changed since it was read). No items: none is at hand.
struct ItemTexts {
  std::vector<std::string_view> items;
  std::shared_ptr<const WrittenTexts> store;  // where the texts lie
};

/// Whether `write` writes the two alike: Boost.JSON's own == finds objects equal whatever the
/// order of their members, and numbers of two kinds equal, where their texts differ.
bool same_written(const value& a, const value& b);
bool same_written(const object& a, const object& b);

/// The length in bytes of `write`'s text, counted without writing it.
std::size_t written_size(const value& v);
std::size_t written_size(const object& o);
/// The length in characters (Unicode scalar values) of `write`'s text, as text::count_chars
/// counts them, counted without writing it.
std::size_t written_chars(const value& v);
std::size_t written_chars(const object& o);
/// The length of `write`'s text of an array of `count` items whose own texts are `items_size`
/// bytes long in all: the items, the brackets and the commas between them.
std::size_t array_written_size(std::size_t count, std::size_t items_size);

/// The text as a JSON string literal: `"` and `\` escaped, U+0008, U+000C, LF, CR and tab as
/// \b \f \n \r \t, other characters below U+0020 as \u00xx, everything else unchanged.
std::string quote(std::string_view s);
void append_quoted(std::string& out, std::string_view s);
/// `quote`'s text without its quotes, appended: a text written in parts as it is read.
void append_escaped(std::string& out, std::string_view s);
/// The length in bytes of `quote`'s text, counted without writing it.
std::size_t quoted_size(std::string_view s);
/// Its length in characters, as text::count_chars counts them.
std::size_t quoted_chars(std::string_view s);

/// A failed parse: the reader's message and the byte offset where it stopped.
struct ParseError {
  std::string message;
  std::size_t offset = 0;
  bool too_deep = false;  // the text was well formed up to a level beyond the limit
};

/// How a parse reads an escape of a lone UTF-16 surrogate (see json_surrogates.hpp): as U+FFFD,
/// as JavaScript does, or as an error, for texts that only this program writes.
enum class LoneSurrogates { kReplace, kRefuse };

/// Parses the whole text as one JSON value, built in `storage`; only blank, tab, LF and CR may
/// surround it. Arrays and objects may nest at most `max_depth` levels.
Result<value, ParseError> parse(std::string_view text, std::size_t max_depth,
                                LoneSurrogates lone = LoneSurrogates::kReplace,
                                storage_ptr storage = {});

/// The texts joined as the text of one JSON list, in their order.
std::string list_text(std::span<const std::string_view> texts);

/// Reads back texts that `write` made, as one array in their order. A long list kept as such
/// texts (one allocation each instead of one per member and string, and the written length known
/// without counting) is read again a window at a time; the values read equal those written. The
/// array is built in `storage`.
array read_written(std::span<const std::string_view> texts, storage_ptr storage = {});
/// The 1-based line and column of a byte offset (columns counted in characters).
std::pair<std::size_t, std::size_t> line_column(std::string_view text, std::size_t offset);

/// The words a text names the kinds of JSON value with; a number is one kind however stored.
struct KindWords {
  std::string_view null;
  std::string_view boolean;
  std::string_view number;
  std::string_view string;
  std::string_view array;
  std::string_view object;
};

/// The word `words` gives the kind of `v`.
std::string_view kind_word(const value& v, const KindWords& words);

/// 2^53: a 64-bit float holds every integer up to this magnitude. Logseq's entity ids and days
/// are whole numbers within it; the tool arguments stop one short of it (`args::whole_number`).
inline constexpr std::uint64_t kExactIntegerBound = std::uint64_t{1} << 53;

/// whole_number of a value that is no signed integer.
std::optional<std::int64_t> whole_number_of_other_kind(const value& v, std::uint64_t bound);

/// Whether the number is an integer, or a float without fraction, of magnitude at most `bound`;
/// the integer when it is. A signed integer, as most numbers read are (ids, several to a block),
/// is told inline.
inline std::optional<std::int64_t> whole_number(const value& v, std::uint64_t bound) {
  if (!v.is_int64()) return whole_number_of_other_kind(v, bound);
  const std::int64_t i = v.get_int64();
  const std::uint64_t magnitude =
      i < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(i) : static_cast<std::uint64_t>(i);
  if (magnitude <= bound) return i;
  return std::nullopt;
}

}  // namespace quillmap::json
