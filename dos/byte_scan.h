// Finding the first of a few byte values, or a byte outside ASCII, in a run
// of bytes, sixteen or eight bytes at a time: the reader, the console, CON's
// input and the look at what the reader took pass over long runs of
// ordinary text.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dirarad {

namespace byte_scan {

inline constexpr std::uint64_t kLowBits = 0x0101010101010101u;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// The top bit of each byte of word that equals value; only the lowest one
// is sure (a match may mark the byte above it too).
inline std::uint64_t matches(std::uint64_t word, unsigned char value) {
  const std::uint64_t v = word ^ (kLowBits * value);
  return (v - kLowBits) & ~v & kHighBits;
}

#if defined(__SSE2__)
// Sixteen bytes at a time against four byte values.
class FourBytes {
 public:
  FourBytes(unsigned char a, unsigned char b, unsigned char c, unsigned char d)
      : a_(_mm_set1_epi8(static_cast<char>(a))),
        b_(_mm_set1_epi8(static_cast<char>(b))),
        c_(_mm_set1_epi8(static_cast<char>(c))),
        d_(_mm_set1_epi8(static_cast<char>(d))) {}

  // A bit for each byte of v that is one of the four, lowest byte lowest.
  unsigned found_in(__m128i v) const {
    const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, a_), _mm_cmpeq_epi8(v, b_)),
                                       _mm_or_si128(_mm_cmpeq_epi8(v, c_), _mm_cmpeq_epi8(v, d_)));
    return static_cast<unsigned>(_mm_movemask_epi8(found));
  }

 private:
  __m128i a_, b_, c_, d_;
};
#endif

}  // namespace byte_scan

// The first byte from p on, before end, that is one of a, b, c or d; end
// when there is none.
inline const unsigned char* find_first_of(const unsigned char* p, const unsigned char* end,
                                          unsigned char a, unsigned char b, unsigned char c,
                                          unsigned char d) {
#if defined(__SSE2__)
  const byte_scan::FourBytes four(a, b, c, d);
  const auto found_in = [&](const unsigned char* at) {
    return four.found_in(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)));
  };
  if (end - p >= 16) {
    const unsigned char* const last = end - 16;
    while (p < last) {
      if (const unsigned mask = found_in(p); mask != 0) return p + std::countr_zero(mask);
      p += 16;
    }
    // The last sixteen bytes, over the ones already looked at.
    const unsigned mask = found_in(last) >> (p - last);
    return mask != 0 ? p + std::countr_zero(mask) : end;
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    while (end - p >= 8) {
      std::uint64_t word;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t found = byte_scan::matches(word, a) | byte_scan::matches(word, b) |
                                  byte_scan::matches(word, c) | byte_scan::matches(word, d);
      if (found != 0) return p + std::countr_zero(found) / 8;
      p += 8;
    }
  }
  while (p != end && *p != a && *p != b && *p != c && *p != d) ++p;
  return p;
}

// A bit for each of the 64 bytes from p on, lowest byte lowest, that is
// before end and below 32: one look at sixteen bytes at a time (the last
// sixteen before end over some already looked at), with no test on the way
// while they last.
inline std::uint64_t bytes_below_32(const unsigned char* p, const unsigned char* end) {
  std::uint64_t bits = 0;
  std::size_t at = 0;
  const auto size = static_cast<std::size_t>(end - p);
#if defined(__SSE2__)
  const __m128i highest = _mm_set1_epi8(31);
  const auto below = [&](const unsigned char* from) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    return static_cast<std::uint64_t>(
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, highest), v))));
  };
  if (size >= 64) {
    return below(p) | below(p + 16) << 16 | below(p + 32) << 32 | below(p + 48) << 48;
  }
  for (; at + 16 <= size; at += 16) bits |= below(p + at) << at;
  if (size >= 16 && at < size) {
    bits |= (below(end - 16) >> (16 - (size - at))) << at;
    at = 64;
  }
#endif
  for (; at < 64 && at < size; ++at) bits |= std::uint64_t{p[at] < 32} << at;
  return bits;
}

// What one pass over the bytes finds.
struct LoneLook {
  // Some byte after the first is value with a byte other than before just
  // ahead of it.
  bool lone = false;
  // Every byte is below 128.
  bool ascii = true;
};

// One pass over the bytes from p on, before end, sixteen at a time, with
// no test on the way.
inline LoneLook look_for_lone(const unsigned char* p, const unsigned char* end, unsigned char value,
                              unsigned char before) {
  const auto size = static_cast<std::size_t>(end - p);
  if (size == 0) return {};
  std::size_t at = 1;
  bool lone = false;
  unsigned passed = p[0];
#if defined(__SSE2__)
  if (size >= 17) {
    const __m128i values = _mm_set1_epi8(static_cast<char>(value));
    const __m128i befores = _mm_set1_epi8(static_cast<char>(before));
    const auto load = [p](std::size_t from) {
      return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + from));
    };
    // The last sixteen bytes, over some of the ones the loop looks at.
    __m128i bytes = load(size - 16);
    __m128i found =
        _mm_andnot_si128(_mm_cmpeq_epi8(load(size - 17), befores), _mm_cmpeq_epi8(bytes, values));
    __m128i wide = bytes;
    for (; at + 16 <= size; at += 16) {
      bytes = load(at);
      found = _mm_or_si128(found, _mm_andnot_si128(_mm_cmpeq_epi8(load(at - 1), befores),
                                                   _mm_cmpeq_epi8(bytes, values)));
      wide = _mm_or_si128(wide, bytes);
    }
    return {_mm_movemask_epi8(found) != 0, passed < 0x80 && _mm_movemask_epi8(wide) == 0};
  }
#endif
  for (; at < size; ++at) {
    lone |= p[at] == value && p[at - 1] != before;
    passed |= p[at];
  }
  return {lone, passed < 0x80};
}

// Copies the bytes from p on, before end, to out, up to and including the
// first that is one of a, b, c or d; where the copy ended in the source
// (end when none of them came). out has room for end - p bytes: it may be
// written beyond the last byte copied, within that room.
inline const unsigned char* copy_through_first_of(const unsigned char* p, const unsigned char* end,
                                                  unsigned char* out, unsigned char a,
                                                  unsigned char b, unsigned char c,
                                                  unsigned char d) {
#if defined(__SSE2__)
  const byte_scan::FourBytes four(a, b, c, d);
  while (end - p >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    if (const unsigned mask = four.found_in(v); mask != 0) return p + std::countr_zero(mask) + 1;
    p += 16;
    out += 16;
  }
#else
  const unsigned char* const found = find_first_of(p, end, a, b, c, d);
  const unsigned char* const last = found == end ? end : found + 1;
  std::memcpy(out, p, static_cast<std::size_t>(last - p));
  return last;
#endif
  while (p != end) {
    const unsigned char byte = *p++;
    *out++ = byte;
    if (byte == a || byte == b || byte == c || byte == d) return p;
  }
  return end;
}

// Whether every byte from p on, before end, is below 128. It looks at all
// of them, OR-ing sixty-four at a time with no test on the way.
inline bool all_ascii(const unsigned char* p, const unsigned char* end) {
  const auto size = static_cast<std::size_t>(end - p);
#if defined(__SSE2__)
  const auto load = [p](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
  };
  if (size >= 16) {
    // The last sixteen bytes, over some of the ones the loops look at.
    __m128i wide = load(size - 16);
    std::size_t at = 0;
    for (; at + 64 <= size; at += 64) {
      wide = _mm_or_si128(wide, _mm_or_si128(_mm_or_si128(load(at), load(at + 16)),
                                             _mm_or_si128(load(at + 32), load(at + 48))));
    }
    for (; at + 16 < size; at += 16) wide = _mm_or_si128(wide, load(at));
    return _mm_movemask_epi8(wide) == 0;
  }
#endif
  unsigned passed = 0;
  for (std::size_t at = 0; at < size; ++at) passed |= p[at];
  return passed < 0x80;
}

// The first byte from p on, before end, of 128 or more; end when there is
// none.
inline const unsigned char* find_first_non_ascii(const unsigned char* p, const unsigned char* end) {
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (const std::uint64_t high = word & byte_scan::kHighBits; high != 0) {
      if constexpr (std::endian::native == std::endian::little) {
        return p + std::countr_zero(high) / 8;
      } else {
        return p + std::countl_zero(high) / 8;
      }
    }
    p += 8;
  }
  while (p != end && *p < 0x80) ++p;
  return p;
}

}  // namespace dirarad
