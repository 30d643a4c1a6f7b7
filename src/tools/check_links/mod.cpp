#include "tools/check_links/mod.hpp"

#include "tools/check_links/arguments.hpp"

namespace quillmap::tools::check_links {

tool::Tool definition() {
  return tool::Tool::read_only(
      "logseq_check_links", "Check Links",
      "Check a [[link]] pass. ok is true only if after strips back to before, brackets balance "
      "and don't nest, every ref in before is kept, and each [[term]] names exactly one page or "
      "alias.\n\n**Can't find:** a link to the wrong page, or a name split across a ref.",
      tool::input_schema<Args>());
}

}  // namespace quillmap::tools::check_links
