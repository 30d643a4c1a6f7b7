/*
 * Rewrites a call's arguments so that values given under an alias end up under the canonical name,
 * or reports two values that disagree. Lookups go to the caller's arguments while edits go to a
 * copy, so pointers to found values stay valid as the copy changes. given treats null as absent,
 * loosely_equal decides whether two spellings agree, and conflict words the error when they don't.
 */
#include "params.hpp"

#include <string>

namespace quillmap::params {
namespace {

// Equality as a caller means it: 1 and 1.0 are the same number, member order does not matter,
// but a number never equals a text.
bool loosely_equal(const json::value& a, const json::value& b) {
  // Numbers come first because 1 and 1.0 are of different kinds and would fail the kind test at
  // the end.
  if (a.is_number() && b.is_number()) return a.to_number<double>() == b.to_number<double>();
  if (a.is_array() && b.is_array()) {
    const json::array& x = a.get_array();
    const json::array& y = b.get_array();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (!loosely_equal(x[i], y[i])) return false;
    }
    return true;
  }
  if (a.is_object() && b.is_object()) {
    const json::object& x = a.get_object();
    const json::object& y = b.get_object();
    // Equal sizes plus a match for each member of x are enough: keys are unique within an object,
    // so y can't hold an extra one.
    if (x.size() != y.size()) return false;
    for (const auto& member : x) {
      const json::value* other = y.if_contains(member.key());
      if (other == nullptr || !loosely_equal(member.value(), *other)) return false;
    }
    return true;
  }
  return a.kind() == b.kind() && a == b;
}

const json::value* given(const json::object& arguments, std::string_view name) {
  const json::value* value = arguments.if_contains(name);
  return value != nullptr && !value->is_null() ? value : nullptr;
}

errors::ToolError conflict(std::string_view canonical, std::string_view given_name,
                           const json::value& given_value, std::string_view alias,
                           const json::value& alias_value) {
  const std::string given_json = json::write(given_value);
  return errors::ToolError::InvalidParameter{
      std::string(alias),
      json::write(alias_value),
      "the same value as '" + std::string(given_name) + "' (" + given_json +
          "), or only one of them. '" + std::string(alias) + "' is an alias of '" +
          std::string(canonical) + "'",
      std::string(canonical) + ": " + given_json,
  };
}

}  // namespace

Result<std::optional<json::object>, errors::ToolError> resolve_param_aliases(
    std::span<const ParamAlias> table, const std::optional<json::object>& arguments) {
  if (!arguments) return std::optional<json::object>();
  json::object folded = *arguments;
  for (const ParamAlias& row : table) {
    std::string_view given_name;
    const json::value* given_value = given(*arguments, row.name);
    if (given_value != nullptr) given_name = row.name;
    for (const std::string_view alias : row.aliases) {
      // Erasing moves the object's last member into the hole, as every object edit here does.
      folded.erase(alias);
      const json::value* alias_value = given(*arguments, alias);
      if (alias_value == nullptr) continue;
      if (given_value == nullptr) {
        // insert_or_assign also replaces a canonical member that holds null. From here on the
        // alias counts as the given value: with page missing, name "A" and a second alias "B", the
        // two aliases are compared and the error names the first.
        folded.insert_or_assign(row.name, *alias_value);
        given_name = alias;
        given_value = alias_value;
      } else if (!loosely_equal(*alias_value, *given_value)) {
        return err(conflict(row.name, given_name, *given_value, alias, *alias_value));
      }
    }
  }
  return std::optional(std::move(folded));
}

}  // namespace quillmap::params
