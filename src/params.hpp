// Parameter aliases: near-miss argument names that assistants often use ("name" for "page") are
// folded onto the canonical name before a tool reads its arguments, so the readers only ever see
// canonical names. The aliases are in no input schema.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "errors.hpp"
#include "json.hpp"
#include "result.hpp"

namespace quillmap::params {

/// One row of an alias table: a canonical parameter name and its aliases, in the order they are
/// tried.
struct ParamAlias {
  std::string_view name;
  std::span<const std::string_view> aliases;
};

/// A copy of the arguments with every alias folded onto its canonical name (none when there are
/// no arguments). An alias given alone takes the canonical name; given beside its canonical name
/// or another of its aliases it must carry the same value (numbers compared as doubles, arrays
/// and objects member by member), or the call fails with an invalid-parameter error naming both
/// values. A null member counts as not given, and an alias holding null is simply dropped.
Result<std::optional<json::object>, errors::ToolError> resolve_param_aliases(
    std::span<const ParamAlias> table, const std::optional<json::object>& arguments);

}  // namespace quillmap::params
