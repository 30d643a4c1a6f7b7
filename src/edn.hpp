// Values that go into Datalog queries and how they are written as EDN, and the checked values
// made from a caller's input (journal days, block uuids) with the error of a value that fails.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace quillmap::edn {

/// A rejected entity id, journal day or block uuid.
struct InvalidValue {
  struct JournalDay {
    std::string digits;  // year padded to 4 digits, then month and day padded to 2
  };
  struct EntityId {
    std::int64_t id;
  };
  struct BlockUuid {
    std::string text;  // exactly as it was passed in
  };
  std::variant<JournalDay, EntityId, BlockUuid> kind;

  std::string text() const;
};

}  // namespace quillmap::edn
