// The link graph, the selection of candidates, the warnings of a walk, the query text, and when two
// walks give the same pages.
#include "tools/explore_network/graph.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <unordered_map>

#include "tools/explore_network/mod.hpp"
#include "tools/explore_network/queries.hpp"
#include "tools/explore_network/selection.hpp"
#include "tools/explore_network/warning.hpp"

namespace quillmap::tools::explore_network {
namespace {

using graph::EdgeCounts;
using graph::Links;
using graph::Node;
using graph::Nodes;

// Goes through insert one node at a time, so the list order becomes the order of items() and a
// repeated id would replace the earlier node.
Nodes nodes_of(std::initializer_list<Node> list) {
  Nodes nodes;
  for (const Node& node : list) nodes.insert(node);
  return nodes;
}

TEST(LinkGraph, ASetPairKeepsItsPlaceAndAReinsertedPageItsPosition) {
  Links links;
  links.set(3, 4, 2);
  links.set(1, 2, 1);
  // The second set of 3 -> 4 overwrites the count 2 with 5 instead of adding to it, and the pair
  // stays ahead of 1 -> 2.
  links.set(3, 4, 5);
  EXPECT_EQ(links.pairs(), (std::vector<graph::Pair>{{3, 4}, {1, 2}}));
  EXPECT_EQ(links.get(3, 4), 5);
  // A pair has a direction: the count stored for 3 -> 4 is not found from 4 to 3.
  EXPECT_EQ(links.get(4, 3), std::nullopt);
  Nodes nodes = nodes_of({{"a", 1, 0}, {"b", 2, 1}});
  // The id alone decides that this is the same page; name and depth are replaced where the old
  // node stood.
  nodes.insert({"B", 2, 7});
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes.items()[1], (Node{"B", 2, 7}));
}

TEST(LinkGraph, ANetworkTellsItsPagesFromTheManyItLeftOut) {
  // As many pages as a walk keeps, so that pages left out share bits with pages in it.
  Nodes nodes;
  std::set<graph::PageId> in;
  for (graph::PageId i = 1; i <= 500; ++i) {
    // Even i give positive ids, from 15838 up to 3959500, and odd i negative ones, from -104729
    // down, so the 500 ids are distinct and cover both signs.
    const graph::PageId id = i % 2 == 0 ? i * 7919 : -i * 104729;
    nodes.insert({"p", id, 1});
    in.insert(id);
  }
  // The sweep spans the positive ids and the three negative ones nearest zero. It mostly meets ids
  // that are not in the network, where contains must not answer from a partial match.
  for (graph::PageId id = -600000; id <= 4000000; id += 13) {
    EXPECT_EQ(nodes.contains(id), in.contains(id)) << id;
  }
  // Steps of 13 jump over many of the inserted ids, so the members are asked for one by one as
  // well.
  for (const graph::PageId id : in) EXPECT_TRUE(nodes.contains(id)) << id;
}

TEST(LinkGraph, DepthsAreDistancesEitherWayAndEdgesRunFromTheNearerEnd) {
  // 1 is the root; 5 entered at depth 2 but 1 links to it directly; 9 -> 4 on equal depths; 7
  // is outside the network; 6 is unreached and keeps its depth.
  Nodes nodes =
      nodes_of({{"r", 1, 0}, {"b", 2, 1}, {"c", 9, 1}, {"d", 4, 1}, {"e", 5, 2}, {"f", 6, 3}});
  Links links;
  links.set(1, 2, 3);
  links.set(2, 1, 1);
  links.set(9, 1, 1);
  links.set(4, 1, 1);
  links.set(9, 4, 2);
  links.set(2, 5, 1);
  links.set(1, 5, 1);
  links.set(5, 7, 1);
  // Distances ignore the direction of a link: 9 and 4 link to the root without being linked from
  // it, yet both end at depth 1. Page 5 moves from 2 to 1 through the link 1 -> 5.
  graph::relabel_depths(nodes, 1, links);
  std::vector<std::int64_t> depths;
  for (const Node& n : nodes.items()) depths.push_back(n.depth);
  // The depths stand in insertion order, which is pages 1, 2, 9, 4, 5, 6, not in order of id.
  EXPECT_EQ(depths, (std::vector<std::int64_t>{0, 1, 1, 1, 1, 3}));
  // The two directions of a pair merge into one record, seen from its first page: 1 -> 2 with 3
  // and 2 -> 1 with 1 give {1, 2, 3, 1}. Between equal depths the smaller id comes first, so 9 ->
  // 4 with 2 becomes 4 to 9 with 2 inbound. The link 5 -> 7 gives no record because 7 is not among
  // the nodes.
  EXPECT_EQ(
      graph::build_edges(nodes, links),
      (std::vector<EdgeCounts>{
          {1, 2, 3, 1}, {1, 4, 0, 1}, {1, 5, 1, 0}, {1, 9, 0, 1}, {2, 5, 1, 0}, {4, 9, 0, 2}}));
  // A root without links must pass through both steps and yield no edges.
  Nodes lone = nodes_of({{"r", 1, 0}});
  graph::relabel_depths(lone, 1, Links{});
  EXPECT_TRUE(graph::build_edges(lone, Links{}).empty());
}

TEST(LinkGraph, EdgeRecords) {
  const std::string snippet = "a line";
  // With nothing outbound the type is backlink; one outbound link is enough for reference, as in
  // the next check. The count is the sum of both directions, 0 + 2 here and 3 + 1 there. A null
  // snippet leaves the key out.
  EXPECT_EQ(json::write(graph::edge_value({1, 2, 0, 2}, nullptr)),
            R"({"from":1,"to":2,"type":"backlink","count":2,"outbound":0,"inbound":2})");
  EXPECT_EQ(
      json::write(graph::edge_value({1, 2, 3, 1}, &snippet)),
      R"({"from":1,"to":2,"type":"reference","count":4,"outbound":3,"inbound":1,"snippet":"a line"})");
  EXPECT_EQ(json::write(graph::node_value({"N", 4, 2})), R"({"id":4,"name":"N","depth":2})");
  // The texts written straight are those of the records written as values.
  const std::string quoted = "say \"hi\"\n\x01 \\ é";
  // The names cover what JSON must escape, a character outside ASCII and the empty string; the ids
  // cover zero and a large negative number.
  for (const Node& node :
       std::vector<Node>{{"N", 4, 2}, {quoted, -9007199254740991, 0}, {"", 0, 3}}) {
    std::string written;
    graph::write_node(written, node);
    EXPECT_EQ(written, json::write(graph::node_value(node))) << node.name;
  }
  // The last edge has no links either way and ids of both signs, so the two writers must agree on
  // the type chosen for zero counts too.
  const std::vector<EdgeCounts> edges{{1, 2, 0, 2}, {1, 2, 3, 1}, {-5, 9007199254740991, 0, 0}};
  for (const EdgeCounts& edge : edges) {
    // The cast gives the list one element type; a bare nullptr beside string pointers would leave
    // the loop with no type to deduce.
    for (const std::string* given : {static_cast<const std::string*>(nullptr), &snippet, &quoted}) {
      std::string written;
      graph::write_edge(written, edge, given);
      EXPECT_EQ(written, json::write(graph::edge_value(edge, given)));
    }
  }
}

TEST(LinkQueryText, PlainGroupedAndWithTheSnippetKey) {
  const std::vector<std::uint64_t> ids{5, 9};
  const edn::Query plain = queries::connected_pages(ids, false, false);
  // The ids are written into the ground clause of the text, so there is nothing to pass as an
  // input.
  EXPECT_TRUE(plain.inputs.empty());
  EXPECT_EQ(plain.text,
            "[:find ?source ?connected ?name ?original-name ?journal ?rel-type (count ?block) "
            ":where [(ground [5 9]) [?source ...]] [?source :block/name] (or-join [?source "
            "?connected ?block ?rel-type] ;; Outbound: blocks on the source page that reference "
            "other pages\n(and [?block :block/page ?source] [?block :block/refs ?connected] "
            "[(ground \"outbound\") ?rel-type]) ;; Inbound: blocks on other pages that reference "
            "the source\n(and [?block :block/refs ?source] [?block :block/page ?connected] "
            "[(ground \"inbound\") ?rel-type])) [?connected :block/name ?name] [(not= ?source "
            "?connected)] [(get-else $ ?connected :block/original-name \"\") ?original-name] "
            "[(get-else $ ?connected :block/journal? false) ?journal]]");
  // The first number is a source page and the second the group it counts for, so links of 12 and
  // 13 are both reported under 7.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs{{12, 7}, {13, 7}};
  const std::string grouped = queries::connected_pages_grouped(pairs, false, false).text;
  // The first 100 characters end inside the ground clause, hence the broken [(gr. A longer or
  // shorter find clause moves that end, and this literal with it. Counting distinct blocks makes a
  // block that refers to both 12 and 13 count once for 7.
  EXPECT_EQ(grouped.substr(0, 100),
            "[:find ?group ?connected ?name ?original-name ?journal ?rel-type (count-distinct "
            "?block) :where [(gr");
  EXPECT_NE(grouped.find("[(ground [[12 7] [13 7]]) [[?source ?group] ...]] [?source :block/name] "
                         "(or-join [?source ?connected ?block ?rel-type] (and [?block"),
            std::string::npos);
  // The explanatory ;; comments of the plain text are left out of the grouped one.
  EXPECT_EQ(grouped.find(";;"), std::string::npos);
  // The group's own page is excluded, not just the source: a link from 12 to 7 must not make 7 a
  // neighbour of itself.
  EXPECT_NE(grouped.find("[(not= ?group ?connected)]"), std::string::npos);
  const std::string degree = queries::connected_pages(ids, true, true).text;
  EXPECT_NE(degree.find("(count-distinct ?block) (max ?key) :where"), std::string::npos);
  EXPECT_NE(degree.find("[(ground \"degree\") ?rel-type]) (and [?b1 :block/refs ?source]"),
            std::string::npos);
  // The key ranks blocks for max by prose first, then length capped at 200, then the content. A
  // block that starts with a link or tag has bare true, flag 1 and prose 0. So "[[Alpha]]" gives
  // [0 9 ...] and "see" gives [1 3 ...], and the shorter prose wins.
  EXPECT_TRUE(
      degree.ends_with("?journal] [(get-else $ ?block :block/content \"\") ?content] "
                       "[(count ?content) ?n] [(min ?n 200) ?len] "
                       "[(clojure.string/starts-with? ?content \"[[\") ?link] "
                       "[(clojure.string/starts-with? ?content \"#\") ?tag] [(or ?link "
                       "?tag) ?bare] [(compare ?bare false) ?flag] [(- 1 ?flag) ?prose] "
                       "[(vector ?prose ?len ?content) ?key]]"));
}

selection::Candidate candidate(std::int64_t id, selection::Candidate::Sources sources,
                               std::int64_t degree = 0, bool journal = false) {
  selection::Candidate out(id);
  out.name = "p";
  // The total is summed while sources still holds its pairs; after the move below it may be empty.
  for (const auto& [s, c] : sources) out.total += c;
  out.sources = std::move(sources);
  out.degree = degree;
  out.journal = journal;
  return out;
}

// The selection holds pointers, so the candidates behind them must outlive it.
std::vector<std::int64_t> ids(const selection::Selection& s) {
  std::vector<std::int64_t> out;
  for (const selection::Candidate* c : s.chosen) out.push_back(c->id);
  return out;
}

TEST(CandidateSelection, FanOutPerPageLeavesLastTiesBySmallerIdAndTheRoomLeft) {
  selection::Candidates table;
  for (auto c : {candidate(10, {{1, 1}}), candidate(11, {{1, 5}}, 31),
                 candidate(12, {{1, 1}, {2, 4}}), candidate(13, {{1, 1}}, 30),
                 candidate(14, {{2, 1}}, 0, true), candidate(15, {{2, 2}}), candidate(16, {}, 3)}) {
    table.push_back(c);
  }
  // Page 1: 11 is a roll-up (degree 31) so last; 10, 12, 13 tie at 1 link: smaller ids first.
  // Page 2: 12 (4), 15 (2), then the journal 14. 12 takes a place in both lists. 16, known from
  // its degree alone, is neither chosen nor counted as dropped.
  const auto two = selection::select_candidates(table, {1, 2}, 2, 100);
  // With two places per page, page 1 takes 10 and 12 and page 2 takes 12 and 15. The result is
  // ordered by total links: 12 has 1 + 4 = 5, 15 has 2 and 10 has 1. That leaves 11, 13 and 14
  // dropped by the fan-out.
  EXPECT_EQ(ids(two), (std::vector<std::int64_t>{12, 15, 10}));
  EXPECT_EQ(two.dropped_by_fanout, 3u);
  EXPECT_EQ(two.dropped_by_limit, 0u);
  // A fan-out of 100 lets all six linked candidates through, so the limit of 4 alone cuts. The
  // journal 14 and the roll-up 11 are last and fall off, although 11 has as many links as 12.
  const auto cut = selection::select_candidates(table, {1, 2}, 100, 4);
  EXPECT_EQ(ids(cut), (std::vector<std::int64_t>{12, 15, 10, 13}));
  EXPECT_EQ(cut.dropped_by_limit, 2u);
  EXPECT_EQ(selection::select_candidates(table, {1, 2}, 100, 0).dropped_by_limit, 6u);
  // The bound is exclusive: 31 links make a roll-up and 30 do not, which is why 13 keeps its
  // normal place above.
  EXPECT_TRUE(candidate(1, {}, 31).leaf());
  EXPECT_FALSE(candidate(1, {}, 30).leaf());
}

TEST(CandidateSelection, LinksWithAFrontierPageAddUpOverItsRows) {
  // An outbound and an inbound row between the same two pages count together.
  selection::Candidate found(5);
  // The counts 3 and 4 for page 2 add up to 7, although a row for page 1 comes between them.
  found.add_links(2, 3);
  found.add_links(1, 1);
  found.add_links(2, 4);
  EXPECT_EQ(found.sources, (selection::Candidate::Sources{{2, 7}, {1, 1}}));
}

TEST(WalkWarnings, HubPagesAndTruncationTextsWhole) {
  const std::vector<HubPage> one{{"Index", 6, 35}};
  // The flag decides whether the advice about expand_journals is given, and the number is the
  // least count of pages it would add.
  const meta::Warning single = warning::hub_pages_not_expanded(one, true, 1);
  EXPECT_EQ(single.message,
            "1 page links more than 30 pages, like a roll-up, so it is shown but its links are "
            "not followed: Index (35 pages). To see its links, start from it.");
  EXPECT_EQ(single.how_to_fetch_all,
            "Set expand_journals to true to walk through it too. That adds at least 1 page and "
            "can flood the network.");
  std::vector<HubPage> six;
  for (int i = 1; i <= 6; ++i) six.push_back({"H" + std::to_string(i), i, 40 + i});
  // Five pages are named and the rest counted, so the sixth appears as "and 1 more". With the flag
  // false there is no advice.
  const meta::Warning many = warning::hub_pages_not_expanded(six, false, 0);
  EXPECT_EQ(many.message,
            "6 pages link more than 30 pages each, like roll-ups, so they are shown but their "
            "links are not followed: H1 (41 pages), H2 (42 pages), H3 (43 pages), H4 (44 pages), "
            "H5 (45 pages), and 1 more. To see the links of one, start from it.");
  EXPECT_EQ(many.how_to_fetch_all, std::nullopt);
  EXPECT_EQ(warning::hub_pages_not_expanded(six, true, 7).how_to_fetch_all,
            "Set expand_journals to true to walk through them too. That adds at least 7 pages "
            "and can flood the network.");

  struct Case {
    warning::Truncation t;
    std::string message;
    bool how;
  };
  const std::string raise =
      "Set max_fanout higher (max 100) to follow more pages from each page. The walk gets "
      "larger, and the cursor reads a larger one in pages.";
  // The second number is the total dropped, and the next two split it by cause, fan-out and page
  // limit: 30 is 10 + 20 in the third case. A cause that dropped nothing gets no sentence. The
  // advice to raise max_fanout needs pages dropped by the fan-out and a value below 100, so the
  // second and fourth cases have none.
  const std::vector<Case> cases{
      {{50, 9, 9, 0, 500, 15, 2, false, false},
       "The walk holds 50 pages; at least 9 more connected pages were dropped. max_fanout "
       "limits the new pages one page may add (15).",
       true},
      {{50, 9, 9, 0, 500, 100, 1, false, false},
       "The walk holds 50 pages; at least 9 more connected pages were dropped. max_fanout "
       "limits the new pages one page may add (100, its maximum). No parameter fetches the rest.",
       false},
      {{500, 30, 10, 20, 500, 15, 2, true, true},
       "The walk holds 500 pages; at least 30 more connected pages were dropped. max_fanout "
       "limits the new pages one page may add (15). The walk stops at 500 pages. To narrow the "
       "walk instead, lower max_depth or set expand_journals to false so journal pages stay "
       "leaves.",
       true},
      {{500, 20, 0, 20, 500, 15, 1, false, false},
       "The walk holds 500 pages; at least 20 more connected pages were dropped. The walk stops "
       "at 500 pages. No parameter fetches the rest.",
       false},
  };
  for (const Case& c : cases) {
    const meta::Warning w = warning::network_truncated_warning(c.t);
    EXPECT_EQ(w.code, "network_truncated");
    EXPECT_EQ(w.message, c.message);
    EXPECT_EQ(w.how_to_fetch_all, c.how ? std::optional(raise) : std::nullopt);
  }
}

// Both flags are true and the optional and list parts are filled, so that resetting or clearing
// one is a real change.
Network walked() {
  Network net;
  net.page = "Hub";
  net.nodes = {{"Hub", 1, 0}, {"Alpha", 2, 1}};
  net.edges = {{1, 2, 3, 0}};
  net.warnings = {meta::Warning{"network_truncated", "The walk holds 2 pages.", std::nullopt}};
  net.hub_pages = {{"Alpha", 2, 40}};
  net.resolved_aliases = std::vector<std::string>{"Al"};
  net.resolved_from = json::object{{"alias", "Al"}, {"page", "Alpha"}};
  net.snippets = {{{1, 2}, "Hub points at [[Alpha]]"}};
  net.hub_estimate = 40;
  net.truncated = true;
  net.with_snippets = true;
  return net;
}

// A network equal to the one kept is kept once: anything that changes a page must tell them apart,
// a resolvedFrom written in another order too, which Boost.JSON finds equal.
TEST(WalkSameness, EveryPartOfAPageTellsTwoWalksApart) {
  // The two networks are built separately, so they are equal by content and not by address.
  EXPECT_TRUE(walked().same_pages(walked()));
  // Order matters as well as content: the swapped nodes are the same two pages, but a view shows a
  // slice by position and would come out differently.
  const std::vector<std::function<void(Network&)>> changes = {
      [](Network& n) { n.page = "hub"; },
      [](Network& n) { n.nodes[1].name = "Beta"; },
      [](Network& n) { n.nodes[1].depth = 2; },
      [](Network& n) { std::swap(n.nodes[0], n.nodes[1]); },
      [](Network& n) { n.edges[0].inbound = 1; },
      [](Network& n) { n.warnings.clear(); },
      [](Network& n) { n.hub_pages[0].degree = 41; },
      [](Network& n) { n.resolved_aliases.reset(); },
      [](Network& n) {
        n.resolved_from = json::object{{"page", "Alpha"}, {"alias", "Al"}};
      },
      [](Network& n) { n.resolved_from.reset(); },
      [](Network& n) { n.snippets.begin()->second = "changed"; },
      [](Network& n) { n.hub_estimate = 41; },
      [](Network& n) { n.truncated = false; },
      [](Network& n) { n.with_snippets = false; },
  };
  for (std::size_t i = 0; i < changes.size(); ++i) {
    // Starting from a fresh network keeps the changes from piling up, so a failure points to one
    // part.
    Network changed = walked();
    changes[i](changed);
    // Asking both ways round catches a comparison that looks at a part on one side alone, as with
    // an optional that is set in one network and absent in the other.
    EXPECT_FALSE(walked().same_pages(changed)) << "change " << i;
    EXPECT_FALSE(changed.same_pages(walked())) << "change " << i;
  }
}

}  // namespace
}  // namespace quillmap::tools::explore_network
