// Each form of the byte scans (scalar, and SSE2 or NEON where this build has it)
// against a plain byte loop, on random text, on every byte value and with
// the text at the very end of its allocation, so that a read past it is
// caught under AddressSanitizer.
#include "base/byte_scan.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kel::byte_scan {
namespace {

// ------------------------------------------------------------ references

std::size_t ref_find(const std::string& s, std::size_t i, std::string_view stops) {
    while (i < s.size() && stops.find(s[i]) == std::string_view::npos) ++i;
    // Reaching the end without a stop gives `s.size()`, and so does starting there. The scans
    // under test are held to the same answer.
    return i;
}

// The predicate takes an unsigned char because plain char may be signed: a byte such as 0x80 would
// then compare as negative and pass `c < 0x80`.
std::size_t ref_skip_while(const std::string& s, std::size_t i, bool (*keep)(unsigned char)) {
    while (i < s.size() && keep(static_cast<unsigned char>(s[i]))) ++i;
    return i;
}

// Spelled out as ASCII ranges rather than with `isalnum`, so the answer does not depend on the
// locale and bytes from 0x80 up are never identifier characters.
bool ref_ident(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool ref_ascii(unsigned char c) { return c < 0x80; }

std::size_t ref_count(const std::string& s, bool (*hit)(unsigned char)) {
    std::size_t n = 0;
    for (const char c : s) n += hit(static_cast<unsigned char>(c)) ? 1 : 0;
    return n;
}

// Bit k stands for `p[k]`, lowest bit first: hits at offsets 0 and 3 give 0b1001, which is 9. The
// caller must have 64 readable bytes at `p`.
std::uint64_t ref_mask64(const char* p, bool (*hit)(unsigned char)) {
    std::uint64_t mask = 0;
    for (int k = 0; k < 64; ++k) {
        // The one is widened to 64 bits before the shift, since shifting a plain int by 32 or more
        // is undefined.
        if (hit(static_cast<unsigned char>(p[k]))) mask |= std::uint64_t{1} << k;
    }
    return mask;
}

// ------------------------------------------------------------ the forms

// The functions of one namespace of forms, as a type for the typed tests.
#define KEL_BYTE_SCAN_FORM(Name, ns)                                                  \
    struct Name {                                                                    \
        static constexpr auto find_byte2 = &ns::find_byte2<std::size_t>;             \
        static constexpr auto find_byte4 = &ns::find_byte4<std::size_t>;             \
        static constexpr auto skip_byte = &ns::skip_byte<std::size_t>;               \
        static constexpr auto skip_ident_chars = &ns::skip_ident_chars<std::size_t>; \
        static constexpr auto skip_ascii = &ns::skip_ascii<std::size_t>;             \
        static constexpr auto count_byte = &ns::count_byte;                          \
        static constexpr auto count_continuation_bytes = &ns::count_continuation_bytes; \
        static constexpr auto mask64_equal = &ns::mask64_equal;                      \
        static constexpr auto mask64_equal_counted = &ns::mask64_equal_counted;      \
        static constexpr auto mask64_equal_folded = &ns::mask64_equal_folded;        \
        static constexpr auto tabs_or_spaces16 = &ns::tabs_or_spaces16;              \
    }

// The scalar form is tested in every build; a vector form joins it only where its macro is set, as
// its namespace is named nowhere else.
KEL_BYTE_SCAN_FORM(Scalar, scalar);
#if KEL_BYTE_SCAN_SSE2
KEL_BYTE_SCAN_FORM(Sse2, sse2);
using Forms = ::testing::Types<Scalar, Sse2>;
#elif KEL_BYTE_SCAN_NEON
KEL_BYTE_SCAN_FORM(Neon, neon);
using Forms = ::testing::Types<Scalar, Neon>;
#else
using Forms = ::testing::Types<Scalar>;
#endif

// A copy of `text` that ends where its allocation ends.
class AtEnd {
public:
    // For a text of 5 bytes the allocation has 6: the text fills offsets 1 to 5, so `data() +
    // size()` is exactly the end of the allocation. There is no terminating NUL, so the result
    // must be used with its size.
    explicit AtEnd(const std::string& text) : data_(new char[text.size() + 1]), size_(text.size()) {
        // One byte of the allocation is spent so that an empty text still has a pointer.
        std::memcpy(data_.get() + 1, text.data(), text.size());
    }
    const char* data() const { return data_.get() + 1; }
    std::size_t size() const { return size_; }

private:
    // Owns the bytes, so pointers from `data()` last only as long as this object.
    std::unique_ptr<char[]> data_;
    std::size_t size_;
};

// Bytes that sit at the edges of the tests the scans make, mixed with any byte.
constexpr std::string_view kEdges = std::string_view("\n\r\t \\kKeE_09azAZ/:@[`{\x7F\x80\xBF\xC0\xFF\0\"'#", 28);

std::string random_text(std::mt19937& rng, std::size_t size) {
    std::string text(size, ' ');
    for (char& c : text) {
        const auto r = rng();
        // The two low bits choose the source: one time in four any byte, otherwise one from
        // `kEdges`. The byte itself comes from the bits above the low eight, apart from the
        // choice. So 0x4100 gives 'A' (0x41), and 0x0501 gives `kEdges[5]`, which is 'k'.
        c = (r & 3) == 0 ? static_cast<char>(r >> 8) : kEdges[(r >> 8) % kEdges.size()];
    }
    return text;
}

// Random texts of every length from 0 to 70, then each byte value alone
// and in a run of letters (before and after a block boundary).
std::vector<std::string> inputs() {
    std::vector<std::string> all;
    // The fixed seed makes every run build the same texts, so a failure can be repeated.
    std::mt19937 rng(20250104);
    for (std::size_t size = 0; size <= 70; ++size) {
        for (int k = 0; k < 24; ++k) all.push_back(random_text(rng, size));
    }
    for (int value = 0; value < 256; ++value) {
        // The positions are the first and last bytes of the text and both sides of the 8, 16 and
        // 64 byte boundaries, with 31 as the end of the second block of 16.
        for (const std::size_t at : {0, 7, 8, 15, 16, 31, 63, 64, 69}) {
            std::string text(70, 'a');
            text[at] = static_cast<char>(value);
            all.push_back(text);
        }
        all.push_back(std::string(1, static_cast<char>(value)));
        // Two blocks of 16 and one byte over, so a run of hits must carry on from whole blocks
        // into the tail.
        all.push_back(std::string(33, static_cast<char>(value)));
    }
    return all;
}

template <class Form>
class ByteScanTest : public ::testing::Test {};
TYPED_TEST_SUITE(ByteScanTest, Forms);

TYPED_TEST(ByteScanTest, FindsAndSkipsLikeAByteLoop) {
    using F = TypeParam;
    for (const std::string& text : inputs()) {
        const AtEnd buffer(text);
        const char* s = buffer.data();
        const std::size_t n = buffer.size();
        // Starting at every offset varies the alignment and the length of the tail. `i == n` is
        // included: nothing is left to scan there, and the answer must be `n`.
        for (std::size_t i = 0; i <= n; ++i) {
            SCOPED_TRACE(::testing::PrintToString(text) + " from " + std::to_string(i));
            ASSERT_EQ(F::find_byte2(s, i, n, '\n', '\r'), ref_find(text, i, "\n\r"));
            // The view is given its length because a NUL would otherwise end the literal.
            ASSERT_EQ(F::find_byte2(s, i, n, '\xFF', '\0'), ref_find(text, i, std::string_view("\xFF\0", 2)));
            ASSERT_EQ(F::find_byte4(s, i, n, '"', '\\', '\n', '\r'), ref_find(text, i, "\"\\\n\r"));
            // 'k' is passed twice, so a repeated stop must do no harm; the reference needs it only
            // once.
            ASSERT_EQ(F::find_byte4(s, i, n, '\x80', 'k', 'k', '\0'), ref_find(text, i, std::string_view("\x80k\0", 3)));
            ASSERT_EQ(F::skip_byte(s, i, n, ' '), ref_skip_while(text, i, [](unsigned char c) { return c == ' '; }));
            ASSERT_EQ(F::skip_byte(s, i, n, 'a'), ref_skip_while(text, i, [](unsigned char c) { return c == 'a'; }));
            ASSERT_EQ(F::skip_byte(s, i, n, '\xC0'), ref_skip_while(text, i, [](unsigned char c) { return c == 0xC0; }));
            ASSERT_EQ(F::skip_ident_chars(s, i, n), ref_skip_while(text, i, ref_ident));
            ASSERT_EQ(F::skip_ascii(s, i, n), ref_skip_while(text, i, ref_ascii));
        }
    }
}

TYPED_TEST(ByteScanTest, CountsLikeAByteLoop) {
    using F = TypeParam;
    std::vector<std::string> texts = inputs();
    // Past 255 blocks of 16, where a vector form sums its lanes.
    texts.push_back(std::string(16 * 255 * 2 + 7, '\n'));
    // 0xA0 & 0xC0 is 0x80, so all 4800 bytes count as continuation bytes, over 300 full blocks
    // with no tail.
    texts.push_back(std::string(16 * 300, '\xA0'));
    for (const std::string& text : texts) {
        const AtEnd buffer(text);
        // Only the start of the text is printed, as the longest here has 8167 bytes.
        SCOPED_TRACE(::testing::PrintToString(text.substr(0, 80)));
        ASSERT_EQ(F::count_byte(buffer.data(), buffer.size(), '\n'),
                  ref_count(text, [](unsigned char c) { return c == '\n'; }));
        ASSERT_EQ(F::count_byte(buffer.data(), buffer.size(), '\xFF'),
                  ref_count(text, [](unsigned char c) { return c == 0xFF; }));
        ASSERT_EQ(F::count_continuation_bytes(buffer.data(), buffer.size()),
                  ref_count(text, [](unsigned char c) { return (c & 0xC0) == 0x80; }));
    }
}

TYPED_TEST(ByteScanTest, MasksSixtyFourBytes) {
    using F = TypeParam;
    for (const std::string& text : inputs()) {
        if (text.size() < 64) continue;
        // The first and the last 64 bytes: a text of 70 gives windows at 0 and 6, so its byte 69
        // lands on bit 63 of the second. A text of exactly 64 is checked twice.
        for (const std::size_t at : {std::size_t{0}, text.size() - 64}) {
            // The window is copied by itself so that it, too, ends where its allocation ends.
            const AtEnd buffer(text.substr(at, 64));
            const char* p = buffer.data();
            SCOPED_TRACE(::testing::PrintToString(text.substr(at, 64)));
            const std::uint64_t feeds = ref_mask64(p, [](unsigned char c) { return c == '\n'; });
            ASSERT_EQ(F::mask64_equal(p, '\n'), feeds);
            const CountedMask counted = F::mask64_equal_counted(p, '\n');
            ASSERT_EQ(counted.bits, feeds);
            // The count must agree with the bits returned beside it, not just with the text.
            ASSERT_EQ(counted.count, static_cast<std::size_t>(std::popcount(feeds)));
            ASSERT_EQ(F::mask64_equal(p, '\0'), ref_mask64(p, [](unsigned char c) { return c == 0; }));
            ASSERT_EQ(F::mask64_equal(p, '\x80'), ref_mask64(p, [](unsigned char c) { return c == 0x80; }));
            ASSERT_EQ(F::mask64_equal_folded(p, 'k'),
                      ref_mask64(p, [](unsigned char c) { return c == 'k' || c == 'K'; }));
        }
    }
}

TYPED_TEST(ByteScanTest, TurnsSixteenBytesIntoCaretPadding) {
    using F = TypeParam;
    for (const std::string& text : inputs()) {
        if (text.size() < 16) continue;
        const AtEnd buffer(text.substr(text.size() - 16));
        const char* src = buffer.data();
        std::array<char, 16> padding;
        // `padding` starts uninitialized, so the form has to write all 16 bytes, not only the
        // tabs.
        const unsigned wide = F::tabs_or_spaces16(padding.data(), src);
        unsigned expected_wide = 0;
        for (int k = 0; k < 16; ++k) {
            ASSERT_EQ(padding[k], src[k] == '\t' ? '\t' : ' ') << k;
            // A byte from 0x80 up becomes a space and also sets its bit: 0xC0 at offset 3 gives '
            // ' in `padding[3]` and adds 8 to the mask.
            if (static_cast<unsigned char>(src[k]) >= 0x80) expected_wide |= 1u << k;
        }
        ASSERT_EQ(wide, expected_wide);
    }
}

// A plain test, since `count_bits` is not one of the functions that vary by form.
TEST(ByteScanTest, CountsBits) {
    std::mt19937_64 rng(7);
    // No bit, the lowest, all 64, the highest alone, and one in each byte, ahead of the random
    // values.
    std::vector<std::uint64_t> values = {0, 1, ~std::uint64_t{0}, std::uint64_t{1} << 63, 0x8080808080808080ULL};
    for (int k = 0; k < 1000; ++k) values.push_back(rng());
    for (const std::uint64_t value : values) {
        EXPECT_EQ(count_bits(value), static_cast<unsigned>(std::popcount(value))) << value;
    }
}

} // namespace
} // namespace kel::byte_scan
