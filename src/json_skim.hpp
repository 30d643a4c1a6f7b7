// Skimming a list element that a reader keeps as its text only: checking it as the parser would,
// counting its nodes and finding a few of its members, without building anything. Only the
// plainest texts are skimmed, those json::write writes byte for byte and that the parser reads
// with no choice to make; the skimmer refuses any other, which the parser then reads as always.
// A long answer read mostly as texts costs a few instructions per byte instead of a parse.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "key_set.hpp"

namespace quillmap::json_skim {

/// Objects and lists nest this deep at most in a skimmed text: deeper ones are left to the
/// parser, so that the skimmer's recursion stays shallow.
inline constexpr std::size_t kDeepest = 64;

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

 private:
  bool value(bool node);
  bool object(bool node, bool top);
  bool array(bool nested);
  bool string();
  bool number();
  bool literal(std::string_view word);
  bool new_key(std::size_t first, std::string_view key, std::uint64_t print) const;

  const char* p_ = nullptr;
  const char* end_ = nullptr;
  std::size_t depth_left_ = 0;
  std::string_view nested_key_;
  const key_set::KeySet* keys_ = nullptr;
  Skimmed* out_ = nullptr;
  struct Key {
    std::string_view key;
    std::uint64_t print = 0;
  };
  std::vector<Key> open_keys_;  // of the objects open, outermost first
};

}  // namespace quillmap::json_skim
