/*
 * Checks Logseq's answers against the shapes expected of them and hands back either the values or
 * a ShapeError with the path to the problem. An answer already held whole goes through the free
 * functions, which check first and then copy or move the elements out. An answer still being read
 * goes through the reader classes, which decide before each block whether to build it or keep only
 * its text and counts, using the weight of the blocks read so far. Both reader classes must be
 * begun, ended and finally taken from in that order, since each step uses state left by the one
 * before.
 */
#include "wire/answers.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <type_traits>
#include <utility>

#include "block_tree.hpp"
#include "text.hpp"
#include "wire/records.hpp"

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
    // For a const cell, std::move gives a const rvalue, which can only be copied; for a mutable
    // one it moves. This comes after the check, which still needs the content.
    return std::optional<json::value>(std::move(cell));
  };
}

// One row of `pulled_page_rows`, read as it reads each of its own.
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
  // The maximum stands for no limit: nothing is added, so the sum stays below it and every block
  // is built. With a limit of 100 and 90 read, a block weighing 30 gives 120; later calls return
  // 120 without weighing their text.
  if (limit == std::numeric_limits<std::uint64_t>::max() || read >= limit) return read;
  return read + (weigh != nullptr ? weigh(written) : text::count_chars(written));
}

// The elements of an answer proven a list of blocks; `Answer` as above.
template <class Answer>
Result<std::optional<std::vector<json::value>>, ShapeError> read_page_blocks_tree(
    std::string_view method, Answer& answer) {
  if (answer.is_null()) return std::nullopt;
  // The elements are touched only after the whole list has passed, so a failure leaves the answer
  // as it was, even one given up by the caller.
  auto blocks = deserializer::check_block_list(answer);
  if (!blocks.ok()) return err(ShapeError::make(method, blocks.error()));
  auto& elements = answer.as_array();
  // One expression serves both kinds of answer: move iterators over const elements yield const
  // rvalues, which copy, while over mutable elements they move.
  return std::optional(std::vector<json::value>(std::make_move_iterator(elements.begin()),
                                                std::make_move_iterator(elements.end())));
}

}  // namespace

Result<std::optional<json::value>, Issue> block_row(json::value& row) {
  auto read_row = first_cell(nullable_cell(entity::shape::check_block));
  return read_row_of(row, 1, 1, read_row);
}

ShapeError ShapeError::make(std::string_view method, const deserializer::Issue& issue) {
  std::string path = "answer";
  // The path runs from the outermost step inwards: a key "children" followed by the position 2 is
  // written answer.children[2].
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
  // The visit compiles only while Problem has an overload for each kind of issue, so a new kind
  // needs its wording added above.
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
  // A named rvalue reference is an lvalue, so Answer is deduced as a mutable json::value here and
  // the elements are moved out; the overload above deduces a const one.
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

// Gives an error for anything but null without looking whether it is a list, so it is to be called
// only once the answer is known not to be one.
std::optional<ShapeError> not_a_list(std::string_view method, const json::value& answer) {
  if (answer.is_null()) return std::nullopt;
  return ShapeError::make(method, Issue::invalid_type(answer, "a list"));
}

std::shared_ptr<BuiltElementsReader<json::value>> page_blocks_tree_reader(
    std::string_view method, json::storage_ptr storage) {
  return std::make_shared<BuiltElementsReader<json::value>>(method, checked_block,
                                                            std::move(storage));
}

void BlockCounter::reset() {
  open_.clear();
  blocks_open_ = 0;
  blocks_ = 0;
  levels_ = 0;
}

// Needs an object open, the one the key belongs to. Each further key of a block sets children_next
// anew, so a list under another key is not taken for its children.
void BlockCounter::key(std::string_view key) {
  Open& object = open_.back();
  if (object.role != Role::kBlock) return;
  object.children_next = key == "children";
  // A key given twice keeps its last value: the blocks under the "children" before are not the
  // block's.
  if (object.children_next) object.below = 0;
}

void BlockCounter::counts_block() {
  add(1);
  // The block being counted is not yet in blocks_open_, hence the one added: a block with nothing
  // open around it is level 1, its children level 2.
  levels_ = std::max(levels_, blocks_open_ + 1);
}

// Counts anything standing where a block may stand, but only an object there becomes an open block
// whose keys matter. The count comes before the push, because add() looks at what is open around
// the new block.
void BlockCounter::begin(bool object) {
  Role role = Role::kOther;
  if (at_block()) {
    counts_block();
    if (object) role = Role::kBlock;
  } else if (!object && open_.back().role == Role::kBlock && open_.back().children_next) {
    role = Role::kChildren;
  }
  blocks_open_ += role == Role::kBlock;
  open_.push_back({role});
}

// Blocks below are held in the open block until it closes, so that a repeated "children" can still
// discard them. A block with two childless children counts 1 for itself when it begins, gathers 2
// in below, and passes those on here, giving 3. The pop comes before add(), or the sum would go
// back into the closing block's own list.
void BlockCounter::end() {
  const Open closed = open_.back();
  open_.pop_back();
  if (closed.role != Role::kBlock) return;
  --blocks_open_;
  add(closed.below);
}

// Needs either nothing open or a list of children innermost; with a single container open, the
// index below would wrap around.
void BlockCounter::add(std::uint64_t blocks) {
  if (open_.empty()) {
    blocks_ += blocks;
  } else {
    // The list of children open is held by the block just before it.
    open_[open_.size() - 2].below += blocks;
  }
}

namespace {

// A block read as its text only, with its blocks as counted. One that nests so deep that its
// caller may cut it is read back whole from its text, to be cut as a block built is.
WrittenBlock text_block(json::WrittenTexts& texts, std::string_view written,
                        const BlockCounter& counted, const json::storage_ptr& storage) {
  // A block whose levels reach kMaxLevel exactly is already parsed, as only those strictly below
  // it are left as text.
  if (counted.levels() < static_cast<std::size_t>(block_tree::kMaxLevel)) {
    return WrittenBlock{nullptr, texts.keep(written), counted.blocks(), false};
  }
  // Moved in whole: assigned to a value of other memory, it would be copied.
  json::value read = json::parse(written, std::numeric_limits<std::size_t>::max(),
                                 json::LoneSurrogates::kReplace, storage)
                         .value();
  return WrittenBlock{std::move(read), texts.keep(written), counted.blocks(), false};
}

}  // namespace

PageBlocksTreeReader::PageBlocksTreeReader(std::string_view method, json::storage_ptr storage,
                                           std::shared_ptr<json::WrittenTexts> texts,
                                           std::uint64_t build_limit, BuildWeigh weigh)
    : method_(method),
      storage_(std::move(storage)),
      texts_(std::move(texts)),
      build_limit_(build_limit),
      weigh_(weigh),
      unbuilt_(std::make_unique<RecordReader<entity::shape::Block>>(entity::shape::block_shape(),
                                                                    &counted_)) {}

// Defaulted here because unique_ptr can delete a RecordReader only where that type is complete.
PageBlocksTreeReader::~PageBlocksTreeReader() = default;

json_events::Reader& PageBlocksTreeReader::begin(std::size_t) {
  writer_.reset();
  // The choice is made before the block's weight is known, so the block that crosses the limit is
  // still built. With a limit of 0 none is.
  building_ = read_ < build_limit_;
  if (building_) {
    builder_.reset(storage_);
    return built_;
  }
  counter_.reset();
  return *unbuilt_;
}

// Finishes the block by the path begin() chose. Both paths check the shape before they add the
// weight and store the block, so a refused block leaves blocks_ and read_ unchanged.
bool PageBlocksTreeReader::end(std::size_t index) {
  const std::string_view written = writer_.text();
  if (building_) {
    json::value block = builder_.release();
    if (auto checked = entity::shape::check_block(block); !checked.ok()) {
      return failed(index, std::move(checked).error());
    }
    read_ = weight_read(read_, build_limit_, weigh_, written);
    blocks_.push_back(WrittenBlock{std::move(block), texts_->keep(written)});
    return true;
  }
  // The record itself is thrown away: it is read only to have the shape checked without building
  // the value.
  if (auto problem = unbuilt_->end([](const entity::shape::Block&) {})) {
    return failed(index, std::move(*problem));
  }
  read_ = weight_read(read_, build_limit_, weigh_, written);
  blocks_.push_back(text_block(*texts_, written, counter_, storage_));
  return true;
}

bool PageBlocksTreeReader::failed(std::size_t index, deserializer::Issue issue) {
  // The list position goes in front of the path found inside the block, so a bad "name" in element
  // 3 is reported at answer[3].name.
  failure_ = ShapeError::make(method_, std::move(issue).within_index(index));
  return false;
}

Result<std::optional<std::vector<WrittenBlock>>, ShapeError> PageBlocksTreeReader::take(
    std::optional<json::value> whole) {
  // Moves the failure and the blocks out, so the reader has nothing meaningful to give a second
  // time.
  return list_read(method_, std::move(whole), std::move(failure_), std::move(blocks_));
}

BlockChildrenReader::BlockChildrenReader(std::string_view method, json::storage_ptr storage,
                                         std::shared_ptr<json::WrittenTexts> texts,
                                         std::uint64_t build_limit, BuildWeigh weigh)
    : method_(method),
      storage_(std::move(storage)),
      texts_(std::move(texts)),
      build_limit_(build_limit),
      weigh_(weigh) {
  // Reset once for the whole outer block, unlike in PageBlocksTreeReader, where the builder starts
  // afresh for each element.
  builder_.reset(storage_);
}

void BlockChildrenReader::key_read(std::string_view key) {
  // Only keys of the outer block count; a "children" deeper down belongs to a nested block and
  // must not clear what was gathered.
  if (depth() != 1) return;
  children_key_ = key == "children";
  // The block gives "children" again: its last value is the one kept.
  if (children_key_) {
    children_.clear();
    unbuilt_.clear();
    // The weight starts again too, so the list that replaces the earlier one gets the full build
    // limit.
    read_ = 0;
  }
}

json_events::Reader* BlockChildrenReader::item(std::size_t) {
  writer_.reset();
  building_ = read_ < build_limit_;
  if (building_) return &built_;
  counter_.reset();
  return &counted_;
}

void BlockChildrenReader::item_ended(std::size_t) {
  const std::string_view written = writer_.text();
  // The weight grows but building_ keeps the choice made in item(), so the text goes where that
  // choice sent the child. Once the limit is reached the rest of the list goes to unbuilt_, which
  // therefore continues children_ in order.
  read_ = weight_read(read_, build_limit_, weigh_, written);
  if (building_) {
    children_.push_back(texts_->keep(written));
  } else {
    unbuilt_.push_back(text_block(*texts_, written, counter_, storage_));
  }
}

Result<std::optional<BlockWithTexts>, ShapeError> BlockChildrenReader::take(json::value answer) {
  // The block read here serves only as proof of the shape and to tell null apart; the answer
  // itself is moved on afterwards, so the check has to come first.
  QM_TRY(const auto checked, optional_block(method_, answer));
  if (!checked) return std::nullopt;
  return std::optional(
      BlockWithTexts{std::move(answer), {std::move(children_), texts_}, std::move(unbuilt_)});
}

std::shared_ptr<BuiltElementsReader<std::optional<json::value>>> rows_of_blocks_reader(
    json::storage_ptr storage) {
  return std::make_shared<BuiltElementsReader<std::optional<json::value>>>(
      kDatascriptQuery, block_row, std::move(storage));
}

std::shared_ptr<BuiltElementsReader<std::optional<json::value>>> pulled_page_rows_reader(
    json::storage_ptr storage) {
  return std::make_shared<BuiltElementsReader<std::optional<json::value>>>(
      kDatascriptQuery, pulled_page_row, std::move(storage));
}

}  // namespace quillmap::wire
