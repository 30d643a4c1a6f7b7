/*
 * Decides how many entries a page shows and words the warnings about it. The fit functions probe
 * the caller's measure for a count and a Cut; a Cut carried in a ListPage then selects the text
 * and code in paged_warning. The functions share no state, and cursor_alone is a separate check on
 * a call's arguments.
 */
#include "paging.hpp"

#include "args.hpp"
#include "cursor.hpp"
#include "text.hpp"

namespace quillmap::paging {
namespace {

// Turns the index from 0 into positions from 1: start 20 with 10 listed gives "21-30", with one
// listed "21". An empty page needs its own case, or it would read "21-20".
std::string range_text(const ListPage& page) {
  if (page.listed == 0) return "0";
  if (page.listed == 1) return std::to_string(page.start + 1);
  return std::to_string(page.start + 1) + "-" + std::to_string(page.start + page.listed);
}

// The alternative is worded to follow "Or", so it needs a capital when it stands alone.
std::optional<std::string> how_to_fetch_all(const ListPage& page) {
  if (page.has_cursor) {
    // Appended in place: g++ 12 at -O2 misreads `std::string(...) + " Or "` as a copy past the
    // end of the small-string buffer.
    std::string text(kNextPage);
    if (page.alternative) text.append(" Or ").append(*page.alternative);
    return text;
  }
  if (page.alternative) return text::upper_first(*page.alternative);
  return std::nullopt;
}

}  // namespace

// Starts with a colon because it is joined directly to the "Showing ..." head.
std::string budget_sentences(bool over_budget) {
  std::string out = ": the result was cut to fit " + std::to_string(kResultBudget) +
                    " characters, since a larger one may be saved to a file by the host instead "
                    "of shown.";
  if (over_budget) {
    out +=
        " Even those are over that size, whether from the entry or from the result around "
        "it: an entry is never cut inside its text.";
  }
  return out;
}

// Passing the same number as remaining and page size rules out a Limit cut: the result is whole,
// Budget or OverBudget.
Fit fit_to_budget(std::uint64_t page, const std::function<std::uint64_t(std::uint64_t)>& size) {
  return fit(page, page, [&](std::uint64_t count) { return size(count) <= kResultBudget; });
}

Fit fit(std::uint64_t remaining, std::uint64_t page_size,
        const std::function<bool(std::uint64_t count)>& fits) {
  const std::uint64_t page = std::min(remaining, page_size);
  // A last entry is shown whole however large it is: there is nothing to cut it from.
  if (remaining < 2 || fits(page)) {
    return {page, page < remaining ? std::optional(Cut::Limit) : std::nullopt};
  }
  // One entry is shown even when too large, so the page is not left empty.
  if (!fits(1)) return {1, Cut::OverBudget};
  std::uint64_t fitting = 1;
  std::uint64_t too_many = page;
  // Here `fitting` is known to fit and `too_many` known not to, until they are neighbours. With a
  // page of 20 of which 12 fit, the probes are 10 (fits), 15 (no), 12 (fits), 13 (no), giving 12.
  while (too_many - fitting > 1) {
    const std::uint64_t mid = fitting + (too_many - fitting) / 2;
    if (fits(mid)) {
      fitting = mid;
    } else {
      too_many = mid;
    }
  }
  return {fitting, Cut::Budget};
}

meta::Warning paged_warning(const ListPage& page) {
  const std::string head =
      "Showing " + range_text(page) + " of " + std::to_string(page.total) + " " + page.noun;
  std::string message;
  std::string code = "result_size_truncated";
  // Only a Limit cut takes the caller's code; both budget cuts keep the default one.
  switch (page.cut) {
    case Cut::Budget:
    case Cut::OverBudget:
      message = head + budget_sentences(page.cut == Cut::OverBudget);
      if (!page.note.empty()) message += " " + page.note;
      break;
    case Cut::Limit:
      message = page.note.empty() ? head + "." : head + ". " + page.note;
      code = page.code;
      break;
  }
  return meta::Warning{std::move(code), std::move(message), how_to_fetch_all(page)};
}

meta::Warning stale_warning(bool gone, std::string_view list) {
  std::string message = "The " + std::string(list) + " changed since the page before was read: ";
  if (gone) {
    message +=
        "the last one it showed is gone. This page starts at the same place in the list as the "
        "cursor said, so one may be missing or repeated. Call again without the cursor for a "
        "fresh list.";
  } else {
    message +=
        "the last one it showed is no longer where it was. This page resumes right after it, so "
        "none is repeated, but any that came before it since are not shown. Call again without "
        "the cursor for a fresh list.";
  }
  return meta::Warning{"cursor_stale", std::move(message), std::nullopt};
}

Result<void, errors::ToolError> cursor_alone(const json::object* arguments,
                                             const json::object& schema) {
  const json::object* properties = args::schema_properties(schema);
  if (properties == nullptr || arguments == nullptr) return {};
  // Goes in the schema's order, so that decides which argument is named when several are given;
  // one the schema doesn't list passes unnoticed here.
  for (const auto& property : *properties) {
    if (property.key() == "cursor") continue;
    const json::value* given = arguments->if_contains(property.key());
    if (given == nullptr || given->is_null()) continue;
    const std::string name(property.key());
    return err(errors::ToolError::InvalidParameter{
        name, json::write(*given),
        "left out when cursor is given: the cursor holds the arguments of the call that made "
        "it, so " +
            name + " can't change",
        std::string(cursor::kTokenExample)});
  }
  return {};
}

}  // namespace quillmap::paging
