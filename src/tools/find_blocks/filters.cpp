/*
 * Turns a call's arguments into checked filters and puts filters and name notes into words and
 * JSON. `from_args` runs first and asks Logseq nothing, so it leaves the page and link names
 * unresolved; `scoped` then adds their ids and notes once they are looked up. `describe` needs the
 * scoped filters, since before that it would leave out the page and the links.
 */
#include "tools/find_blocks/filters.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "period.hpp"
#include "text.hpp"

namespace quillmap::tools::find_blocks {

namespace scope {

std::optional<json::value> Notes::resolved_from_value() const {
  if (resolved_from.empty()) return std::nullopt;
  json::array notes;
  for (const FromNote& note : resolved_from) {
    json::object out;
    out["name"] = note.name;
    out["matchedBy"] = resolve::matched_by(note.match_kind);
    out["resolvedTo"] = note.resolved_to;
    notes.emplace_back(std::move(out));
  }
  return json::value(std::move(notes));
}

std::optional<json::value> Notes::resolved_aliases_value() const {
  if (resolved_aliases.empty()) return std::nullopt;
  json::object groups;
  for (const AliasNote& note : resolved_aliases) {
    json::array names;
    for (const std::string& name : note.aliases) names.emplace_back(name);
    // Groups are keyed by page, so a second note for the same page would replace the first;
    // `resolve_scope` adds one note per page.
    groups[note.page] = std::move(names);
  }
  return json::value(std::move(groups));
}

Result<std::vector<std::uint64_t>, errors::ToolError> ids_of(const resolve::alias::AliasSet& set,
                                                             std::string_view name) {
  QM_TRY(std::vector<std::uint64_t> ids, set.ids());
  // Refusing an empty group here upholds the rule that the ids of a `NamedIds` are never empty.
  if (ids.empty()) {
    return err(errors::ToolError::Message{"The page \"" + std::string(name) +
                                          "\" has no id, so blocks can't be matched to it."});
  }
  return ids;
}

}  // namespace scope

Result<Filters, errors::ToolError> Filters::from_args(const Args& args, dates::CalendarDate today) {
  if (args.page && text::is_blank(*args.page)) {
    return err(scope::blank_page("page", *args.page, "page: \"project atlas\""));
  }
  if (args.links_to) {
    for (const std::string& name : *args.links_to) {
      if (text::is_blank(name))
        return err(scope::blank_page("links_to", name, "links_to: [\"alice\"]"));
    }
  }
  Filters filters;
  QM_TRY(filters.property, property::property_filter(args.property, args.value));
  // A count of days past what 32 bits hold is still far too long: the period check refuses it.
  std::optional<std::uint32_t> last_n;
  if (args.last_n) {
    // The cap has to come before the cast: 4294967299 cast directly would wrap to 3 and search
    // three days instead of being refused.
    last_n = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(*args.last_n, std::numeric_limits<std::uint32_t>::max()));
  }
  QM_TRY(filters.period,
         period::resolve_period({args.start_date, args.end_date, last_n, args.preset}, today));
  // Text that isn't empty is filter enough, so the check below is skipped. It is kept untrimmed.
  // Empty text leaves `filters.text` unset and doesn't fail a call that has another filter.
  if (args.text && !args.text->empty()) {
    filters.text = *args.text;
    return filters;
  }
  // Looks at the page and links in `args`, because those in `filters` stay empty until `scoped`
  // fills them.
  if (!filters.property && !args.page && !args.links_to && !filters.period) {
    return err(errors::ToolError::InvalidParameter{
        "filters", args.text ? "none given: text is empty, so it filters nothing" : "none given",
        "At least one of: text, page, links_to, property with value, or a period (start_date "
        "with end_date, last_n or preset)",
        "text: \"importer\", or links_to: [\"alice\"], or property: \"status\" with value: "
        "\"doing\", or last_n: 7"});
  }
  return filters;
}

Filters Filters::scoped(Filters filters, Scope scope) {
  filters.page = std::move(scope.page);
  filters.links = std::move(scope.links);
  filters.notes = std::move(scope.notes);
  return filters;
}

// Joins one phrase per filter, and one per link, in a fixed order. The page "Atlas" with a period
// gives: sit on the page "Atlas" and sit on journal pages from 20240301 to 20240307. Without
// filters the result is empty.
std::string Filters::describe() const {
  std::vector<std::string> phrases;
  if (text) phrases.push_back("contain " + json::quote(*text));
  if (page) phrases.push_back("sit on the page " + json::quote(page->name));
  for (const scope::NamedIds& link : links) phrases.push_back("link to " + json::quote(link.name));
  if (property) phrases.push_back("have the property " + json::quote(property->key.normalized()));
  if (period) {
    phrases.push_back("sit on journal pages from " + std::to_string(period->first) + " to " +
                      std::to_string(period->second));
  }
  std::string out;
  for (std::size_t i = 0; i < phrases.size(); ++i) {
    if (i > 0) out += " and ";
    out += phrases[i];
  }
  return out;
}

}  // namespace quillmap::tools::find_blocks
