// The timeline's blocks read with their keys camelCased as they arrive, as their trees show them:
// a year of journal blocks renamed by copy would cost more than reading them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.hpp"
#include "json_build.hpp"
#include "json_events.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::explore_timeline::camelized {

/// Builds the value read as json::parse builds it, with the keys of its records camelCased: the
/// value itself when it is an object, or each object that is an item of it when it is a list (a
/// row's cells). A record is built as block_tree::camelize_keys gives back the record read whole (a
/// key given twice keeps its first place and its last value, then keys that camelize alike give
/// the first of them the value of the last), with block_tree::kNodeMembers then null, added
/// after its members when it lacks them: block_tree::RowKeys::Camelized. The keys of the objects
/// within a record are kept.
class RowBuilder final : public json_events::Reader {
 public:
  /// Starts a new value, built in `storage`.
  void reset(json::storage_ptr storage = {});
  /// The value read since `reset`; the builder then starts anew in the same storage.
  json::value release() { return built_.release(); }

  void begin_object() override;
  void key(std::string_view key) override;
  void end_object(std::size_t members) override;
  void begin_array() override;
  void end_array(std::size_t items) override;
  void string_part(std::string_view part) override {
    if (skip_ == 0) built_.string_part(part);
  }
  void string(std::string_view last) override {
    if (!skips_scalar()) built_.string(last);
  }
  void int64(std::int64_t i) override {
    if (!skips_scalar()) built_.int64(i);
  }
  void uint64(std::uint64_t u) override {
    if (!skips_scalar()) built_.uint64(u);
  }
  void number(double d) override {
    if (!skips_scalar()) built_.number(d);
  }
  void boolean(bool b) override {
    if (!skips_scalar()) built_.boolean(b);
  }
  void null() override {
    if (!skips_scalar()) built_.null();
  }

 private:
  // A key of the record read that may share its new name with another, in the order first
  // read, with its new name: their texts in `seen_texts_`.
  struct Seen {
    std::size_t at = 0;
    std::size_t key_size = 0;
    std::size_t name_size = 0;
  };
  // Whether the object whose keys come (at `depth_`) is a record.
  bool in_record() const { return depth_ == 1 || (depth_ == 2 && listed_); }
  // Whether the record's member of `key`, renamed `name`, is built; false when a key renamed
  // alike, first read after the key's first reading, holds the member's place and value.
  bool builds(std::string_view key, std::string_view name);
  // The members of the record ending, `members` read: the added ones built, those left out not.
  std::size_t record_ends(std::size_t members);
  // Whether a scalar is within a member left out, which it then may end.
  bool skips_scalar() {
    if (skip_ == 0) [[likely]]
      return false;
    if (skip_ == 1) skip_ = 0;
    return true;
  }

  json_build::ValueBuilder built_;
  std::string renamed_;
  std::size_t depth_ = 0;
  bool listed_ = false;      // the value is a list, whose object items are records
  std::size_t skip_ = 0;     // a member left out: 1 before its value, then 1 + its open levels
  std::size_t skipped_ = 0;  // members of the record left out
  std::vector<Seen> seen_;
  std::string seen_texts_;
};

/// `wire::rows_of_blocks_reader` with each row's block built camelCased by RowBuilder, in
/// `storage`. A block's own keys are no camelCase of another key, so it refuses what
/// `wire::rows_of_blocks` refuses, with the same error.
std::shared_ptr<quillmap::wire::BuiltElementsReader<std::optional<json::value>, RowBuilder>>
block_rows_reader(json::storage_ptr storage = {});

}  // namespace quillmap::tools::explore_timeline::camelized
