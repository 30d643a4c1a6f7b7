#include "tools/find_blocks/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::find_blocks {

const tool::ArgFields<Args>& Args::fields() {
  static const tool::ArgFields<Args> declared(
      "The block search's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      {
          tool::field<&Args::text>(
              "text", tool::property(tool::nullable(tool::text_schema()),
                                     "Text to find in block content (case-insensitive, literal)")),
          tool::field<&Args::page>("page",
                                   tool::property(tool::nullable(tool::text_schema()),
                                                  "Only blocks on this page and its aliases (page "
                                                  "name, alias or ISO date)")),
          tool::field<&Args::links_to>(
              "links_to",
              tool::property(tool::nullable(tool::text_list_schema()),
                             "Only blocks that link to every one of these pages, under any of "
                             "their names: [[x]], #x and #[[x]] count, plain text does not (1 to "
                             "5 page names, aliases or ISO dates)",
                             {{"minItems", 1}, {"maxItems", 5}})),
          tool::field<&Args::property>(
              "property", tool::property(tool::nullable(tool::text_schema()),
                                         "Block property to match (letters, digits, \"-\" and "
                                         "\"_\"; createdAt and created-at are equivalent). Needs "
                                         "value")),
          tool::field<&Args::value>(
              "value", tool::property(args::scalar_schema(),
                                      "Exact value of the property. A multi-value property "
                                      "matches if any one value equals it. Needs property")),
          tool::start_date_field<&Args::start_date>(),
          tool::end_date_field<&Args::end_date>(),
          tool::last_n_field<&Args::last_n>(
              "Only blocks on journal pages in the last N calendar days, today included (whole "
              "number, 1+)"),
          tool::preset_field<&Args::preset>(),
          tool::field<&Args::limit>(
              "limit", tool::property(tool::count_schema(),
                                      "Page size: most results per call (default: 100, max: 500)",
                                      {{"default", 100}})),
          tool::field<&Args::include_context>(
              "include_context", tool::property(tool::flag_schema(),
                                                "Include semantic context (page, references, tags)",
                                                {{"default", false}})),
          tool::slim_results_field<&Args::slim_results>(),
          tool::cursor_field<&Args::cursor>(),
      });
  return declared;
}

}  // namespace quillmap::tools::find_blocks
