/*
 * Puts together the query text from fixed clauses: `head` writes the result columns, the public
 * functions bind the source ids, and `body` adds the link conditions and closes the query. The
 * pieces fit only through their shared variable names, so renaming one such as `?block` means
 * changing it in all of them.
 */
#include "tools/explore_network/queries.hpp"

#include <cassert>
#include <string>

namespace quillmap::tools::explore_network::queries {
namespace {

constexpr std::string_view kOutbound =
    "(and [?block :block/page ?source] [?block :block/refs ?connected] [(ground \"outbound\") "
    "?rel-type])";
constexpr std::string_view kInbound =
    "(and [?block :block/refs ?source] [?block :block/page ?connected] [(ground \"inbound\") "
    "?rel-type])";
// Here `?block` is bound to a page that the connected page links to, so the row's count is one of
// pages, not blocks.
constexpr std::string_view kDegreeOut =
    "(and [?b1 :block/page ?source] [?b1 :block/refs ?connected] (not [?connected "
    ":block/journal? true]) [?o :block/page ?connected] [?o :block/refs ?block] [?block "
    ":block/name] [(not= ?block ?connected)] [(ground \"degree\") ?rel-type])";
constexpr std::string_view kDegreeIn =
    "(and [?b1 :block/refs ?source] [?b1 :block/page ?connected] (not [?connected "
    ":block/journal? true]) [?o :block/page ?connected] [?o :block/refs ?block] [?block "
    ":block/name] [(not= ?block ?connected)] [(ground \"degree\") ?rel-type])";
// The largest key wins: prose before text that opens with a link or tag, then length up to 200,
// then the text itself. "See [[Home]] today" gives [1 18 ...] and beats "[[Home]]" with [0 8 ...].
constexpr std::string_view kSnippetKey =
    "[(get-else $ ?block :block/content \"\") ?content] [(count ?content) ?n] [(min ?n 200) "
    "?len] [(clojure.string/starts-with? ?content \"[[\") ?link] "
    "[(clojure.string/starts-with? ?content \"#\") ?tag] [(or ?link ?tag) ?bare] [(compare "
    "?bare false) ?flag] [(- 1 ?flag) ?prose] [(vector ?prose ?len ?content) ?key]";

// Everything after the ground clause: both forms share it but for the comments and the
// variable the rows are grouped by.
std::string body(bool grouped, bool degree_rows, bool snippet_key) {
  std::string text = " [?source :block/name] (or-join [?source ?connected ?block ?rel-type]";
  if (grouped) {
    text += " ";
    text += kOutbound;
    text += " ";
    text += kInbound;
  } else {
    text += " ;; Outbound: blocks on the source page that reference other pages\n";
    text += kOutbound;
    text += " ;; Inbound: blocks on other pages that reference the source\n";
    text += kInbound;
  }
  if (degree_rows) {
    text += " ";
    text += kDegreeOut;
    text += " ";
    text += kDegreeIn;
  }
  text += ") [?connected :block/name ?name] ";
  // Drops links of a page to itself; in the grouped form the source may be an alias, so the group
  // page is compared.
  text += grouped ? "[(not= ?group ?connected)]" : "[(not= ?source ?connected)]";
  // The defaults keep pages that lack these attributes, which a plain pattern would drop.
  text +=
      " [(get-else $ ?connected :block/original-name \"\") ?original-name] [(get-else $ "
      "?connected :block/journal? false) ?journal]";
  if (snippet_key) {
    text += " ";
    text += kSnippetKey;
  }
  text += "]";
  return text;
}

std::string head(bool grouped, bool distinct, bool snippet_key) {
  std::string text = grouped ? "[:find ?group" : "[:find ?source";
  text += " ?connected ?name ?original-name ?journal ?rel-type ";
  // A distinct count takes a block once even if it matches through several aliases of a group.
  text += distinct ? "(count-distinct ?block)" : "(count ?block)";
  if (snippet_key) text += " (max ?key)";
  text += " :where ";
  return text;
}

}  // namespace

edn::Query connected_pages(std::span<const std::uint64_t> ids, bool degree_rows, bool snippet_key) {
  assert(!ids.empty() && "connectedPages needs at least one frontier id");
  std::string text = head(false, degree_rows, snippet_key);
  text += edn::ground_ids(ids, "?source");
  text += body(false, degree_rows, snippet_key);
  return {std::move(text), {}};
}

edn::Query connected_pages_grouped(std::span<const std::pair<std::uint64_t, std::uint64_t>> pairs,
                                   bool degree_rows, bool snippet_key) {
  assert(!pairs.empty() && "connectedPagesGrouped needs at least one frontier id");
  std::string text = head(true, true, snippet_key);
  text += "[(ground [";
  // The pairs (7, 5) and (5, 5) become [[7 5] [5 5]], so rows found for 7 are reported under 5.
  bool first = true;
  for (const auto& [source, group] : pairs) {
    if (!first) text += " ";
    first = false;
    text += "[" + std::to_string(source) + " " + std::to_string(group) + "]";
  }
  text += "]) [[?source ?group] ...]]";
  text += body(true, degree_rows, snippet_key);
  return {std::move(text), {}};
}

}  // namespace quillmap::tools::explore_network::queries
