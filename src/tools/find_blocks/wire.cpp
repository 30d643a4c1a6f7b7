#include "tools/find_blocks/wire.hpp"

#include <boost/json/monotonic_resource.hpp>
#include <limits>
#include <span>
#include <utility>

#include "entity.hpp"
#include "json_build.hpp"
#include "key_set.hpp"
#include "wire/deserializer.hpp"
#include "wire/records.hpp"
#include "wire/rows.hpp"

namespace quillmap::tools::find_blocks::wire {
namespace {

using quillmap::wire::deserializer::Issue;

// The first pass over a row's cell: null marks an empty row; anything else must be an object
// with a whole-number id, which is given. The rest of the block is the second pass's.
Result<std::optional<std::int64_t>, Issue> check_cell(const json::value& cell) {
  if (cell.is_null()) return std::optional<std::int64_t>();
  const json::object* block = cell.if_object();
  if (block == nullptr) return err(Issue::invalid_type(cell, "an object").within_index(0));
  const json::value* id = block->if_contains("id");
  if (id == nullptr) return err(Issue::missing("id").within_index(0));
  auto read = quillmap::wire::deserializer::read_whole_number(*id);
  if (!read.ok()) return err(std::move(read).error().within_key("id").within_index(0));
  return std::optional<std::int64_t>(*read);
}

Result<std::optional<std::int64_t>, Issue> check_row(const json::array& row) {
  return check_cell(row[0]);
}

// The members of a cell that the first pass and `is_candidate` read.
constexpr std::string_view kFirstPassKeys[] = {"id", "content"};

// Whether the block of a row that passed the first pass may be a hit, before its shape is read:
// with `has_text`, a block without a text content is none, since the text was matched against its
// content.
bool is_candidate(const json::value& cell, bool has_text) {
  if (!has_text) return true;
  const json::value* content = cell.get_object().if_contains("content");
  return content != nullptr && content->is_string();
}

// A candidate's problem as the second pass reports it, the candidate in row `row`.
ShapeError block_failure(Issue issue, std::size_t row) {
  return ShapeError::make(quillmap::wire::kDatascriptQuery,
                          std::move(issue).within_index(0).within_index(row));
}

// The members of a hit that slim::to_slim_block reads, and its page, whose name it shows and
// whose context may be looked up.
constexpr std::string_view kSlimKeys[] = {
    "uuid",         "content",   "page",     "properties",        "marker", "resolvedContent",
    "resolvedRefs", "ancestors", "children", "childrenTruncated",
};

const key_set::KeySet& slim_keys() {
  static const key_set::KeySet kKeys(kSlimKeys);
  return kKeys;
}

// Writes json::write's text of the object of a block's slim members, in the block's order, as the
// block's tokens come; of a value that is no object it writes nothing a hit keeps.
class SlimWriter final : public json_events::Reader {
 public:
  void reset() {
    text_.reset();
    depth_ = 0;
    members_ = 0;
    kept_ = false;
  }
  std::string_view text() { return text_.text(); }

  void begin_object() override {
    if (depth_ == 0 || kept_) text_.begin_object();
    ++depth_;
  }
  void key(std::string_view key) override {
    if (depth_ == 1) {
      kept_ = slim_keys().contains(key);
      if (kept_) ++members_;
    }
    if (kept_) text_.key(key);
  }
  void end_object(std::size_t members) override {
    --depth_;
    if (depth_ == 0) {
      text_.end_object(members_);
    } else if (kept_) {
      text_.end_object(members);
    }
  }
  void begin_array() override {
    if (kept_) text_.begin_array();
    ++depth_;
  }
  void end_array(std::size_t items) override {
    --depth_;
    if (kept_) text_.end_array(items);
  }
  void string_part(std::string_view part) override {
    if (kept_) text_.string_part(part);
  }
  void string(std::string_view last) override {
    if (kept_) text_.string(last);
  }
  void int64(std::int64_t i) override {
    if (kept_) text_.int64(i);
  }
  void uint64(std::uint64_t u) override {
    if (kept_) text_.uint64(u);
  }
  void number(double d) override {
    if (kept_) text_.number(d);
  }
  void boolean(bool b) override {
    if (kept_) text_.boolean(b);
  }
  void null() override {
    if (kept_) text_.null();
  }

 private:
  json_build::TextWriter text_;
  std::size_t depth_ = 0;    // within the value: 1 within the block itself
  std::size_t members_ = 0;  // of the block written
  bool kept_ = false;        // the member read is a slim one
};

}  // namespace

json::object slim_members(const json::object& block) {
  json::object slim;
  for (const auto& member : block) {
    if (slim_keys().contains(member.key())) slim.emplace(member.key(), member.value());
  }
  return slim;
}

Result<std::optional<std::vector<Hit>>, ShapeError> hits(const json::value& answer, bool has_text,
                                                         Kept kept, json::WrittenTexts& texts) {
  // Every row's cell and id are checked before any block is read whole, so a broken row is
  // reported the same wherever the blocks around it are.
  QM_TRY(auto ids, quillmap::wire::read_rows(answer, 1, 1, check_row));
  if (!ids) return std::nullopt;
  const json::array& rows = answer.get_array();
  std::vector<Hit> out;
  out.reserve(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (!(*ids)[r]) continue;
    const json::value& cell = rows[r].get_array()[0];
    if (!is_candidate(cell, has_text)) continue;
    auto block = entity::shape::check_block(cell);
    if (!block.ok()) return err(block_failure(std::move(block).error(), r));
    const std::string written = json::write(cell);
    const std::string_view text =
        kept == Kept::kSlim ? texts.add(slim_members(cell.get_object())) : texts.keep(written);
    out.push_back({*(*ids)[r], text, written.size()});
  }
  return std::optional(std::move(out));
}

// A row's cell goes to each reader at once: the first pass's and the candidate's members, the
// block's check, and its texts.
struct HitsSink::State final : quillmap::wire::RowCells {
  State(bool has_text, Kept kept, std::shared_ptr<json::WrittenTexts> texts)
      : has_text(has_text), kept(kept), texts(std::move(texts)) {}

  json_events::Reader& begin_cell(std::size_t) override {
    // After a bad block only the first pass goes on: a bad row after it is what is reported.
    read_whole = !bad_block;
    if (!read_whole) return picked;
    written.reset();
    slim.reset();
    return all;
  }
  std::optional<Issue> end_cell(std::size_t) override {
    auto checked = check_cell(picked.value());
    if (!checked.ok()) return std::move(checked).error();
    id = *checked;
    return std::nullopt;
  }

  bool has_text;
  Kept kept;
  std::shared_ptr<json::WrittenTexts> texts;
  quillmap::wire::RowReader row{1, 1, quillmap::wire::CellCount::kAround, *this};
  // Of what the first pass reads of a row, let go row by row.
  unsigned char scratch_bytes[4096];
  boost::json::monotonic_resource scratch{scratch_bytes, sizeof scratch_bytes};
  quillmap::wire::PickedMembers picked;
  quillmap::wire::RecordReader<entity::shape::Block> block{entity::shape::block_shape()};
  json_build::TextWriter written;
  SlimWriter slim;
  json_events::Both written_and_slim{written, slim};
  json_events::Both checked{
      block, kept == Kept::kSlim ? static_cast<json_events::Reader&>(written_and_slim) : written};
  json_events::Both all{picked, checked};
  bool read_whole = false;         // the row's cell went to every reader, not the first pass's only
  std::optional<std::int64_t> id;  // of the row's block, once the first pass read it
  std::vector<Hit> hits;
  std::optional<ShapeError> bad_row;    // a row that failed the first pass: ends the reading
  std::optional<ShapeError> bad_block;  // the first candidate that failed the second pass
};

HitsSink::HitsSink(bool has_text, Kept kept, std::shared_ptr<json::WrittenTexts> texts)
    : state_(std::make_unique<State>(has_text, kept, std::move(texts))) {}

HitsSink::~HitsSink() = default;

json_events::Reader& HitsSink::begin(std::size_t) {
  State& s = *state_;
  s.scratch.release();
  s.picked.reset(json::storage_ptr(&s.scratch), kFirstPassKeys);
  s.id.reset();
  return s.row;
}

bool HitsSink::end(std::size_t index) {
  State& s = *state_;
  auto problem = s.row.end();
  std::optional<Issue> block_problem;
  if (s.read_whole) {
    block_problem = s.block.end([](const entity::shape::Block&) {});
    s.read_whole = false;
  }
  if (problem) {
    s.bad_row =
        ShapeError::make(quillmap::wire::kDatascriptQuery, std::move(*problem).within_index(index));
    return false;
  }
  if (!s.id || s.bad_block || !is_candidate(s.picked.value(), s.has_text)) return true;
  if (block_problem) {
    s.bad_block = block_failure(std::move(*block_problem), index);
    return true;
  }
  const std::string_view written = s.written.text();
  const std::string_view text =
      s.kept == Kept::kSlim ? s.texts->keep(s.slim.text()) : s.texts->keep(written);
  s.hits.push_back({*s.id, text, written.size()});
  return true;
}

Result<std::optional<std::vector<Hit>>, ShapeError> HitsSink::take(
    std::optional<json::value> whole) {
  State& s = *state_;
  // A bad row is told before a bad block, as the whole reader checks every row first.
  return quillmap::wire::list_read(quillmap::wire::kDatascriptQuery, std::move(whole),
                                   s.bad_row ? std::move(s.bad_row) : std::move(s.bad_block),
                                   std::move(s.hits));
}

Result<std::optional<std::vector<json::value>>, ShapeError> page_rows(json::value answer) {
  QM_TRY(auto pages, quillmap::wire::rows_of_pulled_pages(answer));
  if (!pages) return std::nullopt;
  std::vector<json::value> out;
  out.reserve(pages->size());
  for (const json::value& cell : quillmap::wire::first_cells(answer.get_array())) {
    out.push_back(cell);
  }
  return std::optional(std::move(out));
}

}  // namespace quillmap::tools::find_blocks::wire
