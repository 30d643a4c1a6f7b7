/*
 * Writes one page of block hits as two JSON texts, the hits array and a meta object, which
 * together should stay within the result budget. Converted hits are put in a View, and fit then
 * tries hit counts through View::size. Each trial is rendered in full, because the cursor,
 * warnings and tip in the meta can change with the count. View::texts takes the chosen count and
 * cut and reuses the last trial if it matches. A search without an answer goes through
 * unavailable_texts instead.
 */
#include "tools/find_blocks/render.hpp"

#include <algorithm>
#include <utility>

#include "cursor.hpp"
#include "entity.hpp"
#include "slim.hpp"
#include "text.hpp"
#include "tips.hpp"
#include "tools/find_blocks/arguments.hpp"

namespace quillmap::tools::find_blocks {
namespace {

constexpr std::string_view kNoun = "matching blocks";

json::array texts_of(const std::vector<std::string>& list) {
  json::array out;
  for (const std::string& item : list) out.emplace_back(item);
  return out;
}

// The slim form drops empty lists to save characters; the full form keeps them as [], so a reader
// sees that the hit has no references or tags.
json::object context_value(const HitContext& context, bool slim) {
  json::object out;
  out["page"] = slim ? json::value(slim::to_slim_page(context.page)) : json::value(context.page);
  if (!slim || !context.references.empty()) out["references"] = texts_of(context.references);
  if (!slim || !context.tags.empty()) out["tags"] = texts_of(context.tags);
  return out;
}

paging::Cut paging_cut(Cut cut) {
  switch (cut) {
    case Cut::Budget:
      return paging::Cut::Budget;
    case Cut::OneOverBudget:
      return paging::Cut::OverBudget;
    case Cut::End:
    case Cut::PageSize:
      break;
  }
  return paging::Cut::Limit;
}

std::string budget_note(bool include_context, bool slim_results) {
  std::string note =
      "The oldest matches are the ones left out (newest first). Narrow the filters to read fewer.";
  if (include_context && !slim_results) {
    note += " include_context: false and slim_results: true make each hit smaller.";
  } else if (include_context) {
    note += " include_context: false makes each hit smaller.";
  } else if (!slim_results) {
    note += " slim_results: true makes each hit smaller.";
  }
  return note;
}

bool is_present(const json::object& object, std::string_view key) {
  const json::value* v = object.if_contains(key);
  return v != nullptr && !v->is_null();
}

bool is_true(const json::object& object, std::string_view key) {
  const json::value* v = object.if_contains(key);
  return v != nullptr && v->is_bool() && v->get_bool();
}

// The flag and the day may arrive under several spellings, so each is tested, and a day that is
// null does not count. This never answers Unknown: hit_pages keeps that value for hits without a
// titled page to ask.
tips::Journal journal_of(const json::object& page) {
  const bool journal = is_true(page, "isJournal") || is_present(page, "journalDate") ||
                       is_true(page, "journal?") || is_true(page, "journal") ||
                       is_present(page, "journalDay") || is_present(page, "journal-day");
  return journal ? tips::Journal::Yes : tips::Journal::No;
}

const json::object* member_object(const json::object& object, std::string_view key) {
  const json::value* v = object.if_contains(key);
  return v != nullptr ? v->if_object() : nullptr;
}

// The name met most often; among equal counts the one met first.
std::optional<std::string> most_often(const std::vector<std::string>& names) {
  std::optional<std::string> best;
  std::size_t best_count = 0;
  // A list rather than a map, so that counts stay in the order of first meeting; the strict
  // comparison below then lets the earlier name win a tie. For B, A, A, B both reach 2 and B is
  // returned. The views point into `names`, so the winner is copied out.
  std::vector<std::pair<std::string_view, std::size_t>> counts;
  for (const std::string& name : names) {
    auto found =
        std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == name; });
    if (found == counts.end()) {
      counts.emplace_back(name, 1);
    } else {
      ++found->second;
    }
  }
  for (const auto& [name, count] : counts) {
    if (count > best_count) {
      best = std::string(name);
      best_count = count;
    }
  }
  return best;
}

void add_texts(std::vector<std::string>& out, const json::object& object, std::string_view key) {
  const json::value* list = object.if_contains(key);
  if (list == nullptr || !list->is_array()) return;
  for (const json::value& item : list->get_array()) {
    if (item.is_string() && !text::is_blank(item.get_string())) {
      out.emplace_back(item.get_string());
    }
  }
}

std::string explore_tip(std::string_view label, const std::string& target) {
  json::object args;
  args["page"] = target;
  return "To read the " + std::string(label) + ": logseq_explore_context " + json::write(args) +
         ".";
}

// Picks one page or topic to read next by falling through the sources in order: pages known not to
// be journals, then tags and page references, then pages of unknown kind, then any named page,
// which by that point means journal pages. Ten hits on a journal page and one on an ordinary page
// still lead to the ordinary page.
std::optional<std::string> hits_tip(std::span<const json::value> hits) {
  const std::vector<tips::HitPage> pages = tips::hit_pages(hits);
  const auto names_where = [&](auto keep) {
    std::vector<std::string> names;
    for (const tips::HitPage& page : pages) {
      if (keep(page.journal)) names.push_back(page.name);
    }
    return names;
  };
  constexpr std::string_view kPageLabel = "page most results are on";
  if (auto name = most_often(names_where([](tips::Journal j) { return j == tips::Journal::No; }))) {
    return explore_tip(kPageLabel, *name);
  }
  std::vector<std::string> topics;
  for (const json::value& hit : hits) {
    const json::object* object = hit.if_object();
    if (object == nullptr) continue;
    add_texts(topics, *object, "tags");
    add_texts(topics, *object, "pageRefs");
    if (const json::object* context = member_object(*object, "context")) {
      add_texts(topics, *context, "tags");
    }
  }
  if (auto topic = most_often(topics)) return explore_tip("topic most results mention", *topic);
  if (auto name =
          most_often(names_where([](tips::Journal j) { return j == tips::Journal::Unknown; }))) {
    return explore_tip(kPageLabel, *name);
  }
  if (auto name = most_often(names_where([](tips::Journal) { return true; }))) {
    return explore_tip(kPageLabel, *name);
  }
  return "Results carry page ids only. Repeat with slim_results: true to get page names, then "
         "logseq_explore_context on one.";
}

// For a text search the tip offers a page search with the first word only: "  road map" is trimmed
// to "road map", `end` stops at 4, and the arguments become {"text":"road"}. Stepping by code
// point keeps multi-byte characters whole. Without text, the hints of the filters in use form one
// sentence.
std::string no_match_tip(const View& view) {
  if (view.text) {
    const std::string_view trimmed = text::trim(*view.text);
    std::size_t end = 0;
    while (end < trimmed.size()) {
      std::size_t next = end;
      if (text::is_white_space(text::next_code_point(trimmed, next))) break;
      end = next;
    }
    std::string tip = "No match. Search is literal (no synonyms): try a shorter or different word";
    if (end > 0) {
      json::object args;
      args["text"] = trimmed.substr(0, end);
      tip += ", or logseq_find_pages " + json::write(args);
    }
    return tip + ".";
  }
  std::vector<std::string> hints;
  if (view.filter_flags.property) hints.emplace_back("A property value must equal the stored text");
  if (view.filter_flags.period) hints.emplace_back("A period covers journal blocks only");
  if (view.filter_flags.page) {
    hints.emplace_back("A page covers the blocks written on it and on its aliases");
  }
  if (view.filter_flags.links) {
    hints.emplace_back(
        "A link is a [[link]] or a #tag, not plain words, and every links_to page is needed");
  }
  std::string joined;
  for (std::size_t i = 0; i < hints.size(); ++i) {
    if (i == 0) {
      joined = hints[i];
      continue;
    }
    joined += i + 1 == hints.size() ? ", and " : ", ";
    joined += text::lower_first(hints[i]);
  }
  return "No match. " + joined + ": loosen a filter.";
}

std::vector<std::string> page_tips(const View& view, std::uint64_t n) {
  if (!view.tips_on) return {};
  if (n > 0) {
    auto tip = hits_tip(std::span(view.page_hits).first(n));
    return tip ? std::vector<std::string>{*tip} : std::vector<std::string>{};
  }
  // The page is empty although the search has matches, as with limit 0, so a no-match tip would be
  // wrong.
  if (view.total != 0) return {};
  return {no_match_tip(view)};
}

}  // namespace

// Copies everything but the renamed keys, then adds those under their new names: journal-day
// 20240105 leaves as journalDay 20240105 and the kebab key is gone, while original-name stays
// beside originalName. Keys missing from the pull are not added.
json::object pulled_page_to_entity(const json::object& pulled) {
  json::object out;
  for (const auto& member : pulled) {
    const std::string_view key = member.key();
    if (key == "created-at" || key == "updated-at" || key == "journal-day" ||
        key == "original-name" || key == "properties-text-values") {
      continue;
    }
    out[key] = member.value();
  }
  if (const json::value* name = pulled.if_contains("original-name")) {
    out["originalName"] = *name;
    out["original-name"] = *name;
  }
  constexpr std::pair<std::string_view, std::string_view> kCamel[] = {
      {"journal-day", "journalDay"},
      {"created-at", "createdAt"},
      {"updated-at", "updatedAt"},
      {"properties-text-values", "propertiesTextValues"}};
  for (const auto& [kebab, camel] : kCamel) {
    if (const json::value* v = pulled.if_contains(kebab)) out[camel] = *v;
  }
  return out;
}

json::value slim_result(const json::object& hit, const std::optional<HitContext>& context) {
  json::object out = slim::to_slim_block(hit, entity::page_display_name(hit.if_contains("page")));
  if (context) out["context"] = context_value(*context, true);
  return out;
}

json::value full_result(const json::object& hit, const std::optional<HitContext>& context) {
  json::object out = hit;
  if (context) out["context"] = context_value(*context, false);
  return out;
}

// Runs once for each count that size tries, so it must leave the view unchanged; the warnings of
// the notes are copied before more are added.
meta::ResultMeta View::meta(std::uint64_t n, Cut cut) const {
  std::vector<meta::Warning> warnings = notes.warnings;
  if (stale) warnings.push_back(paging::stale_warning(false, kNoun));
  // A cursor needs a last shown hit to anchor to: with n 0, ids[n - 1] would read out of range.
  // has_more follows the same flag.
  const bool has_cursor = cut != Cut::End && n >= 1;
  if (cut != Cut::End) {
    paging::ListPage page;
    page.code = "results_truncated";
    page.noun = kNoun;
    page.start = start;
    page.listed = n;
    page.total = total;
    page.has_cursor = has_cursor;
    page.cut = paging_cut(cut);
    if (cut == Cut::PageSize) {
      if (page_size == 0) page.note = "limit is 0, so no hit is returned.";
      // A larger limit is offered only where it would show more: with total 250 and page size 100,
      // the smaller of 250 and kMostPerPage is suggested if it exceeds 100.
      const std::uint64_t most = std::min<std::uint64_t>(total, kMostPerPage);
      if (first_call && page_size < most) {
        page.alternative = "set limit to " + std::to_string(most) +
                           " for a larger page (a result holds at most " +
                           std::to_string(paging::kResultBudget) + " characters).";
      }
    } else {
      page.note = budget_note(include_context, slim_results);
    }
    warnings.push_back(paging::paged_warning(page));
  }
  if (context_unavailable) {
    warnings.push_back(meta::unavailable(
        "context_unavailable",
        "LogSeq returned no answer when looking up the pages of the " + std::to_string(n) +
            " result block(s) (possibly no graph open or a re-index in progress), so their "
            "context is missing. This does not mean they have none. "));
  }
  meta::ResultMeta out(std::move(warnings), {{"matches", total}});
  out.has_more = has_cursor;
  if (has_cursor) {
    // The position counts from the start of the whole listing: start 100 with 40 hits shown gives
    // 140, anchored to ids[39], the block of the last hit shown. This relies on ids and page_hits
    // having the same order.
    out.next_cursor =
        cursor::encode(cursor::Cursor{1, std::string(kToolName), stored_arguments,
                                      cursor::Position{cursor::Position::Index{start + n}},
                                      cursor::Anchor{ids[n - 1]}, snapshot_key});
  }
  return out;
}

std::string View::meta_text(std::uint64_t n, Cut cut) const {
  json::object wrapper;
  wrapper["meta"] = meta_object(notes, first_call, meta(n, cut), page_tips(*this, n));
  return json::write(wrapper);
}

std::vector<std::string> View::texts(std::uint64_t n, Cut cut) const {
  // Both n and cut must match, since the cut changes the warnings. The stored texts are moved out
  // and then cleared, so a second call for the same page writes them again. As size and texts
  // change `measured` although they are const, two threads must not use one view at once.
  if (measured && measured->n == n && measured->cut == cut) {
    std::vector<std::string> out{std::move(measured->hits), std::move(measured->meta)};
    measured.reset();
    return out;
  }
  std::string hits;
  json::write_list_to(hits, std::span(page_hits).first(n));
  return {std::move(hits), meta_text(n, cut)};
}

// Works out the cut this count would have, since the warnings depend on it. With start 100, a
// window of 100 and total 250, n 100 is PageSize and n 60 is Budget; with start 200 and a window
// of 50, n 50 reaches 250 and is End. End is tested first, because a full window can also be the
// last. OneOverBudget is not chosen here, so texts writes such a page anew.
std::uint64_t View::size(std::uint64_t n) const {
  const Cut cut = start + n >= total      ? Cut::End
                  : n == page_hits.size() ? Cut::PageSize
                                          : Cut::Budget;
  // The hits are written rather than counted: the page that fits is mostly the one measured
  // last, whose texts are then taken as they are.
  std::string hits;
  json::write_list_to(hits, std::span(page_hits).first(n));
  measured = Measured{n, cut, std::move(hits), meta_text(n, cut)};
  return text::count_chars(measured->hits) + text::count_chars(measured->meta);
}

PageFit fit(const View& view) {
  const std::uint64_t window = view.page_hits.size();
  // The window alone is fitted: a page that ends at its page size is no budget cut.
  const paging::Fit fitted = paging::fit(
      window, window, [&](std::uint64_t n) { return view.size(n) <= paging::kResultBudget; });
  if (fitted.cut == paging::Cut::Budget) return {fitted.count, Cut::Budget};
  if (fitted.cut == paging::Cut::OverBudget) return {fitted.count, Cut::OneOverBudget};
  return {fitted.count, view.start + fitted.count >= view.total ? Cut::End : Cut::PageSize};
}

json::object meta_object(const scope::Notes& notes, bool first_call, const meta::ResultMeta& meta,
                         const std::vector<std::string>& tips) {
  json::object out;
  if (first_call) {
    if (auto from = notes.resolved_from_value()) out["resolvedFrom"] = std::move(*from);
    if (auto aliases = notes.resolved_aliases_value()) out["resolvedAliases"] = std::move(*aliases);
  }
  meta.append_to(out);
  if (!tips.empty()) out["tips"] = texts_of(tips);
  return out;
}

// Passes no match count, as none is known, and sets has_more to false without a cursor, so the
// caller has nothing to continue from.
meta::ResultMeta unavailable_meta(const Listing& listing) {
  std::vector<meta::Warning> warnings = listing.notes.warnings;
  warnings.push_back(meta::unavailable(
      "search_unavailable",
      "LogSeq returned no answer when looking up blocks that " + listing.description +
          " (possibly no graph open or a re-index in progress), so the empty list may not mean "
          "nothing matches. "));
  meta::ResultMeta out(std::move(warnings), {});
  out.has_more = false;
  return out;
}

// Gives the same pair of texts as View::texts, so both answers have one shape. No tips are passed,
// since advice to loosen a filter would suggest that nothing matched.
std::vector<std::string> unavailable_texts(const Listing& listing, bool first_call) {
  json::object wrapper;
  wrapper["meta"] = meta_object(listing.notes, first_call, unavailable_meta(listing), {});
  return {"[]", json::write(wrapper)};
}

namespace tips {

// Hits without a usable name are skipped, so the result can be shorter than `hits` and its indexes
// need not line up. The name comes from pageName, then the context's page, then the hit's own
// page.
std::vector<HitPage> hit_pages(std::span<const json::value> hits) {
  std::vector<HitPage> out;
  for (const json::value& hit : hits) {
    const json::object* object = hit.if_object();
    if (object == nullptr) continue;
    const json::object* context = member_object(*object, "context");
    const json::object* context_page = context ? member_object(*context, "page") : nullptr;
    const json::object* own_page = member_object(*object, "page");
    std::optional<std::string> name;
    if (const json::value* given = object->if_contains("pageName");
        given != nullptr && given->is_string() && !text::is_blank(given->get_string())) {
      name = std::string(given->get_string());
    } else if (auto title = quillmap::tips::page_title(context_page)) {
      name = std::move(title);
    } else {
      name = quillmap::tips::page_title(own_page);
    }
    if (!name) continue;
    Journal journal = Journal::Unknown;
    // The kind is looked up apart from the name: a hit may be named by pageName while its
    // context's page tells whether that is a journal. If neither page has a title, it stays
    // Unknown.
    if (quillmap::tips::page_title(context_page)) {
      journal = journal_of(*context_page);
    } else if (quillmap::tips::page_title(own_page)) {
      journal = journal_of(*own_page);
    }
    out.push_back(HitPage{std::move(*name), journal});
  }
  return out;
}

std::string lower_first(std::string_view text) {
  return text::lower_first(text);
}

}  // namespace tips

}  // namespace quillmap::tools::find_blocks
