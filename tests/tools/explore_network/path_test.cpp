// The reader of link rows, one hop of the path search with its choices, the path warnings and
// answer, the cursor of the network view and the view's pages, and the Markdown of both modes.
#include "tools/explore_network/path.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "cursor.hpp"
#include "markdown_context.hpp"
#include "support/answer_pieces.hpp"
#include "tools/explore_network/pages.hpp"
#include "tools/explore_network/wire.hpp"

namespace quillmap::tools::explore_network {
namespace {

using wire::ConnectedRow;
using wire::RowType;

// The rows of `answer` as the server's reader reads them.
auto read_rows(std::string_view answer, bool with_key) {
  return testing::answer_pieces::streamed_network_rows(answer, with_key);
}

// Folds both outcomes into one string, so a case that is read by mistake shows up as "ok" in the
// failure message.
std::string shape_error(std::string_view answer, bool with_key) {
  auto rows = read_rows(answer, with_key);
  return rows.ok() ? "ok" : rows.error().path + ": " + rows.error().problem;
}

TEST(LinkRows, ReadAndRefused) {
  EXPECT_FALSE(*read_rows("null", false));
  EXPECT_TRUE((*read_rows("[]", false))->empty());
  // With the key asked for, a row has an eighth cell of three parts, and its third part becomes
  // the snippet of the row.
  const auto rows = read_rows(R"([[1,2,"b","B",false,"inbound",3,[0,5,"text"]]])", true);
  ASSERT_TRUE(rows.ok() && *rows);
  EXPECT_EQ((**rows)[0], (ConnectedRow{1, 2, "b", "B", false, RowType::Inbound, 3, "text"}));
  // Whole floats are ids and counts as integers are; fractions and numbers past 2^53 are not.
  const auto floats = read_rows(R"([[1.0,2e0,"b","",true,"degree",3.0]])", false);
  ASSERT_TRUE(floats.ok() && *floats);
  EXPECT_EQ((**floats)[0], (ConnectedRow{1, 2, "b", "", true, RowType::Degree, 3, std::nullopt}));
  // Without the key a row must have exactly seven cells; six and eight are both refused at the row
  // itself, before a cell is named.
  const std::vector<std::pair<std::string, std::string>> cases{
      {R"({})", "answer: expected a list, got an object"},
      {R"([[1,2,"b","",false,"outbound"]])", "answer[0]: "},
      {R"([[1,2,"b","",false,"outbound",1,2]])", "answer[0]: "},
      {R"([[1,2,"b","",false,"both",1]])", "answer[0][5]: "},
      {R"([[1,2,"b","",false,7,1]])", "answer[0][5]: expected a string"},
      {R"([[1,"x","b","",false,"inbound",1]])", "answer[0][1]: "},
      {R"([[1,2,"b","",false,"inbound",1.5]])", "answer[0][6]: expected a whole number"},
      {R"([[9007199254740993,2,"b","",false,"inbound",1]])", "answer[0][0]: "},
      {R"([[1,2,"b","",null,"inbound",1]])", "answer[0][4]: expected a boolean"},
  };
  // The expected texts are beginnings: one that ends after the path fixes where the problem is and
  // leaves its wording free.
  for (const auto& [answer, start] : cases) {
    EXPECT_TRUE(shape_error(answer, false).starts_with(start)) << shape_error(answer, false);
  }
  // "both" is a string, so the problem is its value and not its kind, unlike the 7 in the same
  // cell.
  EXPECT_NE(shape_error(R"([[1,2,"b","",false,"both",1]])", false).find("a different string"),
            std::string::npos);
  // A key of two parts is refused as a whole cell, while a third part that is no text is refused
  // at its own index, [7][2].
  EXPECT_TRUE(shape_error(R"([[1,2,"b","",false,"inbound",1,[{},null]]])", true)
                  .starts_with("answer[0][7]: "));
  EXPECT_TRUE(shape_error(R"([[1,2,"b","",false,"inbound",1,[0,0,5]]])", true)
                  .starts_with("answer[0][7][2]: "));
  // The first two parts of the key may be of any kind here; they matter to the ranking in the
  // query and are not kept in the row.
  EXPECT_EQ(shape_error(R"([[1,2,"b","",false,"inbound",1,[{},null,"t"]]])", true), "ok");
}

// Rows whose journal cell only begins as a boolean does, is spaced or is cut by a piece's end are
// read as they arrive, or refused, as the whole reader reads them.
TEST(LinkRows, JournalCellsReadInPiecesAsWhole) {
  namespace pieces = testing::answer_pieces;
  // The first answer is sound, with spaces before and after a boolean. The next four break the
  // word in the second row, after a good one, and the last ends in the middle of it.
  const std::vector<std::string_view> answers{
      R"([[1,2,"a","A",true,"inbound",1],[1,2,"a","A",false,"degree",2],[1,2,"a","A",true,)"
      R"("outbound",3],[1,2,"a","A", true,"outbound",3],[1,2,"a","A",false ,"inbound",4]])",
      R"([[1,2,"a","A",true,"inbound",1],[1,2,"a","A",tru,"inbound",1]])",
      R"([[1,2,"a","A",false,"inbound",1],[1,2,"a","A",falsy,"inbound",1]])",
      R"([[1,2,"a","A",false,"inbound",1],[1,2,"a","A",fals,"outbound",1]])",
      R"([[1,2,"a","A",true,"inbound",1],[1,2,"a","A",t,"inbound",1]])",
      R"([[1,2,"a","A",true,"inbound",1],[1,2,"a","A",true,"inbound",1],[1,2,"a","A",tr)",
  };
  for (const pieces::Reader& reader : pieces::readers()) {
    // Readers are picked by the beginning of their names, so a reader of network rows must keep
    // this prefix to be covered here.
    if (!reader.name.starts_with("network rows")) continue;
    SCOPED_TRACE(std::string(reader.name));
    for (const std::string_view answer : answers) {
      SCOPED_TRACE(std::string(answer));
      // The outcome of the whole reader is a string, for refusals as well, so the pieces must lead
      // to the same outcome and not merely fail too.
      const std::string expected = reader.whole(answer);
      for (const std::uint64_t seed : std::vector<std::uint64_t>{0, 1, 2, 3, 7, 13}) {
        EXPECT_EQ(reader.pieces(pieces::cut(answer, seed)), expected) << "seed " << seed;
      }
    }
  }
}

// The original name is left empty, so a page that ends up in a path carries the name made from its
// id, such as p40.
ConnectedRow row(std::int64_t source, std::int64_t connected, RowType type, std::int64_t count,
                 bool journal = false) {
  return {source, connected,   "p" + std::to_string(connected), "", journal, type,
          count,  std::nullopt};
}

// Targets are ids that count as the destination besides the page's own, as its aliases do. The
// depth 0 of the destination is a placeholder, since a found path sets it to the number of hops.
path::Search search_from(std::int64_t from, std::int64_t to,
                         std::vector<std::int64_t> targets = {}) {
  path::Search s;
  s.from = {"From", from, 0};
  s.to = {"To", to, 0};
  s.start_ids = {from};
  s.target_ids = {to};
  for (const auto t : targets) s.target_ids.insert(t);
  return s;
}

TEST(PathHop, TheStrongerLinkThenTheSmallerIdAndJournalsLast) {
  // Hop 1 reaches 20 (a journal), 30 and 40; hop 2 finds the target 99 from each of them.
  path::Search s = search_from(1, 99);
  // The row from 1 to itself adds no page and the degree row is no link, so neither 1 nor 50 comes
  // back. The rest are returned by ascending id, not in row order.
  auto first = s.hop({row(1, 40, RowType::Outbound, 1), row(1, 30, RowType::Inbound, 1),
                      row(1, 20, RowType::Outbound, 9, true), row(1, 1, RowType::Outbound, 1),
                      row(1, 50, RowType::Degree, 4)});
  ASSERT_TRUE(std::holds_alternative<std::vector<std::int64_t>>(first));
  EXPECT_EQ(std::get<1>(first), (std::vector<std::int64_t>{20, 30, 40}));
  // A hop changes the search, so the copy is taken between the hops to let both second hops start
  // from the same three pages.
  path::Search copy = s;
  // Page 20 has the strongest link, 9, but is a journal and is taken last. Of the others 40 wins
  // with 5 over 3, and the path runs 1, 40, 99.
  auto found = s.hop({row(30, 99, RowType::Outbound, 3), row(40, 99, RowType::Outbound, 5),
                      row(20, 99, RowType::Outbound, 9)});
  ASSERT_TRUE(std::holds_alternative<path::Found>(found));
  const path::Found& f = std::get<path::Found>(found);
  EXPECT_EQ(f.nodes, (std::vector<graph::Node>{{"From", 1, 0}, {"p40", 40, 1}, {"To", 99, 2}}));
  EXPECT_EQ(f.edges, (std::vector<graph::EdgeCounts>{{1, 40, 1, 0}, {40, 99, 5, 0}}));
  // Both links count 3, and an inbound one weighs as much as an outbound one, so the smaller id 30
  // wins although its row comes second.
  auto tie = copy.hop({row(40, 99, RowType::Outbound, 3), row(30, 99, RowType::Inbound, 3)});
  EXPECT_EQ(std::get<path::Found>(tie).edges.back(), (graph::EdgeCounts{30, 99, 0, 3}));
}

TEST(PathHop, RowsFromPagesOffEveryChainAreLeftOut) {
  // A sound answer never holds them; one that did would leave the path without its way back.
  path::Search s = search_from(1, 99);
  // Page 0 was not reached by any hop, so its link to the target does not end the search, and 5 is
  // what remains to expand.
  auto step = s.hop({row(0, 99, RowType::Outbound, 3), row(1, 5, RowType::Outbound, 1)});
  EXPECT_EQ(std::get<std::vector<std::int64_t>>(step), (std::vector<std::int64_t>{5}));
}

TEST(PathHop, TheTargetReachedThroughItsAliasesAddsTheirCountsUp) {
  path::Search s = search_from(1, 99, {97, 98});
  // The two rows name different ids of the destination. They merge into one edge to 99 with 2
  // outbound and 1 inbound, and the node shown is 99, not an alias.
  auto found = s.hop({row(1, 97, RowType::Outbound, 2), row(1, 98, RowType::Inbound, 1)});
  const path::Found& f = std::get<path::Found>(found);
  EXPECT_EQ(f.nodes.back(), (graph::Node{"To", 99, 1}));
  EXPECT_EQ(f.edges, (std::vector<graph::EdgeCounts>{{1, 99, 2, 1}}));
}

TEST(PathWarnings, TextsWhole) {
  using path::NoPath;
  EXPECT_EQ(path::no_path_within(NoPath{"A", "B", 0, 0, false, false}).how_to_fetch_all,
            "Set max_depth to 1 to look one hop further (max 3).");
  EXPECT_EQ(path::no_path_within(NoPath{"A", "B", 0, 0, false, false}).message,
            "No path from \"A\" to \"B\" within 0 hops.");
  // The numbers are the hops searched and the depth asked for: 5 was asked and 3 done, which adds
  // the sentence about the cap. At the cap there is no deeper search to suggest.
  const meta::Warning capped = path::no_path_within(NoPath{"A", "B", 3, 5, false, false});
  EXPECT_EQ(capped.message,
            "No path from \"A\" to \"B\" within 3 hops. max_depth 5 was capped at 3. max_depth is "
            "capped at 3, so no longer path can be searched.");
  EXPECT_EQ(capped.how_to_fetch_all, std::nullopt);
  // Once every linked page has been reached, the cap no longer matters, so the 9 asked for is not
  // mentioned.
  EXPECT_EQ(path::no_path_within(NoPath{"A", "B", 2, 9, true, false}).message,
            "No path from \"A\" to \"B\": every page linked within 2 hops was reached and none is "
            "\"B\". A larger max_depth finds nothing more.");
  // With both flags set the message claims no exhausted search and gives no advice: pages left out
  // of a hop may have led further.
  const meta::Warning cut_and_done = path::no_path_within(NoPath{"A", "B", 1, 1, true, true});
  EXPECT_EQ(cut_and_done.message, "No path from \"A\" to \"B\" within 1 hop.");
  EXPECT_EQ(cut_and_done.how_to_fetch_all, std::nullopt);
  EXPECT_EQ(path::frontier_truncated(2, 800).message,
            "Hop 2 expanded only 500 of the 800 pages reached before it, the ones with the lowest "
            "ids, so \"no path\" may be a false negative. Try a smaller max_depth or more "
            "specific pages.");
  // The same cut as above with a path found: the last number is the length of that path, and the
  // doubt moves from its existence to its being shortest.
  EXPECT_EQ(path::path_may_not_be_shortest(2, 800, 3).message,
            "Hop 2 expanded only 500 of the 800 pages reached before it, the ones with the lowest "
            "ids, so this path of 3 hops is real but a shorter one may exist. Start from a more "
            "specific page to be sure of the shortest.");
  EXPECT_EQ(path::links_unavailable(2).code, "links_unavailable");
  // The hops are not passed in; the 1 follows from two nodes joined by one edge. The empty
  // warnings are still written as a list.
  path::PathAnswer answer{"a", "b", {{"A", 1, 0}, {"B", 2, 1}}, {{1, 2, 0, 1}}, {}, {}, {}};
  EXPECT_EQ(
      json::write(answer.to_value()),
      R"({"page":"a","to":"b","hops":1,"hasMore":false,"warnings":[],"nodes":[{"id":1,"name":"A","depth":0},{"id":2,"name":"B","depth":1}],"edges":[{"from":1,"to":2,"type":"backlink","count":1,"outbound":0,"inbound":1}]})");
}

TEST(NetworkCursor, StoredArgumentsAndRefusedTokens) {
  Args args;
  args.page = "P";
  args.max_depth = 9;
  args.max_nodes = 900;
  args.max_fanout = 250;
  // The limits are stored as the walk applies them, 9 as 3, 900 as 500 and 250 as 100. Format and
  // snippets are left out until they are set, as the next check shows.
  EXPECT_EQ(json::write(pages::stored_arguments(args, "P")),
            R"({"page":"P","max_depth":3,"max_nodes":500,"max_fanout":100})");
  args.format = output_format::OutputFormat::Json;
  args.with_snippets = true;
  EXPECT_EQ(
      json::write(pages::stored_arguments(args, "P")),
      R"({"page":"P","max_depth":3,"max_nodes":500,"max_fanout":100,"with_snippets":true,"format":"json"})");
  // Builds a token from its parts, so that each refusal below differs from the good token in one
  // of them.
  const auto token = [](json::object stored, cursor::Position position, cursor::Anchor anchor,
                        std::string tool = "logseq_explore_network") {
    return cursor::encode(
        cursor::Cursor{1, std::move(tool), std::move(stored), position, anchor, {1, 2}});
  };
  const cursor::Position index{cursor::Position::Index{5}};
  const json::object good{{"page", "P"}};
  // The position is the index to continue from and the anchor is the id of a page, here 5 and 7;
  // they are separate numbers.
  auto read = pages::Resume::read(token(good, index, cursor::Anchor{std::int64_t{7}}));
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(read->position, 5u);
  EXPECT_EQ(read->anchor, 7);
  // A token that is wrongly taken gives "accepted", which holds none of the expected texts, so the
  // check fails visibly.
  const auto refused = [&](std::string t) {
    auto r = pages::Resume::read(t);
    return r.ok() ? std::string("accepted") : r.error().text();
  };
  EXPECT_NE(refused(token(good, cursor::Position{cursor::Position::Sections{}},
                          cursor::Anchor{std::int64_t{7}}))
                .find("(this is not a cursor of this tool: its position is not one page)"),
            std::string::npos);
  EXPECT_NE(refused(token(good, index, cursor::Anchor{std::string("x")}))
                .find("(this is not a cursor of this tool: its last page is not a page id)"),
            std::string::npos);
  // In turn: a page of blanks, a "to" that belongs to a path and not a walk, no page at all, and a
  // page limit of zero.
  for (const json::object& stored :
       {json::object{{"page", "   "}}, json::object{{"page", "P"}, {"to", "Q"}},
        json::object{{"max_depth", 1}}, json::object{{"page", "P"}, {"max_nodes", 0}}}) {
    EXPECT_NE(refused(token(stored, index, cursor::Anchor{std::int64_t{7}}))
                  .find("(its arguments are not a walk this tool makes)"),
              std::string::npos)
        << json::write(stored);
  }
  EXPECT_NE(refused(token(good, index, cursor::Anchor{std::int64_t{7}}, "logseq_get_page"))
                .find("made by another tool"),
            std::string::npos);
}

// Page Pn has index n and id n + 1, so the link 3 - 71 joins indexes 2 and 70, and the hub P60 has
// id 61. A small network keeps these links and the hub although their pages are not in it.
std::shared_ptr<const Network> network_of(std::size_t pages) {
  auto net = std::make_shared<Network>();
  net->page = "P0";
  for (std::size_t i = 0; i < pages; ++i) {
    net->nodes.push_back(
        {"P" + std::to_string(i), static_cast<std::int64_t>(i + 1), i == 0 ? 0 : 1});
  }
  net->edges = {{1, 4, 1, 0}, {3, 71, 0, 2}};
  net->hub_pages = {{"P60", 61, 40}};
  net->warnings = {{"hub_pages_not_expanded", "old", std::nullopt}};
  return net;
}

TEST(NetworkView, WhereTheNextPageStartsAndWhatEachPageShows) {
  const auto net = network_of(120);
  // The anchor is the last page shown, and the next page starts right after it: id 40 has index
  // 39, which gives 40 as the cursor expected.
  EXPECT_EQ(pages::start_of(*net, 40, 40).index, 40u);
  // Page 2 now has index 1, so reading goes on at 2 instead of 40 and the result is marked as
  // moved.
  const pages::Start moved = pages::start_of(*net, 40, 2);
  EXPECT_EQ(moved.index, 2u);
  EXPECT_EQ(moved.stale, pages::Stale::Moved);
  // With no anchor to find, the old index is used but held to the size of the list, 12, so the
  // start never points past the end.
  const pages::Start gone = pages::start_of(*network_of(12), 40, 999);
  EXPECT_EQ(gone.index, 12u);
  EXPECT_EQ(gone.stale, pages::Stale::Gone);

  const pages::View first(net, 0, 50, pages::Stale::None, true, false,
                          pages::PagingBase{json::object{{"page", "P0"}}, {1, 1}});
  const json::object page = first.value(50, pages::State::Full);
  EXPECT_EQ(page.at("hasMore"), true);
  // The hub page and the far end of the link 3 - 71 are on later pages.
  EXPECT_EQ(json::write(page.at("edges")),
            R"([{"from":1,"to":4,"type":"reference","count":1,"outbound":1,"inbound":0}])");
  EXPECT_EQ(
      json::write(page.at("warnings")),
      R"([{"code":"pages_truncated","message":"Showing 1-50 of 120 pages.","howToFetchAll":"Pass nextCursor as cursor, with no other argument, to read the next page. Or set max_nodes to 120 for a larger page (a result holds at most 30000 characters)."}])");
  // The cursor carries the index of the next page, 50, and the id of the last one shown, P49,
  // which is 50 as well.
  auto next = cursor::decode(page.at("nextCursor").as_string(), "logseq_explore_network");
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(next->position, cursor::Position{cursor::Position::Index{50}});
  EXPECT_EQ(next->anchor, cursor::Anchor{std::int64_t{50}});

  // This view starts at 50 and has no paging base, so it has no arguments to put in a cursor, and
  // its truncation warning carries no advice.
  const pages::View second(net, 50, 50, pages::Stale::Moved, false, true, std::nullopt);
  const json::object later = second.value(50, pages::State::Full);
  EXPECT_EQ(later.at("hasMore"), false);
  const json::array& warnings = later.at("warnings").as_array();
  ASSERT_EQ(warnings.size(), 3u);
  EXPECT_EQ(warnings[0].at("code"), "cursor_stale");
  // The hub warning is built again for the pages shown, in place of the stored text "old": P60 has
  // index 60, so it belongs to this page and not to the first.
  EXPECT_EQ(warnings[1].at("message"),
            "1 page links more than 30 pages, like a roll-up, so it is shown but its links are not "
            "followed: P60 (40 pages). To see its links, start from it.");
  EXPECT_EQ(json::write(warnings[2]),
            R"({"code":"pages_truncated","message":"Showing 51-100 of 120 pages."})");
  // A link appears on the page that holds its later end. Page 3 was shown before, and 71, at index
  // 70, brings the link in here.
  EXPECT_EQ(json::write(later.at("edges")),
            R"([{"from":3,"to":71,"type":"backlink","count":2,"outbound":0,"inbound":2}])");
  // The state changes the reason given: one page alone is still over the size limit, so the
  // message speaks of the cut and of how to get a smaller network.
  EXPECT_EQ(
      json::write(first.value(1, pages::State::Alone).at("warnings").at(0).at("message")),
      R"("Showing 1 of 120 pages: the result was cut to fit 30000 characters, since a larger one may be saved to a file by the host instead of shown. Even those are over that size, whether from the entry or from the result around it: an entry is never cut inside its text. Start from a more specific page, or lower max_depth, to see a smaller network.")");
  const pages::View big(network_of(600), 0, 500, pages::Stale::None, true, false,
                        pages::PagingBase{json::object{{"page", "P0"}}, {1, 1}});
  // The network has 600 pages, more than the 500 that max_nodes allows, so the advice to raise it
  // is left out; with 120 pages above it was given. The hub warning takes index 0, since P60 is
  // shown here.
  EXPECT_EQ(big.value(500, pages::State::Full).at("warnings").at(1).at("howToFetchAll"),
            "Pass nextCursor as cursor, with no other argument, to read the next page.");
  // A page's text, its nodes and edges written straight, is its object written.
  const pages::View resumed(net, 50, 50, pages::Stale::Moved, false, false, std::nullopt);
  // The counts include an empty page and the 70 pages from index 50 that reach the end at 120,
  // where separators and the absence of a cursor could make the two forms differ.
  for (const auto& [view, count, state] :
       std::vector<std::tuple<const pages::View*, std::uint64_t, pages::State>>{
           {&first, 50, pages::State::Full},
           {&first, 0, pages::State::Cut},
           {&resumed, 50, pages::State::Full},
           {&resumed, 70, pages::State::End},
           {&big, 500, pages::State::Full}}) {
    EXPECT_EQ(view->text(count, state), json::write(view->value(count, state))) << count;
  }
}

TEST(NetworkMarkdown, DepthGroupsArrowsAndPaths) {
  const json::value network =
      json::parse(
          R"({"page":"asked","resolvedFrom":{"name":"asked","matchedBy":"alias"},"nodes":[{"id":1,"name":"A","depth":0},{"id":2,"name":"B","depth":2},{"id":3,"name":"C","depth":1},{"id":4,"name":"D","depth":2}],
          "edges":[{"from":1,"to":3,"outbound":3,"inbound":1,"snippet":"why"},{"from":3,"to":2,"outbound":2,"inbound":0,"snippet":""},{"from":3,"to":4,"outbound":0,"inbound":4},{"from":1,"to":9,"outbound":1},{"from":12.0,"to":1,"outbound":1}]})",
          16)
          .value();
  // The title is the name of the page at depth 0, not the one asked for. Two of the five edges are
  // dropped because 9 and 12 are not among the nodes. An arrow points both ways when both counts
  // are above zero, with 3/1 for out and in, and an empty snippet adds no colon.
  EXPECT_EQ(markdown_context::render_network(network),
            "# Concept network: [[A]]\n\n(resolved from \"asked\", matched by alias)\n\n## Depth 1 "
            "(1)\n\n[[C]]\n\n## Depth 2 (2)\n\n[[B]], [[D]]\n\n## Links (3)\n\n- [[A]] <-> [[C]] "
            "(3/1): why\n- [[C]] -> [[B]] (2)\n- [[C]] <- [[D]] (4)\n");
  EXPECT_EQ(markdown_context::render_network(
                json::parse(R"({"page":"x","nodes":[{"id":1,"name":"R","depth":0}],"edges":[]})", 8)
                    .value()),
            "# Concept network: [[R]]\n\n(no linked pages)\n");
  // The line of arrows is made from the nodes in order, so it is complete even though the edge
  // list is empty and no link is listed.
  EXPECT_EQ(
      markdown_context::render_path(
          json::parse(
              R"({"page":"a","to":"b","hops":1,"nodes":[{"id":1,"name":"A","depth":0},{"id":2,"name":"B","depth":1}],"edges":[]})",
              8)
              .value()),
      "# Path: [[A]] to [[B]] (1 hop)\n\n[[A]] -> [[B]]\n\n## Links (1)\n");
  // A value that is no object gives blank names and the text for no path instead of a failure.
  EXPECT_EQ(markdown_context::render_path(json::value(7)), "# Path: [[]] to [[]]\n\n(no path)\n");
}

}  // namespace
}  // namespace quillmap::tools::explore_network
