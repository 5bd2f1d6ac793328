/*
 * Keeps an open document's text, its line index and the cached results of its last check and last
 * fix in step with one another. Changes and moves raise one edit counter; a result is stored with
 * that counter and the configuration generation it was made under, and is reused while both still
 * match. Work is therefore lazy: editing just makes results stale, and the next call to analyse or
 * fix does the computing.
 */
#include "server/lsp/document.h"

#include <utility>

namespace kel::lsp {

Document::Document(const Language& language, std::string uri, std::string path, std::string absolute_path,
                   std::string directory, std::string text, std::int64_t version)
    : language_(language),
      uri_(std::move(uri)),
      path_(std::move(path)),
      absolute_path_(std::move(absolute_path)),
      directory_(std::move(directory)),
      text_(std::move(text)),
      lines_(text_),
      version_(version) {}

bool Document::move_to(std::string path, std::string absolute_path, std::string directory) {
    if (path == path_ && absolute_path == absolute_path_ && directory == directory_) return false;
    path_ = std::move(path);
    absolute_path_ = std::move(absolute_path);
    directory_ = std::move(directory);
    ++edits_;
    return true;
}

bool Document::apply_change(const std::optional<Range>& range, std::string_view replacement,
                            PositionEncoding encoding) {
    ++edits_;
    if (!range) {
        text_.assign(replacement);
        // A much smaller text gives back the storage of the larger one.
        if (text_.capacity() > 4 * text_.size() + 4096) text_.shrink_to_fit();
        lines_.rebuild(text_);
        return true;
    }
    const Offset start = offset_of(text_, lines_, range->start, encoding);
    Offset end = offset_of(text_, lines_, range->end, encoding);
    // Both offsets were taken from the text before the edit. A reversed range becomes an insertion
    // at its start, which keeps the length computed below from wrapping under zero.
    if (end.offset < start.offset) end.offset = start.offset;
    text_.replace(start.offset, end.offset - start.offset, replacement);
    // The index is handed the new text but the removed length of the old one, so this must run
    // after the replacement and exactly once for it.
    lines_.replace(text_, start.offset, end.offset - start.offset, replacement.size());
    return !start.clamped && !end.clamped;
}

const Document::Analysis& Document::analyse(const Config& config, std::uint64_t generation, LintContext& context) {
    if (const Analysis* current = current_analysis(generation)) return *current;
    Analysis analysis;
    analysis.version = version_;
    analysis.generation = generation;
    analysis.outcome = lint_text(language_, config, path_, absolute_path_, text_, context);
    analysis_ = std::move(analysis);
    analysed_edits_ = edits_;
    return *analysis_;
}

const Document::Analysis& Document::fail_analysis(std::uint64_t generation, std::string message) {
    Analysis analysis;
    analysis.version = version_;
    analysis.generation = generation;
    analysis.outcome.syntax_error = SourceError{.message = std::move(message)};
    analysis_ = std::move(analysis);
    analysed_edits_ = edits_;
    return *analysis_;
}

const Document::Analysis* Document::current_analysis(std::uint64_t generation) const {
    if (analysis_ && analysed_edits_ == edits_ && analysis_->generation == generation) return &*analysis_;
    return nullptr;
}

const FixOutcome& Document::fix(const Config& config, std::uint64_t generation, LintContext& context) {
    if (fix_ && fixed_edits_ == edits_ && fixed_generation_ == generation) return *fix_;
    // The old outcome goes first, so it is not held while the new one is built, and a throw from
    // fix_text leaves nothing that could pass for current.
    fix_.reset();
    fix_ = fix_text(language_, config, path_, absolute_path_, text_, context);
    fixed_edits_ = edits_;
    fixed_generation_ = generation;
    return *fix_;
}

} // namespace kel::lsp
