#include "tools/check_links/arguments.hpp"

#include "tool.hpp"

namespace quillmap::tools::check_links {

const tool::ArgFields<Args>& Args::fields() {
  // The readers count code points as "maxLength" does, so a client that validates against the
  // schema and the server agree on every text.
  constexpr int max_chars = 50000;
  static const tool::ArgFields<Args> declared(
      "The link check's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      {
          tool::field<&Args::before>("before",
                                     tool::property(tool::text_schema(), "Text before linking",
                                                    {{"maxLength", max_chars}}),
                                     /*required=*/true),
          tool::field<&Args::after>(
              "after",
              tool::property(tool::text_schema(),
                             "before plus [[links]], at most 500 distinct terms",
                             {{"maxLength", max_chars}}),
              /*required=*/true),
      });
  return declared;
}

}  // namespace quillmap::tools::check_links
