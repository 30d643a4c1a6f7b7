// Reading a JSON text as it arrives, piece by piece, by the rules of json::parse (which reads a
// whole text through it): an answer of Logseq is read while the next piece is on its way, and a
// list answer goes to its reader element by element, so that it is never held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "json.hpp"
#include "json_skim.hpp"
#include "result.hpp"

namespace quillmap::json_rows {
class ShapedRows;
}  // namespace quillmap::json_rows

namespace quillmap::json_stream {

/// The message of a text holding a number beyond the range of a double.
inline constexpr std::string_view kNumberOutOfRange = "number out of range";

/// One cell of a list element that holds no list or object: a text, or any other scalar as a
/// value of its own.
struct Cell {
  boost::json::kind kind = boost::json::kind::null;  // string for a text
  std::int64_t int64 = 0;
  std::uint64_t uint64 = 0;
  double number = 0;
  bool boolean = false;
  std::string_view text;  // valid only while the cells are given

  /// The cell as a value; a text's is built in memory of its own.
  json::value value() const;
};

/// The list the cells make, built as it would have been built from its text.
json::value element_of(std::span<const Cell> cells);

/// Keys that a sink has replaced as its records are read, so that no record is built a second
/// time under new keys. A record is an element that is an object, or an object that is a cell of
/// an element list. Each of its own keys is replaced by what `rename` makes of it; the keys of the
/// objects within it are not. What is built is the record as read whole, its keys then replaced:
/// a key renamed like another of its object gives its value to the first of them, in that one's
/// place, when it comes later in the object as read whole (where a repeated key keeps its first
/// place and its last value). The keys in `added` follow those of each record as if read last,
/// with null: room for members set once the record is read, which then needs no larger object.
struct Renaming {
  /// The new name of a key: itself, or a text written into `scratch`.
  std::string_view (*rename)(std::string_view key, std::string& scratch) = nullptr;
  std::span<const std::string_view> added;
  /// Whether a key that `rename` keeps as it is may be the new name of another; null: any may. A
  /// key that may not is built as in a record not renamed, without the other keys looked over
  /// for it or it for them: most keys of most records are such keys.
  bool (*may_be_new_name)(std::string_view key) = nullptr;
};

/// Takes the elements of a list text one by one as a `PieceParser` completes them.
class ElementSink {
 public:
  virtual ~ElementSink() = default;
  /// Element `index` (counted from 0), complete. False when no later element is wanted: the rest
  /// of the text is then only checked. The element is dropped after the call; only a sink that
  /// `keeps_elements` may move it, or a part of it, out.
  virtual bool element(std::size_t index, json::value& element) = 0;
  /// Whether parts of an element may outlive the call. Otherwise each element is built in
  /// scratch memory that the next one reuses, which spares an allocation and a free per member.
  virtual bool keeps_elements() const { return false; }
  /// The memory a kept element is built in: the default unless the sink names one, such as an
  /// arena that everything made of the elements lives in and is freed with at once. A memory that
  /// frees nothing piece by piece holds one copy of each key for all the elements built in it, so
  /// it is not to be released while the parser reads.
  virtual json::storage_ptr element_storage() const { return {}; }
  /// The members of an element object that the sink reads; the others are parsed as strictly as
  /// any text, but not built. Empty: every member is built.
  virtual std::span<const std::string_view> element_keys() const { return {}; }
  /// The members of an object that is a cell of an element list that the sink reads, as
  /// `element_keys` are for an element object. For a sink that `takes_written`, a row holding one
  /// object whose bytes are json::write's text may be skimmed past the parser (see json_skim)
  /// rather than parsed: it comes to `written_element` just as a row parsed comes.
  virtual std::span<const std::string_view> cell_keys() const { return {}; }
  /// The members of an object that is an item of a list cell of an element list (a row's list of
  /// records) that the sink reads, as `cell_keys` are for an object cell; an object cell itself is
  /// built whole. Only for a sink that names neither of the above.
  virtual std::span<const std::string_view> cell_item_keys() const { return {}; }
  /// Whether an element that is a list holding no list or object comes to `cells` instead: its
  /// cells read in place spare building a value for each of thousands of rows.
  virtual bool takes_cells() const { return false; }
  /// Element `index`, such a list, as its cells in order; answered as `element` answers. Unless
  /// a sink reads them itself, the list they make goes to `element`.
  virtual bool cells(std::size_t index, std::span<const Cell> cells) {
    json::value element = element_of(cells);
    return this->element(index, element);
  }
  /// For a sink that takes cells or members: a reader of the rows of one shape that it reads
  /// straight from their text, or null. A row that reader reads comes to `shaped_run` instead of
  /// `cells`, or of its members and `record_ends`.
  virtual json_rows::ShapedRows* shaped_rows() { return nullptr; }
  /// Element `index`, the row the sink's shaped reader read last, answered as `cells` answers;
  /// while later elements are wanted, also the rows of the shape that follow it from `p` on, where
  /// the comma after it ends: each one its reader reads with a comma after it is taken in turn as
  /// the next element, `p` then moved past that comma. `taken` counts the rows taken. Thousands
  /// of rows one after the other come so in one call rather than one call each.
  virtual bool shaped_run(std::size_t index, const char*& p, const char* end, std::size_t& taken) {
    static_cast<void>(index);
    static_cast<void>(p);
    static_cast<void>(end);
    taken = 0;
    return false;
  }
  /// Whether an element that is an object comes member by member instead, the members that
  /// `element_keys` names only (which must name some): each to `member_cell` or `member_value` as
  /// it is read, in the text's order (a key given twice comes twice), then `record_ends`. Its
  /// scalars are then taken straight from the text, and no object is built for it. Any other
  /// element comes to `element`. A sink that takes members keeps no element, takes no cells and
  /// no written texts, and renames nothing.
  virtual bool takes_members() const { return false; }
  /// A member of the element object being read, a scalar: `key` is its key's position in
  /// `element_keys`.
  virtual void member_cell(std::size_t key, const Cell& cell) {
    static_cast<void>(key);
    static_cast<void>(cell);
  }
  /// A member of the element object being read that holds a list or an object, built as a value
  /// that is dropped after the call.
  virtual void member_value(std::size_t key, json::value& value) {
    static_cast<void>(key);
    static_cast<void>(value);
  }
  /// Whether the member `key` of the element object being read, when it holds a list or an
  /// object, is read by its kind alone: it then comes to `member_value` empty, a list or an
  /// object, and is parsed as strictly as any but not built.
  virtual bool kind_only(std::size_t key) const {
    static_cast<void>(key);
    return false;
  }
  /// Element `index`, the object whose members came since the element before it; answered as
  /// `element` answers.
  virtual bool record_ends(std::size_t index) {
    static_cast<void>(index);
    return true;
  }
  /// The keys replaced as records are read; none when null. A sink that renames builds every
  /// member (no `element_keys` or `cell_keys`) and takes no cells and no written texts.
  virtual const Renaming* renaming() const { return nullptr; }
  /// Whether elements come to `written_element` instead, with the text json::write writes of
  /// them: a sink that keeps elements as texts then copies them rather than writes each again
  /// from its value, and the text holds the members not built too. The text is the answer's own
  /// bytes when they are that text, as answers written by JavaScript mostly are, and is written
  /// as the element is read otherwise.
  virtual bool takes_written() const { return false; }
  /// Element `index` for a sink that `takes_written`, answered as `element` answers. `written`
  /// is json::write's text of the element as read whole, members not built included (empty for
  /// a sink that also `takes_cells`); valid only during the call.
  virtual bool written_element(std::size_t index, json::value& element, std::string_view written) {
    static_cast<void>(written);
    return this->element(index, element);
  }
  /// For a sink that `takes_written`: whether an element that is a list or an object whose text
  /// is plain (see `json_skim::Skimmer::plain`) and lies whole in a piece may come to
  /// `plain_element` first, so that one read from its text alone is never parsed.
  virtual bool reads_plain() const { return false; }
  /// Element `index`, such a text, which lies whole in the piece and which `plain` passed last:
  /// nothing when the sink leaves it to the parser (it then comes as any other element), else
  /// answered as `element` answers.
  virtual std::optional<bool> plain_element(std::size_t index, std::string_view written,
                                            const json_skim::Skimmer& plain) {
    static_cast<void>(index);
    static_cast<void>(written);
    static_cast<void>(plain);
    return std::nullopt;
  }
  /// For a sink that takes elements whole (it names no keys of any kind and takes no cells, no
  /// members and no written texts): whether an element that is a list or an object whose text
  /// lies whole in a piece and is plain enough (json::write's bytes, whole numbers of at most 18
  /// digits, no escape but \" \\ \/ \b \f \n \r \t) may be built from its text past the
  /// parser. It comes to `element` built, and renamed, just as the parser builds it; any other
  /// element, and one that nests too deep, is left to the parser, which then reads it as always.
  virtual bool builds_plain() const { return false; }
  /// For a sink that keeps elements and `takes_written`, and names no `element_keys`: the
  /// members of an element object it checks when it keeps the element as its text only (see
  /// `builds`). Empty: every element is built.
  virtual std::span<const std::string_view> checked_keys() const { return {}; }
  /// The key under which an object of such an element holds its nested records in a list: the
  /// element, and each item of such a list in it, counts as one node (see `text_element`).
  virtual std::string_view nested_key() const { return {}; }
  /// Whether element `index`, an object, is built; asked as it opens, of a sink that names
  /// `checked_keys`. Otherwise it comes to `text_element`.
  virtual bool builds(std::size_t index) {
    static_cast<void>(index);
    return true;
  }
  /// For a sink that names a `written_member` and a `nested_key`: item `index` of the member's
  /// list, not built (see `builds`, asked of each item as it begins), as `text_element` gives an
  /// element but for the members checked; it is no part of the list built. Once an item is not
  /// built, no later item of the list is.
  virtual void text_item(std::size_t index, std::string_view written, std::uint64_t nodes,
                         bool exact) {
    static_cast<void>(index);
    static_cast<void>(written);
    static_cast<void>(nodes);
    static_cast<void>(exact);
  }
  /// Element `index`, not built, answered as `element` answers: `checked`, the object of its
  /// `checked_keys` members (dropped after the call); `written`, json::write's text of it whole;
  /// `nodes`, its nodes counted, true only when `exact`. An element whose nodes nest deeper than
  /// `kCountedDepth` levels, or that gives a key twice or in parts, comes inexact: its nodes are
  /// then to be counted from the text.
  virtual bool text_element(std::size_t index, json::value& checked, std::string_view written,
                            std::uint64_t nodes, bool exact) {
    static_cast<void>(index);
    static_cast<void>(checked);
    static_cast<void>(written);
    static_cast<void>(nodes);
    static_cast<void>(exact);
    return true;
  }
  /// The depth of lists and objects within the answer up to which `text_element` counts nodes
  /// exactly.
  static constexpr std::size_t kCountedDepth = 1024;
  /// The member of an object text whose list the sink takes the items' texts of, as
  /// `written_element` gives an element's: for an answer that is one record holding a long list.
  /// Empty: none. A sink that names one is given no element: every text is built whole, in its
  /// `element_storage`, which then holds the record it reads.
  virtual std::string_view written_member() const { return {}; }
  /// The object text gives the member's key, maybe once more: the items of the list it holds, if
  /// it holds one, replace those given before, as the last value of a key given twice replaces
  /// the others in the object built.
  virtual void member_begins() {}
  /// Called after the text ends when an item of the list built gives a key twice: every item
  /// built then comes again, with json::write's text of it; those given to `text_item` stand.
  virtual void items_written_again() { member_begins(); }
  /// Item `index` of that list, counted from 0, with json::write's text of it; valid only during
  /// the call.
  virtual void written_item(std::size_t index, std::string_view written) {
    static_cast<void>(index);
    static_cast<void>(written);
  }
};

/// Parses one JSON text given in pieces, reading each piece as it comes. Only blank, tab, LF and
/// CR may surround the value; arrays and objects nest at most `max_depth` levels; a number beyond
/// the range of a double is refused. With a sink, a text that is a list goes to the sink element
/// by element (unless the sink names a `written_member`, whose items it is given as they come);
/// any other text is built whole, as every text is without a sink. Escapes of lone
/// surrogates read as `lone` says, as in json::parse. The value built whole is built in
/// `storage` (in the sink's `element_storage` for a sink that names a `written_member`), the
/// elements a sink keeps in its `element_storage`.
class PieceParser {
 public:
  PieceParser(std::size_t max_depth, ElementSink* sink,
              json::LoneSurrogates lone = json::LoneSurrogates::kReplace,
              boost::json::storage_ptr storage = {});
  ~PieceParser();
  PieceParser(const PieceParser&) = delete;
  PieceParser& operator=(const PieceParser&) = delete;

  /// Reads the next piece. False once the text is known not to be JSON; later pieces are then
  /// ignored, and `finish` gives the error.
  bool write(std::string_view piece);
  /// Ends the text: its value, or nothing when it was a list given to the sink. An error's offset
  /// counts the bytes read before the parser stopped.
  Result<std::optional<json::value>, json::ParseError> finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace quillmap::json_stream
