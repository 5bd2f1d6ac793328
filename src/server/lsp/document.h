// One document open in the editor: its text as the client last sent it,
// the index of its lines, and what the last check of it found. The
// buffers its checks use are the server's, shared by every document (an
// open document costs its text and findings, not buffers of its own).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/language.h"
#include "core/lint.h"
#include "server/lsp/positions.h"

namespace kel::lsp {

struct Range {
    Position start;
    Position end;
};

class Document {
public:
    // `path` is the path the rules see; `absolute_path` the one globs and
    // per-file ignores are matched against; `directory` is where the
    // configuration is looked for.
    Document(const Language& language, std::string uri, std::string path, std::string absolute_path,
             std::string directory, std::string text, std::int64_t version);

    const std::string& uri() const { return uri_; }
    const std::string& path() const { return path_; }
    const std::string& absolute_path() const { return absolute_path_; }
    const std::string& directory() const { return directory_; }
    const std::string& text() const { return text_; }
    const LineIndex& lines() const { return lines_; }
    std::int64_t version() const { return version_; }
    // Counts the changes of text and of place so far: tells two states of
    // the document apart also when the client repeats a version number.
    std::uint64_t revision() const { return edits_; }
    void set_version(std::int64_t version) { version_ = version; }

    // Puts the document at another place (the workspace folders changed);
    // false when it is where it was. A move makes the last check stale.
    bool move_to(std::string path, std::string absolute_path, std::string directory);

    // Replaces `range` (the whole text when absent) with `replacement`;
    // false when the range had to be clamped to the text.
    bool apply_change(const std::optional<Range>& range, std::string_view replacement, PositionEncoding encoding);

    // What a check of the document found, for the text of `version` under
    // the configuration of `generation`.
    struct Analysis {
        std::int64_t version = 0;
        std::uint64_t generation = 0;
        LintOutcome outcome;
    };
    // The findings of the current text under `config`, checked again only
    // when the text or the configuration changed since the last check.
    const Analysis& analyse(const Config& config, std::uint64_t generation, LintContext& context);
    // Records that the current text could not be checked (`message` says
    // why): the result until the text or the configuration changes.
    const Analysis& fail_analysis(std::uint64_t generation, std::string message);
    // The last check's result when it is of the current text and `generation`.
    const Analysis* current_analysis(std::uint64_t generation) const;

    // What `kel --fix` would write for the current text under the
    // configuration of `generation`, worked out again only when the text
    // or the configuration changed since it was last asked for.
    const FixOutcome& fix(const Config& config, std::uint64_t generation, LintContext& context);
    const Language& language() const { return language_; }

private:
    const Language& language_;
    std::string uri_;
    std::string path_;
    std::string absolute_path_;
    std::string directory_;
    std::string text_;
    LineIndex lines_;
    std::int64_t version_;
    // Bumped on every change and move, so that an analysis can tell it is
    // stale also when a client repeats a version number.
    std::uint64_t edits_ = 0;
    std::uint64_t analysed_edits_ = 0;
    std::optional<Analysis> analysis_;
    std::optional<FixOutcome> fix_;
    std::uint64_t fixed_edits_ = 0;
    std::uint64_t fixed_generation_ = 0;
};

} // namespace kel::lsp
