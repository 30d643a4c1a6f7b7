#include "order.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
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

namespace {

// The key of `name` appended: ASCII lowered byte by byte, any other character through its
// mapping, as LowerChars gives them.
void append_key(std::string& key, std::string_view name) {
  std::size_t pos = 0;
  while (pos < name.size()) {
    const char b = name[pos];
    if (static_cast<unsigned char>(b) < 0x80) {
      key += b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b;
      ++pos;
      continue;
    }
    for (const char32_t c : text::lower_mapping(text::next_code_point(name, pos))) {
      text::append_utf8(key, c);
    }
  }
}

// Eight bytes of a key from `depth` on as a big-endian number, zero-padded: comparing two of
// these orders a pair as comparing those bytes would, without touching the keys again.
std::uint64_t chunk_of(std::string_view key, std::size_t depth) {
  if constexpr (std::endian::native == std::endian::little) {
    // Eight whole bytes, as most are: one load, its bytes turned about.
    if (depth + 8 <= key.size()) {
      std::uint64_t bytes = 0;
      std::memcpy(&bytes, key.data() + depth, 8);
      return __builtin_bswap64(bytes);
    }
  }
  std::uint64_t chunk = 0;
  for (std::size_t i = depth; i < depth + 8; ++i) {
    chunk = (chunk << 8) | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
  }
  return chunk;
}

struct Keyed {
  std::uint64_t chunk;  // of the key at the depth being sorted
  const char* key;
  std::uint32_t length;  // of the key: names and their count are far below 4 GiB
  std::uint32_t index;
};

// Whether a name is its own key: ASCII without a capital letter, as Logseq's lower-case names
// mostly are. Eight bytes are looked at in one word, each byte's top bit telling whether it is
// past ASCII or a capital: adding 0x3F sets it from 'A' on, adding 0x25 from '[' on. A byte past
// ASCII may carry into the next one, whose answer no longer matters then.
bool is_own_key(std::string_view name) {
  constexpr std::uint64_t kBytes = 0x0101010101010101;
  const auto others = [](std::uint64_t word) {
    return (word | ((word + 0x3F * kBytes) & ~(word + 0x25 * kBytes))) & (0x80 * kBytes);
  };
  std::size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, name.data() + i, 8);
    if (others(word) != 0) return false;
  }
  if (i == name.size()) return true;
  std::uint64_t rest = 0;
  std::memcpy(&rest, name.data() + i, name.size() - i);
  return others(rest) == 0;
}

// The names sorted by merging those that follow one another in order with the others sorted
// apart, as long as the others are at most this part of them.
constexpr std::size_t kMostOutOfRun = 4;

// Spans this short or shorter are sorted by comparison; longer ones by their chunks' bytes.
constexpr std::size_t kCompared = 1024;

// Sorts by chunk, in place, a byte of the chunk at a time from its bits at `shift` down: the
// items are dealt into the byte's buckets by swaps, and each bucket sorted by the next byte. A
// comparison sort of a large listing misses the cache on each comparison; a pass per byte walks
// the items in order.
void sort_by_chunk(std::span<Keyed> items, int shift) {
  const auto by_chunk = [](const Keyed& a, const Keyed& b) { return a.chunk < b.chunk; };
  while (items.size() > kCompared) {
    const auto byte = [shift](const Keyed& k) {
      return static_cast<std::size_t>((k.chunk >> shift) & 0xFF);
    };
    std::array<std::size_t, 256> count{};
    for (const Keyed& k : items) ++count[byte(k)];
    // A byte that every item shares sorts nothing: the next one is looked at.
    if (count[byte(items.front())] != items.size()) {
      std::array<std::size_t, 257> start{};
      for (std::size_t b = 0; b < 256; ++b) start[b + 1] = start[b] + count[b];
      std::array<std::size_t, 256> next{};
      std::copy(start.begin(), start.end() - 1, next.begin());
      for (std::size_t b = 0; b < 256; ++b) {
        while (next[b] < start[b + 1]) {
          const std::size_t to = byte(items[next[b]]);
          if (to == b) {
            ++next[b];
          } else {
            std::swap(items[next[b]], items[next[to]++]);
          }
        }
      }
      if (shift == 0) return;
      for (std::size_t b = 0; b < 256; ++b) {
        if (count[b] > 1) sort_by_chunk(items.subspan(start[b], count[b]), shift - 8);
      }
      return;
    }
    if (shift == 0) return;
    shift -= 8;
  }
  std::sort(items.begin(), items.end(), by_chunk);
}

// Sorts by key eight bytes at a time: by the chunk at `depth`, then each run of equal chunks by
// the next one (names share long prefixes, which a comparison of whole keys reads again and
// again). A run whose keys all end within the chunk is ordered by the whole comparison.
template <class Less>
void sort_from(std::span<Keyed> items, std::size_t depth, const Less& less) {
  for (Keyed& k : items) k.chunk = chunk_of({k.key, k.length}, depth);
  sort_by_chunk(items, 56);
  for (std::size_t run = 0; run < items.size();) {
    std::size_t end = run + 1;
    bool ended = items[run].length <= depth + 8;
    while (end < items.size() && items[end].chunk == items[run].chunk) {
      ended = ended && items[end].length <= depth + 8;
      ++end;
    }
    if (end - run > 1) {
      const std::span<Keyed> same = items.subspan(run, end - run);
      if (ended) {
        std::sort(same.begin(), same.end(), less);
      } else {
        sort_from(same, depth + 8, less);
      }
    }
    run = end;
  }
}

// Marks by its chunk each name that follows in order the run of those before it (1) and each
// other (0), and counts the others, up to one more than `most`: the marks are whole only when
// they are at most `most`. The chunks are free until the sort.
template <class Less>
std::size_t mark_run(std::span<Keyed> items, std::size_t most, const Less& less) {
  std::size_t later = 0;
  for (std::size_t i = 0, last = 0; i < items.size() && later <= most; ++i) {
    const bool follows = i == 0 || less(items[last], items[i]);
    items[i].chunk = follows ? 1 : 0;
    if (follows) {
      last = i;
    } else {
      ++later;
    }
  }
  return later;
}

}  // namespace

std::string sort_key(std::string_view name) {
  std::string key;
  key.reserve(name.size());
  append_key(key, name);
  return key;
}

std::vector<std::size_t> sorted_by_name(std::span<const std::string_view> names) {
  return sorted_by_name(names.size(), [names](std::size_t i) { return names[i]; });
}

std::vector<std::size_t> sorted_by_name(
    std::size_t count, const std::function<std::string_view(std::size_t)>& name_of) {
  // Per name a small record that the sort moves, its key the name itself when lower-casing
  // changes nothing, else one in a buffer of the keys that differ: no allocation per name, and
  // the position as the last tie-break, so the unstable sort keeps equal names in order.
  std::string keys;
  std::vector<Keyed> keyed;
  keyed.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const auto index = static_cast<std::uint32_t>(i);
    const std::string_view name = name_of(i);
    if (is_own_key(name)) {
      keyed.push_back({0, name.data(), static_cast<std::uint32_t>(name.size()), index});
      continue;
    }
    // The buffer still grows: its key is found through its offset, kept meanwhile as the chunk.
    const std::size_t offset = keys.size();
    append_key(keys, name);
    keyed.push_back({offset, nullptr, static_cast<std::uint32_t>(keys.size() - offset), index});
  }
  for (Keyed& k : keyed) {
    if (k.key == nullptr) k.key = keys.data() + k.chunk;
  }
  const auto less = [&](const Keyed& a, const Keyed& b) {
    const int by_key = std::string_view(a.key, a.length).compare({b.key, b.length});
    if (by_key != 0) return by_key < 0;
    const int by_bytes = name_of(a.index).compare(name_of(b.index));
    return by_bytes != 0 ? by_bytes < 0 : a.index < b.index;
  };
  std::vector<std::size_t> order;
  order.reserve(keyed.size());
  // Names mostly come in order already, as Logseq lists the pages of a graph made in that order:
  // those that follow the ones before them in order need no sort, only a merge with the others
  // once those are sorted. Names that come in no order are all sorted, with little done for
  // nothing: a look at the first ones, until too many are out of order. A short list is sorted
  // at once, at little cost either way.
  const std::size_t most_later = keyed.size() / kMostOutOfRun;
  const std::size_t later = keyed.size() <= kCompared ? 0 : mark_run(keyed, most_later, less);
  if (keyed.size() <= kCompared || later > most_later) {
    sort_from(keyed, 0, less);
    for (const Keyed& k : keyed) order.push_back(k.index);
    return order;
  }
  std::vector<Keyed> others;
  others.reserve(later);
  std::size_t run = 0;
  for (const Keyed& k : keyed) {
    if (k.chunk == 1) {
      keyed[run++] = k;
    } else {
      others.push_back(k);
    }
  }
  sort_from(others, 0, less);
  const auto to_index = [](const Keyed& k) { return std::size_t{k.index}; };
  auto in_run = keyed.begin();
  const auto run_end = keyed.begin() + static_cast<std::ptrdiff_t>(run);
  for (const Keyed& other : others) {
    for (; in_run != run_end && less(*in_run, other); ++in_run) order.push_back(to_index(*in_run));
    order.push_back(to_index(other));
  }
  for (; in_run != run_end; ++in_run) order.push_back(to_index(*in_run));
  return order;
}

}  // namespace quillmap::order
