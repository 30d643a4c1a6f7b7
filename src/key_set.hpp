// The few member names that a reader of objects knows, looked up for every key of every object
// it reads: a record finds the member a key fills, and the block search tells the members of a
// block that its slim form shows from the rest. A large answer has hundreds of thousands of keys,
// most of which differ from every known name in length, so the names are grouped by length
// before any is compared.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

namespace quillmap::key_set {

namespace detail {
template <class Word>
Word load(const char* at) {
  Word word;
  std::memcpy(&word, at, sizeof word);
  return word;
}
}  // namespace detail

/// Whether the `n` bytes at `a` and at `b` are the same, compared a word at a time in place: a
/// call to compare a name of a few letters would cost more than the comparison.
[[gnu::always_inline]] inline bool same_bytes(const char* a, const char* b, std::size_t n) {
  if (n >= 8) {
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      if (detail::load<std::uint64_t>(a + i) != detail::load<std::uint64_t>(b + i)) return false;
    }
    return detail::load<std::uint64_t>(a + n - 8) == detail::load<std::uint64_t>(b + n - 8);
  }
  if (n >= 4) {
    return detail::load<std::uint32_t>(a) == detail::load<std::uint32_t>(b) &&
           detail::load<std::uint32_t>(a + n - 4) == detail::load<std::uint32_t>(b + n - 4);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

class KeySet {
 public:
  /// As many names as a record may have members.
  static constexpr std::size_t kMaxKeys = 32;
  /// What `find` answers for a key that is none of the names.
  static constexpr std::size_t kNone = kMaxKeys;

  /// No names: every key is unknown.
  KeySet() = default;
  /// The names `keys`, at most kMaxKeys, which must outlive the set; the first of equal names is
  /// the one found.
  explicit KeySet(std::span<const std::string_view> keys);

  /// The position of `key` among the names, or kNone. Kept inline wherever it is called: a call
  /// per key would cost as much as the lookup.
  [[gnu::always_inline]] std::size_t find(std::string_view key) const {
    std::uint32_t candidates = by_size_[std::min(key.size(), kLongest)];
    while (candidates != 0) {
      const auto i = static_cast<std::size_t>(std::countr_zero(candidates));
      candidates &= candidates - 1;
      const std::string_view name = keys_[i];
      if (name.size() == key.size() && same_bytes(name.data(), key.data(), key.size())) return i;
    }
    return kNone;
  }
  bool contains(std::string_view key) const { return find(key) != kNone; }

  bool empty() const { return keys_.empty(); }

 private:
  // Names this long or longer share the last group, which compares their lengths too.
  static constexpr std::size_t kLongest = 31;

  std::span<const std::string_view> keys_;
  // For each length, the positions of the names of that length, as bits.
  std::array<std::uint32_t, kLongest + 1> by_size_{};
};

}  // namespace quillmap::key_set
