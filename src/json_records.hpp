// Reading the objects of a list text straight from their bytes, past the parser, for a reader
// that takes an object's members one by one (see json_stream::ElementSink::takes_members): the
// pages of a large graph are read so in a fraction of what the parser's events cost. Only the
// plainest objects are read here, those JavaScript writes: no white space, texts without escapes,
// whole numbers of at most 18 digits (not -0), nesting at most kDeepest levels; any other object
// is the parser's, which then reads it as always.
#pragma once

#include <boost/json/monotonic_resource.hpp>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "json_rows.hpp"
#include "json_skim.hpp"
#include "json_stream.hpp"
#include "key_set.hpp"

namespace quillmap::json_records {

/// Objects and lists nest at most this deep in an object read here, the object itself counted.
inline constexpr std::size_t kDeepest = 8;

/// Reads plain values from their text, checking them as the parser would, or refuses: the
/// values RecordText passes over, for a reader of records of its own that passes over them alike.
class PlainReader : public json_rows::CellReader {
 public:
  using CellReader::CellReader;

  /// Any value that the skimmer builds; `levels` is how many lists and objects may still open.
  bool value(std::size_t levels) { return walk<false>(levels); }
  /// The same for a value only checked, never built: its texts may hold escapes other than \u,
  /// as texts quoted in a page's properties do.
  bool pass_over(std::size_t levels) {
    // Most are texts, such as ids and formats, passed over here without a call.
    if (p_ != end_ && *p_ == '"') return skip_text();
    return walk<true>(levels);
  }
  /// A value that is no list or object, as the parser gives it to a sink.
  bool scalar(json_stream::Cell& out);
  /// A key and its colon.
  bool key(std::string_view& out) { return text(out) && take(':'); }

 private:
  template <bool kEscapes>
  bool walk(std::size_t levels);
  template <bool kEscapes>
  bool object(std::size_t levels);
  template <bool kEscapes>
  bool list(std::size_t levels);
};

/// Reads plain objects for a reader of the members `keys` names (which must outlive it), keeping
/// the members of the object read last until the next is read.
class RecordText final : public json_rows::ShapedRows {
 public:
  explicit RecordText(std::span<const std::string_view> keys) : keys_(keys) {}

  /// Reads the object whose opening brace is at `p`: where its closing brace ends, or null when
  /// it is no plain object. Its members that `keys` names are kept, in the text's order.
  const char* read(const char* p, const char* end) override;

  /// Gives the members of the object read last in the text's order, as the parser gives them to
  /// a sink that takes members: a scalar to `cell(key, cell)`, a list or an object to
  /// `value(key, value)`, built unless `kind_only(key)`, in which case it comes empty. `key` is
  /// the member's position in `keys`.
  template <class Cell, class Value, class KindOnly>
  void give(Cell cell, Value value, KindOnly kind_only) {
    for (const Member& member : members_) {
      if (member.structure.empty()) {
        cell(member.key, member.cell);
        continue;
      }
      json::value built =
          kind_only(member.key) ? empty_like(member.structure) : build(member.structure);
      value(member.key, built);
    }
    scratch_.release();
  }

 private:
  struct Member {
    std::size_t key = 0;
    json_stream::Cell cell;      // a scalar's
    std::string_view structure;  // a list's or an object's text; empty for a scalar
  };

  static json::value empty_like(std::string_view structure);
  // The list or object of a text this reader passed, built as the parser builds it.
  json::value build(std::string_view structure);

  key_set::KeySet keys_;
  std::vector<Member> members_;
  // The lists and objects given are built here, and dropped once given.
  unsigned char buffer_[1024];
  boost::json::monotonic_resource scratch_{buffer_, sizeof buffer_};
  json_skim::Skimmer builder_;
};

}  // namespace quillmap::json_records
