// `--statistics`: the report's summary table alone, with the rules that
// `kel --fix` fixes marked.
#include <algorithm>

#include <fmt/format.h>

#include "core/output/output.h"
#include "core/output/style.h"

namespace kel::output {

// Works in two passes: the first gathers the distinct codes and the total, the second counts each
// code at its place in the sorted list. Without findings the result is empty, with no header
// either.
std::string write_statistics(std::span<const FileFindings> files, const OutputContext& context) {
    std::vector<std::string_view> codes;
    std::size_t total = 0;
    for (const FileFindings& file : files) {
        for (std::size_t i = 0; i < file.findings.size(); ++i) {
            ++total;
            const std::string_view code = file.findings.code(i);
            if (std::find(codes.begin(), codes.end(), code) == codes.end()) codes.push_back(code);
        }
    }
    if (total == 0) return {};
    // The binary search below needs this order. It always finds its code, as both passes read the
    // same findings.
    std::sort(codes.begin(), codes.end());
    std::vector<std::size_t> counts(codes.size(), 0);
    for (const FileFindings& file : files) {
        for (std::size_t i = 0; i < file.findings.size(); ++i) {
            ++counts[static_cast<std::size_t>(std::lower_bound(codes.begin(), codes.end(), file.findings.code(i)) -
                                              codes.begin())];
        }
    }

    const Style style(context.color);
    // At least as wide as the word "Count". The total is the largest number shown, so its digits
    // set the width: 1234567 widens the column to 7.
    const std::size_t width = std::max<std::size_t>(5, fmt::formatted_size("{}", total));
    std::string out = fmt::format("  {:<6}  {:>{}}  Rule\n", "Code", "Count", width);
    bool any_fixable = false;
    for (std::size_t i = 0; i < codes.size(); ++i) {
        const RuleInfo* rule = find_rule_info(context.rules, codes[i]);
        const bool fixable = rule != nullptr && rule->fixable;
        any_fixable = any_fixable || fixable;
        // The padding is worked out from the bare code, since a format width would count the
        // colour's escape bytes too. A code of four characters gets two spaces, one of six or more
        // none.
        out += fmt::format("  {}{}  {:>{}}  {}{}\n", style.code(codes[i]),
                           std::string(codes[i].size() < 6 ? 6 - codes[i].size() : 0, ' '), counts[i], width,
                           fixable ? "[*] " : "", rule != nullptr ? rule->summary : "");
    }
    out += fmt::format("  {:<6}  {:>{}}\n", "Total", total, width);
    if (any_fixable) out += "\n[*] fixable with `kel --fix`\n";
    return out;
}

} // namespace kel::output
