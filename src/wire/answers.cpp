#include "wire/answers.hpp"

#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include "block_budget.hpp"
#include "text.hpp"

namespace quillmap::wire {
namespace {

using deserializer::Issue;

// A cell that may be null; any other cell must pass `check_shape` and is given back unchanged:
// copied from a const answer, moved from one the caller gave up.
template <class CheckShape>
auto nullable_cell(CheckShape check_shape) {
  return [check_shape](auto& cell) -> Result<std::optional<json::value>, Issue> {
    if (cell.is_null()) return std::optional<json::value>();
    auto shape = check_shape(std::as_const(cell));
    if (!shape.ok()) return err(std::move(shape).error());
    return std::optional<json::value>(std::move(cell));
  };
}

// One row of `rows_of_blocks` and of `pulled_page_rows`, read as they read each of theirs.
Result<std::optional<json::value>, Issue> block_row(json::value& row) {
  auto read_row = first_cell(nullable_cell(entity::shape::check_block));
  return read_row_of(row, 1, 1, read_row);
}

Result<std::optional<json::value>, Issue> pulled_page_row(json::value& row) {
  auto read_row = first_cell(nullable_cell(entity::shape::check_pulled_page));
  return read_row_of(row, 1, 1, read_row);
}

// One block of `page_blocks_tree`, checked as it checks each, and given back.
Result<json::value, Issue> checked_block(json::value& block) {
  QM_CHECK(entity::shape::check_block(block));
  return std::move(block);
}

// The weights of the blocks read so far with `written`'s, weighed only while they decide whether
// blocks are built: not at all when every block is, and no further once they reach `limit`.
std::uint64_t weight_read(std::uint64_t read, std::uint64_t limit, BuildWeigh weigh,
                          std::string_view written) {
  if (limit == std::numeric_limits<std::uint64_t>::max() || read >= limit) return read;
  return read + (weigh != nullptr ? weigh(written) : text::count_chars(written));
}

// The elements of an answer proven a list of blocks; `Answer` as above.
template <class Answer>
Result<std::optional<std::vector<json::value>>, ShapeError> read_page_blocks_tree(
    std::string_view method, Answer& answer) {
  if (answer.is_null()) return std::nullopt;
  auto blocks = deserializer::check_block_list(answer);
  if (!blocks.ok()) return err(ShapeError::make(method, blocks.error()));
  auto& elements = answer.as_array();
  return std::optional(std::vector<json::value>(std::make_move_iterator(elements.begin()),
                                                std::make_move_iterator(elements.end())));
}

}  // namespace

ShapeError ShapeError::make(std::string_view method, const deserializer::Issue& issue) {
  std::string path = "answer";
  for (const deserializer::Segment& segment : issue.path) {
    if (const std::string* key = std::get_if<std::string>(&segment)) {
      path += '.';
      path += *key;
    } else {
      path += '[';
      path += std::to_string(std::get<std::size_t>(segment));
      path += ']';
    }
  }
  struct Problem {
    std::string operator()(const Issue::InvalidType& k) const {
      return "expected " + k.expected + ", got " + k.got;
    }
    std::string operator()(const Issue::InvalidValue& k) const {
      return "expected " + k.expected + ", got " + k.got;
    }
    std::string operator()(const Issue::Missing&) const { return "required, but missing"; }
    std::string operator()(const Issue::TooFewCells&) const {
      return "the row has fewer cells than this server reads";
    }
    std::string operator()(const Issue::TooManyCells&) const {
      return "the row has more cells than this server reads";
    }
    std::string operator()(const Issue::Custom& k) const { return k.text; }
  };
  return ShapeError{std::string(method), std::move(path), std::visit(Problem{}, issue.kind)};
}

Result<std::optional<entity::shape::Block>, ShapeError> optional_block(std::string_view method,
                                                                       const json::value& answer) {
  if (answer.is_null()) return std::nullopt;
  auto block = entity::shape::read_block(answer);
  if (!block.ok()) return err(ShapeError::make(method, block.error()));
  return std::optional(std::move(block).value());
}

Result<bool, ShapeError> object_or_null(std::string_view method, const json::value& answer) {
  if (answer.is_null()) return false;
  if (answer.is_object()) return true;
  return err(ShapeError::make(method, Issue::invalid_type(answer, "an object")));
}

Result<std::optional<std::vector<json::value>>, ShapeError> page_blocks_tree(
    std::string_view method, const json::value& answer) {
  return read_page_blocks_tree(method, answer);
}

Result<std::optional<std::vector<json::value>>, ShapeError> page_blocks_tree(
    std::string_view method, json::value&& answer) {
  return read_page_blocks_tree(method, answer);
}

Result<std::optional<std::vector<entity::shape::PulledPage>>, ShapeError> rows_of_pulled_pages(
    const json::value& answer) {
  return read_one_cell_rows(answer, entity::shape::read_pulled_page);
}

Result<std::optional<std::vector<std::optional<json::value>>>, ShapeError> rows_of_blocks(
    const json::value& answer) {
  return read_one_cell_rows(answer, nullable_cell(entity::shape::check_block));
}

Result<std::optional<std::vector<std::optional<json::value>>>, ShapeError> rows_of_blocks(
    json::value&& answer) {
  return read_one_cell_rows(answer, nullable_cell(entity::shape::check_block));
}

Result<std::optional<std::vector<std::optional<json::value>>>, ShapeError> pulled_page_rows(
    const json::value& answer) {
  return read_one_cell_rows(answer, nullable_cell(entity::shape::check_pulled_page));
}

Result<std::optional<std::vector<std::optional<json::value>>>, ShapeError> pulled_page_rows(
    json::value&& answer) {
  return read_one_cell_rows(answer, nullable_cell(entity::shape::check_pulled_page));
}

std::optional<ShapeError> not_a_list(std::string_view method, const json::value& answer) {
  if (answer.is_null()) return std::nullopt;
  return ShapeError::make(method, Issue::invalid_type(answer, "a list"));
}

std::shared_ptr<BuiltElementsReader<json::value>> page_blocks_tree_reader(
    std::string_view method, json::storage_ptr storage) {
  return std::make_shared<BuiltElementsReader<json::value>>(method, checked_block,
                                                            std::move(storage));
}

PageBlocksTreeReader::PageBlocksTreeReader(std::string_view method, json::storage_ptr storage,
                                           std::shared_ptr<json::WrittenTexts> texts,
                                           std::uint64_t build_limit, BuildWeigh weigh)
    : method_(method),
      storage_(std::move(storage)),
      texts_(std::move(texts)),
      build_limit_(build_limit),
      weigh_(weigh) {}

std::span<const std::string_view> PageBlocksTreeReader::checked_keys() const {
  if (build_limit_ == std::numeric_limits<std::uint64_t>::max()) return {};
  return entity::shape::block_keys();
}

bool PageBlocksTreeReader::failed(std::size_t index, deserializer::Issue issue) {
  failure_ = ShapeError::make(method_, std::move(issue).within_index(index));
  return false;
}

bool PageBlocksTreeReader::written_element(std::size_t index, json::value& element,
                                           std::string_view written) {
  if (auto checked = entity::shape::check_block(element); !checked.ok()) {
    return failed(index, std::move(checked).error());
  }
  read_ = weight_read(read_, build_limit_, weigh_, written);
  blocks_.push_back(WrittenBlock{std::move(element), texts_->keep(written)});
  return true;
}

namespace {

// A block read as its text only; one whose blocks were not counted as it was read is read back
// whole, to be counted (and cut, when it nests too deep) as a block built is.
WrittenBlock text_block(json::WrittenTexts& texts, std::string_view written, std::uint64_t blocks,
                        bool exact, const json::storage_ptr& storage) {
  if (exact) return WrittenBlock{nullptr, texts.keep(written), blocks, false};
  // Moved in whole: assigned to a value of other memory, it would be copied.
  json::value read = json::parse(written, std::numeric_limits<std::size_t>::max(),
                                 json::LoneSurrogates::kReplace, storage)
                         .value();
  const std::uint64_t counted = block_budget::count_block(read);
  return WrittenBlock{std::move(read), texts.keep(written), counted, false};
}

}  // namespace

bool PageBlocksTreeReader::text_element(std::size_t index, json::value& checked,
                                        std::string_view written, std::uint64_t blocks,
                                        bool exact) {
  if (auto passed = entity::shape::check_block(checked); !passed.ok()) {
    return failed(index, std::move(passed).error());
  }
  read_ = weight_read(read_, build_limit_, weigh_, written);
  blocks_.push_back(text_block(*texts_, written, blocks, exact, storage_));
  return true;
}

void BlockChildrenReader::written_item(std::size_t, std::string_view written) {
  read_ = weight_read(read_, build_limit_, weigh_, written);
  children_.push_back(texts_->keep(written));
}

void BlockChildrenReader::text_item(std::size_t, std::string_view written, std::uint64_t blocks,
                                    bool exact) {
  read_ = weight_read(read_, build_limit_, weigh_, written);
  unbuilt_.push_back(text_block(*texts_, written, blocks, exact, storage_));
}

Result<std::optional<std::vector<WrittenBlock>>, ShapeError> PageBlocksTreeReader::take(
    std::optional<json::value> whole) {
  if (whole) {
    if (auto failure = not_a_list(method_, *whole)) return err(std::move(*failure));
    return std::nullopt;
  }
  if (failure_) return err(std::move(*failure_));
  return std::optional(std::move(blocks_));
}

Result<std::optional<BlockWithTexts>, ShapeError> BlockChildrenReader::take(json::value answer) {
  QM_TRY(const auto checked, optional_block(method_, answer));
  if (!checked) return std::nullopt;
  return std::optional(
      BlockWithTexts{std::move(answer), {std::move(children_), texts_}, std::move(unbuilt_)});
}

std::shared_ptr<BuiltElementsReader<std::optional<json::value>>> rows_of_blocks_reader(
    json::storage_ptr storage, const json_build::Renaming* renaming) {
  return std::make_shared<BuiltElementsReader<std::optional<json::value>>>(
      kDatascriptQuery, block_row, std::move(storage), renaming);
}

std::shared_ptr<BuiltElementsReader<std::optional<json::value>>> pulled_page_rows_reader(
    json::storage_ptr storage) {
  return std::make_shared<BuiltElementsReader<std::optional<json::value>>>(
      kDatascriptQuery, pulled_page_row, std::move(storage));
}

}  // namespace quillmap::wire
