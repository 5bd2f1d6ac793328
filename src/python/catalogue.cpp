/*
 * Joins each registered rule with the embedded page named after its code into one sorted table.
 * The table is built once, on first use, and does not change afterwards. The rule and default-code
 * accessors return views into it, which therefore stay valid until static destruction at exit.
 */
#include "python/catalogue.h"

#include <algorithm>
#include <array>
#include <vector>

#include "core/embedded_file.h"
#include "python/rules/registry.h"

namespace kel::py {

namespace {

constexpr std::array<std::string_view, 1> kExtensions{"py"};

std::string_view find_doc_page(std::string_view code) {
    for (const EmbeddedFile& page : embedded_doc_pages()) {
        if (page.name == code) return page.content;
    }
    return {};
}

// The registry's rules in code order, each with its page.
struct Catalogue {
    std::vector<RuleInfo> rows;
    std::vector<std::string_view> default_codes;

    Catalogue() {
        for (const rules::RuleDescriptor* rule : rules::all_rules()) {
            rows.push_back(RuleInfo{
                .code = rule->code,
                .doc = find_doc_page(rule->code),
                .fix_hint = rule->fix_hint,
                .summary = rule->summary,
                .rationale = rule->rationale,
                .title = rule->title,
                .default_on = rule->default_on,
                .fixable = rule->fixable,
            });
        }
        // Sorting comes before the next loop, so the default codes come out in code order too.
        // Codes compare byte by byte: "KELF05" precedes "KELS01".
        std::sort(rows.begin(), rows.end(), [](const RuleInfo& a, const RuleInfo& b) { return a.code < b.code; });
        for (const RuleInfo& row : rows) {
            if (row.default_on) default_codes.push_back(row.code);
        }
    }
};

// The local static is initialized once, even when several threads make the first call together.
const Catalogue& catalogue() {
    static const Catalogue built;
    return built;
}

} // namespace

std::span<const RuleInfo> rule_catalogue() { return catalogue().rows; }

std::span<const std::string_view> default_codes() { return catalogue().default_codes; }

std::span<const std::string_view> source_extensions() { return kExtensions; }

// Linear scan; the result points into the shared table, so callers must not delete it.
const RuleInfo* find_rule(std::string_view code) {
    for (const RuleInfo& rule : rule_catalogue()) {
        if (rule.code == code) return &rule;
    }
    return nullptr;
}

} // namespace kel::py
