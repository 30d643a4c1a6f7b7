/*
 * Turns a call into checked arguments before anything is fetched. read_call parses the object into
 * fresh arguments or a cursor, and settle brings both to one form: a cursor's own arguments go
 * through paged_args, then the page, the default detail and the pairings are handled alike. Full
 * and outline reads leave with stored arguments, which paged_args must be able to read back from a
 * later cursor.
 */
#include "tools/get_page/arguments.hpp"

#include <utility>

#include "cursor.hpp"
#include "tool.hpp"

namespace quillmap::tools::get_page {
namespace {

using errors::ToolError;

constexpr std::string_view kNotAPageRead =
    "its arguments are not a read of the blocks or the outline of a page";

// The enum's value is the index, so PageFormat and kPageFormatWords must keep the same order: Toon
// is 2 and gives "toon".
std::string_view word_of(PageFormat format) {
  return kPageFormatWords[static_cast<std::size_t>(format)];
}

ToolError refused(std::string parameter, std::string problem, std::string expected,
                  std::string example) {
  return ToolError::InvalidParameter{std::move(parameter), std::move(problem), std::move(expected),
                                     std::move(example)};
}

}  // namespace

const tool::ArgFields<Args>& Args::fields() {
  static const tool::ArgFields<Args> declared(
      "The page tool's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      {
          tool::field<&Args::page>(
              "page", tool::property(tool::nullable(tool::text_schema()),
                                     "Page name, alias, or ISO date (2025-01-01) for a journal")),
          tool::field<&Args::detail, kDetailWords>(
              "detail", tool::property(tool::nullable(tool::words_schema(kDetailWords)),
                                       "page (default): the page itself. full: adds its blocks, "
                                       "nested. outline: top-level blocks as uuid, first line "
                                       "and child count")),
          tool::resolve_refs_field<&Args::resolve_refs>(". Not for outline"),
          tool::field<&Args::format, kPageFormatWords>(
              "format", tool::property(tool::nullable(tool::words_schema(kPageFormatWords)),
                                       "json (default). markdown for page and full, toon for "
                                       "outline")),
          tool::cursor_field<&Args::cursor>(),
      });
  return declared;
}

Result<void, ToolError> check_combination(Detail detail, std::optional<PageFormat> format,
                                          bool resolve_refs) {
  if (detail == Detail::Outline && resolve_refs) {
    return err(refused("resolve_refs", "true",
                       "false, or left out, with detail \"outline\", which has no block bodies "
                       "to resolve. Use detail \"full\" to resolve refs",
                       "detail: \"full\""));
  }
  // An absent format equals neither Markdown nor Toon, so it passes with every detail.
  if (detail == Detail::Outline && format == PageFormat::Markdown) {
    return err(refused("format", "\"markdown\"",
                       "json or toon with detail \"outline\". markdown is for detail \"page\" or "
                       "\"full\"",
                       "format: \"toon\""));
  }
  if (detail != Detail::Outline && format == PageFormat::Toon) {
    return err(refused("format", "\"toon\"",
                       "json or markdown with detail \"page\" or \"full\". toon is for detail "
                       "\"outline\"",
                       "format: \"markdown\""));
  }
  return {};
}

json::object stored_arguments(const Args& args, std::string_view page) {
  json::object stored;
  stored["page"] = page;
  // Detail page would be written as "full" here, so settle calls this only for the other two.
  stored["detail"] = args.detail == Detail::Outline ? "outline" : "full";
  if (args.resolve_refs) stored["resolve_refs"] = true;
  if (args.format) stored["format"] = word_of(*args.format);
  return stored;
}

Result<Args, ToolError> paged_args(const tree_paging::Resume& resume) {
  auto parsed = tool::parse_args<Args>(&resume.cursor.args);
  // The order matters: ok() guards the reads of parsed, and the detail test guards the dereference
  // in the last line, since an absent detail equals neither value.
  const bool accepted =
      parsed.ok() && parsed->page && !parsed->cursor &&
      (parsed->detail == Detail::Full || parsed->detail == Detail::Outline) &&
      check_combination(*parsed->detail, parsed->format, parsed->resolve_refs).ok();
  if (!accepted) return err(cursor::invalid(resume.token, kToolName, kNotAPageRead));
  return std::move(parsed).value();
}

Result<Settled, ToolError> settle(Call call) {
  Settled settled;
  if (auto* resume = std::get_if<tree_paging::Resume>(&call)) {
    QM_TRY(settled.args, paged_args(*resume));
    // Copied before resume is moved from, and kept as the cursor held them rather than made anew.
    settled.stored = resume->cursor.args;
    settled.resume = std::move(*resume);
  } else {
    settled.args = std::move(std::get<Args>(call));
  }
  Args& args = settled.args;
  if (!args.page) return err(needs_page());
  if (!args.detail) args.detail = Detail::Page;
  // Runs on the settled detail: format toon with no detail becomes page with toon and is refused.
  QM_CHECK(check_combination(*args.detail, args.format, args.resolve_refs));
  // read_page dereferences stored for full and outline, so a fresh call must fill it here; a
  // resumed one already has it.
  if (!settled.resume && *args.detail != Detail::Page) {
    settled.stored = stored_arguments(args, *args.page);
  }
  return settled;
}

Result<Settled, ToolError> read_call(std::optional<json::object> arguments) {
  // The extra parentheses keep the comma between the template arguments from splitting the macro's
  // arguments.
  QM_TRY(Call call, (tools::read_call<Args, tree_paging::Resume>(std::move(arguments), kToolName)));
  return settle(std::move(call));
}

}  // namespace quillmap::tools::get_page
