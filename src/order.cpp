#include "order.hpp"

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

}  // namespace quillmap::order
