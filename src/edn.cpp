#include "edn.hpp"

#include "json.hpp"

namespace quillmap::edn {

std::string InvalidValue::text() const {
  struct Visitor {
    std::string operator()(const JournalDay& v) const {
      return "Invalid journal day: " + v.digits + " (expected a calendar date as YYYYMMDD)";
    }
    std::string operator()(const EntityId& v) const {
      return "Invalid entity id: " + std::to_string(v.id) + " (expected a positive integer)";
    }
    std::string operator()(const BlockUuid& v) const {
      return "Invalid block uuid: " + json::quote(v.text) + " (expected 8-4-4-4-12 hex digits)";
    }
  };
  return std::visit(Visitor{}, kind);
}

}  // namespace quillmap::edn
