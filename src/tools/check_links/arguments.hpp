// The arguments of logseq_check_links and the schema that clients see and the readers apply.
#pragma once

#include <string>

namespace quillmap::tool {
template <class Args>
class ArgFields;
}  // namespace quillmap::tool

namespace quillmap::tools::check_links {

/// One call's arguments: a text before a link pass and after it, both required, each at most
/// its schema's "maxLength" characters.
struct Args {
  std::string before;
  std::string after;

  /// Each field declared once: its reader and its property in the schema.
  static const tool::ArgFields<Args>& fields();
};

}  // namespace quillmap::tools::check_links
