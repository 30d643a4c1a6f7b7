/*
 * Renders a stretch of a listing as the texts of a tool result. `fit` comes first: it measures
 * candidate counts through `View::size`, and each measurement renders the whole result by way of
 * `texts`, `result` and `to_value`, so warnings, cursor and tip are weighed along with the
 * entries. The count and cut it settles on then go to `texts` again for the final output. Nothing
 * here changes the view, so its start, stale flag and stored arguments must be set before fitting.
 */
#include "tools/find_pages/render.hpp"

#include <algorithm>

#include "cursor.hpp"
#include "paging.hpp"
#include "text.hpp"
#include "tips.hpp"
#include "tools/find_pages/arguments.hpp"
#include "toon.hpp"

namespace quillmap::tools::find_pages {
namespace {

// A start at or past the end gives 0, because the unsigned subtraction would otherwise wrap to a
// huge count.
std::uint64_t left_from(const View& view) {
  const std::uint64_t total = view.listing->size();
  return view.start < total ? total - view.start : 0;
}

// The cut a page of `count` entries would have when nothing but its count decided it.
Cut cut_of(const View& view, std::uint64_t count) {
  const std::uint64_t total = view.listing->size();
  // The end is tested first, so a page that fills the page size exactly at the last entry gets no
  // cursor. With 450 entries and a page size of 200, start 200 and count 200 give PageSize, count
  // 150 gives Budget, and start 400 with count 50 gives End.
  if (view.start + count >= total) return Cut::End;
  if (count == std::min(left_from(view), view.page_size)) return Cut::PageSize;
  return Cut::Budget;
}

meta::Warning paged_warning(const View& view, std::uint64_t count, Cut cut) {
  const std::uint64_t total = view.listing->size();
  paging::ListPage page;
  page.code = "pages_truncated";
  page.noun = "pages";
  page.start = view.start;
  page.listed = count;
  page.total = total;
  // Matches the condition in `View::result`: without an entry shown there is no cursor for the
  // warning to point to.
  page.has_cursor = count > 0;
  if (cut == Cut::PageSize) {
    page.cut = paging::Cut::Limit;
    if (view.page_size == 0) page.note = "limit is 0, so no page is returned.";
    // A larger page is worth suggesting only on the first page, and only when it would hold more.
    const std::uint64_t larger = std::min(total, kMostPerPage);
    // With 450 entries and a page size of 200 this suggests 450, or the cap when that is lower.
    if (view.first_page && view.page_size < larger) {
      page.alternative = "set limit to " + std::to_string(larger) +
                         " for a larger page (a result holds at most " +
                         std::to_string(paging::kResultBudget) + " characters).";
    }
  } else {
    page.cut = cut == Cut::OneOverBudget ? paging::Cut::OverBudget : paging::Cut::Budget;
    page.note =
        "The last pages in name order are left out. Narrow text, names or property to see the "
        "rest.";
  }
  return paging::paged_warning(page);
}

Result<std::string, errors::ToolError> written(const json::value& value,
                                               output_format::ListFormat format) {
  switch (format) {
    case output_format::ListFormat::Json:
      return json::write(value);
    case output_format::ListFormat::Toon:
      return toon::encode(value);
  }
  return json::write(value);  // unreachable: the switch covers every format
}

}  // namespace

json::object FindPagesResult::to_value() const {
  json::object out;
  if (answers) {
    json::array names;
    names.reserve(answers->size());
    for (const Answer& answer : *answers) names.push_back(answer.to_json());
    out.emplace("names", std::move(names));
  }
  out.emplace("total", total);
  // A complete result without warnings omits "hasMore" altogether. A warning alone, such as a
  // stale anchor on the last page, writes it as false.
  if (!warnings.empty() || next_cursor) {
    out.emplace("hasMore", next_cursor.has_value());
    if (next_cursor) out.emplace("nextCursor", *next_cursor);
    json::array list;
    for (const meta::Warning& warning : warnings) list.push_back(warning.to_json());
    out.emplace("warnings", std::move(list));
  }
  json::array shown;
  shown.reserve(count);
  for (std::uint64_t i = first; i < first + count; ++i) shown.push_back(listing->entry_json(i));
  out.emplace("pages", std::move(shown));
  return out;
}

FindPagesResult View::result(std::uint64_t count, Cut cut) const {
  const Listing& l = *listing;
  FindPagesResult page;
  // Returning here leaves the listing null and the count 0, which `to_value` relies on to read no
  // entry. The total is then written as 0, and the warning tells it apart from an empty graph.
  if (l.unavailable) {
    page.warnings.push_back(*l.unavailable);
    return page;
  }
  const std::uint64_t total = l.size();
  count = std::min(count, left_from(*this));
  // The result borrows the listing and its answers, so it must not outlive the view's hold on
  // them.
  if (first_page && l.answers) page.answers = &*l.answers;
  page.listing = &l;
  page.first = std::min(start, total);
  page.count = count;
  if (stale) page.warnings.push_back(paging::stale_warning(false, "pages"));
  if (cut != Cut::End) page.warnings.push_back(paged_warning(*this, count, cut));
  // The anchor is the last entry shown, so at least one is needed. Start 200 and count 200 store
  // index 400 with the name of entry 399, the pair that `place` checks when the call is resumed.
  if (cut != Cut::End && count > 0) {
    page.next_cursor = cursor::encode(cursor::Cursor{1,
                                                     std::string(kTool),
                                                     stored,
                                                     {cursor::Position::Index{start + count}},
                                                     {std::string(l.name(start + count - 1))},
                                                     key});
  }
  page.total = total;
  return page;
}

Result<std::vector<std::string>, errors::ToolError> View::texts(std::uint64_t count,
                                                                Cut cut) const {
  const FindPagesResult page = result(count, cut);
  std::vector<std::string> out;
  QM_TRY(std::string first, written(page.to_value(), format));
  out.push_back(std::move(first));
  if (tips && filters_given && page.count > 0 && !text::is_blank(listing->display(page.first))) {
    const json::object open{{"page", listing->display(page.first)}, {"detail", "full"}};
    const std::string tip = "To open the first match: logseq_get_page " + json::write(open) + ".";
    if (const auto value = tips::tips_value({tip})) {
      QM_TRY(std::string second, written(*value, format));
      out.push_back(std::move(second));
    }
  }
  return out;
}

std::uint64_t View::size(std::uint64_t count) const {
  const auto rendered = texts(count, cut_of(*this, count));
  // The error is not lost: the caller renders the chosen page again through `texts`, which reports
  // it.
  if (!rendered.ok()) return 0;
  std::uint64_t chars = 0;
  for (const std::string& t : rendered.value()) chars += text::count_chars(t);
  return chars;
}

PageFit fit(const View& view) {
  const std::uint64_t page = std::min(left_from(view), view.page_size);
  const paging::Fit fitted =
      paging::fit_to_budget(page, [&](std::uint64_t count) { return view.size(count); });
  // Without a budget cut, the count alone tells a full page from the end of the listing.
  if (!fitted.cut) return {fitted.count, cut_of(view, fitted.count)};
  switch (*fitted.cut) {
    case paging::Cut::OverBudget:
      return {fitted.count, Cut::OneOverBudget};
    case paging::Cut::Budget:
    case paging::Cut::Limit:
      break;
  }
  return {fitted.count, Cut::Budget};
}

}  // namespace quillmap::tools::find_pages
