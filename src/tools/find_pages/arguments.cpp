#include "tools/find_pages/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::find_pages {

json::object Args::root_schema() {
  // The readers take the bounds of names and limit from here, so this is the one place that
  // sets them.
  json::object properties{
      {"text",
       tool::property(tool::nullable(tool::text_schema()),
                      "Filter pages whose name or alias contains this text (case-insensitive)")},
      {"names", tool::property(tool::nullable(tool::text_list_schema()),
                               "Page names or aliases to look up exactly, ignoring case (1 to 50)",
                               {{"minItems", 1}, {"maxItems", 50}})},
      {"property", tool::property(tool::nullable(tool::text_schema()),
                                  "Page property to match (letters, digits, \"-\" and \"_\"; "
                                  "createdAt and created-at are equivalent). Needs value")},
      {"value", tool::property(args::scalar_schema(),
                               "Exact value of the property. A multi-value property matches if "
                               "any one value equals it. Needs property")},
      {"limit", tool::property(tool::count_schema(),
                               "Page size: most pages per call (default: 200, max: 1000)",
                               {{"default", 200}})},
      {"format", tool::property(tool::nullable(output_format::list_format_schema()),
                                "json (default), or toon text: a list's keys once, not on every "
                                "row")},
      {"cursor", tool::nullable(tool::CursorSchema::schema())},
  };
  return tool::args_root_schema(
      "The finder's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      std::move(properties));
}

}  // namespace quillmap::tools::find_pages
