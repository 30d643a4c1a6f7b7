#include "tools/check_links/arguments.hpp"

#include <optional>

#include "tool.hpp"

namespace quillmap::tools::check_links {

json::object Args::root_schema() {
  // The readers count code points as "maxLength" does, so a client that validates against the
  // schema and the server agree on every text.
  constexpr int kMaxChars = 50000;
  json::object properties{
      {"before",
       tool::property(tool::text_schema(), "Text before linking", {{"maxLength", kMaxChars}})},
      {"after",
       tool::property(tool::text_schema(), "before plus [[links]], at most 500 distinct terms",
                      {{"maxLength", kMaxChars}})},
  };
  return tool::args_root_schema(
      "The link check's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      std::move(properties), kFields);
}

Result<Args, args::ArgError> Args::read(args::Fields& fields) {
  std::optional<std::string> before;
  std::optional<std::string> after;
  while (auto name = fields.next_field()) {
    auto& field = *name == "before" ? before : after;
    QM_TRY(field, fields.next_text());
  }
  if (!before) return err(args::ArgError::missing_field("before"));
  if (!after) return err(args::ArgError::missing_field("after"));
  return Args{std::move(*before), std::move(*after)};
}

}  // namespace quillmap::tools::check_links
