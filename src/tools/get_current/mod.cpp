#include "tools/get_current/mod.hpp"

#include "tools/get_current/arguments.hpp"

namespace quillmap::tools::get_current {

tool::Tool definition() {
  // Not idempotent: the answer follows whatever the user opens or selects between two calls.
  return tool::Tool::read_only(
      "logseq_get_current", "Get Current Context",
      "Get what the user is looking at in LogSeq right now: the open page, the block being "
      "edited, and any selected blocks.\n\n**Use when:** the user says \"this page\", \"this "
      "block\" or \"what I'm looking at\" without naming it. Then pass the page name to "
      "logseq_explore_context or logseq_get_page.\n\n**Can't find:** anything not open right "
      "now. Returns page: null with a message when no page is open.",
      tool::input_schema<Args>(), /*idempotent=*/false);
}

}  // namespace quillmap::tools::get_current
