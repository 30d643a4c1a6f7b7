#include "tools/find_pages/arguments.hpp"

#include <algorithm>

#include "cursor.hpp"
#include "paging.hpp"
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

Result<Args, args::ArgError> Args::read(args::Fields& fields) {
  Args out;
  while (auto name = fields.next_field()) {
    if (*name == "text") {
      QM_TRY(out.text, fields.next_text());
    } else if (*name == "names") {
      QM_TRY(out.names, fields.next_text_list());
    } else if (*name == "property") {
      QM_TRY(out.property, fields.next_text());
    } else if (*name == "value") {
      QM_TRY(out.value, fields.next_scalar());
    } else if (*name == "limit") {
      QM_TRY(out.limit, fields.next_whole_number());
    } else if (*name == "format") {
      QM_TRY(const std::size_t word, fields.next_word(output_format::LIST_FORMAT_WORDS));
      out.format = static_cast<output_format::ListFormat>(word);
    } else {
      QM_TRY(out.cursor, fields.next_text());
    }
  }
  return out;
}

std::uint64_t Args::page_size() const {
  return std::min(limit, kMostPerPage);
}

json::object stored_arguments(const Args& args) {
  json::object stored;
  if (args.text) stored.emplace("text", *args.text);
  if (args.names) {
    json::array names;
    for (const std::string& name : *args.names) names.emplace_back(name);
    stored.emplace("names", std::move(names));
  }
  if (args.property) stored.emplace("property", *args.property);
  if (args.value) {
    struct Visitor {
      json::value operator()(const args::Scalar::Text& t) const { return json::value(t.text); }
      json::value operator()(const args::Scalar::Number& n) const { return json::value(n.number); }
      json::value operator()(const args::Scalar::Flag& f) const { return json::value(f.flag); }
    };
    stored.emplace("value", std::visit(Visitor{}, args.value->kind));
  }
  stored.emplace("limit", args.page_size());
  if (args.format) {
    stored.emplace("format",
                   output_format::LIST_FORMAT_WORDS[static_cast<std::size_t>(*args.format)]);
  }
  return stored;
}

Result<Resume, errors::ToolError> Resume::read(std::string_view token) {
  QM_TRY(cursor::Cursor decoded, cursor::decode(token, kTool));
  const auto* index = std::get_if<cursor::Position::Index>(&decoded.position.kind);
  if (index == nullptr) {
    return err(cursor::invalid(token, kTool,
                               "this is not a cursor of this tool: its position is not one page"));
  }
  const auto* anchor = std::get_if<cursor::Anchor::Text>(&decoded.anchor.kind);
  if (anchor == nullptr) {
    return err(cursor::invalid(token, kTool,
                               "this is not a cursor of this tool: its last page is not a name"));
  }
  // The token is outside input like any argument: its stored arguments are read with the same
  // schema, and one that could not come from this tool is refused whole.
  constexpr std::string_view kNotOurs = "its arguments are not ones this tool takes";
  if (decoded.args.contains("cursor")) return err(cursor::invalid(token, kTool, kNotOurs));
  auto args = tool::parse_args<Args>(&decoded.args);
  if (!args.ok()) return err(cursor::invalid(token, kTool, kNotOurs));
  return Resume{std::move(args).value(), std::move(decoded.args), index->at,
                std::move(*anchor),      decoded.snapshot,        std::string(token)};
}

Result<Call, errors::ToolError> read_call(const json::object* arguments) {
  QM_TRY(Args args, tool::parse_args<Args>(arguments));
  std::optional<Resume> resume;
  if (args.cursor) {
    QM_CHECK(paging::cursor_alone(arguments, *tool::input_schema<Args>()));
    QM_TRY(resume, Resume::read(*args.cursor));
    args = resume->args;
  }
  auto filter = property::property_filter(args.property, args.value);
  if (!filter.ok()) {
    if (!resume) return err(std::move(filter).error());
    return err(
        cursor::invalid(resume->token, kTool, "its arguments are not a search this tool makes"));
  }
  json::object stored = resume ? resume->stored : stored_arguments(args);
  return Call{std::move(args), std::move(resume), std::move(filter).value(), std::move(stored)};
}

}  // namespace quillmap::tools::find_pages
