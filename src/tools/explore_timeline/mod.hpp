// logseq_explore_timeline: a page's or a period's blocks laid out by day, week or month.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cursor.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "result.hpp"
#include "snapshots.hpp"
#include "tool.hpp"
#include "tools/explore_timeline/arguments.hpp"
#include "tools/explore_timeline/days.hpp"
#include "tools/table.hpp"

namespace quillmap::tools::explore_timeline {

/// The tool's entry in `tools/list`.
tool::Tool definition();

/// A cursor of this tool read back.
struct Resume {
  static Result<Resume, errors::ToolError> read(std::string_view token);

  Args args;
  json::object stored;  // the cursor's "args", unchanged
  snapshots::SnapshotKey key;
  std::uint64_t at = 0;
  cursor::Anchor anchor;
  std::string token;
  bool newest_first = false;
};

/// The arguments every cursor of a fresh call carries: the period as its resolved days.
json::object stored_arguments(const Args& args, std::optional<days::Period> period,
                              bool newest_first);

/// The refusal of a call that asks for neither a page nor a period.
errors::ToolError nothing_asked();

namespace tips {
/// "To follow the top concept: logseq_explore_context {...}." for a named concept.
std::vector<std::string> date_range_tips(std::optional<std::string> name);
}  // namespace tips

/// One call of the tool.
boost::asio::awaitable<tool::Outcome> explore_timeline(Call<Args, Resume> call, Services services);

}  // namespace quillmap::tools::explore_timeline
