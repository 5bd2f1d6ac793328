// What one check of one file hands every rule: the file's path and text,
// its parse, the settings the configuration gives the rules, the indexes
// the rules share (the line index, the listing of the walk, the ordered
// scopes), each built on first use, what the passes that several rules
// share keep for the check, and the caller's buffers that outlive the
// check.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/block_list.h"
#include "core/violation.h"
#include "python/syntax/ast.h"
#include "python/syntax/line_map.h"
#include "python/syntax/parser.h"
#include "python/syntax/token.h"
#include "python/syntax/visitor.h"

namespace kel::rules {

class OrderedScopes;

// What the rules take from the configuration.
struct FileSettings {
    std::vector<std::string> action_verbs;       // extra verbs for KELN04
    std::uint64_t module_line_limit = 500;       // KELS01
    std::uint64_t test_module_line_limit = 2000; // KELS02
};

// The working storage one caller (a run, an open document) keeps from one
// check to the next, so that checking file after file sizes each buffer
// once: the walk listing's buffers, and one buffer of each type a rule asks
// for. Used by one check at a time.
class RuleBuffers {
public:
    RuleBuffers() = default;
    RuleBuffers(const RuleBuffers&) = delete;
    RuleBuffers& operator=(const RuleBuffers&) = delete;

    // The caller's buffer of type T (a rule's own type), made on first use.
    template <class T>
    T& get() {
        for (Slot& slot : slots_) {
            if (slot.key == &kKey<T>) return static_cast<Held<T>&>(*slot.value).value;
        }
        auto held = std::make_unique<Held<T>>();
        T& value = held->value;
        slots_.push_back(Slot{&kKey<T>, std::move(held)});
        return value;
    }

    py::WalkIndex::Storage& walk_storage() { return walk_; }
    // The bytes of the walk listing's buffers (a rule's own buffers are not
    // counted).
    std::size_t retained_bytes() const { return walk_.bytes(); }

    // Frees everything kept.
    void clear() {
        slots_.clear();
        walk_ = py::WalkIndex::Storage{};
    }

private:
    struct HeldBase {
        virtual ~HeldBase() = default;
    };
    template <class T>
    struct Held final : HeldBase {
        T value;
    };
    struct Slot {
        const void* key;
        std::unique_ptr<HeldBase> value;
    };
    // One address per type, to find its slot by.
    template <class T>
    static constexpr char kKey = 0;

    std::vector<Slot> slots_;
    py::WalkIndex::Storage walk_;
};

// Findings of one rule not yet given their lines and columns: each a byte
// range, which of a few static (code, message) pairs it carries, and the
// bytes of its detail. A third of the size of the findings they become,
// which matters on a text of millions of findings.
class PendingFindings {
public:
    // `code` and `message` are static texts.
    void add(py::Range range, std::string_view code, std::string_view message,
             std::optional<std::string_view> detail) {
        Entry& entry = entries_.append();
        entry = Entry{range.start, range.end, text_index(code, message), kNoDetail};
        if (detail) {
            entry.detail_size = static_cast<std::uint32_t>(detail->size());
            details_.append(*detail);
        }
    }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    // The findings, positioned through `lines`, in the order they were
    // added; lets go of the compact ones.
    Violations resolve(std::string_view path, std::string_view source, const py::LineMap& lines) &&;

private:
    static constexpr std::uint32_t kNoDetail = UINT32_MAX;
    struct Text {
        std::string_view code;
        std::string_view message;
    };
    struct Entry {
        py::Offset start;
        py::Offset end;
        std::uint32_t text;
        std::uint32_t detail_size; // kNoDetail when it has none; the details follow each other in details_
    };

    // A rule carries few pairs, mostly the same one in runs: the last is
    // tried first, by address.
    std::uint32_t text_index(std::string_view code, std::string_view message) {
        const auto same = [&](const Text& text) {
            return text.code.data() == code.data() && text.code.size() == code.size() &&
                   text.message.data() == message.data() && text.message.size() == message.size();
        };
        if (last_text_ < texts_.size() && same(texts_[last_text_])) return last_text_;
        for (std::uint32_t i = 0; i < texts_.size(); ++i) {
            if (same(texts_[i])) return last_text_ = i;
        }
        texts_.push_back(Text{code, message});
        return last_text_ = static_cast<std::uint32_t>(texts_.size() - 1);
    }

    std::vector<Text> texts_;
    BlockList<Entry> entries_;
    std::string details_;
    std::uint32_t last_text_ = 0;
};

// One file's check as the rules see it; lives for one check.
class RuleContext {
public:
    // A parsed file. The tokens of `parse` may be let go once every rule that
    // reads them has run. Without `buffers` the check works in fresh storage.
    RuleContext(std::string_view path, std::string_view source, const py::ParseResult& parse,
                const FileSettings& settings, RuleBuffers* buffers = nullptr);
    // A parsed file with the default settings: for a rule checked on its own.
    RuleContext(std::string_view path, std::string_view source, const py::ParseResult& parse);
    // A tree alone, with the default settings: for a rule checked on its own.
    RuleContext(std::string_view path, std::string_view source, const py::Module& module);
    ~RuleContext();
    RuleContext(const RuleContext&) = delete;
    RuleContext& operator=(const RuleContext&) = delete;

    std::string_view path() const { return path_; }
    std::string_view source() const { return source_; }
    const py::Module& module() const { return module_; }
    // Every token, comments and line breaks included; empty for a context
    // made from a tree alone, or once the tokens are let go.
    std::span<const py::Token> tokens() const {
        return tokens_ != nullptr ? std::span<const py::Token>(*tokens_) : std::span<const py::Token>();
    }
    const FileSettings& settings() const { return settings_; }

    // The line index of the text, built on first use.
    const py::LineMap& lines() {
        if (!lines_) lines_.emplace(source_);
        return *lines_;
    }
    // The line index when it has been built, else nullptr.
    const py::LineMap* lines_if_built() const { return lines_ ? &*lines_ : nullptr; }
    // The listing of the standard walk of the module, built on first use.
    const py::WalkIndex& walk() {
        if (!walk_) walk_.emplace(module_, buffers_ != nullptr ? &buffers_->walk_storage() : nullptr);
        return *walk_;
    }
    // The module's scopes with their definitions in order (util/ordering.h),
    // listed on first use.
    const OrderedScopes& ordered_scopes();

    // The caller's buffer of type T, kept from check to check when the
    // caller keeps buffers; else one for this check alone.
    template <class T>
    T& buffer() {
        return buffers_ != nullptr ? buffers_->get<T>() : own_buffers().get<T>();
    }

    // What a pass that several rules share keeps for the rules after the
    // first (util/blank_lines.h, util/comments.h): one T for this check,
    // made on first use.
    template <class T>
    T& for_this_check() {
        if (!this_check_) this_check_ = std::make_unique<RuleBuffers>();
        return this_check_->get<T>();
    }

    // The pipeline's way with findings: a rule's FindingSink then hands its
    // findings here in their compact form (and the rule's own list is
    // empty), so that the tree can be let go before they become Violations.
    void hold_findings() { holds_findings_ = true; }
    bool holds_findings() const { return holds_findings_; }
    void hold(PendingFindings&& findings) { held_.push_back(std::move(findings)); }
    // What was handed here since the last call, in order.
    std::vector<PendingFindings> take_held() { return std::exchange(held_, {}); }

    // Lets go of what the context built over the tree (the walk listing,
    // the scopes, the shared passes' results): after this no rule may run
    // and nothing may read the tree; the line index stays.
    void release_tree();

    // `pending` positioned through this text's line index.
    Violations resolve(PendingFindings&& pending) { return std::move(pending).resolve(path_, source_, lines()); }

private:
    RuleBuffers& own_buffers();

    static const FileSettings kDefaultSettings;

    std::string_view path_;
    std::string_view source_;
    const py::Module& module_;
    const py::ParseResult* parse_; // null for a tree alone
    const std::vector<py::Token>* tokens_;
    const FileSettings& settings_;
    RuleBuffers* buffers_;
    std::unique_ptr<RuleBuffers> own_buffers_;
    std::optional<py::LineMap> lines_;
    std::optional<py::WalkIndex> walk_;
    std::unique_ptr<OrderedScopes> ordered_scopes_;
    std::unique_ptr<RuleBuffers> this_check_;
    bool holds_findings_ = false;
    std::vector<PendingFindings> held_;
};

} // namespace kel::rules
