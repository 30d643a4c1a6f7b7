// The arguments of logseq_check_links and the schema that clients see and the readers apply.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "args.hpp"
#include "json.hpp"
#include "result.hpp"

namespace quillmap::tools::check_links {

/// One call's arguments: a text before a link pass and after it, both required.
struct Args {
  std::string before;
  std::string after;

  static constexpr std::array<std::string_view, 2> kFields = {"before", "after"};

  /// The argument type's root schema (`tool::args_root_schema`), before `tool::input_schema`.
  static json::object root_schema();
  /// Both texts, each at most its schema's "maxLength" characters.
  static Result<Args, args::ArgError> read(args::Fields& fields);
};

}  // namespace quillmap::tools::check_links
