#include "tools/find_blocks/wire.hpp"

#include <charconv>
#include <iterator>
#include <limits>
#include <span>
#include <utility>

#include "entity.hpp"
#include "json_skim.hpp"
#include "json_stream.hpp"
#include "key_set.hpp"
#include "wire/deserializer.hpp"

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

// The second pass over a filled row's cell: whether it is a hit (with `has_text`, a block without
// a text content is not), and a hit must be a block.
Result<bool, ShapeError> read_hit(const json::value& cell, bool has_text, std::size_t row) {
  if (has_text) {
    const json::value* content = cell.get_object().if_contains("content");
    if (content == nullptr || !content->is_string()) return false;
  }
  auto block = entity::shape::check_block(cell);
  if (!block.ok()) {
    return err(ShapeError::make(quillmap::wire::kDatascriptQuery,
                                std::move(block).error().within_index(0).within_index(row)));
  }
  return true;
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

// What a search reads of a block's text within the text `plain` passed last, whose members'
// texts are so json::write's texts of them: its id and content, and the members a slim page
// reads, each `"key":value` in one run of the block's bytes, members next to each other in one.
struct PlainBlock {
  std::string_view id;
  std::string_view content;
  // A plain text gives no key twice: each member at most once.
  std::string_view runs[std::size(kSlimKeys)];
  std::size_t run_count = 0;
};

// Takes one member of a block in `out`, the block's members given in order; `slim` is
// slim_keys(). Inline where it is called, once for every member of every row.
[[gnu::always_inline]] inline void take_plain_member(const key_set::KeySet& slim,
                                                     std::string_view key, std::string_view value,
                                                     PlainBlock& out) {
  if (key == "id") {
    out.id = value;
  } else if (key == "content") {
    out.content = value;
  }
  // A key with an escape is none of these: each is written as it is.
  if (!slim.contains(key)) return;
  const char* const from = key.data() - 1;  // its opening quote
  const char* const to = value.data() + value.size();
  std::string_view& last = out.runs[out.run_count > 0 ? out.run_count - 1 : 0];
  if (out.run_count > 0 && last.data() + last.size() + 1 == from) {
    last = std::string_view(last.data(), static_cast<std::size_t>(to - last.data()));
  } else {
    out.runs[out.run_count++] = std::string_view(from, static_cast<std::size_t>(to - from));
  }
}

// False when `block` is no object.
bool read_plain_block(const json_skim::Skimmer& plain, std::string_view block, PlainBlock& out) {
  const key_set::KeySet& slim = slim_keys();
  return plain.for_each_member(block, [&](std::string_view key, std::string_view value) {
    take_plain_member(slim, key, value, out);
  });
}

// Keeps json::write's text of the object of the slim members of the block `read` read.
std::string_view keep_slim_members(const PlainBlock& read, json::WrittenTexts& texts) {
  return texts.keep_joined('{', std::span(read.runs, read.run_count), '}');
}

// The hit of a block the parser read, whose json::write text is `written`, kept as `kept` says.
Hit keep_hit(std::int64_t id, std::string_view written, Kept kept, json_skim::Skimmer& skimmer,
             json::WrittenTexts& texts) {
  PlainBlock read;
  const bool slim = kept == Kept::kSlim && skimmer.plain(written, json_skim::kDeepest) &&
                    read_plain_block(skimmer, written, read);
  return {id, slim ? keep_slim_members(read, texts) : texts.keep(written), written.size()};
}

// Keeps the hits of a list of texts, each built with the slim members only.
class SlimHits final : public json_stream::ElementSink {
 public:
  explicit SlimHits(json::storage_ptr storage) : storage_(storage), hits_(std::move(storage)) {}
  bool element(std::size_t, json::value& hit) override {
    hits_.push_back(std::move(hit));
    return true;
  }
  bool keeps_elements() const override { return true; }
  json::storage_ptr element_storage() const override { return storage_; }
  std::span<const std::string_view> element_keys() const override { return kSlimKeys; }
  json::array take() { return std::move(hits_); }

 private:
  json::storage_ptr storage_;
  json::array hits_;
};

}  // namespace

json::array read_slim_hits(std::span<const std::string_view> texts, json::storage_ptr storage) {
  json_skim::Skimmer skimmer;
  json_skim::Skimmed skimmed;
  json::array hits(storage);
  hits.reserve(texts.size());
  for (const std::string_view text : texts) {
    // A hit's text is json::write's, which the skimmer mostly takes: its slim members are then
    // built from their texts. One it does not take (a float, a deep nesting) is parsed.
    if (skimmer.skim(text, json_skim::kDeepest, {}, slim_keys(), skimmed)) {
      hits.push_back(skimmer.build(skimmed, storage));
      continue;
    }
    const std::string list = json::list_text(std::span(&text, 1));
    SlimHits hit(storage);
    // Such a text always reads, as json::read_written reads it.
    json_stream::PieceParser parser(std::numeric_limits<std::size_t>::max(), &hit,
                                    json::LoneSurrogates::kRefuse);
    static_cast<void>(parser.write(list));
    static_cast<void>(parser.finish());
    hits.push_back(std::move(hit.take().front()));
  }
  return hits;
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
  json_skim::Skimmer skimmer;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (!(*ids)[r]) continue;
    const json::value& cell = rows[r].get_array()[0];
    QM_TRY(const bool wanted, read_hit(cell, has_text, r));
    if (wanted) out.push_back(keep_hit(*(*ids)[r], json::write(cell), kept, skimmer, texts));
  }
  return std::optional(std::move(out));
}

// A row's block is read only by these checks; its other members are in its text alone.
std::span<const std::string_view> HitsReader::cell_keys() const {
  return entity::shape::block_keys();
}

bool HitsReader::element(std::size_t index, json::value& row) {
  // A row given without its text was built whole.
  return written_element(index, row, json::write(row));
}

bool HitsReader::written_element(std::size_t index, json::value& row, std::string_view written) {
  auto id = quillmap::wire::read_row_of(row, 1, 1, check_row);
  if (!id.ok()) {
    bad_row_ = ShapeError::make(quillmap::wire::kDatascriptQuery,
                                std::move(id).error().within_index(index));
    return false;
  }
  // After a bad block only the first pass goes on: a bad row after it is what is reported.
  if (!*id || bad_block_) return true;
  const json::value& cell = row.get_array()[0];
  auto wanted = read_hit(cell, has_text_, index);
  if (!wanted.ok()) {
    bad_block_ = std::move(wanted).error();
  } else if (*wanted) {
    // The row holds the one cell: its text is the row's but for the brackets around it.
    hits_.push_back(
        keep_hit(**id, written.substr(1, written.size() - 2), kept_, skimmer_, *texts_));
  }
  return true;
}

// A row read from its text alone when the parser's two passes would keep or skip it without a
// problem; otherwise the parser reads it and tells. After a bad block only the first pass goes
// on, which the parser's rows take.
std::optional<bool> HitsReader::plain_element(std::size_t, std::string_view written,
                                              const json_skim::Skimmer& plain) {
  if (bad_block_) return std::nullopt;
  std::string_view cell;
  std::size_t cells = 0;
  plain.for_each_item(written, [&](std::string_view item) {
    cell = item;
    ++cells;
  });
  if (cells != 1) return std::nullopt;
  if (cell == "null") return true;
  // The block is read and checked in one walk over its members; what the check tells is used
  // only once the id and the content are known.
  PlainBlock read;
  const key_set::KeySet& slim = slim_keys();
  const bool passed = entity::shape::block_shape().passes_text(
      plain, cell, [&](std::string_view key, std::string_view value) {
        take_plain_member(slim, key, value, read);
      });
  using quillmap::wire::deserializer::KindTest;
  // No member, no id: so is a cell that is no object.
  if (read.id.empty() ||
      !quillmap::wire::deserializer::passes_kind_text(KindTest::Whole, read.id)) {
    return std::nullopt;
  }
  // As read_hit: a block without a text content is no hit and not checked.
  if (has_text_ && (read.content.empty() || read.content.front() != '"')) return true;
  if (!passed) return std::nullopt;
  std::int64_t id = 0;
  std::from_chars(read.id.data(), read.id.data() + read.id.size(), id);
  const std::string_view text =
      kept_ == Kept::kSlim ? keep_slim_members(read, *texts_) : texts_->keep(cell);
  hits_.push_back({id, text, cell.size()});
  return true;
}

Result<std::optional<std::vector<Hit>>, ShapeError> HitsReader::take(
    std::optional<json::value> whole) {
  if (whole) {
    if (auto failure = quillmap::wire::not_a_list(quillmap::wire::kDatascriptQuery, *whole)) {
      return err(std::move(*failure));
    }
    return std::nullopt;
  }
  if (bad_row_) return err(std::move(*bad_row_));
  if (bad_block_) return err(std::move(*bad_block_));
  return std::optional(std::move(hits_));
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
