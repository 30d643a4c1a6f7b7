// A set of texts that remembers the order they were first inserted in: what one level of
// reference resolution still has to fetch, in the order it met it.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillmap::resolve_refs {

class OrderedSet {
 public:
  /// Adds the text at the end unless it is already held.
  void insert(std::string_view text);

  /// The texts in the order they were first inserted, each once.
  const std::vector<std::string>& items() const { return items_; }
  bool empty() const { return items_.empty(); }

 private:
  std::vector<std::string> items_;
  std::unordered_set<std::string> seen_;  // the same texts as items_
};

}  // namespace quillmap::resolve_refs
