#include "tools/find_blocks/arguments.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "tool.hpp"

namespace quillmap::tools::find_blocks {

json::object Args::root_schema() {
  json::object properties{
      {"text", tool::property(tool::nullable(tool::text_schema()),
                              "Text to find in block content (case-insensitive, literal)")},
      {"page",
       tool::property(tool::nullable(tool::text_schema()),
                      "Only blocks on this page and its aliases (page name, alias or ISO date)")},
      {"links_to",
       tool::property(tool::nullable(tool::text_list_schema()),
                      "Only blocks that link to every one of these pages, under any of their "
                      "names: [[x]], #x and #[[x]] count, plain text does not (1 to 5 page names, "
                      "aliases or ISO dates)",
                      {{"minItems", 1}, {"maxItems", 5}})},
      {"property", tool::property(tool::nullable(tool::text_schema()),
                                  "Block property to match (letters, digits, \"-\" and \"_\"; "
                                  "createdAt and created-at are equivalent). Needs value")},
      {"value", tool::property(args::scalar_schema(),
                               "Exact value of the property. A multi-value property matches if "
                               "any one value equals it. Needs property")},
      {"start_date",
       tool::property(tool::nullable(tool::float_schema()),
                      "Start date in YYYYMMDD format (e.g., 20251115). Needs end_date")},
      {"end_date",
       tool::property(tool::nullable(tool::float_schema()),
                      "End date in YYYYMMDD format (e.g., 20251120). Needs start_date")},
      {"last_n", tool::property(tool::nullable(tool::count_schema()),
                                "Only blocks on journal pages in the last N calendar days, today "
                                "included (whole number, 1+)",
                                {{"minimum", 1}})},
      {"preset", tool::property(tool::nullable(dates::date_preset_schema()),
                                "Named period in local time; weeks run Monday to Sunday")},
      {"limit", tool::property(tool::count_schema(),
                               "Page size: most results per call (default: 100, max: 500)",
                               {{"default", 100}})},
      {"include_context",
       tool::property(tool::flag_schema(), "Include semantic context (page, references, tags)",
                      {{"default", false}})},
      {"slim_results",
       tool::property(tool::flag_schema(), "Slim blocks (default). false returns full entities",
                      {{"default", true}})},
      {"cursor", tool::nullable(tool::CursorSchema::schema())},
  };
  return tool::args_root_schema(
      "The block search's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      std::move(properties));
}

Result<Args, args::ArgError> Args::read(args::Fields& fields) {
  Args out;
  while (auto name = fields.next_field()) {
    if (*name == "text") {
      QM_TRY(out.text, fields.next_text());
    } else if (*name == "page") {
      QM_TRY(out.page, fields.next_text());
    } else if (*name == "links_to") {
      QM_TRY(out.links_to, fields.next_text_list());
    } else if (*name == "property") {
      QM_TRY(out.property, fields.next_text());
    } else if (*name == "value") {
      QM_TRY(out.value, fields.next_scalar());
    } else if (*name == "start_date") {
      QM_TRY(out.start_date, fields.next_day());
    } else if (*name == "end_date") {
      QM_TRY(out.end_date, fields.next_day());
    } else if (*name == "last_n") {
      QM_TRY(out.last_n, fields.next_whole_number());
    } else if (*name == "preset") {
      QM_TRY(out.preset, fields.next_preset());
    } else if (*name == "limit") {
      QM_TRY(out.limit, fields.next_whole_number());
    } else if (*name == "include_context") {
      QM_TRY(out.include_context, fields.next_bool());
    } else if (*name == "slim_results") {
      QM_TRY(out.slim_results, fields.next_bool());
    } else {
      QM_TRY(out.cursor, fields.next_text());
    }
  }
  return out;
}

std::uint64_t Args::page_size() const {
  return std::min(limit, kMostPerPage);
}

json::object stored_arguments(const Args& args, const std::optional<Period>& period) {
  json::object stored;
  if (args.text) stored["text"] = *args.text;
  if (args.page) stored["page"] = *args.page;
  if (args.links_to) {
    json::array names;
    for (const std::string& name : *args.links_to) names.emplace_back(name);
    stored["links_to"] = std::move(names);
  }
  if (args.property) stored["property"] = *args.property;
  if (args.value) {
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, args::Scalar::Text>) {
            stored["value"] = v.text;
          } else if constexpr (std::is_same_v<V, args::Scalar::Number>) {
            stored["value"] = v.number;  // a float, so 3 comes back as 3.0: the value read
          } else {
            stored["value"] = v.flag;
          }
        },
        args.value->kind);
  }
  if (period) {
    stored["start_date"] = period->first;
    stored["end_date"] = period->second;
  }
  stored["limit"] = args.page_size();
  stored["include_context"] = args.include_context;
  stored["slim_results"] = args.slim_results;
  return stored;
}

Result<Resume, errors::ToolError> Resume::read(std::string_view token) {
  QM_TRY(cursor::Cursor decoded, cursor::decode(token, kToolName));
  const auto* index = std::get_if<cursor::Position::Index>(&decoded.position.kind);
  if (index == nullptr) {
    return err(cursor::invalid(token, kToolName,
                               "this is not a cursor of this tool: its position is not one hit"));
  }
  const auto* last_id = std::get_if<cursor::Anchor::Id>(&decoded.anchor.kind);
  if (last_id == nullptr) {
    return err(cursor::invalid(
        token, kToolName, "this is not a cursor of this tool: its last hit is not a block id"));
  }
  auto parsed = tool::parse_args<Args>(&decoded.args);
  if (!parsed.ok() || parsed->cursor) {
    return err(cursor::invalid(token, kToolName, "its arguments are not ones this tool takes"));
  }
  Resume resume{std::move(parsed).value(), std::move(decoded), std::string(token), 0, 0};
  resume.at = index->at;
  resume.last_id = *last_id;
  return resume;
}

}  // namespace quillmap::tools::find_blocks
