#include "python/rules/keld06_returns_dicts.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <unicode/utf8.h>

#include "python/rules/util/findings.h"
#include "python/rules/util/returns.h"
#include "python/syntax/string_value.h"
#include "python/syntax/visitor.h"
#include "python/rules/registry.h"

namespace kel::rules {

namespace {

constexpr std::string_view kCode = "KELD06";
constexpr std::string_view kMessage = "Function returning a record must use a class, not a dict";

// Appends `value`, a key's value as the parser gives it (a lone surrogate
// in its three-byte form), as well-formed UTF-8: each surrogate, and each
// sequence that is not well formed, becomes U+FFFD.
void append_displayable(std::string& out, std::string_view value) {
    constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    const auto* s = reinterpret_cast<const std::uint8_t*>(value.data());
    const auto length = static_cast<std::int32_t>(value.size());
    for (std::int32_t i = 0; i < length;) {
        if (s[i] < 0x80) {
            out += static_cast<char>(s[i++]);
            continue;
        }
        // U+D800..U+DFFF: ED A0..BF 80..BF, one character.
        if (s[i] == 0xED && i + 2 < length && (s[i + 1] & 0xE0) == 0xA0 && (s[i + 2] & 0xC0) == 0x80) {
            out += kReplacement;
            i += 3;
            continue;
        }
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            out += kReplacement;
        } else {
            out.append(value.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        }
    }
}

// A dict display with at least one item whose keys are all string literals
// (no `**` items, no f-strings, no bytes, no other expressions).
const py::Dict* fixed_shape_dict(const py::Expr* value) {
    const auto* dict = py::dyn_cast<py::Dict>(value);
    if (dict == nullptr || dict->items.empty()) return nullptr;
    for (const py::DictItem& item : dict->items) {
        const auto* key = py::dyn_cast<py::Constant>(item.key);
        if (key == nullptr || key->value_kind != py::ConstantKind::Str) return nullptr;
    }
    return dict;
}

// One fixed-shape dict return: its sorted key values, a range of the
// function's key pool, and the range of its `return` statement.
struct DictReturn {
    std::size_t begin;
    std::size_t count;
    py::Range range;
};

// Gathers and reports the dict returns of one function at a time; the
// buffers are reused from one function to the next.
class DictReturnChecker {
public:
    explicit DictReturnChecker(RuleContext& context) : source_(context.source()), sink_(context) {}

    void check_function(std::span<const ReturnEntry> entries) {
        keys_.clear();
        returns_.clear();
        for (const ReturnEntry& entry : entries) {
            if (const py::Dict* dict = fixed_shape_dict(entry.value)) add(*dict, py::Range{entry.start, entry.end});
        }
        if (returns_.empty()) return;
        const std::size_t shapes = count_shapes();
        for (const DictReturn& r : returns_) report(r, shapes);
    }

    Violations take() { return sink_.take(); }

private:
    void add(const py::Dict& dict, py::Range range) {
        const std::size_t begin = keys_.size();
        for (const py::DictItem& item : dict.items) {
            keys_.push_back(py::string_value(py::cast<py::Constant>(*item.key), source_));
        }
        // Plain byte order: std::string compares as unsigned chars.
        std::sort(keys_.begin() + static_cast<std::ptrdiff_t>(begin), keys_.end());
        returns_.push_back(DictReturn{begin, dict.items.size(), range});
    }

    std::span<const std::string> keys_of(const DictReturn& r) const { return {keys_.data() + r.begin, r.count}; }

    // The number of distinct sorted key lists among the function's returns.
    std::size_t count_shapes() {
        order_.clear();
        for (const DictReturn& r : returns_) order_.push_back(&r);
        auto less = [this](const DictReturn* a, const DictReturn* b) {
            const auto ka = keys_of(*a);
            const auto kb = keys_of(*b);
            return std::lexicographical_compare(ka.begin(), ka.end(), kb.begin(), kb.end());
        };
        auto same = [this](const DictReturn* a, const DictReturn* b) {
            const auto ka = keys_of(*a);
            const auto kb = keys_of(*b);
            return std::equal(ka.begin(), ka.end(), kb.begin(), kb.end());
        };
        std::sort(order_.begin(), order_.end(), less);
        return static_cast<std::size_t>(std::unique(order_.begin(), order_.end(), same) - order_.begin());
    }

    void report(const DictReturn& r, std::size_t shapes) {
        std::string detail = "{";
        bool first = true;
        for (const std::string& key : keys_of(r)) {
            if (!first) detail += ", ";
            append_displayable(detail, key);
            first = false;
        }
        detail += '}';
        if (shapes >= 2) {
            detail += " - one of ";
            detail += std::to_string(shapes);
            detail += " return shapes; give each shape a class and tie them with a union alias";
        }
        sink_.add(r.range, kCode, kMessage, std::move(detail));
    }

    std::string_view source_;
    std::vector<std::string> keys_;
    std::vector<DictReturn> returns_;
    std::vector<const DictReturn*> order_;
    FindingSink sink_;
};

} // namespace

namespace {

// The check with the shared pieces of the file's context.
Violations check_in_context(RuleContext& context) {
    const py::WalkIndex& walk = context.walk();
    // Most modules return no dict display at all: their functions need no
    // grouping.
    const auto returns = walk.positions(py::StmtKind::Return);
    const bool any = std::any_of(returns.begin(), returns.end(), [&](std::uint32_t at) {
        return fixed_shape_dict(py::cast<py::Return>(walk[at].stmt()).value) != nullptr;
    });
    if (!any) return {};
    const FunctionReturnCollector collector(walk);
    DictReturnChecker checker(context);
    for (std::size_t i = 0; i < collector.function_count(); ++i) checker.check_function(collector.function_returns(i));
    return checker.take();
}

} // namespace

Violations check_dict_returns(std::string_view path, const py::Module& module, std::string_view source) {
    RuleContext context(path, source, module);
    return check_in_context(context);
}

} // namespace kel::rules

namespace kel::rules {
namespace {
constexpr std::string_view kMessages[] = {kMessage};
} // namespace

extern constinit const RuleDescriptor keld06_rule{
    .code = kCode,
    .title = "No raw dict returns",
    .summary = "A function returns a fixed-shape dict literal instead of a named type.",
    .fix_hint = "Return a frozen dataclass, NamedTuple, or Pydantic model; when a function returns several distinct shapes, give each shape its own class and tie them with a union alias",
    .rationale = "A dict has no declared shape, so a misspelled or renamed key fails at runtime far from the function that owns the shape instead of at the call site.",
    .default_on = false,
    .fixable = false,
    .messages = kMessages,
    .input = RuleInput::Tree,
    .check = check_in_context,
};

} // namespace kel::rules
