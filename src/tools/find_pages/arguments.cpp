#include "tools/find_pages/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::find_pages {

const tool::ArgFields<Args>& Args::fields() {
  // The readers take the bounds of names and limit from here, so this is the one place that
  // sets them.
  static const tool::ArgFields<Args> declared(
      "The finder's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      {
          tool::field<&Args::text>(
              "text", tool::property(tool::nullable(tool::text_schema()),
                                     "Filter pages whose name or alias contains this text "
                                     "(case-insensitive)")),
          tool::field<&Args::names>(
              "names", tool::property(tool::nullable(tool::text_list_schema()),
                                      "Page names or aliases to look up exactly, ignoring case "
                                      "(1 to 50)",
                                      {{"minItems", 1}, {"maxItems", 50}})),
          tool::field<&Args::property>(
              "property", tool::property(tool::nullable(tool::text_schema()),
                                         "Page property to match (letters, digits, \"-\" and "
                                         "\"_\"; createdAt and created-at are equivalent). Needs "
                                         "value")),
          tool::field<&Args::value>(
              "value", tool::property(args::scalar_schema(),
                                      "Exact value of the property. A multi-value property "
                                      "matches if any one value equals it. Needs property")),
          tool::field<&Args::limit>(
              "limit", tool::property(tool::count_schema(),
                                      "Page size: most pages per call (default: 200, max: 1000)",
                                      {{"default", 200}})),
          tool::field<&Args::format, output_format::LIST_FORMAT_WORDS>(
              "format", tool::property(tool::nullable(output_format::list_format_schema()),
                                       "json (default), or toon text: a list's keys once, not on "
                                       "every row")),
          tool::cursor_field<&Args::cursor>(),
      });
  return declared;
}

}  // namespace quillmap::tools::find_pages
