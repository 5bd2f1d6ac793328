/*
 * Flags attribute names that match a fixed list of mock call assertions, working on the syntax
 * tree alone without resolving what the receiver is. Both entry points, the descriptor's check and
 * the public function, end in the same helper, which walks the attributes once and then takes the
 * findings out of the sink.
 */
#include "python/rules/kelt04_mock_assertions.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "python/rules/util/findings.h"
#include "python/syntax/visitor.h"
#include "python/rules/registry.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELT04";
constexpr std::string_view kMessage = "Test must assert observable behavior, not mock calls";

constexpr std::array<std::string_view, 7> kAssertionNames = {
    "assert_called",   "assert_called_once", "assert_called_with", "assert_called_once_with",
    "assert_any_call", "assert_has_calls",   "assert_not_called",
};

// One bit per length of the assertion names (all below 64).
constexpr std::uint64_t kLengths = [] {
    // The names are 13, 15, 16, 17, 18 and 23 long, so six bits are set; two names share length
    // 18.
    std::uint64_t mask = 0;
    for (std::string_view name : kAssertionNames) mask |= std::uint64_t{1} << name.size();
    return mask;
}();

// Lengths of 63 and up are clamped to bit 63, which is clear, since shifting a 64-bit value by 64
// or more is undefined. `assert_awaited` (14) stops at the mask, while `assert_called_one` (17)
// passes mask and prefix and fails only the full comparison.
bool is_assertion_name(std::string_view name) {
    // Most attributes fail on their length alone, before their text is read.
    if (((kLengths >> std::min<std::size_t>(name.size(), 63)) & 1) == 0) return false;
    // Every name shares the prefix.
    if (!name.starts_with("assert_")) return false;
    for (std::string_view candidate : kAssertionNames) {
        if (name == candidate) return true;
    }
    return false;
}

// Looks at every attribute, in walk order.
class MockAssertionVisitor {
public:
    explicit MockAssertionVisitor(RuleContext& context) : sink_(context) {}

    void check(const py::WalkIndex& walk) {
        for (const std::uint32_t at : walk.positions(py::ExprKind::Attribute)) {
            const auto& attribute = py::cast<py::Attribute>(walk[at].expr());
            // Neither the receiver nor an enclosing function is looked at, so code outside tests
            // is reported too.
            if (is_assertion_name(attribute.attr.name)) report(attribute.attr);
        }
    }

    Violations take() { return sink_.take(); }

private:
    void report(const py::Ident& name) {
        sink_.add(name.range, kCode, kMessage, std::string(name.name));
    }

    FindingSink sink_;
};

} // namespace

namespace {

// The check with the shared pieces of the file's context.
Violations check_in_context(RuleContext& context) {
    MockAssertionVisitor visitor(context);
    visitor.check(context.walk());
    return visitor.take();
}

} // namespace

Violations check_mock_assertions(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
// The descriptor keeps only a span over this array, so it needs static storage.
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

// `extern` is required: a const at namespace scope is otherwise local to its file, and the
// registry's reference would not link.
extern constinit const RuleDescriptor kelt04_rule{
    .code = kCode,
    .title = "No mock-call assertions",
    .summary = "A test asserts on how a mock was called rather than on what the system did.",
    .fix_hint = "Assert the return value or a recorded side effect",
    .rationale = "Asserting on the calls made couples the test to the code's current shape, so it breaks on a behaviour-preserving refactor and passes for a wrong result reached the expected way.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = check_in_context,
};

} // namespace kel::rules
