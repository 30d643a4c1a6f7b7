#include "tools/find_blocks/wire.hpp"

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

// A candidate's problem as the search reports it, the candidate in row `row`.
ShapeError block_failure(Issue issue, std::size_t row) {
  return ShapeError::make(quillmap::wire::kDatascriptQuery,
                          std::move(issue).within_index(0).within_index(row));
}

// Writes json::write's text of a block as its tokens come and, kept slim, that of the object of
// its slim members, in the block's order; of a value that is no object it writes nothing a hit
// keeps slim.
class HitTexts final : public json_events::Reader {
 public:
  explicit HitTexts(Kept kept) : slim_kept_(kept == Kept::kSlim) {}

  void reset() {
    whole_.reset();
    slim_.reset();
    depth_ = 0;
    members_ = 0;
    in_slim_ = false;
  }
  /// The text of the whole block.
  std::string_view whole() { return whole_.text(); }
  /// What the hit keeps of the block.
  std::string_view kept() { return slim_kept_ ? slim_.text() : whole_.text(); }

  void begin_object() override {
    whole_.begin_object();
    if (slim_kept_ && (depth_ == 0 || in_slim_)) slim_.begin_object();
    ++depth_;
  }
  void key(std::string_view key) override {
    whole_.key(key);
    if (!slim_kept_) return;
    if (depth_ == 1) {
      in_slim_ = slim_keys().contains(key);
      if (in_slim_) ++members_;
    }
    if (in_slim_) slim_.key(key);
  }
  void end_object(std::size_t members) override {
    whole_.end_object(members);
    --depth_;
    if (!slim_kept_) return;
    if (depth_ == 0) {
      slim_.end_object(members_);
    } else if (in_slim_) {
      slim_.end_object(members);
    }
  }
  void begin_array() override {
    whole_.begin_array();
    if (in_slim_) slim_.begin_array();
    ++depth_;
  }
  void end_array(std::size_t items) override {
    whole_.end_array(items);
    --depth_;
    if (in_slim_) slim_.end_array(items);
  }
  void string_part(std::string_view part) override {
    whole_.string_part(part);
    if (in_slim_) slim_.string_part(part);
  }
  void string(std::string_view last) override {
    whole_.string(last);
    if (in_slim_) slim_.string(last);
  }
  void int64(std::int64_t i) override {
    whole_.int64(i);
    if (in_slim_) slim_.int64(i);
  }
  void uint64(std::uint64_t u) override {
    whole_.uint64(u);
    if (in_slim_) slim_.uint64(u);
  }
  void number(double d) override {
    whole_.number(d);
    if (in_slim_) slim_.number(d);
  }
  void boolean(bool b) override {
    whole_.boolean(b);
    if (in_slim_) slim_.boolean(b);
  }
  void null() override {
    whole_.null();
    if (in_slim_) slim_.null();
  }

 private:
  bool slim_kept_;
  json_build::TextWriter whole_;
  json_build::TextWriter slim_;
  std::size_t depth_ = 0;    // within the value: 1 within the block itself
  std::size_t members_ = 0;  // of the block's slim members written
  bool in_slim_ = false;     // the block's member read is a slim one
};

}  // namespace

bool is_slim_member(std::string_view key) {
  return slim_keys().contains(key);
}

// Each row's cell is read once, as a block whose texts are written as it is read. Which problem
// is told follows from what the cell is: a row whose cell is no object, or an object without a
// whole "id", is a broken row; a candidate that is no block, a refused block.
struct HitsSink::State final : quillmap::wire::RowCells {
  State(bool has_text, Kept kept, std::shared_ptr<json::WrittenTexts> texts)
      : has_text(has_text), texts(std::move(texts)), written(kept) {}

  json_events::Reader& begin_cell(std::size_t) override {
    written.reset();
    return block;
  }
  std::optional<Issue> end_cell(std::size_t) override {
    if (const json::value* other = block.not_object()) {
      if (other->is_null()) {
        empty = true;
        return std::nullopt;
      }
      return Issue::invalid_type(*other, "an object").within_index(0);
    }
    if (auto id = block.problem_of(kId)) return std::move(*id).within_index(0);
    return std::nullopt;
  }

  // With a text, a block without a text content is no candidate, since the text was matched
  // against its content.
  bool is_candidate() const { return !has_text || !block.problem_of(kContent); }

  static inline const std::size_t kId = entity::shape::block_shape().index_of("id");
  static inline const std::size_t kContent = entity::shape::block_shape().index_of("content");

  bool has_text;
  std::shared_ptr<json::WrittenTexts> texts;
  HitTexts written;
  quillmap::wire::RecordReader<entity::shape::Block> block{entity::shape::block_shape(), &written};
  quillmap::wire::RowReader row{1, 1, quillmap::wire::CellCount::kAround, *this};
  bool empty = false;  // the row's cell is null
  std::vector<Hit> hits;
  std::optional<ShapeError> bad_row;    // ends the reading
  std::optional<ShapeError> bad_block;  // the first candidate refused
};

HitsSink::HitsSink(bool has_text, Kept kept, std::shared_ptr<json::WrittenTexts> texts)
    : state_(std::make_unique<State>(has_text, kept, std::move(texts))) {}

HitsSink::~HitsSink() = default;

json_events::Reader& HitsSink::begin(std::size_t) {
  state_->empty = false;
  return state_->row;
}

bool HitsSink::end(std::size_t index) {
  State& s = *state_;
  if (auto problem = s.row.end()) {
    s.block.forget();
    s.bad_row =
        ShapeError::make(quillmap::wire::kDatascriptQuery, std::move(*problem).within_index(index));
    return false;
  }
  // After a refused block, only broken rows are still looked for.
  if (s.empty || s.bad_block || !s.is_candidate()) {
    s.block.forget();
    return true;
  }
  std::int64_t id = 0;
  if (auto problem = s.block.end([&id](const entity::shape::Block& block) { id = block.id; })) {
    s.bad_block = block_failure(std::move(*problem), index);
    return true;
  }
  s.hits.push_back({id, s.texts->keep(s.written.kept()), s.written.whole().size()});
  return true;
}

Result<std::optional<std::vector<Hit>>, ShapeError> HitsSink::take(
    std::optional<json::value> whole) {
  State& s = *state_;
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
