// One page of a longer list: why it ended, the warning that says what it shows and how to read
// on, the warning for a list that changed between two pages, and the rule that a cursor is
// passed alone.
#pragma once

#include <algorithm>
#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

#include "errors.hpp"
#include "json.hpp"
#include "meta.hpp"
#include "result.hpp"
#include "snapshots.hpp"

namespace quillmap::paging {

/// The most characters (code points of the final text) one page of a tool result may hold.
inline constexpr std::uint64_t kResultBudget = 30000;

/// How to read on from a page that a cursor continues: the how-to-fetch-all text of its warnings.
inline constexpr std::string_view kNextPage =
    "Pass nextCursor as cursor, with no other argument, to read the next page.";

/// Why a page of a longer list ended. A list shown whole has no Cut.
enum class Cut {
  Budget,      // cut so that the result fits the budget
  OverBudget,  // cut to the budget, and what it still shows is over it by itself
  Limit,       // ended at a count of entries asked for or set by the tool
};

/// What the paged warning is told about one page.
struct ListPage {
  std::optional<std::string> alternative;  // another way to get more, fit to follow "Or "
  std::string code;                        // the warning code of a Limit cut
  std::string noun;                        // the entries, in the plural
  std::string note;                        // a further sentence; may be empty
  std::uint64_t start = 0;                 // index of the page's first entry, from 0
  std::uint64_t listed = 0;                // entries on the page
  std::uint64_t total = 0;                 // entries in the whole list
  bool has_cursor = false;                 // the result carries a nextCursor
  Cut cut = Cut::Budget;
};

/// How many entries one page shows and why it ends there.
struct Fit {
  std::uint64_t count = 0;
  std::optional<Cut> cut;  // none when the page reaches the end of the list
};

/// The most entries, from the `remaining` ones, that one page shows: at most `page_size` (a
/// `Limit` cut when more remain), fewer when the rendered page would pass the budget. `fits`
/// tells whether the page of a count of entries is within the budget; the rendered size grows
/// with the count, so a halving search finds the largest that fits. A single remaining entry
/// is never measured, and one entry alone over the budget is shown with the `OverBudget` cut.
Fit fit(std::uint64_t remaining, std::uint64_t page_size,
        const std::function<bool(std::uint64_t count)>& fits);

/// `fit` of a whole page of `page` entries, `size(n)` being the characters of the result that
/// shows n of them.
Fit fit_to_budget(std::uint64_t page, const std::function<std::uint64_t(std::uint64_t)>& size);

/// ": the result was cut to fit 30000 characters, ..." and, when `over_budget`, the sentence
/// that even the entries kept are over that size: the words every budget warning shares.
std::string budget_sentences(bool over_budget);

/// The warning for one page of a longer list.
meta::Warning paged_warning(const ListPage& page);

/// The warning for a listing that changed since the page before: `gone` when the entry that
/// page ended on is no longer in the list, otherwise it moved. `list` names the listing.
meta::Warning stale_warning(bool gone, std::string_view list);

/// Nothing when the call holds no argument of the schema's properties besides "cursor" (null
/// counts as absent); otherwise the invalid-parameter error of the first such argument.
Result<void, errors::ToolError> cursor_alone(const json::object* arguments,
                                             const json::object& schema);

/// For a cursor call (`key` given), the listing the store holds under the cursor's key for these
/// stored arguments, with that key; without data when there is no key or the store no longer
/// holds it.
template <class T>
snapshots::Listing<T> kept_listing(snapshots::Snapshots& store,
                                   std::optional<snapshots::SnapshotKey> key,
                                   const json::object& stored, snapshots::Instant now) {
  snapshots::Listing<T> listing;
  if (key) {
    listing.data = store.fetch<T>(*key, stored, now);
    listing.key = *key;
    listing.from_store = listing.data != nullptr;
  }
  return listing;
}

/// The listing a paged call shows a page of: the kept one (kept_listing). Otherwise the one
/// `gather()` yields (an awaitable of a Result of a `T`, or of a shared `T`), under a new key and
/// not stored yet; a gathering error ends the call. `gather` is taken by value and lives in this
/// call's frame until its work is done, so a coroutine lambda may capture the caller's locals by
/// reference.
template <class T, class Gather>
boost::asio::awaitable<Result<snapshots::Listing<T>, errors::ToolError>> load_listing(
    snapshots::Snapshots& store, std::optional<snapshots::SnapshotKey> key, json::object stored,
    snapshots::Instant now, Gather gather) {
  snapshots::Listing<T> listing = kept_listing<T>(store, key, stored, now);
  if (!listing.data) {
    auto gathered = co_await gather();
    if (!gathered.ok()) co_return err(std::move(gathered).error());
    if constexpr (std::is_same_v<std::decay_t<decltype(gathered.value())>,
                                 std::shared_ptr<const T>>) {
      listing.data = std::move(gathered).value();
    } else {
      listing.data = std::make_shared<const T>(std::move(gathered).value());
    }
    listing.key = store.reserve();
  }
  co_return listing;
}

namespace detail {
template <class T>
inline constexpr bool kOptional = false;
template <class T>
inline constexpr bool kOptional<std::optional<T>> = true;
template <class T>
concept TupleLike = requires {
  std::tuple_size<T>::value;
};
}  // namespace detail

/// Whether two parts of listings give the same pages: JSON values as json::same_written finds
/// them (not Boost's ==, which finds objects alike whatever the order of their members, and 1
/// alike 1.0), optionals when both are missing or both are there and alike, lists, pairs and
/// tuples item by item, anything else by ==.
template <class T>
bool alike(const T& a, const T& b) {
  if constexpr (std::is_same_v<T, json::value> || std::is_same_v<T, json::object>) {
    return json::same_written(a, b);
  } else if constexpr (detail::kOptional<T>) {
    return a.has_value() == b.has_value() && (!a || alike(*a, *b));
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return a == b;
  } else if constexpr (std::ranges::input_range<const T>) {
    return std::ranges::equal(a, b, [](const auto& x, const auto& y) { return alike(x, y); });
  } else if constexpr (detail::TupleLike<T>) {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return (alike(std::get<I>(a), std::get<I>(b)) && ...);
    }
    (std::make_index_sequence<std::tuple_size_v<T>>());
  } else {
    return a == b;
  }
}

/// Whether `a` and `b` are alike in each of `parts`, taken in turn until one is not: a data
/// member, a member function or another callable of one listing, as std::invoke calls it. The
/// step every listing's `same_pages` (see kept_once) is made of.
template <class T, class... Parts>
bool same_parts(const T& a, const T& b, const Parts&... parts) {
  return (alike(std::invoke(parts, a), std::invoke(parts, b)) && ...);
}

/// The listing the store keeps already under the same arguments when `same(kept)` finds that it
/// gives the pages of the one read now, else `fresh()`: one read again unchanged is kept as that
/// one again, so that the store holds it once, and the copy read now, dropped with the call,
/// leaves its memory warm for the next instead of staying in it. On a fresh server the store fills
/// memory never touched before, and each page of it costs a fault when first touched.
template <class T, class Same, class Fresh>
std::shared_ptr<const T> kept_or_fresh(snapshots::Snapshots& store, const json::object& stored,
                                       snapshots::Instant now, Same same, Fresh fresh) {
  if (auto last = store.last_like<T>(stored, now); last && same(*last)) return last;
  return fresh();
}

/// `data`, or an equal listing (`T::same_pages`) that the store keeps already (kept_or_fresh).
template <class T>
std::shared_ptr<const T> kept_once(snapshots::Snapshots& store, std::shared_ptr<const T> data,
                                   const json::object& stored, snapshots::Instant now) {
  return kept_or_fresh<T>(
      store, stored, now, [&data](const T& kept) { return kept.same_pages(*data); },
      [&data] { return std::move(data); });
}

/// Keeps `listing` in `store` under `stored` for its next pages, as `kept_once` gives it, unless
/// it came from the store.
template <class T>
void keep_listing(snapshots::Snapshots& store, snapshots::Listing<T> listing,
                  const json::object& stored, snapshots::Instant now) {
  if (listing.from_store) return;
  listing.data = kept_once(store, std::move(listing.data), stored, now);
  store.store(listing, stored, listing.data->weight(), now);
}

}  // namespace quillmap::paging
