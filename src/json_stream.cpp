#include "json_stream.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parser.hpp>
#include <boost/json/value_stack.hpp>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <type_traits>
#include <utility>

#include "json_records.hpp"
#include "json_rows.hpp"
#include "json_scan.hpp"
#include "json_skim.hpp"
#include "json_surrogates.hpp"
#include "key_set.hpp"

namespace quillmap::json_stream {
namespace {

using json::ParseError;
using json::value;

constexpr std::string_view kBlank = " \t\n\r";

// A number with a fraction or an exponent as the double nearest to its text, or nothing when it
// lies beyond the largest double. Boost's own conversion can be a few units off in the last place
// (3e23 reads as 2.9999999999999997e23, 1.917377330098547e208 as a neighbour whose shortest text
// reads as yet another, and the largest double's shortest text as infinity), which would make
// the writer's shortest digits no longer read back as the same number.
std::optional<double> nearest_double(std::string_view number, double approximate) {
  double d = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), d);
  if (error == std::errc() && end == number.data() + number.size()) return d;
  // Out of range both ways: a number too close to zero for any double reads as zero (Boost's
  // reading of it is tiny), one too large is refused.
  if (error == std::errc::result_out_of_range && std::fabs(approximate) < 1) {
    return number.starts_with('-') ? -0.0 : 0.0;
  }
  return std::nullopt;
}

// The text json::write writes of a list element, written as the parser reads the element, for a
// sink that keeps elements as texts when the answer's own bytes are not that text: that spares it
// a second walk over each. A string read straight from the input holds nothing to escape and is
// copied as it came. An object that gives a key twice is written with it twice (see RepeatedKeys).
class ElementWriter {
 public:
  void begin() {
    at_ = 0;
    part_.clear();
    after_key_ = false;
    parted_ = false;
    depth_ = 0;
    has_item_.resize(1);
    has_item_[0] = false;
  }
  void open(char bracket) {
    char* at = room(2);
    const std::size_t comma = separate(at);
    at[comma] = bracket;
    at_ += comma + 1;
    if (++depth_ == has_item_.size()) has_item_.emplace_back();
    has_item_[depth_] = false;
  }
  void close(char bracket) {
    *room(1) = bracket;
    ++at_;
    --depth_;
  }
  void part(std::string_view s) {
    part_.append(s);
    parted_ = true;
  }
  // A key or a string, or the end of one that came in parts; `straight` when it lies in the input
  // read, so that it holds nothing to escape.
  [[gnu::always_inline]] void string(std::string_view s, bool straight, bool key) {
    if (parted_ || !straight) [[unlikely]] {
      escaped(s, key);
      return;
    }
    char* at = room(s.size() + kRunSlack + 3);
    std::size_t n = separate(at);
    at[n++] = '"';
    copy_run(at + n, s);
    n += s.size();
    at[n++] = '"';
    if (key) {
      at[n++] = ':';
      after_key_ = true;
    }
    at_ += n;
  }
  // An integer; `digits` its text when it lies whole in the input read.
  template <class Int>
  void integer(Int i, std::string_view digits) {
    char* at = room(24 + kRunSlack);
    const std::size_t comma = separate(at);
    // A text read straight is written as it came, but for "-0".
    if (!digits.empty() && digits.size() <= 20 && (i != 0 || digits.size() == 1)) {
      copy_run(at + comma, digits);
      at_ += comma + digits.size();
      return;
    }
    at_ = static_cast<std::size_t>(std::to_chars(at + comma, at + 24, i).ptr - text_.data());
  }
  // The input the parser reads now: runs that lie in it may be copied a block at a time.
  void reading(std::string_view piece) { piece_end_ = piece.data() + piece.size(); }
  void scalar(const value& v) {
    quoted_.clear();
    json::write_to(quoted_, v);
    put(quoted_, false);
  }

  // The element's text, valid until the next element begins.
  std::string_view text() const { return {text_.data(), at_}; }

 private:
  // A string that came in parts or with escapes, written with them.
  [[gnu::noinline]] void escaped(std::string_view s, bool key) {
    if (parted_) {
      part_.append(s);
      s = part_;
    }
    quoted_.clear();
    json::append_quoted(quoted_, s);
    put(quoted_, key);
    part_.clear();
    parted_ = false;
  }

  // Copies of up to this many bytes are made as two fixed blocks, which cost less than a call
  // that copies any length: `room` asks for this much more than a run.
  static constexpr std::size_t kRunSlack = 32;

  // Copies `run`, which lies in the input read, to `to`, which has room for kRunSlack bytes more;
  // a short run is copied with the bytes after it, when they are in the input too.
  void copy_run(char* to, std::string_view run) const {
    if (run.size() <= kRunSlack && reinterpret_cast<std::uintptr_t>(run.data()) + kRunSlack <=
                                       reinterpret_cast<std::uintptr_t>(piece_end_)) {
      std::memcpy(to, run.data(), kRunSlack);
    } else {
      std::memcpy(to, run.data(), run.size());
    }
  }

  // Where the next `n` bytes go; the text is cut to its length only when it is given.
  char* room(std::size_t n) {
    if (text_.size() - at_ < n) [[unlikely]]
      grow(n);
    return text_.data() + at_;
  }
  [[gnu::noinline]] void grow(std::size_t n) {
    text_.resize(std::max(at_ + n, 2 * text_.size() + 1024));
  }
  // The comma (written at `at`, its length answered) before an item that is not the first of its
  // list or object.
  std::size_t separate(char* at) {
    if (after_key_) {
      after_key_ = false;
      return 0;
    }
    const std::size_t comma = has_item_[depth_] ? 1 : 0;
    has_item_[depth_] = true;
    *at = ',';
    return comma;
  }
  void put(std::string_view token, bool key) {
    char* at = room(token.size() + 2);
    std::size_t n = separate(at);
    std::memcpy(at + n, token.data(), token.size());
    n += token.size();
    if (key) {
      at[n++] = ':';
      after_key_ = true;
    }
    at_ += n;
  }

  std::string text_;  // written up to `at_`
  std::size_t at_ = 0;
  const char* piece_end_ = nullptr;
  std::string part_;    // a string or a key that came in parts, so far
  std::string quoted_;  // a token written by json::write
  bool after_key_ = false;
  bool parted_ = false;
  std::vector<char> has_item_ = std::vector<char>(1);  // of the list or object open at each depth
  std::size_t depth_ = 0;
};

bool is_long_print(std::uint64_t print) {
  return (print >> 56) == 0xFF;
}

// The keys of the objects open within a list element, to find whether one of them gives a key
// twice: the element's text, read or written, then holds the key twice, where json::write writes
// the object it reads as, which holds it once.
class RepeatedKeys {
 public:
  void begin() {
    repeated_ = false;
    count_ = 0;
    objects_.clear();
    part_.clear();
  }
  void open_object() { objects_.push_back({count_, 0}); }
  void close_object() {
    count_ = objects_.back().first;
    objects_.pop_back();
  }
  void part(std::string_view s) { part_.append(s); }
  // The key whose parts came is told apart otherwise.
  void drop_part() {
    if (!part_.empty()) [[unlikely]]
      part_.clear();
  }
  // A key of the object open that is the reader's name `i` (below 32), not printed.
  void known_key(std::size_t i) {
    drop_part();
    Object& object = objects_.back();
    const std::uint32_t bit = std::uint32_t{1} << i;
    if ((object.known & bit) != 0) repeated_ = true;
    object.known |= bit;
  }
  // The key of the object open, or the end of one that came in parts; `in_input` when it lies in
  // the input read, which ends at `input_end`.
  [[gnu::always_inline]] void key(std::string_view key, bool in_input, const char* input_end) {
    if (!part_.empty()) [[unlikely]] {
      part_.append(key);
      note(key_set::key_print(part_));
      part_.clear();
      return;
    }
    note(key_set::key_print(key, in_input, input_end));
  }
  // Maybe: keys alike in `key_print` count as the same, which at worst has an element read and
  // written again.
  bool repeated() const { return repeated_; }

 private:
  void note(std::uint64_t print) {
    // The object's keys are compared with the print only when a word of 64 bits, one for each
    // print the object gave, says one of them may be alike: most keys are told apart by it alone.
    Object& object = objects_.back();
    const std::uint64_t bit = key_set::print_bit(print);
    if ((object.prints & bit) != 0) {
      for (std::size_t i = object.first; i < count_; ++i) {
        if (keys_[i] == print) repeated_ = true;
      }
    }
    object.prints |= bit;
    if (count_ == keys_.size()) keys_.resize(2 * keys_.size() + 64);
    keys_[count_++] = print;
  }

  struct Object {
    std::size_t first = 0;     // where its keys start in `keys_`
    std::uint64_t prints = 0;  // a bit for each print among them
    std::uint32_t known = 0;   // a bit for each of the reader's names among them
  };
  bool repeated_ = false;
  std::vector<std::uint64_t> keys_;  // the prints of the keys of the objects open, outermost first
  std::size_t count_ = 0;
  std::vector<Object> objects_;  // open, outermost first
  std::string part_;             // a key that came in parts, so far
};

// Finds, a piece ahead of the parser, the list elements that lie whole in the piece with the very
// bytes json::write would write of them: those need not be written again. The bytes show white
// space and escapes json::write writes otherwise (see json_scan::Block::unwritten); -0, a float
// and a key given twice show only to the parser.
class ElementTexts {
 public:
  // Finds instead the lists and objects within the members of an object text: the items of a
  // list member among them.
  void within_members() {
    opening_ = '{';
    level_ = 2;
  }

  // Finds every element that lies whole in a piece, json::write's text of it or not: for a sink
  // that reads elements from their bytes itself, and leaves to the parser those it cannot.
  void find_every_element() { every_ = true; }

  // Takes the piece the parser reads next, scanned whole at once or, `lazily`, as far as what is
  // asked of it needs (and whole before it is left); what it finds stays valid while the parser
  // reads it.
  void scan(std::string_view piece, bool lazily) {
    found_.clear();
    next_ = 0;
    p_ = piece.data();
    end_ = p_ + piece.size();
    if (!lazily) scan_until([] { return false; });
  }

  // The elements up to `p`, which follows the comma after one, were read past the parser: the
  // scan goes on from there, within the list, outside any string.
  void resume_at(const char* p) {
    found_.clear();
    next_ = 0;
    p_ = p;
    depth_ = level_;
    open_ = false;
    scanner_ = json_scan::Scanner();
  }

  // The piece is left: the rest of it is scanned, for where it leaves the next one.
  void leave() {
    scan_until([] { return false; });
  }

  // The bytes of the next element that is a list or an object, as the parser opens it in the
  // piece scanned; empty when they are not json::write's text of it. Inline, as it is asked for
  // every element opened: a call costs a long list of small elements more than the answer.
  [[gnu::always_inline]] std::string_view next() {
    if (next_ == found_.size() && p_ < end_) [[unlikely]]
      scan_to_next();
    return next_ < found_.size() ? found_[next_++] : std::string_view();
  }
  // The same without taking it.
  std::string_view peek() {
    if (next_ == found_.size() && p_ < end_) [[unlikely]]
      scan_to_next();
    return next_ < found_.size() ? found_[next_] : std::string_view();
  }

 private:
  enum class Mode { kBefore, kList, kOff };

  // Out of line, so that a piece scanned whole costs the parser's values nothing more.
  [[gnu::noinline]] void scan_to_next() {
    scan_until([this] { return next_ < found_.size(); });
  }

  // Scans on, 64 bytes at a time, until `done()` or the piece ends.
  template <class Done>
  void scan_until(Done done) {
    const char* p = p_;
    const char* const end = end_;
    if (p >= end || done()) return;
    if (mode_ == Mode::kBefore) {
      while (p < end && kBlank.find(*p) != std::string_view::npos) ++p;
      if (p == end) {
        p_ = end;
        return;
      }
      mode_ = *p == opening_ ? Mode::kList : Mode::kOff;
      depth_ = 1;
      ++p;
    }
    while (p < end && mode_ == Mode::kList) {
      const std::size_t size = std::min<std::size_t>(64, static_cast<std::size_t>(end - p));
      const json_scan::Block block = scanner_.unwritten(p, size);
      for (std::uint64_t events = block.brackets | block.unwritten; events != 0;
           events &= events - 1) {
        const int i = std::countr_zero(events);
        if ((block.brackets >> i & 1) == 0) {
          if (depth_ > level_) plain_ = false;  // white space between elements is no part of them
        } else if (json_scan::opens(p[i])) {
          if (depth_++ == level_) {
            start_ = p + i;
            open_ = true;
            plain_ = true;
          }
        } else {
          if (--depth_ == level_) {
            if (open_) {
              found_.push_back(plain_ || every_ ? std::string_view(start_, p + i + 1 - start_)
                                                : std::string_view());
            }
            open_ = false;
          } else if (depth_ == 0) {
            mode_ = Mode::kOff;
            break;
          }
        }
      }
      p += size;
      if (p < end && mode_ == Mode::kList && done()) {
        p_ = p;
        return;
      }
    }
    p_ = end;
    // An element that goes on in the next piece is written as it is read.
    if (open_) found_.emplace_back();
    open_ = false;
  }

  Mode mode_ = Mode::kBefore;
  json_scan::Scanner scanner_;
  char opening_ = '[';     // of the text whose elements are found
  std::size_t level_ = 1;  // the depth within which they lie
  std::size_t depth_ = 0;  // lists and objects open, the answer's own list included
  bool open_ = false;      // within an element that began in this piece
  bool plain_ = false;     // whose bytes are still json::write's text
  bool every_ = false;     // every element whole in the piece is found, plain or not
  const char* start_ = nullptr;
  std::vector<std::string_view> found_;  // of the elements begun in the piece, in order
  std::size_t next_ = 0;                 // the first of `found_` not yet taken
  const char* p_ = nullptr;              // where the scan of the piece goes on
  const char* end_ = nullptr;
};

// What a renaming makes of a key of a record.
struct NewName {
  std::string_view name;    // the key's own text unless `renamed`
  std::uint64_t print = 0;  // key_set::key_print of the name
  bool renamed = false;     // the name is not the key's own text
  bool alone = false;       // kept as it is, and no key may be renamed to it
  // The name's copy shared by the members built (see SharedKeys), or null, as found when the
  // shared keys' generation was `shared_in`.
  const char* shared = nullptr;
  std::uint64_t shared_in = 0;
};

// The new names of the keys of the records read, learnt as they come: an answer's records give
// a few keys over and over, so each is renamed once and then found by its print and its bytes,
// which costs less than renaming it again.
class LearntNames {
 public:
  // The new name learnt for `key`, whose print is `print`, or null.
  [[gnu::always_inline]] NewName* find(std::string_view key, std::uint64_t print) {
    for (std::size_t at = slot_of(print);; at = (at + 1) % kSlots) {
      Learnt& slot = slots_[at];
      if (!slot.used) return nullptr;
      // A short key's print is its bytes; a long one's only tells that two keys may be alike.
      if (slot.print == print && (!is_long_print(print) || slot.key == key)) [[likely]]
        return &slot.name;
    }
  }
  // Learns `name` for `key`, which is not learnt yet: the name as kept, or null once the table
  // is half full, past which no more is learnt.
  NewName* learn(std::string_view key, std::uint64_t print, const NewName& name) {
    if (2 * learnt_ >= kSlots) return nullptr;
    ++learnt_;
    std::size_t at = slot_of(print);
    while (slots_[at].used) at = (at + 1) % kSlots;
    Learnt& slot = slots_[at];
    slot.used = true;
    slot.print = print;
    slot.key = key;
    slot.text = name.name;
    slot.name = name;
    slot.name.name = slot.text;
    return &slot.name;
  }

 private:
  static std::size_t slot_of(std::uint64_t print) {
    return static_cast<std::size_t>((print * 0x9E3779B97F4A7C15u) >> (64 - kBits));
  }

  // Enough for the keys of the few shapes of records an answer holds; a table at most half full
  // finds a key in a probe or two.
  static constexpr unsigned kBits = 7;
  static constexpr std::size_t kSlots = std::size_t{1} << kBits;
  struct Learnt {
    bool used = false;
    std::uint64_t print = 0;
    std::string key;
    std::string text;  // of the name, which views it
    NewName name;
  };
  std::array<Learnt, kSlots> slots_;
  std::size_t learnt_ = 0;
};

// The keys read of a record whose keys are renamed, and their new names, to decide which members
// are built: the record is built as if read whole and renamed after.
class RenamedKeys {
 public:
  void clear() {
    keys_.clear();
    long_texts_.clear();
    read_bits_ = 0;
  }

  // Whether the member of this key (of print `print`), renamed as `new_name` says, is built: a
  // key read again keeps its first place and takes the new value, unless a key first read after
  // it was renamed alike and so holds that place now.
  [[gnu::noinline]] bool builds(std::string_view key, std::uint64_t print,
                                const NewName& new_name) {
    const std::string_view name = new_name.name;
    const bool renamed = new_name.renamed;
    const std::uint64_t renamed_print = new_name.print;
    // The keys read are compared with it only when a bit of their prints says one may be alike:
    // most records give each key once.
    const std::uint64_t bit = key_set::print_bit(print);
    const bool maybe_read = (read_bits_ & bit) != 0;
    read_bits_ |= bit;
    for (std::size_t i = 0; maybe_read && i < keys_.size(); ++i) {
      if (!same(keys_[i].read, print, key)) continue;
      for (std::size_t j = i + 1; j < keys_.size(); ++j) {
        if (same(keys_[j].renamed, renamed_print, name)) return false;
      }
      return true;
    }
    const Name read = keep(print, key);
    keys_.push_back(Key{read, renamed ? keep(renamed_print, name) : read});
    return true;
  }

 private:
  // A name as its print and, when long, where its text lies in `long_texts_`.
  struct Name {
    std::uint64_t print = 0;
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };
  struct Key {
    Name read;
    Name renamed;
  };

  Name keep(std::uint64_t print, std::string_view text) {
    const auto at = static_cast<std::uint32_t>(long_texts_.size());
    if (is_long_print(print)) long_texts_.append(text);
    return Name{print, at, static_cast<std::uint32_t>(text.size())};
  }
  bool same(const Name& kept, std::uint64_t print, std::string_view text) const {
    if (kept.print != print) return false;
    return !is_long_print(print) ||
           std::string_view(long_texts_).substr(kept.at, kept.size) == text;
  }

  std::vector<Key> keys_;
  std::string long_texts_;       // the long names kept, one after the other
  std::uint64_t read_bits_ = 0;  // one for each print of a key read
};

// json::write's text of each list element, for a sink that takes it: the answer's own bytes when
// they are that text, else written as the element is read.
struct ElementText {
  ElementTexts found;
  ElementWriter writer;
  RepeatedKeys keys;
  // An element whose every key is built is told to give a key twice by the members it was built
  // with, fewer than the keys read, which costs a walk at its end instead of a print per key.
  bool counting = false;
  std::size_t keys_read = 0;
  std::size_t dropped_before = 0;  // counted: the keys given again before the element began
  bool fewer_built = false;        // counted: the element built has fewer members than keys read
  std::string_view verbatim;       // the element's bytes, when they are taken; empty: written
  bool reread = false;             // the bytes taken hold a float or -0
  std::string rewritten;

  // The text of the element just read. One whose text is not json::write's after all, as it
  // gives a key twice or holds a float, is read back from it and written from that value.
  std::string_view text() {
    const std::string_view text = verbatim.empty() ? writer.text() : verbatim;
    const bool repeated = counting ? fewer_built : keys.repeated();
    if (!repeated && !reread) [[likely]]
      return text;
    return rewrite(text);
  }
  [[gnu::noinline]] std::string_view rewrite(std::string_view text) {
    rewritten.clear();
    json::write_to(rewritten, json::parse(text, std::numeric_limits<std::size_t>::max()).value());
    return rewritten;
  }
};

// The members of every object within `v`, itself included.
std::size_t members_within(const value& v) {
  std::size_t members = 0;
  if (const json::object* o = v.if_object()) {
    members = o->size();
    for (const auto& member : *o) {
      if (member.value().is_structured()) members += members_within(member.value());
    }
  } else if (const json::array* a = v.if_array()) {
    for (const value& item : *a) {
      if (item.is_structured()) members += members_within(item);
    }
  }
  return members;
}

// Whether `built`, read with `keys_read` keys, has fewer members than keys: a key was given twice
// within it. `dropped` counts the members that gave way to a later one of their key as objects
// were built, which tells it without a walk where Boost's layout is known.
bool fewer_members(const value& built, std::size_t keys_read, std::size_t dropped) {
  static_cast<void>(dropped);
  return members_within(built) != keys_read;
}

// value_stack::push_array.
[[gnu::always_inline]] inline void push_array(boost::json::value_stack& stack, std::size_t n) {
  stack.push_array(n);
}

// value_stack::push_object, which keeps the last value of a key given twice. Answers how many of
// the `n` keys gave way so, as far as it knows: none, since Boost's building does not tell.
[[gnu::always_inline]] inline std::size_t push_object(boost::json::value_stack& stack,
                                                      std::size_t n) {
  stack.push_object(n);
  return 0;
}

// A key order learnt of the objects built from plain texts, as a tree: each node is a key that
// follows the keys on the way to it from a root (one for records, one for other objects), with
// its name. An answer's objects come in a few shapes, so a key found among those learnt to follow
// the keys before it is not looked up (nor renamed) again.
struct PlainKey {
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;
  static constexpr std::size_t kLongest = 32;  // a longer key is not learnt
  char text[kLongest] = {};                    // the key as read
  std::uint32_t size = 0;                      // of the text
  std::uint64_t print = 0;                     // of the key as read
  NewName* renamed = nullptr;                  // a record's key: its new name, learnt
  NewName name;                                // any other's: the key itself, which views `text`
  std::uint32_t child = kNone;                 // the first key learnt to follow it
  std::uint32_t sibling = kNone;               // the next key learnt to follow its parent
};

// Builds the value as boost::json::parser does, but reads every number with a fraction or an
// exponent to the nearest double, and refuses a number beyond the double range while parsing:
// the parser would read it as infinity, which no JSON text can hold and the writer could only
// turn into null. Checking here spares a second walk over every parsed value.
using error_code = boost::system::error_code;

class FiniteHandler {
 public:
  static constexpr std::size_t max_object_size = boost::json::object::max_size();
  static constexpr std::size_t max_array_size = boost::json::array::max_size();
  static constexpr std::size_t max_key_size = boost::json::string::max_size();
  static constexpr std::size_t max_string_size = boost::json::string::max_size();

  // With a sink, a list text goes to it element by element; `scratch` (when not null) holds the
  // elements of a sink that does not keep them, emptied after each; the elements a sink keeps are
  // built where it says. Everything else is built in `storage`.
  FiniteHandler(unsigned char* temp, std::size_t size, ElementSink* sink = nullptr,
                boost::json::monotonic_resource* scratch = nullptr,
                boost::json::storage_ptr storage = {},
                boost::json::monotonic_resource* check_scratch = nullptr, std::size_t max_depth = 0)
      : stack_({}, temp, size),
        sink_(sink),
        scratch_(scratch),
        check_scratch_(check_scratch),
        max_depth_(max_depth) {
    if (sink_ != nullptr) {
      // A sink reads the members of element objects or of the objects in element lists.
      if (const auto keys = sink_->element_keys(); !keys.empty()) {
        element_keys_ = key_set::KeySet(keys);
        keys_depth_ = 2;
      } else if (const auto cell_keys = sink_->cell_keys(); !cell_keys.empty()) {
        element_keys_ = key_set::KeySet(cell_keys);
        keys_depth_ = 3;
      } else if (const auto item_keys = sink_->cell_item_keys(); !item_keys.empty()) {
        element_keys_ = key_set::KeySet(item_keys);
        keys_depth_ = 4;
      }
      kept_in_ = sink_->element_storage();
      if (const auto checked = sink_->checked_keys(); !checked.empty()) {
        assert(keys_depth_ == 0 && sink_->keeps_elements() && sink_->takes_written());
        element_keys_ = key_set::KeySet(checked);
        checks_ = true;
      }
      nested_key_ = sink_->nested_key();
      takes_cells_ = sink_->takes_cells();
      takes_written_ = sink_->takes_written();
      renaming_ = sink_->renaming();
      if (renaming_ != nullptr) {
        learnt_names_.emplace();
        name_added();
      }
      assert(renaming_ == nullptr || (keys_depth_ == 0 && !takes_cells_ && !takes_written_));
      member_ = sink_->written_member();
      items_as_texts_ = !member_.empty() && !nested_key_.empty();
      takes_members_ = sink_->takes_members();
      if (takes_cells_ || takes_members_) shaped_rows_ = sink_->shaped_rows();
      assert(!takes_members_ || (keys_depth_ == 2 && !sink_->keeps_elements() && !takes_cells_ &&
                                 !takes_written_ && renaming_ == nullptr && member_.empty()));
      // Cells are not built as a value, nor written.
      if ((takes_written_ && !takes_cells_) || !member_.empty()) text_.emplace();
      reads_plain_ = takes_written_ && !takes_cells_ && member_.empty() && sink_->reads_plain();
      rows_skimmed_ = text_ && member_.empty() && keys_depth_ == 3 && !reads_plain_;
      builds_plain_ = keys_depth_ == 0 && !checks_ && !takes_cells_ && !takes_members_ &&
                      !takes_written_ && member_.empty() && sink_->builds_plain();
      // Only to find the elements that lie whole in a piece: no text is taken.
      if (builds_plain_) {
        text_.emplace();
        text_->found.find_every_element();
      }
      skims_ =
          text_ && (checks_ || items_as_texts_ || rows_skimmed_ || reads_plain_ || builds_plain_);
      if (!member_.empty()) {
        text_->found.within_members();
        storage = kept_in_;
      }
    }
    stack_.reset(std::move(storage));
  }

  // The piece the parser reads now: a string that lies in it was read straight, unescaped.
  void reading(std::string_view piece) {
    piece_ = piece;
    if (text_ && wanted_) {
      text_->writer.reading(piece);
      // A run of elements built from their texts is never scanned.
      text_->found.scan(piece, builds_plain_);
    }
  }

  // The piece is read and will be gone: what is kept of it is copied.
  void leaving() {
    if (gathering_) keep_gathered_texts();
    if (text_) text_->found.leave();
  }

  // The cells of an element of a listed text read past the parser, given as the parser's
  // gathering would give them.
  void take_row(std::span<const Cell> cells) {
    if (wanted_) wanted_ = sink_->cells(index_++, cells);
  }
  // The sink's reader of rows of one shape, which reads past the parser as the finder finds
  // them, and the row it read last, given to the sink as `take_row` gives cells.
  json_rows::ShapedRows* shaped_rows() const { return shaped_rows_; }
  // The rows the sink takes from there on come with it; `p` is moved past the last one's comma.
  void take_shaped_rows(const char*& p, const char* end) {
    if (!wanted_) return;
    std::size_t taken = 0;
    wanted_ = sink_->shaped_run(index_, p, end, taken);
    index_ += std::max<std::size_t>(taken, 1);
  }

  // The next element, or item of the member's list, that the parser would open in the piece,
  // when it lies whole there with a comma after it and its bytes are json::write's text of it
  // (any bytes, for a sink that builds plain elements, as the builder checks them all): one not
  // built, a row of one object whose members are filtered, or one to build, may then be taken
  // past the parser, which reads on after the comma as after the one before it. Empty when there
  // is none.
  std::string_view skim_candidate() {
    if (!skims_ || !wanted_) return {};
    const std::string_view found = text_->found.peek();
    const char* after = found.data() + found.size();
    if (found.empty() || after >= piece_.data() + piece_.size() || *after != ',') return {};
    return found;
  }

  // Where the text taken past the parser from the candidate on ends, after the comma that follows
  // the last element or item taken; null when the parser is to read the candidate. Taken: an
  // element or an item not built, checked and counted by skimming it (see json_skim), or an
  // element built from its text with those that follow it so, given to the sink as the parser
  // would have given them.
  const char* skim(std::string_view candidate) {
    const char* const past = candidate.data() + candidate.size() + 1;
    // The parser read the elements before the candidate since it was found, and one of them may
    // have ended the sink's wanting: the parser then reads the candidate, as it reads any after.
    if (!wanted_) return nullptr;
    // A list's first is left to the parser, which has then read only the opening bracket: past a
    // skimmed first, it would read on after the comma as at the list's start, and so take "[x,]".
    const bool element_level = listed_ && depth_ == 1;
    if ((element_level ? index_ : item_) == 0) return nullptr;
    if (builds_plain_) return element_level ? build_plain_run(candidate.data()) : nullptr;
    return skim_one(candidate, element_level) ? past : nullptr;
  }

  // Whether the candidate was taken past the parser by skimming it.
  bool skim_one(std::string_view candidate, bool element_level) {
    if (rows_skimmed_) return element_level && skim_row(candidate);
    if (reads_plain_ && element_level) return read_plain(candidate);
    const bool element = element_level && checks_;
    const bool item = !listed_ && member_list_ && depth_ == 2 && items_as_texts_;
    if (!(element || item)) return false;
    if (sink_->builds(element ? index_ : item_)) {
      // Only Boost's layout tells a key given twice as an object is built.
      return false;
    }
    const std::size_t depth_left = max_depth_ > depth_ ? max_depth_ - depth_ : 0;
    if (!skimmer_.skim(candidate, depth_left, nested_key_, element_keys_, skimmed_)) {
      return false;
    }
    if (item) {
      text_->found.next();
      sink_->text_item(item_++, candidate, skimmed_.nodes, true);
      return true;
    }
    value checked = skimmer_.build(skimmed_, boost::json::storage_ptr(check_scratch_));
    text_->found.next();
    wanted_ = sink_->text_element(index_++, checked, candidate, skimmed_.nodes, true);
    release_scratch(check_scratch_);
    return true;
  }

  // A row that holds one object, for a sink that reads the members of its cells: the object
  // skimmed, and the row of the object of its members the sink reads given to the sink, as the
  // parser would have built it.
  [[gnu::noinline]] bool skim_row(std::string_view candidate) {
    if (candidate.size() < 4 || candidate[0] != '[' || candidate[1] != '{') {
      return false;
    }
    // The answer's list and the row hold the object.
    const std::size_t depth_left = max_depth_ > depth_ + 1 ? max_depth_ - depth_ - 1 : 0;
    if (!skimmer_.skim(candidate.substr(1, candidate.size() - 2), depth_left, {}, element_keys_,
                       skimmed_)) {
      return false;
    }
    text_->found.next();
    {
      json::array cells((boost::json::storage_ptr(check_scratch_)));
      cells.push_back(skimmer_.build(skimmed_, boost::json::storage_ptr(check_scratch_)));
      value row(std::move(cells));
      wanted_ = sink_->written_element(index_++, row, candidate);
    }
    release_scratch(check_scratch_);
    return true;
  }

  // The candidate, an element, given to a sink that reads plain elements from their texts.
  bool read_plain(std::string_view candidate) {
    const std::size_t depth_left = max_depth_ > depth_ ? max_depth_ - depth_ : 0;
    if (!skimmer_.plain(candidate, depth_left)) return false;
    const std::optional<bool> wanted = sink_->plain_element(index_, candidate, skimmer_);
    if (!wanted) return false;
    text_->found.next();
    ++index_;
    wanted_ = *wanted;
    return true;
  }

  // The elements from `first` on built from their texts while each is plain and followed by a
  // comma in the piece (and the sink wants more): where the last one's comma ends, or null when
  // none was. The scan for the elements the parser opens goes on from there.
  const char* build_plain_run(const char* first) {
    begin_plain(piece_.data() + piece_.size());
    const char* p = first;
    while (wanted_ && build_plain(p)) {
    }
    if (p == first) return nullptr;
    text_->found.resume_at(p);
    return p;
  }

  // Plain texts are read up to `end` from now on.
  void begin_plain(const char* end) {
    plain_end_ = end;
    // The answer's list is open: an element is the second level; and no deeper than the
    // skimmer goes, so that the recursion stays shallow.
    plain_deepest_ = std::min(max_depth_, 1 + json_skim::kDeepest);
    if (plain_keys_.empty()) {
      // Never moved once made, as names view their texts.
      plain_keys_.reserve(kPlainKeys);
      plain_keys_.resize(2);  // the roots
    }
  }

  // The element at `p` built on a stack of its own from its text, when it is plain and followed
  // by a comma, `p` then left past the comma; otherwise nothing is left of it for the parser,
  // which builds it again from its start.
  bool stack_plain_element(const char*& p) {
    const char* at = p;
    reset_stack();
    filter_depth_ = element_filter_depth(at != plain_end_ && *at == '[');
    plain_dropped_ = 0;
    if (!plain_value(at, 1) || at == plain_end_ || *at != ',') [[unlikely]] {
      if (renaming_ != nullptr) renamed_.clear();
      skipping_ = false;
      return false;
    }
    p = at + 1;
    return true;
  }

  // The element at `p` built from its text, when it is plain and followed by a comma: its values
  // go onto the stack through the pushes the parser's reading makes, in the same order, so that
  // what is built, renamed included, is what the parser builds. Anything the parser might read
  // otherwise or refuse leaves the element to it, and so does a record whose keys the renaming
  // would have it skip a member of. `p` is left past the comma.
  bool build_plain(const char*& p) {
    if (!stack_plain_element(p)) return false;
    {
      value element = stack_.release();
      wanted_ = sink_->element(index_++, element);
    }
    if (scratch_ != nullptr) release_scratch(scratch_);
    return true;
  }

  bool overflowed() const { return overflowed_; }
  // Whether the text was a list given to the sink, which leaves nothing to release.
  bool listed() const { return listed_; }
  value release() {
    value built = stack_.release();
    if (!member_.empty()) check_member_items(built);
    return built;
  }

  bool on_document_begin(error_code&) { return true; }
  bool on_document_end(error_code&) { return true; }
  // Kept inline where the parser calls it, as it is called for every object of an answer.
  [[gnu::always_inline]] bool on_object_begin(error_code&) {
    begin_container(false);
    if (taking_) {
      if (!text_->counting) text_->keys.open_object();
      if (writing_) text_->writer.open('{');
    }
    return true;
  }
  [[gnu::always_inline]] bool on_object_end(std::size_t n, error_code&) {
    if (taking_) {
      if (!text_->counting) text_->keys.close_object();
      if (writing_) text_->writer.close('}');
    }
    if (in_record()) {
      skipped_ = 0;  // the record's object is not built
    } else if (building()) {
      dropped_ += push_object(stack_, filtering_keys() ? filtered_size(n) : n);
    }
    end_container();
    return true;
  }
  bool on_array_begin(error_code&) {
    begin_container(true);
    if (writing_) text_->writer.open('[');
    if (in_member_ && depth_ == 2) [[unlikely]] {
      member_list_ = true;
      item_ = 0;
      unbuilt_items_ = 0;
      plain_items_ = 0;
    }
    return true;
  }
  bool on_array_end(std::size_t n, error_code&) {
    if (unbuilt_ && !inexact_ && roles_[depth_] == Role::kNested) [[unlikely]]
      nodes_ += n;
    if (listed_ && depth_ == 1) {
      depth_ = 0;  // the list itself is never built
      return true;
    }
    if (writing_) text_->writer.close(']');
    if (member_list_ && depth_ == 2) [[unlikely]] {
      member_list_ = false;
      // The items not built are no part of the list built; those built past the parser are.
      n = n - unbuilt_items_ + plain_items_;
    }
    if (building() && !gathering_) push_array(stack_, n);
    end_container();
    return true;
  }
  bool on_key_part(boost::json::string_view s, std::size_t, error_code&) {
    if (unbuilt_) [[unlikely]]
      inexact_ = true;
    if (taking_) {
      if (!text_->counting) text_->keys.part({s.data(), s.size()});
      if (writing_) text_->writer.part({s.data(), s.size()});
    }
    if (depth_ == 1 && !member_.empty()) [[unlikely]]
      member_key_.append(s.data(), s.size());
    if (filtering_keys()) {
      key_.append(s.data(), s.size());
    } else if (building()) {
      stack_.push_chars(s);
    }
    return true;
  }
  bool on_key(boost::json::string_view s, std::size_t, error_code&) {
    // A key taken for the element's text is taken out of line, so that a key not taken saves no
    // registers for it.
    if (taking_) {
      if (!text_->counting) return on_taken_key(s);
      if (writing_) return on_counted_key(s);
      ++text_->keys_read;
    }
    if (depth_ == 1 && !member_.empty()) [[unlikely]]
      object_key({s.data(), s.size()});
    take_key({s.data(), s.size()});
    return true;
  }
  // A key of the object text, which may be the member whose items' texts are taken.
  [[gnu::noinline]] void object_key(std::string_view key) {
    member_key_.append(key);
    in_member_ = member_key_ == member_;
    member_key_.clear();
    if (in_member_) {
      member_keys_read_ = 0;
      member_dropped_ = 0;
      sink_->member_begins();
    }
  }
  [[gnu::noinline]] bool on_taken_key(boost::json::string_view s) {
    const std::string_view key(s.data(), s.size());
    if (unbuilt_) nested_next_ = key == nested_key_;
    const bool in_input = straight(s);
    if (writing_) text_->writer.string(key, in_input, true);
    if (filtering_keys()) [[likely]] {
      if (!key_.empty()) [[unlikely]]
        return take_parted_filtered_key(key);
      take_filtered_key(key, in_input);
      return true;
    }
    text_->keys.key(key, in_input, piece_.data() + piece_.size());
    take_key(key);
    return true;
  }
  // A key of the filtered object of an element whose text is taken. One the sink reads is found
  // among its keys anyway: a bit for each of those tells one given twice, and only the other keys
  // need a print. (A sink that takes texts neither renames nor takes members.)
  [[gnu::always_inline]] void take_filtered_key(std::string_view key, bool in_input) {
    const std::size_t i = element_keys_.find(key);
    if (i == key_set::KeySet::kNone) {
      text_->keys.key(key, in_input, piece_.data() + piece_.size());
      skipping_ = true;
      return;
    }
    text_->keys.known_key(i);
    push_key(key);
  }
  // The last part of such a key that came in parts, told apart as a whole key is.
  [[gnu::noinline]] bool take_parted_filtered_key(std::string_view last) {
    text_->keys.drop_part();
    key_.append(last);
    take_filtered_key(key_, false);
    key_.clear();
    return true;
  }
  // A key of an element whose keys are counted, written as it is read.
  [[gnu::noinline]] bool on_counted_key(boost::json::string_view s) {
    ++text_->keys_read;
    text_->writer.string({s.data(), s.size()}, straight(s), true);
    take_key({s.data(), s.size()});
    return true;
  }
  [[gnu::always_inline]] void take_key(std::string_view key) {
    if (filtering_keys()) {
      if (!key_.empty()) [[unlikely]] {
        take_parted_key(key);
      } else {
        filter_key(key);
      }
    } else if (building()) {
      push_key(key);
    }
  }
  // The last part of a key of an element object whose text came in parts.
  [[gnu::noinline]] void take_parted_key(std::string_view last) {
    filter_key(key_.append(last));
    key_.clear();
  }
  // Builds a key of an element object that the sink reads; the member of any other is not built.
  [[gnu::always_inline]] void filter_key(std::string_view key) {
    if (const std::size_t i = element_keys_.find(key); i != key_set::KeySet::kNone) {
      if (recording_) {
        record_key_ = i;
      } else {
        push_key(key);
      }
    } else if (renaming_ != nullptr) [[unlikely]] {
      rename_key(key);  // a sink that renames reads every key
    } else {
      skipping_ = true;
    }
  }
  bool on_string_part(boost::json::string_view s, std::size_t, error_code&) {
    if (!in_string_) {
      // The parts of a text are gathered after the texts before it, where the piece will not
      // take them away.
      if (gathering_) keep_gathered_texts();
      begin_text();
    }
    in_string_ = true;
    if (writing_) text_->writer.part({s.data(), s.size()});
    if (gathering_) {
      cell_texts_.append(s.data(), s.size());
    } else if (in_record()) {
      record_text_.append(s.data(), s.size());
    } else if (building()) {
      stack_.push_chars(s);
    }
    return true;
  }
  bool on_string(boost::json::string_view s, std::size_t, error_code&) {
    const bool whole = !in_string_;
    if (whole) begin_text();
    in_string_ = false;
    if (writing_) text_->writer.string({s.data(), s.size()}, whole && straight(s), false);
    if (gathering_) {
      gather_text(s, whole);
    } else if (in_record()) {
      record_string(s, whole);
    } else if (building()) {
      push_string({s.data(), s.size()});
    }
    end_value();
    return true;
  }
  // A number cut into parts (only when the text ends inside it) is gathered whole.
  bool on_number_part(boost::json::string_view part, error_code&) {
    number_.append(part.data(), part.size());
    return true;
  }
  bool on_int64(std::int64_t i, boost::json::string_view text, error_code&) {
    begin_value();
    if (taking_) {
      const std::string_view read = digits(text);
      if (writing_) {
        text_->writer.integer(i, read);
      } else if (i == 0 && read.size() != 1) {
        text_->reread = true;  // -0, which json::write writes as 0
      }
    }
    number_.clear();
    if (gathering_) {
      gather(boost::json::kind::int64).int64 = i;
    } else if (in_record()) {
      Cell cell;
      cell.kind = boost::json::kind::int64;
      cell.int64 = i;
      sink_->member_cell(record_key_, cell);
    } else if (building()) {
      push_scalar(i);
    }
    end_value();
    return true;
  }
  bool on_uint64(std::uint64_t u, boost::json::string_view text, error_code&) {
    begin_value();
    if (writing_) text_->writer.integer(u, digits(text));
    number_.clear();
    if (gathering_) {
      gather(boost::json::kind::uint64).uint64 = u;
    } else if (in_record()) {
      Cell cell;
      cell.kind = boost::json::kind::uint64;
      cell.uint64 = u;
      sink_->member_cell(record_key_, cell);
    } else if (building()) {
      push_scalar(u);
    }
    end_value();
    return true;
  }
  bool on_double(double approximate, boost::json::string_view rest, error_code& ec) {
    number_.append(rest.data(), rest.size());
    const std::optional<double> d = nearest_double(number_, approximate);
    number_.clear();
    if (!d) {
      overflowed_ = true;
      ec = boost::json::error::exponent_overflow;
      return false;
    }
    begin_value();
    if (taking_) {
      if (writing_) {
        text_->writer.scalar(*d);
      } else {
        text_->reread = true;  // the answer's digits need not be the writer's
      }
    }
    if (gathering_) {
      gather(boost::json::kind::double_).number = *d;
    } else if (in_record()) {
      Cell cell;
      cell.kind = boost::json::kind::double_;
      cell.number = *d;
      sink_->member_cell(record_key_, cell);
    } else if (building()) {
      push_scalar(*d);
    }
    end_value();
    return true;
  }
  bool on_bool(bool b, error_code&) {
    begin_value();
    if (writing_) text_->writer.scalar(b);
    if (gathering_) {
      gather(boost::json::kind::bool_).boolean = b;
    } else if (in_record()) {
      Cell cell;
      cell.kind = boost::json::kind::bool_;
      cell.boolean = b;
      sink_->member_cell(record_key_, cell);
    } else if (building()) {
      push_scalar(b);
    }
    end_value();
    return true;
  }
  bool on_null(error_code&) {
    begin_value();
    if (writing_) text_->writer.scalar(nullptr);
    if (gathering_) {
      gather(boost::json::kind::null);
    } else if (in_record()) {
      sink_->member_cell(record_key_, Cell{});
    } else if (building()) {
      push_scalar(nullptr);
    }
    end_value();
    return true;
  }
  bool on_comment_part(boost::json::string_view, error_code&) { return true; }
  bool on_comment(boost::json::string_view, error_code&) { return true; }

 private:
  // Where a text of an element gathered as cells lies.
  struct TextSpan {
    const char* in_piece;  // where it lies in the piece read, or null
    std::size_t at;        // else where it lies in `cell_texts_`
    std::size_t size;
  };

  // value_stack::push_key, but for a key of values built in memory that frees nothing piece by
  // piece: their members share one copy of it there.
  [[gnu::always_inline]] void push_key(std::string_view key) {
    stack_.push_key(boost::json::string_view(key.data(), key.size()));
  }
  // push_key of a record's key under its new name, whose shared copy the name keeps for the next
  // record.
  [[gnu::always_inline]] void push_key(NewName& name) {
    stack_.push_key(boost::json::string_view(name.name.data(), name.name.size()));
  }

  // value_stack::push_int64 and its like for the other scalars, built in place: Boost's call
  // costs more than the value.
  template <class Scalar>
  [[gnu::always_inline]] void push_scalar(Scalar scalar) {
    if constexpr (std::is_same_v<Scalar, std::int64_t>) {
      stack_.push_int64(scalar);
    } else if constexpr (std::is_same_v<Scalar, std::uint64_t>) {
      stack_.push_uint64(scalar);
    } else if constexpr (std::is_same_v<Scalar, double>) {
      stack_.push_double(scalar);
    } else if constexpr (std::is_same_v<Scalar, bool>) {
      stack_.push_bool(scalar);
    } else {
      static_assert(std::is_same_v<Scalar, std::nullptr_t>);
      stack_.push_null();
    }
  }

  // value_stack::push_string, built in place when no parts of it came before: Boost's call goes
  // through an empty string that is then assigned the text.
  [[gnu::always_inline]] void push_string(std::string_view s) {
    stack_.push_string(boost::json::string_view(s.data(), s.size()));
  }

  // Releases scratch memory, and with it the keys shared there.
  void release_scratch(boost::json::monotonic_resource* memory) { memory->release(); }

  // Everything is built, except in a listed text the elements after the sink wanted no more.
  bool building() const { return (!listed_ || wanted_) && !skipping_; }

  // Within an object of an element built whose members are filtered, at its own level (never
  // within a member not built, which is deeper): only the sink's keys are built.
  bool filtering_keys() const { return depth_ == filter_depth_; }

  // Within the object of an element read as a record, at its own level, in a member read: its
  // scalars go to the sink as they come, and nothing is built there.
  bool in_record() const { return recording_ && depth_ == 2 && !skipping_; }

  // A text member of a record; `whole` unless it came in parts, gathered so far.
  [[gnu::noinline]] void record_string(boost::json::string_view s, bool whole) {
    Cell cell;
    cell.kind = boost::json::kind::string;
    if (whole) {
      cell.text = {s.data(), s.size()};
    } else {
      record_text_.append(s.data(), s.size());
      cell.text = record_text_;
    }
    sink_->member_cell(record_key_, cell);
    record_text_.clear();
  }

  // The value at `p` of a plain element's text, within `depth` lists and objects, pushed onto the
  // stack; `p` is left past it. Inline in the loops of the lists and objects that hold it, which
  // are the calls of the recursion: a call for each scalar cost more than reading it.
  [[gnu::always_inline]] bool plain_value(const char*& p, std::size_t depth) {
    if (p == plain_end_) return false;
    switch (*p) {
      case '{':
        if (depth + 1 != filter_depth_ && plain_entity_ref(p, depth + 1)) return true;
        return plain_object(p, depth + 1);
      case '[':
        return plain_array(p, depth + 1);
      case '"': {
        std::string_view text;
        if (!plain_string(p, text)) return false;
        push_string(text);
        return true;
      }
      case 't':
        return plain_literal(p, "true", true);
      case 'f':
        return plain_literal(p, "false", false);
      case 'n':
        return plain_literal(p, "null", nullptr);
      default:
        return plain_number(p);
    }
  }

  // An object of "id" alone, a whole number, that opens at `p`, the `depth`th list or object open:
  // Logseq refers to an entity so several times in every block, which is built at once. Anything
  // else is left to plain_object.
  bool plain_entity_ref(const char*& p, std::size_t depth) {
    constexpr std::string_view kOpen = "{\"id\":";
    if (depth > plain_deepest_ || plain_end_ - p < static_cast<std::ptrdiff_t>(kOpen.size()) + 2 ||
        std::memcmp(p, kOpen.data(), kOpen.size()) != 0) {
      return false;
    }
    const char* at = p + kOpen.size();
    const std::optional<std::int64_t> id = plain_whole(at);
    if (!id || at == plain_end_ || *at != '}') return false;
    push_key(id_key_);
    push_scalar(*id);
    push_object(stack_, 1);
    p = at + 1;
    return true;
  }

  // The object that opens at `p`, the `depth`th list or object open: a record's keys renamed as
  // the parser renames them (see rename_key), any other object's built as they are.
  [[gnu::noinline]] bool plain_object(const char*& p, std::size_t depth) {
    if (depth > plain_deepest_) return false;
    ++p;
    const bool record = depth == filter_depth_;
    std::uint32_t keys = record ? 1 : 0;  // the keys so far, as learnt; kNone once they are not
    std::size_t n = 0;
    if (p != plain_end_ && *p == '}') {
      ++p;
    } else {
      while (true) {
        std::string_view key;
        if (p == plain_end_ || *p != '"' || !plain_string(p, key)) return false;
        if (p == plain_end_ || *p != ':') return false;
        ++p;
        keys = plain_key(keys, key, record);
        if (skipping_) [[unlikely]]
          return false;
        if (!plain_value(p, depth)) return false;
        ++n;
        if (p == plain_end_) return false;
        if (*p == ',') {
          ++p;
          continue;
        }
        if (*p != '}') return false;
        ++p;
        break;
      }
    }
    const std::size_t size = record ? renamed_size(n) : n;
    plain_dropped_ += push_object(stack_, size);
    return true;
  }

  // Builds `key`, which follows the keys learnt up to `keys` (kNone: keys not learnt) in an
  // object, a record when `record`: found among the keys learnt to follow them, or named and then
  // learnt. Answers where the keys so far are learnt.
  [[gnu::always_inline]] std::uint32_t plain_key(std::uint32_t keys, std::string_view key,
                                                 bool record) {
    if (keys != PlainKey::kNone) {
      if (const std::uint32_t known = known_plain_key(keys, key); known != PlainKey::kNone)
          [[likely]] {
        PlainKey& found = plain_keys_[known];
        if (record) {
          push_renamed_key(key, found.print, *found.renamed);
        } else {
          push_key(found.name);
        }
        return known;
      }
    }
    return unknown_plain_key(keys, key, record);
  }

  // The key learnt to follow `keys` that is `key`, or kNone. The one found is then tried first,
  // as objects of one shape mostly come one after another.
  std::uint32_t known_plain_key(std::uint32_t keys, std::string_view key) {
    std::uint32_t before = PlainKey::kNone;
    for (std::uint32_t next = plain_keys_[keys].child; next != PlainKey::kNone;
         before = next, next = plain_keys_[next].sibling) {
      PlainKey& known = plain_keys_[next];
      if (known.size != key.size() || !key_set::same_bytes(known.text, key.data(), key.size())) {
        continue;
      }
      if (before != PlainKey::kNone) {
        plain_keys_[before].sibling = known.sibling;
        known.sibling = plain_keys_[keys].child;
        plain_keys_[keys].child = next;
      }
      return next;
    }
    return PlainKey::kNone;
  }

  // plain_key of a key not learnt to follow `keys`: named as the parser names it, then learnt
  // while there is room.
  [[gnu::noinline]] std::uint32_t unknown_plain_key(std::uint32_t keys, std::string_view key,
                                                    bool record) {
    const std::uint64_t print =
        key_set::key_print(key, straight(key), piece_.data() + piece_.size());
    NewName* renamed = nullptr;
    if (record) {
      renamed = &learnt_name(key, print);
      push_renamed_key(key, print, *renamed);
      if (renamed == &unlearnt_) return PlainKey::kNone;
    } else {
      push_key(key);
    }
    if (keys == PlainKey::kNone || plain_keys_.size() == kPlainKeys ||
        key.size() > PlainKey::kLongest) {
      return PlainKey::kNone;
    }
    const auto at = static_cast<std::uint32_t>(plain_keys_.size());
    PlainKey& learnt = plain_keys_.emplace_back();
    std::memcpy(learnt.text, key.data(), key.size());
    learnt.size = static_cast<std::uint32_t>(key.size());
    learnt.print = print;
    learnt.renamed = renamed;
    learnt.name.name = std::string_view(learnt.text, key.size());
    learnt.name.print = print;
    learnt.sibling = plain_keys_[keys].child;
    plain_keys_[keys].child = at;
    return at;
  }

  // The list that opens at `p`, the `depth`th list or object open.
  [[gnu::noinline]] bool plain_array(const char*& p, std::size_t depth) {
    if (depth > plain_deepest_) return false;
    ++p;
    std::size_t n = 0;
    if (p != plain_end_ && *p == ']') {
      ++p;
    } else {
      while (true) {
        if (!plain_value(p, depth)) return false;
        ++n;
        if (p == plain_end_) return false;
        if (*p == ',') {
          ++p;
          continue;
        }
        if (*p != ']') return false;
        ++p;
        break;
      }
    }
    push_array(stack_, n);
    return true;
  }

  // The key or string that opens at `p`, its text: where it lies when it holds no escape, else
  // read into `plain_text_`.
  bool plain_string(const char*& p, std::string_view& text) {
    const char* const start = ++p;
    p = json_skim::past_string_run(p, plain_end_);
    if (p == plain_end_) return false;
    if (*p == '"') [[likely]] {
      text = std::string_view(start, static_cast<std::size_t>(p - start));
      ++p;
      return true;
    }
    return plain_escaped(start, p, text);
  }

  // The rest of a string from its first escape or control character at `p`. The escapes read
  // are those json::write writes, and "\/"; "\u" is left to the parser, which knows surrogates.
  [[gnu::noinline]] bool plain_escaped(const char* start, const char*& p, std::string_view& text) {
    plain_text_.assign(start, p);
    while (*p == '\\') {
      if (plain_end_ - p < 2) return false;
      constexpr std::string_view kFrom = "\"\\/bfnrt";
      constexpr std::string_view kTo = "\"\\/\b\f\n\r\t";
      const std::size_t at = kFrom.find(p[1]);
      if (at == std::string_view::npos) return false;
      plain_text_ += kTo[at];
      p += 2;
      const char* const run = p;
      p = json_skim::past_string_run(p, plain_end_);
      if (p == plain_end_) return false;
      plain_text_.append(run, p);
    }
    if (*p != '"') return false;  // a control character
    ++p;
    text = plain_text_;
    return true;
  }

  // The word `word` at `p`, pushed as `scalar`.
  template <class Scalar>
  bool plain_literal(const char*& p, std::string_view word, Scalar scalar) {
    if (static_cast<std::size_t>(plain_end_ - p) < word.size() ||
        std::memcmp(p, word.data(), word.size()) != 0) {
      return false;
    }
    p += word.size();
    push_scalar(scalar);
    return true;
  }

  // The number at `p`: only a whole one of at most 18 digits, which the parser reads as an int64
  // too; not -0, which is left to the parser as the skimmer leaves it.
  bool plain_number(const char*& p) {
    const std::optional<std::int64_t> n = plain_whole(p);
    if (!n) return false;
    push_scalar(*n);
    return true;
  }

  // The number at `p`, `p` then left past it, when plain_number takes it.
  std::optional<std::int64_t> plain_whole(const char*& p) {
    const bool negative = *p == '-';
    const char* const digits = negative ? p + 1 : p;
    const json_skim::Digits run = json_skim::read_digits(digits, plain_end_);
    const char* const past = run.past;
    const std::ptrdiff_t count = past - digits;
    constexpr std::ptrdiff_t kMostDigits = 18;
    if (count == 0 || count > kMostDigits || (*digits == '0' && (count > 1 || negative))) {
      return std::nullopt;
    }
    if (past != plain_end_ && (*past == '.' || *past == 'e' || *past == 'E')) return std::nullopt;
    const auto n = static_cast<std::int64_t>(run.value);
    p = past;
    return negative ? -n : n;
  }

  // Where the keys of an element about to be built are filtered or renamed: in the element
  // object, or in the objects that are cells of the element list or items of its list cells.
  std::size_t element_filter_depth(bool is_array) const {
    if (!wanted_) return 0;
    if (renaming_ != nullptr) return is_array ? 3 : 2;
    return keys_depth_ == 2 || is_array ? keys_depth_ : 0;
  }

  // The members built of an object whose keys are filtered or renamed, of the `n` read.
  std::size_t filtered_size(std::size_t n) {
    if (renaming_ != nullptr) [[unlikely]]
      return renamed_size(n);
    return n - std::exchange(skipped_, 0);
  }

  // Builds a key of a record under its new name, or leaves its member out.
  [[gnu::noinline]] void rename_key(std::string_view key) {
    const std::uint64_t print =
        key_set::key_print(key, straight(key), piece_.data() + piece_.size());
    push_renamed_key(key, print, learnt_name(key, print));
  }

  // The new name of `key`, whose print is `print`: learnt, or learnt now when there is room.
  [[gnu::always_inline]] NewName& learnt_name(std::string_view key, std::uint64_t print) {
    NewName* name = learnt_names_->find(key, print);
    if (name == nullptr) [[unlikely]]
      name = &unlearnt_name(key, print);
    return *name;
  }

  // Builds a key of a record under its new name `name`, or leaves its member out.
  [[gnu::always_inline]] void push_renamed_key(std::string_view key, std::uint64_t print,
                                               NewName& name) {
    if (renamed_builds(key, print, name)) {
      push_key(name);
    } else {
      skipping_ = true;
    }
  }

  // The new name of a key not learnt yet, learnt when there is room.
  [[gnu::noinline]] NewName& unlearnt_name(std::string_view key, std::uint64_t print) {
    unlearnt_ = new_name(key);
    NewName* learnt = learnt_names_->learn(key, print, unlearnt_);
    return learnt != nullptr ? *learnt : unlearnt_;
  }

  // What the renaming makes of `key`, its name written in new_name_ when renamed.
  NewName new_name(std::string_view key) {
    NewName out;
    out.name = renaming_->rename(key, new_name_);
    out.renamed = out.name.data() != key.data();
    const auto may_be_new_name = renaming_->may_be_new_name;
    out.alone = !out.renamed && may_be_new_name != nullptr && !may_be_new_name(key);
    out.print = key_set::key_print(out.name);
    return out;
  }

  // RenamedKeys::builds, but for a key kept as it is that no key is renamed to: such a key,
  // built however often it comes, is left to the record's building as in a record not renamed.
  [[gnu::always_inline]] bool renamed_builds(std::string_view key, std::uint64_t print,
                                             const NewName& name) {
    return name.alone || renamed_.builds(key, print, name);
  }

  // The members the renaming adds, named once: each is its own new name.
  void name_added() {
    const auto may_be_new_name = renaming_->may_be_new_name;
    for (const std::string_view name : renaming_->added) {
      const bool alone = may_be_new_name != nullptr && !may_be_new_name(name);
      added_names_.push_back(NewName{name, key_set::key_print(name), false, alone, nullptr, 0});
    }
  }

  // The end of a record: the members the renaming adds, null, follow those read.
  [[gnu::noinline]] std::size_t renamed_size(std::size_t n) {
    for (NewName& added : added_names_) {
      if (!renamed_builds(added.name, added.print, added)) continue;
      push_key(added);
      push_scalar(nullptr);
      ++n;
    }
    renamed_.clear();
    return n - std::exchange(skipped_, 0);
  }

  void begin_container(bool is_array) {
    // Which objects of the element are filtered is decided once, as the element opens, and not
    // again for each of its keys.
    if (listed_ && depth_ == 1) {
      unbuilt_ = checks_ && wanted_ && !is_array && !sink_->builds(index_);
      if (unbuilt_) [[unlikely]]
        begin_count(1);
      filter_depth_ = unbuilt_ ? 2 : element_filter_depth(is_array);
      recording_ = takes_members_ && wanted_ && !is_array;
    } else if (in_record()) {
      // A list or an object held by a member of a record is built, on its own, unless its kind
      // alone is read.
      if (sink_->kind_only(record_key_)) {
        skipping_ = true;
        kind_of_skipped_ = is_array ? boost::json::kind::array : boost::json::kind::object;
      } else {
        reset_stack();
        member_built_ = true;
      }
    }
    if (depth_ == 0 && is_array && sink_ != nullptr && member_.empty()) {
      listed_ = true;
    } else if (takes_cells_ && listed_ && depth_ == 1 && is_array && wanted_) {
      gathering_ = true;
      cells_.clear();
      cell_texts_.clear();
      text_spans_.clear();
    } else {
      if (gathering_) build_gathered();
      begin_value(true);
    }
    if (unbuilt_) [[unlikely]]
      count_container(is_array);
    ++depth_;
  }

  // A text of an element gathered as cells: one that lies whole in the piece, unescaped, is
  // taken where it lies until the piece is left; any other is copied as it comes.
  void gather_text(boost::json::string_view s, bool whole) {
    if (whole && straight(s)) {
      text_spans_.push_back({s.data(), 0, s.size()});
    } else {
      cell_texts_.append(s.data(), s.size());
      text_spans_.push_back({nullptr, text_start_, cell_texts_.size() - text_start_});
    }
    gather(boost::json::kind::string);
  }

  // Copies the texts gathered that lie in the piece, before it is left or a text in parts
  // follows them.
  [[gnu::noinline]] void keep_gathered_texts() {
    for (TextSpan& span : text_spans_) {
      if (span.in_piece == nullptr) continue;
      span.at = cell_texts_.size();
      cell_texts_.append(span.in_piece, span.size);
      span.in_piece = nullptr;
    }
  }

  std::string_view gathered_text(const TextSpan& span) const {
    if (span.in_piece != nullptr) return {span.in_piece, span.size};
    return {cell_texts_.data() + span.at, span.size};
  }

  Cell& gather(boost::json::kind kind) {
    Cell& cell = cells_.emplace_back();
    cell.kind = kind;
    return cell;
  }

  void begin_text() {
    text_start_ = cell_texts_.size();
    begin_value();
  }

  // An element gathered as cells turns out to hold a list or an object: it is built after all,
  // from the cells gathered so far on.
  void build_gathered() {
    gathering_ = false;
    reset_stack();
    std::size_t text = 0;
    for (const Cell& cell : cells_) {
      switch (cell.kind) {
        case boost::json::kind::string: {
          const std::string_view gathered = gathered_text(text_spans_[text++]);
          stack_.push_string(boost::json::string_view(gathered.data(), gathered.size()));
          break;
        }
        case boost::json::kind::int64:
          stack_.push_int64(cell.int64);
          break;
        case boost::json::kind::uint64:
          stack_.push_uint64(cell.uint64);
          break;
        case boost::json::kind::double_:
          stack_.push_double(cell.number);
          break;
        case boost::json::kind::bool_:
          stack_.push_bool(cell.boolean);
          break;
        default:
          stack_.push_null();
          break;
      }
    }
  }

  void reset_stack() {
    if (unbuilt_) [[unlikely]] {
      stack_.reset(boost::json::storage_ptr(check_scratch_));
      return;
    }
    stack_.reset(scratch_ != nullptr ? boost::json::storage_ptr(scratch_) : kept_in_);
  }

  void end_container() {
    --depth_;
    end_value();
  }

  // An element of a listed text starts on a stack of its own, in scratch memory when it is not
  // kept; a list or an object (`container`) is taken from the answer's bytes when it can be.
  // Inline, as it is asked of every value; the work of an element's start is not.
  [[gnu::always_inline]] void begin_value(bool container = false) {
    if (!listed_) {
      if (!member_.empty() && depth_ == 2) begin_member_value(container);
      return;
    }
    if (depth_ == 1 && wanted_) begin_element(container);
  }

  [[gnu::noinline]] void begin_element(bool container) {
    reset_stack();
    if (builds_plain_) {
      // The element found is read by the parser: the next found is the next candidate.
      if (container) text_->found.next();
    } else if (text_) {
      // Every key of the element is built when none is filtered: a sink that renames takes no
      // texts.
      text_->counting = filter_depth_ == 0;
      begin_text(container ? text_->found.next() : std::string_view());
    }
  }

  // A value within a member of the object text: an item of the member's list has its text taken,
  // and a list or an object is one of those the scanner found within members either way.
  [[gnu::noinline]] void begin_member_value(bool container) {
    const std::string_view found = container ? text_->found.next() : std::string_view();
    if (!member_list_) return;
    text_->fewer_built = false;
    if (items_as_texts_ && !sink_->builds(item_)) {
      // An item not built has its keys told apart as they come, and its nodes counted.
      unbuilt_ = true;
      skipping_ = true;
      begin_count(2);
      text_->counting = false;
      begin_text(found);
      return;
    }
    // An item is built within the object text, out of reach until the text ends: its keys
    // are counted with those of the other items, and checked once the text is built.
    text_->counting = true;
    begin_text(found);
  }

  // The roles of the lists and objects open within an element not built, as its nodes are
  // counted: the element and the items of its nested lists are nodes.
  enum class Role : char { kOther, kNode, kNested };

  // An element or an item not built begins at `depth`: it is a node.
  void begin_count(std::size_t depth) {
    count_base_ = depth;
    nodes_ = 1;
    inexact_ = false;
  }

  // A list or an object of an element or an item not built begins at depth_ (count_base_ for the
  // element or the item itself). The items of a nested list are counted as it ends, whatever
  // they are.
  [[gnu::noinline]] void count_container(bool is_array) {
    // Nodes past an inexact count are counted again from the text.
    if (inexact_) return;
    Role role = Role::kOther;
    if (depth_ == count_base_ || roles_[depth_] == Role::kNested) {
      role = is_array ? Role::kOther : Role::kNode;
    } else if (roles_[depth_] == Role::kNode && nested_next_ && is_array) {
      role = Role::kNested;
    }
    // Within an object the key read last is the container's own; within a list, none is.
    nested_next_ = false;
    if (depth_ + 1 >= ElementSink::kCountedDepth) {
      inexact_ = true;
      return;
    }
    if (roles_.size() <= depth_ + 1) roles_.resize(depth_ + 2);
    roles_[depth_ + 1] = role;
  }

  // `verbatim`: the value's bytes when they are its text; empty: it is written as it is read.
  void begin_text(std::string_view verbatim) {
    taking_ = true;
    text_->verbatim = verbatim;
    writing_ = verbatim.empty();
    if (writing_) text_->writer.begin();
    if (text_->counting) {
      text_->keys_read = 0;
      text_->dropped_before = dropped_;
    } else {
      text_->keys.begin();
    }
    text_->reread = false;
  }

  // A number's text when it lies whole in the input read.
  std::string_view digits(boost::json::string_view text) const {
    if (!number_.empty() || !straight(text)) return {};
    return {text.data(), text.size()};
  }

  bool straight(boost::json::string_view s) const {
    const auto at = reinterpret_cast<std::uintptr_t>(s.data());
    const auto from = reinterpret_cast<std::uintptr_t>(piece_.data());
    return at >= from && at + s.size() <= from + piece_.size();
  }

  void end_value() {
    // A member not built ends with its value, back in its object.
    if (skipping_ && depth_ == filter_depth_) {
      skipping_ = false;
      ++skipped_;
      if (kind_of_skipped_ != boost::json::kind::null) [[unlikely]]
        end_kind_only_member();
      return;
    }
    if (!listed_) {
      if (member_list_ && depth_ == 2) end_item();
    } else if (depth_ == 1 && wanted_) {
      end_element();
    } else if (member_built_ && depth_ == 2) {
      end_member();
    }
  }

  // A member of a record read by its kind alone, given as an empty list or object.
  [[gnu::noinline]] void end_kind_only_member() {
    value empty = kind_of_skipped_ == boost::json::kind::array ? value(boost::json::array())
                                                               : value(boost::json::object());
    kind_of_skipped_ = boost::json::kind::null;
    sink_->member_value(record_key_, empty);
  }

  // A member of a record that holds a list or an object, built.
  [[gnu::noinline]] void end_member() {
    member_built_ = false;
    value member = stack_.release();
    sink_->member_value(record_key_, member);
  }

  // The items of the member's list were given as read, told to give no key twice; an item that
  // did, found now by the members built, has all of them given again, written from the object.
  void check_member_items(const value& built) {
    const json::object* object = built.if_object();
    if (object == nullptr) return;
    const value* list = object->if_contains(member_);
    if (list == nullptr || !list->is_array() ||
        !fewer_members(*list, member_keys_read_, member_dropped_)) {
      return;
    }
    sink_->items_written_again();
    std::size_t index = 0;
    for (const value& item : list->get_array()) sink_->written_item(index++, json::write(item));
  }

  [[gnu::noinline]] void end_item() {
    if (unbuilt_) {
      unbuilt_ = false;
      skipping_ = false;
      ++unbuilt_items_;
      sink_->text_item(item_++, text_->text(), nodes_, !inexact_ && !text_->keys.repeated());
    } else {
      member_keys_read_ += text_->keys_read;
      member_dropped_ += dropped_ - text_->dropped_before;
      sink_->written_item(item_++, text_->text());
    }
    taking_ = false;
    writing_ = false;
  }

  // Out of line, so that the end of each value within an element costs only the checks above.
  [[gnu::noinline]] void end_element() {
    if (unbuilt_) {
      end_unbuilt();
      return;
    }
    if (recording_) {
      recording_ = false;
      wanted_ = sink_->record_ends(index_++);
      if (scratch_ != nullptr) release_scratch(scratch_);
      return;
    }
    if (gathering_) {
      gathering_ = false;
      std::size_t text = 0;
      for (Cell& cell : cells_) {
        if (cell.kind != boost::json::kind::string) continue;
        cell.text = gathered_text(text_spans_[text++]);
      }
      wanted_ = sink_->cells(index_++, cells_);
      return;
    }
    {
      value element = stack_.release();
      if (takes_written_) {
        if (text_ && text_->counting) {
          text_->fewer_built =
              fewer_members(element, text_->keys_read, dropped_ - text_->dropped_before);
        }
        wanted_ = sink_->written_element(index_, element, text_ ? text_->text() : "");
        ++index_;
        taking_ = false;
        writing_ = false;
      } else {
        wanted_ = sink_->element(index_++, element);
      }
    }
    if (scratch_ != nullptr) release_scratch(scratch_);
  }

  // An element kept as its text only: its checked members are built in scratch memory, and its
  // nodes counted.
  [[gnu::noinline]] void end_unbuilt() {
    unbuilt_ = false;
    value checked = stack_.release();
    const bool exact = !inexact_ && !text_->keys.repeated();
    wanted_ = sink_->text_element(index_++, checked, text_->text(), nodes_, exact);
    taking_ = false;
    writing_ = false;
    release_scratch(check_scratch_);
  }

  boost::json::value_stack stack_;
  std::string number_;  // the number read so far, when its text came in parts
  bool overflowed_ = false;
  ElementSink* sink_ = nullptr;
  boost::json::monotonic_resource* scratch_ = nullptr;
  boost::json::monotonic_resource* check_scratch_ = nullptr;  // of the elements not built
  // A sink that keeps some elements as texts only, checked by some of their members; whether the
  // element being read is one, its nodes counted so far, whether their count is not to be
  // trusted, the roles of the lists and objects open in it, and whether the value to come is
  // held by the key of nested nodes.
  bool checks_ = false;
  bool items_as_texts_ = false;  // the same for the items of the member's list
  // Those that are plain texts skimmed past the parser, their checked members built from them.
  bool skims_ = false;
  bool rows_skimmed_ = false;  // rows of one object, for a sink that reads its cells' members
  bool reads_plain_ = false;   // elements read by the sink from their plain texts first
  // Elements built from their plain texts past the parser; the end of the one being built, the
  // most lists and objects it may leave open, and a text of it read with escapes.
  bool builds_plain_ = false;
  const char* plain_end_ = nullptr;
  std::size_t plain_deepest_ = 0;
  std::string plain_text_;
  std::size_t plain_dropped_ = 0;  // members that gave way to a later one of their key
  NewName id_key_{"id", key_set::key_print("id")};  // of an entity's reference, its copy shared
  // The key orders learnt (see PlainKey), the roots first; enough for the few shapes of objects
  // an answer holds, past which no more is learnt.
  static constexpr std::size_t kPlainKeys = 1024;
  std::vector<PlainKey> plain_keys_;
  std::size_t max_depth_ = 0;
  json_skim::Skimmer skimmer_;
  json_skim::Skimmed skimmed_;
  bool unbuilt_ = false;
  std::size_t count_base_ = 1;     // the depth the element or item not built begins at
  std::size_t unbuilt_items_ = 0;  // of the member's list being read
  std::size_t plain_items_ = 0;    // of that list, built from their texts past the parser
  std::uint64_t nodes_ = 0;
  bool inexact_ = false;
  std::vector<Role> roles_;
  std::string_view nested_key_;
  bool nested_next_ = false;
  boost::json::storage_ptr kept_in_;  // where the elements of a sink that keeps them are built
  key_set::KeySet element_keys_;
  std::string key_;  // a key of an element object whose text came in parts
  // Where the objects whose members are filtered are open: 2 for element objects, 3 for objects
  // in element lists, 4 for the items of their list cells, 0 (where no key is)
  // for none.
  std::size_t keys_depth_ = 0;
  // Where the keys of the element being built are filtered or renamed (keys_depth_, or the depth
  // of its records), or 0.
  std::size_t filter_depth_ = 0;
  bool skipping_ = false;    // within the value of a member not built
  std::size_t skipped_ = 0;  // members not built of the object whose keys are filtered
  // Element objects read member by member, for a sink that takes them; whether the element read
  // is one, the key of its member being read (its position in the sink's keys), a text of it that
  // came in parts so far, and whether the member's value is a list or an object being built.
  bool takes_members_ = false;
  bool recording_ = false;
  std::size_t record_key_ = 0;
  std::string record_text_;
  bool member_built_ = false;
  // The kind of the member of a record being read by its kind alone; null when none is.
  boost::json::kind kind_of_skipped_ = boost::json::kind::null;
  // The keys a sink replaces as it reads records, and those of the record being read.
  const Renaming* renaming_ = nullptr;
  RenamedKeys renamed_;
  std::optional<LearntNames> learnt_names_;  // with a renaming
  NewName unlearnt_;                         // of the key renamed last when it could not be learnt
  std::vector<NewName> added_names_;         // of the members the renaming adds, in order
  std::string new_name_;
  bool listed_ = false;
  bool wanted_ = true;
  bool in_string_ = false;
  // An element list read as cells while it holds no list or object, for a sink that takes them:
  // its texts that do not lie in the piece one after the other, and where each text lies.
  bool takes_cells_ = false;
  json_rows::ShapedRows* shaped_rows_ = nullptr;
  bool gathering_ = false;
  std::vector<Cell> cells_;
  std::string cell_texts_;
  std::vector<TextSpan> text_spans_;
  std::size_t text_start_ = 0;
  std::size_t depth_ = 0;  // arrays and objects open
  std::size_t index_ = 0;  // of the next element of a listed text
  // The elements' texts, for a sink that takes them.
  bool takes_written_ = false;
  std::optional<ElementText> text_;
  bool taking_ = false;   // the element being read is one whose text is taken
  bool writing_ = false;  // and it is written as it is read
  // The member of an object text whose list's items have their texts taken, and its key read in
  // parts so far; whether the last key of the object text was it, and its list is being read.
  std::string_view member_;
  std::string member_key_;
  bool in_member_ = false;
  bool member_list_ = false;
  std::size_t item_ = 0;              // of the next item of the list
  std::size_t member_keys_read_ = 0;  // within the items of the list
  std::size_t member_dropped_ = 0;    // keys given again within the items of the list
  // Keys given again in the objects built so far, whose members gave way to later ones.
  std::size_t dropped_ = 0;
  std::string_view piece_;
};

using Parser = boost::json::basic_parser<FiniteHandler>;

// The scratch memory of one element not kept: large enough for a page or a row of Logseq's
// answers, so that reading one allocates nothing; a larger one borrows more until it is done.
constexpr std::size_t kScratchBytes = 64 * 1024;

}  // namespace

json::value Cell::value() const {
  switch (kind) {
    case boost::json::kind::string:
      return json::string(text);
    case boost::json::kind::int64:
      return int64;
    case boost::json::kind::uint64:
      return uint64;
    case boost::json::kind::double_:
      return number;
    case boost::json::kind::bool_:
      return boolean;
    default:
      return nullptr;
  }
}

json::value element_of(std::span<const Cell> cells) {
  json::array list;
  list.reserve(cells.size());
  for (const Cell& cell : cells) list.push_back(cell.value());
  return list;
}

struct PieceParser::State {
  State(std::size_t max_depth, ElementSink* sink, json::LoneSurrogates lone,
        boost::json::storage_ptr storage)
      : scratch(scratch_buffer, sizeof scratch_buffer),
        parser(options(max_depth), temp, sizeof temp, sink,
               sink != nullptr && !sink->keeps_elements() ? &scratch : nullptr, std::move(storage),
               &scratch, max_depth),
        filter(lone == json::LoneSurrogates::kReplace) {
    // A row is as deep as the list it is in and one more; a record read past the parser, up to
    // json_records::kDeepest more.
    if (sink != nullptr && sink->takes_cells() && sink->written_member().empty() &&
        max_depth >= 2) {
      rows.emplace();
    } else if (sink != nullptr && sink->takes_members() && sink->shaped_rows() != nullptr &&
               max_depth > json_records::kDeepest) {
      rows.emplace(false);
    }
  }

  static boost::json::parse_options options(std::size_t max_depth) {
    boost::json::parse_options options;
    options.max_depth = max_depth;
    return options;
  }

  unsigned char temp[1024];
  unsigned char scratch_buffer[kScratchBytes];
  boost::json::monotonic_resource scratch;
  Parser parser;
  // Each piece passes the filter first; the filter's text is as long as what it was given, so
  // offsets stay true to the text as it came.
  json::PieceFilter filter;
  std::string mended;    // a piece the filter could not pass as it came
  std::size_t read = 0;  // bytes taken by the parser, white space after the value included
  std::optional<ParseError> failure;
  // For a sink that takes cells: its plain rows, found and read past the parser.
  std::optional<json_rows::RowFinder> rows;

  bool parse(std::string_view piece);
  bool feed(std::string_view piece);
  bool write_some(std::string_view part);
};

PieceParser::PieceParser(std::size_t max_depth, ElementSink* sink, json::LoneSurrogates lone,
                         boost::json::storage_ptr storage)
    : state_(std::make_unique<State>(max_depth, sink, lone, std::move(storage))) {}

PieceParser::~PieceParser() = default;

bool PieceParser::write(std::string_view piece) {
  State& s = *state_;
  if (s.failure) return false;
  return s.parse(s.filter.pass(piece, s.mended));
}

bool PieceParser::State::parse(std::string_view piece) {
  if (!rows || parser.done()) return feed(piece);
  // The parser reads up to the comma before a plain row and waits for an element there, as it
  // would after the comma that follows the row, which is read here instead.
  rows->begin(piece);
  std::size_t fed = 0;
  FiniteHandler& handler = parser.handler();
  while (const std::optional<json_rows::RowFinder::Span> row = rows->next(handler.shaped_rows())) {
    // The row is taken once the parser has read all before it.
    if (row->from > fed && !feed(piece.substr(fed, row->from - fed))) return false;
    std::size_t to = row->to;
    if (row->shaped) {
      const char* after = piece.data() + to;
      handler.take_shaped_rows(after, piece.data() + piece.size());
      to = static_cast<std::size_t>(after - piece.data());
      rows->went_on(to);
    } else {
      handler.take_row(rows->cells());
    }
    read += to - row->from;
    fed = to;
  }
  return fed == piece.size() || feed(piece.substr(fed));
}

bool PieceParser::State::feed(std::string_view piece) {
  if (parser.done()) {
    // Only white space may follow the value.
    if (const std::size_t rest = piece.find_first_not_of(kBlank); rest != std::string_view::npos) {
      failure = ParseError{"trailing characters", read + rest};
      return false;
    }
    read += piece.size();
    return true;
  }
  // Boost checks the UTF-8 of every string it reads. An element read past it is skimmed only
  // from a piece that is well-formed UTF-8 as a whole, which no piece cut inside a character is.
  const bool whole_utf8 = !piece.empty() && json_scan::is_whole_utf8(piece.data(), piece.size());
  FiniteHandler& handler = parser.handler();
  handler.reading(piece);
  // The parser reads up to each element that may be skimmed, which it then reads itself only
  // when it is not skimmed. A skimmed text's UTF-8 is the piece's, checked above.
  std::size_t at = 0;
  while (whole_utf8) {
    const std::string_view candidate = handler.skim_candidate();
    if (candidate.empty()) break;
    const auto from = static_cast<std::size_t>(candidate.data() - piece.data());
    const std::size_t past = from + candidate.size() + 1;  // the comma after it
    if (from > at && !write_some(piece.substr(at, from - at))) {
      handler.leaving();
      return false;
    }
    const char* const taken = handler.skim(candidate);
    if (taken != nullptr) {
      const auto taken_past = static_cast<std::size_t>(taken - piece.data());
      read += taken_past - from;
      at = taken_past;
      continue;
    }
    if (!write_some(piece.substr(from, past - from))) {
      handler.leaving();
      return false;
    }
    at = past;
  }
  const bool fed = write_some(piece.substr(at));
  handler.leaving();
  return fed;
}

// Gives the parser part of the piece read; false once the text is known not to be JSON.
bool PieceParser::State::write_some(std::string_view part) {
  boost::system::error_code ec;
  const std::size_t consumed = parser.write_some(true, part.data(), part.size(), ec);
  if (parser.handler().overflowed()) {
    failure = ParseError{std::string(kNumberOutOfRange), read + consumed};
  } else if (ec) {
    failure = ParseError{ec.message(), read + consumed, ec == boost::json::error::too_deep};
  } else if (consumed < part.size()) {
    // The parser stops after the value and the white space that follows it.
    failure = ParseError{"trailing characters", read + consumed};
  }
  read += consumed;
  return !failure;
}

Result<std::optional<value>, ParseError> PieceParser::finish() {
  State& s = *state_;
  if (!s.failure) {
    s.mended.clear();
    s.filter.finish(s.mended);
    s.parse(s.mended);
  }
  if (!s.failure && !s.parser.done()) {
    boost::system::error_code ec;
    static constexpr char kNothing = 0;
    s.parser.handler().reading({});
    s.parser.write_some(false, &kNothing, 0, ec);
    if (s.parser.handler().overflowed()) {
      s.failure = ParseError{std::string(kNumberOutOfRange), s.read};
    } else if (ec) {
      s.failure = ParseError{ec.message(), s.read, ec == boost::json::error::too_deep};
    }
  }
  if (s.failure) return err(*s.failure);
  if (s.parser.handler().listed()) return std::optional<value>();
  return std::optional<value>(s.parser.handler().release());
}

}  // namespace quillmap::json_stream
