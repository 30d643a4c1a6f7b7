#include "tools/explore_context/wire.hpp"

#include <boost/json/monotonic_resource.hpp>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "entity.hpp"
#include "json_skim.hpp"
#include "key_set.hpp"
#include "wire/deserializer.hpp"

namespace quillmap::tools::explore_context::wire {
namespace {

using quillmap::wire::deserializer::field;
using quillmap::wire::deserializer::Issue;
using quillmap::wire::deserializer::RecordShape;

// The keys of a source page that are checked; the page itself is handed on as sent.
struct SourcePage {
  std::optional<std::int64_t> id;
  std::optional<std::int64_t> db_id;
  std::optional<std::string> name;
  std::optional<std::string> original_name;
  std::optional<std::string> original_name_attr;
  std::optional<bool> journal_q;
  std::optional<bool> journal;
  bool properties = false;
  std::optional<double> journal_day;
  std::optional<double> journal_day_attr;
};

const RecordShape<SourcePage>& source_page_shape() {
  static const RecordShape<SourcePage> shape{
      field<&SourcePage::id>("id"),
      field<&SourcePage::db_id>("db/id"),
      field<&SourcePage::name>("name"),
      field<&SourcePage::original_name>("originalName"),
      field<&SourcePage::original_name_attr>("original-name"),
      field<&SourcePage::journal_q>("journal?"),
      field<&SourcePage::journal>("journal"),
      field<&SourcePage::properties>("properties"),
      field<&SourcePage::journal_day>("journalDay"),
      field<&SourcePage::journal_day_attr>("journal-day"),
  };
  return shape;
}

// One row: its page cell (null or a page), then its list of blocks.
Result<void, Issue> check_row(const json::value& row) {
  const json::array* cells = row.if_array();
  if (cells == nullptr) return err(Issue::invalid_type(row, "a row"));
  if (cells->size() < 2) return err(Issue{Issue::TooFewCells{}, {}});
  if (cells->size() > 2) return err(Issue{Issue::TooManyCells{}, {}});
  if (!(*cells)[0].is_null()) {
    if (!(*cells)[0].is_object()) return err(Issue::invalid_type((*cells)[0], "an object"));
    QM_CHECK(source_page_shape().check((*cells)[0]));
  }
  QM_CHECK(quillmap::wire::deserializer::check_block_list((*cells)[1]));
  return {};
}

// A checked row's group, kept in `texts`: written from its values, or, given `written`, the row's
// text as `json::write` makes it, copied from that text's cuts.
references::KeptGroup keep_row(const json::value& row, json::WrittenTexts& texts,
                               std::optional<std::string_view> written = std::nullopt) {
  const json::array& cells = row.get_array();
  const json::array& blocks = cells[1].get_array();
  const std::span block_span(blocks.data(), blocks.size());
  if (!written) return references::keep_group(block_span, cells[0], texts);
  const std::vector<std::string_view> cell_texts = json::written_items(*written, 2);
  const references::WrittenGroup group{cell_texts[0],
                                       json::written_items(cell_texts[1], blocks.size())};
  return references::keep_group(block_span, cells[0], texts, &group);
}

// The value of a number's text within a plain text, whose numbers are integers of at most 18
// digits.
std::int64_t plain_integer(std::string_view text) {
  std::int64_t i = 0;
  std::from_chars(text.data(), text.data() + text.size(), i);
  return i;
}

// The value of a scalar's text within a plain text; any other text is parsed.
json::value plain_value(std::string_view text, json::storage_ptr storage = {}) {
  const char first = text.front();
  if (first == '-' || (first >= '0' && first <= '9')) {
    return json::value(plain_integer(text), std::move(storage));
  }
  if (first == '"' && text.find('\\') == std::string_view::npos) {
    return json::string(text.substr(1, text.size() - 2), std::move(storage));
  }
  return json::parse(text, std::numeric_limits<std::size_t>::max(), json::LoneSurrogates::kReplace,
                     std::move(storage))
      .value();
}

// The members of a source page's text within the text `plain` passed last that a group is
// ranked and its pages told apart by, as values. Room for them all is made at once: most pages
// hold them all, and an object grown member by member is rebuilt as it grows.
json::value page_members(const json_skim::Skimmer& plain, std::string_view page,
                         const json::storage_ptr& storage) {
  static constexpr std::string_view kKeys[] = {"id", "db/id", "name"};
  static const key_set::KeySet keys(kKeys);
  json::object members(std::size(kKeys), storage);
  plain.for_each_member(page, [&](std::string_view key, std::string_view value) {
    if (keys.contains(key)) members.emplace(key, plain_value(value, storage));
  });
  return members;
}

// Whether the member is there and not null.
bool has_value(const json::value& object, std::string_view key) {
  const json::value* member = object.get_object().if_contains(key);
  return member != nullptr && !member->is_null();
}

// A row read from its plain text, as `keep_row` keeps it once `check_row` passes it; nothing
// when it might not, which the parser then reads and tells. Of the page, only what a group is
// ranked and its pages told apart by is built; of each block its id, and its page when the
// group's own page might not name the group.
std::optional<references::KeptGroup> keep_plain_row(const json_skim::Skimmer& plain,
                                                    std::string_view written,
                                                    json::WrittenTexts& texts) {
  std::string_view cells[2];
  std::size_t count = 0;
  plain.for_each_item(written, [&](std::string_view cell) {
    if (count < 2) cells[count] = cell;
    ++count;
  });
  if (count != 2) return std::nullopt;
  const bool no_page = cells[0] == "null";
  if (!no_page && !source_page_shape().passes_text(plain, cells[0])) return std::nullopt;
  // The pages are read for this row alone, in memory given back whole with the row: most rows
  // hold a page, and building and freeing it member by member would cost more than reading it.
  unsigned char room[1024];
  boost::json::monotonic_resource scratch(room, sizeof room);
  const json::storage_ptr storage(&scratch);
  std::vector<references::PlainBlock> blocks;
  bool passed = true;
  const bool is_list = plain.for_each_item(cells[1], [&](std::string_view block) {
    passed = passed && entity::shape::passes_block_text(plain, block);
    blocks.push_back({block, std::nullopt, json::value(storage)});
  });
  if (!is_list || !passed) return std::nullopt;

  const json::value page = no_page ? json::value(nullptr) : page_members(plain, cells[0], storage);
  // A block passed holds a whole "id", which is its id.
  const bool block_pages = no_page || !has_value(page, "name") || !has_value(page, "id");
  for (references::PlainBlock& block : blocks) {
    plain.for_each_member(block.text, [&](std::string_view key, std::string_view value) {
      if (key == "id") {
        block.id = plain_integer(value);
      } else if (block_pages && key == "page") {
        block.page = plain_value(value, storage);
      }
    });
  }
  return references::keep_group(blocks, page, cells[0], texts);
}

// The members of a linked block that are read: those the block check reads, and "db/id", which
// the block's id falls back to. The rest reach the block's kept text unbuilt.
std::span<const std::string_view> linked_block_keys() {
  static const std::vector<std::string_view> keys = [] {
    std::vector<std::string_view> all(entity::shape::block_keys().begin(),
                                      entity::shape::block_keys().end());
    all.push_back("db/id");
    return all;
  }();
  return keys;
}

}  // namespace

Result<std::optional<std::vector<json::value>>, ShapeError> block_rows(json::value answer) {
  QM_TRY(auto rows, quillmap::wire::rows_of_blocks(std::move(answer)));
  if (!rows) return std::nullopt;
  std::vector<json::value> blocks;
  blocks.reserve(rows->size());
  for (std::optional<json::value>& cell : *rows) {
    blocks.push_back(cell && cell->is_object() ? std::move(*cell) : json::value(nullptr));
  }
  return std::optional(std::move(blocks));
}

Result<std::optional<std::vector<references::KeptGroup>>, ShapeError> linked_references(
    const json::value& answer, json::WrittenTexts& texts) {
  if (answer.is_null()) return std::nullopt;
  const json::array* rows = answer.if_array();
  if (rows == nullptr) {
    return err(ShapeError::make(kLinkedReferences, Issue::invalid_type(answer, "a list")));
  }
  for (std::size_t r = 0; r < rows->size(); ++r) {
    auto checked = check_row((*rows)[r]);
    if (!checked.ok()) {
      return err(ShapeError::make(kLinkedReferences, std::move(checked).error().within_index(r)));
    }
  }
  std::vector<references::KeptGroup> groups;
  groups.reserve(rows->size());
  for (const json::value& row : *rows) groups.push_back(keep_row(row, texts));
  return std::optional(std::move(groups));
}

std::shared_ptr<quillmap::wire::ElementReader<references::KeptGroup>> linked_references_reader(
    std::shared_ptr<json::WrittenTexts> texts) {
  return std::make_shared<quillmap::wire::ElementReader<references::KeptGroup>>(
      kLinkedReferences,
      [texts](json::value& row, std::string_view written) -> Result<references::KeptGroup, Issue> {
        QM_CHECK(check_row(row));
        return keep_row(row, *texts, written);
      },
      [texts](const json_skim::Skimmer& plain, std::string_view written) {
        return keep_plain_row(plain, written, *texts);
      },
      linked_block_keys());
}

}  // namespace quillmap::tools::explore_context::wire
