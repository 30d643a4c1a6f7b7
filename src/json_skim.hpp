// Skimming a list element that a reader keeps as its text only: checking it as the parser would,
// counting its nodes and finding a few of its members, without building anything; or one that a
// reader reads from its text alone, whose parts are then found where the skim noted they end,
// without a walk over their bytes again. Only the plainest texts are skimmed, those json::write
// writes byte for byte and that the parser reads with no choice to make; the skimmer refuses any
// other, which the parser then reads as always. Its objects mostly give the same keys in the same
// order, so the key orders met are learnt: a key that goes on one of them is known by comparing
// its bytes, and is not read or compared with the object's other keys again. The members it
// finds are built from their texts, which it checked already, with no parser.
#pragma once

#include <algorithm>
#include <bit>
#include <boost/json/value.hpp>
#include <boost/json/value_stack.hpp>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "key_set.hpp"

namespace quillmap::json_skim {

/// Objects and lists nest this deep at most in a skimmed text: deeper ones are left to the
/// parser, so that the skimmer's recursion stays shallow.
inline constexpr std::size_t kDeepest = 64;

/// Where the run of a string's bytes that begins at `p` ends: at the first quote, backslash or
/// control character, or at `end`. Inline, as the readers of plain texts call it for every string.
[[gnu::always_inline]] inline const char* past_string_run(const char* p, const char* end) {
  while (p != end && *p != '"' && *p != '\\' && static_cast<unsigned char>(*p) >= 0x20) ++p;
  return p;
}

/// A run of ASCII digits: where it ends, and its value modulo 2^64 (exact up to 19 digits).
struct Digits {
  const char* past;
  std::uint64_t value;
};

namespace detail {
/// The number that the eight digits of `word` write, 0 to 9 in each byte, the first in the lowest
/// byte: pairs, then fours, then the eight are joined by three multiplications.
[[gnu::always_inline]] inline std::uint64_t eight_digits(std::uint64_t word) {
  constexpr std::uint64_t kLowOfEachFour = 0x000000FF000000FF;
  word = 10 * word + (word >> 8);
  return (((word & kLowOfEachFour) * (100 + (std::uint64_t{1000000} << 32))) +
          (((word >> 16) & kLowOfEachFour) * (1 + (std::uint64_t{10000} << 32)))) >>
         32;
}
inline constexpr std::uint64_t kPowersOfTen[9] = {1,      10,      100,      1000,     10000,
                                                  100000, 1000000, 10000000, 100000000};
}  // namespace detail

/// The run of ASCII digits that begins at `p`, ending at `end` at the latest. Most numbers are ids
/// and times of a few to thirteen digits: a word of eight bytes is tested, and its digits read,
/// at once.
[[gnu::always_inline]] inline Digits read_digits(const char* p, const char* end) {
  std::uint64_t n = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080;
    while (end - p >= 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, sizeof word);
      // A digit's byte becomes 0 to 9; the high bit is then set in each other byte, with no
      // carry from one byte into the next.
      const std::uint64_t value = word ^ 0x3030303030303030;
      const std::uint64_t others =
          (((value & ~kHighBits) + 0x7676767676767676) | value) & kHighBits;
      if (others == 0) {
        n = n * detail::kPowersOfTen[8] + detail::eight_digits(value);
        p += 8;
        continue;
      }
      const int count = std::countr_zero(others) / 8;
      // The digits go to the top of the word, below them zeros that lead the number.
      if (count != 0) {
        n = n * detail::kPowersOfTen[count] + detail::eight_digits(value << (64 - 8 * count));
      }
      return {p + count, n};
    }
  }
  for (; p != end && *p >= '0' && *p <= '9'; ++p) n = 10 * n + static_cast<std::uint64_t>(*p - '0');
  return {p, n};
}

/// A member of the skimmed object whose key the caller named.
struct Member {
  std::string_view key;
  std::string_view value;  // the value's text
};

/// What skimming an object found.
struct Skimmed {
  /// The object, and every item of a list held under the nested key by a node, counted: an
  /// object item of such a list is a node.
  std::uint64_t nodes = 0;
  /// The object's own members that the named keys find, in the text's order.
  std::vector<Member> members;
};

/// Skims object texts; its memory is reused from one text to the next.
class Skimmer {
 public:
  /// Skims `text`, which must be well-formed UTF-8: true when it is one JSON object, nothing
  /// around it, that json::write writes byte for byte and that nests at most `max_depth` levels
  /// (and kDeepest), the object itself counted; whose objects give no key twice; whose numbers are
  /// integers of at most 18 digits, none -0; and whose strings hold no escape but \" \\ \b \f \n \r
  /// \t. `nested_key` names the lists of nodes; `keys`, the members to find.
  bool skim(std::string_view text, std::size_t max_depth, std::string_view nested_key,
            const key_set::KeySet& keys, Skimmed& out);
  /// Whether `text`, well-formed UTF-8, is one list or object that `skim` would pass as plain,
  /// nothing found in it: its lists and objects may then be read with `for_each_member` and
  /// `for_each_item` until the next skim, without a walk over their bytes again.
  bool plain(std::string_view text, std::size_t max_depth);

  /// The length of the value that begins `text`, a part of the text `plain` passed last.
  std::size_t value_length(std::string_view text) const {
    const auto at = static_cast<std::size_t>(text.data() - plain_);
    return ends_[at] - at;
  }

  /// Calls `take(key, value)` with each member of `object`, an object's text within the text
  /// `plain` passed last, in order; false when `object` is no object. The key is as written,
  /// which in a plain text is its own text but for the escapes \" \\ \b \f \n \r \t.
  template <class Take>
  bool for_each_member(std::string_view object, Take take) const {
    if (object.empty() || object.front() != '{') return false;
    std::size_t at = 1;
    while (object[at] == '"') {
      const std::size_t key_length = value_length(object.substr(at));
      const std::string_view key = object.substr(at + 1, key_length - 2);
      at += key_length + 1;  // and the colon
      const std::size_t length = value_length(object.substr(at));
      take(key, object.substr(at, length));
      at += length;
      if (object[at] == ',') ++at;
    }
    return true;
  }

  /// Calls `take(item)` with each item of `list`, a list's text within the text `plain` passed
  /// last, in order; false when `list` is no list.
  template <class Take>
  bool for_each_item(std::string_view list, Take take) const {
    if (list.empty() || list.front() != '[') return false;
    std::size_t at = 1;
    while (list[at] != ']') {
      const std::size_t length = value_length(list.substr(at));
      take(list.substr(at, length));
      at += length;
      if (list[at] == ',') ++at;
    }
    return true;
  }

  /// The object of the members of `skimmed`, which `skim` found in a text it took, built in
  /// `storage` as the parser builds them from that text: the texts are known to be plain, so
  /// each is read in one pass and no parser is set up per member.
  boost::json::value build(const Skimmed& skimmed, boost::json::storage_ptr storage);
  /// The list or object `text` holds, built in `storage` as the parser builds it (a key given
  /// again keeps its first place and takes the later value). Nothing is checked: it must be well
  /// formed, without white space, its texts holding only the escapes `skim` takes and its numbers
  /// whole, of at most 18 digits.
  boost::json::value build(std::string_view text, boost::json::storage_ptr storage);

 private:
  void begin(std::string_view text, std::size_t max_depth);
  // Each walk notes where its values end (see `plain`) only with `kNotes`: one that does not
  // pays nothing for it.
  template <bool kNotes>
  bool value(bool node);
  template <bool kNotes>
  bool object(bool node, bool top);
  template <bool kNotes>
  bool array(bool nested);
  template <bool kNotes>
  bool string();
  template <bool kNotes>
  bool number();
  template <bool kNotes>
  bool literal(std::string_view word);
  bool entity_ref();
  void build_value();
  void build_string(bool key);
  bool new_key(std::size_t first, std::string_view key, std::uint64_t print) const;
  std::uint32_t known_key(std::uint32_t order);
  void recall(std::uint32_t order, std::uint64_t& prints);
  void learn(std::uint32_t order, std::size_t first);
  template <bool kNotes>
  void ends(const char* open);

  const char* p_ = nullptr;
  const char* end_ = nullptr;
  bool escaped_ = false;  // the strings read since it was cleared hold an escape
  std::size_t depth_left_ = 0;
  std::string_view nested_key_;
  const key_set::KeySet* keys_ = nullptr;
  Skimmed* out_ = nullptr;
  Skimmed unused_;  // what `plain` finds: nothing
  // Of the text `plain` passed last: where each value and key that begins at an offset ends.
  const char* plain_ = nullptr;
  std::vector<std::uint32_t> ends_;  // at the offset where each value or key begins
  struct Key {
    std::string_view key;
    std::uint64_t print = 0;
  };
  // A stack whose push, made for most keys of an object that goes on no key order learnt, is
  // inline: only growing its storage, which is kept from text to text, is a call.
  class KeyStack {
   public:
    void push(Key key) {
      if (size_ == keys_.size()) [[unlikely]]
        grow();
      keys_[size_++] = key;
    }
    std::size_t size() const { return size_; }
    // Drops the keys from `size` on.
    void cut(std::size_t size) { size_ = size; }
    Key& operator[](std::size_t i) { return keys_[i]; }
    const Key& operator[](std::size_t i) const { return keys_[i]; }

   private:
    [[gnu::noinline]] void grow() { keys_.resize(std::max<std::size_t>(32, 2 * keys_.size())); }

    std::vector<Key> keys_;
    std::size_t size_ = 0;
  };
  KeyStack open_keys_;  // of the objects open, outermost first

  // A key order learnt, as a tree: each node is a key that follows the keys on the way to it
  // from the root, which stands for none. The keys on any way down are distinct, being those of
  // an object read whole.
  struct Order {
    // Of `"key":`: most keys lie in two words, which compare them; the bytes past those are
    // compared as well for a longer one, such as "properties-text-values".
    static constexpr std::size_t kInWords = 16;
    static constexpr std::size_t kLongest = 32;
    char bytes[kLongest] = {};    // `"key":`
    std::uint64_t words[2] = {};  // its first bytes as words
    std::uint64_t masks[2] = {};  // of the words' bytes it holds
    std::uint64_t print = 0;      // key_set::key_print of the key
    std::uint32_t size = 0;       // of `"key":`
    std::uint32_t parent = 0;
    std::uint32_t child = 0;    // the first key learnt after it, or kNoOrder
    std::uint32_t sibling = 0;  // the next key learnt after its parent, or kNoOrder
    std::string_view key() const { return {bytes + 1, size - 3}; }
  };
  static constexpr std::uint32_t kNoOrder = 0xFFFFFFFF;
  // Enough for the few shapes of objects an answer holds; once full, no more is learnt.
  static constexpr std::size_t kOrders = 512;
  std::vector<Order> orders_;       // the root first; never moved once made, as keys view them
  boost::json::value_stack stack_;  // of the members built
};

}  // namespace quillmap::json_skim
