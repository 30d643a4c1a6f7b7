#include "order.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "text.hpp"

namespace quillmap::order {
namespace {

// The characters of a text's lower-case mapping, one character's mapping at a time, so a
// comparison stops at the first difference without lower-casing the rest.
class LowerChars {
 public:
  explicit LowerChars(std::string_view text) : text_(text) {}

  std::optional<char32_t> next() {
    while (pending_at_ == pending_.size()) {
      if (pos_ >= text_.size()) return std::nullopt;
      const char32_t c = text::next_code_point(text_, pos_);
      if (c < 0x80) return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
      pending_ = text::lower_mapping(c);
      pending_at_ = 0;
    }
    return pending_[pending_at_++];
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::u32string pending_;
  std::size_t pending_at_ = 0;
};

}  // namespace

std::strong_ordering by_name(std::string_view a, std::string_view b) {
  LowerChars left(a);
  LowerChars right(b);
  while (true) {
    const auto l = left.next();
    const auto r = right.next();
    if (!l || !r) {
      if (l || r) return l ? std::strong_ordering::greater : std::strong_ordering::less;
      break;
    }
    if (*l != *r) return *l <=> *r;
  }
  // UTF-8 byte order is code-point order.
  return a <=> b;
}

std::string sort_key(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  LowerChars chars(name);
  while (const auto c = chars.next()) {
    if (*c < 0x80) {
      key += static_cast<char>(*c);
    } else {
      text::append_utf8(key, *c);
    }
  }
  return key;
}

std::vector<std::size_t> sorted_by_name(std::span<const std::string_view> names) {
  struct Keyed {
    std::string key;
    std::string_view name;
    std::size_t index;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) keyed.push_back({sort_key(names[i]), names[i], i});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    const int by_key = a.key.compare(b.key);
    return by_key != 0 ? by_key < 0 : a.name < b.name;
  });
  std::vector<std::size_t> order;
  order.reserve(keyed.size());
  for (const Keyed& k : keyed) order.push_back(k.index);
  return order;
}

}  // namespace quillmap::order
