// logseq_explore_context: a topic page with its blocks, what links to it and related pages.
// One gathering reads the page's three lists (its blocks, the blocks elsewhere that link to it,
// ranked by page, and the pages those sit on); each call shows a window of each list, the page
// sizes its arguments give, cut to the result budget, and a cursor continues all three from the
// kept listing, or from a fresh gathering once that is gone.
#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "client.hpp"
#include "cursor.hpp"
#include "errors.hpp"
#include "json.hpp"
#include "meta.hpp"
#include "output_format.hpp"
#include "page_argument.hpp"
#include "page_fetch.hpp"
#include "result.hpp"
#include "snapshots.hpp"
#include "tool.hpp"
#include "tools/explore_context/arguments.hpp"
#include "tools/explore_context/references.hpp"
#include "tools/table.hpp"

namespace quillmap::tools::explore_context {

inline constexpr std::string_view kToolName = "logseq_explore_context";

/// The tool's entry in `tools/list`.
tool::Tool definition();

/// What a call works from, made from its arguments or from a cursor's stored ones.
struct Request {
  std::string page;  // as given, untrimmed
  std::uint64_t max_blocks = 50;
  std::uint64_t max_related_pages = 10;
  std::uint64_t max_references = 20;
  bool include_temporal_context = true;
  bool resolve = false;  // resolve_refs and not compact
  bool compact = false;
  bool resolve_refs = false;
  std::optional<output_format::OutputFormat> format;  // absent: JSON

  /// The request of arguments that hold a page.
  static Request of(const Args& args);
  /// The stored arguments its cursors carry and its snapshot is matched by.
  json::object stored() const;
};

/// The error of a call with neither page nor cursor, and the note on how a name was resolved:
/// the same as the page tool's.
using page_argument::needs_page;
using page_fetch::resolved_from;

/// The journal facts of the topic page.
struct TemporalContext {
  std::optional<std::int64_t> date;  // YYYYMMDD
  bool is_journal = false;
};

/// One linking block with the page it sits on.
struct ReferenceRow {
  json::value block;
  json::value source_page;
};

/// The whole gathered context of one page; never changed once made. Its lists are kept as
/// compact JSON texts, read back a window at a time.
struct ContextList {
  json::WrittenTexts texts;  // of the three lists
  TemporalContext temporal;
  std::string page;
  std::vector<references::Kept> blocks;
  std::vector<references::KeptReference> references;
  std::vector<references::Kept> related;
  std::vector<meta::Warning> warnings;
  std::optional<std::vector<std::string>> resolved_aliases;
  json::value page_record;
  std::optional<json::object> resolved_from;

  /// 13 times the compact JSON bytes of the three sections and the page record, saturating.
  std::uint64_t weight() const;
};

/// Where the next page starts in each list, and the last entry each showed.
struct Starts {
  std::uint64_t blocks = 0;
  std::uint64_t references = 0;
  std::uint64_t related = 0;
  std::vector<meta::Warning> warnings;  // the lists that changed under the cursor
};

/// A cursor of this tool read back.
struct Resume {
  Request request;
  cursor::Position::Sections position;
  cursor::SectionAnchors anchors;
  snapshots::SnapshotKey key;
  json::object stored;

  /// The cursor's content, or the invalid-parameter error of a token that is not one of this
  /// tool's or holds arguments this tool does not take.
  static Result<Resume, errors::ToolError> read(std::string_view token);
  /// Where each list starts again in `listing`, with a "cursor_stale" warning for each list whose
  /// last shown entry is no longer where the cursor says.
  Starts starts(const ContextList& listing) const;
};

// The sections, made from what the queries read.

/// The page's blocks: in answer order for a lone page; for a group of pages, the topic page's
/// own blocks first, then those on its aliases.
std::vector<json::value> blocks_of(std::vector<json::value> rows, bool several_pages,
                                   std::optional<std::int64_t> page_id);
/// The distinct pages the groups' blocks sit on, by id, in group order.
std::vector<references::Kept> related_pages_of(const std::vector<references::KeptGroup>& groups);
/// One row per block that has a page, in the ranked groups' order.
std::vector<references::KeptReference> references_of(std::vector<references::KeptGroup> groups);
meta::Warning page_blocks_unavailable(std::string_view page_name);
meta::Warning backlinks_unavailable_warning(std::string_view page_name);

/// One page of the result.
struct TopicContext {
  std::optional<TemporalContext> temporal;
  std::string page;
  std::vector<json::value> blocks;
  std::vector<json::value> related;
  std::vector<ReferenceRow> references;
  std::vector<meta::Warning> warnings;
  std::optional<std::vector<std::string>> resolved_aliases;
  std::optional<std::string> next_cursor;
  json::value page_record;
  std::optional<json::object> resolved_from;
  std::uint64_t total_blocks = 0;
  std::uint64_t total_related = 0;
  std::uint64_t total_references = 0;
  bool has_more = false;
  bool with_summary = false;

  /// The topic-context JSON object every output form starts from.
  json::object to_value() const;
};

/// One call's window of a listing.
struct View {
  cursor::SectionAnchors previous;
  json::object stored;
  snapshots::SnapshotKey key;
  std::vector<json::value> blocks;
  std::vector<ReferenceRow> references;
  std::vector<json::value> related;
  std::vector<meta::Warning> stale;
  std::vector<meta::Warning> extra;
  std::uint64_t max_blocks = 0;
  std::uint64_t max_related_pages = 0;
  std::uint64_t max_references = 0;
  bool include_temporal_context = true;
  std::shared_ptr<const ContextList> listing;
  std::uint64_t start_blocks = 0;
  std::uint64_t start_references = 0;
  std::uint64_t start_related = 0;
  bool fresh = true;

  /// Each list's window: from its start, at most its page size.
  static View make(std::shared_ptr<const ContextList> listing, const Starts& starts,
                   const Request& request, bool fresh, cursor::SectionAnchors previous,
                   json::object stored, snapshots::SnapshotKey key);
  /// The first `count` entries of the windows (blocks, then references, then related pages),
  /// with their warnings and the cursor that continues them.
  TopicContext result(std::uint64_t count, bool oversize, bool compact) const;
};

/// The text of a result: Markdown with its footer, compact JSON, or JSON.
std::string render(std::optional<output_format::OutputFormat> format, bool compact,
                   const TopicContext& result);

/// Reads the page `page` names and its context from Logseq.
boost::asio::awaitable<Result<std::shared_ptr<const ContextList>, errors::ToolError>> gather(
    std::string page, const client::LogseqClient& client);

/// The call, from what the front read.
boost::asio::awaitable<tool::Outcome> explore_context(tools::Call<Args, Resume> call,
                                                      tools::Services services);

/// The same, giving back the text; `now` is the call's start, which dates a stored listing and
/// judges the age of a kept one.
boost::asio::awaitable<Result<std::string, errors::ToolError>> explore(
    tools::Call<Args, Resume> call, const client::LogseqClient& client, snapshots::Snapshots& store,
    snapshots::Instant now);

}  // namespace quillmap::tools::explore_context
