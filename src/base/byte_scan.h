// Byte-scanning primitives: the loops that look at source text many bytes
// at a time. Every function exists twice, in `scalar` (plain C++, eight
// bytes at a time where a word trick helps) and, on x86-64, in `sse2`
// (sixteen bytes at a time); the unqualified names are the fastest form
// this build has. Building with KEL_PORTABLE defined keeps only the scalar
// forms, which is what a machine without SSE2 runs.
//
// Conventions: `s` points at `n` readable bytes and a scan starts at `i`
// (at most `n`), both of the caller's offset type; a `*64` function reads exactly the 64 bytes at `p` and
// returns one bit per byte, bit k for byte k.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(KEL_PORTABLE)
#define KEL_BYTE_SCAN_SSE2 1
#include <emmintrin.h>
#else
#define KEL_BYTE_SCAN_SSE2 0
#endif
#if defined(__aarch64__) && defined(__ARM_NEON) && !defined(KEL_PORTABLE)
#define KEL_BYTE_SCAN_NEON 1
#include <arm_neon.h>
#else
#define KEL_BYTE_SCAN_NEON 0
#endif

namespace kel::byte_scan {

// An ASCII letter, digit or '_'.
inline bool is_ascii_ident_char(unsigned char c) {
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26 || static_cast<unsigned char>(c - '0') < 10 || c == '_';
}

// The number of set bits of `x`.
inline unsigned count_bits(std::uint64_t x) {
#if defined(__POPCNT__) || defined(__aarch64__)
    return static_cast<unsigned>(std::popcount(x));
#else
    // Without the instruction std::popcount is a library call; the sums of
    // bit pairs, nibbles and bytes are a few operations inline.
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<unsigned>((x * 0x0101010101010101ULL) >> 56);
#endif
}

namespace scalar {
namespace word {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;
// Word tricks read a word's bytes in memory order from its low end.
constexpr bool kUsable = std::endian::native == std::endian::little;

inline std::uint64_t load(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

// The high bit of every byte of `w` that is zero, and of no other.
inline std::uint64_t zero_bytes(std::uint64_t w) { return ~(((w & kLowBits) + kLowBits) | w | kLowBits); }

// The high bit of every byte of `w` equal to `c`.
inline std::uint64_t equal_bytes(std::uint64_t w, unsigned char c) { return zero_bytes(w ^ (kOnes * c)); }

// The high bits of a word's bytes gathered into its lowest eight bits.
inline unsigned gather_high_bits(std::uint64_t high) {
    return static_cast<unsigned>(((high >> 7) * 0x0102040810204080ULL) >> 56);
}

// The number of bytes whose high bit is set.
inline unsigned count_high_bits(std::uint64_t high) {
    return static_cast<unsigned>(((high >> 7) * kOnes) >> 56);
}

// The index of the first byte whose high bit is set (`high` not zero).
inline std::size_t first_byte(std::uint64_t high) { return static_cast<std::size_t>(std::countr_zero(high) >> 3); }

} // namespace word

// The first offset from `i` on whose byte is `a` or `b`, or `n`.
template <class Offset>
inline Offset find_byte2(const char* s, Offset i, Offset n, char a, char b) {
    if constexpr (word::kUsable) {
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t w = word::load(s + i);
            const std::uint64_t hits = word::equal_bytes(w, static_cast<unsigned char>(a)) |
                                       word::equal_bytes(w, static_cast<unsigned char>(b));
            if (hits != 0) return i + static_cast<Offset>(word::first_byte(hits));
        }
    }
    while (i < n && s[i] != a && s[i] != b) ++i;
    return i;
}

// The first offset from `i` on whose byte is one of `a`, `b`, `c`, `d`, or `n`.
template <class Offset>
inline Offset find_byte4(const char* s, Offset i, Offset n, char a, char b, char c, char d) {
    if constexpr (word::kUsable) {
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t w = word::load(s + i);
            const std::uint64_t hits = word::equal_bytes(w, static_cast<unsigned char>(a)) |
                                       word::equal_bytes(w, static_cast<unsigned char>(b)) |
                                       word::equal_bytes(w, static_cast<unsigned char>(c)) |
                                       word::equal_bytes(w, static_cast<unsigned char>(d));
            if (hits != 0) return i + static_cast<Offset>(word::first_byte(hits));
        }
    }
    while (i < n && s[i] != a && s[i] != b && s[i] != c && s[i] != d) ++i;
    return i;
}

// The first offset from `i` on whose byte is not `c`, or `n`.
template <class Offset>
inline Offset skip_byte(const char* s, Offset i, Offset n, char c) {
    if constexpr (word::kUsable) {
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t others = word::load(s + i) ^ (word::kOnes * static_cast<unsigned char>(c));
            if (others != 0) return i + static_cast<Offset>(std::countr_zero(others) >> 3);
        }
    }
    while (i < n && s[i] == c) ++i;
    return i;
}

// The first offset from `i` on whose byte is not an ASCII letter, digit
// or '_', or `n`.
template <class Offset>
inline Offset skip_ident_chars(const char* s, Offset i, Offset n) {
    while (i < n && is_ascii_ident_char(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// The first offset from `i` on whose byte is not ASCII (0x80 or above), or `n`.
template <class Offset>
inline Offset skip_ascii(const char* s, Offset i, Offset n) {
    if constexpr (word::kUsable) {
        for (; i + 8 <= n; i += 8) {
            const std::uint64_t high = word::load(s + i) & word::kHighBits;
            if (high != 0) return i + static_cast<Offset>(word::first_byte(high));
        }
    }
    while (i < n && static_cast<unsigned char>(s[i]) < 0x80) ++i;
    return i;
}

// The number of bytes equal to `c` among the `n` at `s`.
inline std::size_t count_byte(const char* s, std::size_t n, char c) {
    std::size_t count = 0;
    std::size_t i = 0;
    if constexpr (word::kUsable) {
        for (; i + 8 <= n; i += 8) count += word::count_high_bits(word::equal_bytes(word::load(s + i), static_cast<unsigned char>(c)));
    }
    for (; i < n; ++i) count += s[i] == c ? 1 : 0;
    return count;
}

// The number of UTF-8 continuation bytes (0b10xxxxxx) among the `n` at `s`.
inline std::size_t count_continuation_bytes(const char* s, std::size_t n) {
    std::size_t count = 0;
    std::size_t i = 0;
    if constexpr (word::kUsable) {
        // Bit 7 set and bit 6 clear: shifting by one puts bit 6 of a byte
        // under its bit 7. A zero byte is not a continuation byte.
        const auto continuations = [](std::uint64_t w) {
            return word::count_high_bits(w & ~(w << 1) & word::kHighBits);
        };
        if (n >= 8) {
            for (; i + 8 <= n; i += 8) count += continuations(word::load(s + i));
            // The bytes left over are the top of the text's last word; the
            // ones already counted are shifted out.
            if (i < n) count += continuations(word::load(s + n - 8) >> (8 * (8 - (n - i))));
            return count;
        }
    }
    for (; i < n; ++i) count += (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 ? 1 : 0;
    return count;
}

// One bit per byte of the 64 at `p` that equals `c`.
inline std::uint64_t mask64_equal(const char* p, char c) {
    std::uint64_t mask = 0;
    if constexpr (word::kUsable) {
        for (int k = 0; k < 8; ++k) {
            const unsigned bits = word::gather_high_bits(word::equal_bytes(word::load(p + 8 * k), static_cast<unsigned char>(c)));
            mask |= std::uint64_t{bits} << (8 * k);
        }
    } else {
        for (int k = 0; k < 64; ++k) mask |= std::uint64_t{p[k] == c} << k;
    }
    return mask;
}

// The bits of mask64_equal and their number.
struct CountedMask {
    std::uint64_t bits;
    std::size_t count;
};
inline CountedMask mask64_equal_counted(const char* p, char c) {
    const std::uint64_t bits = mask64_equal(p, c);
    return {bits, count_bits(bits)};
}

// One bit per byte of the 64 at `p` that equals `lower` once its 0x20 bit
// is set: for a lower-case letter `lower`, both cases of it.
inline std::uint64_t mask64_equal_folded(const char* p, char lower) {
    std::uint64_t mask = 0;
    if constexpr (word::kUsable) {
        for (int k = 0; k < 8; ++k) {
            const std::uint64_t w = word::load(p + 8 * k) | (word::kOnes * 0x20);
            const unsigned bits = word::gather_high_bits(word::equal_bytes(w, static_cast<unsigned char>(lower)));
            mask |= std::uint64_t{bits} << (8 * k);
        }
    } else {
        for (int k = 0; k < 64; ++k) mask |= std::uint64_t{static_cast<char>(p[k] | 0x20) == lower} << k;
    }
    return mask;
}

// Writes the 16 bytes at `dst` with a tab for each tab among the 16 bytes
// at `src` and a space for any other byte; returns one bit per byte of
// `src` that is not ASCII.
inline unsigned tabs_or_spaces16(char* dst, const char* src) {
    unsigned wide = 0;
    for (int k = 0; k < 16; ++k) {
        dst[k] = src[k] == '\t' ? '\t' : ' ';
        wide |= unsigned{static_cast<unsigned char>(src[k]) >= 0x80} << k;
    }
    return wide;
}

} // namespace scalar

#if KEL_BYTE_SCAN_NEON
namespace neon {
namespace vec {

inline uint8x16_t load(const char* p) { return vld1q_u8(reinterpret_cast<const std::uint8_t*>(p)); }
// Four bits per byte of a compare's result, byte k in bits 4k to 4k + 3.
inline std::uint64_t nibbles(uint8x16_t mask) {
    return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(mask), 4)), 0);
}
inline std::size_t first_of(std::uint64_t nibbles) { return static_cast<std::size_t>(std::countr_zero(nibbles) >> 2); }
// One bit per byte of each of four compares' results, as sse2's bits64.
inline std::uint64_t bits64(uint8x16_t m0, uint8x16_t m1, uint8x16_t m2, uint8x16_t m3) {
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    // Three rounds of pairwise sums add each group of eight weights into one byte.
    const uint8x16_t low = vpaddq_u8(vandq_u8(m0, weights), vandq_u8(m1, weights));
    const uint8x16_t high = vpaddq_u8(vandq_u8(m2, weights), vandq_u8(m3, weights));
    const uint8x16_t sums = vpaddq_u8(low, high);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(sums, sums)), 0);
}
inline unsigned bits16(uint8x16_t mask) {
    return static_cast<unsigned>(bits64(mask, vdupq_n_u8(0), vdupq_n_u8(0), vdupq_n_u8(0)));
}

} // namespace vec

template <class Offset>
inline Offset find_byte2(const char* s, Offset i, Offset n, char a, char b) {
    const uint8x16_t va = vdupq_n_u8(static_cast<std::uint8_t>(a));
    const uint8x16_t vb = vdupq_n_u8(static_cast<std::uint8_t>(b));
    for (; i + 16 <= n; i += 16) {
        const uint8x16_t x = vec::load(s + i);
        const std::uint64_t hits = vec::nibbles(vorrq_u8(vceqq_u8(x, va), vceqq_u8(x, vb)));
        if (hits != 0) return i + static_cast<Offset>(vec::first_of(hits));
    }
    while (i < n && s[i] != a && s[i] != b) ++i;
    return i;
}

template <class Offset>
inline Offset find_byte4(const char* s, Offset i, Offset n, char a, char b, char c, char d) {
    const uint8x16_t va = vdupq_n_u8(static_cast<std::uint8_t>(a));
    const uint8x16_t vb = vdupq_n_u8(static_cast<std::uint8_t>(b));
    const uint8x16_t vc = vdupq_n_u8(static_cast<std::uint8_t>(c));
    const uint8x16_t vd = vdupq_n_u8(static_cast<std::uint8_t>(d));
    for (; i + 16 <= n; i += 16) {
        const uint8x16_t x = vec::load(s + i);
        const uint8x16_t mask = vorrq_u8(vorrq_u8(vceqq_u8(x, va), vceqq_u8(x, vb)), vorrq_u8(vceqq_u8(x, vc), vceqq_u8(x, vd)));
        const std::uint64_t hits = vec::nibbles(mask);
        if (hits != 0) return i + static_cast<Offset>(vec::first_of(hits));
    }
    while (i < n && s[i] != a && s[i] != b && s[i] != c && s[i] != d) ++i;
    return i;
}

template <class Offset>
inline Offset skip_byte(const char* s, Offset i, Offset n, char c) {
    const uint8x16_t vc = vdupq_n_u8(static_cast<std::uint8_t>(c));
    for (; i + 16 <= n; i += 16) {
        const std::uint64_t others = vec::nibbles(vmvnq_u8(vceqq_u8(vec::load(s + i), vc)));
        if (others != 0) return i + static_cast<Offset>(vec::first_of(others));
    }
    while (i < n && s[i] == c) ++i;
    return i;
}

template <class Offset>
inline Offset skip_ident_chars(const char* s, Offset i, Offset n) {
    for (; i + 16 <= n; i += 16) {
        const uint8x16_t c = vec::load(s + i);
        // Unsigned differences wrap, so one compare tests each range.
        const uint8x16_t letter = vcltq_u8(vsubq_u8(vorrq_u8(c, vdupq_n_u8(0x20)), vdupq_n_u8('a')), vdupq_n_u8(26));
        const uint8x16_t digit = vcltq_u8(vsubq_u8(c, vdupq_n_u8('0')), vdupq_n_u8(10));
        const uint8x16_t ident = vorrq_u8(vorrq_u8(letter, digit), vceqq_u8(c, vdupq_n_u8('_')));
        const std::uint64_t others = vec::nibbles(vmvnq_u8(ident));
        if (others != 0) return i + static_cast<Offset>(vec::first_of(others));
    }
    while (i < n && is_ascii_ident_char(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

template <class Offset>
inline Offset skip_ascii(const char* s, Offset i, Offset n) {
    for (; i + 64 <= n; i += 64) {
        const uint8x16_t any = vorrq_u8(vorrq_u8(vec::load(s + i), vec::load(s + i + 16)),
                                        vorrq_u8(vec::load(s + i + 32), vec::load(s + i + 48)));
        if (vmaxvq_u8(any) >= 0x80) break;
    }
    for (; i + 16 <= n; i += 16) {
        const std::uint64_t wide = vec::nibbles(vcgeq_u8(vec::load(s + i), vdupq_n_u8(0x80)));
        if (wide != 0) return i + static_cast<Offset>(vec::first_of(wide));
    }
    return scalar::skip_ascii(s, i, n);
}

inline std::size_t count_byte(const char* s, std::size_t n, char c) {
    // A match is 0xFF: subtracting it adds one to its lane; the lanes are
    // summed before any of them can wrap, every 255 blocks.
    const uint8x16_t vc = vdupq_n_u8(static_cast<std::uint8_t>(c));
    std::size_t count = 0;
    std::size_t i = 0;
    while (i + 16 <= n) {
        uint8x16_t lanes = vdupq_n_u8(0);
        const std::size_t blocks = (n - i) / 16 < 255 ? (n - i) / 16 : 255;
        for (std::size_t b = 0; b < blocks; ++b, i += 16) lanes = vsubq_u8(lanes, vceqq_u8(vec::load(s + i), vc));
        count += vaddlvq_u8(lanes);
    }
    return count + scalar::count_byte(s + i, n - i, c);
}

inline std::size_t count_continuation_bytes(const char* s, std::size_t n) {
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const uint8x16_t hits = vceqq_u8(vandq_u8(vec::load(s + i), vdupq_n_u8(0xC0)), vdupq_n_u8(0x80));
        count += vaddvq_u8(vandq_u8(hits, vdupq_n_u8(1)));
    }
    return count + scalar::count_continuation_bytes(s + i, n - i);
}

inline std::uint64_t mask64_equal(const char* p, char c) {
    const uint8x16_t vc = vdupq_n_u8(static_cast<std::uint8_t>(c));
    return vec::bits64(vceqq_u8(vec::load(p), vc), vceqq_u8(vec::load(p + 16), vc), vceqq_u8(vec::load(p + 32), vc),
                       vceqq_u8(vec::load(p + 48), vc));
}

inline scalar::CountedMask mask64_equal_counted(const char* p, char c) {
    const std::uint64_t bits = mask64_equal(p, c);
    return {bits, count_bits(bits)};
}

inline std::uint64_t mask64_equal_folded(const char* p, char lower) {
    const uint8x16_t case_bit = vdupq_n_u8(0x20);
    const uint8x16_t vc = vdupq_n_u8(static_cast<std::uint8_t>(lower));
    const auto part = [&](int k) { return vceqq_u8(vorrq_u8(vec::load(p + 16 * k), case_bit), vc); };
    return vec::bits64(part(0), part(1), part(2), part(3));
}

inline unsigned tabs_or_spaces16(char* dst, const char* src) {
    const uint8x16_t bytes = vec::load(src);
    const uint8x16_t padding = vbslq_u8(vceqq_u8(bytes, vdupq_n_u8('\t')), vdupq_n_u8('\t'), vdupq_n_u8(' '));
    vst1q_u8(reinterpret_cast<std::uint8_t*>(dst), padding);
    return vec::bits16(vcgeq_u8(bytes, vdupq_n_u8(0x80)));
}

} // namespace neon
#endif

#if KEL_BYTE_SCAN_SSE2
namespace sse2 {
namespace vec {

inline __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline unsigned bits(__m128i v) { return static_cast<unsigned>(_mm_movemask_epi8(v)); }
inline std::uint64_t bits64(__m128i v0, __m128i v1, __m128i v2, __m128i v3) {
    return std::uint64_t{bits(v0)} | std::uint64_t{bits(v1)} << 16 | std::uint64_t{bits(v2)} << 32 |
           std::uint64_t{bits(v3)} << 48;
}
// The sum of the sixteen unsigned bytes of `v`.
inline std::size_t byte_sum(__m128i v) {
    const __m128i sums = _mm_sad_epu8(v, _mm_setzero_si128());
    return static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
           static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
}

} // namespace vec

template <class Offset>
inline Offset find_byte2(const char* s, Offset i, Offset n, char a, char b) {
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    for (; i + 16 <= n; i += 16) {
        const __m128i x = vec::load(s + i);
        const unsigned mask = vec::bits(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)));
        if (mask != 0) return i + static_cast<Offset>(std::countr_zero(mask));
    }
    while (i < n && s[i] != a && s[i] != b) ++i;
    return i;
}

template <class Offset>
inline Offset find_byte4(const char* s, Offset i, Offset n, char a, char b, char c, char d) {
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    const __m128i vd = _mm_set1_epi8(d);
    for (; i + 16 <= n; i += 16) {
        const __m128i x = vec::load(s + i);
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(x, va), _mm_cmpeq_epi8(x, vb)),
                                          _mm_or_si128(_mm_cmpeq_epi8(x, vc), _mm_cmpeq_epi8(x, vd)));
        const unsigned mask = vec::bits(hits);
        if (mask != 0) return i + static_cast<Offset>(std::countr_zero(mask));
    }
    while (i < n && s[i] != a && s[i] != b && s[i] != c && s[i] != d) ++i;
    return i;
}

template <class Offset>
inline Offset skip_byte(const char* s, Offset i, Offset n, char c) {
    const __m128i vc = _mm_set1_epi8(c);
    for (; i + 16 <= n; i += 16) {
        const unsigned others = vec::bits(_mm_cmpeq_epi8(vec::load(s + i), vc)) ^ 0xFFFFu;
        if (others != 0) return i + static_cast<Offset>(std::countr_zero(others));
    }
    while (i < n && s[i] == c) ++i;
    return i;
}

template <class Offset>
inline Offset skip_ident_chars(const char* s, Offset i, Offset n) {
    // A range test in one signed compare: adding 0x80 - low moves [low, high]
    // to the bottom of the signed bytes, [-128, -128 + high - low].
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const __m128i letter_shift = _mm_set1_epi8(static_cast<char>(0x80 - 'a'));
    const __m128i letter_limit = _mm_set1_epi8(static_cast<char>(-128 + 26));
    const __m128i digit_shift = _mm_set1_epi8(static_cast<char>(0x80 - '0'));
    const __m128i digit_limit = _mm_set1_epi8(static_cast<char>(-128 + 10));
    const __m128i underscore = _mm_set1_epi8('_');
    for (; i + 16 <= n; i += 16) {
        const __m128i c = vec::load(s + i);
        // Folding the case bit maps A-Z onto a-z and nothing else onto them.
        const __m128i folded = _mm_or_si128(c, case_bit);
        const __m128i letter = _mm_cmplt_epi8(_mm_add_epi8(folded, letter_shift), letter_limit);
        const __m128i digit = _mm_cmplt_epi8(_mm_add_epi8(c, digit_shift), digit_limit);
        const __m128i ident = _mm_or_si128(_mm_or_si128(letter, digit), _mm_cmpeq_epi8(c, underscore));
        const unsigned others = vec::bits(ident) ^ 0xFFFFu;
        if (others != 0) return i + static_cast<Offset>(std::countr_zero(others));
    }
    while (i < n && is_ascii_ident_char(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

template <class Offset>
inline Offset skip_ascii(const char* s, Offset i, Offset n) {
    for (; i + 64 <= n; i += 64) {
        const __m128i any = _mm_or_si128(_mm_or_si128(vec::load(s + i), vec::load(s + i + 16)),
                                         _mm_or_si128(vec::load(s + i + 32), vec::load(s + i + 48)));
        if (vec::bits(any) != 0) break;
    }
    for (; i + 16 <= n; i += 16) {
        const unsigned wide = vec::bits(vec::load(s + i));
        if (wide != 0) return i + static_cast<Offset>(std::countr_zero(wide));
    }
    return scalar::skip_ascii(s, i, n);
}

inline std::size_t count_byte(const char* s, std::size_t n, char c) {
    // Each byte lane counts down by one per match (a match is -1); the
    // lanes are summed before any of them can wrap, every 255 blocks.
    const __m128i vc = _mm_set1_epi8(c);
    const __m128i zero = _mm_setzero_si128();
    std::size_t count = 0;
    std::size_t i = 0;
    while (i + 16 <= n) {
        __m128i lanes = zero;
        const std::size_t blocks = (n - i) / 16 < 255 ? (n - i) / 16 : 255;
        for (std::size_t b = 0; b < blocks; ++b, i += 16) lanes = _mm_add_epi8(lanes, _mm_cmpeq_epi8(vec::load(s + i), vc));
        count += vec::byte_sum(_mm_sub_epi8(zero, lanes));
    }
    return count + scalar::count_byte(s + i, n - i, c);
}

inline std::size_t count_continuation_bytes(const char* s, std::size_t n) {
    const __m128i top_bits = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i continuation = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i zero = _mm_setzero_si128();
    std::size_t count = 0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m128i hits = _mm_cmpeq_epi8(_mm_and_si128(vec::load(s + i), top_bits), continuation);
        count += vec::byte_sum(_mm_sub_epi8(zero, hits));
    }
    if (i == n || n < 16) return count + scalar::count_continuation_bytes(s + i, n - i);
    // The bytes left over are the top of the text's last sixteen; the ones
    // already counted are shifted out of the mask.
    const __m128i hits = _mm_cmpeq_epi8(_mm_and_si128(vec::load(s + n - 16), top_bits), continuation);
    return count + count_bits(vec::bits(hits) >> (16 - (n - i)));
}

inline std::uint64_t mask64_equal(const char* p, char c) {
    const __m128i vc = _mm_set1_epi8(c);
    return vec::bits64(_mm_cmpeq_epi8(vec::load(p), vc), _mm_cmpeq_epi8(vec::load(p + 16), vc),
                       _mm_cmpeq_epi8(vec::load(p + 32), vc), _mm_cmpeq_epi8(vec::load(p + 48), vc));
}

inline scalar::CountedMask mask64_equal_counted(const char* p, char c) {
    const __m128i vc = _mm_set1_epi8(c);
    const __m128i c0 = _mm_cmpeq_epi8(vec::load(p), vc);
    const __m128i c1 = _mm_cmpeq_epi8(vec::load(p + 16), vc);
    const __m128i c2 = _mm_cmpeq_epi8(vec::load(p + 32), vc);
    const __m128i c3 = _mm_cmpeq_epi8(vec::load(p + 48), vc);
    // A match is -1: the four compares summed and negated count each
    // column's matches, and the byte sum adds the columns up.
    const __m128i per_column = _mm_sub_epi8(_mm_setzero_si128(), _mm_add_epi8(_mm_add_epi8(c0, c1), _mm_add_epi8(c2, c3)));
    return {vec::bits64(c0, c1, c2, c3), vec::byte_sum(per_column)};
}

inline std::uint64_t mask64_equal_folded(const char* p, char lower) {
    const __m128i case_bit = _mm_set1_epi8(0x20);
    const __m128i vc = _mm_set1_epi8(lower);
    const auto part = [&](int k) { return _mm_cmpeq_epi8(_mm_or_si128(vec::load(p + 16 * k), case_bit), vc); };
    return vec::bits64(part(0), part(1), part(2), part(3));
}

inline unsigned tabs_or_spaces16(char* dst, const char* src) {
    const __m128i bytes = vec::load(src);
    const __m128i tabs = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t'));
    const __m128i tab_xor_space = _mm_set1_epi8('\t' ^ ' ');
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), _mm_xor_si128(_mm_set1_epi8(' '), _mm_and_si128(tabs, tab_xor_space)));
    return vec::bits(bytes);
}

} // namespace sse2
namespace native = sse2;
#elif KEL_BYTE_SCAN_NEON
namespace native = neon;
#else
namespace native = scalar;
#endif

using native::count_byte;
using native::count_continuation_bytes;
using scalar::CountedMask;
using native::find_byte2;
using native::find_byte4;
using native::mask64_equal;
using native::mask64_equal_counted;
using native::mask64_equal_folded;
using native::skip_ascii;
using native::skip_byte;
using native::skip_ident_chars;
using native::tabs_or_spaces16;

} // namespace kel::byte_scan
