/*
 * Turns one call into a search, from fresh arguments or from a cursor token. Args::fields declares
 * how each argument is read, and the same declarations read the arguments stored in a token.
 * Resume::read decodes and checks the token; search_of then takes either form, builds the property
 * filter and settles the stored arguments. What stored_arguments writes must therefore stay
 * readable through Args::fields, or the tool would refuse its own cursors.
 */
#include "tools/find_pages/arguments.hpp"

#include <algorithm>

#include "cursor.hpp"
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
          tool::property_field<&Args::property>("Page"),
          tool::property_value_field<&Args::value>(),
          tool::field<&Args::limit>(
              "limit", tool::property(tool::count_schema(),
                                      "Page size: most pages per call (default: 200, max: 1000)",
                                      {{"default", 200}})),
          tool::field<&Args::format, output_format::kListFormatWords>(
              "format", tool::property(tool::nullable(output_format::list_format_schema()),
                                       "json (default), or toon text: a list's keys once, not on "
                                       "every row")),
          tool::cursor_field<&Args::cursor>(),
      });
  return declared;
}

// A limit of 5000 gives 1000 and one of 200 stays 200; the field itself keeps the value as read.
std::uint64_t Args::page_size() const {
  return std::min(limit, kMostPerPage);
}

// Absent arguments are left out rather than written as null, and the cursor is left out because
// Resume::read refuses stored arguments that hold one.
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
    // Each kind keeps its JSON type, so the text "5" and the number 5 stay different values when a
    // cursor is read back.
    struct Visitor {
      json::value operator()(const args::Scalar::Text& t) const { return json::value(t.text); }
      json::value operator()(const args::Scalar::Number& n) const { return json::value(n.number); }
      json::value operator()(const args::Scalar::Flag& f) const { return json::value(f.flag); }
    };
    stored.emplace("value", std::visit(Visitor{}, args.value->kind));
  }
  // Written even when the call gave no limit, so later pages keep the size of the first.
  stored.emplace("limit", args.page_size());
  if (args.format) {
    // The enum's value is the index into the words, so both must keep the same order.
    stored.emplace("format",
                   output_format::kListFormatWords[static_cast<std::size_t>(*args.format)]);
  }
  return stored;
}

Result<Resume, errors::ToolError> Resume::read(std::string_view token) {
  QM_TRY(cursor::Cursor decoded, cursor::decode(token, kTool));
  QM_TRY(const cursor::Position::Index index,
         cursor::position_as<cursor::Position::Index>(decoded, token, kTool,
                                                      "its position is not one page"));
  QM_TRY(cursor::Anchor::Text anchor, cursor::anchor_as<cursor::Anchor::Text>(
                                          decoded, token, kTool, "its last page is not a name"));
  // The token is outside input like any argument: its stored arguments are read with the same
  // schema, and one that could not come from this tool is refused whole.
  constexpr std::string_view kNotOurs = "its arguments are not ones this tool takes";
  // Checked apart from the parsing, which would accept "cursor" as a declared field.
  if (decoded.args.contains("cursor")) return err(cursor::invalid(token, kTool, kNotOurs));
  auto args = tool::parse_args<Args>(&decoded.args);
  if (!args.ok()) return err(cursor::invalid(token, kTool, kNotOurs));
  // The stored object is moved out only now, after parse_args has read it.
  return Resume{std::move(args).value(), std::move(decoded.args), index.at,
                std::move(anchor),       decoded.snapshot,        std::string(token)};
}

Result<Search, errors::ToolError> search_of(std::variant<Args, Resume> call) {
  Search search;
  if (Resume* resume = std::get_if<Resume>(&call)) {
    // Copied before the move below empties the resume; search.args and search.resume->args then
    // hold the same arguments.
    search.args = resume->args;
    search.resume = std::move(*resume);
  } else {
    search.args = std::move(std::get<Args>(call));
  }
  auto filter = property::property_filter(search.args.property, search.args.value);
  // A fresh call gets the filter's own error; with a cursor the client never typed these
  // arguments, so the token is blamed instead.
  if (!filter.ok()) {
    if (!search.resume) return err(std::move(filter).error());
    return err(cursor::invalid(search.resume->token, kTool,
                               "its arguments are not a search this tool makes"));
  }
  search.filter = std::move(filter).value();
  // A cursor's object is carried on as it came, not rebuilt from the parsed arguments.
  search.stored = search.resume ? search.resume->stored : stored_arguments(search.args);
  return search;
}

}  // namespace quillmap::tools::find_pages
