#include "tools/find_blocks/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::find_blocks {

json::object Args::root_schema() {
  json::object properties{
      {"text", tool::property(tool::nullable(tool::text_schema()),
                              "Text to find in block content (case-insensitive, literal)")},
      {"page",
       tool::property(tool::nullable(tool::text_schema()),
                      "Only blocks on this page and its aliases (page name, alias or ISO date)")},
      {"links_to",
       tool::property(tool::nullable(tool::text_list_schema()),
                      "Only blocks that link to every one of these pages, under any of their "
                      "names: [[x]], #x and #[[x]] count, plain text does not (1 to 5 page names, "
                      "aliases or ISO dates)",
                      {{"minItems", 1}, {"maxItems", 5}})},
      {"property", tool::property(tool::nullable(tool::text_schema()),
                                  "Block property to match (letters, digits, \"-\" and \"_\"; "
                                  "createdAt and created-at are equivalent). Needs value")},
      {"value", tool::property(args::scalar_schema(),
                               "Exact value of the property. A multi-value property matches if "
                               "any one value equals it. Needs property")},
      {"start_date",
       tool::property(tool::nullable(tool::float_schema()),
                      "Start date in YYYYMMDD format (e.g., 20251115). Needs end_date")},
      {"end_date",
       tool::property(tool::nullable(tool::float_schema()),
                      "End date in YYYYMMDD format (e.g., 20251120). Needs start_date")},
      {"last_n", tool::property(tool::nullable(tool::count_schema()),
                                "Only blocks on journal pages in the last N calendar days, today "
                                "included (whole number, 1+)",
                                {{"minimum", 1}})},
      {"preset", tool::property(tool::nullable(dates::date_preset_schema()),
                                "Named period in local time; weeks run Monday to Sunday")},
      {"limit", tool::property(tool::count_schema(),
                               "Page size: most results per call (default: 100, max: 500)",
                               {{"default", 100}})},
      {"include_context",
       tool::property(tool::flag_schema(), "Include semantic context (page, references, tags)",
                      {{"default", false}})},
      {"slim_results",
       tool::property(tool::flag_schema(), "Slim blocks (default). false returns full entities",
                      {{"default", true}})},
      {"cursor", tool::nullable(tool::CursorSchema::schema())},
  };
  return tool::args_root_schema(
      "The block search's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      std::move(properties));
}

}  // namespace quillmap::tools::find_blocks
