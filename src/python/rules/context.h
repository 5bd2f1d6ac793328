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
};

} // namespace kel::rules
