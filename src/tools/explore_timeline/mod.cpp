/*
 * Answers a timeline call, either fresh from its arguments or continued from a cursor, and writes
 * one page of blocks that fits the result budget. A cursor carries the arguments of the first call
 * with the period as fixed days, so both kinds go through the same checks and the same loading.
 * The timeline comes from the snapshot store or is fetched, the start is found in it by the
 * cursor's anchor, and a window of blocks is cut from there. PageWriter then measures that window,
 * which is shortened by halving until it fits. A timeline with pages left is stored under the
 * arguments its next cursor will repeat.
 */
#include "tools/explore_timeline/mod.hpp"

#include <boost/json/serialize.hpp>
#include <memory>

#include "arena.hpp"
#include "page_argument.hpp"
#include "period.hpp"
#include "resolve_refs/mod.hpp"
#include "text.hpp"
#include "tips.hpp"
#include "tools/explore_timeline/cap.hpp"
#include "tools/explore_timeline/fetch.hpp"
#include "tools/explore_timeline/kept.hpp"
#include "tools/explore_timeline/timeline.hpp"

namespace quillmap::tools::explore_timeline {
namespace {

constexpr std::string_view kNotOurs = "its arguments are not a timeline this tool reads";

period::PeriodArgs period_args(const Args& args) {
  period::PeriodArgs out;
  out.start_date = args.start_date;
  out.end_date = args.end_date;
  if (args.last_n) {
    // Capped before narrowing, since a bare cast would wrap: 4294967296 would turn into 0 days.
    out.last_n = static_cast<std::uint32_t>(std::min<std::uint64_t>(*args.last_n, 4294967295u));
  }
  out.preset = args.preset;
  return out;
}

// Where a continued page starts, and whether the list moved under the cursor.
std::pair<std::uint64_t, Stale> place(const std::vector<const json::value*>& anchors,
                                      std::uint64_t at, const cursor::Anchor& anchor) {
  // `at` counts the blocks already shown, so the last of them is at index at - 1 and should still
  // match the anchor. If not, the first match in the whole list decides: found at index 204, the
  // page starts at 205 as Moved. With no match the old position is kept, cut to the list's length.
  // The start is thus never past the end, which the subtractions in explore_timeline rely on.
  const std::uint64_t total = anchors.size();
  if (at >= 1 && at <= total && cap::anchor_of(*anchors[at - 1]) == anchor) {
    return {at, Stale::None};
  }
  for (std::uint64_t i = 0; i < total; ++i) {
    if (cap::anchor_of(*anchors[i]) == anchor) return {i + 1, Stale::Moved};
  }
  return {std::min(at, total), Stale::Gone};
}

}  // namespace

tool::Tool definition() {
  return tool::Tool::read_only(
      std::string(kTool), "Explore Timeline",
      "Explore a page or period over time: blocks by day (group_by week or month), with "
      "summary.topConcepts. Give page (its blocks and blocks linking to it), a period "
      "(start_date + end_date, last_n days or preset), or both; a period leaves out non-journal "
      "pages. Pages of max_blocks; hasMore: send only cursor=nextCursor.\n\n**Can't find:** text "
      "matches (logseq_find_blocks) or days with no journal.",
      tool::input_schema<Args>());
}

errors::ToolError nothing_asked() {
  return errors::ToolError::InvalidParameter{
      "page or period", "none given",
      "A page, or a period (start_date with end_date, last_n or preset), or both",
      "page: \"Project Atlas\", or last_n: 7, or page: \"Project Atlas\" with preset: "
      "\"last_month\""};
}

// The result is both the arguments inside the cursor and what the snapshot store is asked with, so
// equal calls have to give equal objects. Values left at 10 top concepts, 200 blocks and the like
// are omitted. `last_n` and `preset` are never written, because they would mean other days if read
// again on a later date.
json::object stored_arguments(const Args& args, std::optional<days::Period> period,
                              bool newest_first) {
  json::object out;
  if (args.page) out.emplace("page", *args.page);
  if (period) {
    out.emplace("start_date", period->first);
    out.emplace("end_date", period->second);
  }
  if (args.group_by) {
    out.emplace("group_by", days::kGroupByWords[static_cast<std::size_t>(*args.group_by)]);
  }
  if (!args.slim_results) out.emplace("slim_results", false);
  if (!args.include_content) out.emplace("include_content", false);
  if (args.top_concepts_limit != 10) out.emplace("top_concepts_limit", args.top_concepts_limit);
  if (args.resolve_refs) out.emplace("resolve_refs", true);
  // Capped here too, so 5000 and the maximum itself give the same stored arguments.
  if (args.max_blocks != 200) out.emplace("max_blocks", std::min(args.max_blocks, kMostPerPage));
  if (newest_first) out.emplace("newest_first", true);
  return out;
}

Result<Resume, errors::ToolError> Resume::read(std::string_view token) {
  QM_TRY(cursor::Cursor decoded, cursor::decode(token, kTool));
  QM_TRY(const cursor::Position::Index index,
         cursor::position_as<cursor::Position::Index>(decoded, token, kTool,
                                                      "its position is not one block"));
  auto args = tool::parse_args<Args>(&decoded.args);
  if (!args.ok()) return err(cursor::invalid(token, kTool, kNotOurs));
  // stored_arguments writes none of the first three and a cursor needs a page or a period, so
  // anything else is refused as a foreign cursor.
  if (args->cursor || args->last_n || args->preset || !(args->page || args->start_date)) {
    return err(cursor::invalid(token, kTool, kNotOurs));
  }
  bool newest_first = false;
  // The flag is read from the raw object, where it is written only when true; absent means oldest
  // first.
  if (const json::value* flag = decoded.args.if_contains("newest_first")) {
    if (!flag->is_bool()) return err(cursor::invalid(token, kTool, kNotOurs));
    newest_first = flag->get_bool();
  }
  return Resume{std::move(args).value(),   std::move(decoded.args), decoded.snapshot, index.at,
                std::move(decoded.anchor), std::string(token),      newest_first};
}

namespace tips {
std::vector<std::string> date_range_tips(std::optional<std::string> name) {
  if (!name || text::is_blank(*name)) return {};
  // Serializing an object quotes and escapes the name, so a page called Atlas gives
  // {"page":"Atlas"}.
  json::object page;
  page.emplace("page", *name);
  return {"To follow the top concept: logseq_explore_context " + boost::json::serialize(page) +
          "."};
}
}  // namespace tips

boost::asio::awaitable<tool::Outcome> explore_timeline(Call<Args, Resume> call, Services services) {
  std::optional<Resume> resume;
  Args args;
  if (Resume* r = std::get_if<Resume>(&call)) {
    // Copied before the Resume is moved from on the next line; the other order would read emptied
    // arguments.
    args = r->args;
    resume = std::move(*r);
  } else {
    args = std::move(std::get<Args>(call));
  }
  const dates::CalendarDate today = services.clock.today();
  const snapshots::Instant now = snapshots::MonotonicClock::now();
  // A cursor's arguments that fail the call's checks were not made by this tool.
  const auto refuse = [&](errors::ToolError error) -> errors::ToolError {
    return resume ? cursor::invalid(resume->token, kTool, kNotOurs) : std::move(error);
  };
  auto resolved = period::resolve_period(period_args(args), today);
  if (!resolved.ok()) co_return err(refuse(std::move(resolved).error()));
  std::optional<days::Period> period;
  if (*resolved) period = days::Period{(*resolved)->first, (*resolved)->second};
  if (args.page && text::is_blank(*args.page)) {
    co_return err(refuse(page_argument::blank_page("page", *args.page, "page: \"project atlas\"")));
  }
  if (!args.page && !period) co_return err(refuse(nothing_asked()));

  // Newest first applies to last_n without a page. A continued call takes it from the cursor,
  // where last_n no longer exists.
  const bool newest_first = resume ? resume->newest_first : (!args.page && args.last_n);
  // A continued call passes the cursor's object on unchanged, so every page of the chain asks the
  // store with the same arguments.
  json::object stored = resume ? resume->stored : stored_arguments(args, period, newest_first);

  // The references captured here point into this coroutine's frame, which stays alive while the
  // load is awaited.
  auto gather = [&period, &services, &args, newest_first] {
    return fetch(period, services.client, args, newest_first,
                 services.snapshots.most_taken_length());
  };
  std::optional<snapshots::SnapshotKey> key;
  if (resume) key = resume->key;
  QM_CO_TRY(snapshots::Listing<Timeline> listing,
            co_await paging::load_listing<Timeline>(services.snapshots, key, stored, now,
                                                    std::move(gather)));
  std::uint64_t start = 0;
  Stale stale = Stale::None;
  // The anchor is checked even when the timeline comes from the store, and a fresh call keeps
  // start 0.
  if (resume) std::tie(start, stale) = place(listing.data->anchors, resume->at, resume->anchor);
  const std::uint64_t page_size = std::min(args.max_blocks, kMostPerPage);
  // More blocks after the start than a page shows make a timeline kept for its next pages. Shown
  // slim or as counts, it keeps only what they read, and the whole is dropped before this page
  // is written: not when the store would not take it, which drops it whole either way. A part
  // the store keeps already under the same arguments, equal to this one (the timeline read again,
  // unchanged), is kept again: the store then holds it once, and the call fills no fresh memory
  // with a copy of it.
  if (!listing.from_store && page_size > 0 && listing.data->anchors.size() - start > page_size &&
      kept::shows_part(args) && services.snapshots.takes(listing.data->weight())) {
    // This reference ends its use with the assignment below, which may free the timeline it names.
    // Both lambdas read it before that.
    const Timeline& whole = *listing.data;
    listing.data = paging::kept_or_fresh<Timeline>(
        services.snapshots, stored, now,
        [&](const Timeline& last) { return kept::same_part(last, whole, args); },
        [&] { return std::make_shared<const Timeline>(kept::shown_part(whole, args)); });
  }
  // Bound only after the possible swap above, so it names the timeline that is really held.
  const Timeline& timeline = *listing.data;
  const std::uint64_t total = timeline.anchors.size();
  // With 450 blocks, start 400 and pages of 200, the window has 50 blocks.
  const std::uint64_t limit = std::min(total - start, page_size);
  // The window is built in memory of the call's own, dropped whole with it: a copy of each block
  // piece by piece in the default memory, freed again piece by piece, cost more than writing it.
  arena::Arena window_memory;
  // Declared after the arena, so it is destroyed before the memory its window lives in.
  PageContext context;
  const cap::PageShown page_shown =
      args.include_content && !args.slim_results ? cap::PageShown::Whole : cap::PageShown::Name;
  context.window = cap::window_entries(timeline.entries, start, limit, total, args.include_content,
                                       window_memory.storage(), timeline.counted, page_shown);
  if (args.include_content && args.resolve_refs) {
    // The blocks of all entries are resolved in one request as a flat list, then dealt back in the
    // same order.
    json::array blocks;
    for (const cap::WindowEntry& entry : context.window) {
      for (const json::value& block : entry.blocks()) blocks.push_back(block);
    }
    QM_CO_TRY(resolve_refs::ResolvedBlocks resolved_blocks,
              co_await resolve_refs::resolve(services.client, std::move(blocks)));
    // Runs on across entries: with 2 and 3 blocks, the first takes positions 0 and 1 and the
    // second 2 to 4. This needs the resolver to return as many blocks as it got, in order.
    std::size_t next = 0;
    for (cap::WindowEntry& entry : context.window) {
      // The resolved blocks replace the window's, the kept timeline's own left as they are.
      json::array resolved(window_memory.storage());
      resolved.reserve(entry.blocks().size());
      for (std::size_t k = 0; k < entry.blocks().size(); ++k) {
        resolved.push_back(std::move(resolved_blocks.blocks[next++]));
      }
      // The loop above takes its bound from entry.blocks(), so the entry is changed only once it
      // is done.
      entry.entry.blocks = std::move(resolved);
      entry.whole = nullptr;
    }
    context.extra_warnings = std::move(resolved_blocks.warnings);
  }
  context.limit = limit;
  context.nested = args.include_content;
  context.stored = stored;
  context.start = start;
  context.timeline = &timeline;
  context.key = listing.key;
  context.stale = stale;
  context.max_blocks = args.max_blocks;
  context.newest_first = newest_first;
  context.total = total;
  context.args = args;
  // The summary is written on the first page alone.
  context.fresh = !resume;
  // Such a warning sets hasMore even when there is no next cursor.
  context.extra_fetch_all = std::ranges::any_of(context.extra_warnings, [](const meta::Warning& w) {
    return w.how_to_fetch_all.has_value();
  });

  // End is tested first, so a window that fills the page and also finishes the list counts as End.
  // For 450 blocks from start 0 with a limit of 200, k = 200 is Full and k = 120 is Cut.
  const auto state_of = [&](std::uint64_t k) {
    return start + k >= total ? FitState::End : (k == limit ? FitState::Full : FitState::Cut);
  };
  // The writer keeps a reference to the context and sizes its tables from the window at once, so
  // the context must be complete here and outlive it.
  PageWriter writer(context);
  const auto fits = [&](std::uint64_t k) {
    return writer.fits(k, state_of(k), paging::kResultBudget);
  };
  std::uint64_t k = limit;
  FitState state = state_of(limit);
  // Windows of none or one block are not measured, as they can't be shortened.
  if (limit >= 2 && !fits(limit)) {
    if (!fits(1)) {
      // Not even one block fits, yet one is shown all the same, so that the next cursor moves
      // forward.
      k = 1;
      state = FitState::Oversized;
    } else {
      std::uint64_t lo = 1;
      std::uint64_t hi = limit;
      // `lo` always fits and `hi` never does, so the loop ends with lo as the largest size that
      // fits. With a limit of 10 and room for 6, it tries 5 (fits), 7 (too long) and 6 (fits), and
      // ends with k = 6. It relies on a longer page never being shorter in text.
      while (hi - lo > 1) {
        const std::uint64_t mid = lo + (hi - lo) / 2;
        (fits(mid) ? lo : hi) = mid;
      }
      k = lo;
      state = FitState::Cut;
    }
  }
  // The same test decides whether the page gets a cursor, so a timeline is stored just when a
  // later call can ask for it. One that came from the store is there already.
  if (state != FitState::End && k >= 1 && !listing.from_store) {
    services.snapshots.store(listing, stored, timeline.weight(), now);
  }
  mcp::CallToolResult result;
  // Blocks written out while measuring are reused here, so the chosen page costs little more than
  // joining them.
  result.content.push_back(mcp::TextContent{writer.text(k, state)});
  if (services.tips && !resume) {
    if (auto tips = ::quillmap::tips::tips_content(tips::date_range_tips(timeline.top_concept))) {
      result.content.push_back(mcp::TextContent{std::move(*tips)});
    }
  }
  co_return result;
}

}  // namespace quillmap::tools::explore_timeline
