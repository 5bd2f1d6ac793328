// How the memory that the formats take grows with the findings: counted
// in bytes allocated (deterministic, unlike time or resident memory), over
// one long line with a finding every few bytes, where a format that keeps
// or builds something per finding that grows with the line grows with the
// square of the findings.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "core/output/output.h"

namespace {

// Bytes allocated through operator new since counting began, less those
// freed (blocks from before counting freed during it make it smaller), and
// the most it has been.
std::atomic<bool> counting{false};
std::atomic<long long> live{0};
std::atomic<long long> peak{0};

void count(long long bytes) {
    const long long now = live.fetch_add(bytes) + bytes;
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

} // namespace

void* operator new(std::size_t size) {
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) throw std::bad_alloc();
    if (counting.load(std::memory_order_relaxed)) count(static_cast<long long>(malloc_usable_size(block)));
    return block;
}

namespace {

void release(void* block) {
    if (block != nullptr && counting.load(std::memory_order_relaxed)) {
        count(-static_cast<long long>(malloc_usable_size(block)));
    }
    std::free(block);
}

} // namespace

void operator delete(void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }

namespace kel::output {
namespace {

const RuleInfo kRules[] = {
    {"KELN03", "# KELN03 - No single-character names\n", "Give it a descriptive name",
     "A variable is named with a single character.", "A letter carries no meaning.", "No single-character names",
     true, false},
};

// The most bytes live at once while `format` collects and writes the
// findings of `x=1;` repeated `count` times on one line, one per `x`.
long long peak_bytes(std::string_view format, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += "x=1;";
    text += '\n';
    std::vector<Violations> lists(1);
    for (std::size_t i = 0; i < count; ++i) {
        Violation finding;
        finding.code = "KELN03";
        finding.message = "Single-character name";
        finding.detail = "x";
        finding.line = 1;
        finding.column = static_cast<decltype(finding.column)>(4 * i + 1);
        finding.end_line = 1;
        finding.end_column = static_cast<decltype(finding.end_column)>(4 * i + 2);
        lists[0].push_back(std::move(finding));
    }
    const OutputContext context{kRules, "0.1.22", "/work/project", false};
    std::size_t written = 0;
    live = 0;
    peak = 0;
    counting = true;
    {
        const std::unique_ptr<OutputCollector> collector =
            make_collector(parse_format(format).value(), false, context);
        collector->add_file("dense.py", text, lists, {});
        collector->write([&written](std::string_view piece) { written += piece.size(); });
    }
    counting = false;
    EXPECT_GT(written, count) << format;
    return peak.load();
}

// Four times the findings on a line four times as long: about four times
// the memory, and not the sixteen that a copy of the line per finding (or
// an output built whole out of such pieces) gives.
TEST(OutputScaleTest, EachFormatsMemoryGrowsLinearlyWithFindingsOnOneLongLine) {
    for (const std::string_view format : format_names()) {
        const long long small = peak_bytes(format, 2000);
        const long long large = peak_bytes(format, 8000);
        ASSERT_GT(small, 0) << format;
        EXPECT_LT(static_cast<double>(large) / static_cast<double>(small), 6.0)
            << format << ": " << small << " bytes at 2,000 findings, " << large << " at 8,000";
    }
}

} // namespace
} // namespace kel::output
