#include "json_scan.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// QUILLMAP_SCAN_AVX2 may be given as 0, so that the narrower comparisons are tested on a
// processor that has AVX2.
#if !defined(QUILLMAP_SCAN_AVX2)
#if defined(__x86_64__) && defined(__GNUC__)
#define QUILLMAP_SCAN_AVX2 1
#else
#define QUILLMAP_SCAN_AVX2 0
#endif
#endif
#if QUILLMAP_SCAN_AVX2
#include <immintrin.h>
#endif

namespace quillmap::json_scan {
namespace {

// The bytes of a block of 64 that are each of the characters the scan looks for, strings or not.
struct Masks {
  std::uint64_t quotes = 0;
  std::uint64_t backslashes = 0;
  std::uint64_t brackets = 0;  // and bytes that JSON holds in strings alone: _ y Y and DEL
  std::uint64_t commas = 0;
  std::uint64_t blanks = 0;  // and any other byte up to U+0020, which only strings may not hold
};

// The bytes of 64 that are `c`.
std::uint64_t bytes_equal(const char* bytes, char c);

// The masks of 64 bytes; the blanks only when `kUnwritten`, the commas only when not. The masks
// of u and / are left for `bytes_equal`, as only rare blocks need them.
#if defined(__SSE2__)
template <bool kUnwritten>
Masks masks_of(const char* bytes) {
  Masks m;
  const auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
  // Unrolled, the masks are shifted by constants rather than a counter.
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
    const auto bits = [k](__m128i match) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(match))} << (16 * k);
    };
    // [ ] { } differ only in the case bit and the two bits that tell opening from closing.
    const __m128i folded =
        _mm_and_si128(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(~0x06));
    m.quotes |= bits(is(v, '"'));
    m.backslashes |= bits(is(v, '\\'));
    m.brackets |= bits(is(folded, 0x79));
    if constexpr (kUnwritten) {
      m.blanks |= bits(_mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x20)), v));
    } else {
      m.commas |= bits(is(v, ','));
    }
  }
  return m;
}

std::uint64_t bytes_equal(const char* bytes, char c) {
  std::uint64_t mask = 0;
  for (int k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k));
    mask |= std::uint64_t{static_cast<std::uint16_t>(
                _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))))}
            << (16 * k);
  }
  return mask;
}
#else
template <bool kUnwritten>
Masks masks_of(const char* bytes) {
  Masks m;
  for (int i = 0; i < 64; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (c == '"') m.quotes |= bit;
    if (c == '\\') m.backslashes |= bit;
    if (c == '[' || c == '{' || c == ']' || c == '}') m.brackets |= bit;
    if (kUnwritten && c <= 0x20) m.blanks |= bit;
    if (!kUnwritten && c == ',') m.commas |= bit;
  }
  return m;
}

std::uint64_t bytes_equal(const char* bytes, char c) {
  std::uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) {
    if (bytes[i] == c) mask |= std::uint64_t{1} << i;
  }
  return mask;
}
#endif

#if QUILLMAP_SCAN_AVX2
// The bytes of 64 that two comparisons of 32 matched.
[[gnu::target("avx2")]] inline std::uint64_t join(__m256i low_match, __m256i high_match) {
  return std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(low_match))} |
         std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high_match))} << 32;
}

// masks_of, 32 bytes at a time, for a processor that has AVX2: the same comparisons, half as
// many of them.
template <bool kUnwritten>
[[gnu::target("avx2")]] Masks masks_of_avx2(const char* bytes) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32));
  const __m256i case_bit = _mm256_set1_epi8(0x20);
  const __m256i open_bits = _mm256_set1_epi8(~0x06);
  const __m256i quote = _mm256_set1_epi8('"');
  const __m256i backslash = _mm256_set1_epi8('\\');
  const __m256i bracket = _mm256_set1_epi8(0x79);
  const __m256i comma = _mm256_set1_epi8(',');
  Masks m;
  m.quotes = join(_mm256_cmpeq_epi8(low, quote), _mm256_cmpeq_epi8(high, quote));
  m.backslashes = join(_mm256_cmpeq_epi8(low, backslash), _mm256_cmpeq_epi8(high, backslash));
  m.brackets = join(
      _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_or_si256(low, case_bit), open_bits), bracket),
      _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_or_si256(high, case_bit), open_bits), bracket));
  if constexpr (kUnwritten) {
    m.blanks = join(_mm256_cmpeq_epi8(_mm256_min_epu8(low, case_bit), low),
                    _mm256_cmpeq_epi8(_mm256_min_epu8(high, case_bit), high));
  } else {
    m.commas = join(_mm256_cmpeq_epi8(low, comma), _mm256_cmpeq_epi8(high, comma));
  }
  return m;
}

// Whether the processor has AVX2, asked once (the processor's model is read first: asked
// while the program starts, it may not be yet).
bool has_avx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

#if defined(__SSE2__)
// Whether none of the 64 bytes has its high bit set.
bool all_ascii(const char* bytes) {
  __m128i any = _mm_setzero_si128();
  for (int k = 0; k < 4; ++k) {
    any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * k)));
  }
  return _mm_movemask_epi8(any) == 0;
}
#else
bool all_ascii(const char* bytes) {
  unsigned char any = 0;
  for (int i = 0; i < 64; ++i) any |= static_cast<unsigned char>(bytes[i]);
  return any < 0x80;
}
#endif

// The length of the well-formed sequence that starts at `at`, of the `left` bytes there; 0 when
// none does. The second byte's range rules out overlong forms, surrogates and code points past
// U+10FFFF.
std::size_t sequence_length(const unsigned char* at, std::size_t left) {
  const unsigned char lead = at[0];
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (left < length || at[1] < low || at[1] > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at[i] < 0x80 || at[i] > 0xBF) return 0;
  }
  return length;
}

// Bit i set when an odd number of bits 0..i are: the bytes from an opening quote on, up to
// before its closing one.
std::uint64_t prefix_xor(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

#if QUILLMAP_SCAN_AVX2
// prefix_xor as one carry-less multiplication by a word of ones, for a processor that has it.
[[gnu::target("pclmul")]] inline std::uint64_t prefix_xor_clmul(std::uint64_t x) {
  const __m128i product =
      _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), _mm_set1_epi8(-1), 0);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}
#endif

// The masks and the quotes' prefix_xor of one way of reading blocks: by the widest comparisons
// and the carry-less multiplication, or by those every processor of its kind has.
struct Narrow {
  template <bool kUnwritten>
  static Masks masks(const char* bytes) {
    return masks_of<kUnwritten>(bytes);
  }
  static std::uint64_t in_quotes(std::uint64_t quotes) { return prefix_xor(quotes); }
};

#if QUILLMAP_SCAN_AVX2
struct Wide {
  template <bool kUnwritten>
  [[gnu::target("avx2")]] static Masks masks(const char* bytes) {
    return masks_of_avx2<kUnwritten>(bytes);
  }
  [[gnu::target("pclmul")]] static std::uint64_t in_quotes(std::uint64_t quotes) {
    return prefix_xor_clmul(quotes);
  }
};

// Whether the processor has the wide way's instructions.
bool reads_wide() {
  static const bool wide = has_avx2() && __builtin_cpu_supports("pclmul") != 0;
  return wide;
}
#endif

}  // namespace

Scanner::Scanner() {
#if QUILLMAP_SCAN_AVX2
  wide_ = reads_wide();
#endif
}

// The next block, read `Way`'s way; inlined into each way's reader, so that the masks are made
// in place.
template <bool kUnwritten, class Way>
[[gnu::always_inline]] inline Block Scanner::next_by(const char* bytes, std::size_t size) {
  if (size == 0) return {};
  // A short last block is read from a copy, padded with a byte the scan looks for in no way.
  char padded[64];
  if (size < 64) {
    std::memset(padded, 'a', sizeof padded);
    std::memcpy(padded, bytes, size);
    bytes = padded;
  }
  const std::uint64_t valid = size == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << size) - 1;
  const Masks m = Way::template masks<kUnwritten>(bytes);

  // The bytes escaped by a backslash; one escaped itself escapes nothing. Backslashes are rare,
  // so they are followed one by one.
  std::uint64_t escaped = escaped_ ? 1 : 0;
  escaped_ = false;
  for (std::uint64_t b = m.backslashes & valid; b != 0; b &= b - 1) {
    const int i = std::countr_zero(b);
    if ((escaped >> i) & 1) continue;
    if (static_cast<std::size_t>(i) + 1 == size) {
      escaped_ = true;
    } else {
      escaped |= std::uint64_t{2} << i;
    }
  }

  const std::uint64_t in_string =
      Way::in_quotes(m.quotes & valid & ~escaped) ^ (in_string_ ? ~std::uint64_t{0} : 0);
  in_string_ = ((in_string >> (size - 1)) & 1) != 0;
  const std::uint64_t outside = ~in_string & valid;
  Block block;
  block.brackets = m.brackets & outside;
  block.commas = m.commas & outside;
  if constexpr (kUnwritten) {
    block.unwritten = m.blanks & outside;
    if (escaped != 0) {
      block.unwritten |= escaped & valid & (bytes_equal(bytes, 'u') | bytes_equal(bytes, '/'));
    }
  }
  return block;
}

template <bool kUnwritten>
Block Scanner::next(const char* bytes, std::size_t size) {
  return next_by<kUnwritten, Narrow>(bytes, size);
}

#if QUILLMAP_SCAN_AVX2
template <bool kUnwritten>
[[gnu::target("avx2,pclmul")]] Block Scanner::next_wide(const char* bytes, std::size_t size) {
  return next_by<kUnwritten, Wide>(bytes, size);
}
#endif

bool is_whole_utf8(const char* bytes, std::size_t size) {
  const auto* at = reinterpret_cast<const unsigned char*>(bytes);
  std::size_t i = 0;
  while (i < size) {
    if (size - i >= 64 && all_ascii(bytes + i)) {
      i += 64;
      continue;
    }
    // A block that holds more than ASCII, or the last bytes: ASCII skipped eight bytes at a time,
    // the rest read a sequence at a time, which may reach into the next block.
    const std::size_t end = std::min(size, i + 64);
    while (i < end) {
      if (size - i >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        const std::uint64_t high = word & 0x8080808080808080u;
        if (high == 0) {
          i += 8;
          continue;
        }
        // The first byte in memory with its high bit set.
        const int first = std::endian::native == std::endian::little ? std::countr_zero(high)
                                                                     : std::countl_zero(high);
        i += static_cast<std::size_t>(first) / 8;
      }
      const std::size_t length = sequence_length(at + i, size - i);
      if (length == 0) return false;
      i += length;
    }
  }
  return true;
}

Block Scanner::structure(const char* bytes, std::size_t size) {
#if QUILLMAP_SCAN_AVX2
  if (wide_) return next_wide<false>(bytes, size);
#endif
  return next<false>(bytes, size);
}

Block Scanner::unwritten(const char* bytes, std::size_t size) {
#if QUILLMAP_SCAN_AVX2
  if (wide_) return next_wide<true>(bytes, size);
#endif
  return next<true>(bytes, size);
}

}  // namespace quillmap::json_scan
