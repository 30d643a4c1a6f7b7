/*
 * Ties each network explorer argument to the member of Args it fills and to the JSON schema
 * property clients are shown, so that reading and schema come from one table. Each entry pairs a
 * member pointer with a key and a property; the format and cursor entries come from helpers
 * instead. The header only forward-declares ArgFields, so the full type has to come from tool.hpp
 * here.
 */
#include "tools/explore_network/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::explore_network {

// The table is built on the first call and shared by later ones; the language makes that first
// build safe across threads. The defaults written here only describe: the values used for absent
// arguments are the initialisers in Args, so 2, 50 and 15 must be changed in both places. Entries
// follow the member order of Args, and a new argument needs its entry at the matching place. As an
// example of the bounds, max_nodes of 0 falls below its minimum of 1, while 900 passes the schema.
const tool::ArgFields<Args>& Args::fields() {
  // The caps (3, 500, 100) stay out of the schema on purpose: larger values are accepted and
  // lowered, while the minima here are the readers' own bounds.
  static const tool::ArgFields<Args> declared(
      "The network explorer's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      {
          tool::field<&Args::page>("page",
                                   tool::property(tool::nullable(tool::text_schema()),
                                                  "Page to start from (page name, alias or ISO "
                                                  "date)")),
          tool::field<&Args::to>(
              "to", tool::property(tool::nullable(tool::text_schema()),
                                   "A second page: the shortest path of links from page to it, "
                                   "within max_depth, instead of the network")),
          tool::field<&Args::max_depth>(
              "max_depth",
              tool::property(tool::count_schema(), "Maximum depth to traverse (default: 2, max: 3)",
                             {{"default", 2}})),
          tool::field<&Args::max_nodes>(
              "max_nodes", tool::property(tool::count_schema(),
                                          "Page size: most pages per call, root included "
                                          "(default: 50, max: 500). Not with to",
                                          {{"minimum", 1}, {"default", 50}})),
          tool::field<&Args::max_fanout>(
              "max_fanout", tool::property(tool::count_schema(),
                                           "Maximum new pages any one page may add (default: 15, "
                                           "max: 100). Not with to",
                                           {{"minimum", 1}, {"default", 15}})),
          tool::field<&Args::expand_journals>(
              "expand_journals",
              tool::property(tool::flag_schema(),
                             "Expand through journal pages and roll-up pages (pages that link "
                             "over 30 pages) instead of treating them as leaves (default: false). "
                             "They link to almost everything, so this can flood the network. Not "
                             "with to",
                             {{"default", false}})),
          tool::field<&Args::with_snippets>(
              "with_snippets",
              tool::property(tool::flag_schema(),
                             "Add to each edge of the root the first line (80 characters) of one "
                             "block that makes the link (default: false: longer results). Not "
                             "with to",
                             {{"default", false}})),
          tool::format_field<&Args::format>(),
          tool::cursor_field<&Args::cursor>(),
      });
  // The reference stays valid after the return because the table is static.
  return declared;
}

}  // namespace quillmap::tools::explore_network
