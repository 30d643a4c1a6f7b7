#include "tools/explore_timeline/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::explore_timeline {

json::object Args::root_schema() {
  // The caps of max_blocks (1000) and last_n (60000 days) stay out of the schema on purpose:
  // larger values are accepted and lowered.
  json::object properties{
      {"page", tool::property(tool::nullable(tool::text_schema()),
                              "Page to follow: its blocks and blocks linking to it, under any "
                              "alias (page name, alias or ISO date)")},
      {"start_date",
       tool::property(tool::nullable(tool::float_schema()),
                      "Start date in YYYYMMDD format (e.g., 20251115). Needs end_date")},
      {"end_date",
       tool::property(tool::nullable(tool::float_schema()),
                      "End date in YYYYMMDD format (e.g., 20251120). Needs start_date")},
      {"last_n", tool::property(tool::nullable(tool::count_schema()),
                                "The last N calendar days, today included (whole number, 1+)",
                                {{"minimum", 1}})},
      {"preset", tool::property(tool::nullable(dates::date_preset_schema()),
                                "Named period in local time; weeks run Monday to Sunday")},
      {"group_by", tool::property(tool::nullable(days::group_by_schema()),
                                  "Join days into weeks or months (default: one entry per day)")},
      {"slim_results",
       tool::property(tool::flag_schema(), "Slim blocks (default). false returns full entities",
                      {{"default", true}})},
      {"include_content",
       tool::property(tool::flag_schema(),
                      "false returns only per-day block counts and top-level snippets",
                      {{"default", true}})},
      {"top_concepts_limit",
       tool::property(tool::count_schema(),
                      "Entries in summary.topConcepts, the most-linked pages (default 10). 0 "
                      "omits it",
                      {{"default", 10}})},
      {"resolve_refs",
       tool::property(tool::flag_schema(),
                      "Add resolvedContent/resolvedRefs for ((uuid)) refs and {{embed}}s (depth 2)",
                      {{"default", false}})},
      {"max_blocks", tool::property(tool::count_schema(),
                                    "Page size: blocks across all days, nested ones counted "
                                    "(top-level with include_content false), default 200, max "
                                    "1000",
                                    {{"default", 200}})},
      {"cursor", tool::nullable(tool::CursorSchema::schema())},
  };
  return tool::args_root_schema(
      "The timeline explorer's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      std::move(properties));
}

}  // namespace quillmap::tools::explore_timeline
