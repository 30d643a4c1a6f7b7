#include "tools/explore_context/wire.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "json_build.hpp"
#include "wire/records.hpp"
#include "wire/rows.hpp"

namespace quillmap::tools::explore_context::wire {
namespace {

using quillmap::wire::deserializer::field;
using quillmap::wire::deserializer::Issue;
using quillmap::wire::deserializer::RecordShape;

// A linking block, with its "page" member as Logseq sent it when the block is read for it.
struct LinkedBlock : entity::shape::Block {
  json::value page_value;  // null when not kept
};

// The page of a block, read as a block reads it and kept as sent.
Result<json::value, Issue> read_kept_page(const json::value& page) {
  QM_CHECK(entity::shape::read_page_ref(page));
  return page;
}

// A block's shape, its page kept as sent when `keep_page`.
const RecordShape<LinkedBlock>& linked_block_shape(bool keep_page) {
  static const RecordShape<LinkedBlock> plain(entity::shape::block_members<LinkedBlock>());
  static const RecordShape<LinkedBlock> with_page([] {
    auto members = entity::shape::block_members<LinkedBlock>();
    for (auto& member : members) {
      if (member.key == "page") member = field<&LinkedBlock::page_value, read_kept_page>("page");
    }
    return members;
  }());
  return keep_page ? with_page : plain;
}

// The blocks cell of a row, as a list of blocks, each read and kept as its tokens come. The
// blocks before a refused one are kept, and their texts, in vain: the answer is refused then.
class LinkedBlocks final : public quillmap::wire::RowCells {
 public:
  explicit LinkedBlocks(json::WrittenTexts& texts) : texts_(texts) {}

  /// Starts a row's cell, whose blocks' pages are kept when `with_pages`.
  json_events::Reader& begin(bool with_pages) {
    blocks_.clear();
    block_ = with_pages ? &with_page_ : &plain_;
    return list_;
  }
  std::optional<Issue> end() { return list_.end(); }
  /// The blocks read since `begin`, each with its page when asked for.
  std::span<const references::BlockOnPage> blocks() const { return blocks_; }
  void clear() { blocks_.clear(); }

 private:
  json_events::Reader& begin_cell(std::size_t) override {
    written_.reset();
    return *block_;
  }
  std::optional<Issue> end_cell(std::size_t index) override {
    auto problem = block_->end([this](LinkedBlock& block) {
      blocks_.push_back({{texts_.keep(written_.text()), block.id}, std::move(block.page_value)});
    });
    if (problem) return std::move(*problem).within_index(index);
    return std::nullopt;
  }

  json::WrittenTexts& texts_;
  quillmap::wire::RowReader list_{0, std::numeric_limits<std::size_t>::max(),
                                  quillmap::wire::CellCount::kAround, *this, "a list"};
  json_build::TextWriter written_;
  quillmap::wire::RecordReader<LinkedBlock> plain_{linked_block_shape(false), &written_};
  quillmap::wire::RecordReader<LinkedBlock> with_page_{linked_block_shape(true), &written_};
  quillmap::wire::RecordReader<LinkedBlock>* block_ = &plain_;
  std::vector<references::BlockOnPage> blocks_;
};

}  // namespace

const RecordShape<SourcePage>& source_page_shape() {
  static const RecordShape<SourcePage> shape([] {
    auto members = entity::shape::page_ref_members<SourcePage>();
    members.push_back(field<&SourcePage::properties>("properties"));
    return members;
  }());
  return shape;
}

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

// A row's page is read as a source page, its text written as it is read; its blocks are read as
// the blocks cell reads them.
struct LinkedReferencesSink::State final : quillmap::wire::RowCells {
  explicit State(std::shared_ptr<json::WrittenTexts> texts)
      : texts(std::move(texts)), blocks(*this->texts) {}

  json_events::Reader& begin_cell(std::size_t index) override {
    // A block's page is read only where the group's own page might not name the group.
    if (index == 1) return blocks.begin(!page.given || !page.name || !page.id);
    written.reset();
    return reader;
  }
  std::optional<Issue> end_cell(std::size_t index) override {
    if (index == 1) return blocks.end();
    if (const json::value* other = reader.not_object(); other != nullptr && other->is_null()) {
      reader.forget();
      return std::nullopt;
    }
    std::optional<SourcePage> read;
    if (auto problem = reader.end([&read](SourcePage& source) { read = std::move(source); })) {
      return problem;
    }
    page.given = true;
    page.text = texts->keep(written.text());
    // json::write writes an object without members so, and no other.
    page.has_members = page.text != "{}";
    page.name = std::move(read->name);
    page.id = read->id;
    page.entity_id = read->id ? read->id : read->db_id;
    return std::nullopt;
  }

  std::shared_ptr<json::WrittenTexts> texts;
  quillmap::wire::RowReader row{2, 2, quillmap::wire::CellCount::kFirst, *this};
  json_build::TextWriter written;
  quillmap::wire::RecordReader<SourcePage> reader{source_page_shape(), &written};
  references::GroupPage page;  // of the row read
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
  s.page = {};
  return s.row;
}

bool LinkedReferencesSink::end(std::size_t index) {
  State& s = *state_;
  if (auto problem = s.row.end()) {
    s.reader.forget();
    s.failure = ShapeError::make(kLinkedReferences, std::move(*problem).within_index(index));
    return false;
  }
  s.groups.push_back(references::keep_group(s.blocks.blocks(), s.page, *s.texts));
  return true;
}

Result<std::optional<std::vector<references::KeptGroup>>, ShapeError> LinkedReferencesSink::take(
    std::optional<json::value> whole) {
  State& s = *state_;
  return quillmap::wire::list_read(kLinkedReferences, std::move(whole), std::move(s.failure),
                                   std::move(s.groups));
}

}  // namespace quillmap::tools::explore_context::wire
