#include "tools/explore_context/wire.hpp"

#include <boost/json/monotonic_resource.hpp>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "entity.hpp"
#include "json_build.hpp"
#include "wire/deserializer.hpp"
#include "wire/records.hpp"
#include "wire/rows.hpp"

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

// A row's page cell: null, or a page whose checked keys read.
Result<void, Issue> check_page(const json::value& page) {
  if (page.is_null()) return {};
  if (!page.is_object()) return err(Issue::invalid_type(page, "an object"));
  return source_page_shape().check(page);
}

// One row: its page cell, then its list of blocks.
Result<void, Issue> check_row(const json::value& row) {
  const json::array* cells = row.if_array();
  if (cells == nullptr) return err(Issue::invalid_type(row, "a row"));
  if (cells->size() < 2) return err(Issue{Issue::TooFewCells{}, {}});
  if (cells->size() > 2) return err(Issue{Issue::TooManyCells{}, {}});
  QM_CHECK(check_page((*cells)[0]));
  QM_CHECK(quillmap::wire::deserializer::check_block_list((*cells)[1]));
  return {};
}

// A checked row's group, kept in `texts`.
references::KeptGroup keep_row(const json::value& row, json::WrittenTexts& texts) {
  const json::array& cells = row.get_array();
  const json::array& blocks = cells[1].get_array();
  return references::keep_group(std::span(blocks.data(), blocks.size()), cells[0], texts);
}

// Whether the member is there and not null.
bool has_value(const json::value& object, std::string_view key) {
  const json::value* member = object.get_object().if_contains(key);
  return member != nullptr && !member->is_null();
}

// What a group reads of its page: what it is ranked by and its pages told apart by.
constexpr std::string_view kPageKeys[] = {"id", "db/id", "name"};

// What a group reads of a block: its id, and its page where the group's own page might not name
// the group.
constexpr std::string_view kBlockKeys[] = {"id", "db/id"};
constexpr std::string_view kBlockKeysWithPage[] = {"id", "db/id", "page"};

// The blocks cell of a row as `check_block_list` checks it, each block checked and kept as its
// tokens come. The blocks before a refused one are kept, and their texts, in vain: the answer is
// refused then.
class LinkedBlocks final : public quillmap::wire::RowCells {
 public:
  explicit LinkedBlocks(json::WrittenTexts& texts) : texts_(texts) {}

  /// Starts a row's cell, whose blocks' pages are built in `storage` when `with_pages`.
  json_events::Reader& begin(json::storage_ptr storage, bool with_pages) {
    blocks_.clear();
    storage_ = std::move(storage);
    with_pages_ = with_pages;
    return list_;
  }
  std::optional<Issue> end() { return list_.end(); }
  /// The blocks read since `begin`, each with its page when asked for.
  std::span<const references::BlockOnPage> blocks() const { return blocks_; }
  void clear() { blocks_.clear(); }

 private:
  json_events::Reader& begin_cell(std::size_t) override {
    picked_.reset(storage_, with_pages_ ? std::span<const std::string_view>(kBlockKeysWithPage)
                                        : std::span<const std::string_view>(kBlockKeys));
    written_.reset();
    return all_;
  }
  std::optional<Issue> end_cell(std::size_t index) override {
    if (auto problem = record_.end([](const entity::shape::Block&) {})) {
      return std::move(*problem).within_index(index);
    }
    // A block that passed is an object.
    json::object& block = picked_.value().get_object();
    json::value* page = block.if_contains("page");
    blocks_.push_back({{texts_.keep(written_.text()), entity::id_of(&picked_.value())},
                       page != nullptr ? json::value(std::move(*page)) : json::value(nullptr)});
    return std::nullopt;
  }

  json::WrittenTexts& texts_;
  quillmap::wire::RowReader list_{0, std::numeric_limits<std::size_t>::max(),
                                  quillmap::wire::CellCount::kAround, *this, "a list"};
  json::storage_ptr storage_;
  bool with_pages_ = false;
  quillmap::wire::PickedMembers picked_;
  quillmap::wire::RecordReader<entity::shape::Block> record_{entity::shape::block_shape()};
  json_build::TextWriter written_;
  json_events::Both checked_{record_, written_};
  json_events::Both all_{picked_, checked_};
  std::vector<references::BlockOnPage> blocks_;
};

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

// A row's page goes to each of its readers at once, as does each of its blocks: the members a group
// reads, the check, and the text.
struct LinkedReferencesSink::State final : quillmap::wire::RowCells {
  explicit State(std::shared_ptr<json::WrittenTexts> texts)
      : texts(std::move(texts)), blocks(*this->texts) {}

  json_events::Reader& begin_cell(std::size_t index) override {
    const json::storage_ptr storage(&scratch);
    if (index == 1) {
      const json::value& page = picked.value();
      // A block's page is read only where the group's own page might not name the group.
      return blocks.begin(storage,
                          page.is_null() || !has_value(page, "name") || !has_value(page, "id"));
    }
    picked.reset(storage, kPageKeys);
    written.reset();
    return all;
  }
  std::optional<Issue> end_cell(std::size_t index) override {
    if (index == 1) return blocks.end();
    auto problem = record.end([](const SourcePage&) {});
    if (!picked.value().is_object()) {
      auto checked = check_page(picked.value());
      if (!checked.ok()) return std::move(checked).error();
      return std::nullopt;
    }
    if (problem) return problem;
    page_text = texts->keep(written.text());
    return std::nullopt;
  }

  std::shared_ptr<json::WrittenTexts> texts;
  quillmap::wire::RowReader row{2, 2, quillmap::wire::CellCount::kFirst, *this};
  // Of the members a group reads of a row's page and blocks, let go row by row.
  unsigned char scratch_bytes[4096];
  boost::json::monotonic_resource scratch{scratch_bytes, sizeof scratch_bytes};
  quillmap::wire::PickedMembers picked;  // of the page
  quillmap::wire::RecordReader<SourcePage> record{source_page_shape()};
  json_build::TextWriter written;
  json_events::Both checked{record, written};
  json_events::Both all{picked, checked};
  std::string_view page_text;  // kept
  LinkedBlocks blocks;
  std::vector<references::KeptGroup> groups;
  std::optional<ShapeError> failure;
};

LinkedReferencesSink::LinkedReferencesSink(std::shared_ptr<json::WrittenTexts> texts)
    : state_(std::make_unique<State>(std::move(texts))) {}

LinkedReferencesSink::~LinkedReferencesSink() = default;

json_events::Reader& LinkedReferencesSink::begin(std::size_t) {
  State& s = *state_;
  s.blocks.clear();
  s.page_text = {};
  s.scratch.release();
  return s.row;
}

bool LinkedReferencesSink::end(std::size_t index) {
  State& s = *state_;
  if (auto problem = s.row.end()) {
    s.failure = ShapeError::make(kLinkedReferences, std::move(*problem).within_index(index));
    return false;
  }
  s.groups.push_back(
      references::keep_group(s.blocks.blocks(), s.picked.value(), s.page_text, *s.texts));
  return true;
}

Result<std::optional<std::vector<references::KeptGroup>>, ShapeError> LinkedReferencesSink::take(
    std::optional<json::value> whole) {
  State& s = *state_;
  return quillmap::wire::list_read(kLinkedReferences, std::move(whole), std::move(s.failure),
                                   std::move(s.groups));
}

}  // namespace quillmap::tools::explore_context::wire
