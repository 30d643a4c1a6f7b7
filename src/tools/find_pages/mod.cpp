#include "tools/find_pages/mod.hpp"

#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>

#include "order.hpp"
#include "text.hpp"
#include "tools/find_pages/arguments.hpp"
#include "tools/find_pages/listing.hpp"
#include "tools/find_pages/render.hpp"
#include "tools/find_pages/wire.hpp"

namespace quillmap::tools::find_pages {
namespace {

// Where a resumed page starts: right after the anchor when it is still at the cursor's place;
// else right after where the anchor sorts now, whether or not it is still listed, so no page is
// shown twice.
void place(View& view, std::uint64_t at, const std::string& anchor) {
  const Listing& listing = *view.listing;
  if (at >= 1 && at <= listing.size() && listing.name(at - 1) == anchor) {
    view.start = at;
    return;
  }
  // The first position whose name sorts after the anchor.
  std::size_t low = 0;
  std::size_t high = listing.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (order::by_name(anchor, listing.name(middle)) >= 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  view.start = low;
  view.stale = true;
}

bool filters_given(const Args& args) {
  return (args.text && !text::is_blank(*args.text)) || args.names || args.property;
}

}  // namespace

tool::Tool definition() {
  return tool::Tool::read_only(
      std::string(kTool), "Find Pages",
      "Find non-journal pages as { name, aliases? }. Filters AND: text (substring of name or "
      "alias); names (up to 50, exact name or alias; each gets its page, or null + closest "
      "names); property + value (page property). limit max 1000; hasMore: send only "
      "cursor=nextCursor.\n\n**Can't find:** journals (logseq_explore_timeline) or block text "
      "(logseq_find_blocks). pages_unavailable: list unknown, not empty.",
      tool::input_schema<Args>());
}

boost::asio::awaitable<tool::Outcome> find_pages(Call<Args, Resume> call, Services services) {
  const snapshots::Instant now = snapshots::MonotonicClock::now();
  snapshots::Snapshots& snapshots = services.snapshots;
  QM_CO_TRY(Search search, search_of(std::move(call)));
  const Args& args = search.args;
  auto gather = [&]() -> boost::asio::awaitable<Result<Listing, errors::ToolError>> {
    // The listing of a large graph runs to tens of megabytes: its pages are read as they arrive.
    // A page's properties matter only to a property filter.
    const auto reader = wire::pages_reader(search.filter ? entity::shape::Properties::Kept
                                                         : entity::shape::Properties::Checked);
    QM_CO_TRY(auto whole, co_await services.client.request_elements(std::string(wire::kGetAllPages),
                                                                    {}, reader));
    QM_CO_TRY(auto pages, reader->take(std::move(whole)));
    ListingBuilder builder(std::move(pages), args.text, args.names, search.filter);
    // Between two slices the server answers whatever else came in meanwhile.
    const auto executor = co_await boost::asio::this_coro::executor;
    while (builder.step()) co_await boost::asio::post(executor, boost::asio::use_awaitable);
    co_return builder.take();
  };
  std::optional<snapshots::SnapshotKey> key;
  if (search.resume) key = search.resume->key;
  QM_CO_TRY(snapshots::Listing<Listing> listing,
            co_await paging::load_listing<Listing>(snapshots, key, search.stored, now,
                                                   std::move(gather)));

  View view;
  view.stored = std::move(search.stored);
  view.key = listing.key;
  view.listing = listing.data;
  view.page_size = args.page_size();
  view.first_page = !search.resume;
  view.filters_given = filters_given(args);
  view.tips = services.tips;
  view.format = args.format.value_or(output_format::ListFormat::Json);
  if (search.resume) place(view, search.resume->at, search.resume->anchor);

  const PageFit page = fit(view);
  // A listing taken from the store is there already, and keep_listing leaves it: its weight, a
  // writing of the whole listing, is worth computing only for one that may be kept.
  if (page.cut != Cut::End && page.count > 0) {
    paging::keep_listing(snapshots, listing, view.stored, now);
  }
  QM_CO_TRY(std::vector<std::string> texts, view.texts(page.count, page.cut));
  co_return tool::text_result(std::move(texts));
}

}  // namespace quillmap::tools::find_pages
