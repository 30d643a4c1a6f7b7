// Stand-ins for the named-period and scalar argument types and their schemas, which the dates and
// args modules own. The tools' argument records need them now; once those modules provide them,
// this pair is deleted and its users include "dates.hpp" and "args.hpp" instead.
#pragma once

#include <string>
#include <variant>

#include "json.hpp"

namespace quillmap::dates {

/// A named period.
enum class DatePreset {
  Today,
  Yesterday,
  ThisWeek,
  LastWeek,
  ThisMonth,
  LastMonth,
  ThisYear,
  YearToDate
};

/// {"type":"string","enum":[the eight words],"description":"A named period (`DatePreset`)."}
json::object date_preset_schema();

}  // namespace quillmap::dates

namespace quillmap::args {

/// A parameter value that may be a text, a number or a boolean.
using Scalar = std::variant<std::string, double, bool>;

/// {"anyOf":[{"type":"string"},{"type":"number","format":"double"},{"type":"boolean"}]}
json::object scalar_schema();

}  // namespace quillmap::args
