// The arguments of logseq_find_blocks and the schema that clients see and the readers apply; the
// stored arguments that every cursor of the tool carries, and a cursor read back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "args.hpp"
#include "cursor.hpp"
#include "dates.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "result.hpp"

namespace quillmap::tool {
template <class Args>
class ArgFields;
}  // namespace quillmap::tool

namespace quillmap::tools::find_blocks {

/// The tool's name, written into its cursors and checked when they come back.
inline constexpr std::string_view kToolName = "logseq_find_blocks";

/// The largest page: a larger limit is taken as this.
inline constexpr std::uint64_t kMostPerPage = 500;

/// An inclusive pair of journal days (YYYYMMDD).
using Period = std::pair<std::int64_t, std::int64_t>;

/// One call's arguments, in declaration order (the order of reading and of the schema's
/// properties). Every member is optional; a call needs at least one filter.
struct Args {
  std::optional<std::string> text;
  std::optional<std::string> page;
  std::optional<std::vector<std::string>> links_to;  // 1 to 5
  std::optional<std::string> property;
  std::optional<args::Scalar> value;
  std::optional<std::int64_t> start_date;  // YYYYMMDD
  std::optional<std::int64_t> end_date;    // YYYYMMDD
  std::optional<std::uint64_t> last_n;     // at least 1
  std::optional<dates::DatePreset> preset;
  std::uint64_t limit = 100;
  bool include_context = false;
  bool slim_results = true;
  std::optional<std::string> cursor;

  /// Each field declared once: its reader and its property in the schema.
  static const tool::ArgFields<Args>& fields();

  /// The page size: the limit, at most 500.
  std::uint64_t page_size() const;
};

/// The arguments a cursor carries: the filters as given (a period as the days it resolved to),
/// the limit capped, the two flags always, never `last_n`, `preset` or the cursor.
json::object stored_arguments(const Args& args, const std::optional<Period>& period);

/// A cursor of this tool read back.
struct Resume {
  /// The cursor's content, or the invalid-parameter error of a token that is no cursor of this
  /// tool, or whose stored arguments are none this tool takes.
  static Result<Resume, errors::ToolError> read(std::string_view token);

  Args args;                 // read from the stored arguments
  cursor::Cursor cursor;     // as decoded; its `args` are passed on unchanged
  std::string token;         // as the client sent it
  std::uint64_t at = 0;      // where the next page was to start
  std::int64_t last_id = 0;  // the block id of the last hit the page before showed
};

}  // namespace quillmap::tools::find_blocks
