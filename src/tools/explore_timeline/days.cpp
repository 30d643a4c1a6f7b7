#include "tools/explore_timeline/days.hpp"

#include "tool.hpp"

namespace quillmap::tools::explore_timeline::days {

json::object group_by_schema() {
  json::object schema = tool::words_schema(kGroupByWords);
  schema.emplace("description", "The periods entries are grouped into.");
  return schema;
}

}  // namespace quillmap::tools::explore_timeline::days
