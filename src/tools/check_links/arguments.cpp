#include "tools/check_links/arguments.hpp"

#include <array>
#include <string_view>

#include "tool_schema.hpp"

namespace quillmap::tools::check_links {

json::object Args::root_schema() {
  // The readers count code points as "maxLength" does, so a client that validates against the
  // schema and the server agree on every text.
  constexpr int max_chars = 50000;
  json::object properties{
      {"before",
       tool::property(tool::text_schema(), "Text before linking", {{"maxLength", max_chars}})},
      {"after",
       tool::property(tool::text_schema(), "before plus [[links]], at most 500 distinct terms",
                      {{"maxLength", max_chars}})},
  };
  constexpr std::array<std::string_view, 2> required = {"before", "after"};
  return tool::args_root_schema(
      "The link check's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      std::move(properties), required);
}

}  // namespace quillmap::tools::check_links
