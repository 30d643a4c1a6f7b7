/*
 * Ties each member of Args to its JSON name, its reader and its schema property in a single table,
 * so what clients are told and what is read come from one place. Some entries spell out their name
 * and description here; those for dates, preset, slim_results, resolve_refs and cursor take them
 * from shared helpers. The header only forward-declares ArgFields, whose definition comes from
 * tool.hpp.
 */
#include "tools/explore_timeline/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::explore_timeline {

// The list keeps the order of the members of Args, which is the order of reading. The defaults
// shown to clients (true, 10 and 200) are written here apart from the initializers in Args, so a
// change to one needs the same change in the other.
const tool::ArgFields<Args>& Args::fields() {
  // The caps of max_blocks (1000) and last_n (60000 days) stay out of the schema on purpose:
  // larger values are accepted and lowered.
  static const tool::ArgFields<Args> declared(
      "The timeline explorer's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      {
          tool::field<&Args::page>("page",
                                   tool::property(tool::nullable(tool::text_schema()),
                                                  "Page to follow: its blocks and blocks linking "
                                                  "to it, under any alias (page name, alias or "
                                                  "ISO date)")),
          tool::start_date_field<&Args::start_date>(),
          tool::end_date_field<&Args::end_date>(),
          tool::last_n_field<&Args::last_n>(
              "The last N calendar days, today included (whole number, 1+)"),
          tool::preset_field<&Args::preset>(),
          tool::field<&Args::group_by, days::GROUP_BY_WORDS>(
              "group_by",
              tool::property(tool::nullable(days::group_by_schema()),
                             "Join days into weeks or months (default: one entry per day)")),
          tool::slim_results_field<&Args::slim_results>(),
          tool::field<&Args::include_content>(
              "include_content",
              tool::property(tool::flag_schema(),
                             "false returns only per-day block counts and top-level snippets",
                             {{"default", true}})),
          tool::field<&Args::top_concepts_limit>(
              "top_concepts_limit",
              tool::property(tool::count_schema(),
                             "Entries in summary.topConcepts, the most-linked pages (default 10). "
                             "0 omits it",
                             {{"default", 10}})),
          tool::resolve_refs_field<&Args::resolve_refs>(),
          tool::field<&Args::max_blocks>(
              "max_blocks", tool::property(tool::count_schema(),
                                           "Page size: blocks across all days, nested ones "
                                           "counted (top-level with include_content false), "
                                           "default 200, max 1000",
                                           {{"default", 200}})),
          tool::cursor_field<&Args::cursor>(),
      });
  // The table is built once, on the first call, even when several threads make it together; the
  // reference stays valid until the program's static objects are destroyed.
  return declared;
}

}  // namespace quillmap::tools::explore_timeline
