// Gathering a timeline in one pass: the journal pages of a period with their blocks, or a page's
// own blocks and the blocks that mention it under any of its names; then the summary, the top
// concepts and one anchor per counted block.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "client.hpp"
#include "edn.hpp"
#include "errors.hpp"
#include "meta.hpp"
#include "result.hpp"
#include "tools/explore_timeline/arguments.hpp"
#include "tools/explore_timeline/days.hpp"
#include "tools/explore_timeline/timeline.hpp"
#include "tools/explore_timeline/top_concepts.hpp"
#include "wire/answers.hpp"

namespace quillmap::tools::explore_timeline {

/// What a road (the journal days of a period, or a page and its mentions) hands the assembly.
struct Gathered {
  std::vector<days::DayEntry> entries;
  top_concepts::ConceptRefs refs;
  std::vector<meta::Warning> warnings;
  Pairs head;
  std::unordered_set<std::int64_t> alias_ids;
  std::optional<days::Period> page_days;
};

/// The "journalDay" of a journal page's camelCased form (block_tree::camelize_keys keeps the last
/// of the keys that camelCase alike): the last of "journal-day" and "journalDay", the only two
/// that do; 0 when it is no whole number or neither is given. A day is so dated and ordered by
/// the day its page shows.
std::int64_t camelized_journal_day(const json::object& page);

/// The rows of a Datalog query of one pulled block each, read as they arrive into `storage`: what
/// `wire::blocks` gives for the answer.
boost::asio::awaitable<Result<std::optional<std::vector<json::value>>, errors::ToolError>>
block_rows(const client::LogseqClient& client, edn::Query query, json::storage_ptr storage = {});

/// Everything the call shows, gathered once; weighed, when it is, up to `most_kept_length` (see
/// Timeline::count_blocks): the longest a listing the store keeps may be.
boost::asio::awaitable<Result<Timeline, errors::ToolError>> fetch(
    std::optional<days::Period> period, const client::LogseqClient& client, Args args,
    bool newest_first, std::uint64_t most_kept_length);

namespace queries {
/// The journal pages whose day lies in [?start, ?end].
edn::Query journal_pages(std::int64_t start, std::int64_t end);
/// Every block on those pages, with the pages it references.
edn::Query journal_blocks(std::int64_t start, std::int64_t end);
/// The blocks that reference the page of this lower-cased name.
edn::Query blocks_referencing_page(std::string name, bool refs);
/// The blocks that reference any of the pages, or sit on one of `own`.
edn::Query blocks_referencing_pages(std::span<const std::uint64_t> ids,
                                    std::span<const std::uint64_t> own, bool refs);
}  // namespace queries

namespace wire {
using quillmap::wire::ShapeError;
/// Rows of one pulled block each; nothing for a null answer.
Result<std::optional<std::vector<json::value>>, ShapeError> blocks(json::value answer);
}  // namespace wire

namespace journals {
/// The warning of a blocks query that got no answer for `pages` journal pages.
meta::Warning blocks_unavailable(std::size_t pages);
}  // namespace journals

}  // namespace quillmap::tools::explore_timeline
