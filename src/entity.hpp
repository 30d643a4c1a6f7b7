// Logseq's pages and blocks as the program reads them. Logseq spells one attribute two ways: the
// editor API in camel case (id, originalName, journalDay), Datalog pulls in attribute form (db/id,
// original-name, journal-day). The shapes keep each spelling in its own field; the attribute
// functions read one attribute straight from a JSON object in whichever spelling it carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json.hpp"
#include "result.hpp"
#include "wire/deserializer.hpp"

namespace quillmap::entity {
namespace shape {

using wire::deserializer::Issue;

// Every reader below takes any JSON value, which must be an object, reads the members it knows
// in the object's order, skips the others unread, and fails on the first problem with its path.
// A present null is a value of the wrong kind, never an absent member.

/// A reference to another entity (parent, left, file, an alias).
struct EntityRef {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> db_id;  // "db/id"
};
Result<EntityRef, Issue> read_entity_ref(const json::value& v);

/// A page named inside a block (its page, its refs).
struct PageRef {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> db_id;              // "db/id"
  std::optional<std::string> name;                // the lower-case name
  std::optional<std::string> original_name;       // "originalName", as the user wrote it
  std::optional<std::string> original_name_attr;  // "original-name"
  std::optional<bool> journal_q;                  // "journal?"
  std::optional<bool> journal;
  std::optional<double> journal_day;       // "journalDay"
  std::optional<double> journal_day_attr;  // "journal-day"
};
Result<PageRef, Issue> read_page_ref(const json::value& v);

/// The members of a page reference, declared for `Page`: a PageRef, or a record that is one and
/// more (derived from it), whose description adds its own members to these.
template <class Page = PageRef>
std::vector<wire::deserializer::Member<Page>> page_ref_members() {
  using wire::deserializer::field;
  return {
      field<&PageRef::id, nullptr, Page>("id"),
      field<&PageRef::db_id, nullptr, Page>("db/id"),
      field<&PageRef::name, nullptr, Page>("name"),
      field<&PageRef::original_name, nullptr, Page>("originalName"),
      field<&PageRef::original_name_attr, nullptr, Page>("original-name"),
      field<&PageRef::journal_q, nullptr, Page>("journal?"),
      field<&PageRef::journal, nullptr, Page>("journal"),
      field<&PageRef::journal_day, nullptr, Page>("journalDay"),
      field<&PageRef::journal_day_attr, nullptr, Page>("journal-day"),
  };
}

/// A block as the editor API returns it and as block rows of Datalog pulls carry it.
struct Block {
  std::int64_t id = 0;  // required, checked before uuid
  std::string uuid;     // required
  std::optional<std::string> content;
  std::optional<PageRef> page;
  std::optional<EntityRef> parent;
  std::optional<EntityRef> left;
  bool properties = false;  // whether an object was given; its content is not kept
  std::optional<std::string> marker;
  std::optional<std::vector<PageRef>> refs;
};
Result<Block, Issue> read_block(const json::value& v);
/// What `read_block` would report, the block read dropped: for a block that is checked and then
/// passed on as the answer held it.
Result<void, Issue> check_block(const json::value& v);
/// The shape behind read_block and check_block.
const wire::deserializer::RecordShape<Block>& block_shape();

/// A list of page references, each read with read_page_ref.
Result<std::vector<PageRef>, Issue> read_page_ref_list(const json::value& v);

/// The members of a block, declared for `Record`: a Block, or a record that is one and more.
template <class Record = Block>
std::vector<wire::deserializer::Member<Record>> block_members() {
  using wire::deserializer::field;
  return {
      field<&Block::id, nullptr, Record>("id", /*required=*/true),
      field<&Block::uuid, nullptr, Record>("uuid", /*required=*/true),
      field<&Block::content, nullptr, Record>("content"),
      field<&Block::page, read_page_ref, Record>("page"),
      field<&Block::parent, nullptr, Record>("parent"),
      field<&Block::left, nullptr, Record>("left"),
      field<&Block::properties, nullptr, Record>("properties"),
      field<&Block::marker, nullptr, Record>("marker"),
      field<&Block::refs, read_page_ref_list, Record>("refs"),
  };
}

/// One page property's value as the editor API gives it.
struct PropertyValue {
  struct Text {
    std::string text;
  };
  struct Number {
    double number;  // integers converted
  };
  struct Bool {
    bool value;
  };
  /// A list: its string items in order; items of other kinds are dropped.
  struct Texts {
    std::vector<std::string> texts;
  };
  /// Null or an object; nothing is kept.
  struct Other {};
  std::variant<Text, Number, Bool, Texts, Other> kind;
};

/// A page as the editor API methods return it.
struct EditorPage {
  std::int64_t id = 0;                       // required, checked before name
  std::string name;                          // required
  std::optional<std::string> original_name;  // "originalName"
  std::optional<bool> journal_q;             // "journal?"
  std::optional<bool> journal;
  std::optional<EntityRef> file;
  std::optional<std::vector<EntityRef>> alias;
  /// The properties object's members in its order.
  std::optional<std::vector<std::pair<std::string, PropertyValue>>> properties;
  std::optional<double> journal_day;  // "journalDay"
};
/// What a page reader keeps of a page's properties object.
enum class Properties {
  Kept,     // its members
  Checked,  // only that it is an object, which reads as an empty list, refused as `Kept` refuses
};
Result<EditorPage, Issue> read_editor_page(const json::value& v,
                                           Properties properties = Properties::Kept);
/// The declaration `read_editor_page` reads a page with, properties read as `properties` says:
/// for a reader that takes a page's members as they are parsed.
const wire::deserializer::RecordShape<EditorPage>& editor_page_shape(
    Properties properties = Properties::Kept);

/// A page as a Datalog pull (pull ?p [*]) returns it.
struct PulledPage {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> db_id;  // "db/id"
  std::optional<std::string> name;
  std::optional<std::string> original_name_attr;  // "original-name"
  std::optional<bool> journal_q;                  // "journal?"
  std::optional<bool> journal;
  std::optional<EntityRef> file;
  std::optional<std::vector<EntityRef>> alias;
  bool properties = false;                 // whether an object was given; its content is not kept
  std::optional<double> journal_day_attr;  // "journal-day"
};
Result<PulledPage, Issue> read_pulled_page(const json::value& v);
/// What `read_pulled_page` would report, the page read dropped.
Result<void, Issue> check_pulled_page(const json::value& v);
/// The shape behind read_pulled_page and check_pulled_page.
const wire::deserializer::RecordShape<PulledPage>& pulled_page_shape();

}  // namespace shape

// The attribute functions take an absent value as nullptr and never fail: a value that is not an
// object, and a key that is missing or of another kind, count as not there. Whole numbers follow
// the readers' rule (an integer, or a float without fraction, of magnitude at most 2^53).

/// "id", else "db/id", when a whole number.
std::optional<std::int64_t> id_of(const json::value* v);
/// "id" alone, when a whole number: the id a block or page kept as the editor API gives it, or a
/// reference in a built tree, is known by.
std::optional<std::int64_t> own_id(const json::value* v);
/// A block's "page" member, whatever it holds; nullptr when it has none.
const json::value* page_of(const json::value* block);
/// "originalName" when a non-empty string, else "original-name" when a string (even empty).
std::optional<std::string_view> original_name_of(const json::value* v);
/// The original name when non-empty, else "name" when a non-empty string, else "".
std::string page_display_name(const json::value* v);
/// "journal?", else "journal", when a boolean.
std::optional<bool> journal_flag(const json::value* v);
/// "journalDay", else "journal-day", when a whole number: the date as YYYYMMDD.
std::optional<std::int64_t> journal_day_of(const json::value* v);

}  // namespace quillmap::entity
