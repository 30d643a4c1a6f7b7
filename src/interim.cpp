/*
 * Builds the JSON schemas of two argument types, a new object on each call.
 */
#include "interim.hpp"

namespace quillmap::dates {

json::object date_preset_schema() {
  // The words keep the order of DatePreset's enumerators, one for each.
  return {{"type", "string"},
          {"enum",
           {"today", "yesterday", "this_week", "last_week", "this_month", "last_month", "this_year",
            "year_to_date"}},
          {"description", "A named period (`DatePreset`)."}};
}

}  // namespace quillmap::dates

namespace quillmap::args {

json::object scalar_schema() {
  // One branch for each alternative of Scalar, in the variant's order.
  return {{"anyOf", json::array{json::object{{"type", "string"}},
                                json::object{{"type", "number"}, {"format", "double"}},
                                json::object{{"type", "boolean"}}}}};
}

}  // namespace quillmap::args
