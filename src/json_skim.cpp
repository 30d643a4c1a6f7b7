#include "json_skim.hpp"

#include <algorithm>
#include <cstring>

namespace quillmap::json_skim {

void Skimmer::begin(std::string_view text, std::size_t max_depth) {
  p_ = text.data();
  end_ = text.data() + text.size();
  depth_left_ = std::min(max_depth, kDeepest);
  plain_ = nullptr;
  open_keys_.cut(0);
  if (orders_.empty()) {
    orders_.reserve(kOrders);
    orders_.emplace_back();
    orders_.back().child = kNoOrder;
    orders_.back().sibling = kNoOrder;
  }
}

bool Skimmer::skim(std::string_view text, std::size_t max_depth, std::string_view nested_key,
                   const key_set::KeySet& keys, Skimmed& out) {
  begin(text, max_depth);
  nested_key_ = nested_key;
  keys_ = &keys;
  out_ = &out;
  out.nodes = 1;
  out.members.clear();
  if (p_ == end_ || *p_ != '{') return false;
  return object<false>(true, true) && p_ == end_;
}

// Notes where the value or key that began at `open` ended, at `p_`, when a text `plain` reads
// notes them.
template <bool kNotes>
void Skimmer::ends(const char* open) {
  if constexpr (kNotes) {
    ends_[static_cast<std::size_t>(open - plain_)] = static_cast<std::uint32_t>(p_ - plain_);
  }
}

bool Skimmer::plain(std::string_view text, std::size_t max_depth) {
  begin(text, max_depth);
  nested_key_ = {};
  keys_ = nullptr;
  out_ = &unused_;
  if (p_ == end_ || (*p_ != '{' && *p_ != '[')) return false;
  plain_ = p_;
  if (ends_.size() < text.size()) ends_.resize(text.size());
  const bool passed = value<true>(false) && p_ == end_;
  plain_ = passed ? text.data() : nullptr;
  return passed;
}

template <bool kNotes>
bool Skimmer::value(bool node) {
  if (p_ == end_) return false;
  switch (*p_) {
    case '{':
      // A walk that notes where values end takes the general way, which notes them.
      if constexpr (!kNotes) {
        if (entity_ref()) return true;
      }
      return object<kNotes>(node, false);
    case '[':
      return array<kNotes>(false);
    case '"':
      return string<kNotes>();
    case 't':
      return literal<kNotes>("true");
    case 'f':
      return literal<kNotes>("false");
    case 'n':
      return literal<kNotes>("null");
    default:
      return number<kNotes>();
  }
}

// Whether an object of "id" alone, a whole number, begins at p_, which is then left past it:
// Logseq refers to an entity so in every block, several times. It is checked as object() and
// number() check it, at once; anything else is left to them.
bool Skimmer::entity_ref() {
  constexpr std::string_view kOpen = "{\"id\":";
  if (depth_left_ == 0 || end_ - p_ < static_cast<std::ptrdiff_t>(kOpen.size()) + 2 ||
      std::memcmp(p_, kOpen.data(), kOpen.size()) != 0) {
    return false;
  }
  const char* const open = p_;
  p_ += kOpen.size();
  // The number read as number() reads one, without a sign.
  if (*p_ != '-' && number<false>() && p_ != end_ && *p_ == '}') {
    ++p_;
    return true;
  }
  p_ = open;
  return false;
}

// The key learnt to follow `order` that the text gives next, or kNoOrder. At most one can be:
// no key learnt holds a quote. The one found is then tried first, as objects of one shape mostly
// come one after another.
inline std::uint32_t Skimmer::known_key(std::uint32_t order) {
  const std::ptrdiff_t left = end_ - p_;
  const bool words = left >= static_cast<std::ptrdiff_t>(Order::kInWords);
  std::uint64_t at[2] = {};
  if (words) std::memcpy(at, p_, sizeof at);
  std::uint32_t before = kNoOrder;
  for (std::uint32_t next = orders_[order].child; next != kNoOrder;
       before = next, next = orders_[next].sibling) {
    Order& o = orders_[next];
    const bool found =
        words
            ? (((at[0] ^ o.words[0]) & o.masks[0]) | ((at[1] ^ o.words[1]) & o.masks[1])) == 0 &&
                  (o.size <= Order::kInWords ||
                   (left >= static_cast<std::ptrdiff_t>(o.size) &&
                    std::memcmp(p_ + Order::kInWords, o.bytes + Order::kInWords,
                                o.size - Order::kInWords) == 0))
            : left >= static_cast<std::ptrdiff_t>(o.size) && std::memcmp(p_, o.bytes, o.size) == 0;
    if (!found) continue;
    if (before != kNoOrder) {
      orders_[before].sibling = o.sibling;
      o.sibling = orders_[order].child;
      orders_[order].child = next;
    }
    return next;
  }
  return kNoOrder;
}

template <bool kNotes>
bool Skimmer::object(bool node, bool top) {
  if (depth_left_ == 0) return false;
  --depth_left_;
  const char* const open = p_;
  ++p_;
  const std::size_t first = open_keys_.size();
  // A bit per print among the object's keys: a key is compared with the others only when one
  // with its bit came before it, which most keys are told apart by.
  std::uint64_t prints = 0;
  // The keys so far, while each went on a key order learnt; then kNoOrder, and each key is read
  // and kept in `open_keys_`.
  std::uint32_t order = 0;
  std::uint32_t last_known = 0;
  if (p_ != end_ && *p_ == '}') {
    ++p_;
    ++depth_left_;
    ends<kNotes>(open);
    return true;
  }
  while (true) {
    std::string_view key;
    const std::uint32_t known = order != kNoOrder ? known_key(order) : kNoOrder;
    if (known != kNoOrder) {
      order = known;
      key = orders_[known].key();
      const char* const quote = p_;
      p_ += orders_[known].size - 1;  // up to the colon
      ends<kNotes>(quote);
      ++p_;
    } else {
      if (order != kNoOrder) {
        recall(order, prints);
        last_known = order;
        order = kNoOrder;
      }
      if (p_ == end_ || *p_ != '"') return false;
      const char* key_start = p_ + 1;
      if (!string<kNotes>()) return false;
      key = std::string_view(key_start, static_cast<std::size_t>(p_ - 1 - key_start));
      const std::uint64_t print = key_set::key_print(key, true, end_);
      const std::uint64_t bit = key_set::print_bit(print);
      if ((prints & bit) != 0 && !new_key(first, key, print)) return false;
      prints |= bit;
      open_keys_.push({key, print});
      if (p_ == end_ || *p_ != ':') return false;
      ++p_;
    }
    const char* value_start = p_;
    // The key of nested nodes is never written with an escape, so its raw text tells it.
    if (node && p_ != end_ && *p_ == '[' && key == nested_key_) {
      if (!array<kNotes>(true)) return false;
    } else if (!value<kNotes>(false)) {
      return false;
    }
    if (top) {
      if (keys_ != nullptr && keys_->find(key) != key_set::KeySet::kNone) {
        out_->members.push_back({key, {value_start, static_cast<std::size_t>(p_ - value_start)}});
      }
    }
    if (p_ == end_) return false;
    if (*p_ == ',') {
      ++p_;
      continue;
    }
    if (*p_ != '}') return false;
    ++p_;
    break;
  }
  if (order == kNoOrder) learn(last_known, first);
  open_keys_.cut(first);
  ++depth_left_;
  ends<kNotes>(open);
  return true;
}

// Keeps the keys on the way to `order` as keys read, so that the object's next keys are
// compared with them.
void Skimmer::recall(std::uint32_t order, std::uint64_t& prints) {
  const std::size_t from = open_keys_.size();
  for (std::uint32_t o = order; o != 0; o = orders_[o].parent) {
    open_keys_.push({orders_[o].key(), orders_[o].print});
    prints |= key_set::print_bit(orders_[o].print);
  }
  for (std::size_t i = from, j = open_keys_.size(); i + 1 < j; ++i, --j) {
    std::swap(open_keys_[i], open_keys_[j - 1]);
  }
}

// Learns the keys read of an object that went on the order `order` up to them, as far as they
// are short and plain and room is left.
void Skimmer::learn(std::uint32_t order, std::size_t first) {
  std::size_t depth = 0;
  for (std::uint32_t o = order; o != 0; o = orders_[o].parent) ++depth;
  for (std::size_t i = first + depth; i < open_keys_.size(); ++i) {
    const Key& read = open_keys_[i];
    if (orders_.size() == kOrders || read.key.size() + 3 > Order::kLongest ||
        read.key.find('\\') != std::string_view::npos) {
      return;
    }
    Order o;
    o.size = static_cast<std::uint32_t>(read.key.size() + 3);
    o.bytes[0] = '"';
    std::memcpy(o.bytes + 1, read.key.data(), read.key.size());
    o.bytes[o.size - 2] = '"';
    o.bytes[o.size - 1] = ':';
    std::memcpy(o.words, o.bytes, sizeof o.words);
    for (std::uint32_t b = 0; b < std::min<std::uint32_t>(o.size, Order::kInWords); ++b)
      o.masks[b / 8] |= std::uint64_t{0xFF} << (8 * (b % 8));
    o.print = read.print;
    o.parent = order;
    o.child = kNoOrder;
    o.sibling = orders_[order].child;
    orders_[order].child = static_cast<std::uint32_t>(orders_.size());
    order = static_cast<std::uint32_t>(orders_.size());
    orders_.push_back(o);
  }
}

// Keys are compared as written: json::write writes each text one way only.
bool Skimmer::new_key(std::size_t first, std::string_view key, std::uint64_t print) const {
  for (std::size_t i = first; i < open_keys_.size(); ++i) {
    if (open_keys_[i].print == print && open_keys_[i].key == key) {
      return false;
    }
  }
  return true;
}

template <bool kNotes>
bool Skimmer::array(bool nested) {
  if (depth_left_ == 0) return false;
  --depth_left_;
  const char* const open = p_;
  ++p_;
  if (p_ != end_ && *p_ == ']') {
    ++p_;
    ++depth_left_;
    ends<kNotes>(open);
    return true;
  }
  while (true) {
    if (nested) ++out_->nodes;
    if (!value<kNotes>(nested)) return false;
    if (p_ == end_) return false;
    if (*p_ == ',') {
      ++p_;
      continue;
    }
    if (*p_ != ']') return false;
    ++p_;
    break;
  }
  ++depth_left_;
  ends<kNotes>(open);
  return true;
}

template <bool kNotes>
bool Skimmer::string() {
  const char* const open = p_;
  ++p_;
  while (true) {
    p_ = past_string_run(p_, end_);
    if (p_ == end_) return false;
    const char c = *p_;
    if (c == '"') {
      ++p_;
      ends<kNotes>(open);
      return true;
    }
    if (c != '\\' || end_ - p_ < 2) return false;
    escaped_ = true;
    switch (p_[1]) {
      case '"':
      case '\\':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        p_ += 2;
        break;
      default:
        return false;
    }
  }
}

template <bool kNotes>
bool Skimmer::number() {
  const char* const open = p_;
  const bool negative = *p_ == '-';
  if (negative) ++p_;
  const char* digits = p_;
  p_ = read_digits(p_, end_).past;
  const auto count = p_ - digits;
  if (count == 0 || count > 18) return false;
  // A leading zero is 0 alone, and -0 is written as 0.
  if (*digits == '0' && (count > 1 || negative)) return false;
  if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E')) return false;
  ends<kNotes>(open);
  return true;
}

template <bool kNotes>
bool Skimmer::literal(std::string_view word) {
  if (static_cast<std::size_t>(end_ - p_) < word.size() ||
      std::memcmp(p_, word.data(), word.size()) != 0) {
    return false;
  }
  const char* const open = p_;
  p_ += word.size();
  ends<kNotes>(open);
  return true;
}

boost::json::value Skimmer::build(const Skimmed& skimmed, boost::json::storage_ptr storage) {
  stack_.reset(std::move(storage));
  for (const Member& member : skimmed.members) {
    stack_.push_key(member.key);
    p_ = member.value.data();
    end_ = p_ + member.value.size();
    build_value();
  }
  stack_.push_object(skimmed.members.size());
  return stack_.release();
}

boost::json::value Skimmer::build(std::string_view text, boost::json::storage_ptr storage) {
  stack_.reset(std::move(storage));
  p_ = text.data();
  end_ = p_ + text.size();
  build_value();
  return stack_.release();
}

// Builds the value at p_, which skim took: no check is made again.
void Skimmer::build_value() {
  switch (*p_) {
    case '{':
    case '[': {
      const bool object = *p_ == '{';
      const char close = object ? '}' : ']';
      ++p_;
      std::size_t n = 0;
      while (*p_ != close) {
        if (object) {
          build_string(true);
          ++p_;  // the colon
        }
        build_value();
        ++n;
        if (*p_ == ',') ++p_;
      }
      ++p_;
      if (object) {
        stack_.push_object(n);
      } else {
        stack_.push_array(n);
      }
      return;
    }
    case '"':
      build_string(false);
      return;
    case 't':
      p_ += 4;
      stack_.push_bool(true);
      return;
    case 'f':
      p_ += 5;
      stack_.push_bool(false);
      return;
    case 'n':
      p_ += 4;
      stack_.push_null();
      return;
    default: {
      // A whole number of at most 18 digits, which an int64 holds.
      const bool negative = *p_ == '-';
      if (negative) ++p_;
      const Digits digits = read_digits(p_, end_);
      p_ = digits.past;
      const auto n = static_cast<std::int64_t>(digits.value);
      stack_.push_int64(negative ? -n : n);
      return;
    }
  }
}

// Builds the string or key at p_, its escapes read.
void Skimmer::build_string(bool key) {
  const char* const start = p_ + 1;
  escaped_ = false;
  string<false>();
  std::string_view text(start, static_cast<std::size_t>(p_ - 1 - start));
  if (escaped_) [[unlikely]] {
    // Each run before an escape goes on the stack as a part, then the escaped byte.
    for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\')) {
      stack_.push_chars(text.substr(0, at));
      constexpr std::string_view kFrom = "\"\\bfnrt";
      constexpr std::string_view kTo = "\"\\\b\f\n\r\t";
      const char escaped = kTo[kFrom.find(text[at + 1])];
      stack_.push_chars({&escaped, 1});
      text.remove_prefix(at + 2);
    }
  }
  if (key) {
    stack_.push_key(text);
  } else {
    stack_.push_string(text);
  }
}

}  // namespace quillmap::json_skim
