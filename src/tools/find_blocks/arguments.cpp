/*
 * Declares how the block search's arguments are read, writes them into the object that its cursors
 * carry, and turns a returned cursor back into arguments. A cursor's arguments go through the same
 * field declarations as a client's own, so the keys written by `stored_arguments` must stay the
 * names declared in `Args::fields`. Unknown fields are ignored, so a key renamed in one place
 * alone would drop its filter from later pages without an error.
 */
#include "tools/find_blocks/arguments.hpp"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "tool.hpp"

namespace quillmap::tools::find_blocks {

const tool::ArgFields<Args>& Args::fields() {
  // A local static: built on the first call and kept until the program ends, so the reference
  // handed out stays valid.
  static const tool::ArgFields<Args> declared(
      "The block search's arguments. Unknown fields are ignored, as in every tool (see "
      "`input_schema`).",
      {
          tool::field<&Args::text>(
              "text", tool::property(tool::nullable(tool::text_schema()),
                                     "Text to find in block content (case-insensitive, literal)")),
          tool::field<&Args::page>("page",
                                   tool::property(tool::nullable(tool::text_schema()),
                                                  "Only blocks on this page and its aliases (page "
                                                  "name, alias or ISO date)")),
          tool::field<&Args::links_to>(
              "links_to",
              tool::property(tool::nullable(tool::text_list_schema()),
                             "Only blocks that link to every one of these pages, under any of "
                             "their names: [[x]], #x and #[[x]] count, plain text does not (1 to "
                             "5 page names, aliases or ISO dates)",
                             {{"minItems", 1}, {"maxItems", 5}})),
          tool::property_field<&Args::property>("Block"),
          tool::property_value_field<&Args::value>(),
          tool::start_date_field<&Args::start_date>(),
          tool::end_date_field<&Args::end_date>(),
          tool::last_n_field<&Args::last_n>(
              "Only blocks on journal pages in the last N calendar days, today included (whole "
              "number, 1+)"),
          tool::preset_field<&Args::preset>(),
          tool::field<&Args::limit>(
              "limit", tool::property(tool::count_schema(),
                                      "Page size: most results per call (default: 100, max: 500)",
                                      {{"default", 100}})),
          tool::field<&Args::include_context>(
              "include_context", tool::property(tool::flag_schema(),
                                                "Include semantic context (page, references, tags)",
                                                {{"default", false}})),
          tool::slim_results_field<&Args::slim_results>(),
          tool::cursor_field<&Args::cursor>(),
      });
  return declared;
}

std::uint64_t Args::page_size() const {
  // Caps the upper end without an error: a limit of 900 gives pages of 500, and one of 20 stays
  // 20.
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
          // Each kind keeps its own JSON type, so the text "3", the number 3 and a flag stay apart
          // when the cursor is read back.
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
  // The days are stored even when the call gave `last_n` or `preset`. With `last_n` 7 on 10 March
  // 2024 the cursor says 20240304 to 20240310, so a page asked for after midnight still covers the
  // same days.
  if (period) {
    stored["start_date"] = period->first;
    stored["end_date"] = period->second;
  }
  // The capped size goes in, not the limit as given, and the flags are written even at their
  // defaults, so later pages don't depend on what the defaults are.
  stored["limit"] = args.page_size();
  stored["include_context"] = args.include_context;
  stored["slim_results"] = args.slim_results;
  return stored;
}

// Checks from the outside in: the token itself, then its position, its anchor and its arguments.
// The first that fails ends the read with an error.
Result<Resume, errors::ToolError> Resume::read(std::string_view token) {
  QM_TRY(cursor::Cursor decoded, cursor::decode(token, kToolName));
  QM_TRY(const cursor::Position::Index index,
         cursor::position_as<cursor::Position::Index>(decoded, token, kToolName,
                                                      "its position is not one hit"));
  QM_TRY(const cursor::Anchor::Id last_id,
         cursor::anchor_as<cursor::Anchor::Id>(decoded, token, kToolName,
                                               "its last hit is not a block id"));
  auto parsed = tool::parse_args<Args>(&decoded.args);
  // `stored_arguments` writes no "cursor", so a token whose arguments hold one is refused like one
  // whose arguments don't parse.
  if (!parsed.ok() || parsed->cursor) {
    return err(cursor::invalid(token, kToolName, "its arguments are not ones this tool takes"));
  }
  // `decoded` is moved from here, so its arguments have to be parsed before this line. The token
  // is copied because the view belongs to the caller.
  Resume resume{std::move(parsed).value(), std::move(decoded), std::string(token), 0, 0};
  resume.at = index.at;
  resume.last_id = last_id;
  return resume;
}

}  // namespace quillmap::tools::find_blocks
