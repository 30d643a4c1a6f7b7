/*
 * Compares what list() returns with two literal tables, so that a change to a tool's name, title,
 * hints, description or input schema makes a test fail. Both tests work alike: they fetch the
 * list, check that it is as long as the table, then walk table and list side by side with a
 * running index. Position therefore counts as much as content, and both tables must name the tools
 * in the same order. A deliberate change to a tool's wording has to be repeated here character for
 * character.
 */
#include "tools/mod.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <string>
#include <vector>

#include "json.hpp"
#include "support/table.hpp"

namespace quillmap::tools {
namespace {

// Holds what may differ from tool to tool. The read-only, destructive and open-world hints have no
// member here because the test expects one fixed value of them for the whole list; a tool that
// needs another value needs a new member first.
struct ListedTool {
  const char* name;
  const char* title;
  // False for logseq_get_current alone, whose answer follows whatever is open in LogSeq at the
  // moment of the call. The other nine rows expect true.
  bool idempotent;
  // Compared as a whole, so line breaks, Markdown asterisks and punctuation count. A single
  // changed space fails the row.
  std::string description;
};

// Descriptions point to other tools by name, so renaming one tool touches more than its own row. A
// new name for logseq_get_page, for example, also changes the expected texts of
// logseq_explore_context, logseq_get_block and logseq_get_current. The input schemas below can
// name tools too: the compact option of logseq_explore_context mentions logseq_get_block.
TEST(ToolList, ListsTheTenToolsInOrderWithTheirTitlesHintsAndDescriptions) {
  // The rows are in alphabetical order of the tool names, and a new tool goes in at the place
  // where list() returns it. Each description is one string made of adjacent literals, which C++
  // joins with nothing in between. The space at the end of a piece is therefore part of the text:
  // without it "brackets " and "balance" would become one word. Where a piece ends inside a word
  // group such as "send only ", the same holds, so rewrapping a text must keep those spaces.
  const ListedTool expected[] = {
      {"logseq_check_links", "Check Links", true,
       "Check a [[link]] pass. ok is true only if after strips back to before, brackets "
       "balance and don't nest, every ref in before is kept, and each [[term]] names exactly "
       "one page or alias.\n\n**Can't find:** a link to the wrong page, or a name split "
       "across a ref."},
      {"logseq_explore_context", "Explore Context", true,
       "Explore one page: its blocks, related pages and references (blocks linking to it, "
       "most-linking pages first). max_* are page sizes; hasMore: send only "
       "cursor=nextCursor.\n\n**Use when:** researching a topic with a page, or what links "
       "to it.\n**Can't find:** topics with no page (logseq_find_blocks).\n**Alternatives:** "
       "logseq_get_page (content only), logseq_explore_network (structure only)."},
      {"logseq_explore_network", "Explore Network", true,
       "Explore a page's links as nodes and edges, both ways, max_depth hops, an edge per "
       "pair with a count. With to, the shortest path to another page.\n\n**Caps:** "
       "max_nodes per call (max 500), 15 new per page; journals, roll-ups (over 30 links) "
       "last. hasMore: send only cursor=nextCursor. truncated: rules dropped pages, see "
       "warnings.\n**Can't find:** unlinked pages, or page text (logseq_explore_context)."},
      {"logseq_explore_timeline", "Explore Timeline", true,
       "Explore a page or period over time: blocks by day (group_by week or month), with "
       "summary.topConcepts. Give page (its blocks and blocks linking to it), a period "
       "(start_date + end_date, last_n days or preset), or both; a period leaves out "
       "non-journal pages. Pages of max_blocks; hasMore: send only "
       "cursor=nextCursor.\n\n**Can't find:** text matches (logseq_find_blocks) or days with "
       "no journal."},
      {"logseq_find_blocks", "Find Blocks", true,
       "Find blocks, newest first. Filters AND (one or more): text (substring, "
       "case-insensitive); page; links_to (1-5 pages; [[x]] or #x, not plain text); property "
       "+ value (exact); period on journals (start_date + end_date, last_n days or preset). "
       "Pages of limit (max 500); hasMore: send only cursor=nextCursor.\n\n**Can't find:** "
       "synonyms, stems, ranged values, or how pages connect (logseq_explore_network)."},
      {"logseq_find_pages", "Find Pages", true,
       "Find non-journal pages as { name, aliases? }. Filters AND: text (substring of name "
       "or alias); names (up to 50, exact name or alias; each gets its page, or null + "
       "closest names); property + value (page property). limit max 1000; hasMore: send only "
       "cursor=nextCursor.\n\n**Can't find:** journals (logseq_explore_timeline) or block "
       "text (logseq_find_blocks). pages_unavailable: list unknown, not empty."},
      {"logseq_get_block", "Get Block", true,
       "Get one block by UUID, optionally with its children (hasMore: send only "
       "cursor=nextCursor). UUIDs come from other results and from ((uuid)) refs in "
       "content.\n\n**Can't find:** blocks by text (logseq_find_blocks) or by numeric id. "
       "For a whole page use logseq_get_page."},
      {"logseq_get_current", "Get Current Context", false,
       "Get what the user is looking at in LogSeq right now: the open page, the block being "
       "edited, and any selected blocks.\n\n**Use when:** the user says \"this page\", "
       "\"this block\" or \"what I'm looking at\" without naming it. Then pass the page name "
       "to logseq_explore_context or logseq_get_page.\n\n**Can't find:** anything not open "
       "right now. Returns page: null with a message when no page is open."},
      {"logseq_get_graph", "Get Graph Info", true,
       "Get the connected graph's name and filesystem path.\n\n**Use when:** confirming "
       "which graph is attached or debugging paths.\n**Can't find:** anything about content. "
       "See logseq_find_pages and logseq_explore_context."},
      {"logseq_get_page", "Get Page", true,
       "Get a page by name (case-insensitive). detail: page (default), full (adds its "
       "blocks) or outline (top-level blocks: uuid, first line, child count). hasMore: send "
       "only cursor=nextCursor.\n\n**Use when:** you know the page name.\n**Can't find:** "
       "pages by keyword (logseq_find_blocks, logseq_find_pages).\n**Alternatives:** "
       "logseq_explore_context adds related pages and what links here."},
  };
  // Kept in a local for the whole test, because the loop below takes references into it.
  const std::vector<tool::Tool> tools = list();
  // Fatal, because the loop indexes the list once for each row and would run past its end if the
  // list were shorter. A longer list has to fail as well, or an added tool would go unnoticed.
  // When a tool is added or removed, this is the only failure reported, and the rows are not
  // compared at all.
  ASSERT_EQ(tools.size(), std::size(expected));
  // Lives outside the lambda and is captured by reference, so it carries on from one case to the
  // next. The pairing relies on the callback running once per row, in the order of the table.
  std::size_t i = 0;
  testing::for_each_case(expected, [&](const ListedTool& c) {
    // The index moves on before anything is compared, so a row that fails does not shift the
    // pairing of the rows after it.
    const tool::Tool& listed = tools[i++];
    // These checks are not fatal: one run shows every field in which a tool differs. If two tools
    // trade places while the count stays the same, both positions fail, on the name and on the
    // other fields that differ between them.
    EXPECT_EQ(listed.name, c.name);
    EXPECT_EQ(listed.title, c.title);
    EXPECT_EQ(listed.description, c.description);
    // The title is given twice, on the tool and within its annotations, and both copies must match
    // the one in the table.
    EXPECT_EQ(listed.annotations.title, c.title);
    // Together with the two false hints below, this demands that each listed tool declares that it
    // only reads, destroys nothing and stays within a closed world. A tool that writes to the
    // graph could not be added without changing these expectations.
    EXPECT_TRUE(listed.annotations.read_only_hint);
    EXPECT_FALSE(listed.annotations.destructive_hint);
    EXPECT_EQ(listed.annotations.idempotent_hint, c.idempotent);
    EXPECT_FALSE(listed.annotations.open_world_hint);
  });
}

// Schemas have a table of their own, joined to the one above only by the order of the tools and
// their names.
struct SchemaCase {
  const char* name;
  // Compared as text, not as parsed JSON. Two schemas that mean the same but order their members
  // differently, or differ in spacing, are therefore unequal here.
  std::string schema;  // compact JSON, members in the order clients receive them
};

// Some limits are written in both tables and have to change together. The page size of
// logseq_find_blocks, for instance, is "max 500" in its description above and "max: 500" in the
// schema of its limit. The same goes for the 1000 of logseq_find_pages and for the 500 nodes and
// 15 new pages of logseq_explore_network.
TEST(ToolList, EachInputSchemaIsExactlyWhatClientsReceive) {
  // The raw strings need the json delimiter because the text itself contains a closing parenthesis
  // followed by a quote, as in "(default: 50)", which would end a plain raw string early. The
  // pieces are joined without a separator, so the commas between properties stand inside the
  // literals, and the last property of a schema has none. The order of members is not the same
  // throughout: type comes last in schemas that have properties, but before the empty properties
  // of logseq_get_current and logseq_get_graph.
  const SchemaCase cases[] = {
      {"logseq_check_links",
       R"json({"$schema":"https://json-schema.org/draft/2020-12/schema")json"
       R"json(,"required":["before","after"])json"
       R"json(,"properties":{)json"
       R"json("before":{"type":"string","description":"Text before linking","maxLength":50000},)json"
       R"json("after":{"type":"string","description":"before plus [[links]], at most 500 distinct terms","maxLength":50000})json"
       R"json(})json"
       R"json(,"type":"object"})json"},
      {"logseq_explore_context",
       R"json({"$schema":"https://json-schema.org/draft/2020-12/schema")json"
       R"json(,"properties":{)json"
       R"json("page":{"type":["string","null"],"description":"Page to explore (name, alias or ISO date). Required unless cursor is given"},)json"
       R"json("max_blocks":{"type":"integer","format":"uint64","minimum":0,"description":"Blocks per page (default: 50)","default":50},)json"
       R"json("max_related_pages":{"type":"integer","format":"uint64","minimum":0,"description":"Related pages per page (default: 10)","default":10},)json"
       R"json("max_references":{"type":"integer","format":"uint64","minimum":0,"description":"Reference blocks per page (default: 20)","default":20},)json"
       R"json("include_temporal_context":{"type":"boolean","description":"Include temporal context for journal pages (default: true)","default":true},)json"
       R"json("resolve_refs":{"type":"boolean","description":"Add resolvedContent/resolvedRefs for ((uuid)) refs and {{embed}}s (depth 2)","default":false},)json"
       R"json("format":{"type":["string","null"],"enum":["json","markdown",null],"description":"json (default), or markdown text. Markdown has block uuids only on search hits and with compact"},)json"
       R"json("compact":{"type":"boolean","description":"Block snippets and uuids, no bodies. Read one with logseq_get_block","default":false},)json"
       R"json("cursor":{"type":["string","null"],"description":"Read the next page: the nextCursor of the previous result, passed alone (the arguments are in the token)"})json"
       R"json(})json"
       R"json(,"type":"object"})json"},
      {"logseq_explore_network",
       R"json({"$schema":"https://json-schema.org/draft/2020-12/schema")json"
       R"json(,"properties":{)json"
       R"json("page":{"type":["string","null"],"description":"Page to start from (page name, alias or ISO date)"},)json"
       R"json("to":{"type":["string","null"],"description":"A second page: the shortest path of links from page to it, within max_depth, instead of the network"},)json"
       R"json("max_depth":{"type":"integer","format":"uint64","minimum":0,"description":"Maximum depth to traverse (default: 2, max: 3)","default":2},)json"
       R"json("max_nodes":{"type":"integer","format":"uint64","minimum":1,"description":"Page size: most pages per call, root included (default: 50, max: 500). Not with to","default":50},)json"
       R"json("max_fanout":{"type":"integer","format":"uint64","minimum":1,"description":"Maximum new pages any one page may add (default: 15, max: 100). Not with to","default":15},)json"
       R"json("expand_journals":{"type":"boolean","description":"Expand through journal pages and roll-up pages (pages that link over 30 pages) instead of treating them as leaves (default: false). They link to almost everything, so this can flood the network. Not with to","default":false},)json"
       R"json("with_snippets":{"type":"boolean","description":"Add to each edge of the root the first line (80 characters) of one block that makes the link (default: false: longer results). Not with to","default":false},)json"
       R"json("format":{"type":["string","null"],"enum":["json","markdown",null],"description":"json (default), or markdown text. Markdown has block uuids only on search hits and with compact"},)json"
       R"json("cursor":{"type":["string","null"],"description":"Read the next page: the nextCursor of the previous result, passed alone (the arguments are in the token)"})json"
       R"json(})json"
       R"json(,"type":"object"})json"},
      {"logseq_explore_timeline",
       R"json({"$schema":"https://json-schema.org/draft/2020-12/schema")json"
       R"json(,"properties":{)json"
       R"json("page":{"type":["string","null"],"description":"Page to follow: its blocks and blocks linking to it, under any alias (page name, alias or ISO date)"},)json"
       R"json("start_date":{"type":["number","null"],"format":"double","description":"Start date in YYYYMMDD format (e.g., 20251115). Needs end_date"},)json"
       R"json("end_date":{"type":["number","null"],"format":"double","description":"End date in YYYYMMDD format (e.g., 20251120). Needs start_date"},)json"
       R"json("last_n":{"type":["integer","null"],"format":"uint64","minimum":1,"description":"The last N calendar days, today included (whole number, 1+)"},)json"
       R"json("preset":{"type":["string","null"],"enum":["today","yesterday","this_week","last_week","this_month","last_month","this_year","year_to_date",null],"description":"Named period in local time; weeks run Monday to Sunday"},)json"
       R"json("group_by":{"type":["string","null"],"enum":["day","week","month",null],"description":"Join days into weeks or months (default: one entry per day)"},)json"
       R"json("slim_results":{"type":"boolean","description":"Slim blocks (default). false returns full entities","default":true},)json"
       R"json("include_content":{"type":"boolean","description":"false returns only per-day block counts and top-level snippets","default":true},)json"
       R"json("top_concepts_limit":{"type":"integer","format":"uint64","minimum":0,"description":"Entries in summary.topConcepts, the most-linked pages (default 10). 0 omits it","default":10},)json"
       R"json("resolve_refs":{"type":"boolean","description":"Add resolvedContent/resolvedRefs for ((uuid)) refs and {{embed}}s (depth 2)","default":false},)json"
       R"json("max_blocks":{"type":"integer","format":"uint64","minimum":0,"description":"Page size: blocks across all days, nested ones counted (top-level with include_content false), default 200, max 1000","default":200},)json"
       R"json("cursor":{"type":["string","null"],"description":"Read the next page: the nextCursor of the previous result, passed alone (the arguments are in the token)"})json"
       R"json(})json"
       R"json(,"type":"object"})json"},
      {"logseq_find_blocks",
       R"json({"$schema":"https://json-schema.org/draft/2020-12/schema")json"
       R"json(,"properties":{)json"
       R"json("text":{"type":["string","null"],"description":"Text to find in block content (case-insensitive, literal)"},)json"
       R"json("page":{"type":["string","null"],"description":"Only blocks on this page and its aliases (page name, alias or ISO date)"},)json"
       R"json("links_to":{"type":["array","null"],"items":{"type":"string"},"description":"Only blocks that link to every one of these pages, under any of their names: [[x]], #x and #[[x]] count, plain text does not (1 to 5 page names, aliases or ISO dates)","minItems":1,"maxItems":5},)json"
       R"json("property":{"type":["string","null"],"description":"Block property to match (letters, digits, \"-\" and \"_\"; createdAt and created-at are equivalent). Needs value"},)json"
       R"json("value":{"anyOf":[{"type":"string"},{"type":"number","format":"double"},{"type":"boolean"}],"description":"Exact value of the property. A multi-value property matches if any one value equals it. Needs property"},)json"
       R"json("start_date":{"type":["number","null"],"format":"double","description":"Start date in YYYYMMDD format (e.g., 20251115). Needs end_date"},)json"
       R"json("end_date":{"type":["number","null"],"format":"double","description":"End date in YYYYMMDD format (e.g., 20251120). Needs start_date"},)json"
       R"json("last_n":{"type":["integer","null"],"format":"uint64","minimum":1,"description":"Only blocks on journal pages in the last N calendar days, today included (whole number, 1+)"},)json"
       R"json("preset":{"type":["string","null"],"enum":["today","yesterday","this_week","last_week","this_month","last_month","this_year","year_to_date",null],"description":"Named period in local time; weeks run Monday to Sunday"},)json"
       R"json("limit":{"type":"integer","format":"uint64","minimum":0,"description":"Page size: most results per call (default: 100, max: 500)","default":100},)json"
       R"json("include_context":{"type":"boolean","description":"Include semantic context (page, references, tags)","default":false},)json"
       R"json("slim_results":{"type":"boolean","description":"Slim blocks (default). false returns full entities","default":true},)json"
       R"json("cursor":{"type":["string","null"],"description":"Read the next page: the nextCursor of the previous result, passed alone (the arguments are in the token)"})json"
       R"json(})json"
       R"json(,"type":"object"})json"},
      {"logseq_find_pages",
       R"json({"$schema":"https://json-schema.org/draft/2020-12/schema")json"
       R"json(,"properties":{)json"
       R"json("text":{"type":["string","null"],"description":"Filter pages whose name or alias contains this text (case-insensitive)"},)json"
       R"json("names":{"type":["array","null"],"items":{"type":"string"},"description":"Page names or aliases to look up exactly, ignoring case (1 to 50)","minItems":1,"maxItems":50},)json"
       R"json("property":{"type":["string","null"],"description":"Page property to match (letters, digits, \"-\" and \"_\"; createdAt and created-at are equivalent). Needs value"},)json"
       R"json("value":{"anyOf":[{"type":"string"},{"type":"number","format":"double"},{"type":"boolean"}],"description":"Exact value of the property. A multi-value property matches if any one value equals it. Needs property"},)json"
       R"json("limit":{"type":"integer","format":"uint64","minimum":0,"description":"Page size: most pages per call (default: 200, max: 1000)","default":200},)json"
       R"json("format":{"type":["string","null"],"enum":["json","toon",null],"description":"json (default), or toon text: a list's keys once, not on every row"},)json"
       R"json("cursor":{"type":["string","null"],"description":"Read the next page: the nextCursor of the previous result, passed alone (the arguments are in the token)"})json"
       R"json(})json"
       R"json(,"type":"object"})json"},
      {"logseq_get_block",
       R"json({"$schema":"https://json-schema.org/draft/2020-12/schema")json"
       R"json(,"properties":{)json"
       R"json("uuid":{"type":["string","null"],"description":"UUID of the block to retrieve"},)json"
       R"json("include_children":{"type":"boolean","description":"Whether to include child blocks","default":false},)json"
       R"json("resolve_refs":{"type":"boolean","description":"Add resolvedContent/resolvedRefs for ((uuid)) refs and {{embed}}s (depth 2)","default":false},)json"
       R"json("format":{"type":["string","null"],"enum":["json","markdown",null],"description":"json (default), or markdown text. Markdown has block uuids only on search hits and with compact"},)json"
       R"json("cursor":{"type":["string","null"],"description":"Read the next page: the nextCursor of the previous result, passed alone (the arguments are in the token)"})json"
       R"json(})json"
       R"json(,"type":"object"})json"},
      {"logseq_get_current", R"json({"$schema":"https://json-schema.org/draft/2020-12/schema")json"
                             R"json(,"type":"object")json"
                             R"json(,"properties":{}})json"},
      {"logseq_get_graph", R"json({"$schema":"https://json-schema.org/draft/2020-12/schema")json"
                           R"json(,"type":"object")json"
                           R"json(,"properties":{}})json"},
      {"logseq_get_page",
       R"json({"$schema":"https://json-schema.org/draft/2020-12/schema")json"
       R"json(,"properties":{)json"
       R"json("page":{"type":["string","null"],"description":"Page name, alias, or ISO date (2025-01-01) for a journal"},)json"
       R"json("detail":{"type":["string","null"],"enum":["page","full","outline",null],"description":"page (default): the page itself. full: adds its blocks, nested. outline: top-level blocks as uuid, first line and child count"},)json"
       R"json("resolve_refs":{"type":"boolean","description":"Add resolvedContent/resolvedRefs for ((uuid)) refs and {{embed}}s (depth 2). Not for outline","default":false},)json"
       R"json("format":{"type":["string","null"],"enum":["json","markdown","toon",null],"description":"json (default). markdown for page and full, toon for outline"},)json"
       R"json("cursor":{"type":["string","null"],"description":"Read the next page: the nextCursor of the previous result, passed alone (the arguments are in the token)"})json"
       R"json(})json"
       R"json(,"type":"object"})json"},
  };
  // In these schemas an optional text or choice accepts null, and where such a member has an enum,
  // null is listed there too, since JSON Schema applies type and enum together and would otherwise
  // refuse it. Upper limits of numbers stand only in the descriptions, with no maximum keyword,
  // whereas text length and list sizes do have keywords. Seven tools take a cursor, always as the
  // last property and with the same description, so rewording it means changing seven rows.
  const std::vector<tool::Tool> tools = list();
  // Guards the indexing below as in the test above, and makes sure that no tool is listed without
  // an expected schema.
  ASSERT_EQ(tools.size(), std::size(cases));
  std::size_t i = 0;
  testing::for_each_case(cases, [&](const SchemaCase& c) {
    // Taken by reference from the local list, with the index advanced at once, so that the early
    // return on a wrong name below still leaves the next case paired with the next tool.
    const tool::Tool& listed = tools[i++];
    // Fatal here, unlike the name check in the test above: with another tool at this position,
    // comparing the schemas would only add a long difference that says nothing new. It ends this
    // case alone, since an ASSERT inside a lambda returns from the lambda, and the remaining tools
    // are still compared.
    ASSERT_EQ(listed.name, c.name);
    // The schema is held behind a pointer-like member, hence the dereference, and is written out
    // again before it is compared. The expectation thus covers the member order the writer puts
    // out as well as the values. Of the ten tools only logseq_check_links has a required list. The
    // page of logseq_explore_context is needed only when no cursor is given, and that condition is
    // stated in its description instead.
    EXPECT_EQ(json::write(*listed.input_schema), c.schema);
  });
}

}  // namespace
}  // namespace quillmap::tools
