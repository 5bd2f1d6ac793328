/*
 * Without codes, one pass over the rules builds the whole listing and hands it to the sink in a
 * single call; with codes, the comma-separated list is cut piece by piece and each page or error
 * goes out as it is reached.
 */
#include "core/docs.h"

#include <fmt/format.h>

#include "core/output/output.h"
#include "core/text.h"

namespace kel {

int write_docs(std::optional<std::string_view> codes, std::span<const RuleInfo> rules, const DocsSink& sink) {
    if (!codes) {
        std::string out;
        for (const RuleInfo& rule : rules) {
            out += fmt::format("{}  {}\n        Why: {}\n\n", rule.code, rule.summary, rule.rationale);
        }
        out += "Run `kel docs KELF01,KELN01` to read the full page for specific rules.\n";
        sink(out, false);
        return 0;
    }
    int status = 0;
    std::string_view rest = *codes;
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = trim_unicode_whitespace(rest.substr(0, comma));
        if (!piece.empty()) {
            std::string code = lossy_utf8(piece);
            // Only ASCII letters change, so `kelf01` is looked up, and reported if unknown, as
            // `KELF01`; bytes of multi-byte characters stay intact.
            for (char& ch : code) {
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
            }
            if (const RuleInfo* rule = output::find_rule_info(rules, code)) {
                std::string page(trim_unicode_whitespace_end(rule->doc));
                page += "\n\n";
                sink(page, false);
            } else {
                sink(fmt::format("error: no rule documented for `{}`\n", code), true);
                // Later codes are still handled, and a page found afterwards doesn't reset the
                // status.
                status = 1;
            }
        }
        // Must precede the cut: `npos + 1` wraps to 0, so `rest` would never shrink.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return status;
}

int write_docs(std::optional<std::string_view> codes, std::span<const RuleInfo> rules, std::string& out,
               std::string& err) {
    return write_docs(codes, rules, [&](std::string_view text, bool is_error) { (is_error ? err : out) += text; });
}

} // namespace kel
