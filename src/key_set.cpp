/*
 * Files each name's position as a bit under its length, so a lookup compares few names.
 */
#include "key_set.hpp"

#include <cassert>

namespace quillmap::key_set {

KeySet::KeySet(std::span<const std::string_view> keys) : keys_(keys) {
  assert(keys.size() <= kMaxKeys);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    by_size_[std::min(keys[i].size(), kLongest)] |= std::uint32_t{1} << i;
  }
}

}  // namespace quillmap::key_set
